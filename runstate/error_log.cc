#include "runstate/error_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "dos/dos_io.h"
#include "dos/dos_stream.h"
#include "dos/dos_time.h"
#include "report/run_report.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

// Formats into `*text`, its old text replaced and its room reused.
void FormatV(const char* format, va_list args, std::string* text) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  text->clear();
  if (length <= 0) return;
  // The terminating NUL goes to the byte behind the text, which the string
  // keeps for it.
  text->resize(static_cast<size_t>(length));
  std::vsnprintf(text->data(), static_cast<size_t>(length) + 1, format, args);
}

std::string FormatV(const char* format, va_list args) {
  std::string text;
  FormatV(format, args, &text);
  return text;
}

}  // namespace

// The log is given up at its first failed write or close (a full disk): the
// failure is shown and counted once, and the run goes on with the screen
// alone, as after a log that could not be opened.
void ErrorLog::GiveUp() {
  std::string reason = ReasonText(dos::LastError());
  dos::fclose(log_);  // the log has failed already; its close adds nothing
  PrintErr("Can't write error log");
  report_.ReportInputFailure(CommandInput::kErrorLog, name_, "Can't write error log " + name_,
                             reason);
}

// Writes to the log while it is open; false when the write failed (the log
// is then still open, for the caller to give up).
bool ErrorLog::TryWrite(const std::string& text) {
  return !IsOpen() || dos::fputs(text.c_str(), log_.get()) >= 0;
}

void ErrorLog::Write(const std::string& text) {
  if (!TryWrite(text)) GiveUp();
}

void ErrorLog::WriteRule(char ch, int count) {
  std::string rule(static_cast<size_t>(count), ch);
  rule += '\n';
  Write(rule);
}

void ErrorLog::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  Write(text);
}

// Lines 3 and 4 of the opening and the closing block.
void ErrorLog::WriteDateAndTime(const char* verb) {
  dos::date today;
  dos::time now;
  dos::getdate(host(), &today);
  dos::gettime(host(), &now);
  Printf("%s Quillmar Error Log --- Date: %d/%d/%d\n", verb, static_cast<int>(today.da_mon),
         static_cast<int>(today.da_day), static_cast<int>(today.da_year));
  Printf("                             Time: %02u:%02u\n", static_cast<unsigned>(now.ti_hour),
         static_cast<unsigned>(now.ti_min));
}

void ErrorLog::PrintErr(const char* szFmt, ...) {
  // What waits to be shown comes first: messages keep their order.
  report_.ReleaseOutput();
  // The message is formatted in the room kept for it, taken out while it is
  // in hand: a message reported meanwhile (GiveUp's) cannot overwrite it.
  std::string message = std::move(message_room_);
  va_list args;
  va_start(args, szFmt);
  FormatV(szFmt, args, &message);
  va_end(args);

  // Logged with its line end, in one write as ever.
  message.push_back('\n');
  bool logged = TryWrite(message);
  message.pop_back();
  if (observer_ != nullptr) observer_->OnError(message);
  report_.NoteShownMessage(message);
  PrintErrMsg(host(), message.c_str());
  ++counters_.TotalErrors;
  PrintTotalErrors(counters_.TotalErrors);
  // Said after the message, so that the Last Error field shows it.
  if (!logged) GiveUp();
  message_room_ = std::move(message);
}

ErrorObserver* ErrorLog::SetObserver(ErrorObserver* observer) {
  ErrorObserver* previous = observer_;
  observer_ = observer;
  return previous;
}

void ErrorLog::Open(const char* logname) {
  // A dry run writes no file: its messages are shown (and reported) only.
  if (options_.DryRun != 0) return;
  name_ = logname;
  log_ = dos::fopen(host(), logname, "a");
  if (log_ == nullptr) {
    std::string reason = HostReason(host(), logname, dos::LastError());
    PrintErr("Can't open error log");
    // The run goes on with the screen alone.
    report_.ReportInputFailure(CommandInput::kErrorLog, logname,
                               std::string("Can't open error log ") + logname, reason);
    return;
  }
  WriteRule('*', 60);
  WriteRule('*', 60);
  WriteDateAndTime("Begin");
  WriteRule('-', 60);
}

void ErrorLog::PrintSubHeader() {
  if (!IsOpen()) return;
  Write(options_.Extra ? "Extra String Is Being Added\n" : "Extra String Is NOT Being Added\n");
  Write(options_.Kill != KillMode::kKeep ? "Existing Zip Comments are Being killed!\n"
                                         : "Existing Zip Comment are Being Left Along\n");
  Write(options_.TodayOnly ? "Only Processing Today's Files\n" : "Processing ALL Files\n");
  Write(options_.Brag ? "Adding ADVERTISEMENT File to Zip Comment\n"
                      : "NOT Adding Any Advertisement file to Zip Commen\n");
  WriteRule('%', 33);
}

void ErrorLog::Close() {
  if (!IsOpen()) return;
  WriteRule('-', 60);
  WriteRule('-', 60);
  WriteDateAndTime("Close");
  Printf("Files Skipped:               %d\n", static_cast<int>(counters_.FilesSkipped));
  Printf("Files Processed:             %d\n", static_cast<int>(counters_.TotalProcessed));
  Printf("Total Number Of Errors:      %d\n", static_cast<int>(counters_.TotalErrors));
  Printf("Total Number Of Bytes Added: %ld\n", static_cast<long>(counters_.TotalAdded));
  WriteRule('*', 60);
  // A failed close may have lost what was written (a full disk found late).
  if (IsOpen() && dos::fclose(log_) != 0) {
    std::string reason = ReasonText(dos::LastError());
    PrintErr("Can't write error log");
    report_.ReportInputFailure(CommandInput::kErrorLog, name_, "Can't write error log " + name_,
                               reason);
  }
}

void ErrorLog::Abandon() {
  if (log_ != nullptr) dos::fclose(log_);
}

}  // namespace quillmar
