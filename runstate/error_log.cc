#include "runstate/error_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dos/dos_io.h"
#include "dos/dos_stream.h"
#include "dos/dos_time.h"
#include "report/run_report.h"
#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

ErrorObserver* g_observer = nullptr;

// The name of the log that OpenLog was given, for the report of its failure.
std::string& LogName() {
  static std::string name;
  return name;
}

bool LogIsOpen() { return rs.KeepLog != 0 && rs.ErrorLog != nullptr; }

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

// The log is given up at its first failed write or close (a full disk): the
// failure is shown and counted once, and the run goes on with the screen
// alone, as after a log that could not be opened.
void GiveUpLog() {
  std::string reason = ReasonText(dos::LastError());
  dos::fclose(rs.ErrorLog);  // the log has failed already; its close adds nothing
  PrintErr("Can't write error log");
  ReportInputFailure(CommandInput::kErrorLog, LogName(), "Can't write error log " + LogName(),
                     reason);
}

// Writes to the log while it is open; false when the write failed (the log
// is then still open, for the caller to give up).
bool TryLogWrite(const std::string& text) {
  return !LogIsOpen() || dos::fputs(text.c_str(), rs.ErrorLog.get()) >= 0;
}

void LogWrite(const std::string& text) {
  if (!TryLogWrite(text)) GiveUpLog();
}

void WriteRule(char ch, int count) {
  std::string rule(static_cast<size_t>(count), ch);
  rule += '\n';
  LogWrite(rule);
}

void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  LogWrite(text);
}

// Lines 3 and 4 of the opening and the closing block.
void WriteDateAndTime(const char* verb) {
  dos::date today;
  dos::time now;
  dos::getdate(&today);
  dos::gettime(&now);
  LogPrintf("%s Quillmar Error Log --- Date: %d/%d/%d\n", verb, static_cast<int>(today.da_mon),
            static_cast<int>(today.da_day), static_cast<int>(today.da_year));
  LogPrintf("                             Time: %02u:%02u\n", static_cast<unsigned>(now.ti_hour),
            static_cast<unsigned>(now.ti_min));
}

}  // namespace

void PrintErr(const char* szFmt, ...) {
  // What waits to be shown comes first: messages keep their order.
  ReleaseOutput();
  va_list args;
  va_start(args, szFmt);
  std::string message = FormatV(szFmt, args);
  va_end(args);

  bool logged = TryLogWrite(message + "\n");
  if (g_observer != nullptr) g_observer->OnError(message);
  NoteShownMessage(message);
  PrintErrMsg(message.c_str());
  ++rs.TotalErrors;
  PrintTotalErrors(rs.TotalErrors);
  // Said after the message, so that the Last Error field shows it.
  if (!logged) GiveUpLog();
}

ScopedErrorObserver::ScopedErrorObserver(ErrorObserver* observer) : previous_(g_observer) {
  g_observer = observer;
}

ScopedErrorObserver::~ScopedErrorObserver() { g_observer = previous_; }

void OpenLog(const char* logname) {
  // A dry run writes no file: its messages are shown (and reported) only.
  if (rs.DryRun != 0) return;
  LogName() = logname;
  rs.ErrorLog = dos::fopen(logname, "a");
  if (rs.ErrorLog == nullptr) {
    std::string reason = HostReason(logname, dos::LastError());
    PrintErr("Can't open error log");
    // The run goes on with the screen alone.
    ReportInputFailure(CommandInput::kErrorLog, logname,
                       std::string("Can't open error log ") + logname, reason);
    return;
  }
  WriteRule('*', 60);
  WriteRule('*', 60);
  WriteDateAndTime("Begin");
  WriteRule('-', 60);
}

void PrintErrorLogSubHeader() {
  if (!LogIsOpen()) return;
  LogWrite(rs.Extra ? "Extra String Is Being Added\n" : "Extra String Is NOT Being Added\n");
  LogWrite(rs.Kill ? "Existing Zip Comments are Being killed!\n"
                   : "Existing Zip Comment are Being Left Along\n");
  LogWrite(rs.TodayOnly ? "Only Processing Today's Files\n" : "Processing ALL Files\n");
  LogWrite(rs.Brag ? "Adding ADVERTISEMENT File to Zip Comment\n"
                   : "NOT Adding Any Advertisement file to Zip Commen\n");
  WriteRule('%', 33);
}

void CloseLog() {
  if (!LogIsOpen()) return;
  WriteRule('-', 60);
  WriteRule('-', 60);
  WriteDateAndTime("Close");
  LogPrintf("Files Skipped:               %d\n", static_cast<int>(rs.FilesSkipped));
  LogPrintf("Files Processed:             %d\n", static_cast<int>(rs.TotalProcessed));
  LogPrintf("Total Number Of Errors:      %d\n", static_cast<int>(rs.TotalErrors));
  LogPrintf("Total Number Of Bytes Added: %ld\n", static_cast<long>(rs.TotalAdded));
  WriteRule('*', 60);
  // A failed close may have lost what was written (a full disk found late).
  if (LogIsOpen() && dos::fclose(rs.ErrorLog) != 0) {
    std::string reason = ReasonText(dos::LastError());
    PrintErr("Can't write error log");
    ReportInputFailure(CommandInput::kErrorLog, LogName(), "Can't write error log " + LogName(),
                       reason);
  }
}

}  // namespace quillmar
