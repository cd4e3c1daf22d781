#include "tests/test_world.h"

#include <algorithm>
#include <fstream>

#include "addzip/archive_journal.h"
#include "console/console.h"
#include "quillmar/dir_processing.h"
#include "report/run_report.h"

namespace quillmar {
namespace {

// The run's report and its tally, and what lives outside the run, the same
// for every run of the process: the screen and the elapsed-time clock.
void ResetOutputs(RunReport& report) {
  report.ResetRunReport();
  dos::screen().set_sink(nullptr);
  dos::screen().Reset();
  dos::ResetClock(report.host());
}

dos::Host& HostOf(dos::Host* given, dos::MemoryHost& own) {
  if (given != nullptr) return *given;
  return own;
}

}  // namespace

void ErrorCollector::OnError(const std::string& message) {
  if (on_report) on_report(message);
  const char* text = run_.description.text;
  const char* end = std::find(text, text + kCommentSize, '\0');
  messages.push_back(message);
  reports.push_back(Report{message, std::string(text, end)});
}

TestWorld::TestWorld(dos::Host* host) : run(HostOf(host, this->host)) {
  // The user's state directory, where runs keep their journals (a test's
  // own memory host gets it too, unless it names one).
  this->host.SetEnv("XDG_STATE_HOME", "/state");
  if (auto* memory = dynamic_cast<dos::MemoryHost*>(host);
      memory != nullptr && !memory->GetEnv("XDG_STATE_HOME") && !memory->GetEnv("HOME")) {
    memory->SetEnv("XDG_STATE_HOME", "/state");
  }
  ResetOutputs(run.context.report);
}

TestWorld::~TestWorld() { Reset(); }

void TestWorld::Reset() {
  EndRunJournal(run.archives);
  ResetRun();
  ResetDirFileIndex(run.lookup);
  ResetOutputs(run.context.report);
}

void TestWorld::ResetRun() {
  run.context.errors.Abandon();
  run.context.options = RunOptions{};
  run.context.counters = RunCounters{};
  run.context.today = 0;
  run.description = Description{};
}

std::vector<std::string> GoldenLines(const std::string& name) {
  std::ifstream in(std::string(QUILLMAR_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quillmar
