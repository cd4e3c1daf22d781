/*
 * Runs the archive step against an in-memory host and checks what it leaves behind: the archive's
 * bytes and time stamp, the run's counters, the logged messages, the screen rows and the report. A
 * test puts an archive on the host, sets the description, calls the step, then reads the results
 * back from the host and the run. Failures come from a second host wrapped around the first, which
 * makes a chosen operation fail while the bytes stay readable through the inner one. Counters and
 * messages carry over from one step to the next within a test, so loops either reset them or
 * expect running totals.
 */
#include "addzip/addzip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_test_builder.h"
#include "console/console.h"
#include "report/run_report.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

const std::string kZip = BuildZip(Archive({TestEntry{}}));
// The 46 is the length of the block: 32 bytes of heading, 11 letters, CR LF in place of the
// description's LF, and the one marker byte, so 32 + 11 + 2 + 1. A change to kPreamble or
// kDescription must change it too, as must the totals and screen fields expected further down.
const std::string kDescribed = WithTail(kZip, 46, Block(kDescription));

class ArchiveStepTest : public EngineTest {};

TEST_F(ArchiveStepTest, AcceptsZipExtensionInAnyCase) {
  for (const char* name : {"TEST.ZIP", "test.zip", "Test.Zip", "TEST.ZIP    "}) {
    world_.ResetRun();
    // The heading is an option of the run, so it is copied in again after the reset; without it
    // the block would not match kDescribed.
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
    collector_.messages.clear();
    PutArchive(kZip);
    EXPECT_EQ(Step(name), 1) << name;
    // Every spelling, the one with trailing blanks too, has to reach the same file,
    // /files/TEST.ZIP.
    EXPECT_EQ(ArchiveBytes(), kDescribed) << name;
    EXPECT_EQ(world_.counters().TotalProcessed, 1) << name;
    EXPECT_EQ(world_.counters().FilesSkipped, 0) << name;
    EXPECT_TRUE(messages().empty()) << name;
  }
}

TEST_F(ArchiveStepTest, SkipsOtherExtensions) {
  int skipped = 0;
  // These files do not exist on the host. The extension is checked before the open, so they count
  // as skipped and NotFound stays 0. "ZIP" has no dot and therefore no extension, and "FOO.ZI"
  // shows that a mere beginning of the extension is not enough.
  for (const char* name : {"FOO.ARC", "FOO.ZI", "FOO", "FOO.Z", "ZIP"}) {
    collector_.messages.clear();
    EXPECT_EQ(Step(name), 1) << name;
    // The run is not reset in this loop, so the expected count grows with it, from 1 to 5.
    EXPECT_EQ(world_.counters().FilesSkipped, ++skipped) << name;
    EXPECT_EQ(messages(), Messages{std::string("Skipping: ") + name});
  }
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(world_.counters().NotFound, 0);
}

