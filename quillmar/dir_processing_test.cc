#include "quillmar/dir_processing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos_io.h"
#include "host/host.h"
#include "quillmar/dir_file_index.h"
#include "quillmar/listing_test_util.h"
#include "testhost/faulty_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The name field as the walk hands it on: 12 characters, blanks included.
std::string Field(const std::string& name) {
  std::string field = name;
  field.resize(12, ' ');
  return field;
}

// Names without .ZIP are skipped by the archive step with a message, which
// shows each hand-on with the description it carried.
Report Skipped(const std::string& name, const std::string& comment) {
  return Report{"Skipping: " + name, comment};
}
// A .ZIP name whose archive does not exist.
Report Missing(const std::string& name, const std::string& comment) {
  return Report{"Can't open " + name + "\n", comment};
}

// The smallest archive: an end record without entries or comment.
std::string EmptyZip() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

// That archive once described with `text` (the tests set no heading): the
// text with its last byte made CR, an LF and the marker.
std::string Described(std::string text) {
  text.back() = '\r';
  text += "\n\xED";
  std::string zip = EmptyZip();
  zip[20] = static_cast<char>(text.size());
  return zip + text;
}

class DirWalkTest : public ::testing::Test {
 protected:
  TestWorld world_{&dos::PosixHost()};
  std::vector<Report> Walk(const std::string& content) {
    scratch_.Write("AREA.DIR", content);
    ErrorCollector collector{world_.run};
    OpenAndProcessDirFile(world_.run, "AREA.DIR", "AREA/");
    return collector.reports;
  }

  ScratchDir scratch_;
};

TEST_F(DirWalkTest, HandsOnEachEntryOnceInFileOrder) {
  std::string content = "  Header of the area\r\n\r\n" + Entry("ONE.TXT", "First") + "\r\n" +
                        More(" one more") + "\r\n" + "\r\n" + "--- a rule between ---\r\n" +
                        More(" and another") + "\r\n" + Entry("TWO.TXT", "Second") + "\r\n" +
                        Entry("THREE.TXT", "Third") + "\r\n" + More(" three more") + "\r\n" +
                        "\x1a";
  EXPECT_THAT(Walk(content),
              ElementsAre(Skipped(Field("ONE.TXT"), "First\r\n one more\r\n and another\n"),
                          Skipped(Field("TWO.TXT"), "Second\n"),
                          Skipped(Field("THREE.TXT"), "Third\r\n three more\n")));
}

