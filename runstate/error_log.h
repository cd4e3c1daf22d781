// Error reporting and the error log: every failure goes through
// ErrorLog::PrintErr, which logs it while the log is open, shows it in the
// "Last Error" field and counts it.
#ifndef RUNSTATE_ERROR_LOG_H_
#define RUNSTATE_ERROR_LOG_H_

#include <string>

#include "dos/dos_stream.h"
#include "report/run_report.h"
#include "runstate/run_options.h"

namespace quillmar {

// Receives every formatted message PrintErr reports (tests collect them).
class ErrorObserver {
 public:
  virtual ~ErrorObserver() = default;
  virtual void OnError(const std::string& message) = 0;
};

// The run's error reporting: the switches it logs come from `options`, the
// errors it counts go to `counters`, the messages it shows to `report` too.
class ErrorLog {
 public:
  ErrorLog(const RunOptions& options, RunCounters& counters, RunReport& report)
      : options_(options), counters_(counters), report_(report) {}
  ErrorLog(const ErrorLog&) = delete;
  ErrorLog& operator=(const ErrorLog&) = delete;

  // Formats the message (printf conventions, held whole however long),
  // writes it and "\n" to the log while KeepLog is set and the log is open,
  // shows it with PrintErrMsg, adds 1 to TotalErrors and shows the total. A
  // write to the log that fails gives the log up (see Open).
  void PrintErr(const char* szFmt, ...) __attribute__((format(printf, 2, 3)));

  // Opens `logname` for appending and writes the opening block; on failure
  // reports "Can't open error log" and keeps no log. The first write (or the
  // close) of the log that fails is reported once, "Can't write error log",
  // after the message being written; the log is then closed for the rest of
  // the run, KeepLog still set. Either failure is the report's line of a
  // failed input (ReportInputFailure). In a dry run (DryRun set) no log is
  // opened.
  void Open(const char* logname);
  // Writes the five lines of the switch summary while the log is open.
  void PrintSubHeader();
  // Writes the closing block and closes the log, while it is open.
  void Close();
  // Closes the log without its closing block (a run that ended by an
  // exception).
  void Abandon();
  bool IsOpen() const { return options_.KeepLog != 0 && log_ != nullptr; }
  // Whether a log stream is held, KeepLog aside.
  bool HasLog() const { return log_ != nullptr; }

  // The run's report, which every message reaches.
  RunReport& report() { return report_; }
  // The host the run works on, which the log is written to.
  dos::Host& host() const { return report_.host(); }

  // Installs `observer` (may be null); returns the one it replaces.
  ErrorObserver* SetObserver(ErrorObserver* observer);

 private:
  void GiveUp();
  bool TryWrite(const std::string& text);
  void Write(const std::string& text);
  void WriteRule(char ch, int count);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteDateAndTime(const char* verb);

  const RunOptions& options_;
  RunCounters& counters_;
  RunReport& report_;
  dos::StreamPtr log_;
  std::string name_;  // of the log, for the report of its failure
  ErrorObserver* observer_ = nullptr;
  // Room for the message PrintErr formats, kept from one message to the next
  // (a message reported while one is in hand takes room of its own).
  std::string message_room_;
};

// Installs an observer on `errors` for its lifetime.
class ScopedErrorObserver {
 public:
  ScopedErrorObserver(ErrorLog& errors, ErrorObserver* observer)
      : errors_(errors), previous_(errors.SetObserver(observer)) {}
  ~ScopedErrorObserver() { errors_.SetObserver(previous_); }
  ScopedErrorObserver(const ScopedErrorObserver&) = delete;
  ScopedErrorObserver& operator=(const ScopedErrorObserver&) = delete;

 private:
  ErrorLog& errors_;
  ErrorObserver* previous_;
};

}  // namespace quillmar

#endif  // RUNSTATE_ERROR_LOG_H_