// The location's drive and directory and the name's own name and extension.
TEST_F(ArchiveStepTest, OpensNameInLocation) {
  struct Case {
    const char* location;
    const char* name;
    const char* opened;
  } cases[] = {
      {"/files/", "C:\\OTHER\\TEST.ZIP", "/files/TEST.ZIP"},
      // A location that names a directory is that directory; any other
      // last component is a name, dropped.
      {"/files", "TEST.ZIP", "/files/TEST.ZIP"},
      {"/FILES", "CASE.ZIP", "/files/CASE.ZIP"},
      {"/files/AREA   ", "BLANKS.ZIP", "/files/AREA/BLANKS.ZIP"},
      {"/files/NOAREA", "UP.ZIP", "/files/UP.ZIP"},
      {"/files/TEST.ZIP", "NAME.ZIP", "/files/NAME.ZIP"},
      {"D:\\FILES\\", "C:\\OTHER\\FOO.ZIP", "/d/FILES/FOO.ZIP"},
      {"d:\\files\\path", "PATH.ZIP", "/d/FILES/PATH/PATH.ZIP"},
      {"D:FILES", "REL.ZIP", "/d/FILES/REL.ZIP"},
      {"", "HERE.ZIP", "/cwd/HERE.ZIP"},
  };
  // Maps drive D: to the host directory /d, which the cases with a drive letter in their location
  // need.
  host_.SetEnv("QUILLMAR_DRIVE_D", "/d");
  host_.AddDir("/cwd");
  host_.SetCwd("/cwd");
  host_.AddDir("/files/AREA");
  host_.AddDir("/d/FILES/PATH");
  for (const Case& c : cases) {
    PutArchive(kZip, c.opened);
    SetDescription(kDescription);
    // No result is passed, so the bytes can be checked right after the call only while no run
    // journal is started; with one, the archive could still be waiting in its group.
    EXPECT_EQ(AddCmtToZip(world_.archives(), c.name, c.location, comment_), 1) << c.location;
    EXPECT_EQ(ArchiveBytes(c.opened), kDescribed) << c.location;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(ArchiveStepTest, OpensInLongHostDirectory) {
  // The directory is 243 characters long, 1 + 150 + 1 + 90 + 1, far more than a DOS path buffer
  // holds.
  const std::string dir = "/" + std::string(150, 'd') + "/" + std::string(90, 'e') + "/";
  PutArchive(kZip, dir + "LONG.ZIP");
  int zipfd = 0;
  EXPECT_EQ(open_input_file(world_.archives(), dir.c_str(), "LONG.ZIP", &zipfd), 0);
  // The step takes a handle below 1 as a failed open, so a good one is at least 1. It belongs to
  // the caller, who closes it.
  EXPECT_GE(zipfd, 1);
  dos::close(zipfd);
}

TEST_F(ArchiveStepTest, MissingOrReadOnlyArchiveCountsAsNotFound) {
  host_.AddFile("/files/RO.ZIP", kZip, kArchiveTime, /*writable=*/false);
  EXPECT_EQ(Step("NOPE.ZIP"), 0);
  EXPECT_EQ(Step("RO.ZIP"), 0);
  EXPECT_EQ(messages(), (Messages{"Can't open NOPE.ZIP\n", "Can't open RO.ZIP\n"}));
  // The counter does not tell the two apart: RO.ZIP is there but cannot be opened for writing, and
  // still adds to NotFound. Only the report's outcome differs, failed instead of not found.
  EXPECT_EQ(world_.counters().NotFound, 2);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(host_.FileBytes("/files/RO.ZIP"), kZip);
}

// A FIFO, device or directory of an archive's name is refused before any
// read: said, counted as an error, not as missing, and nothing processed.
TEST_F(ArchiveStepTest, ArchiveThatIsNoRegularFileIsRefused) {
  host_.AddSpecial("/files/FIFO.ZIP");
  host_.AddDir("/files/DIR.ZIP");
  EXPECT_EQ(Step("FIFO.ZIP"), 0);
  EXPECT_EQ(Step("DIR.ZIP"), 0);
  EXPECT_EQ(messages(), (Messages{"Not a regular file: FIFO.ZIP", "Not a regular file: DIR.ZIP"}));
  EXPECT_EQ(world_.counters().TotalErrors, 2);
  EXPECT_EQ(world_.counters().NotFound, 0);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(host_.open_files(), 0);
}

TEST(SameDateTest, ComparesDateHalvesOnly) {
  const struct {
    dos::ftime one, two;
    int same;
  } cases[] = {
      {0x12345678, 0x12340000, 1}, {0x1234FFFF, 0x12340001, 1}, {0x12345678, 0x12355678, 0},
      {0x00000000, 0x00010000, 0}, {0xFFFF0000, 0xFFFFFFFF, 1},
  };
  // Only the upper 16 bits are compared: 0x12345678 and 0x12340000 both give 0x1234, while
  // 0x12355678 gives 0x1235 and differs although its time half is the same.
  for (const auto& c : cases) EXPECT_EQ(SameDate(c.one, c.two), c.same) << std::hex << c.one;
}

class TodayOnlyTest : public EngineTest {
 protected:
  // 2024-03-15 12:00:00 UTC, the memory host's clock.
  static constexpr int64_t kNoon = 1710504000;

  void SetUp() override {
    // The clock is set first, because today's date is read from the stamp of a temporary file
    // created by the next call.
    host_.SetNow({kNoon, 0});
    ASSERT_EQ(GetTodaysDate(world_.context()), 1);
    world_.options().TodayOnly = 1;
  }
};

TEST_F(TodayOnlyTest, TodayIsTakenFromTemporaryFile) {
  EXPECT_EQ(world_.context().today, dos::PackTime(host_, kNoon));
  EXPECT_EQ(world_.context().today >> 16, static_cast<dos::ftime>(DosDate(2024, 3, 15)));
}

TEST_F(TodayOnlyTest, ArchiveDatedTodayAtAnyHourIsProcessed) {
  // The first and last second of 15 March in UTC: noon less 12 hours is 00:00:00, noon plus
  // 11:59:59 is 23:59:59.
  for (int64_t when : {kNoon - 12 * 3600, kNoon + 11 * 3600 + 3599}) {
    host_.AddFile(kArchivePath, kZip, {when, 5});
    SetDescription(kDescription);
    Step();
    EXPECT_EQ(ArchiveBytes(), kDescribed);
    // The 5 nanoseconds must survive as well, so the stamp put back has to be the exact one and
    // not the packed DOS value used for the date rule.
    EXPECT_EQ(ArchiveTime(), (dos::HostTime{when, 5}));
  }
  EXPECT_EQ(world_.counters().FilesSkipped, 0);
  EXPECT_EQ(world_.counters().TotalProcessed, 2);
}

TEST_F(TodayOnlyTest, ArchiveFromYesterdayIsSkippedUnchanged) {
  // One second before midnight, 23:59:59 on 14 March, the closest stamp that must be skipped.
  const dos::HostTime yesterday{kNoon - 12 * 3600 - 1, 42};
  host_.AddFile(kArchivePath, kZip, yesterday);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ArchiveBytes(), kZip);
  EXPECT_EQ(ArchiveTime(), yesterday);
  EXPECT_EQ(world_.counters().FilesSkipped, 1);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(messages(), Messages{"Skipping: TEST.ZIP"});
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(TodayOnlyTest, UnopenableArchiveCountsAsNotFound) {
  // The date is read from the open archive, so a missing one fails at the open and is never judged
  // by the date rule.
  EXPECT_EQ(Step("NOPE.ZIP"), 0);
  EXPECT_EQ(world_.counters().NotFound, 1);
  EXPECT_EQ(world_.counters().FilesSkipped, 0);
}

TEST_F(EngineTest, TodayKeepsItsValueWithoutTemporaryFile) {
  dos::FaultyHost faulty(&host_);
  ScopedRunHost scope(world_, &faulty);
  world_.context().today = 0x12345678;
  // The first open is the temporary file's. GetTodaysDate then returns before it writes to the
  // run, which is why the old value stands.
  faulty.FailNth(dos::FaultyHost::kOpen, 1);
  EXPECT_EQ(GetTodaysDate(world_.context()), 0);
  EXPECT_EQ(world_.context().today, 0x12345678u);
}

// Failures that would otherwise go unsaid: the archive is left as it was, or
// the lost time stamp is reported.
TEST_F(EngineTest, TimeAndSignatureReadFailuresAreReported) {
  struct Case {
    dos::FaultyHost::Op op;
    int n;
    const char* message;
    // Whether the block is in the archive after the failure. The stamp is read before the rewrite
    // and put back after it, so only the failed put-back leaves a described archive.
    bool described;
  } cases[] = {
      {dos::FaultyHost::kGetTime, 1, "Can't read date of TEST.ZIP", false},
      {dos::FaultyHost::kSetTime, 1, "Can't set date of TEST.ZIP", true},
      {dos::FaultyHost::kRead, 1, "Can't read Zipfile Header", false},
  };
  for (const Case& c : cases) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
    collector_.messages.clear();
    PutArchive(kZip);
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    faulty.FailNth(c.op, c.n);
    EXPECT_EQ(Step("TEST.ZIP"), 1) << c.message;
    EXPECT_EQ(messages(), Messages{c.message});
    EXPECT_EQ(ArchiveBytes(), c.described ? kDescribed : kZip) << c.message;
    // After a failed put-back the old stamp is not to be expected, so it is checked only where
    // nothing was written.
    if (!c.described) {
      EXPECT_EQ(ArchiveTime(), kArchiveTime) << c.message;
    }
    EXPECT_EQ(host_.open_files(), 0) << c.message;
  }
}

TEST_F(EngineTest, TotalsGrowOverArchives) {
  PutArchive(kZip, "/files/ONE.ZIP");
  // A 21-byte comment, 18 letters and blanks, CR LF and the marker, which makes the archive count
  // as already processed.
  PutArchive(WithTail(kZip, 21, "an old description\r\n\xED"), "/files/TWO.ZIP");
  PutArchive(kZip, "/files/THREE.ZIP");
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) {
    SetDescription(kDescription);
    Step(name);
  }
  EXPECT_EQ(world_.counters().TotalProcessed, 3);
  // ONE and THREE add 46 each and TWO adds nothing, yet all three count as processed.
  EXPECT_EQ(world_.counters().TotalAdded, 92);
  EXPECT_EQ(Added(), 46);
  EXPECT_EQ(messages(), Messages{"File already processed"});
  EXPECT_EQ(host_.open_files(), 0);
}

