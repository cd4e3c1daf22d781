/*
 * Checks, byte by byte, what describing an archive does to its end record, its comment and any
 * bytes behind that comment. Most tests put a ZIP file in place, set the switches and the
 * description, run one step through the `EngineTest` fixture, and compare the file, the counted
 * size change and the messages with what is expected. Refusals and failed writes must leave the
 * archive as it was. The classifier of trailing bytes and the formatter of the statistics line are
 * called directly, from tables. The fixture collects messages across steps, so a loop that
 * compares them exactly in each pass clears them first.
 */
#include "addzip/comment_rewriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_test_builder.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

const std::string kOneEntry = BuildZip(Archive({TestEntry{}}));
// 18 letters and spaces, CR, LF and the marker 0xED: 21 bytes, the length stated wherever this
// text is used. The last byte is what makes the archive count as already processed.
const std::string kMarked = "an old description\r\n\xED";
// 24 bytes with its CR LF. The piece offsets in `FailedBlockWriteNamesThePieceItStoppedIn` are
// worked out from that length, so a longer or shorter text shifts that table.
const std::string kAd = "Call the Quillmar BBS!\r\n";

// One rewrite: the archive's tail (comment length field and the bytes after
// the end record) before and after, with the switches in force.
struct RewriteCase {
  const char* name;
  // The length written into the end record, not derived from `old_tail`, so the two can disagree:
  // 500 over a tail of 10 bytes is a comment cut short, 5 over a tail of 15 leaves 10 bytes behind
  // the comment.
  uint16_t old_length;
  std::string old_tail;
  // 0 keeps the old comment in front of the block, 1 replaces it with the block, 127 erases it and
  // writes no block.
  int16_t kill;
  bool brag;
  std::string description;
  uint16_t new_length;
  std::string new_tail;
  // Where a block is written this is the block's full size, whatever it replaced:
  // `KillRemovesLongerComment` goes from 100 bytes to 46 and still expects 46. Erasing counts the
  // bytes that went as a negative number, kept bytes included but padding left out: -6 for five
  // bytes and a line feed, -5 for five bytes and ten of padding. It is 0 when nothing was written.
  int32_t added;
  // Empty when the rewrite went through. The test also reads the first message to tell whether the
  // archive counts as processed.
  Messages messages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `RewriteCase`. Without it a failing case is shown as a dump of the struct's raw bytes instead of
// its name.
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through `WithParamInterface` because `EngineTest` already is a test
// fixture; `TestWithParam` would add a second `Test` base. The leading `::` is needed as well:
// inside `quillmar::testing` a plain `testing` names this namespace, not GoogleTest's.
class RewriteTest : public EngineTest, public ::testing::WithParamInterface<RewriteCase> {};

// Runs one case from the table. The step returns 1 for refused archives too, so the outcome shows
// in the bytes, the counters and the messages, not in the return value.
TEST_P(RewriteTest, RewritesTail) {
  const RewriteCase& c = GetParam();
  const std::string before = WithTail(kOneEntry, c.old_length, c.old_tail);
  PutArchive(before);
  world_.options().Kill = KillModeOf(c.kill);
  world_.options().Brag = c.brag;
  // Copied in even when `Brag` is off, so the cases without an advertisement also show that the
  // switch decides, not the presence of a text.
  std::strcpy(world_.options().BBSBrag, kAd.c_str());
  SetDescription(c.description.c_str());

  EXPECT_EQ(Step(), 1);

  EXPECT_EQ(ArchiveBytes(), WithTail(kOneEntry, c.new_length, c.new_tail));
  EXPECT_EQ(Added(), c.added);
  EXPECT_EQ(world_.counters().TotalAdded, c.added);
  EXPECT_EQ(messages(), c.messages);
  // Holds for rewritten archives as well as refused ones: the file keeps its old time although its
  // bytes and length change.
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  // Refused archives are reported and not counted as processed.
  const bool processed = c.messages.empty() || c.messages[0] == "File already processed";
  // An archive that already carries the marker still counts as processed although its message list
  // is not empty; the other messages in the table are refusals and leave the count at 0.
  EXPECT_EQ(world_.counters().TotalProcessed, processed ? 1 : 0);
}

// Shorter than the 46-byte block, so replacing it makes the file grow by 26 bytes. `k100` is
// longer, so replacing that one must also cut 54 bytes off the end.
const std::string k20 = "twenty bytes of text";  // last byte not the marker
const std::string k100(100, 'x');
// A comment of 5 bytes and a record of another archive behind it.
const std::string kJunk100 = std::string(5, 'c') + "PK\x03\x04" + std::string(91, 'j');
// CP/M padding: 0x1A and NUL bytes.
const std::string kFill10("\x1A\x1A\x1A\0\0\x1A\x1A\x1A\x1A\x1A", 10);
// Longer than the block, unlike `kFill10`: a tail of 5 + 100 bytes has to end at 5 + 46 = 51, so
// writing over the padding is not enough and the file must be cut.
const std::string kFill100(100, '\x1A');

// The lengths follow from the block's parts: a heading of 32 bytes, 12 for the description with
// its CR, one line feed and one marker make 46, and an empty description leaves 34. Text that
// stays in front is added to that: 20 + 46 = 66, or 5 + 1 + 46 = 52 when a stray line feed is
// taken into the comment. The case names become test names, so they must be unique and hold
// letters, digits or underscores.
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
        // CP/M padding after the comment is dropped: the block is written
        // where the comment ends and the file ends with it.
        RewriteCase{"PaddingDropped",
                    5,
                    "ccccc" + kFill10,
                    0,
                    false,
                    kDescription,
                    51,
                    "ccccc" + Block(kDescription),
                    46,
                    {}},
        RewriteCase{"PaddingLongerThanBlockDropped",
                    5,
                    "ccccc" + kFill100,
                    0,
                    false,
                    kDescription,
                    51,
                    "ccccc" + Block(kDescription),
                    46,
                    {}},
        RewriteCase{"KillDropsPadding",
                    5,
                    "ccccc" + kFill10,
                    1,
                    false,
                    kDescription,
                    46,
                    Block(kDescription),
                    46,
                    {}},
        // The file loses the comment and the padding; the comment counts.
        RewriteCase{
            "EraseDropsPadding", 5, "ccccc" + kFill10, 127, false, kDescription, 0, "", -5, {}},
        RewriteCase{"EraseRemovesKeptBytes", 5, "ccccc\n", 127, false, kDescription, 0, "", -6, {}},
        RewriteCase{"MarkedCommentBeforePadding",
                    21,
                    kMarked + kFill10,
                    0,
                    false,
                    kDescription,
                    21,
                    kMarked + kFill10,
                    0,
                    {"File already processed"}},
        // Other bytes without a record become part of the old comment.
        RewriteCase{"LineFeedKept",
                    5,
                    "ccccc\n",
                    0,
                    false,
                    kDescription,
                    52,
                    "ccccc\n" + Block(kDescription),
                    46,
                    {}},
        RewriteCase{"TagKeptAfterNoComment",
                    0,
                    "_TAF5_ARSENAL_CDROM_",
                    0,
                    false,
                    kDescription,
                    66,
                    "_TAF5_ARSENAL_CDROM_" + Block(kDescription),
                    46,
                    {}},
        RewriteCase{"KillRemovesKeptBytes",
                    5,
                    "ccccc\n",
                    1,
                    false,
                    kDescription,
                    46,
                    Block(kDescription),
                    46,
                    {}},
        // Bytes after the comment that hold a record belong to something
        // else (an archive nested or joined behind): left alone.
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
                    "ccccc" + std::string("PK\x01\x02") + std::string(10, 'j'),
                    0,
                    false,
                    kDescription,
                    5,
                    "ccccc" + std::string("PK\x01\x02") + std::string(10, 'j'),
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

// The table pins the order of the rules as well as the rules. A local header or a lone marker byte
// in a file of 1024 bytes (8 records of 128) is foreign, although so few bytes would pass as
// padding by size. 65536 NUL bytes are foreign although NUL is padding. Below that limit NUL and
// 0x1A are padding in any number, even in a file of 1001 bytes. Other bytes need both a file of
// whole records and a run under 128: 95 bytes at 12544 (98 records) are dropped, 18 bytes at 1409
// (11 records and one byte) are kept.
TEST(ClassifyTrailingBytesTest, TellsPaddingKeptAndForeignBytes) {
  const struct {
    const char* what;
    std::string bytes;
    long file_length;
    TrailingBytes expected;
  } cases[] = {
      {"nothing", "", 1000, TrailingBytes::kNone},
      {"0x1A and NUL", std::string("\x1A\0\x1A", 3), 1001, TrailingBytes::kPadding},
      {"881 NUL bytes", std::string(881, '\0'), 57344, TrailingBytes::kPadding},
      {"sector bytes in the last record", std::string(95, '\xE5'), 12544, TrailingBytes::kPadding},
      {"a whole record of sector bytes", std::string(128, '\xE5'), 12544, TrailingBytes::kKept},
      {"sector bytes, no whole records", std::string(18, '\xE5'), 1409, TrailingBytes::kKept},
      {"one line feed", "\n", 34177, TrailingBytes::kKept},
      {"a publisher's tag", "_TAF5_ARSENAL_CDROM_", 30803, TrailingBytes::kKept},
      {"a local header", std::string("\x1A\x1APK\x03\x04", 6), 1024, TrailingBytes::kForeign},
      {"a central header", "xPK\x01\x02", 1000, TrailingBytes::kForeign},
      {"an end record", "PK\x05\x06", 1000, TrailingBytes::kForeign},
      {"a ZIP64 end record", "PK\x06\x06", 1000, TrailingBytes::kForeign},
      {"a ZIP64 locator", "PK\x06\x07", 1000, TrailingBytes::kForeign},
      {"a data descriptor", "PK\x07\x08", 1000, TrailingBytes::kForeign},
      {"PK without a record", "PKZIP 2.04g", 1000, TrailingBytes::kKept},
      {"a block of ours, its length never written", "\r\n PCBoard File Description:\r\n\r\nX\r\xED",
       1000, TrailingBytes::kForeign},
      {"a single marker byte", "\xED", 1024, TrailingBytes::kForeign},
      {"more than a comment holds", std::string(65536, '\0'), 165536, TrailingBytes::kForeign},
  };
  for (const auto& c : cases) {
    // `what` names the failing row, since the bytes themselves may be unprintable or thousands
    // long.
    EXPECT_EQ(ClassifyTrailingBytes(c.bytes, c.file_length), c.expected) << c.what;
  }
}

// Sector bytes that fill the last 128-byte record of a file of whole records
// are dropped; a whole record more of them is kept in the comment. The
// report's note says which.
TEST_F(EngineTest, SectorBytesOfTheLastRecordAreDropped) {
  const std::string bare = WithTail(kOneEntry, 0, "");
  // Fills the file up to a multiple of 128: a bare archive of 140 bytes would get 116. The first
  // pass needs a bare size that is not itself a multiple of 128, because `fill` would then be a
  // whole record of 128 bytes, which is kept and not dropped.
  const size_t fill = 128 - bare.size() % 128;
  for (size_t extra : {size_t{0}, size_t{128}}) {
    SCOPED_TRACE(extra);
    const std::string sectors(fill + extra, '\xE5');
    PutArchive(bare + sectors);
    SetDescription(kDescription);
    ArchiveResult result;
    // Called directly instead of through `Step()` so that the test has the `ArchiveResult` and can
    // read its note.
    EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);
    // In the second pass the whole run is kept, the part that completes the record included: the
    // rule looks at the run as one and does not drop just its last part.
    const std::string kept = extra == 0 ? "" : sectors;
    EXPECT_EQ(ArchiveBytes(), WithTail(kOneEntry, static_cast<uint16_t>(kept.size() + 46),
                                       kept + Block(kDescription)));
    EXPECT_EQ(result.note, extra == 0 ? "CP/M padding dropped" : "trailing bytes kept in comment");
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
  }
  // Dropping or keeping such bytes is told in the note alone. The messages were not cleared
  // between the passes, so this covers both.
  EXPECT_TRUE(messages().empty());
}

