#include "addzip/comment_rewriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_test_builder.h"
#include "platform/faulty_host.h"
#include "runstate/run_state.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

const std::string kOneEntry = BuildZip(Archive({TestEntry{}}));
const std::string kMarked = "an old description\r\n\xED";
const std::string kAd = "Call the Quillmar BBS!\r\n";

// One rewrite: the archive's tail (comment length field and the bytes after
// the end record) before and after, with the switches in force.
struct RewriteCase {
  const char* name;
  uint16_t old_length;
  std::string old_tail;
  int16_t kill;
  bool brag;
  std::string description;
  uint16_t new_length;
  std::string new_tail;
  int32_t added;
  Messages messages;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTest : public EngineTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteTest, RewritesTail) {
  const RewriteCase& c = GetParam();
  const std::string before = WithTail(kOneEntry, c.old_length, c.old_tail);
  PutArchive(before);
  rs.Kill = c.kill;
  rs.Brag = c.brag;
  std::strcpy(rs.BBSBrag, kAd.c_str());
  SetDescription(c.description.c_str());

  EXPECT_EQ(Step(), 1);

  EXPECT_EQ(ArchiveBytes(), WithTail(kOneEntry, c.new_length, c.new_tail));
  EXPECT_EQ(rs.Added, c.added);
  EXPECT_EQ(rs.TotalAdded, c.added);
  EXPECT_EQ(messages(), c.messages);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  // Refused archives are reported and not counted as processed.
  const bool processed = c.messages.empty() || c.messages[0] == "File already processed";
  EXPECT_EQ(rs.TotalProcessed, processed ? 1 : 0);
}

const std::string k20 = "twenty bytes of text";  // last byte not the marker
const std::string k100(100, 'x');
const std::string kJunk100 = std::string(5, 'c') + std::string(95, 'j');

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteTest,
    ::testing::Values(
        // The example: heading, 11 letters, CR, LF, marker.
        RewriteCase{"NoComment", 0, "", 0, false, kDescription, 46, Block(kDescription), 46, {}},
        RewriteCase{"OldCommentStaysInFront",
                    20,
                    k20,
                    0,
                    false,
                    kDescription,
                    66,
                    k20 + Block(kDescription),
                    46,
                    {}},
        RewriteCase{"AlreadyProcessed",
                    21,
                    kMarked,
                    0,
                    false,
                    kDescription,
                    21,
                    kMarked,
                    0,
                    {"File already processed"}},
        RewriteCase{"KillRemovesMarkedComment",
                    21,
                    kMarked,
                    1,
                    false,
                    kDescription,
                    46,
                    Block(kDescription),
                    46,
                    {}},
        RewriteCase{"KillRemovesLongerComment",
                    100,
                    k100,
                    1,
                    false,
                    kDescription,
                    46,
                    Block(kDescription),
                    46,
                    {}},
        RewriteCase{"KillRemovesShorterComment",
                    20,
                    k20,
                    1,
                    false,
                    kDescription,
                    46,
                    Block(kDescription),
                    46,
                    {}},
        RewriteCase{"EraseOnly", 100, k100, 127, false, kDescription, 0, "", -100, {}},
        RewriteCase{"EraseOnlyWithoutComment", 0, "", 127, false, kDescription, 0, "", 0, {}},
        RewriteCase{"AdvertisementFirst",
                    0,
                    "",
                    0,
                    true,
                    kDescription,
                    static_cast<uint16_t>(46 + kAd.size()),
                    Block(kDescription, kAd),
                    static_cast<int32_t>(46 + kAd.size()),
                    {}},
        RewriteCase{"EmptyDescription", 0, "", 0, false, "", 34, Block(""), 34, {}},
        // A length that claims more bytes than follow the end record: the
        // record is not the one readers find at the end; nothing is written,
        // whatever Kill says.
        RewriteCase{"EraseClaimsMoreThanFileHolds",
                    500,
                    "0123456789",
                    127,
                    false,
                    kDescription,
                    500,
                    "0123456789",
                    0,
                    {"Zipfile comment cut short"}},
        RewriteCase{"KillClaimsMoreThanFileHolds",
                    500,
                    "0123456789",
                    1,
                    false,
                    kDescription,
                    500,
                    "0123456789",
                    0,
                    {"Zipfile comment cut short"}},
        RewriteCase{"ClaimsMoreThanFileHoldsNoKill",
                    500,
                    "0123456789",
                    0,
                    false,
                    kDescription,
                    500,
                    "0123456789",
                    0,
                    {"Zipfile comment cut short"}},
        // Bytes after the comment belong to something else: left alone.
        RewriteCase{"KillWithBytesAfterComment",
                    5,
                    kJunk100,
                    1,
                    false,
                    kDescription,
                    5,
                    kJunk100,
                    0,
                    {"Bytes after Zipfile comment"}},
        RewriteCase{"AppendOverBytesAfterComment",
                    5,
                    "ccccc" + std::string(10, 'j'),
                    0,
                    false,
                    kDescription,
                    5,
                    "ccccc" + std::string(10, 'j'),
                    0,
                    {"Bytes after Zipfile comment"}},
        RewriteCase{"EraseWithBytesAfterComment",
                    5,
                    kJunk100,
                    127,
                    false,
                    kDescription,
                    5,
                    kJunk100,
                    0,
                    {"Bytes after Zipfile comment"}}),
    [](const ::testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, DescriptionEndsInCarriageReturnInItsBuffer) {
  PutArchive(kOneEntry);
  Step();
  EXPECT_STREQ(comment_, "ABCDEFGHIJK\r");
}

