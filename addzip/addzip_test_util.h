// A fixture for the comment engine's tests: an in-memory host holding the
// archive, a fresh run with a 32-byte heading, and the messages that
// PrintErr reported.
#ifndef ADDZIP_ADDZIP_TEST_UTIL_H_
#define ADDZIP_ADDZIP_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "addzip/addzip.h"
#include "addzip/archive_journal.h"
#include "addzip/engine.h"
#include "addzip/zip_test_builder.h"
#include "host/host.h"
#include "runstate/error_log.h"
#include "testhost/memory_host.h"
#include "tests/test_world.h"

namespace quillmar::testing {

// 32 bytes, CR LF included.
constexpr char kPreamble[] = "-- PCBoard file description --\r\n";
static_assert(sizeof kPreamble - 1 == 32);
// 11 letters and the LF of their line, as the DIR reader leaves them.
constexpr char kDescription[] = "ABCDEFGHIJK\n";

constexpr char kArchiveDir[] = "/files/";
constexpr char kArchivePath[] = "/files/TEST.ZIP";
// The archive's time stamp, with nanoseconds that a DOS time cannot hold.
constexpr dos::HostTime kArchiveTime{700000000, 123456789};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    std::strcpy(world_.options().Preamble, kPreamble);
    std::strcpy(comment_, kDescription);
  }

  void PutArchive(const std::string& bytes, const std::string& path = kArchivePath) {
    host_.AddFile(path, bytes, kArchiveTime);
  }
  std::string ArchiveBytes(const std::string& path = kArchivePath) const {
    return host_.FileBytes(path).value_or("<missing>");
  }
  dos::HostTime ArchiveTime(const std::string& path = kArchivePath) const {
    return host_.FileTime(path).value_or(dos::HostTime{});
  }
  // Runs the archive step on TEST.ZIP in kArchiveDir with comment_. Outside
  // a run its outcome is kept for Added() and Figures() (a caller that asks
  // for the outcome has a run's archive written at once, not in its group).
  int Step(const char* name = "TEST.ZIP") {
    last_ = ArchiveResult{};
    ArchiveResult* outcome = RunJournalStarted(world_.archives()) ? nullptr : &last_;
    return AddCmtToZip(world_.archives(), name, kArchiveDir, comment_, outcome);
  }
  // The bytes the last step added, as the screen's 16-bit field shows them.
  int16_t Added() const { return AddedOf(last_); }
  static int16_t AddedOf(const ArchiveResult& result) {
    return static_cast<int16_t>(std::clamp<int32_t>(result.added, INT16_MIN, INT16_MAX));
  }
  // The entries' figures the last step's walk counted.
  const EntryFigures& Figures() const { return last_.figures; }
  void SetDescription(const char* text) { std::strcpy(comment_, text); }
  const std::vector<std::string>& messages() const { return collector_.messages; }

  TestWorld world_;
  dos::MemoryHost& host_ = world_.host;
  ErrorCollector& collector_ = world_.errors;
  char comment_[kCommentSize] = {};
  ArchiveResult last_;
};

// The block that an append writes: advertisement, heading, description with
// its last byte made CR LF, statistics line, marker.
inline std::string Block(const std::string& description, const std::string& brag = "",
                         const std::string& extra = "") {
  std::string text = description;
  if (!text.empty()) text.back() = '\r';
  return brag + kPreamble + text + "\n" + extra + "\xED";
}

}  // namespace quillmar::testing

#endif  // ADDZIP_ADDZIP_TEST_UTIL_H_