// Added is 16 bits wide; the run total takes the full change.
TEST_F(EngineTest, LargeRemovalCountsInFullInTotal) {
  const std::string old(40000, 'o');
  PutArchive(WithTail(kZip, 40000, old));
  world_.options().Kill = KillMode::kEraseOnly;
  world_.counters().TotalAdded = 5;
  Step();
  EXPECT_EQ(ArchiveBytes(), WithTail(kZip, 0, ""));
  // The change is -40000, which the 16-bit field holds at its lower limit, while the total goes
  // from 5 to -39995.
  EXPECT_EQ(Added(), -32768);
  EXPECT_EQ(world_.counters().TotalAdded, 5 - 40000);
}

TEST_F(EngineTest, EraseOnlyLowersTotal) {
  PutArchive(WithTail(kZip, 100, std::string(100, 'c')));
  world_.options().Kill = KillMode::kEraseOnly;
  Step();
  EXPECT_EQ(Added(), -100);
  EXPECT_EQ(world_.counters().TotalAdded, -100);
}

TEST_F(EngineTest, WalkFailureIsReportedNotProcessed) {
  PutArchive("not an archive at all");
  // The return value is 1 although the walk failed, since 0 is kept for an archive that could not
  // be opened.
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(Added(), 0);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  EXPECT_EQ(messages(), Messages{"Invalid Zipfile Header"});
  EXPECT_EQ(host_.open_files(), 0);
}

