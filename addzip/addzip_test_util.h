// A fixture for the comment engine's tests: an in-memory host holding the
// archive, a fresh run state with a 32-byte heading, and the messages that
// PrintErr reported.
#ifndef ADDZIP_ADDZIP_TEST_UTIL_H_
#define ADDZIP_ADDZIP_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addzip/addzip.h"
#include "addzip/zip_test_builder.h"
#include "host/host.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"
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
    std::strcpy(rs.Preamble, kPreamble);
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
  // Runs the archive step on TEST.ZIP in kArchiveDir with comment_.
  int Step(const char* name = "TEST.ZIP") { return AddCmtToZip(name, kArchiveDir, comment_); }
  void SetDescription(const char* text) { std::strcpy(comment_, text); }
  const std::vector<std::string>& messages() const { return collector_.messages; }

  TestWorld world_;
  dos::MemoryHost& host_ = world_.host;
  ErrorCollector& collector_ = world_.errors;
  char comment_[kCommentSize] = {};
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
