/*
 * Exercises MemoryHost, an in-memory file tree with its own clock, standard streams and
 * environment. Each test builds its own host, so no state passes between tests, but the steps
 * inside a test depend on their order: later expectations read the tree, clock or open-file count
 * that earlier calls left. Handles from Open work on the same tree that FileBytes reads, and they
 * count in open_files() until they are released.
 */
#include "testhost/memory_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/seek_origin.h"

namespace dos {
namespace {

TEST(MemoryHostTest, TreeAndPaths) {
  MemoryHost host;
  host.AddFile("/a/b/f.txt", "abc", {100, 5});
  host.SetCwd("/a");
  EXPECT_TRUE(host.IsDir("/a/b"));
  EXPECT_EQ(host.FileBytes("b/f.txt"), "abc");
  // Resolved from /a: "." stays there, "b/.." cancels out and the doubled slash counts as one,
  // which gives /a/b/f.txt.
  EXPECT_EQ(host.FileBytes("./b/../b//f.txt"), "abc");
  EXPECT_FALSE(host.FileBytes("/a/b"));
  // A ".." above the root is not dropped: /a exists, yet /../a does not reach it.
  EXPECT_FALSE(host.Exists("/../a"));
  EXPECT_EQ(host.FileTime("/a/b/f.txt"), (HostTime{100, 5}));

  std::vector<HostDirEntry> entries;
  host.AddDir("/a/b/sub");
  // /a/bb begins with the same characters as /a/b, so a listing that matched plain string prefixes
  // would wrongly include it.
  host.AddFile("/a/bb", "");
  ASSERT_TRUE(host.ListDir("/a/b", &entries));
  std::vector<std::string> names;
  for (const HostDirEntry& e : entries) names.push_back(e.name);
  // Sorting keeps the check independent of the order in which ListDir returns entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f.txt", "sub"}));
  EXPECT_FALSE(host.ListDir("/a/b/f.txt", &entries));

  EXPECT_TRUE(host.Rename("/a/b/f.txt", "/a/g.txt"));
  EXPECT_FALSE(host.Exists("/a/b/f.txt"));
  EXPECT_EQ(host.FileBytes("/a/g.txt"), "abc");
  // The target's parent must exist. The refused rename leaves the file at /a/g.txt, which the
  // relative Remove below then finds through the current directory /a.
  EXPECT_FALSE(host.Rename("/a/g.txt", "/nodir/g.txt"));
  EXPECT_TRUE(host.Remove("g.txt"));
  EXPECT_FALSE(host.Remove("g.txt"));
  EXPECT_FALSE(host.Remove("/a/b"));
}

TEST(MemoryHostTest, OpenModes) {
  MemoryHost host;
  host.AddFile("/f", "hello");
  std::string error;
  EXPECT_FALSE(host.Open("/missing", HostOpenMode::kReadWrite, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_FALSE(host.Open("/", HostOpenMode::kRead, &error));
  EXPECT_EQ(error, kNotRegularFile);

  auto reader = host.Open("/f", HostOpenMode::kRead, &error);
  EXPECT_EQ(reader->Write("x", 1), -1);
  auto appender = host.Open("/f", HostOpenMode::kAppend, &error);
  // Seeking to the start does not move where an appending handle writes: the "!" still lands after
  // "hello".
  appender->Seek(0, kSeekStart);
  EXPECT_EQ(appender->Write("!", 1), 1);
  EXPECT_EQ(host.FileBytes("/f"), "hello!");
  auto writer = host.Open("/f", HostOpenMode::kReadWrite, &error);
  // Seeking past the end is allowed and changes nothing by itself; the file still has 6 bytes.
  EXPECT_EQ(writer->Seek(8, kSeekStart), 8);
  EXPECT_EQ(writer->Write("", 0), 0);
  EXPECT_EQ(host.FileBytes("/f"), "hello!");  // an empty write does not extend
  EXPECT_EQ(writer->Write("z", 1), 1);
  // The write at offset 8 fills offsets 6 and 7 with zero bytes, 9 bytes in all. The explicit
  // length is needed because the literal would otherwise end at its first zero.
  EXPECT_EQ(host.FileBytes("/f"), std::string("hello!\0\0z", 9));
  EXPECT_EQ(writer->Seek(int64_t{1} << 40, kSeekStart), int64_t{1} << 40);
  EXPECT_EQ(writer->Write("z", 1), -1);  // beyond what the memory host holds
  auto creator = host.Open("/f", HostOpenMode::kCreateTruncate, &error);
  EXPECT_EQ(host.FileBytes("/f"), "");
  // Reader, appender, writer and creator are all still held; the two failed opens above add
  // nothing to the count.
  EXPECT_EQ(host.open_files(), 4);
  creator.reset();
  EXPECT_EQ(host.open_files(), 3);

  host.SetWritable("/f", false);
  EXPECT_FALSE(host.Open("/f", HostOpenMode::kReadWrite, &error));
  EXPECT_EQ(error, "Permission denied");
  HostFileInfo info;
  ASSERT_TRUE(host.Stat("/f", &info));
  EXPECT_FALSE(info.writable);
}

TEST(MemoryHostTest, SpecialFilesAreListedButNotOpened) {
  MemoryHost host;
  host.AddSpecial("/dir/A.ZIP");
  HostFileInfo info;
  ASSERT_TRUE(host.Stat("/dir/A.ZIP", &info));
  EXPECT_FALSE(info.is_dir);
  std::vector<HostDirEntry> entries;
  ASSERT_TRUE(host.ListDir("/dir", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "A.ZIP");
  for (HostOpenMode mode : {HostOpenMode::kRead, HostOpenMode::kReadWrite,
                            HostOpenMode::kCreateTruncate, HostOpenMode::kAppend}) {
    // A fresh string for each mode, so a message left by the previous mode cannot satisfy the
    // check.
    std::string error;
    EXPECT_FALSE(host.Open("/dir/A.ZIP", mode, &error));
    EXPECT_EQ(error, kNotRegularFile);
  }
  EXPECT_EQ(host.open_files(), 0);
}

TEST(MemoryHostTest, WritesStampTheClockTime) {
  MemoryHost host;
  host.AddFile("/f", "x", {5, 0});
  host.SetNow({1000, 7});
  auto file = host.Open("/f", HostOpenMode::kReadWrite, nullptr);
  file->Write("y", 1);
  EXPECT_EQ(host.FileTime("/f"), (HostTime{1000, 7}));
  host.AdvanceClock(1.5);
  // Advancing by 1.5 from {1000, 7} adds one second and 500000000 nanoseconds, and the odd 7 is
  // kept.
  EXPECT_EQ(host.Now(), (HostTime{1001, 500000007}));
}

TEST(MemoryHostTest, ClockSleepAndStreams) {
  MemoryHost host;
  double start = host.MonotonicSeconds();
  HostTime now = host.Now();
  // Sleep moves the monotonic and the wall clock by the same two seconds and is also totalled in
  // slept_seconds().
  host.Sleep(2);
  EXPECT_EQ(host.MonotonicSeconds(), start + 2);
  EXPECT_EQ(host.Now().sec, now.sec + 2);
  EXPECT_EQ(host.slept_seconds(), 2u);

  // The offset is in seconds and is added to UTC: with 3600, time 0 is 01:00 local, and
  // FromLocalTime takes it back to 0.
  host.SetUtcOffset(3600);
  std::tm local = host.LocalTime(0);
  EXPECT_EQ(local.tm_hour, 1);
  EXPECT_EQ(host.FromLocalTime(local), 0);

  host.WriteStdout("ab");
  host.WriteStdout("c");
  EXPECT_EQ(host.stdout_text(), "abc");
  host.SetStdin("yes no");
  char buffer[4];
  // "yes no" has 6 bytes, so reads of up to 4 give 4, then 2, then 0 at the end of input.
  EXPECT_EQ(host.ReadStdin(buffer, 4), 4);
  EXPECT_EQ(host.ReadStdin(buffer, 4), 2);
  EXPECT_EQ(host.ReadStdin(buffer, 4), 0);
  EXPECT_FALSE(host.StdoutIsTerminal());
  host.SetStdoutTerminal(true);
  EXPECT_TRUE(host.StdoutIsTerminal());
  host.SetEnv("X", "1");
  EXPECT_EQ(host.GetEnv("X"), "1");
  host.UnsetEnv("X");
  EXPECT_FALSE(host.GetEnv("X"));
}

// The fakes of the journal's calls act as the POSIX host does: an unnamed
// file is listed only once linked in, under a free name; Names tells which
// file a name names; numbers of removed files come back when asked for;
// files and directories marked untrusted are refused with the reason.
TEST(MemoryHostJournalTest, UnnamedFilesNamesInodesAndTrust) {
  MemoryHost host;
  host.AddDir("/state");
  int created = 0;
  host.SetOnCreate([&] { ++created; });
  std::string error;
  auto file = host.CreateUnnamed("/state", &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(created, 1);
  EXPECT_EQ(host.AllPaths(), (std::vector<std::string>{"/", "/state"}));
  EXPECT_FALSE(host.CreateUnnamed("/missing", &error));
  host.AddFile("/state/taken", "x");
  // A name already in use is refused, but the handle stays usable and can be linked under another
  // name afterwards.
  EXPECT_FALSE(file->LinkAs("/state/taken"));
  ASSERT_TRUE(file->LinkAs("/state/j"));
  HostFileId id;
  ASSERT_TRUE(file->Identity(&id, nullptr));
  EXPECT_TRUE(host.Names("/state/j", id));
  EXPECT_FALSE(host.Names("/state/taken", id));
  EXPECT_EQ(file->Write("abc", 3), 3);
  EXPECT_EQ(host.FileBytes("/state/j"), "abc");
  EXPECT_TRUE(host.Open("/state/j", HostOpenMode::kOwnPrivate, &error)) << error;

  host.SetUntrusted("/state/j", "owned by another user");
  EXPECT_FALSE(host.Open("/state/j", HostOpenMode::kOwnPrivate, &error));
  // Open puts the reason in parentheses after its own message, while PrivateDir below reports the
  // reason alone.
  EXPECT_EQ(error, std::string(kNotOwnPrivate) + " (owned by another user)");
  EXPECT_TRUE(host.Open("/state/j", HostOpenMode::kReadWrite, &error));  // followed, as a link is
  EXPECT_TRUE(host.PrivateDir("/state", &error));
  host.SetUntrusted("/state", "writable by other users");
  EXPECT_FALSE(host.PrivateDir("/state", &error));
  EXPECT_EQ(error, "writable by other users");
  EXPECT_FALSE(host.PrivateDir("/state/taken", &error));

  host.ReuseInodes(true);
  host.AddFile("/a", "1");
  auto a = host.Open("/a", HostOpenMode::kRead, nullptr);
  HostFileId first;
  a->Identity(&first, nullptr);
  // The handle is released before the file is removed, so nothing holds the number any more and /b
  // can receive it.
  a.reset();
  host.Remove("/a");
  host.AddFile("/b", "2");
  auto b = host.Open("/b", HostOpenMode::kRead, nullptr);
  HostFileId second;
  b->Identity(&second, nullptr);
  EXPECT_EQ(second, first);
  // A number still held open is not given out again.
  host.Remove("/b");
  // Here b is still open although /b is gone, so /c must get a different number.
  host.AddFile("/c", "3");
  EXPECT_FALSE(host.Names("/c", second));
}

}  // namespace
}  // namespace dos
