// The engine's inputs and results: the tail plan lists exactly what the
// rewrite changes, the hook before the first write can stop it, and every
// archive ends with one outcome.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/engine.h"
#include "addzip/zip_test_builder.h"
#include "addzip/zip_walker.h"
#include "dos/dos_io.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

// Shared by the tests below. Each puts its own copy in place through PutArchive, so a rewrite in
// one case cannot reach the next.
const std::string kZip = BuildZip(Archive({Entry("A.TXT"), Entry("B.TXT", "bravo")}));

// Runs the walk and the rewriter directly on an open handle, without the archive step, so tests
// see the plan and the unreported messages that AddCmtToZip would otherwise deal with.
class EngineInputsTest : public EngineTest {
 protected:
  // Walks TEST.ZIP with `options` and gives the plan the hook saw, if any.
  WalkResult Walk(EngineOptions options, std::vector<TailPlan>* plans, bool allow = true,
                  std::vector<std::vector<std::string>>* saved = nullptr) {
    // `options` is this method's own copy: the caller's kill mode and extra flag pass through,
    // while a preamble or hook set by the caller is replaced.
    options.preamble = kPreamble;
    // The hook gets the plan and the saved bytes by reference, so both are copied out for checks
    // after the walk. Its captures by reference are sound because process_headers runs it before
    // Walk returns.
    options.before_apply = [&](int, const TailPlan& plan, const std::vector<std::string>& bytes) {
      plans->push_back(plan);
      if (saved != nullptr) saved->push_back(bytes);
      return allow;
    };
    const int handle = dos::open(*world_.context().host, kArchivePath, dos::kReadWriteBinary);
    EXPECT_GE(handle, 1);
    WalkResult result = process_headers(handle, comment_, options);
    dos::close(handle);
    return result;
  }
};

// Outside the ranges the plan names, no byte of the old file changes, and the
// file ends at the planned length.
TEST_F(EngineInputsTest, PlanNamesEveryChangedByte) {
  // `behind` lies past the comment length the end record declares. With "old words" and 300 bytes
  // of padding the record says 9, and the 300 bytes are trailing data, not comment.
  struct Case {
    const char* name;
    std::string old_comment;
    KillMode kill;
    std::string behind = "";  // bytes after the comment
  } cases[] = {
      {"AppendNoComment", "", KillMode::kKeep},
      {"AppendAfterComment", "old words", KillMode::kKeep},
      {"RemoveLonger", std::string(300, 'o'), KillMode::kRemove},
      {"RemoveShorter", "short", KillMode::kRemove},
      {"EraseOnly", std::string(120, 'e'), KillMode::kEraseOnly},
      // CP/M padding is cut: a journal must keep it to put it back.
      {"AppendOverLongerPadding", "old words", KillMode::kKeep, std::string(300, '\x1A')},
      {"AppendOverShorterPadding", "", KillMode::kKeep, std::string(10, '\0')},
      {"RemoveOverPadding", "short", KillMode::kRemove, std::string(200, '\x1A')},
      {"EraseOverPadding", "short", KillMode::kEraseOnly, std::string(20, '\0')},
      {"AppendAfterKeptBytes", "old words", KillMode::kKeep, "_TAF5_ARSENAL_CDROM_"},
      {"EraseKeptBytes", "old words", KillMode::kEraseOnly, "\n"},
  };
  for (const Case& c : cases) {
    const std::string before =
        WithTail(kZip, static_cast<uint16_t>(c.old_comment.size()), c.old_comment + c.behind);
    PutArchive(before);
    SetDescription(kDescription);
    std::vector<TailPlan> plans;
    std::vector<std::vector<std::string>> saved;
    EngineOptions options;
    options.kill = c.kill;
    const WalkResult result = Walk(options, &plans, true, &saved);
    // Stops the test here, since plans[0] and saved[0] are indexed below. One plan is expected
    // from every case, erasing included.
    ASSERT_EQ(plans.size(), 1u) << c.name;
    // The hook is given the old bytes of every range, as a journal keeps them.
    const std::vector<ByteRange> ranges = plans[0].Touched();
    ASSERT_EQ(saved[0].size(), ranges.size()) << c.name;
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(saved[0][i], before.substr(static_cast<size_t>(ranges[i].offset),
                                           static_cast<size_t>(ranges[i].length)))
          << c.name << " range " << i;
    }
    // Erasing counts as described too, so the EraseOnly cases expect the same outcome as those
    // that write a block.
    EXPECT_EQ(result.archive.outcome, ArchiveOutcome::kDescribed) << c.name;
    const TailPlan& plan = plans[0];
    const std::string after = ArchiveBytes();
    // Both lengths were planned before the first write and are now held against the real files.
    // Appending the 46-byte block over 300 bytes of padding, for instance, must leave the file 46
    // - 300 = -254 bytes longer, that is, 254 shorter.
    EXPECT_EQ(plan.old_length, static_cast<int64_t>(before.size())) << c.name;
    EXPECT_EQ(plan.final_length, static_cast<int64_t>(after.size())) << c.name;
    // One flag for each byte of the old file. The range checks below must be ASSERTs, because a
    // range reaching outside the file would index past this vector.
    std::vector<bool> touched(before.size(), false);
    for (const ByteRange& range : plan.Touched()) {
      ASSERT_GE(range.offset, 0);
      ASSERT_LE(range.offset + range.length, plan.old_length) << c.name;
      for (int64_t i = range.offset; i < range.offset + range.length; ++i) touched[i] = true;
    }
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
      // Checked in one direction: an unlisted byte must keep its value, but a listed one may keep
      // it too. The end record's body is listed whole although just its comment length is new.
      if (!touched[i]) {
        EXPECT_EQ(before[i], after[i]) << c.name << " byte " << i;
      }
    }
    // Runs when the file got shorter. Each byte cut off must be listed, or the saved ranges could
    // not restore it.
    for (size_t i = after.size(); i < before.size(); ++i) {
      EXPECT_TRUE(touched[i]) << c.name << " cut byte " << i;
    }
  }
}

