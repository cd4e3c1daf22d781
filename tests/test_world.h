// One test world for the unit tests, the reliability tests and the fuzz
// targets: a fresh run (context, journal, group, DIR look-up, description)
// for each test or input, an in-memory host (or the test's own) in force,
// and every reported message.
#ifndef TESTS_TEST_WORLD_H_
#define TESTS_TEST_WORLD_H_

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "quillmar/command_run.h"
#include "runstate/error_log.h"
#include "testhost/memory_host.h"

namespace quillmar {

// One report: its message and the run's description as it stood then.
struct Report {
  std::string message;
  std::string comment;
  bool operator==(const Report&) const = default;
};

// Collects every message the run's PrintErr reports while it lives (it
// installs itself as the run's error observer and restores the one before).
class ErrorCollector : public ErrorObserver {
 public:
  explicit ErrorCollector(CommandRun& run) : run_(run), scope_(run.context.errors, this) {}
  ErrorCollector(const ErrorCollector&) = delete;
  ErrorCollector& operator=(const ErrorCollector&) = delete;

  void OnError(const std::string& message) override;

  std::vector<std::string> messages;
  std::vector<Report> reports;
  // When set, called at each report before it is kept (checks that must hold
  // while a run is under way).
  std::function<void(const std::string&)> on_report;

 private:
  const CommandRun& run_;
  ScopedErrorObserver scope_;
};

// Puts `host` (by default its own in-memory host) in force, builds a fresh
// run on it, resets the run's tally and report, the screen (blank, no sink)
// and the elapsed-time clock, and collects the reports; at its end ends the
// run's journal, resets them again and puts back the host that was in force.
// Construct one per test or input.
class TestWorld {
 public:
  explicit TestWorld(dos::Host* host = nullptr);
  ~TestWorld();
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  const std::vector<std::string>& messages() const { return errors.messages; }
  RunContext& context() { return run.context; }
  RunOptions& options() { return run.context.options; }
  RunCounters& counters() { return run.context.counters; }
  ArchiveRun& archives() { return run.archives; }
  // The run's options, counters, date and description as a new run has
  // them (a test that makes several runs in one world).
  void ResetRun();
  // Everything afresh, as at the world's start: the run's journal ended, the
  // run reset, the DIR look-up's file closed, the report, screen and clock
  // reset.
  void Reset();

  dos::MemoryHost host;  // in force unless another host was given

  CommandRun run;  // on the host in force
  ErrorCollector errors{run};
};

// Puts `host` in force while it lives, for the DOS runtime and for the
// world's run alike (a test that injects faults part way), and puts back
// the host each had.
class ScopedRunHost {
 public:
  ScopedRunHost(TestWorld& world, dos::Host* host)
      : context_(world.context()), previous_(world.context().host) {
    context_.host = host;
    context_.report.UseHost(*host);
  }
  ~ScopedRunHost() {
    context_.host = previous_;
    context_.report.UseHost(*previous_);
  }
  ScopedRunHost(const ScopedRunHost&) = delete;
  ScopedRunHost& operator=(const ScopedRunHost&) = delete;

 private:
  RunContext& context_;
  dos::Host* previous_;
};

// The lines of the golden file `name` in tests/golden/ (UTF-8, each line
// ended by a line feed), as the whole-program tests also read them; empty
// when the file cannot be read.
std::vector<std::string> GoldenLines(const std::string& name);

}  // namespace quillmar

#endif  // TESTS_TEST_WORLD_H_
