/*
 * Exercises the DOS-style stream calls on files staged in an in-memory host: text and binary
 * reading, appending, seeking, buffering, error and end indicators, and temporary files. A typical
 * test puts raw bytes into the host, opens a stream on them and compares what the calls return, or
 * what the host holds afterwards. Where a read must fail, a fault-injecting host is wrapped around
 * the same memory host and armed after the open. One test uses the real host instead.
 */
#include "dos/dos_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/dos_io.h"
#include "host/host.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

class DosStreamTest : public ::testing::Test {
 protected:
  MemoryHost host_;
};

// One fgets result: the line, or null; and feof right after the call.
struct Step {
  const char* line;
  bool eof;
};

TEST_F(DosStreamTest, FgetsLinesAndEndOfFileTiming) {
  struct Case {
    std::string bytes;
    std::vector<Step> steps;
  };
  // A line that ends in a newline leaves feof clear even if nothing follows it; the end shows at
  // the next fgets. A last line without a newline sets feof together with the line. In text mode
  // Ctrl-Z (0x1a) ends the data, so "lost" is not seen, and CR is dropped wherever it stands:
  // "a\rb\r\n" reads as "ab\n".
  const std::vector<Case> cases = {
      {"one\r\ntwo\r\n", {{"one\n", false}, {"two\n", false}, {nullptr, true}}},
      {"one\ntwo", {{"one\n", false}, {"two", true}, {nullptr, true}}},
      {"one\r\ntwo\x1a\r\nlost\r\n", {{"one\n", false}, {"two", true}, {nullptr, true}}},
      {"one\r\n\x1a", {{"one\n", false}, {nullptr, true}}},
      {"", {{nullptr, true}}},
      {"\r\n\r\n", {{"\n", false}, {"\n", false}, {nullptr, true}}},
      {"a\rb\r\n", {{"ab\n", false}, {nullptr, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The same path takes new bytes for each case; the open below spells it in lower case, so the
    // look-up without regard to case is covered too.
    host_.AddFile("/DIR5", c.bytes);
    StreamPtr stream = fopen(host_, "/dir5", "r");
    ASSERT_TRUE(stream);
    EXPECT_EQ(feof(stream.get()), 0);
    for (const Step& step : c.steps) {
      // The filler shows that an fgets returning null has written nothing to the caller's buffer.
      char buffer[64] = "untouched";
      char* got = fgets(buffer, sizeof buffer, stream.get());
      if (step.line == nullptr) {
        EXPECT_EQ(got, nullptr);
        EXPECT_STREQ(buffer, "untouched");
      } else {
        EXPECT_EQ(got, buffer);
        EXPECT_STREQ(buffer, step.line);
      }
      EXPECT_EQ(feof(stream.get()) != 0, step.eof) << (step.line ? step.line : "(null)");
    }
    EXPECT_EQ(fclose(stream), 0);
    // fclose takes the pointer itself and empties it, so the owner cannot close the stream a
    // second time.
    EXPECT_EQ(stream, nullptr);
  }
}

TEST_F(DosStreamTest, FgetsSplitsLongLinesAtTheBufferSize) {
  host_.AddFile("/DIR", "abcdefg\r\n");
  StreamPtr stream = fopen(host_, "/DIR", "r");
  // Room for three characters and the terminator: the eight characters "abcdefg\n" come out as 3 +
  // 3 + 2.
  char buffer[4];
  EXPECT_STREQ(fgets(buffer, 4, stream.get()), "abc");
  EXPECT_STREQ(fgets(buffer, 4, stream.get()), "def");
  EXPECT_STREQ(fgets(buffer, 4, stream.get()), "g\n");
  // The newline stopped the third read, so the end has not been met yet.
  EXPECT_EQ(feof(stream.get()), 0);
  EXPECT_EQ(fgets(buffer, 4, stream.get()), nullptr);
  EXPECT_NE(feof(stream.get()), 0);
}

TEST_F(DosStreamTest, ReadsAFileLargerThanTheBuffer) {
  std::string bytes;
  // About 229 KB in all, so the buffer is refilled many times. Numbered lines make a piece lost or
  // repeated at a refill show up at once.
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  host_.AddFile("/BIG", bytes);
  StreamPtr stream = fopen(host_, "/BIG", "r");
  char buffer[128];
  int lines = 0;
  while (fgets(buffer, sizeof buffer, stream.get()) != nullptr) {
    ASSERT_EQ(std::string(buffer), "line " + std::to_string(lines) + "\n");
    ++lines;
  }
  EXPECT_EQ(lines, 20000);
}

TEST_F(DosStreamTest, BinaryReadKeepsCrAndCtrlZ) {
  // The literal is split because a hex escape takes every hex digit after it: "\x1ab" would be one
  // character.
  host_.AddFile("/b",
                "a\r\n\x1a"
                "b");
  StreamPtr stream = fopen(host_, "/b", "rb");
  char buffer[16];
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "a\r\n");
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()),
               "\x1a"
               "b");
}

