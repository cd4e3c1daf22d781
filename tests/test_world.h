// One test world for the unit tests, the reliability tests and the fuzz
// targets: every process-wide thing reset for each test or input, an
// in-memory host (or the test's own) in force, and every reported message.
#ifndef TESTS_TEST_WORLD_H_
#define TESTS_TEST_WORLD_H_

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "runstate/error_log.h"
#include "testhost/memory_host.h"

namespace quillmar {

// One report: its message and the comment buffer as it stood then.
struct Report {
  std::string message;
  std::string comment;
  bool operator==(const Report&) const = default;
};

// Collects every message PrintErr reports while it lives (it installs itself
// as the error observer and restores the one before).
class ErrorCollector : public ErrorObserver {
 public:
  ErrorCollector() = default;
  ErrorCollector(const ErrorCollector&) = delete;
  ErrorCollector& operator=(const ErrorCollector&) = delete;

  void OnError(const std::string& message) override;

  std::vector<std::string> messages;
  std::vector<Report> reports;
  // When set, called at each report before it is kept (checks that must hold
  // while a run is under way).
  std::function<void(const std::string&)> on_report;

 private:
  ScopedErrorObserver scope_{this};
};

// Resets the run state, the run's tally and report, the screen (blank, no
// sink), the DIR file index and the elapsed-time clock, puts `host` (by
// default its own in-memory host) in force and collects the reports; at its
// end resets them again and puts back the host that was in force. Construct
// one per test or input.
class TestWorld {
 public:
  explicit TestWorld(dos::Host* host = nullptr);
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  const std::vector<std::string>& messages() const { return errors.messages; }

  dos::MemoryHost host;  // in force unless another host was given
  ErrorCollector errors;

 private:
  dos::ScopedHost host_scope_;
};

// Resets every process-wide thing, as a TestWorld does at its start and end.
void ResetProcessState();

// The lines of the golden file `name` in tests/golden/ (UTF-8, each line
// ended by a line feed), as the whole-program tests also read them; empty
// when the file cannot be read.
std::vector<std::string> GoldenLines(const std::string& name);

}  // namespace quillmar

#endif  // TESTS_TEST_WORLD_H_