TEST_F(DirWalkTest, LastEntryIsHandedOnWithOrWithoutLineBreak) {
  struct Case {
    const char* what;
    std::string tail;
    std::vector<Report> expected;
  };
  const std::vector<Case> cases = {
      {"entry line with line break",
       Entry("B.TXT", "Bravo") + "\r\n",
       {Skipped(Field("A.TXT"), "Alpha\n"), Skipped(Field("B.TXT"), "Bravo\n")}},
      {"entry line without line break",
       Entry("B.TXT", "Bravo"),
       {Skipped(Field("A.TXT"), "Alpha\n"), Skipped(Field("B.TXT"), "Bravo\n")}},
      {"continuation line without line break",
       More(" more"),
       {Skipped(Field("A.TXT"), "Alpha\r\n more\n")}},
      {"skipped line without line break", "trailer", {Skipped(Field("A.TXT"), "Alpha\n")}},
      {"Ctrl-Z right after the last line",
       Entry("B.TXT", "Bravo") + "\x1a",
       {Skipped(Field("A.TXT"), "Alpha\n"), Skipped(Field("B.TXT"), "Bravo\n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Walk(Entry("A.TXT", "Alpha") + "\r\n" + c.tail), c.expected);
  }
}

TEST_F(DirWalkTest, NothingToHandOn) {
  EXPECT_THAT(Walk(""), IsEmpty());
  EXPECT_THAT(Walk("Header only\r\n\r\n  -- no entries --\r\n"), IsEmpty());
}

TEST_F(DirWalkTest, FirstLineTakenInAlwaysStartsAnEntry) {
  EXPECT_THAT(
      Walk("header\r\n" + More(" orphan") + "\r\n" + Entry("A.TXT", "Alpha") + "\r\n"),
      ElementsAre(Skipped(std::string(12, ' '), " orphan\n"), Skipped(Field("A.TXT"), "Alpha\n")));
}

TEST_F(DirWalkTest, EntryLineWithBarAtOffset31ContinuesTheEntry) {
  std::string barred = Entry("B.TXT", "Bravo");
  barred[31] = '|';
  EXPECT_THAT(Walk(Entry("A.TXT", "Alpha") + "\r\n" + barred + "\r\n"),
              ElementsAre(Skipped(Field("A.TXT"), "Alpha\r\nBravo\n")));
}

TEST_F(DirWalkTest, LongDescriptionsAreCutAt48) {
  std::string text(60, 'x');
  EXPECT_THAT(Walk(Entry("A.TXT", text) + "\r\n" + More(" more") + "\r\n"),
              ElementsAre(Skipped(Field("A.TXT"), std::string(47, 'x') + "\r\n more\n")));
}

TEST_F(DirWalkTest, ArchiveStepFailuresDoNotStopTheWalk) {
  EXPECT_THAT(
      Walk(Entry("GONE.ZIP", "Missing") + "\r\n" + Entry("NEXT.TXT", "Next") + "\r\n"),
      ElementsAre(Missing(Field("GONE.ZIP"), "Missing\n"), Skipped(Field("NEXT.TXT"), "Next\n")));
  EXPECT_EQ(world_.counters().NotFound, 1);
}

TEST_F(DirWalkTest, DescribesTheArchivesInTheGivenDirectory) {
  scratch_.Write("AREA/A.ZIP", EmptyZip());
  scratch_.Write("AREA/B.ZIP", EmptyZip());
  EXPECT_THAT(
      Walk(Entry("A.ZIP", "Alpha") + "\r\n" + More(" more") + "\r\n" + Entry("b.zip", "Bravo")),
      IsEmpty());
  EXPECT_EQ(scratch_.Read("AREA/A.ZIP"), Described("Alpha\r\n more\n"));
  EXPECT_EQ(scratch_.Read("AREA/B.ZIP"), Described("Bravo\n"));
  EXPECT_EQ(world_.counters().TotalProcessed, 2);
}

TEST_F(DirWalkTest, DirFileThatCannotBeOpened) {
  ErrorCollector collector{world_.run};
  OpenAndProcessDirFile(world_.run, "NOSUCH.DIR", "AREA/");
  scratch_.Write("SUB.DIR/inside", "");
  OpenAndProcessDirFile(world_.run, "SUB.DIR", "AREA/");
  EXPECT_THAT(collector.messages,
              ElementsAre("Can't open NOSUCH.DIR", "Not a regular file: SUB.DIR"));
  EXPECT_EQ(world_.counters().NotFound, 0);
}

// An area of `entries` entries (names .TXT, so that each hand-on is
// reported with its description) with `more` continuation lines each, large
// enough for the stream to read it in several pieces.
std::string LargeArea(int entries, int more) {
  std::string content = "  A large area\r\n";
  for (int i = 0; i < entries; ++i) {
    content += Entry("E" + std::to_string(i) + ".TXT", "Entry " + std::to_string(i)) + "\r\n";
    for (int j = 0; j < more; ++j) {
      content += More(" line " + std::to_string(j) + " of entry " + std::to_string(i)) + "\r\n";
    }
  }
  return content;
}

// Whichever read fails, the walk hands on only entries it read whole, in
// order, and then says the failure: the entry in hand when it came is never
// handed on with the lines it had so far.
TEST_F(DirWalkTest, ReadErrorIsSaidAndTheEntryInHandIsNotHandedOn) {
  const std::string content = LargeArea(60, 2);
  ASSERT_GT(content.size(), 2 * 4096u);
  const std::vector<Report> whole = Walk(content);
  ASSERT_EQ(whole.size(), 60u);
  dos::FaultyHost faulty(&dos::PosixHost());
  ScopedRunHost scope(world_, &faulty);
  bool cut_between_entries = false;
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    world_.ResetRun();
    faulty.Disarm();
    faulty.FailNth(dos::FaultyHost::kRead, n);
    int fired = faulty.faults_fired();
    std::vector<Report> reports = Walk(content);
    if (faulty.faults_fired() == fired) {
      EXPECT_EQ(reports, whole);
      continue;
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().message, "Can't read AREA.DIR");
    reports.pop_back();
    ASSERT_LT(reports.size(), whole.size());
    EXPECT_TRUE(std::equal(reports.begin(), reports.end(), whole.begin()));
    if (!reports.empty()) cut_between_entries = true;
  }
  EXPECT_TRUE(cut_between_entries);
}

// The look-up, through the index and by the plain re-scan alike.
using LookUp = void (*)(CommandRun&, char*, const char*);

class LookUpTest : public ::testing::TestWithParam<LookUp> {
 protected:
  TestWorld world_{&dos::PosixHost()};
  // Looks `path` up in a DIR file holding `content`; returns the reports and
  // leaves the rewritten name in name_.
  std::vector<Report> Find(const std::string& path, const std::string& content) {
    scratch_.Write("AREA.DIR", content);
    ResetDirFileIndex(world_.run.lookup);
    return FindAgain(path, "AREA.DIR");
  }
  std::vector<Report> FindAgain(const std::string& path, const char* dir_file) {
    std::memset(name_, 0, sizeof(name_));
    std::memcpy(name_, path.data(), path.size());
    ErrorCollector collector{world_.run};
    GetParam()(world_.run, name_, dir_file);
    return collector.reports;
  }

  ScratchDir scratch_;
  char name_[80] = {};
};

TEST_P(LookUpTest, MatchesTheNameFieldByPrefixIgnoringCase) {
  const std::string area = "  The area\r\n" + Entry("ARC.ZIP", "Short name") + "\r\n" +
                           Entry("arc1.zip", "Lower case") + "\r\n" + More(" more") + "\r\n" +
                           Entry("ARC1.ZIP", "Second ARC1") + "\r\n" + Entry("ARC22.TXT", "Text") +
                           "\r\n";
  struct Case {
    const char* path;
    std::vector<Report> expected;
  };
  const std::vector<Case> cases = {
      {"C:\\FILES\\ARC1.ZIP", {Missing("ARC1.ZIP", "Lower case\r\n more\n")}},
      {"/srv/files/Arc1.Zip", {Missing("Arc1.Zip", "Lower case\r\n more\n")}},
      {"ARC.ZIP", {Missing("ARC.ZIP", "Short name\n")}},
      {"ARC", {Skipped("ARC", "Short name\n")}},
      {"ARC2", {Skipped("ARC2", "Text\n")}},
      {"ARC1.Z", {Skipped("ARC1.Z", "Lower case\r\n more\n")}},
      {"ARC2.ZIP", {{"No Desc.: ARC2.ZIP", ""}}},
      {"RC1.ZIP", {{"No Desc.: RC1.ZIP", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    world_.ResetRun();
    EXPECT_EQ(Find(c.path, area), c.expected);
  }
}

TEST_P(LookUpTest, DescribesTheArchiveInItsOwnDirectory) {
  scratch_.Write("SUB/DIR/A.ZIP", EmptyZip());
  EXPECT_THAT(Find("SUB/DIR/A.ZIP", Entry("a.zip", "Alpha") + "\r\n" + More(" more")), IsEmpty());
  EXPECT_STREQ(name_, "A.ZIP");
  EXPECT_EQ(scratch_.Read("SUB/DIR/A.ZIP"), Described("Alpha\r\n more\n"));
}

TEST_P(LookUpTest, NoDescriptionIsCountedAndLeavesCommentAlone) {
  std::strcpy(world_.run.description.text, "left over");
  EXPECT_THAT(Find("A:\\ARC9.ZIP", Entry("ARC1.ZIP", "One") + "\r\n"),
              ElementsAre(Report{"No Desc.: ARC9.ZIP", "left over"}));
  EXPECT_EQ(world_.counters().NotFound, 1);
  EXPECT_STREQ(name_, "ARC9.ZIP");
}

TEST_P(LookUpTest, ContinuationLinesAcrossSkippedLines) {
  std::string area = Entry("A.TXT", "Alpha") + "\r\n\r\nheader\r\n" + More(" more") + "\r\n" +
                     "\r\n" + More(" last") + "\r\n" + Entry("B.TXT", "Bravo") + "\r\n" +
                     More(" of B") + "\r\n";
  EXPECT_THAT(Find("A.TXT", area), ElementsAre(Skipped("A.TXT", "Alpha\r\n more\r\n last\n")));
  EXPECT_THAT(Find("B.TXT", area), ElementsAre(Skipped("B.TXT", "Bravo\r\n of B\n")));
}

TEST_P(LookUpTest, LastLineWithoutLineBreak) {
  EXPECT_THAT(Find("B.TXT", Entry("A.TXT", "Alpha") + "\r\n" + Entry("B.TXT", "Bravo")),
              ElementsAre(Skipped("B.TXT", "Bravo\n")));
  EXPECT_THAT(Find("A.TXT", Entry("A.TXT", "Alpha") + "\r\n" + More(" more")),
              ElementsAre(Skipped("A.TXT", "Alpha\r\n more\n")));
}

TEST_P(LookUpTest, EraseOnlyReadsNoDirFile) {
  world_.options().Kill = KillMode::kEraseOnly;
  EXPECT_THAT(FindAgain("C:\\FILES\\OLD.TXT", "NOSUCH.DIR"), ElementsAre(Skipped("OLD.TXT", "")));
  EXPECT_STREQ(name_, "OLD.TXT");
}

TEST_P(LookUpTest, DirFileThatCannotBeOpenedIsReportedForEachArchive) {
  for (const char* path : {"C:\\FILES\\ONE.ZIP", "C:\\FILES\\TWO.ZIP"}) {
    EXPECT_THAT(FindAgain(path, "NOSUCH.DIR"), ElementsAre(Report{"Can't open NOSUCH.DIR", ""}));
  }
  EXPECT_STREQ(name_, "TWO.ZIP");
  EXPECT_EQ(world_.counters().NotFound, 0);
}

TEST_P(LookUpTest, DirFileRewrittenBetweenLookUps) {
  scratch_.Write("AREA.DIR", Entry("A.TXT", "Alpha") + "\r\n");
  EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Alpha\n")));
  scratch_.Write("AREA.DIR", Entry("A.TXT", "Changed") + "\r\n");
  EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Changed\n")));
}

// Within one walk over a pattern's archives, a DIR file held whole is looked
// at by the first look-up alone: the later ones read its held copy. After
// the walk a change is seen again; a DIR file too large to hold is looked at
// again by the first look-up once the last look at it is a moment old.
TEST_P(LookUpTest, DirFileHeldWholeIsLookedAtOncePerWalk) {
  if (GetParam() != &ProcessSingleZipFile) GTEST_SKIP() << "only the index holds the file";
  const std::string first = Entry("A.TXT", "Alpha") + "\r\n" + Entry("B.TXT", "Bravo") + "\r\n";
  const std::string second =
      Entry("A.TXT", "Changed") + "\r\n" + Entry("B.TXT", "Bravo again") + "\r\n";
  scratch_.Write("AREA.DIR", first);
  ResetDirFileIndex(world_.run.lookup);
  {
    const DirFileKeptForWalk walk(world_.run.lookup);
    EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Alpha\n")));
    scratch_.Write("AREA.DIR", second);
    EXPECT_THAT(FindAgain("B.TXT", "AREA.DIR"), ElementsAre(Skipped("B.TXT", "Bravo\n")));
  }
  EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Changed\n")));

  const long held = SetDirFileHeldWhole(world_.run.lookup, 0);
  scratch_.Write("AREA.DIR", first);
  ResetDirFileIndex(world_.run.lookup);
  {
    const DirFileKeptForWalk walk(world_.run.lookup);
    EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Alpha\n")));
    scratch_.Write("AREA.DIR", second);
    std::this_thread::sleep_for(std::chrono::duration<double>(2 * DirLookUp::kTrustedSeconds));
    EXPECT_THAT(FindAgain("B.TXT", "AREA.DIR"), ElementsAre(Skipped("B.TXT", "Bravo again\n")));
  }
  SetDirFileHeldWhole(world_.run.lookup, held);
  ResetDirFileIndex(world_.run.lookup);
}

// Whichever read fails, the archive gets its whole description or nothing:
// a failed read is said, and is no missing description.
TEST_P(LookUpTest, ReadErrorIsSaidAndNoCutDescriptionHandedOn) {
  // Read from the file at each look-up, as a DIR file too large to hold is.
  struct ReadFromTheFile {
    explicit ReadFromTheFile(DirLookUp& look_up)
        : lookup(look_up), held(SetDirFileHeldWhole(look_up, 0)) {}
    ~ReadFromTheFile() { SetDirFileHeldWhole(lookup, held); }
    DirLookUp& lookup;
    long held;
  } read_from_the_file{world_.run.lookup};
  // The lines of entry 0 run across two reads of the stream.
  const std::string content = LargeArea(3, 90);
  const std::vector<Report> whole = Find("AREA/E0.TXT", content);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(whole[0].message, "Skipping: E0.TXT");
  dos::FaultyHost faulty(&dos::PosixHost());
  ScopedRunHost scope(world_, &faulty);
  int failed = 0;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    world_.ResetRun();
    ResetDirFileIndex(world_.run.lookup);
    faulty.Disarm();
    faulty.FailNth(dos::FaultyHost::kRead, n);
    int fired = faulty.faults_fired();
    std::vector<Report> reports = FindAgain("AREA/E0.TXT", "AREA.DIR");
    // A failed read of the index is made good by the re-scan.
    if (faulty.faults_fired() == fired || reports == whole) {
      EXPECT_EQ(reports, whole);
      continue;
    }
    ++failed;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Can't read AREA.DIR");
    EXPECT_EQ(world_.counters().NotFound, 0);
  }
  // Failures at the entry line and within the lines that follow it.
  EXPECT_GE(failed, 2);
  ResetDirFileIndex(world_.run.lookup);  // the DIR file kept open was opened on the faulty host
}

// A seek of the look-up that fails is a failed read, said as one: no
// "No Desc." and no description handed on.
TEST_P(LookUpTest, FailedSeekIsAFailedRead) {
  struct ReadFromTheFile {
    explicit ReadFromTheFile(DirLookUp& look_up)
        : lookup(look_up), held(SetDirFileHeldWhole(look_up, 0)) {}
    ~ReadFromTheFile() { SetDirFileHeldWhole(lookup, held); }
    DirLookUp& lookup;
    long held;
  } read_from_the_file{world_.run.lookup};
  const std::string content = LargeArea(3, 90);
  const std::vector<Report> whole = Find("AREA/E2.TXT", content);
  ASSERT_EQ(whole.size(), 1u);
  dos::FaultyHost faulty(&dos::PosixHost());
  ScopedRunHost scope(world_, &faulty);
  int failed = 0;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    world_.ResetRun();
    ResetDirFileIndex(world_.run.lookup);
    faulty.Disarm();
    faulty.FailNth(dos::FaultyHost::kSeek, n);
    int fired = faulty.faults_fired();
    std::vector<Report> reports = FindAgain("AREA/E2.TXT", "AREA.DIR");
    // A failed seek of the index is made good by the re-scan.
    if (faulty.faults_fired() == fired || reports == whole) {
      EXPECT_EQ(reports, whole);
      continue;
    }
    ++failed;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Can't read AREA.DIR");
    EXPECT_EQ(world_.counters().NotFound, 0);
  }
  // Only the look-up by the index seeks into the file.
  if (GetParam() == &ProcessSingleZipFile) {
    EXPECT_GE(failed, 1);
  }
  ResetDirFileIndex(world_.run.lookup);
}

// Rewritten with the same length inside one two-second DOS time: only the
// exact time tells the two files apart.
TEST_P(LookUpTest, DirFileRewrittenWithTheSameLengthInOneDosTime) {
  const auto even_second = std::filesystem::file_time_type::clock::now();
  auto stamp = [&](std::chrono::milliseconds offset) {
    auto start = std::chrono::floor<std::chrono::seconds>(even_second);
    start -= std::chrono::seconds(start.time_since_epoch().count() % 2);
    std::filesystem::last_write_time(scratch_.path() + "/AREA.DIR", start + offset);
  };
  scratch_.Write("AREA.DIR", Entry("A.TXT", "Alpha") + "\r\n");
  stamp(std::chrono::milliseconds(100));
  EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Skipped("A.TXT", "Alpha\n")));
  scratch_.Write("AREA.DIR", Entry("B.TXT", "Bravo") + "\r\n");
  stamp(std::chrono::milliseconds(900));
  EXPECT_THAT(FindAgain("B.TXT", "AREA.DIR"), ElementsAre(Skipped("B.TXT", "Bravo\n")));
  EXPECT_THAT(FindAgain("A.TXT", "AREA.DIR"), ElementsAre(Report{"No Desc.: A.TXT", "Bravo\n"}));
}

// The index keeps offsets in 32 bits: a file of 4 GiB or more goes without
// one (and is re-scanned), a shorter one gets it.
TEST(DirFileIndexTest, FileOf4GiBOrMoreGoesWithoutAnIndex) {
  TestWorld world;
  world.host.AddFile("/AREA.DIR", "A.ZIP        1234  01-01-95  Alpha\r\n");
  dos::HandleGuard handle(dos::open(world.host, "/AREA.DIR", dos::kReadBinary));
  dos::FileState state;
  ASSERT_EQ(dos::getfstate(handle.get(), &state), 0);
  const DirFileIndex index(state, handle.get());
  EXPECT_TRUE(index.ok());
  EXPECT_EQ(index.Find("A.ZIP"), 0);
  state.length = int64_t{1} << 32;
  EXPECT_FALSE(DirFileIndex(state, handle.get()).ok());
}

INSTANTIATE_TEST_SUITE_P(IndexAndRescan, LookUpTest,
                         ::testing::Values(&ProcessSingleZipFile, &ProcessSingleZipFileByRescan),
                         [](const ::testing::TestParamInfo<LookUp>& info) {
                           return info.index == 0 ? "Index" : "Rescan";
                         });

// Random DIR files with shared prefixes, case variants, duplicates, skipped
// lines and long lines: every look-up through the index must report exactly
// what the re-scan reports, and leave the same Comment.
class LookUpDifferentialTest : public ::testing::Test {
 protected:
  TestWorld world_{&dos::PosixHost()};
  ScratchDir scratch_;
};

std::string RandomDirFile(std::mt19937& random) {
  static const std::vector<std::string> names = {
      "A.ZIP",       "a.zip", "AB.ZIP", "ABC.TXT", "abc.zip", "ABCDEFGH.ZIP",
      "ABCDEFGH.ZI", "B.ZIP", "B",      "b.Zip",   "ZZ.ZIP",  "A"};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text;
  int lines = pick(30);
  for (int i = 0; i < lines; ++i) {
    std::string description(static_cast<size_t>(pick(70)), 'a');
    for (char& c : description) c = static_cast<char>('a' + pick(26));
    std::string line;
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        line = Entry(names[static_cast<size_t>(pick(static_cast<int>(names.size())))], description);
        break;
      case 3:
      case 4:
        line = More(description);
        break;
      case 5:
        line = pick(2) ? "" : "  A header line";
        break;
      case 6:
        line = Entry(names[0], description);
        line[31] = '|';
        break;
      default:
        line = std::string(150 + static_cast<size_t>(pick(60)), '=');
        break;
    }
    text += line;
    if (i + 1 < lines || pick(2)) text += pick(2) ? "\r\n" : "\n";
  }
  return text;
}

