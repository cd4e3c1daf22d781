/*
 * Tests the search for the program's own block in a marked comment, then the update that relies on
 * it. The first table feeds FindOwnBlock plain strings and checks an offset or a reason. The
 * second table puts an archive with the old comment in place, runs AddCmtToZip with Update set,
 * and compares the whole archive, the messages, the counters and the reported outcome. It runs
 * twice: once for the result itself, and once to check that a dry run reports the same as the real
 * run after it.
 */
#include "addzip/own_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_test_builder.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

// The archive the update cases share. WithTail gives it a comment, so the cases differ in the
// comment and the switches alone.
const std::string kOneEntry = BuildZip(Archive({TestEntry{}}));
// The lengths matter for the offsets below: kAd has 24 bytes, kOtherAd 20 and kAuthor 26. With
// kAuthor + kAd before the block the heading stands at 50, and stepping back over kAd gives the
// start 26. With kOtherAd the heading stands at 46, the 24 bytes before it differ from kAd, and
// the start stays 46.
const std::string kAd = "Call the Quillmar BBS!\r\n";
const std::string kOtherAd = "Call the Other BBS\r\n";
const std::string kAuthor = "Author's own zip -z text\r\n";
// A filler for the cases that expect a reason; the test doesn't compare the start there.
constexpr size_t kNotFound = 9999;

struct FindCase {
  const char* name;
  std::string comment;
  std::string advertisement;
  size_t start;  // kNotFound when the block cannot be told
  const char* unclear;
};

// googletest finds this by its name and prints a failing case with it, instead of dumping the
// bytes of the struct.
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class FindOwnBlockTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOwnBlockTest, FindsStartOrSaysWhy) {
  const FindCase& c = GetParam();
  const OwnBlock found = FindOwnBlock(c.comment, kPreamble, c.advertisement);
  if (c.unclear == nullptr) {
    // The streamed text is evaluated only when the check fails, and then the pointer isn't null.
    EXPECT_EQ(found.unclear, nullptr) << found.unclear;
    EXPECT_EQ(found.start, c.start);
  } else {
    // Compares the text, not the pointer: the reasons are constexpr arrays in a header, so every
    // source file that includes it has its own copy at its own address.
    EXPECT_STREQ(found.unclear, c.unclear);
  }
}

const std::string kBlock = Block("ABC\n");