TEST_F(DosStreamTest, RawReadsOnTheStreamHandle) {
  host_.AddFile("/MASTER.LST", std::string("rec1\r\x1arec2", 10));
  // Opened in text mode, yet _read on the handle gives the bytes untranslated: CR and Ctrl-Z
  // arrive as data. Nothing is read through the stream first, so the handle still stands at offset
  // 0.
  StreamPtr stream = fopen(host_, "/MASTER.LST", "r");
  int handle = fileno(stream.get());
  // DOS reserves handles 0 to 4 for the standard devices.
  EXPECT_GE(handle, 5);
  char buffer[5];
  EXPECT_EQ(_read(handle, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "rec1\r");
  EXPECT_EQ(_read(handle, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "\x1arec2");
  EXPECT_EQ(_read(handle, buffer, 5), 0);
}

TEST_F(DosStreamTest, AppendWritesCrLfAndCreatesTheFileAsSpelled) {
  host_.AddDir("/logs");
  // The directory is found as "/logs" whatever the case asked for, while the new file keeps the
  // spelling given here.
  StreamPtr log = fopen(host_, "/LOGS/Quillmar.LOG", "a");
  ASSERT_TRUE(log);
  EXPECT_GE(fputs("first\n", log.get()), 0);
  // The count is of characters before translation: "n=42 x\n" is 7, though 8 bytes reach the file.
  EXPECT_EQ(fprintf(log.get(), "n=%d %s\n", 42, "x"), 7);
  EXPECT_EQ(fclose(log), 0);
  EXPECT_EQ(host_.FileBytes("/logs/Quillmar.LOG"), "first\r\nn=42 x\r\n");

  log = fopen(host_, "/logs/QUILLMAR.log", "a");  // the existing file, whatever the case
  fputs("again\n", log.get());
  fclose(log);
  EXPECT_EQ(host_.FileBytes("/logs/Quillmar.LOG"), "first\r\nn=42 x\r\nagain\r\n");
  EXPECT_FALSE(host_.Exists("/logs/QUILLMAR.log"));
}

TEST_F(DosStreamTest, OpenFailuresGiveNull) {
  host_.AddFile("/ro.log", "", {}, /*writable=*/false);
  EXPECT_FALSE(fopen(host_, "/missing", "r"));
  EXPECT_FALSE(fopen(host_, "/nodir/x.log", "a"));
  EXPECT_FALSE(fopen(host_, "/ro.log", "a"));
  // The file exists and can be read, so it is the unknown mode that fails the open.
  EXPECT_FALSE(fopen(host_, "/ro.log", "q"));
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(DosStreamTest, FailedReadSetsErrorAndEnd) {
  host_.AddFile("/A.DIR", "one\r\ntwo\r\n");
  FaultyHost faulty(&host_);
  StreamPtr stream = fopen(faulty, "/A.DIR", "r");
  ASSERT_NE(stream, nullptr);
  // Armed after the open, so that only the stream's own reads fail.
  faulty.FailFrom(FaultyHost::kRead, 1);
  char buffer[16] = {};
  EXPECT_EQ(fgets(buffer, sizeof buffer, stream.get()), nullptr);
  EXPECT_EQ(ferror(stream.get()), 1);
  // The end is set along with the error, so a loop that tests only feof stops as well.
  EXPECT_EQ(feof(stream.get()), 1);
  fclose(stream);

  // The end of the data alone is no error.
  stream = fopen(host_, "/A.DIR", "r");
  while (fgets(buffer, sizeof buffer, stream.get()) != nullptr) {
  }
  EXPECT_EQ(ferror(stream.get()), 0);
  EXPECT_EQ(feof(stream.get()), 1);
}

// A line that a failed read cuts is not given out: the lines before it are,
// then nothing, with the error indicator set.
TEST_F(DosStreamTest, LineCutByAFailedReadIsNotGiven) {
  // The stream reads 4 KB first: the third line runs across that border.
  std::string first = std::string(2000, 'a') + "\n";
  // The first two lines take 2 * 2001 = 4002 bytes, so a first read of 4096 holds just 94 bytes of
  // the third.
  std::string second = std::string(2000, 'b') + "\n";
  host_.AddFile("/CUT.DIR", first + second + std::string(2000, 'c') + "\n");
  FaultyHost faulty(&host_);
  StreamPtr stream = fopen(faulty, "/CUT.DIR", "r");
  ASSERT_NE(stream, nullptr);
  // Only the second read fails; a third would succeed. The last fgets below therefore shows that
  // the stream does not take up reading again after the error.
  faulty.FailNth(FaultyHost::kRead, 2);
  std::vector<char> buffer(4096);
  ASSERT_NE(fgets(buffer.data(), 4096, stream.get()), nullptr);
  EXPECT_EQ(std::string(buffer.data()), first);
  ASSERT_NE(fgets(buffer.data(), 4096, stream.get()), nullptr);
  EXPECT_EQ(std::string(buffer.data()), second);
  EXPECT_EQ(fgets(buffer.data(), 4096, stream.get()), nullptr);
  EXPECT_EQ(ferror(stream.get()), 1);
  EXPECT_EQ(fgets(buffer.data(), 4096, stream.get()), nullptr);
  fclose(stream);
}

// Opens of what is no regular file fail at once and say so; other failed
// opens do not.
TEST_F(DosStreamTest, OpensTellWhatIsNoRegularFile) {
  host_.AddSpecial("/FIFO");
  host_.AddDir("/DIR");
  // "/fifo" reaches the special file through the look-up without regard to case, which must report
  // it in the same way.
  for (const char* path : {"/FIFO", "/DIR", "/fifo"}) {
    EXPECT_EQ(fopen(host_, path, "r"), nullptr) << path;
    EXPECT_TRUE(NotRegularFile()) << path;
    EXPECT_EQ(open(host_, path, kReadWriteBinary), -1) << path;
    EXPECT_TRUE(NotRegularFile()) << path;
  }
  EXPECT_EQ(fopen(host_, "/FIFO", "a"), nullptr);
  EXPECT_TRUE(NotRegularFile());
  EXPECT_EQ(fopen(host_, "/NOSUCH", "r"), nullptr);
  // The answer belongs to the latest open: this failure clears what the FIFO left behind.
  EXPECT_FALSE(NotRegularFile());
  EXPECT_EQ(open(host_, "/NOSUCH", kReadBinary), -1);
  EXPECT_FALSE(NotRegularFile());
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(DosStreamTest, NullStreamIsSafe) {
  char buffer[8];
  EXPECT_EQ(fgets(buffer, sizeof buffer, nullptr), nullptr);
  // A null stream counts as at its end, so reading loops stop.
  EXPECT_NE(feof(nullptr), 0);
  EXPECT_EQ(fputs("x", nullptr), -1);
  EXPECT_EQ(fileno(nullptr), -1);
  StreamPtr none;
  EXPECT_EQ(fclose(none), -1);
}

TEST_F(DosStreamTest, DestroyingAStreamClosesIt) {
  host_.AddFile("/f", "x");
  { StreamPtr stream = fopen(host_, "/f", "r"); }
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(DosStreamTest, TmpfileIsStampedNow) {
  host_.SetUtcOffset(0);
  host_.SetNow({1710506097, 0});  // 2024-03-15 12:34:57
  StreamPtr temp = tmpfile(host_);
  ASSERT_TRUE(temp);
  ftime stamp = 0;
  ASSERT_EQ(getftime(host_, fileno(temp.get()), &stamp), 0);
  // Both sides are in packed form, so precision that the stamp cannot hold plays no part.
  EXPECT_EQ(stamp, PackTime(host_, 1710506097));
  EXPECT_EQ(host_.open_files(), 1);
  fclose(temp);
  EXPECT_EQ(host_.open_files(), 0);
  // Only the root is left: closing a temporary stream leaves no file behind.
  EXPECT_EQ(host_.AllPaths(), std::vector<std::string>{"/"});
}

TEST(DosStreamPosixTest, TmpfileOnTheRealHost) {
  StreamPtr temp = tmpfile(PosixHost());
  ASSERT_TRUE(temp);
  ftime stamp = 0;
  ASSERT_EQ(getftime(PosixHost(), fileno(temp.get()), &stamp), 0);
  // Only the upper half, the date, is compared, because the real clock moves on between tmpfile
  // and Now.
  EXPECT_EQ(stamp >> 16, PackTime(PosixHost(), PosixHost().Now().sec) >> 16);
  EXPECT_EQ(fclose(temp), 0);
}

// fseek lands on raw file offsets: CR bytes before the offset count, text
// mode applies to what is read after it, and the indicators start afresh.
TEST_F(DosStreamTest, FseekToFileOffsets) {
  // Line starts are at 0, 5, 10 and 18, Ctrl-Z is at 15, and the size is 24.
  const std::string bytes = "one\r\ntwo\r\nthree\x1a\r\nfour\r\n";
  host_.AddFile("/DIR5", bytes);
  // With a limit of 1000 the 24 bytes are loaded whole; both ways of reading must give the same
  // results.
  for (bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "loaded whole" : "read in chunks");
    StreamPtr stream = fopen(host_, "/DIR5", "r");
    ASSERT_TRUE(stream);
    if (loaded) {
      EXPECT_EQ(fload(stream.get(), 1000), 1);
    }
    char buffer[64];
    struct Case {
      long offset;
      const char* line;
      bool eof;
    };
    // The order jumps back and forth, so some seeks follow a read that met the end. Offset 4 falls
    // on the LF of the first line and gives an empty line; 15 falls on Ctrl-Z and gives nothing,
    // while 16 and 18 read on past it.
    const Case cases[] = {
        {5, "two\n", false},   {0, "one\n", false},
        {10, "three", true},   {4, "\n", false},
        {18, "four\n", false}, {16, "\n", false},
        {15, nullptr, true},   {long(bytes.size()), nullptr, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.offset);
      ASSERT_EQ(fseek(stream.get(), c.offset), 0);
      // Clear even after a seek to the very end: only a read can set it.
      EXPECT_EQ(feof(stream.get()), 0);
      char* got = fgets(buffer, sizeof buffer, stream.get());
      if (c.line == nullptr) {
        EXPECT_EQ(got, nullptr);
      } else {
        EXPECT_STREQ(got, c.line);
      }
      EXPECT_EQ(feof(stream.get()) != 0, c.eof);
    }
  }
}

// What a stream has buffered stays in use after a seek until fpurge or
// fload drops it; fload reads the file whole only up to its limit.
TEST_F(DosStreamTest, BufferKeptUntilPurgedOrLoaded) {
  // Rewritten in place, as an open handle sees it.
  auto rewrite = [this](const std::string& bytes) {
    std::unique_ptr<HostFile> file = host_.Open("/DIR5", HostOpenMode::kCreateTruncate, nullptr);
    ASSERT_TRUE(file);
    file->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  };
  host_.AddFile("/DIR5", "old line\r\n");
  StreamPtr stream = fopen(host_, "/DIR5", "r");
  ASSERT_TRUE(stream);
  char buffer[64];
  ASSERT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "old line\n");
  rewrite("new line\r\n");
  // The seek stays inside what is buffered, so the host is not asked and the old text comes back.
  ASSERT_EQ(fseek(stream.get(), 0), 0);
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "old line\n");
  fpurge(stream.get());
  ASSERT_EQ(fseek(stream.get(), 0), 0);
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "new line\n");
  rewrite("newer line\r\n");
  // The file has 12 bytes, over the limit of 5, so it is not loaded. The old buffer is dropped all
  // the same, and the next read sees the new text.
  EXPECT_EQ(fload(stream.get(), 5), 0);
  ASSERT_EQ(fseek(stream.get(), 0), 0);
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "newer line\n");
  rewrite("newest\r\n");
  // Eight bytes fit the limit, so the copy in memory serves later reads and the next rewrite goes
  // unseen.
  EXPECT_EQ(fload(stream.get(), 100), 1);
  rewrite("gone\r\n");
  ASSERT_EQ(fseek(stream.get(), 0), 0);
  EXPECT_STREQ(fgets(buffer, sizeof buffer, stream.get()), "newest\n");
}

}  // namespace
}  // namespace dos