TEST_F(EngineInputsTest, HookThatRefusesLeavesArchiveAlone) {
  PutArchive(kZip);
  std::vector<TailPlan> plans;
  const WalkResult result = Walk(EngineOptions{}, &plans, /*allow=*/false);
  EXPECT_EQ(plans.size(), 1u);
  EXPECT_EQ(ArchiveBytes(), kZip);
  // A refusal by the hook counts as a failure, not as kRefused, which is for an archive or block
  // unfit to be written.
  EXPECT_EQ(result.archive.outcome, ArchiveOutcome::kFailed);
  EXPECT_EQ(result.archive.added, 0);
  // The caller's description must survive a stopped rewrite unchanged.
  EXPECT_STREQ(comment_, kDescription);
}

TEST_F(EngineInputsTest, FiguresComeBackInTheResult) {
  PutArchive(BuildZip(
      Archive({Entry("A", "a", DosDate(1991, 3, 1)), Entry("B", "b", DosDate(1990, 12, 31))})));
  std::vector<TailPlan> plans;
  EngineOptions options;
  options.extra = true;
  const WalkResult result = Walk(options, &plans);
  EXPECT_EQ(result.archive.figures.files, 2);
  EXPECT_EQ(result.archive.figures.newest, DosDate(1991, 3, 1));
  // The dates compare as packed 16-bit numbers: 1991-03-01 is 5729 and 1990-12-31 is 5535. Entry A
  // sets both figures, then B lowers just the oldest.
  EXPECT_EQ(result.archive.figures.oldest, DosDate(1990, 12, 31));
  // 46 bytes of description block plus the 52 bytes of the statistics line, its CR LF included.
  EXPECT_EQ(result.archive.added, 46 + 52);
}