// An update replaces the block up to the end of the file: an archive with
// bytes behind its marked comment is left as it is.
TEST_F(EngineTest, UpdateLeavesBytesBehindAMarkedComment) {
  // One run that a plain rewrite would drop as padding and one that it would keep. With `Update`
  // on, both are refused, and the marked comment does not lead to "File already processed" as it
  // does without the switch.
  for (const std::string& behind : {kFill10, std::string("_TAF5_ARSENAL_CDROM_")}) {
    collector_.messages.clear();
    const std::string before = WithTail(kOneEntry, 21, kMarked + behind);
    PutArchive(before);
    world_.options().Update = 1;
    SetDescription(kDescription);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(ArchiveBytes(), before);
    EXPECT_EQ(messages(), Messages{"Bytes after Zipfile comment"});
  }
}

// Kept bytes count toward the 65,535 bytes a comment holds.
TEST_F(EngineTest, KeptBytesThatLeaveNoRoomForTheBlockAreRefused) {
  // The stated length is 0, so the block would fit if that alone were counted. With the kept bytes
  // the comment would need 65500 + 46 = 65546. The run stays under 65536 bytes, so it is refused
  // for lack of room and not as foreign.
  const std::string before = WithTail(kOneEntry, 0, std::string(65500, 't'));
  PutArchive(before);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ArchiveBytes(), before);
  EXPECT_EQ(messages(), Messages{"Comment would pass 65535 bytes"});
}

