// The rewrite under failing host calls: whichever write, seek, cut or read
// fails, the archive is either byte-identical to the original or completely
// rewritten, and keeps its time stamp. A process stopped between any two
// writes leaves an end record that counts no more bytes than the file holds.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/engine.h"
#include "addzip/zip_format.h"
#include "addzip/zip_test_builder.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

using Op = dos::FaultyHost::Op;

struct Scenario {
  const char* name;
  std::string old_comment;
  int16_t kill;
  bool brag;
  bool extra;
  bool update = false;
  std::string behind = "";  // bytes after the comment
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"Append", "", 0, false, false},
    {"AppendAfterOldComment", "twenty bytes of text", 0, true, true},
    {"KillLongerComment", std::string(300, 'o'), 1, false, true},
    {"KillShorterComment", "short", 1, true, false},
    {"EraseOnly", std::string(120, 'e'), 127, false, false},
    // -u: the block after the author's text replaced by a shorter (the file
    // is cut) or a longer one.
    {"UpdateShorterBlock", "author\r\n" + Block("A much longer old description than the new\n"), 0,
     false, false, true},
    {"UpdateLongerBlock", "author\r\n" + Block("Old\n"), 0, true, true, true},
    // CP/M padding longer and shorter than the block: cut, or written over.
    {"AppendOverLongerPadding", "words", 0, false, false, false, std::string(400, '\x1A')},
    {"AppendOverShorterPadding", "", 0, true, true, false, std::string(7, '\0')},
    {"KillOverPadding", "short", 1, false, false, false, std::string(200, '\0')},
    {"EraseOverPadding", std::string(120, 'e'), 127, false, false, false, std::string(90, '\x1A')},
    {"AppendAfterKeptBytes", "words", 0, false, true, false, "_TAF5_ARSENAL_CDROM_"},
};

class RewriteFaultTest : public EngineTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  std::string Original() const {
    const Scenario& s = GetParam();
    return BuildZip(Archive({Entry("A.TXT"), Entry("B.TXT", "bravo")}, s.old_comment)) + s.behind;
  }

  // Sets up a fresh run with the scenario's switches and the original archive.
  void Prepare() {
    const Scenario& s = GetParam();
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    std::strcpy(world_.options().BBSBrag, "Call the Quillmar BBS!\r\n");
    world_.options().Kill = KillModeOf(s.kill);
    world_.options().Brag = s.brag;
    world_.options().Extra = s.extra;
    world_.options().Update = s.update;
    SetDescription(kDescription);
    collector_.messages.clear();
    PutArchive(Original());
  }

  // The archive after a rewrite that nothing disturbed.
  std::string Rewritten() {
    Prepare();
    Step();
    EXPECT_TRUE(messages().empty());
    return ArchiveBytes();
  }
};

TEST_P(RewriteFaultTest, EachFailureLeavesOriginalOrFullRewrite) {
  const std::string original = Original();
  const std::string rewritten = Rewritten();
  const int32_t full_added = world_.counters().TotalAdded;
  ASSERT_NE(rewritten, original);

  for (Op op : {Op::kWrite, Op::kSeek, Op::kTruncate, Op::kRead, Op::kSize}) {
    for (int n = 1;; ++n) {
      Prepare();
      dos::FaultyHost faulty(&host_);
      ScopedRunHost scope(world_, &faulty);
      faulty.FailNth(op, n);
      Step();
      if (faulty.faults_fired() == 0) break;  // past the last call of op
      const std::string label = "op " + std::to_string(op) + " call " + std::to_string(n);
      const std::string after = ArchiveBytes();
      EXPECT_TRUE(after == original || after == rewritten) << label;
      EXPECT_EQ(ArchiveTime(), kArchiveTime) << label;
      if (after == original) {
        EXPECT_EQ(Added(), 0) << label;
        EXPECT_EQ(world_.counters().TotalAdded, 0) << label;
        // A failed signature read ends the walk silently, as the end of the
        // file does; every other failure is reported.
        if (op != Op::kRead) {
          EXPECT_FALSE(messages().empty()) << label;
        }
      } else {
        EXPECT_EQ(world_.counters().TotalAdded, full_added) << label;
      }
      EXPECT_EQ(host_.open_files(), 0) << label;
    }
  }
}

TEST_P(RewriteFaultTest, ShortWriteRestoresOriginal) {
  const std::string original = Original();
  for (int n = 1;; ++n) {
    Prepare();
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    faulty.ShortWriteNth(n, 0);
    Step();
    if (faulty.faults_fired() == 0) break;
    EXPECT_EQ(ArchiveBytes(), original) << "write " << n;
    EXPECT_EQ(ArchiveTime(), kArchiveTime) << "write " << n;
    EXPECT_EQ(Added(), 0);
  }
}

