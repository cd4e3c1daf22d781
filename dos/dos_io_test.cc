/*
 * Checks the DOS handle calls against an in-memory host, with two tests on the real file system. A
 * test typically plants files on the host, works on them through handles, then compares both what
 * the calls return and what the host holds afterwards. A wrapping host that counts calls shows
 * which answers come without asking the host. The handle calls take a bare number and no host, so
 * the handle table is shared by the tests of one process: each must close what it opens, or the
 * numbers expected elsewhere shift.
 */
#include "dos/dos_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_stream.h"
#include "host/host.h"
#include "host/seek_origin.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace dos {
namespace {

// Each test gets a fresh host with no files of its own. Guards local to a test body close their
// handles before this host is destroyed.
class DosIoTest : public ::testing::Test {
 protected:
  // Gathers the data in reads of at most `chunk` bytes until one returns 0 or less.
  std::string ReadAll(int handle, unsigned chunk) {
    std::string out;
    std::vector<char> buffer(chunk);
    int n;
    while ((n = read(handle, buffer.data(), chunk)) > 0) out.append(buffer.data(), n);
    // The loop also stops at -1, so this tells a failed read from the end of the data.
    EXPECT_EQ(n, 0);
    return out;
  }

  MemoryHost host_;
};

TEST_F(DosIoTest, TextModeDropsCrAndEndsAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A CR goes even where no LF follows it: "a\r\r\nb\rc" gives "a\nbc". Nothing after the Ctrl-Z
  // comes through, and a file that starts with one reads as empty.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},        {"a\nb", "a\nb"}, {"a\r\r\nb\rc", "a\nbc"},
      {"one\r\n\x1atwo\r\n", "one\n"}, {"\x1a", ""},     {"", ""},
  };
  for (const Case& c : cases) {
    // With one byte asked for, a read that meets only a CR must go on to the next byte. Returning
    // 0 there would look like the end, and "a\r\nb" would stop after "a".
    for (unsigned chunk : {1u, 3u, 4096u}) {
      host_.AddFile("/t.cfg", c.bytes);
      int handle = open(host_, "/t.cfg", kReadText);
      ASSERT_GE(handle, 5);
      EXPECT_EQ(ReadAll(handle, chunk), c.text) << chunk;
      EXPECT_EQ(close(handle), 0);
    }
  }
}

TEST_F(DosIoTest, BinaryAndRawReadsPassBytesUnchanged) {
  // The length is given because the bytes hold a NUL; without it the string would end after four
  // of the six.
  const std::string bytes("a\r\n\x1a\0b", 6);
  host_.AddFile("/b.bin", bytes);
  HandleGuard binary(open(host_, "/b.bin", kReadBinary));
  char buffer[16];
  EXPECT_EQ(read(binary.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), bytes);
  HandleGuard text(open(host_, "/b.bin", kReadText));
  // The handle is in text mode, yet _read delivers the CR and what follows the Ctrl-Z.
  EXPECT_EQ(_read(text.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), bytes);
}

