/*
 * Checks the master list reader on lists built byte by byte in a scratch directory, with the real
 * host and with one that fails chosen reads. Record lays out the 96 bytes; Results writes them to
 * LIST.LST, opens it and gathers what FindSubjectInfo returns. The tests of the whole walk call
 * ProcessMasterListFile instead and compare, in order, what an ErrorCollector gathered. File names
 * are relative, which works because ScratchDir is the current directory.
 */
#include "quillmar/master_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_stream.h"
#include "host/host.h"
#include "quillmar/listing_test_util.h"
#include "testhost/faulty_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One 96-byte record; each field is zero-filled behind its text unless the
// text fills it.
std::string Record(const std::string& dir_file, const std::string& files,
                   const std::string& area = "An area", char end = 1) {
  // Fields start at 0, 30 and 60, the end byte is at 95. Each replace puts in as many bytes as it
  // takes out, so the size stays 96; a 40-byte name is cut to 30 and leaves no zero behind it.
  std::string record(96, '\0');
  record.replace(0, std::min<size_t>(dir_file.size(), 30), dir_file.substr(0, 30));
  record.replace(30, std::min<size_t>(files.size(), 30), files.substr(0, 30));
  record.replace(60, std::min<size_t>(area.size(), 35), area.substr(0, 35));
  record[95] = end;
  return record;
}

// An entry line with its line break.
std::string EntryLine(const std::string& name, const std::string& text) {
  return Entry(name, text) + "\r\n";
}

// list_ outlives a call of Results, so a test can look at the last record afterwards. OpenListFile
// renews the name, the count and the stream but not SubInfo, whose bytes carry over into the next
// list.
class MasterListTest : public ::testing::Test {
 protected:
  TestWorld world_{&dos::PosixHost()};
  ListFile list_;

  // FindSubjectInfo's results over a list holding `bytes`, up to the first 0.
  std::vector<int> Results(const std::string& bytes) {
    scratch_.Write("LIST.LST", bytes);
    EXPECT_EQ(OpenListFile(world_.context().errors, "LIST.LST", &list_), 1);
    std::vector<int> results;
    int result;
    do {
      result = FindSubjectInfo(world_.context().errors, list_);
      // The limit of 10 ends the loop even if the reader never returns 0.
      results.push_back(result);
    } while (result != 0 && results.size() < 10);
    dos::fclose(list_.stream);
    return results;
  }

  ScratchDir scratch_;
};