TEST_F(EngineTest, MarkedArchiveKeepsItsDescriptionBuffer) {
  PutArchive(WithTail(kOneEntry, 21, kMarked));
  Step();
  EXPECT_STREQ(comment_, kDescription);
}

TEST_F(EngineTest, CommentUpTo65535BytesIsWritten) {
  const std::string old(65535 - 46, 'o');
  PutArchive(WithTail(kOneEntry, static_cast<uint16_t>(old.size()), old));
  Step();
  EXPECT_EQ(ArchiveBytes(), WithTail(kOneEntry, 65535, old + Block(kDescription)));
  EXPECT_EQ(rs.Added, 46);
  EXPECT_TRUE(messages().empty());
}

TEST_F(EngineTest, CommentPast65535BytesIsRefusedAndArchiveKept) {
  const std::string old(65535 - 45, 'o');
  const std::string before = WithTail(kOneEntry, static_cast<uint16_t>(old.size()), old);
  PutArchive(before);
  Step();
  EXPECT_EQ(ArchiveBytes(), before);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  EXPECT_EQ(rs.Added, 0);
  EXPECT_EQ(messages(), Messages{"Comment would pass 65535 bytes"});
}

TEST_F(EngineTest, BlockHoldingEndSignatureIsRefused) {
  struct Case {
    const char* ad;
    const char* description;
  } cases[] = {{"", "see PK\x05\x06 here\n"}, {"ad PK\x05\x06 text\r\n", kDescription}};
  for (const Case& c : cases) {
    collector_.messages.clear();
    PutArchive(kOneEntry);
    rs.Brag = c.ad[0] != '\0';
    std::strcpy(rs.BBSBrag, c.ad);
    SetDescription(c.description);
    Step();
    EXPECT_EQ(ArchiveBytes(), kOneEntry) << c.description;
    EXPECT_EQ(messages(), Messages{"Comment text holds a ZIP end record signature"});
  }
}

TEST_F(EngineTest, EndRecordBodyCutShortIsReportedAndNotWritten) {
  const std::string cut = kOneEntry.substr(0, kOneEntry.size() - 5);
  PutArchive(cut);
  Step();
  EXPECT_EQ(ArchiveBytes(), cut);
  EXPECT_EQ(messages(), Messages{"Can't read ECDH"});
}