struct Outcome {
  std::vector<Report> reports;
  std::string comment;
  std::string name;
  int32_t not_found;  // added by this look-up
  bool operator==(const Outcome&) const = default;
};

Outcome LookUpOutcome(CommandRun& run, LookUp look_up, const std::string& path,
                      const char* dir_file) {
  char name[80] = {};
  std::memcpy(name, path.data(), path.size());
  int32_t not_found_before = run.context.counters.NotFound;
  ErrorCollector collector{run};
  look_up(run, name, dir_file);
  return Outcome{collector.reports, std::string(run.description.text, sizeof(run.description.text)),
                 name, run.context.counters.NotFound - not_found_before};
}

TEST_F(LookUpDifferentialTest, IndexAgreesWithRescan) {
  const std::vector<std::string> wanted = {
      "A.ZIP",        "a.ZIP",           "A",      "AB", "ABC",   "ABC.ZIP",
      "ABCDEFGH.ZIP", "ABCDEFGH.Z",      "B.ZIP",  "b",  "C.ZIP", "ZZ.ZIP",
      "C:\\X\\A.ZIP", "ABCDEFGHIJ.ZIPX", "C:\\X\\"};
  std::mt19937 random(20240601);
  for (int file = 0; file < 300; ++file) {
    std::string content = RandomDirFile(random);
    scratch_.Write("AREA.DIR", content);
    ResetDirFileIndex(world_.run.lookup);
    for (const std::string& path : wanted) {
      std::string trace = "file " + std::to_string(file);
      trace += ", " + path + ":\n";
      trace += content;
      SCOPED_TRACE(trace);
      Outcome rescan = LookUpOutcome(world_.run, &ProcessSingleZipFileByRescan, path, "AREA.DIR");
      Outcome indexed = LookUpOutcome(world_.run, &ProcessSingleZipFile, path, "AREA.DIR");
      ASSERT_EQ(indexed.reports, rescan.reports);
      ASSERT_EQ(indexed.comment, rescan.comment);
      ASSERT_EQ(indexed.name, rescan.name);
      ASSERT_EQ(indexed.not_found, rescan.not_found);
    }
  }
}