// The CR is put into the caller's own buffer, over the last byte of the description, and not just
// into the block. Whoever uses that buffer after a rewrite sees the changed byte.
TEST_F(EngineTest, DescriptionEndsInCarriageReturnInItsBuffer) {
  PutArchive(kOneEntry);
  Step();
  EXPECT_STREQ(comment_, "ABCDEFGHIJK\r");
}

// The counterpart: an archive found to be marked is left before the description is touched, so the
// buffer still holds its original last byte.
TEST_F(EngineTest, MarkedArchiveKeepsItsDescriptionBuffer) {
  PutArchive(WithTail(kOneEntry, 21, kMarked));
  Step();
  EXPECT_STREQ(comment_, kDescription);
}

// The largest comment a 16-bit length can state: 65489 old bytes and a block of 46 make exactly
// 65535.
TEST_F(EngineTest, CommentUpTo65535BytesIsWritten) {
  const std::string old(65535 - 46, 'o');
  PutArchive(WithTail(kOneEntry, static_cast<uint16_t>(old.size()), old));
  Step();
  EXPECT_EQ(ArchiveBytes(), WithTail(kOneEntry, 65535, old + Block(kDescription)));
  EXPECT_EQ(Added(), 46);
  EXPECT_TRUE(messages().empty());
}

