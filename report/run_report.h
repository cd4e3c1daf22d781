// The run's outcome: what became of each archive the command looked at, which
// inputs of the command failed, and the per-archive report that -r writes.
// One line per archive, tab-separated: local date and time, outcome word,
// host path, bytes added, the messages shown for it; an input of the command
// that could not be used has a line of its own, outcome "failed". A line
// giving the command line begins the report of a run and one giving the
// totals and the exit status ends it. Text fields are escaped (ReportField).
#ifndef REPORT_RUN_REPORT_H_
#define REPORT_RUN_REPORT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"

namespace quillmar {

// What became of one archive. The words are fixed (see OutcomeWord).
enum class Outcome {
  kDescribed,  // its comment was written (or, erase-only, removed)
  kAlready,    // its comment ends in the marker already
  kSkipped,    // passed over by rule: no ZIP name, not today's with -t
  kNoDesc,     // the DIR file holds no description for it
  kNotFound,   // listed, but not on disk
  kFailed,     // could not be opened, read or written, or is in use
  kRefused,    // no valid archive, or one this program must not change
  kUpdated,    // the block this program wrote was replaced (-u)
};
constexpr int kOutcomeCount = 8;

// "described", "already", "skipped", "nodesc", "notfound", "failed", "refused",
// "updated".
const char* OutcomeWord(Outcome outcome);
// True for the outcomes that count as a failure of the run.
bool IsFailure(Outcome outcome);

// Inputs of a command whose failure means the command could not run.
enum class CommandInput {
  kDirFile,     // a DIR file could not be opened or read
  kMasterList,  // the Master List File could not be opened or read
  kAdFile,      // the advertisement file could not be loaded
  kLocation,    // the pattern or the archive directory cannot be used
  kReport,      // the report file could not be opened
  kListRecord,  // a record of the Master List File is not valid
  kConfig,      // the configuration file is there but could not be read
  kErrorLog,    // the error log could not be opened or written
};
constexpr int kCommandInputCount = 8;

struct RunTally {
  // Per outcome; an input that could not be used counts as failed.
  std::array<int64_t, kOutcomeCount> archives{};
  std::array<bool, kCommandInputCount> failed_inputs{};
  int64_t added = 0;  // bytes added over the archives reported

  int64_t of(Outcome outcome) const { return archives[static_cast<size_t>(outcome)]; }
  bool failed(CommandInput input) const { return failed_inputs[static_cast<size_t>(input)]; }
  int64_t failures() const;
};

class ReportSink;  // where the report goes (run_report.cc)

// The run's report and tally, one value for a run (the run context holds
// it), on the host it is given.
class RunReport {
 public:
  explicit RunReport(dos::Host& host);
  ~RunReport();
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // The host the report's file and its time stamps are on (a test may put
  // another in for a while).
  void UseHost(dos::Host& host) { host_ = &host; }
  dos::Host& host() const { return *host_; }

  // The tally of this run so far.
  const RunTally& Tally() const { return tally_; }
  // Notes that an input of the command failed (the screen has shown why).
  // Unless the report goes to standard error, "quillmar: <what>: <reason>"
  // (the host's word, such as "no such file or directory" or "Drive D: not
  // mapped (QUILLMAR_DRIVE_D)") goes there, once for each line; nothing when
  // both are empty.
  void NoteInputFailure(CommandInput input, std::string_view what = {},
                        std::string_view reason = {});
  // An input of the command could not be used (the screen has shown it):
  // notes it as NoteInputFailure does, counts it as failed and, while a
  // report is open, writes its line: "failed", the host path of `dos_path`,
  // 0, then `what` and, when given, "; " and the host's `reason`. Unless the
  // report goes to standard error, "quillmar: <what>: <reason>" goes there.
  // Each line is said once a run, however often the input fails.
  void ReportInputFailure(CommandInput input, std::string_view dos_path, std::string_view what,
                          std::string_view reason = {});
  // Writes what is held for standard error (the lines above, and the report
  // when it goes there). Called once the screen is finished.
  void FlushStandardError();