// The walk and the rewriter print nothing: every message comes back in the
// result, in the order it arose, for the archive step to report.
TEST_F(EngineInputsTest, MessagesComeBackInTheResultUnprinted) {
  struct Case {
    const char* name;
    std::string bytes;
    KillMode kill;
    int first_failing_write;    // 0: none fails
    int64_t short_first_write;  // bytes the first write takes; -1: all
    ArchiveOutcome outcome;
    std::vector<std::string> messages;
  };
  const std::string long_comment = WithTail(kZip, 300, std::string(300, 'o'));
  // In PutBack the very first write fails, so the old tail is still whole. In NotPutBack the first
  // write takes 40 bytes and later ones fail, so the tail is already damaged when the restore
  // fails as well.
  const Case cases[] = {
      {"Described", kZip, KillMode::kKeep, 0, -1, ArchiveOutcome::kDescribed, {}},
      {"CutShort",
       kZip.substr(0, 10),
       KillMode::kKeep,
       0,
       -1,
       ArchiveOutcome::kRefused,
       {"Zipfile cut short"}},
      {"Marked",
       WithTail(kZip, 3, "ab\xED"),
       KillMode::kKeep,
       0,
       -1,
       ArchiveOutcome::kAlreadyProcessed,
       {"File already processed"}},
      {"PutBack",
       kZip,
       KillMode::kKeep,
       1,
       -1,
       ArchiveOutcome::kFailed,
       {"Can't write Preamble; archive left unchanged"}},
      // Two messages for one archive: the write, then the restore.
      {"NotPutBack",
       long_comment,
       KillMode::kRemove,
       2,
       40,
       ArchiveOutcome::kFailed,
       {"Can't write new comment", "Can't restore archive tail"}},
  };
  for (const Case& c : cases) {
    PutArchive(c.bytes);
    SetDescription(kDescription);
    collector_.messages.clear();
    world_.counters().TotalErrors = 0;
    // Created after PutArchive and anew for each case, so that the write numbers count from the
    // rewrite's own first write.
    dos::FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    if (c.first_failing_write > 0) faulty.FailFrom(dos::FaultyHost::kWrite, c.first_failing_write);
    if (c.short_first_write >= 0) faulty.ShortWriteNth(1, c.short_first_write);
    std::vector<TailPlan> plans;
    EngineOptions options;
    options.kill = c.kill;
    const WalkResult result = Walk(options, &plans);
    EXPECT_EQ(result.archive.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.archive.messages, c.messages) << c.name;
    // `message` must agree with the end of the list: with two messages it holds the restore
    // failure, and with none it is empty.
    EXPECT_EQ(result.archive.message, c.messages.empty() ? "" : c.messages.back()) << c.name;
    EXPECT_TRUE(messages().empty()) << c.name;
    EXPECT_EQ(world_.counters().TotalErrors, 0) << c.name;
  }
}

TEST(KillModeTest, FromSwitchValue) {
  EXPECT_EQ(KillModeOf(0), KillMode::kKeep);
  EXPECT_EQ(KillModeOf(1), KillMode::kRemove);
  // Negative values remove as well: anything but 0 and 127 does.
  EXPECT_EQ(KillModeOf(-1), KillMode::kRemove);
  EXPECT_EQ(KillModeOf(127), KillMode::kEraseOnly);
}

// The outcome of the archive step, as the report reads it.
TEST_F(EngineTest, EveryArchiveEndsWithAnOutcome) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    ArchiveOutcome outcome;
    int32_t added;
    const char* message;
  } cases[] = {
      {"TEST.ZIP", kZip, ArchiveOutcome::kDescribed, 46, ""},
      {"TEST.ZIP", WithTail(kZip, 3, "x\r\xED"), ArchiveOutcome::kAlreadyProcessed, 0,
       "File already processed"},
      {"TEST.ARC", kZip, ArchiveOutcome::kSkippedByRule, 0, "Skipping: TEST.ARC"},
      {"TEST.ZIP", "no archive", ArchiveOutcome::kRefused, 0, "Invalid Zipfile Header"},
      {"NONE.ZIP", "", ArchiveOutcome::kFailed, 0, "Can't open NONE.ZIP\n"},
  };
  // The last case puts no file down. TEST.ZIP from the case before is still there, but NONE.ZIP is
  // asked for, so the open fails.
  for (const Case& c : cases) {
    if (!c.bytes.empty()) PutArchive(c.bytes);
    SetDescription(kDescription);
    ArchiveResult result;
    // Callers may reuse a result, so the step must clear what an earlier archive left; the
    // described case expects an empty message.
    result.message = "stale";
    AddCmtToZip(world_.archives(), c.name, kArchiveDir, comment_, &result);
    EXPECT_EQ(result.outcome, c.outcome) << c.message;
    EXPECT_EQ(result.added, c.added) << c.message;
    EXPECT_EQ(result.message, c.message);
  }
}

}  // namespace
}  // namespace quillmar::testing