// The block goes out in one write. One that fails or stops short reports the
// piece it stopped in, as writes piece by piece would, and the archive is
// put back.
TEST_F(EngineTest, FailedBlockWriteNamesThePieceItStoppedIn) {
  struct Case {
    bool brag;
    const char* description;
    int64_t written;  // -1: the write fails
    const char* message;
  };
  constexpr int64_t kLengthBytes = 2;
  // With the advertisement: ad [0,24), heading [24,56), description [56,68),
  // LF 68, marker 69. Without, and no description: heading [0,32), LF 32,
  // marker 33.
  const Case cases[] = {
      {true, kDescription, -1, "Can't write Ad File"},
      {true, kDescription, 0, "Can't write Ad File"},
      {true, kDescription, 23, "Can't write Ad File"},
      {true, kDescription, 24, "Can't write Preamble"},
      {true, kDescription, 55, "Can't write Preamble"},
      {true, kDescription, 56, "Can't write new comment"},
      {true, kDescription, 67, "Can't write new comment"},
      {true, kDescription, 68, "Can't write Return Char"},
      {true, kDescription, 69, "Can't write marker"},
      {false, "", -1, "Can't write Preamble"},
      {false, "", 0, "Can't write Preamble"},
      {false, "", 32, "Can't write Return Char"},
      {false, "", 33, "Can't write marker"},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.brag) + " " + std::to_string(c.written);
    collector_.messages.clear();
    PutArchive(kOneEntry);
    rs.Brag = c.brag;
    std::strcpy(rs.BBSBrag, kAd.c_str());
    SetDescription(c.description);
    dos::FaultyHost faulty(&host_);
    dos::ScopedHost scope(&faulty);
    if (c.written < 0) {
      faulty.FailNth(dos::FaultyHost::kWrite, 1);
    } else {
      // The one write carries the new comment length before the block.
      faulty.ShortWriteNth(1, kLengthBytes + c.written);
    }
    Step();
    EXPECT_EQ(messages(), Messages{std::string(c.message) + "; archive left unchanged"}) << label;
    EXPECT_EQ(ArchiveBytes(), kOneEntry) << label;
    EXPECT_EQ(rs.Added, 0) << label;
  }
  // Half the length written: the end record's write failed.
  collector_.messages.clear();
  PutArchive(kOneEntry);
  dos::FaultyHost faulty(&host_);
  dos::ScopedHost scope(&faulty);
  faulty.ShortWriteNth(1, 1);
  Step();
  EXPECT_EQ(messages(), Messages{"Can't write new ECDH; archive left unchanged"});
  EXPECT_EQ(ArchiveBytes(), kOneEntry);
}

// The statistics line, from the counted entries and their dates.
struct ExtraCase {
  int32_t files;
  uint16_t newest;
  uint16_t oldest;
  const char* line;
};

TEST(BuildExtraStringTest, FormatsCountAndDates) {
  const ExtraCase cases[] = {
      {3, DosDate(1991, 3, 1), DosDate(1990, 12, 31),
       " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n"},
      {1, DosDate(1980, 1, 1), DosDate(1980, 1, 1),
       " ( 1 File(s), Newest: 01/01/80, Oldest: 01/01/80 )\r\n"},
      {2, DosDate(2000, 2, 29), DosDate(1999, 12, 31),
       " ( 2 File(s), Newest: 02/29/100, Oldest: 12/31/99 )\r\n"},
      {60000, DosDate(2001, 6, 15), DosDate(2001, 1, 2),
       " ( 60000 File(s), Newest: 06/15/101, Oldest: 01/02/101 )\r\n"},
      // No local entries: the starting values of the walk.
      {0, 0, 0xFFFF, " ( 0 File(s), Newest: 00/00/80, Oldest: 15/31/207 )\r\n"},
  };
  for (const ExtraCase& c : cases) {
    const EntryFigures figures{c.files, c.newest, c.oldest};
    char line[kExtraStringSize];
    BuildExtraString(figures, line);
    EXPECT_STREQ(line, c.line);
  }
  EXPECT_EQ(std::strlen(cases[0].line), 52u);
}

TEST(BuildExtraStringTest, CutsToItsBuffer) {
  const EntryFigures figures{-2147483647 - 1, 0, 0xFFFF};
  char line[16];
  BuildExtraString(figures, line, sizeof line);
  EXPECT_EQ(std::strlen(line), 15u);
}

TEST_F(EngineTest, ExtraLineFollowsDescription) {
  PutArchive(BuildZip(
      Archive({Entry("A", "a", DosDate(1991, 3, 1)), Entry("B", "b", DosDate(1990, 12, 31)),
               Entry("C", "c", DosDate(1991, 3, 1))})));
  const std::string before = ArchiveBytes();
  rs.Extra = 1;
  Step();
  const std::string line = " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n";
  EXPECT_EQ(ArchiveBytes(), WithTail(before, 46 + 52, Block(kDescription, "", line)));
  EXPECT_EQ(rs.Added, 46 + 52);
}

}  // namespace
}  // namespace quillmar::testing