// Bytes that text mode and fgets treat specially: CR, Ctrl-Z, zero bytes,
// lines longer than one fgets part whose later part is an entry line, and
// many names that share a prefix, in no sorted order.
std::string HostileDirFile(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text;
  int lines = pick(200);
  for (int i = 0; i < lines; ++i) {
    std::string name = "A";  // built in steps: GCC 12 warns falsely on a + chain
    name += std::to_string(pick(30));
    name += ".ZIP";
    std::string description(static_cast<size_t>(pick(60)), static_cast<char>('a' + pick(26)));
    std::string line;
    switch (pick(9)) {
      case 0:
        line = std::string(static_cast<size_t>(178 + pick(5)), 'x') + Entry(name, description);
        if (pick(2)) line.insert(static_cast<size_t>(pick(100)), "\r");
        break;
      case 1:
        line = Entry(name, description);
        line[static_cast<size_t>(pick(14))] = pick(2) ? '\0' : '\r';
        break;
      case 2:
        line = pick(10) == 0 ? "\x1A" : "\r\r";
        break;
      case 3:
      case 4:
        line = More(description);
        break;
      default:
        line = Entry(name, description);
        break;
    }
    text += line + (pick(3) ? "\r\n" : "\n");
  }
  return text;
}

TEST_F(LookUpDifferentialTest, IndexAgreesWithRescanOnHostileFiles) {
  const std::vector<std::string> wanted = {"A",       "A1",    "A12",     "A12.ZIP", "A5.ZIP",
                                           "a29.zip", "A29.Z", "A3.ZIPX", "B.ZIP",   "A0.ZIP"};
  std::mt19937 random(19910301);
  for (int file = 0; file < 150; ++file) {
    std::string content = HostileDirFile(random);
    scratch_.Write("AREA.DIR", content);
    ResetDirFileIndex(world_.run.lookup);
    for (const std::string& path : wanted) {
      SCOPED_TRACE("file " + std::to_string(file) + ", " + path);
      Outcome rescan = LookUpOutcome(world_.run, &ProcessSingleZipFileByRescan, path, "AREA.DIR");
      Outcome indexed = LookUpOutcome(world_.run, &ProcessSingleZipFile, path, "AREA.DIR");
      ASSERT_EQ(indexed, rescan);
    }
  }
}

