// Hostile situations that need the host under control: an archive that
// cannot be written, and one that vanishes between the directory search and
// the open. Both must be reported and counted, and leave every file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addzip/zip_test_builder.h"
#include "console/console.h"
#include "host/host.h"
#include "quillmar/driver.h"
#include "runstate/error_log.h"
#include "testhost/memory_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using testing::Archive;
using testing::BuildZip;
using testing::Entry;

constexpr char kDir[] =
    "A.ZIP        "
    "    1234  03-01-91 First\r\n"
    "B.ZIP        "
    "    1234  03-01-91 Second\r\n";

// A memory host on which an archive disappears right after the directory
// search delivered it (the search asks for its attributes then), or, where
// the listing tells the search what each entry is, right after the listing.
class VanishingHost : public dos::MemoryHost {
 public:
  bool VisitEntries(
      const std::string& path,
      const std::function<void(std::string_view, dos::HostEntryKind)>& visit) override {
    bool ok = MemoryHost::VisitEntries(path, visit);
    if (ok && !path_.empty() && Exists(path_)) Remove(path_);
    return ok;
  }
  bool ListDir(const std::string& path, std::vector<dos::HostDirEntry>* entries) override {
    listing_ = true;  // the listing's own look at each entry is no delivery
    bool ok = MemoryHost::ListDir(path, entries);
    listing_ = false;
    return ok;
  }
  bool Stat(const std::string& path, dos::HostFileInfo* info) override {
    bool ok = MemoryHost::Stat(path, info);
    if (ok && !listing_ && info != nullptr && path == path_) Remove(path_);
    return ok;
  }
  std::string path_;  // the archive that vanishes once it was delivered

 private:
  bool listing_ = false;
};

class HostileHostTest : public ::testing::Test {
 protected:
  HostileHostTest() {
    host_.AddFile("/pcb/DIR1", kDir);
    host_.AddFile("/area/A.ZIP", zip_, kStamp);
    host_.AddFile("/area/B.ZIP", zip_, kStamp);
  }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "quillmar");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return RunDriver(world_.run, static_cast<int>(args.size()), argv.data());
  }
  bool Described(const char* path) const {
    std::string bytes = host_.FileBytes(path).value_or("");
    return bytes != zip_ && !bytes.empty() && bytes.back() == '\xED';
  }

  static constexpr dos::HostTime kStamp{700000000, 5};
  const std::string zip_ = BuildZip(Archive({Entry("A.TXT")}));
  VanishingHost host_;
  TestWorld world_{&host_};
  ErrorCollector& collector_ = world_.errors;
};

TEST_F(HostileHostTest, ReadOnlyArchiveIsReportedAndLeftAlone) {
  host_.SetWritable("/area/A.ZIP", false);
  EXPECT_EQ(Run({"-d", "/pcb/DIR1", "/area/"}), 3);
  EXPECT_EQ(host_.FileBytes("/area/A.ZIP"), zip_);
  EXPECT_EQ(host_.FileTime("/area/A.ZIP"), kStamp);
  EXPECT_TRUE(Described("/area/B.ZIP"));
  ASSERT_FALSE(collector_.messages.empty());
  EXPECT_EQ(collector_.messages[0], "Can't open A.ZIP       \n");
  EXPECT_EQ(world_.counters().NotFound, 1);
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(HostileHostTest, ArchiveThatVanishesAfterTheSearch) {
  host_.path_ = "/area/A.ZIP";
  EXPECT_EQ(Run({"-z", "/area/*.ZIP", "/pcb/DIR1"}), 3);
  EXPECT_FALSE(host_.Exists("/area/A.ZIP"));  // nothing re-creates it
  EXPECT_TRUE(Described("/area/B.ZIP"));
  EXPECT_EQ(collector_.messages, std::vector<std::string>{"Can't open A.ZIP\n"});
  EXPECT_EQ(world_.counters().NotFound, 1);
  EXPECT_EQ(world_.counters().TotalErrors, 1);
  EXPECT_EQ(host_.open_files(), 0);
}

}  // namespace
}  // namespace quillmar