TEST_F(MasterListTest, ValidityTest) {
  struct Case {
    const char* what;
    std::string record;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"end byte 1", Record("AREA1.DIR", "AREA1/", "", 1), true},
      {"end byte 0, two drive letters", Record("C:\\PCB\\DIR5", "D:\\FILES\\", "", 0), true},
      {"end byte 2, two drive letters", Record("C:\\PCB\\DIR5", "D:\\FILES\\", "", 2), true},
      {"end byte 0, no drive for the DIR file", Record("PCB\\DIR5", "D:\\FILES\\", "", 0), false},
      {"end byte 0, no drive for the files", Record("C:\\PCB\\DIR5", "FILES\\", "", 0), false},
      {"end byte 0, colon not second", Record("CC:\\DIR5", "D:\\FILES\\", "", 0), false},
      {"all zero", std::string(96, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorCollector collector{world_.run};
    if (c.valid) {
      EXPECT_THAT(Results(c.record), ElementsAre(kValidRecord, 0));
      EXPECT_THAT(collector.messages, IsEmpty());
    } else {
      // A reader that skipped the bad record instead of ending there would return 95 for NEXT.DIR,
      // and the single 0 would not match.
      EXPECT_THAT(Results(c.record + Record("NEXT.DIR", "NEXT/")), ElementsAre(0));
      EXPECT_THAT(collector.messages, ElementsAre("Invalid Record, ListFile"));
    }
  }
}

TEST_F(MasterListTest, ShortTails) {
  ErrorCollector collector{world_.run};
  EXPECT_THAT(Results(""), ElementsAre(0));
  // 94 bytes are one short of the 95-byte body, so the tail ends the list without a message.
  EXPECT_THAT(Results(Record("A.DIR", "A/") + std::string(94, 'x')), ElementsAre(kValidRecord, 0));
  EXPECT_THAT(collector.messages, IsEmpty());

  // A tail of 95 bytes takes the end byte of the record before it.
  EXPECT_THAT(Results(Record("A.DIR", "A/", "", 1) + Record("B.DIR", "B/").substr(0, 95)),
              ElementsAre(kValidRecord, kValidRecord, 0));
  list_ = ListFile{};  // a list read afresh has no record before it
  // SubInfo is zero again, so the end byte counts as 0, and "B.DIR" has '.' where a drive path has
  // ':'.
  EXPECT_THAT(Results(Record("B.DIR", "B/").substr(0, 95)), ElementsAre(0));
  EXPECT_THAT(collector.messages, ElementsAre("Invalid Record, ListFile"));
}

TEST_F(MasterListTest, StringsAreCutAt29_29And34) {
  std::string full(40, 'x');
  // With each field full there is no zero between them; only the cuts at bytes 29, 59 and 94 end
  // the strings. The read that finds the end of the list delivers nothing, so the record is still
  // in SubInfo.
  Results(Record(full, full, full, 1));
  EXPECT_EQ(std::string(list_.SubInfo.CommentFileLocation()), std::string(29, 'x'));
  EXPECT_EQ(std::string(list_.SubInfo.LocationOfFiles()), std::string(29, 'x'));
  EXPECT_EQ(std::string(list_.SubInfo.SubjectArea()), std::string(34, 'x'));
}

TEST_F(MasterListTest, RecordsAreReadInBinary) {
  // CR bytes and a Ctrl-Z inside a record are data, not line ends.
  std::string area = "Area\r\n\x1a";
  // Dropping the CR or stopping at the Ctrl-Z would keep the second record from being read whole
  // from byte 96, so finding B.DIR proves both bytes were kept.
  Results(Record("C:\\A.DIR", "C:\\A\\", area, 1) + Record("C:\\B.DIR", "C:\\B\\"));
  EXPECT_EQ(std::string(list_.SubInfo.CommentFileLocation()), "C:\\B.DIR");
}

TEST_F(MasterListTest, ProcessesEveryValidRecordInOrder) {
  scratch_.Write("AREA1.DIR", EntryLine("ONE.TXT", "First"));
  scratch_.Write("AREA2.DIR", EntryLine("TWO.TXT", "Second") + EntryLine("GONE.ZIP", "Missing"));
  // The DIR file missing in the middle is reported, but the walk goes on to AREA2.
  scratch_.Write("LIST.LST", Record("AREA1.DIR", "AREA1/") + Record("NOSUCH.DIR", "X/") +
                                 Record("AREA2.DIR", "AREA2/"));
  ErrorCollector collector{world_.run};
  ProcessMasterListFile(world_.run, "LIST.LST");
  EXPECT_THAT(collector.reports, ElementsAre(Report{"Skipping: ONE.TXT     ", "First\n"},
                                             Report{"Can't open NOSUCH.DIR", "First\n"},
                                             Report{"Skipping: TWO.TXT     ", "Second\n"},
                                             Report{"Can't open GONE.ZIP    \n", "Missing\n"}));
}

TEST_F(MasterListTest, InvalidRecordEndsTheList) {
  scratch_.Write("AREA1.DIR", EntryLine("ONE.TXT", "First"));
  // The second record has end byte 0 and no drive letters. The third is valid, yet ONE.TXT is
  // reported just once because the walk never gets to it.
  scratch_.Write("LIST.LST", Record("AREA1.DIR", "AREA1/") + Record("AREA1.DIR", "AREA1/", "", 0) +
                                 Record("AREA1.DIR", "AREA1/"));
  ErrorCollector collector{world_.run};
  ProcessMasterListFile(world_.run, "LIST.LST");
  EXPECT_THAT(collector.messages,
              ElementsAre("Skipping: ONE.TXT     ", "Invalid Record, ListFile"));
}

TEST_F(MasterListTest, TrailingBlanksOfAPathAreIgnoredWhenItIsOpened) {
  scratch_.Write("AREA1.DIR", EntryLine("ONE.TXT", "First"));
  // The file on disk has no blanks in its name, so the entry is reported only if the padded name
  // still opens it.
  scratch_.Write("LIST.LST", Record("AREA1.DIR      ", "AREA1/      "));
  ErrorCollector collector{world_.run};
  ProcessMasterListFile(world_.run, "LIST.LST");
  EXPECT_THAT(collector.messages, ElementsAre("Skipping: ONE.TXT     "));
}

TEST_F(MasterListTest, EmptyAndMissingLists) {
  ErrorCollector collector{world_.run};
  scratch_.Write("EMPTY.LST", "");
  ProcessMasterListFile(world_.run, "EMPTY.LST");
  EXPECT_THAT(collector.messages, IsEmpty());
  ProcessMasterListFile(world_.run, "NOSUCH.LST");
  // Writing a file below DIR.LST makes DIR.LST itself a directory.
  scratch_.Write("DIR.LST/inside", "");
  ProcessMasterListFile(world_.run, "DIR.LST");
  EXPECT_THAT(collector.messages,
              ElementsAre("Can't open NOSUCH.LST", "Not a regular file: DIR.LST"));
}

// A failed read ends the list and is said; the record it cut (its body or
// its end byte) is not used. Each record is read as 95 bytes, then 1.
TEST_F(MasterListTest, ReadErrorIsSaidAndTheCutRecordNotUsed) {
  struct Case {
    int failing_read;
    std::vector<int> results;
  };
  const Case cases[] = {
      {1, {0}},                // the first record's body
      {2, {0}},                // its end byte
      {3, {kValidRecord, 0}},  // the second record's body
      {4, {kValidRecord, 0}},  // its end byte
  };
  const std::string list = Record("ONE.DIR", "ONE/") + Record("TWO.DIR", "TWO/");
  dos::FaultyHost faulty(&dos::PosixHost());
  // Declared after `faulty`, so it is destroyed first, while the host it refers to still exists.
  ScopedRunHost scope(world_, &faulty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing_read);
    faulty.Disarm();
    faulty.FailNth(dos::FaultyHost::kRead, c.failing_read);
    ErrorCollector collector{world_.run};
    EXPECT_EQ(Results(list), c.results);
    EXPECT_THAT(collector.messages, ElementsAre("Can't read LIST.LST"));
  }
  // The same list without a fault gives both records, so the results above come from the failed
  // reads and not from the data.
  faulty.Disarm();
  ErrorCollector collector{world_.run};
  EXPECT_THAT(Results(list), ElementsAre(kValidRecord, kValidRecord, 0));
  EXPECT_THAT(collector.messages, IsEmpty());
}

}  // namespace
}  // namespace quillmar