// In LastHeadingIsOurs the 8 is the length of "quoted\r\n", and the -1 takes off the terminating
// zero that sizeof counts. In BytesAfterOurMarker the last byte is a marker too, but the block's
// own marker then lies between heading and end, which makes the block unclear.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindOwnBlockTest,
    ::testing::Values(
        FindCase{"BlockAlone", kBlock, "", 0, nullptr},
        FindCase{"AfterAuthorText", kAuthor + kBlock, "", kAuthor.size(), nullptr},
        FindCase{"AdvertisementOfThisRunBelongs", kAuthor + kAd + kBlock, kAd, kAuthor.size(),
                 nullptr},
        // An advertisement that is not this run's is no part of the block.
        FindCase{"OtherAdvertisementStays", kAuthor + kOtherAd + kBlock, kAd,
                 kAuthor.size() + kOtherAd.size(), nullptr},
        FindCase{"AdvertisementOffNow", kAd + kBlock, "", kAd.size(), nullptr},
        FindCase{"EmptyDescription", Block(""), "", 0, nullptr},
        FindCase{"WithStatisticsLine", kAuthor + Block("ABC\n", "", " ( 1 File(s) )\r\n"), "",
                 kAuthor.size(), nullptr},
        // The author quoted a heading; ours is the last one.
        FindCase{"LastHeadingIsOurs", std::string(kPreamble) + "quoted\r\n" + kBlock, "",
                 sizeof kPreamble - 1 + 8, nullptr},
        FindCase{"NoHeading", "some other program's text\xED", "", kNotFound, kNoOwnHeading},
        FindCase{"OnlyTheMarker", "\xED", "", kNotFound, kNoOwnHeading},
        FindCase{"HeadingWithoutLineFeed", std::string(kPreamble) + "ABC\xED", "", kNotFound,
                 kBytesAfterMarker},
        // Something marked was appended behind our block.
        FindCase{"BytesAfterOurMarker", kBlock + "appended\r\n\xED", "", kNotFound,
                 kBytesAfterMarker}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

// One update of an archive whose comment is `old_comment`: the comment
// afterwards, the change of its size, the messages, the report's outcome.
struct UpdateCase {
  const char* name;
  std::string old_comment;
  // Goes through KillModeOf. With 0 the old comment is kept apart from the block replaced; the
  // case with 1 expects the author's text to be gone as well.
  int16_t kill;
  bool brag;
  std::string description;
  std::string new_comment;
  Messages messages;
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class UpdateTest : public EngineTest, public ::testing::WithParamInterface<UpdateCase> {
 protected:
  void Prepare(const UpdateCase& c) {
    PutArchive(WithTail(kOneEntry, static_cast<uint16_t>(c.old_comment.size()), c.old_comment));
    world_.options().Update = 1;
    world_.options().Kill = KillModeOf(c.kill);
    world_.options().Brag = c.brag;
    // Set in every case, also with Brag off, so that the switch and not the text decides whether
    // the advertisement is written.
    std::strcpy(world_.options().BBSBrag, kAd.c_str());
    SetDescription(c.description.c_str());
  }
};

TEST_P(UpdateTest, ReplacesOnlyOwnBlock) {
  const UpdateCase& c = GetParam();
  Prepare(c);
  ArchiveResult result;
  // The return value is 1 for refused archives too; what happened to the archive is told by the
  // outcome and the messages.
  EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);

  // Compares the complete file, so a changed entry, a wrong comment length or bytes left behind a
  // shortened comment would all show.
  EXPECT_EQ(ArchiveBytes(),
            WithTail(kOneEntry, static_cast<uint16_t>(c.new_comment.size()), c.new_comment));
  // Signed, because a shorter block gives a negative change. Refused and already processed
  // archives keep their comment, so 0 is expected for them.
  const int32_t difference =
      static_cast<int32_t>(c.new_comment.size()) - static_cast<int32_t>(c.old_comment.size());
  if (c.kill == 0) {
    EXPECT_EQ(result.added, difference);
  }
  EXPECT_EQ(messages(), c.messages);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  const bool changed = c.new_comment != c.old_comment;
  // An archive already processed also leaves a message, but it counts as processed; any other
  // first message in the table is a refusal and leaves the counter at 0.
  const bool refused = !c.messages.empty() && c.messages[0] != "File already processed";
  EXPECT_EQ(world_.counters().TotalProcessed, refused ? 0 : 1);
  if (refused) {
    EXPECT_EQ(result.outcome, ArchiveOutcome::kRefused);
  } else if (!changed) {
    EXPECT_EQ(result.outcome, ArchiveOutcome::kAlreadyProcessed);
  } else {
    // back() needs a comment that isn't empty. kUpdated is expected only for a marked comment
    // without Kill: kAuthor + kOld gives kUpdated, while kAuthor alone, or kAuthor + kOld with
    // Kill, gives kDescribed.
    const bool marked = !c.old_comment.empty() && c.old_comment.back() == '\xED';
    EXPECT_EQ(result.outcome,
              c.kill != 0 || !marked ? ArchiveOutcome::kDescribed : ArchiveOutcome::kUpdated);
  }
}

// A dry run judges as the real run does and writes nothing.
TEST_P(UpdateTest, DryRunWritesNothingAndSaysTheSame) {
  const UpdateCase& c = GetParam();
  Prepare(c);
  // The dry run has to come first. After a real run the archive would hold the new block, and the
  // second run would answer "File already processed" instead of judging the old comment.
  world_.options().DryRun = 1;
  const std::string before = ArchiveBytes();
  ArchiveResult dry;
  EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &dry), 1);
  EXPECT_EQ(ArchiveBytes(), before);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  const Messages dry_messages = messages();

  // Drops the dry run's messages, copied above, so that the last comparison sees those of the real
  // run alone.
  collector_.messages.clear();
  world_.options().DryRun = 0;
  // Sets the text again, so that both runs start from the same description whatever the first did
  // with the buffer.
  SetDescription(c.description.c_str());
  ArchiveResult real;
  EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &real), 1);
  EXPECT_EQ(dry.outcome, real.outcome);
  EXPECT_EQ(dry.added, real.added);
  EXPECT_EQ(dry_messages, messages());
}

