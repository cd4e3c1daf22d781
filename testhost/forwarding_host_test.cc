/*
 * Runs a ForwardingHost around a MemoryHost and checks each result either against a literal or
 * against the state of the inner host. The steps build on one another: the handle's position, the
 * file's bytes and its name carry over from line to line, so reordering them changes the expected
 * values.
 */
#include "testhost/forwarding_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/seek_origin.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

// A host that changes nothing must behave as the host it wraps, call for call.
TEST(ForwardingHostTest, PassesEveryCallToTheInnerHost) {
  MemoryHost memory;
  memory.AddFile("/d/a.zip", "0123456789", HostTime{1710506097, 42});
  memory.SetEnv("QUILLMAR_DRIVE_C", "/d");
  memory.SetStdin("yes");
  memory.SetStdoutTerminal(true);
  ForwardingHost host(&memory);

  std::string error;
  std::unique_ptr<HostFile> file = host.Open("/d/a.zip", HostOpenMode::kReadWrite, &error);
  ASSERT_NE(file, nullptr);
  ForwardingFile forwarded(std::move(file));
  char buffer[4] = {};
  EXPECT_EQ(forwarded.Seek(2, kSeekStart), 2);
  EXPECT_EQ(forwarded.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  EXPECT_EQ(forwarded.Write("xy", 2), 2);
  EXPECT_TRUE(forwarded.Truncate(8));
  EXPECT_EQ(forwarded.Size(), 8);
  // The stamp is set after the write and the cut because both of those put the clock's time on the
  // file.
  EXPECT_TRUE(forwarded.SetTime(HostTime{1700000000, 7}));
  HostTime mtime;
  EXPECT_TRUE(forwarded.GetTime(&mtime));
  EXPECT_EQ(mtime, (HostTime{1700000000, 7}));
  EXPECT_TRUE(forwarded.Close());
  // Reading 3 bytes from position 2 leaves the position at 5, so "xy" replaces "56" and gives
  // "01234xy789"; the cut to 8 leaves "01234xy7".
  EXPECT_EQ(memory.FileBytes("/d/a.zip"), "01234xy7");

  HostFileInfo info;
  EXPECT_TRUE(host.Stat("/d/a.zip", &info));
  EXPECT_EQ(info.size, 8);
  std::vector<std::string> names;
  EXPECT_TRUE(host.ListNames("/d", &names));
  EXPECT_EQ(names, std::vector<std::string>{"a.zip"});
  std::vector<HostDirEntry> entries;
  EXPECT_TRUE(host.ListDir("/d", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(host.Rename("/d/a.zip", "/d/b.zip"));
  EXPECT_TRUE(host.Remove("/d/b.zip"));
  EXPECT_FALSE(memory.Exists("/d/b.zip"));
  EXPECT_NE(host.CreateTempFile(), nullptr);

  EXPECT_EQ(host.GetEnv("QUILLMAR_DRIVE_C"), "/d");
  EXPECT_EQ(host.Now(), memory.Now());
  EXPECT_EQ(host.MonotonicSeconds(), memory.MonotonicSeconds());
  host.Sleep(3);
  EXPECT_EQ(memory.slept_seconds(), 3u);
  // No offset is set, so local time is UTC and second 86400 is the start of 2 January 1970.
  EXPECT_EQ(host.LocalTime(86400).tm_mday, 2);
  std::tm local = host.LocalTime(86400);
  EXPECT_EQ(host.FromLocalTime(local), 86400);
  EXPECT_TRUE(host.StdoutIsTerminal());
  EXPECT_FALSE(host.StdinIsTerminal());
  host.WriteStdout("shown");
  EXPECT_EQ(memory.stdout_text(), "shown");
  // Standard input holds the three bytes of "yes", so asking for 4 gives 3.
  EXPECT_EQ(host.ReadStdin(buffer, 4), 3);
}

}  // namespace
}  // namespace dos
