/*
 * Checks the fault-injecting host that other tests rely on, by running DOS handle, path and stream
 * calls through it. The wrapper passes calls on to a memory host until an armed one comes up,
 * which then fails or is cut short. The tests compare the result the DOS call reports with the
 * bytes, times and open files left in the memory host, which is inspected directly.
 */
#include "testhost/faulty_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_dir.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "dos/dos_stream.h"
#include "host/host.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

class FaultyHostTest : public ::testing::Test {
 protected:
  FaultyHostTest() : faulty_(&memory_) { memory_.AddFile("/a.zip", "0123456789", kTime); }
  static constexpr HostTime kTime{1710506097, 42};
  // Declared before faulty_, which points to it: built first and destroyed last.
  MemoryHost memory_;
  FaultyHost faulty_;
};

TEST_F(FaultyHostTest, FailsOnlyTheNthCallFromArming) {
  HandleGuard h(open(faulty_, "/a.zip", kReadWriteBinary));
  ASSERT_GE(h.get(), 5);
  faulty_.FailNth(FaultyHost::kWrite, 2);
  EXPECT_EQ(write(h.get(), "a", 1), 1);
  EXPECT_EQ(write(h.get(), "b", 1), -1);
  EXPECT_EQ(LastError(), "Injected fault");
  EXPECT_EQ(write(h.get(), "c", 1), 1);
  // The failed write did not move the file position, so "c" lands at offset 1, right after "a".
  EXPECT_EQ(memory_.FileBytes("/a.zip"), "ac23456789");
  // A call that is made to fail is counted too.
  EXPECT_EQ(faulty_.Calls(FaultyHost::kWrite), 3);
  EXPECT_EQ(faulty_.faults_fired(), 1);
}

TEST_F(FaultyHostTest, FailFromFailsEveryLaterCall) {
  // Counted from here: the first open works, the second and those after it fail until Disarm.
  faulty_.FailFrom(FaultyHost::kOpen, 2);
  HandleGuard first(open(faulty_, "/a.zip", kReadBinary));
  EXPECT_GE(first.get(), 5);
  EXPECT_EQ(open(faulty_, "/a.zip", kReadBinary), -1);
  EXPECT_EQ(open(faulty_, "/a.zip", kReadBinary), -1);
  faulty_.Disarm();
  HandleGuard again(open(faulty_, "/a.zip", kReadBinary));
  EXPECT_GE(again.get(), 5);
}