  // Opens the report: "-" is standard error (written when the run ends); any
  // other name (DOS or host path) is a file appended to, created when
  // missing. Its first line gives the command line `argv[0..argc)` (see
  // SetReportKind for when it is written). A report open already is closed
  // first, without its last line. false, with the host's reason in `error`,
  // when the file cannot be opened.
  bool OpenRunReport(const char* path, int argc, char* const argv[], std::string* error);
  // True while a report is open.
  bool RunReportOpen() const { return sink_ != nullptr; }
  // What kind of run the report is of: a dry run says so in its first line
  // (which is therefore written only when the command starts, or with the
  // first line after it); an update run counts "updated" in its last line.
  void SetReportKind(bool dry_run, bool update);
  // Writes the first line now, when it is still to be written.
  void WriteReportBegin();

  // Output held back: a step whose own screen lines, messages and report
  // lines wait (archives whose rewrites wait for their group) gives here
  // what puts them out. Every report line, note, message (PrintErr) and the
  // report's end puts them out first, so that all keeps the order it had;
  // so does ReleaseOutput.
  void HoldOutput(std::function<void()> release) { held_ = std::move(release); }
  // Puts out what is held, until nothing is (what puts it out may hold
  // more); nothing when nothing is. Takes back what is held, unreleased.
  std::function<void()> TakeHeldOutput() { return std::exchange(held_, nullptr); }
  void ReleaseOutput();

  // Starts the account of an archive: messages shown from here on are its.
  void StartArchive() { shown_.clear(); }
  // Every message the screen shows passes through here (PrintErr).
  void NoteShownMessage(std::string_view message);
  // The messages shown since StartArchive, joined by "; ".
  const std::string& ShownForArchive() const { return shown_; }
  // Notes a cut the limits made to the text handed on with the next archive
  // ("description cut at 1023 characters"). ReportArchive adds each to the
  // messages of a described archive, then forgets them; StartArchive keeps
  // them.
  void NoteCut(std::string_view note);
  // Counts the archive's outcome and, while a report is open, writes its
  // line. `dos_path` is the archive's path as the program builds it; the
  // line gives `host_path`, the host path its opener opened it by, or when
  // that is empty the host path `dos_path` names. `reason` (may be empty) is
  // the host's word on a failure, added to the messages shown.
  void ReportArchive(Outcome outcome, std::string_view dos_path, int64_t added,
                     std::string_view reason = {}, std::string_view host_path = {});

  // Writes the last line (totals and `exit_status`) and closes the report.
  void EndRunReport(int exit_status);

  // Forgets the tally and closes any report without writing to it (tests).
  void ResetRunReport();

 private:
  void SayOnStandardError(std::string_view what, std::string_view reason);
  // `*line` becomes the local date and time a line begins with.
  void StampInto(std::string* line) const;
  void WriteLine(std::initializer_list<std::string> fields);
  void Write(std::initializer_list<std::string> fields);

  dos::Host* host_;
  RunTally tally_;
  std::unique_ptr<ReportSink> sink_;
  std::function<void()> held_;
  // What goes to standard error is held until the screen is finished: on a
  // terminal it would land in the middle of the status screen.
  std::string held_for_standard_error_;
  std::string shown_;                  // the messages shown for the archive in hand
  std::string cuts_;                   // the cuts of the text of the archive in hand
  std::string said_;                   // the last line said on standard error
  std::set<std::string> inputs_said_;  // the report lines of failed inputs
  std::string begin_;                  // the command line, until the first line is written
  bool begin_pending_ = false;
  bool dry_run_ = false;
  bool update_ = false;
  std::string line_;  // room for the line being written, kept from one line to the next
};

// A text field of the report: every byte below 0x20, 0x7F and the
// backslash written as \t, \r, \n, \\ or \xHH (two upper-case hex digits), so
// that a line holds no tab or line end and every byte can be read back.
std::string ReportField(std::string_view text);
// The same appended to `*field`.
void AppendReportField(std::string_view text, std::string* field);

// The host's error text as the report gives it: the first letter in lower
// case ("Permission denied" becomes "permission denied").
std::string ReasonText(std::string_view host_error);
// Why `path` did not open: "Drive D: not mapped (QUILLMAR_DRIVE_D)" when
// its drive is unmapped, else ReasonText(host_error).
std::string HostReason(dos::Host& host, std::string_view path, std::string_view host_error);

}  // namespace quillmar

#endif  // REPORT_RUN_REPORT_H_