TEST_F(EngineTest, StepShowsNameBytesAndTotals) {
  PutArchive(kZip);
  world_.counters().TotalAdded = 1000;
  world_.counters().TotalProcessed = 11;
  Step();
  const std::string row9 = dos::screen().RowText(9);
  const std::string row11 = dos::screen().RowText(11);
  // The fields are cut out by column, and the last one ends at 73 + 4 = 77; a shorter row would
  // make substr throw or return less.
  ASSERT_GE(row9.size(), 77u);
  EXPECT_EQ(row9.substr(24, 8), "TEST.ZIP");
  EXPECT_EQ(row9.substr(52, 6), "    46");
  EXPECT_EQ(row9.substr(73, 4), "1046");
  ASSERT_GE(row11.size(), 23u);
  EXPECT_EQ(row11.substr(21, 2), "12");
}

// However the step ends, the archive is counted once, under its outcome (and
// so has its one line in the report).
TEST_F(EngineTest, EveryEndOfTheStepCountsOneOutcome) {
  using Op = dos::FaultyHost::Op;
  struct Case {
    const char* name;
    const char* file;
    std::function<void(dos::MemoryHost&)> setup;
    int failing_op;  // the first call of it fails; -1 for none
    Outcome outcome;
  } cases[] = {
      {"described", "TEST.ZIP", [](dos::MemoryHost&) {}, -1, Outcome::kDescribed},
      {"already", "TEST.ZIP", [](dos::MemoryHost& h) { h.AddFile(kArchivePath, kDescribed); }, -1,
       Outcome::kAlready},
      {"no ZIP name", "TEST.ARC", [](dos::MemoryHost&) {}, -1, Outcome::kSkipped},
      {"not today's", "TEST.ZIP", [this](dos::MemoryHost&) { world_.options().TodayOnly = 1; }, -1,
       Outcome::kSkipped},
      {"missing", "GONE.ZIP", [](dos::MemoryHost&) {}, -1, Outcome::kNotFound},
      {"no regular file", "FIFO.ZIP", [](dos::MemoryHost& h) { h.AddSpecial("/files/FIFO.ZIP"); },
       -1, Outcome::kFailed},
      {"no archive", "TEST.ZIP", [](dos::MemoryHost& h) { h.AddFile(kArchivePath, "no zip"); }, -1,
       Outcome::kRefused},
      {"date cannot be kept", "TEST.ZIP",
       [](dos::MemoryHost& h) { h.SetTimeSettable(kArchivePath, false); }, -1, Outcome::kRefused},
      {"date unread", "TEST.ZIP", [](dos::MemoryHost&) {}, Op::kGetTime, Outcome::kFailed},
      {"date not set back", "TEST.ZIP", [](dos::MemoryHost&) {}, Op::kSetTime, Outcome::kFailed},
      {"read fails", "TEST.ZIP", [](dos::MemoryHost&) {}, Op::kRead, Outcome::kFailed},
      {"write fails", "TEST.ZIP", [](dos::MemoryHost&) {}, Op::kWrite, Outcome::kFailed},
  };
  for (const Case& c : cases) {
    world_.Reset();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
    PutArchive(kZip);
    // Runs after the default archive is in place, so a case can replace it, and before the failing
    // host takes over, so the setup itself cannot fail.
    c.setup(host_);
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    if (c.failing_op >= 0) faulty.FailNth(static_cast<Op>(c.failing_op), 1);
    Step(c.file);
    int64_t counted = 0;
    for (int64_t n : world_.context().report.Tally().archives) counted += n;
    // The sum over all outcomes is checked beside the expected one, so an archive counted a second
    // time under another outcome is caught.
    EXPECT_EQ(counted, 1) << c.name;
    EXPECT_EQ(world_.context().report.Tally().of(c.outcome), 1) << c.name;
  }
}