TEST_F(FaultyHostTest, EachKindOfCallCanFail) {
  struct Case {
    FaultyHost::Op op;
    const char* what;
  };
  const Case cases[] = {
      {FaultyHost::kRead, "read"},        {FaultyHost::kSeek, "lseek"},
      {FaultyHost::kTruncate, "chsize"},  {FaultyHost::kGetTime, "getftime"},
      {FaultyHost::kSetTime, "setftime"}, {FaultyHost::kSize, "filelength"},
      {FaultyHost::kClose, "close"},      {FaultyHost::kSync, "commit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int h = open(faulty_, "/a.zip", kReadWriteBinary);
    ASSERT_GE(h, 5);
    // Armed after the open, so that the first call of this kind is the one made in the switch.
    faulty_.FailNth(c.op, 1);
    char buffer[4];
    ftime stamp = 0x58000000;
    // Not -1, so an operation the switch does not handle fails the check below.
    int result = 0;
    switch (c.op) {
      case FaultyHost::kRead:
        result = read(h, buffer, 4);
        break;
      case FaultyHost::kSeek:
        result = static_cast<int>(lseek(h, 1, 0));
        break;
      case FaultyHost::kTruncate:
        result = chsize(h, 1);
        break;
      case FaultyHost::kGetTime:
        result = getftime(faulty_, h, &stamp);
        break;
      case FaultyHost::kSetTime:
        result = setftime(faulty_, h, &stamp);
        break;
      case FaultyHost::kSize:
        result = static_cast<int>(filelength(h));
        break;
      case FaultyHost::kClose:
        result = close(h);
        break;
      case FaultyHost::kSync:
        result = commit(h);
        break;
      default:
        break;
    }
    EXPECT_EQ(result, -1);
    // A failed close has already given up the handle, so closing again is left out for it.
    if (c.op != FaultyHost::kClose) {
      EXPECT_EQ(close(h), 0);
    }
    faulty_.Disarm();
  }
  // Nothing reached the file, and a failed close released it all the same.
  EXPECT_EQ(memory_.FileBytes("/a.zip"), "0123456789");
  EXPECT_EQ(memory_.FileTime("/a.zip"), kTime);
  EXPECT_EQ(memory_.open_files(), 0);
}

TEST_F(FaultyHostTest, ShortWrite) {
  HandleGuard h(open(faulty_, "/a.zip", kReadWriteBinary));
  // The first write takes only 2 of its 4 bytes. The position moves by those 2, so "AB" follows at
  // offset 2.
  faulty_.ShortWriteNth(1, 2);
  EXPECT_EQ(write(h.get(), "wxyz", 4), 2);
  EXPECT_EQ(write(h.get(), "AB", 2), 2);
  EXPECT_EQ(memory_.FileBytes("/a.zip"), "wxAB456789");
}

TEST_F(FaultyHostTest, PathCallsFail) {
  memory_.SetEnv("QUILLMAR_DRIVE_C", "/");
  // The file exists, but with stat and the listing both failing it cannot be found.
  faulty_.FailFrom(FaultyHost::kStat, 1);
  faulty_.FailNth(FaultyHost::kListDir, 1);
  EXPECT_FALSE(ResolvePath(faulty_, "/a.zip"));
  faulty_.Disarm();
  faulty_.FailNth(FaultyHost::kListDir, 1);
  ffblk block;
  EXPECT_EQ(findfirst(faulty_, "C:\\*.*", &block, 0), -1);
  // Only one listing was set to fail, so the same search now works and gives the name in upper
  // case.
  EXPECT_EQ(findfirst(faulty_, "C:\\*.*", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "A.ZIP");
}

TEST_F(FaultyHostTest, StreamsSeeTheFaults) {
  faulty_.FailNth(FaultyHost::kOpen, 1);
  EXPECT_FALSE(tmpfile(faulty_));
  StreamPtr log = fopen(faulty_, "/LOG", "a");
  ASSERT_TRUE(log);
  faulty_.FailNth(FaultyHost::kWrite, 1);
  // The error comes from the very fputs whose write failed, and its text is dropped: a later write
  // does not bring "lost" into the file.
  EXPECT_EQ(fputs("lost\n", log.get()), -1);
  EXPECT_GE(fputs("kept\n", log.get()), 0);
  fclose(log);
  EXPECT_EQ(memory_.FileBytes("/LOG"), "kept\r\n");
}

// The pattern fault tests follow: count the calls of a good run, then fail
// each one in turn and check that nothing is damaged.
TEST_F(FaultyHostTest, EveryWriteOfAnUpdateFailsInTurn) {
  auto update = [this] {
    HandleGuard h(open(faulty_, "/a.zip", kReadWriteBinary));
    if (h.get() < 0) return false;
    ftime stamp;
    if (getftime(faulty_, h.get(), &stamp) != 0) return false;
    // The seek to the end must give 10, the size of the untouched file. The chain stops at the
    // first failure, so a failed first write means the second is not tried.
    bool ok =
        lseek(h.get(), 0, 2) == 10 && write(h.get(), "ab", 2) == 2 && write(h.get(), "cd", 2) == 2;
    // Runs whether or not the writes worked, which is why the old time is expected even after a
    // failed update.
    setftime(faulty_, h.get(), &stamp);
    return ok;
  };
  ASSERT_TRUE(update());
  int writes = faulty_.Calls(FaultyHost::kWrite);
  EXPECT_EQ(writes, 2);
  for (int n = 1; n <= writes; ++n) {
    // Each round needs the ten original bytes again: the good run left 14, and the seek check
    // would fail before any write.
    memory_.AddFile("/a.zip", "0123456789", kTime);
    // With n = 1 "ab" fails and "cd" is skipped; with n = 2 "ab" is written and "cd" fails.
    faulty_.FailNth(FaultyHost::kWrite, n);
    EXPECT_FALSE(update()) << n;
    EXPECT_EQ(memory_.FileTime("/a.zip"), kTime) << n;
  }
}

}  // namespace
}  // namespace dos