// Name fields that begin with bytes from 0x80 sort apart from the others when
// chars compare signed; the look-up must still find the first match.
TEST_F(LookUpDifferentialTest, IndexAgreesWithRescanOnHighBytes) {
  const std::string low_b = "\x81\x42.ZIP";  // 0x81, then "B.ZIP"
  const std::string content = Entry("A.ZIP", "First") + "\r\n" + Entry("\xF8X.ZIP", "High") +
                              "\r\n" + Entry("\xFF\xFF.ZIP", "Higher") + "\r\n" +
                              Entry("A.ZIP", "Second") + "\r\n" + Entry(low_b, "Low") + "\r\n" +
                              Entry("B.ZIP", "Bee") + "\r\n";
  scratch_.Write("AREA.DIR", content);
  ResetDirFileIndex(world_.run.lookup);
  for (const std::string& path :
       {std::string("A.ZIP"), std::string("B.ZIP"), std::string("\xF8X.ZIP"), std::string("\xFF"),
        low_b, std::string("C.ZIP")}) {
    SCOPED_TRACE(path);
    Outcome rescan = LookUpOutcome(world_.run, &ProcessSingleZipFileByRescan, path, "AREA.DIR");
    Outcome indexed = LookUpOutcome(world_.run, &ProcessSingleZipFile, path, "AREA.DIR");
    ASSERT_EQ(indexed, rescan);
  }
}

}  // namespace
}  // namespace quillmar