// One byte more than the test above: 65490 + 46 = 65536, which would wrap to 0 in the 16-bit
// length field. The refusal has to come before any write, so the bytes and the file time are
// unchanged.
TEST_F(EngineTest, CommentPast65535BytesIsRefusedAndArchiveKept) {
  const std::string old(65535 - 45, 'o');
  const std::string before = WithTail(kOneEntry, static_cast<uint16_t>(old.size()), old);
  PutArchive(before);
  Step();
  EXPECT_EQ(ArchiveBytes(), before);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  EXPECT_EQ(Added(), 0);
  EXPECT_EQ(messages(), Messages{"Comment would pass 65535 bytes"});
}

// Readers find the end record by searching backwards from the end of the file, so its signature
// inside the comment could be taken for the record itself. The description and the advertisement
// are tried in turn, each with the other one free of the signature.
TEST_F(EngineTest, BlockHoldingEndSignatureIsRefused) {
  struct Case {
    const char* ad;
    const char* description;
  } cases[] = {{"", "see PK\x05\x06 here\n"}, {"ad PK\x05\x06 text\r\n", kDescription}};
  for (const Case& c : cases) {
    collector_.messages.clear();
    PutArchive(kOneEntry);
    world_.options().Brag = c.ad[0] != '\0';
    std::strcpy(world_.options().BBSBrag, c.ad);
    SetDescription(c.description);
    Step();
    EXPECT_EQ(ArchiveBytes(), kOneEntry) << c.description;
    EXPECT_EQ(messages(), Messages{"Comment text holds a ZIP end record signature"});
  }
}

TEST_F(EngineTest, EndRecordBodyCutShortIsReportedAndNotWritten) {
  // The end record is 22 bytes, a signature of 4 and a body of 18. Cutting 5 leaves the signature
  // to be found but just 13 bytes of the body.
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
    // Counts bytes of the block, without the length field in front of it. At 24 the advertisement
    // is complete and the heading has not begun, so the heading's message is due; at 23 it is
    // still the advertisement's. 0 means that the length alone went out.
    int64_t written;  // -1: the write fails
    const char* message;
  };
  // The size of the end record's comment length field, which goes out in the same write ahead of
  // the block.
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
    world_.options().Brag = c.brag;
    std::strcpy(world_.options().BBSBrag, kAd.c_str());
    SetDescription(c.description);
    // A new host for each case starts the count of writes again. It is declared before `scope`, so
    // it is destroyed after it and the run does not keep a host that is gone.
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    if (c.written < 0) {
      faulty.FailNth(dos::FaultyHost::kWrite, 1);
    } else {
      // The one write carries the new comment length before the block.
      faulty.ShortWriteNth(1, kLengthBytes + c.written);
    }
    Step();
    EXPECT_EQ(messages(), Messages{std::string(c.message) + "; archive left unchanged"}) << label;
    EXPECT_EQ(ArchiveBytes(), kOneEntry) << label;
    EXPECT_EQ(Added(), 0) << label;
  }
  // Half the length written: the end record's write failed.
  collector_.messages.clear();
  PutArchive(kOneEntry);
  dos::FaultyHost faulty(&host_);
  ScopedRunHost scope(world_, &faulty);
  // One byte is less than `kLengthBytes`, so no piece of the block was reached and the message
  // names the end record instead of a piece.
  faulty.ShortWriteNth(1, 1);
  Step();
  EXPECT_EQ(messages(), Messages{"Can't write new ECDH; archive left unchanged"});
  EXPECT_EQ(ArchiveBytes(), kOneEntry);
}

