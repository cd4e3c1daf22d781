// Error reporting and the error log: every failure goes through PrintErr,
// which logs it while the log is open, shows it in the "Last Error" field and
// counts it.
#ifndef RUNSTATE_ERROR_LOG_H_
#define RUNSTATE_ERROR_LOG_H_

#include <string>

namespace quillmar {

// Formats the message (printf conventions, held whole however long), writes
// it and "\n" to the log while KeepLog is set and the log is open, shows it
// with PrintErrMsg, adds 1 to TotalErrors and shows the total. A write to
// the log that fails gives the log up (see OpenLog).
void PrintErr(const char* szFmt, ...) __attribute__((format(printf, 1, 2)));

// Receives every formatted message PrintErr reports (tests collect them).
class ErrorObserver {
 public:
  virtual ~ErrorObserver() = default;
  virtual void OnError(const std::string& message) = 0;
};
// Installs an observer for its lifetime.
class ScopedErrorObserver {
 public:
  explicit ScopedErrorObserver(ErrorObserver* observer);
  ~ScopedErrorObserver();
  ScopedErrorObserver(const ScopedErrorObserver&) = delete;
  ScopedErrorObserver& operator=(const ScopedErrorObserver&) = delete;

 private:
  ErrorObserver* previous_;
};

// Opens `logname` for appending into ErrorLog and writes the opening block;
// on failure reports "Can't open error log" and leaves ErrorLog null. The
// first write (or the close) of the log that fails is reported once, "Can't
// write error log", after the message being written; the log is then closed
// and ErrorLog null for the rest of the run, KeepLog still set. In a dry
// run (DryRun set) no log is opened.
void OpenLog(const char* logname);
// Writes the five lines of the switch summary while the log is open.
void PrintErrorLogSubHeader();
// Writes the closing block and closes the log, while it is open.
void CloseLog();

}  // namespace quillmar

#endif  // RUNSTATE_ERROR_LOG_H_