const std::string kOld = Block("OLD TEXT\n");
const std::string kNew = Block(kDescription);
// 43 bytes against the 9 of "OLD TEXT\n". In PassingTheLimitRefused the 65480 letters and these 43
// bytes make 65523, which leaves 12 of the 65535 bytes for the rest of the block.
const std::string kLonger = "A much longer description than the old one\n";

// In OtherAdvertisementKept the heading stands at 20, less than the 24 bytes of kAd, so the search
// can't step back and the foreign line stays. For both descriptions with a marker byte
// FindOwnBlock alone would answer kBytesAfterMarker; the unchanged one must therefore be
// recognized without relying on that answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateTest,
    ::testing::Values(
        UpdateCase{"SameBlockIsAlready",
                   kAuthor + kNew,
                   0,
                   false,
                   kDescription,
                   kAuthor + kNew,
                   {"File already processed"}},
        UpdateCase{
            "ChangedBlockReplaced", kAuthor + kOld, 0, false, kDescription, kAuthor + kNew, {}},
        UpdateCase{"ShorterBlockCutsArchive",
                   kAuthor + Block(kLonger),
                   0,
                   false,
                   kDescription,
                   kAuthor + kNew,
                   {}},
        UpdateCase{"LongerBlockGrowsArchive",
                   kAuthor + kOld,
                   0,
                   false,
                   kLonger,
                   kAuthor + Block(kLonger),
                   {}},
        UpdateCase{"AdvertisementStandsOnce",
                   kAuthor + Block("OLD TEXT\n", kAd),
                   0,
                   true,
                   kDescription,
                   kAuthor + Block(kDescription, kAd),
                   {}},
        UpdateCase{"SameWithAdvertisementIsAlready",
                   kAuthor + Block(kDescription, kAd),
                   0,
                   true,
                   kDescription,
                   kAuthor + Block(kDescription, kAd),
                   {"File already processed"}},
        UpdateCase{"AdvertisementAddedNow",
                   kAuthor + kOld,
                   0,
                   true,
                   kDescription,
                   kAuthor + Block(kDescription, kAd),
                   {}},
        UpdateCase{"OtherAdvertisementKept",
                   kOtherAd + kOld,
                   0,
                   true,
                   kDescription,
                   kOtherAd + Block(kDescription, kAd),
                   {}},
        UpdateCase{"NoBlockOfOursLeftAlone",
                   kAuthor + "\xED",
                   0,
                   false,
                   kDescription,
                   kAuthor + "\xED",
                   {kNoOwnHeading}},
        UpdateCase{"AppendedAfterOursLeftAlone",
                   kOld + "more\r\n\xED",
                   0,
                   false,
                   kDescription,
                   kOld + "more\r\n\xED",
                   {kBytesAfterMarker}},
        // A description holding the marker byte (CP437 phi): the same block
        // is known, a changed one cannot be told from what follows it.
        UpdateCase{"MarkerInSameDescriptionIsAlready",
                   kAuthor + Block("Phi \xED\n"),
                   0,
                   false,
                   "Phi \xED\n",
                   kAuthor + Block("Phi \xED\n"),
                   {"File already processed"}},
        UpdateCase{"MarkerInChangedDescriptionRefused",
                   kAuthor + Block("Phi \xED\n"),
                   0,
                   false,
                   kDescription,
                   kAuthor + Block("Phi \xED\n"),
                   {kBytesAfterMarker}},
        // Without the marker the block is appended, as without -u.
        UpdateCase{"UnmarkedIsDescribed", kAuthor, 0, false, kDescription, kAuthor + kNew, {}},
        UpdateCase{"WithKillEverythingRewritten", kAuthor + kOld, 1, false, kDescription, kNew, {}},
        UpdateCase{"PassingTheLimitRefused",
                   std::string(65480, 'a') + kOld,
                   0,
                   false,
                   kLonger,
                   std::string(65480, 'a') + kOld,
                   {"Comment would pass 65535 bytes"}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::testing