// A stop after any number of writes: every later write and cut fails, the
// restore included. The end record stays where it was, and its comment
// length never counts more bytes than follow it.
TEST_P(RewriteFaultTest, StopAfterAnyWriteKeepsEndRecordTrue) {
  const std::string original = Original();
  const size_t end = EndRecordOffset(original);
  const size_t after_body = end + 4 + zip_format::end::kBodySize;
  int total_writes = 0;
  {
    Prepare();
    dos::FaultyHost counting(&host_);
    ScopedRunHost scope(world_, &counting);
    Step();
    total_writes = counting.Calls(Op::kWrite);
  }
  ASSERT_GT(total_writes, 0);
  for (int writes = 0; writes <= total_writes; ++writes) {
    Prepare();
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    faulty.FailFrom(Op::kWrite, writes + 1);
    faulty.FailFrom(Op::kTruncate, 1);
    Step();
    const std::string after = ArchiveBytes();
    const std::string label = "after " + std::to_string(writes) + " writes";
    ASSERT_GE(after.size(), after_body) << label;
    EXPECT_EQ(after.substr(0, end + 4), original.substr(0, end + 4)) << label;
    EXPECT_LE(CommentLengthAt(after, end), after.size() - after_body) << label;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RewriteFaultTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillmar::testing

namespace quillmar::testing {
namespace {

// What a failed rewrite says must be true: a disk that takes no byte at all
// leaves the archive as it was, and the message says so; only bytes that
// really differ afterwards are called a damaged tail.
TEST_F(EngineTest, FailedRewriteSaysWhetherArchiveChanged) {
  struct Case {
    const char* name;
    std::string old_comment;
    int16_t kill;
    int first_failing_write;
    std::vector<std::string> messages;
    bool unchanged;
    int64_t short_first_write = -1;  // bytes the first write takes; -1: all
  } cases[] = {
      // Every write refused, as on a full file system.
      {"DiskFull", "", 0, 1, {"Can't write Preamble; archive left unchanged"}, true},
      {"DiskFullAfterComment",
       "old words",
       0,
       1,
       {"Can't write Preamble; archive left unchanged"},
       true},
      // The new length and part of the block went out over the old comment in
      // one write, then nothing more could be written, the restore included.
      {"StoppedInsideBlock",
       std::string(300, 'o'),
       1,
       2,
       {"Can't write new comment", "Can't restore archive tail"},
       false,
       40},
      // The one write took the length alone.
      {"StoppedAfterLength", "", 0, 0, {"Can't write Preamble; archive left unchanged"}, true, 2},
      // The block only extended the file behind the comment kept: cutting it
      // back restores it.
      {"StoppedAfterAppend",
       "old words",
       0,
       2,
       {"Can't write new ECDH; archive left unchanged"},
       true},
  };
  for (const Case& c : cases) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    world_.options().Kill = KillModeOf(c.kill);
    SetDescription(kDescription);
    collector_.messages.clear();
    const std::string original =
        BuildZip(Archive({Entry("A.TXT"), Entry("B.TXT", "bravo")}, c.old_comment));
    PutArchive(original);
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    faulty.FailFrom(Op::kWrite, c.first_failing_write);
    if (c.short_first_write >= 0) faulty.ShortWriteNth(1, c.short_first_write);
    ArchiveResult result;
    AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
    EXPECT_EQ(messages(), c.messages) << c.name;
    EXPECT_EQ(ArchiveBytes() == original, c.unchanged) << c.name;
    EXPECT_EQ(result.outcome, ArchiveOutcome::kFailed) << c.name;
    EXPECT_EQ(world_.counters().TotalProcessed, 0) << c.name;
    EXPECT_EQ(ArchiveTime(), kArchiveTime) << c.name;
  }
}

// An archive whose time stamp could not be put back is not written at all.
TEST_F(EngineTest, ArchiveWhoseDateCannotBeKeptIsRefused) {
  const std::string original = BuildZip(Archive({Entry("A.TXT")}));
  PutArchive(original);
  host_.SetTimeSettable(kArchivePath, false);
  ArchiveResult result;
  EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);
  EXPECT_EQ(messages(), std::vector<std::string>{"Can't keep date of TEST.ZIP"});
  EXPECT_EQ(ArchiveBytes(), original);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
  EXPECT_EQ(result.outcome, ArchiveOutcome::kRefused);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(host_.open_files(), 0);
}

}  // namespace
}  // namespace quillmar::testing