TEST_F(DosIoTest, HandlesStartAtFiveAndAreReused) {
  host_.AddFile("/a", "");
  int first = open(host_, "/a", kReadBinary);
  int second = open(host_, "/a", kReadBinary);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  EXPECT_EQ(close(first), 0);
  // Handle 6 is still open, so the open takes the lowest free number rather than the next one up.
  EXPECT_EQ(open(host_, "/a", kReadBinary), 5);
  EXPECT_EQ(close(5), 0);
  EXPECT_EQ(close(second), 0);
  // The number is free again by now, and closing it twice is an error, not a no-op.
  EXPECT_EQ(close(second), -1);
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(DosIoTest, OpenFailures) {
  host_.AddFile("/ro.zip", "x", {}, /*writable=*/false);
  host_.AddDir("/dir");
  EXPECT_EQ(open(host_, "/missing", kReadBinary), -1);
  EXPECT_EQ(open(host_, "/missing", kReadWriteBinary), -1);
  // The file exists but is not writable; the same file opens below for reading.
  EXPECT_EQ(open(host_, "/ro.zip", kReadWriteBinary), -1);
  EXPECT_EQ(open(host_, "/dir", kReadBinary), -1);
  EXPECT_EQ(open(host_, "Z:\\ro.zip", kReadBinary), -1);  // unmapped drive
  // 2 is none of the three access values, so it is refused although the file could be read.
  EXPECT_EQ(open(host_, "/ro.zip", 2), -1);
  int handle = open(host_, "/ro.zip", kReadBinary);
  EXPECT_GE(handle, 5);
  close(handle);
  // Neither the refused opens nor the closed one may leave a host file behind.
  EXPECT_EQ(host_.open_files(), 0);
}

// The host path an open found is kept with the handle, so that what reports
// the file need not look for its name again.
TEST_F(DosIoTest, HandleKeepsTheHostPathItWasOpenedBy) {
  host_.AddFile("/area/Arc1.Zip", "PK");
  host_.AddFile("/area/ARC2.ZIP", "PK");
  // Directory and file are both spelled in another case than the host has them; the answer is the
  // host's spelling, not the caller's.
  HandleGuard by_case(open(host_, "/AREA/arc1.zip", kReadBinary));
  EXPECT_EQ(hostpath(by_case.get()), "/area/Arc1.Zip");
  bool busy = false;
  HandleGuard locked(openlocked(host_, "/area/arc2.zip", 0, &busy));
  EXPECT_EQ(hostpath(locked.get()), "/area/ARC2.ZIP");
  HandleGuard created(_creat(host_, "/area/NEW.ZIP", 0x20));
  EXPECT_EQ(hostpath(created.get()), "");  // no open found it
  EXPECT_EQ(open(host_, "/area/none.zip", kReadBinary), -1);
  // The failed open has just set this text, which gives the lookup of an unknown handle something
  // to spoil.
  const std::string error = LastError();
  EXPECT_EQ(hostpath(99), "");
  EXPECT_EQ(LastError(), error);  // asking says nothing of its own
  // Into one string: each answer replaces the one before.
  std::string room = "left over from before";
  // Empty answers come after filled ones, so text left from an earlier call would show.
  for (const auto& [handle, path] : {std::pair<int, const char*>{locked.get(), "/area/ARC2.ZIP"},
                                     {99, ""},
                                     {by_case.get(), "/area/Arc1.Zip"},
                                     {created.get(), ""}}) {
    hostpath(handle, &room);
    EXPECT_EQ(room, path) << handle;
  }
}

TEST_F(DosIoTest, CreatCreatesOrEmptiesWithTheSpelling) {
  host_.AddFile("/cfg/OLD.CFG", "old contents");
  HandleGuard fresh(_creat(host_, "/cfg/Quillmar.cfg", 0x20));
  ASSERT_GE(fresh.get(), 5);
  EXPECT_EQ(write(fresh.get(), "abc", 3), 3);
  // The bytes are on the host before the handle is closed.
  EXPECT_EQ(host_.FileBytes("/cfg/Quillmar.cfg"), "abc");
  HandleGuard emptied(_creat(host_, "/cfg/old.cfg", 0x20));
  EXPECT_EQ(host_.FileBytes("/cfg/OLD.CFG"), "");
  // The existing entry was emptied under its own spelling; no second file that differs only in
  // case appeared.
  EXPECT_FALSE(host_.Exists("/cfg/old.cfg"));
}

TEST_F(DosIoTest, SeekTellAndLength) {
  host_.AddFile("/f", "0123456789");
  HandleGuard h(open(host_, "/f", kReadWriteBinary));
  EXPECT_EQ(filelength(h.get()), 10);
  EXPECT_EQ(lseek(h.get(), 4, kSeekStart), 4);
  EXPECT_EQ(lseek(h.get(), 2, kSeekCurrent), 6);
  EXPECT_EQ(tell(h.get()), 6);
  EXPECT_EQ(lseek(h.get(), -3, kSeekEnd), 7);
  // From 6 the seek to three before the end of 10 bytes gave 7, and 7 - 8 would lie before the
  // start.
  EXPECT_EQ(lseek(h.get(), -8, kSeekCurrent), -1);
  EXPECT_EQ(tell(h.get()), 7);  // a failed seek leaves the position
  // Standing past the end is allowed: 10 + 5 is 15, the length stays, and a read there finds no
  // data rather than failing.
  EXPECT_EQ(lseek(h.get(), 5, kSeekEnd), 15);
  char c;
  EXPECT_EQ(read(h.get(), &c, 1), 0);
  EXPECT_EQ(lseek(h.get(), 0, kSeekEnd + 1), -1);  // no origin DOS knows
  EXPECT_EQ(lseek(99, 0, kSeekStart), -1);
}

// Every transfer and seek moves the handle's position as it moves the host
// file's; `dir` is a host directory of `host`.
void CheckPositions(Host& host, const std::string& dir) {
  std::string text_path = dir + "/T.TXT";
  std::string data_path = dir + "/D.BIN";
  HandleGuard create_text(_creat(host, text_path.c_str(), 0x20));
  // The literal is split so that "ef" is not taken as more hex digits of \x1a. It spells nine
  // characters; the tenth byte written is its terminating NUL, which makes the file 10 long.
  ASSERT_EQ(write(create_text.get(),
                  "ab\r\ncd\x1a"
                  "ef",
                  10),
            10);
  HandleGuard create_data(_creat(host, data_path.c_str(), 0x20));
  ASSERT_EQ(write(create_data.get(), "0123456789", 10), 10);
  char buffer[100];

  HandleGuard text(open(host, text_path.c_str(), kReadText));
  EXPECT_EQ(read(text.get(), buffer, 100), 5);  // "ab\ncd": the raw bytes are all read
  EXPECT_EQ(read(text.get(), buffer, 1), 0);    // the data ended at the Ctrl-Z
  EXPECT_EQ(tell(text.get()), 10);
  EXPECT_EQ(lseek(text.get(), -7, kSeekCurrent), 3);  // and a seek starts it again
  // Offsets 3 and 4 hold LF and 'c', so two characters cost two raw bytes.
  EXPECT_EQ(read(text.get(), buffer, 2), 2);
  EXPECT_EQ(tell(text.get()), 5);
  // The raw read takes offsets 5 to 7 straight across the Ctrl-Z at 6.
  EXPECT_EQ(_read(text.get(), buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3),
            "d\x1a"
            "e");
  EXPECT_EQ(tell(text.get()), 8);
  EXPECT_EQ(lseek(text.get(), -9, kSeekCurrent), -1);
  EXPECT_EQ(tell(text.get()), 8);
  EXPECT_EQ(lseek(text.get(), 0, kSeekCurrent), 8);
  // Offset 8 lies behind the Ctrl-Z, and text mode reads on from there: only meeting the mark in a
  // text read ends the data.
  EXPECT_EQ(read(text.get(), buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(lseek(text.get(), 4, kSeekEnd), 14);
  EXPECT_EQ(read(text.get(), buffer, 1), 0);
  EXPECT_EQ(tell(text.get()), 14);

  HandleGuard data(open(host, data_path.c_str(), kReadWriteBinary));
  EXPECT_EQ(tell(data.get()), 0);
  EXPECT_EQ(write(data.get(), "abc", 3), 3);
  EXPECT_EQ(lseek(data.get(), 2, kSeekCurrent), 5);
  // Three bytes written and two skipped put the X at offset 5, inside the file, so the length
  // stays 10.
  EXPECT_EQ(write(data.get(), "X", 1), 1);
  EXPECT_EQ(tell(data.get()), 6);
  EXPECT_EQ(filelength(data.get()), 10);
  EXPECT_EQ(lseek(data.get(), 0, kSeekEnd), 10);
  EXPECT_EQ(write(data.get(), "end", 3), 3);
  EXPECT_EQ(filelength(data.get()), 13);  // the size follows writes
  EXPECT_EQ(lseek(data.get(), 7, kSeekCurrent), 20);
  // The write at 20 lies beyond the 13 bytes there and stretches the file to 21.
  EXPECT_EQ(write(data.get(), "z", 1), 1);
  EXPECT_EQ(tell(data.get()), 21);
  EXPECT_EQ(filelength(data.get()), 21);
  EXPECT_EQ(chsize(data.get(), 4), 0);
  EXPECT_EQ(tell(data.get()), 21);
  EXPECT_EQ(filelength(data.get()), 4);
  EXPECT_EQ(lseek(data.get(), -1, kSeekEnd), 3);
  // The cut left "abc3", so one byte remains from offset 3 although ten are asked for.
  EXPECT_EQ(_read(data.get(), buffer, 10), 1);
  EXPECT_EQ(buffer[0], '3');

  // In append mode every write goes to the end, wherever the handle stood.
  StreamPtr log = fopen(host, data_path.c_str(), "a");
  ASSERT_TRUE(log);
  int handle = fileno(log.get());
  EXPECT_EQ(tell(handle), 0);
  EXPECT_EQ(fputs("+\n", log.get()), 2);
  // fputs counts the two characters it was given, but the text stream writes the LF as CR LF:
  // three bytes after the four in the file make 7.
  EXPECT_EQ(tell(handle), 7);
  EXPECT_EQ(lseek(handle, -1, kSeekCurrent), 6);
}

TEST_F(DosIoTest, PositionFollowsEveryTransfer) {
  host_.AddDir("/area");
  CheckPositions(host_, "/area");
}

// The same steps on the real file system, so that the memory host and the POSIX host are held to
// one behaviour.
TEST(DosIoPosixTest, PositionFollowsEveryTransfer) {
  ScopedTempDir temp;
  CheckPositions(PosixHost(), temp.path());
}

// The handle keeps its own position. Asking for it, moving by 0 or seeking to where it already
// stands must cost no host call, so of the four calls after the read only the move from 4 to 2
// reaches the host.
TEST_F(DosIoTest, TellAndRelativeSeeksAskTheHostNoPosition) {
  host_.AddFile("/a.zip", "0123456789");
  FaultyHost counting(&host_);
  HandleGuard h(open(counting, "/a.zip", kReadWriteBinary));
  char buffer[4];
  EXPECT_EQ(read(h.get(), buffer, 4), 4);
  EXPECT_EQ(tell(h.get()), 4);
  EXPECT_EQ(lseek(h.get(), -2, kSeekCurrent), 2);  // the one host seek
  EXPECT_EQ(lseek(h.get(), 0, kSeekCurrent), 2);
  EXPECT_EQ(lseek(h.get(), 2, kSeekStart), 2);
  EXPECT_EQ(counting.Calls(FaultyHost::kSeek), 1);
}

// A stat call is taken as the sign of a look-up. Backslashes and trailing blanks are dealt with in
// the text, so they alone cause none.
TEST_F(DosIoTest, OpenTriesTheExactNameBeforeAnyLookUp) {
  host_.AddFile("/area/ONE.ZIP", "one");
  host_.AddDir("/area/arc");
  host_.AddFile("/area/ARC", "file");
  FaultyHost counting(&host_);
  struct Case {
    const char* path;
    const char* bytes;  // null: the open fails
    bool looks_up;      // the exact open failed, so the name is looked up
  };
  // "arc" is exactly a directory and fails, though a file ARC stands beside it. "Arc" matches
  // neither exactly, and the look-up then picks the file over the directory.
  const Case cases[] = {
      {"/area/ONE.ZIP", "one", false},    {"\\area\\ONE.ZIP  ", "one", false},
      {"/AREA/one.zip", "one", true},     {"/area/arc", nullptr, true},
      {"/area/Arc", "file", true},        {"/area/two.zip", nullptr, true},
      {"/area/ONE.ZIP/x", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The counts run on from case to case unless cleared.
    counting.ResetCounts();
    HandleGuard h(open(counting, c.path, kReadBinary));
    if (c.bytes == nullptr) {
      EXPECT_EQ(h.get(), -1);
    } else {
      char buffer[8];
      ASSERT_GE(h.get(), 5);
      EXPECT_EQ(std::string(buffer, read(h.get(), buffer, 8)), c.bytes);
    }
    EXPECT_EQ(counting.Calls(FaultyHost::kStat) > 0, c.looks_up);
  }
}

TEST_F(DosIoTest, ChsizeCutsOrExtendsAndKeepsThePosition) {
  host_.AddFile("/f", "0123456789");
  HandleGuard h(open(host_, "/f", kReadWriteBinary));
  EXPECT_EQ(lseek(h.get(), 8, kSeekStart), 8);
  EXPECT_EQ(chsize(h.get(), 4), 0);
  EXPECT_EQ(tell(h.get()), 8);
  EXPECT_EQ(filelength(h.get()), 4);
  EXPECT_EQ(chsize(h.get(), 6), 0);
  // The bytes gained by extending are zeros, not the "45" that stood there before the cut.
  EXPECT_EQ(host_.FileBytes("/f"), std::string("0123\0\0", 6));
  EXPECT_EQ(chsize(h.get(), -1), -1);
}

// 12:34:57 becomes 14:34:57 local; 2024 is stored as 44 years since 1980, and 57 seconds as 28.
// Unpacking gives 56 seconds, one less than went in.
TEST_F(DosIoTest, PackTimeIsLocalWithHalvedSeconds) {
  // 2024-03-15 12:34:57 UTC; local time two hours ahead.
  host_.SetUtcOffset(2 * 3600);
  ftime stamp = PackTime(host_, 1710506097);
  EXPECT_EQ(stamp >> 16, (44u << 9) | (3u << 5) | 15u);
  EXPECT_EQ(stamp & 0xFFFF, (14u << 11) | (34u << 5) | 28u);
  EXPECT_EQ(UnpackTime(host_, stamp), 1710506096);
}

TEST_F(DosIoTest, SetftimeRestoresTheExactTimeGetftimeRead) {
  const HostTime exact{1710506097, 123456789};
  host_.AddFile("/a.zip", "PK", exact);
  HandleGuard h(open(host_, "/a.zip", kReadWriteBinary));
  ftime stamp = 0;
  ASSERT_EQ(getftime(host_, h.get(), &stamp), 0);
  // The clock must move first, or the write would stamp the file with a time that proves nothing.
  host_.AdvanceClock(100);
  EXPECT_EQ(write(h.get(), "xx", 2), 2);
  EXPECT_NE(host_.FileTime("/a.zip"), exact);
  ASSERT_EQ(setftime(host_, h.get(), &stamp), 0);
  EXPECT_EQ(host_.FileTime("/a.zip"), exact);

  // Any other value sets that local time, to the whole second.
  ftime other = stamp + 1;  // two seconds later
  ASSERT_EQ(setftime(host_, h.get(), &other), 0);
  EXPECT_EQ(host_.FileTime("/a.zip"), (HostTime{1710506098, 0}));
}

// The stamp kept and put back exactly, without its local time worked out.
TEST(DosIoKeepTest, KeepftimeRestoresTheExactTimeWithoutLocalTime) {
  // Counts the conversions to local time, which keepftime and restoreftime are meant to avoid.
  struct CountingHost : MemoryHost {
    int local_times = 0;
    std::tm LocalTime(int64_t sec) override {
      ++local_times;
      return MemoryHost::LocalTime(sec);
    }
  } host;
  const HostTime exact{1710506097, 123456789};
  host.AddFile("/a.zip", "PK", exact);
  HandleGuard h(open(host, "/a.zip", kReadWriteBinary));
  EXPECT_EQ(restoreftime(h.get()), -1);  // nothing read yet
  ASSERT_EQ(keepftime(h.get()), 0);
  host.AdvanceClock(100);
  EXPECT_EQ(write(h.get(), "xx", 2), 2);
  ASSERT_EQ(restoreftime(h.get()), 0);
  EXPECT_EQ(host.FileTime("/a.zip"), exact);
  EXPECT_EQ(host.local_times, 0);
  ftime stamp = 0;
  ASSERT_EQ(getftime(host, h.get(), &stamp), 0);
  // getftime needs the local time to build its stamp, and converts once.
  EXPECT_EQ(host.local_times, 1);
}

// The exact time was read on the reader only. The writer has none to match the stamp with, so it
// sets the plain DOS value: second 57 becomes 56, without nanoseconds.
TEST_F(DosIoTest, RememberedTimeBelongsToItsHandle) {
  const HostTime exact{1710506097, 5};
  host_.AddFile("/a.zip", "PK", exact);
  HandleGuard reader(open(host_, "/a.zip", kReadBinary));
  ftime stamp = 0;
  getftime(host_, reader.get(), &stamp);
  HandleGuard writer(open(host_, "/a.zip", kReadWriteBinary));
  ASSERT_EQ(setftime(host_, writer.get(), &stamp), 0);
  EXPECT_EQ(host_.FileTime("/a.zip"), (HostTime{1710506096, 0}));
}

TEST_F(DosIoTest, RenameAndUnlinkFindNamesWithoutCase) {
  host_.AddFile("/d/ARC.ZIP", "new");
  host_.AddFile("/d/Old.Zip", "old");
  EXPECT_EQ(rename(host_, "/D/arc.zip", "/d/old.zip"), 0);  // replaces the file of another case
  // The target matched the entry Old.Zip, so the new contents stand under that spelling.
  EXPECT_EQ(host_.FileBytes("/d/Old.Zip"), "new");
  EXPECT_FALSE(host_.Exists("/d/ARC.ZIP"));
  EXPECT_EQ(rename(host_, "/d/old.zip", "/d/Fresh.ZIP"), 0);
  EXPECT_EQ(host_.FileBytes("/d/Fresh.ZIP"), "new");
  EXPECT_EQ(rename(host_, "/d/none", "/d/x"), -1);
  EXPECT_EQ(unlink(host_, "/D/FRESH.ZIP"), 0);
  EXPECT_EQ(unlink(host_, "/D/FRESH.ZIP"), -1);
  // Only the directories remain: neither rename left its source or a stray copy.
  EXPECT_EQ(host_.AllPaths(), (std::vector<std::string>{"/", "/d"}));
}

TEST(DosIoPosixTest, ExactTimeRestoreOnRealFile) {
  ScopedTempDir temp;
  temp.WriteFile("ARC.ZIP", "PK\5\6");
  std::string path = temp.Join("ARC.ZIP");
  // An odd second with nanoseconds, which a DOS stamp cannot hold, so only the remembered exact
  // time can bring it back.
  HostTime exact{1600000001, 987654321};
  {
    std::string error;
    auto file = PosixHost().Open(path, HostOpenMode::kReadWrite, &error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->SetTime(exact));
  }
  int h = open(PosixHost(), path.c_str(), kReadWriteBinary);
  ASSERT_GE(h, 5);
  ftime stamp = 0;
  ASSERT_EQ(getftime(PosixHost(), h, &stamp), 0);
  EXPECT_EQ(lseek(h, 0, kSeekEnd), 4);
  EXPECT_EQ(write(h, "tail", 4), 4);
  EXPECT_EQ(chsize(h, 6), 0);
  EXPECT_EQ(tell(h), 8);
  // This comes after the write and the cut, as both change the modification time; the close that
  // follows must not disturb it.
  ASSERT_EQ(setftime(PosixHost(), h, &stamp), 0);
  EXPECT_EQ(close(h), 0);
  HostFileInfo info;
  ASSERT_TRUE(PosixHost().Stat(path, &info));
  EXPECT_EQ(info.mtime, exact);
  EXPECT_EQ(info.size, 6);
  // Four bytes plus "tail" make 8, and the cut to 6 leaves "ta".
  EXPECT_EQ(temp.ReadFile("ARC.ZIP"), std::string("PK\5\6ta", 6));
}

}  // namespace
}  // namespace dos
