#include "runstate/error_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/dos_stream.h"
#include "platform/dos_time.h"
#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

ErrorObserver* g_observer = nullptr;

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

void WriteRule(char ch, int count) {
  std::string rule(static_cast<size_t>(count), ch);
  rule += '\n';
  dos::fputs(rule.c_str(), rs.ErrorLog.get());
}

// Lines 3 and 4 of the opening and the closing block.
void WriteDateAndTime(const char* verb) {
  dos::date today;
  dos::time now;
  dos::getdate(&today);
  dos::gettime(&now);
  dos::fprintf(rs.ErrorLog.get(), "%s Quillmar Error Log --- Date: %d/%d/%d\n", verb,
               static_cast<int>(today.da_mon), static_cast<int>(today.da_day),
               static_cast<int>(today.da_year));
  dos::fprintf(rs.ErrorLog.get(), "                             Time: %02u:%02u\n",
               static_cast<unsigned>(now.ti_hour), static_cast<unsigned>(now.ti_min));
}

}  // namespace

void PrintErr(const char* szFmt, ...) {
  va_list args;
  va_start(args, szFmt);
  std::string message = FormatV(szFmt, args);
  va_end(args);

  if (LogIsOpen()) {
    std::string line = message + "\n";
    dos::fputs(line.c_str(), rs.ErrorLog.get());
  }
  if (g_observer != nullptr) g_observer->OnError(message);
  PrintErrMsg(message.c_str());
  ++rs.TotalErrors;
  PrintTotalErrors(rs.TotalErrors);
}

ScopedErrorObserver::ScopedErrorObserver(ErrorObserver* observer) : previous_(g_observer) {
  g_observer = observer;
}

ScopedErrorObserver::~ScopedErrorObserver() { g_observer = previous_; }

void OpenLog(const char* logname) {
  rs.ErrorLog = dos::fopen(logname, "a");
  if (rs.ErrorLog == nullptr) {
    PrintErr("Can't open error log");
    return;
  }
  WriteRule('*', 60);
  WriteRule('*', 60);
  WriteDateAndTime("Begin");
  WriteRule('-', 60);
}

void PrintErrorLogSubHeader() {
  if (!LogIsOpen()) return;
  dos::Stream* log = rs.ErrorLog.get();
  dos::fputs(rs.Extra ? "Extra String Is Being Added\n" : "Extra String Is NOT Being Added\n", log);
  dos::fputs(rs.Kill ? "Existing Zip Comments are Being killed!\n"
                     : "Existing Zip Comment are Being Left Along\n",
             log);
  dos::fputs(rs.TodayOnly ? "Only Processing Today's Files\n" : "Processing ALL Files\n", log);
  dos::fputs(rs.Brag ? "Adding ADVERTISEMENT File to Zip Comment\n"
                     : "NOT Adding Any Advertisement file to Zip Commen\n",
             log);
  WriteRule('%', 33);
}

void CloseLog() {
  if (!LogIsOpen()) return;
  dos::Stream* log = rs.ErrorLog.get();
  WriteRule('-', 60);
  WriteRule('-', 60);
  WriteDateAndTime("Close");
  dos::fprintf(log, "Files Skipped:               %d\n", rs.FilesSkipped);
  dos::fprintf(log, "Files Processed:             %d\n", rs.TotalProcessed);
  dos::fprintf(log, "Total Number Of Errors:      %d\n", rs.TotalErrors);
  dos::fprintf(log, "Total Number Of Bytes Added: %ld\n", static_cast<long>(rs.TotalAdded));
  WriteRule('*', 60);
  dos::fclose(rs.ErrorLog);
}

}  // namespace quillmar
