// The commit of a group: on a thread of its own on the real host, in place
// on a host whose syncs cost nothing to wait for; each sync's failure kept.
#include "addzip/group_commit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testhost/forwarding_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace quillmar {
namespace {

// Notes the thread each sync ran on.
class WatchedFile : public dos::ForwardingFile {
 public:
  WatchedFile(std::unique_ptr<dos::HostFile> inner, std::vector<std::thread::id>* threads)
      : ForwardingFile(std::move(inner)), threads_(threads) {}
  bool Sync() override {
    threads_->push_back(std::this_thread::get_id());
    return ForwardingFile::Sync();
  }
  bool SyncFileSystem() override {
    threads_->push_back(std::this_thread::get_id());
    return ForwardingFile::SyncFileSystem();
  }

 private:
  std::vector<std::thread::id>* threads_;
};

std::unique_ptr<dos::HostFile> Written(dos::Host& host, const std::string& path) {
  auto file = host.Open(path, dos::HostOpenMode::kCreateTruncate, nullptr);
  EXPECT_TRUE(file);
  EXPECT_EQ(file->Write("PK", 2), 2);
  return file;
}

TEST(GroupCommitTest, SyncsBesideTheRunOnRealStorageInPlaceElse) {
  dos::ScopedTempDir temp;
  dos::MemoryHost memory;
  struct Case {
    const char* name;
    dos::Host* host;
    std::string dir;
    bool on_own_thread;
  } cases[] = {
      {"real host", &dos::PosixHost(), temp.path(), true},
      {"memory host", &memory, "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::thread::id> threads;
    WatchedFile a(Written(*c.host, c.dir + "/A.ZIP"), &threads);
    WatchedFile b(Written(*c.host, c.dir + "/B.ZIP"), &threads);
    ASSERT_TRUE(b.Close());  // its syncs fail
    GroupCommit commit;
    commit.Start(*c.host, {{&a, true}, {&b, false}, {&a, false}});
    commit.Wait();
    ASSERT_EQ(threads.size(), 3u);
    for (const std::thread::id& id : threads) {
      EXPECT_EQ(id != std::this_thread::get_id(), c.on_own_thread);
    }
    const std::vector<std::string> failures = commit.failures();
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], "");
    EXPECT_NE(failures[1], "");
    EXPECT_EQ(failures[2], "");
    // Started again, it waits for nothing and keeps nothing of the last.
    commit.Start(*c.host, {});
    commit.Wait();
    EXPECT_TRUE(commit.failures().empty());
  }
}

}  // namespace
}  // namespace quillmar