// The paths of the archive in hand are kept in room reused from one archive
// to the next: each report line gives its own archive's, also one that did
// not open after one that did, and a shorter name after a longer.
TEST_F(EngineTest, EachReportLineGivesItsOwnArchivesPath) {
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  ASSERT_TRUE(world_.context().report.OpenRunReport("/run.txt", 1, argv, nullptr));
  PutArchive(kZip, "/files/LONGNAME.ZIP");
  PutArchive(kZip, "/files/a.zip");
  const struct {
    const char* name;
    const char* line;  // the line's outcome and path
  } cases[] = {
      {"LONGNAME.ZIP", "described\t/files/LONGNAME.ZIP"},
      {"NOSUCH.ZIP", "notfound\t/files/NOSUCH.ZIP"},
      {"A.ZIP", "described\t/files/a.zip"},
      {"LONGNAME.ZIP", "already\t/files/LONGNAME.ZIP"},
      {"B.ARC", "skipped\t/files/B.ARC"},
  };
  // The order matters: LONGNAME.ZIP is described in the first step and has its block when it comes
  // again, so its second line says "already".
  for (const auto& c : cases) {
    SetDescription(kDescription);
    Step(c.name);
  }
  world_.context().report.EndRunReport(0);
  const std::string report = host_.FileBytes("/run.txt").value_or("");
  size_t at = report.find('\n') + 1;  // behind the first line
  for (const auto& c : cases) {
    const size_t end = report.find('\n', at);
    ASSERT_NE(end, std::string::npos) << c.name;
    // The date and time, then the outcome and the path.
    const std::string line = report.substr(at, end - at);
    // The path ends at the third tab: the first closes the date and time, the second the outcome.
    // The text between the first and the third is compared, such as "described", a tab and
    // "/files/a.zip".
    const size_t from = line.find('\t') + 1;
    const size_t to = line.find('\t', line.find('\t', from) + 1);
    EXPECT_EQ(line.substr(from, to - from), c.line) << line;
    at = end + 1;
  }
}

}  // namespace
}  // namespace quillmar::testing