// The statistics line, from the counted entries and their dates.
struct ExtraCase {
  int32_t files;
  // A packed DOS date, like `oldest`: years since 1980 in 7 bits, then month and day, so 2107 is
  // the last year it can hold.
  uint16_t newest;
  uint16_t oldest;
  const char* line;
};

// The printed year is the full year modulo 100: 2024 gives 24, 2100 gives 00 and 2107 gives 07. A
// count of 60000 must print as such, though it would turn negative in a signed 16-bit integer. In
// the first row without entries, 0 and 0xFFFF are no calendar dates (months 0 and 15), so the
// count has to be looked at before the dates.
TEST(BuildExtraStringTest, FormatsCountAndDates) {
  const ExtraCase cases[] = {
      // 1980-1999: the years since 1900, two digits.
      {3, DosDate(1991, 3, 1), DosDate(1990, 12, 31),
       " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n"},
      {1, DosDate(1980, 1, 1), DosDate(1980, 1, 1),
       " ( 1 File(s), Newest: 01/01/80, Oldest: 01/01/80 )\r\n"},
      // From 2000 on: two digits as well, never 100 or 124.
      {2, DosDate(2000, 2, 29), DosDate(1999, 12, 31),
       " ( 2 File(s), Newest: 02/29/00, Oldest: 12/31/99 )\r\n"},
      {60000, DosDate(2001, 6, 15), DosDate(2001, 1, 2),
       " ( 60000 File(s), Newest: 06/15/01, Oldest: 01/02/01 )\r\n"},
      {4, DosDate(2024, 2, 29), DosDate(2019, 11, 30),
       " ( 4 File(s), Newest: 02/29/24, Oldest: 11/30/19 )\r\n"},
      {1, DosDate(2099, 12, 31), DosDate(2099, 12, 31),
       " ( 1 File(s), Newest: 12/31/99, Oldest: 12/31/99 )\r\n"},
      {1, DosDate(2107, 12, 31), DosDate(2100, 1, 1),
       " ( 1 File(s), Newest: 12/31/07, Oldest: 01/01/00 )\r\n"},
      // No entries: no dates to tell, whatever the figures hold.
      {0, 0, 0xFFFF, " ( 0 File(s) )\r\n"},
      {0, DosDate(2024, 2, 29), DosDate(2024, 2, 29), " ( 0 File(s) )\r\n"},
  };
  for (const ExtraCase& c : cases) {
    const EntryFigures figures{c.files, c.newest, c.oldest};
    char line[kExtraStringSize];
    BuildExtraString(figures, line);
    EXPECT_STREQ(line, c.line);
  }
  // Ties the table to `ExtraLineFollowsDescription`, which uses the same line and counts 52 bytes
  // for it.
  EXPECT_EQ(std::strlen(cases[0].line), 52u);
}

TEST(BuildExtraStringTest, CutsToItsBuffer) {
  // The smallest 32-bit value, whose 11 characters make for the longest count. It is written as a
  // subtraction because 2147483648 by itself does not fit a 32-bit `int`.
  const EntryFigures figures{-2147483647 - 1, 0, 0xFFFF};
  char line[16];
  BuildExtraString(figures, line, sizeof line);
  // 15 characters and the terminating NUL fill the 16 bytes, so a line that is cut still ends in a
  // NUL inside its buffer.
  EXPECT_EQ(std::strlen(line), 15u);
}

// The oldest date belongs to the middle entry, so taking the dates from the first and last entries
// would give the wrong line. The line stands between the line feed and the marker, which stays the
// last byte, and its 52 bytes count toward both the comment length and the added size: 46 + 52 =
// 98.
TEST_F(EngineTest, ExtraLineFollowsDescription) {
  PutArchive(BuildZip(
      Archive({Entry("A", "a", DosDate(1991, 3, 1)), Entry("B", "b", DosDate(1990, 12, 31)),
               Entry("C", "c", DosDate(1991, 3, 1))})));
  const std::string before = ArchiveBytes();
  world_.options().Extra = 1;
  Step();
  const std::string line = " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n";
  EXPECT_EQ(ArchiveBytes(), WithTail(before, 46 + 52, Block(kDescription, "", line)));
  EXPECT_EQ(Added(), 46 + 52);
}

}  // namespace
}  // namespace quillmar::testing
