#include "tests/test_world.h"

#include <algorithm>
#include <fstream>

#include "addzip/archive_journal.h"
#include "console/console.h"
#include "quillmar/dir_processing.h"
#include "quillmar/dir_reader.h"
#include "report/run_report.h"
#include "runstate/run_state.h"

namespace quillmar {

void ErrorCollector::OnError(const std::string& message) {
  if (on_report) on_report(message);
  const char* end = std::find(rs.Comment, rs.Comment + kCommentSize, '\0');
  messages.push_back(message);
  reports.push_back(Report{message, std::string(static_cast<const char*>(rs.Comment), end)});
}

void ResetProcessState() {
  EndRunJournal();
  ResetRunState();
  ResetRunReport();
  ResetDirFileIndex();
  CommentCuts() = DescriptionCuts{};
  dos::screen().set_sink(nullptr);
  dos::screen().Reset();
  dos::ResetClock();
}

TestWorld::TestWorld(dos::Host* host) : host_scope_(host != nullptr ? host : &this->host) {
  // The user's state directory, where runs keep their journals (a test's
  // own memory host gets it too, unless it names one).
  this->host.SetEnv("XDG_STATE_HOME", "/state");
  if (auto* memory = dynamic_cast<dos::MemoryHost*>(host);
      memory != nullptr && !memory->GetEnv("XDG_STATE_HOME") && !memory->GetEnv("HOME")) {
    memory->SetEnv("XDG_STATE_HOME", "/state");
  }
  ResetProcessState();
}

TestWorld::~TestWorld() { ResetProcessState(); }

std::vector<std::string> GoldenLines(const std::string& name) {
  std::ifstream in(std::string(QUILLMAR_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quillmar
