#include "report/run_report.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "dos/dos_chars.h"
#include "dos/dos_path.h"
#include "host/host.h"

namespace quillmar {
namespace {

constexpr const char* kWords[kOutcomeCount] = {
    "described", "already", "skipped", "nodesc", "notfound", "failed", "refused", "updated",
};
// The outcomes the last line of every report counts; "updated" is added in
// an update run's.
constexpr int kClassicOutcomes = 7;

}  // namespace

// Where the report goes: standard error (held in `held` until the screen is
// finished), or a host file opened for appending.
class ReportSink {
 public:
  explicit ReportSink(std::string* held) : held_(held) {}
  explicit ReportSink(std::unique_ptr<dos::HostFile> file) : file_(std::move(file)) {}
  ~ReportSink() {
    if (file_) file_->Close();
  }
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;

  bool on_standard_error() const { return file_ == nullptr; }

  // Each line goes out whole at once, so that the report of an archive
  // stands in the file even when the run is ended right after it.
  // `*line` is given back as it came.
  void WriteLine(std::string* line) {
    std::string& out = *line;
    out.push_back('\n');
    if (file_) {
      file_->Write(out.data(), static_cast<int64_t>(out.size()));
    } else {
      *held_ += out;
    }
    out.pop_back();
  }

 private:
  std::unique_ptr<dos::HostFile> file_;  // null: standard error
  std::string* held_ = nullptr;
};

namespace {

// A line for standard error, read by people: control bytes escaped as in
// the report, so that it stays one line, but DOS paths kept as spelled.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += c;
    } else {
      out += ReportField(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace

const char* OutcomeWord(Outcome outcome) { return kWords[static_cast<size_t>(outcome)]; }

bool IsFailure(Outcome outcome) {
  return outcome == Outcome::kNotFound || outcome == Outcome::kFailed ||
         outcome == Outcome::kRefused;
}

int64_t RunTally::failures() const {
  return of(Outcome::kNotFound) + of(Outcome::kFailed) + of(Outcome::kRefused);
}

RunReport::RunReport(dos::Host& host) : host_(&host) {}

RunReport::~RunReport() = default;

void RunReport::ReleaseOutput() {
  // What is put out may hold what follows it again (a group whose commit
  // is under way): all of it comes out.
  while (held_) {
    std::function<void()> release = std::move(held_);
    held_ = nullptr;
    release();
  }
}

void RunReport::NoteInputFailure(CommandInput input, std::string_view what,
                                 std::string_view reason) {
  ReleaseOutput();
  tally_.failed_inputs[static_cast<size_t>(input)] = true;
  SayOnStandardError(what, reason);
}

void RunReport::ReportInputFailure(CommandInput input, std::string_view dos_path,
                                   std::string_view what, std::string_view reason) {
  ReleaseOutput();
  tally_.failed_inputs[static_cast<size_t>(input)] = true;
  while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.remove_suffix(1);
  std::string message(what);
  if (!reason.empty()) message += (message.empty() ? "" : "; ") + std::string(reason);
  const std::string path = dos::HostPathOf(*host_, dos_path);
  // A DIR file that -z opens for every archive, or a log that fails at each
  // write, is one input that failed.
  if (!inputs_said_.insert(path + '\t' + message).second) return;
  ++tally_.archives[static_cast<size_t>(Outcome::kFailed)];
  Write({OutcomeWord(Outcome::kFailed), ReportField(path), "0", ReportField(message)});
  SayOnStandardError(what, reason);
}

void RunReport::FlushStandardError() {
  std::string& held = held_for_standard_error_;
  if (held.empty()) return;
  std::fwrite(held.data(), 1, held.size(), stderr);
  std::fflush(stderr);
  held.clear();
}

bool RunReport::OpenRunReport(const char* path, int argc, char* const argv[], std::string* error) {
  WriteReportBegin();  // the report open before keeps its first line
  sink_.reset();
  std::string name = path != nullptr ? path : "";
  if (name == "-") {
    sink_ = std::make_unique<ReportSink>(&held_for_standard_error_);
  } else {
    std::string reason = "No such file or directory";
    std::optional<std::string> host_path;
    if (!name.empty()) host_path = dos::ResolvePath(*host_, name, /*for_create=*/true);
    if (!host_path) {
      if (std::optional<std::string> unmapped = dos::UnmappedDrive(*host_, name))
        reason = *unmapped;
      if (error != nullptr) *error = reason;
      return false;
    }
    std::unique_ptr<dos::HostFile> file =
        host_->Open(*host_path, dos::HostOpenMode::kAppend, &reason);
    if (!file) {
      if (error != nullptr) *error = reason;
      return false;
    }
    sink_ = std::make_unique<ReportSink>(std::move(file));
  }
  std::string command_line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) command_line += ' ';
    command_line += argv[i] != nullptr ? argv[i] : "";
  }
  begin_ = ReportField(command_line);
  begin_pending_ = true;
  return true;
}

void RunReport::SetReportKind(bool dry_run, bool update) {
  dry_run_ = dry_run;
  update_ = update;
}

void RunReport::WriteReportBegin() {
  if (!sink_ || !begin_pending_) return;
  begin_pending_ = false;
  if (dry_run_) {
    WriteLine({"begin", begin_, "dry run: nothing written"});
  } else {
    WriteLine({"begin", begin_});
  }
}

void RunReport::NoteShownMessage(std::string_view message) {
  std::string& shown = shown_;
  // The screen's own line ends, and the blanks of a name field before them,
  // are no part of what it says.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  if (message.empty()) return;
  if (!shown.empty()) shown += "; ";
  shown += message;
}

void RunReport::NoteCut(std::string_view note) {
  // The cuts held are those of the archive that waits for its group.
  ReleaseOutput();
  std::string& cuts = cuts_;
  if (!cuts.empty()) cuts += "; ";
  cuts += note;
}

void RunReport::ReportArchive(Outcome outcome, std::string_view dos_path, int64_t added,
                              std::string_view reason, std::string_view host_path) {
  ReleaseOutput();
  ++tally_.archives[static_cast<size_t>(outcome)];
  tally_.added += added;
  if (sink_) {
    // The opener's path, when there is one: the name is not looked for again.
    std::string found;
    if (host_path.empty()) {
      found = dos::HostPathOf(*host_, dos_path);
      host_path = found;
    }
    WriteReportBegin();
    // Built in the line's room, field by field: the message is what was
    // shown, the host's reason and, when its text was written, the cuts
    // (a cut is the archive's only then), joined by "; ".
    const bool written = outcome == Outcome::kDescribed || outcome == Outcome::kUpdated;
    std::string& line = line_;
    StampInto(&line);
    line += '\t';
    line += OutcomeWord(outcome);
    line += '\t';
    AppendReportField(host_path, &line);
    line += '\t';
    char number[24];
    line.append(number, std::to_chars(number, number + sizeof number, added).ptr);
    line += '\t';
    bool any = false;
    for (std::string_view part : {std::string_view(shown_), reason,
                                  written ? std::string_view(cuts_) : std::string_view()}) {
      if (part.empty()) continue;
      if (any) line += "; ";
      AppendReportField(part, &line);
      any = true;
    }
    sink_->WriteLine(&line);
  }
  shown_.clear();
  cuts_.clear();
}

void RunReport::EndRunReport(int exit_status) {
  ReleaseOutput();
  if (!sink_) return;
  std::string totals;
  const int counted = update_ ? kOutcomeCount : kClassicOutcomes;
  for (int i = 0; i < counted; ++i) {
    if (i > 0) totals += ' ';
    totals += kWords[i];
    totals += ' ';
    totals += std::to_string(tally_.archives[static_cast<size_t>(i)]);
  }
  Write({"end", totals, std::to_string(tally_.added), "exit " + std::to_string(exit_status)});
  sink_.reset();
}

void RunReport::ResetRunReport() {
  held_ = nullptr;
  sink_.reset();
  tally_ = RunTally{};
  shown_.clear();
  cuts_.clear();
  said_.clear();
  inputs_said_.clear();
  begin_.clear();
  begin_pending_ = false;
  dry_run_ = false;
  update_ = false;
  held_for_standard_error_.clear();
}

// Holds "quillmar: <what>: <reason>" for standard error, unless the report
// goes there (it says as much) or the same line was said last.
void RunReport::SayOnStandardError(std::string_view what, std::string_view reason) {
  if (sink_ && sink_->on_standard_error()) return;
  while (!what.empty() && (what.back() == '\n' || what.back() == '\r')) what.remove_suffix(1);
  if (what.empty() && reason.empty()) return;
  std::string line = "quillmar: ";
  if (!what.empty()) line += OneLine(what);
  if (!what.empty() && !reason.empty()) line += ": ";
  line += OneLine(reason) + "\n";
  // The look-up of -z opens its DIR file for every archive: say it once.
  if (line == said_) return;
  said_ = line;
  held_for_standard_error_ += line;
}

void RunReport::StampInto(std::string* line) const {
  std::tm local = host_->LocalTime(host_->Now().sec);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  line->assign(text);
}

void RunReport::WriteLine(std::initializer_list<std::string> fields) {
  std::string& line = line_;
  StampInto(&line);
  for (const std::string& field : fields) {
    line += '\t';
    line += field;
  }
  sink_->WriteLine(&line);
}

void RunReport::Write(std::initializer_list<std::string> fields) {
  if (!sink_) return;
  WriteReportBegin();
  WriteLine(fields);
}

std::string ReportField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendReportField(text, &out);
  return out;
}

void AppendReportField(std::string_view text, std::string* field) {
  std::string& out = *field;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

std::string ReasonText(std::string_view host_error) {
  std::string text(host_error);
  if (text.size() >= 2 && dos::IsAsciiUpper(text[0]) && dos::IsAsciiLower(text[1])) {
    text[0] = dos::AsciiLower(text[0]);
  }
  return text;
}

std::string HostReason(dos::Host& host, std::string_view path, std::string_view host_error) {
  if (std::optional<std::string> unmapped = dos::UnmappedDrive(host, path)) return *unmapped;
  return ReasonText(host_error);
}

}  // namespace quillmar
