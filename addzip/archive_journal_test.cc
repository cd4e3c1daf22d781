#include "addzip/archive_journal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/archive_group.h"
#include "addzip/zip_test_builder.h"
#include "journal/journal_record.h"
#include "testhost/faulty_host.h"
#include "testhost/forwarding_host.h"

namespace quillmar::testing {
namespace {

const std::string kZip = BuildZip(Archive({TestEntry{}}));
const std::string kDescribed = WithTail(kZip, 46, Block(kDescription));

// Thrown where the process dies.
struct Death {};

// A host on which the process dies at the `die_at`-th write to the archive,
// when `part` of its bytes are written: its journal stays as it was, and its
// locks go.
class DyingHost : public dos::ForwardingHost {
 public:
  DyingHost(dos::Host* inner, int die_at, double part)
      : ForwardingHost(inner), left_(die_at), part_(part) {}
  std::unique_ptr<dos::HostFile> Open(const std::string& path, dos::HostOpenMode mode,
                                      std::string* error) override {
    std::unique_ptr<dos::HostFile> file = inner().Open(path, mode, error);
    if (file == nullptr || path.find("TEST.ZIP") == std::string::npos) return file;
    return std::make_unique<DyingFile>(std::move(file), &left_, part_);
  }

 private:
  class DyingFile : public dos::ForwardingFile {
   public:
    DyingFile(std::unique_ptr<dos::HostFile> inner, int* left, double part)
        : ForwardingFile(std::move(inner)), left_(left), part_(part) {}
    int64_t Write(const void* buffer, int64_t count) override {
      if (--*left_ == 0) {
        inner().Write(buffer, static_cast<int64_t>(static_cast<double>(count) * part_));
        throw Death{};
      }
      return inner().Write(buffer, count);
    }

   private:
    int* left_;
    double part_;
  };
  int left_;
  double part_;
};

class ArchiveJournalTest : public EngineTest {
 protected:
  // A run that dies at its `die_at`-th write to the archive, `part` of it
  // written.
  void DyingRun(int die_at, double part) {
    DyingHost dying(&host_, die_at, part);
    ScopedRunHost scope(world_, &dying);
    StartRunJournal(world_.archives());
    // The write comes when the archive's group is finished.
    EXPECT_THROW(
        {
          Step();
          FinishArchives(world_.archives());
        },
        Death);
    EndRunJournal(world_.archives());  // the process is gone: its journal stays, unlocked
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
  }
  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    for (const std::string& path : host_.AllPaths()) {
      if (path.rfind("/state/quillmar/", 0) == 0) names.push_back(path);
    }
    return names;
  }
};

// The archive that a dead run left half written is held by another run at
// the start of this one: the look leaves it (it never waits for an archive
// while it holds a journal), and this run puts it back itself once it holds
// the archive, then describes it.
TEST_F(ArchiveJournalTest, TheRunHoldingTheArchivePutsItBackItself) {
  // Before its one write, and half way through it.
  for (const double part : {0.0, 0.5}) {
    SCOPED_TRACE(part);
    const bool half_written = part > 0;
    PutArchive(kZip);
    DyingRun(1, part);
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(ArchiveBytes() != kZip, half_written);

    host_.SetProcessId(half_written ? 5001 : 5000);
    collector_.messages.clear();
    auto holder = host_.Open(kArchivePath, dos::HostOpenMode::kReadWrite, nullptr);
    ASSERT_EQ(holder->Lock(0), dos::HostLock::kLocked);
    const double before = host_.MonotonicSeconds();
    StartRunJournal(world_.archives());
    EXPECT_EQ(host_.MonotonicSeconds(), before);  // no wait
    EXPECT_EQ(Journals().size(), 2u);             // the dead run's is left for the holder
    holder.reset();
    EXPECT_EQ(Step(), 1);
    EndRunJournal(world_.archives());
    EXPECT_EQ(ArchiveBytes(), kDescribed);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EXPECT_TRUE(Journals().empty());
    const std::vector<std::string> rolled_back =
        half_written ? std::vector<std::string>{std::string("Rolled back ") + kArchivePath}
                     : std::vector<std::string>{};
    EXPECT_EQ(messages(), rolled_back);
  }
}

// No journal, no write: each archive the run would change is refused, and
// a HOME that is not there is not made.
TEST_F(ArchiveJournalTest, NoJournalNoWrite) {
  const struct {
    const char* home;  // nullptr: unset
    const char* reason;
  } cases[] = {
      {nullptr, "neither XDG_STATE_HOME nor HOME names a directory"},
      {"/nonexistent", "/nonexistent does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    PutArchive(kZip);
    host_.UnsetEnv("XDG_STATE_HOME");
    if (c.home != nullptr) host_.SetEnv("HOME", c.home);
    collector_.messages.clear();
    StartRunJournal(world_.archives());
    ArchiveResult result;
    EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);
    EXPECT_EQ(result.outcome, ArchiveOutcome::kRefused);
    EXPECT_EQ(result.message, std::string("Can't keep journal: ") + c.reason);
    EXPECT_EQ(messages(), std::vector<std::string>{result.message});
    EXPECT_TRUE(JournalRefusedArchives(world_.archives()));
    EXPECT_EQ(ArchiveBytes(), kZip);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EXPECT_FALSE(host_.Exists("/nonexistent"));
    EndRunJournal(world_.archives());
    EXPECT_FALSE(JournalRefusedArchives(world_.archives()));
  }
  // An archive that needs no change is no refusal.
  host_.UnsetEnv("HOME");
  PutArchive(kDescribed);
  StartRunJournal(world_.archives());
  ArchiveResult result;
  AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
  EXPECT_EQ(result.outcome, ArchiveOutcome::kAlreadyProcessed);
  EXPECT_FALSE(JournalRefusedArchives(world_.archives()));
  EndRunJournal(world_.archives());
}

// A run puts back what a dead run left before it changes anything: the dead
// run's journal is looked at when the run starts, the archive it left half
// written (and only that one) is put back with its time stamp and said to
// be, the dead journal goes, and the run's own journal is kept until its end.
TEST_F(ArchiveJournalTest, StartPutsBackWhatADeadRunLeft) {
  // Before its one write, and half way through it.
  for (const double part : {0.0, 0.5}) {
    SCOPED_TRACE(part);
    const bool half_written = part > 0;
    PutArchive(kZip);
    DyingRun(1, part);
    ASSERT_EQ(Journals().size(), 1u);
    const std::string dead = Journals().front();

    host_.SetProcessId(half_written ? 6001 : 6000);
    collector_.messages.clear();
    StartRunJournal(world_.archives());
    EXPECT_EQ(ArchiveBytes(), kZip);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    const std::vector<std::string> rolled_back =
        half_written ? std::vector<std::string>{std::string("Rolled back ") + kArchivePath}
                     : std::vector<std::string>{};
    EXPECT_EQ(messages(), rolled_back);
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_NE(Journals().front(), dead);
    StartRunJournal(world_.archives());  // once a run: no second look, no second journal
    EXPECT_EQ(Journals().size(), 1u);
    EXPECT_EQ(messages(), rolled_back);

    EXPECT_EQ(Step(), 1);
    EndRunJournal(world_.archives());
    EXPECT_EQ(ArchiveBytes(), kDescribed);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EXPECT_TRUE(Journals().empty());
  }
}

// The journal hook keeps the record of a rewrite from before the archive's
// first changed byte until its group is done: a run that dies at that write
// leaves a record of the archive as it was and of exactly what the rewrite
// writes; a run that finishes leaves its journal cleared until it ends; the
// engine alone, outside a run, keeps no journal.
TEST_F(ArchiveJournalTest, RecordIsKeptFromBeforeTheFirstWriteUntilTheGroupIsDone) {
  PutArchive(kZip);
  DyingRun(1, 0.0);
  ASSERT_EQ(Journals().size(), 1u);
  const std::optional<JournalRecord> record =
      DecodeJournalRecord(host_.FileBytes(Journals().front()).value_or(""));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->path, kArchivePath);
  EXPECT_EQ(record->length, static_cast<int64_t>(kZip.size()));
  EXPECT_EQ(record->mtime, kArchiveTime);
  EXPECT_EQ(record->final_length, static_cast<int64_t>(kDescribed.size()));
  for (const SavedRange& range : record->ranges) {
    EXPECT_EQ(range.bytes, kZip.substr(range.offset, range.bytes.size())) << range.offset;
  }
  std::string rewritten = kZip;
  rewritten.resize(record->final_length);
  for (const SavedRange& write : record->writes) {
    rewritten.replace(write.offset, write.bytes.size(), write.bytes);
  }
  EXPECT_EQ(rewritten, kDescribed);

  host_.SetProcessId(6000);
  StartRunJournal(world_.archives());  // the dead run's journal goes
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_EQ(Step(), 1);
  FinishArchives(world_.archives());
  EXPECT_EQ(ArchiveBytes(), kDescribed);
  ASSERT_EQ(Journals().size(), 1u);
  EXPECT_FALSE(DecodeJournalRecord(host_.FileBytes(Journals().front()).value_or("")));
  EndRunJournal(world_.archives());
  EXPECT_TRUE(Journals().empty());

  PutArchive(kZip);
  EXPECT_EQ(Step(), 1);
  FinishArchives(world_.archives());
  EXPECT_EQ(ArchiveBytes(), kDescribed);
  EXPECT_TRUE(Journals().empty());
  EXPECT_TRUE(messages().empty());
}

// A journal that cannot be made, or whose records cannot be put on the
// disk, changes no archive: the first refuses every archive the run would
// change, as a run without a journal does; the second fails the group, and
// its journal (which may hold the records) stays for the next run, which
// finds the archive as it was and removes it without a word.
TEST_F(ArchiveJournalTest, JournalThatCannotBeKeptChangesNoArchive) {
  using dos::FaultyHost;
  const struct {
    const char* title;
    std::function<void(FaultyHost&)> at_start;  // armed while the run starts
    std::function<void(FaultyHost&)> in_run;    // armed after it started
    bool refused;
    const char* message;
  } cases[] = {
      {"journal not made", [](FaultyHost& h) { h.FailFrom(FaultyHost::kOpen, 1); },
       [](FaultyHost&) {}, true, "Can't keep journal: Injected fault"},
      {"records not synced", [](FaultyHost&) {},
       [](FaultyHost& h) { h.FailNth(FaultyHost::kSync, 1); }, false, "Can't write journal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    PutArchive(kZip);
    collector_.messages.clear();
    FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    c.at_start(faulty);
    StartRunJournal(world_.archives());
    faulty.Disarm();
    c.in_run(faulty);
    Step();
    FinishArchives(world_.archives());
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(JournalRefusedArchives(world_.archives()), c.refused);
    EXPECT_EQ(ArchiveBytes(), kZip);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EndRunJournal(world_.archives());
    EXPECT_EQ(Journals().size(), c.refused ? 0u : 1u);
  }
  host_.SetProcessId(7000);
  StartRunJournal(world_.archives());
  EXPECT_EQ(messages(), std::vector<std::string>{"Can't write journal"});  // nothing new
  EXPECT_EQ(ArchiveBytes(), kZip);
  EndRunJournal(world_.archives());
  EXPECT_TRUE(Journals().empty());
}

// A record filled in the room of an earlier group's is the record made
// afresh: in groups of one, the third archive is planned into what the
// first one's group held, a record of three ranges (a long comment removed,
// the file cut) for one of a single range.
TEST_F(ArchiveJournalTest, RecordInAnEarlierGroupsRoomIsTheRecordMadeAfresh) {
  world_.options().Kill = KillMode::kRemove;
  auto journal_record = [this]() -> JournalRecord {
    if (Journals().size() != 1u) return JournalRecord{};
    return DecodeJournalRecord(host_.FileBytes(Journals().front()).value_or(""))
        .value_or(JournalRecord{});
  };
  PutArchive(kZip);
  DyingRun(1, 0.0);
  const JournalRecord fresh = journal_record();
  EXPECT_EQ(fresh.ranges.size(), 1u);
  host_.SetProcessId(6100);
  StartRunJournal(world_.archives());  // the dead run's journal goes
  EndRunJournal(world_.archives());
  ASSERT_TRUE(Journals().empty());

  PutArchive(kZip);
  PutArchive(BuildZip(Archive({TestEntry{}}, std::string(700, 'c'))), "/files/FIRST.ZIP");
  PutArchive(BuildZip(Archive({TestEntry{}}, "second")), "/files/SECOND.ZIP");
  host_.SetOpenFileLimit(34);  // groups of one
  host_.SetProcessId(6200);
  {
    DyingHost dying(&host_, 1, 0.0);
    ScopedRunHost scope(world_, &dying);
    world_.options().Kill = KillMode::kRemove;
    StartRunJournal(world_.archives());
    EXPECT_THROW(
        {
          Step("FIRST.ZIP");
          Step("SECOND.ZIP");
          Step();
          FinishArchives(world_.archives());
        },
        Death);
    EndRunJournal(world_.archives());
    world_.ResetRun();
  }
  JournalRecord recycled = journal_record();
  EXPECT_NE(recycled.id.inode, 0u);
  recycled.id = fresh.id;  // the archive was put there anew
  EXPECT_EQ(recycled, fresh);
}

// A rewrite planned in the room an earlier group's rewrite left (groups of
// one: the third archive is planned in what the first one held) writes its
// own block over its own tail: a short block after a long one, a comment
// kept after one removed, in each kill mode.
TEST_F(ArchiveJournalTest, RewriteInAnEarlierGroupsRoomWritesItsOwnBytes) {
  const struct {
    const char* name;
    std::string comment;      // the archive's before the run
    std::string description;  // as the DIR reader leaves it
  } archives[] = {
      {"LONG.ZIP", std::string(700, 'c'), std::string(300, 'L') + "\n"},
      {"PLAIN.ZIP", "", "second\n"},
      {"SHORT.ZIP", "old", "S\n"},
      {"EMPTY.ZIP", "", "\n"},
      {"LAST.ZIP", std::string(90, 'o'), std::string(40, 'M') + "\n"},
  };
  for (KillMode kill : {KillMode::kKeep, KillMode::kRemove, KillMode::kEraseOnly}) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    world_.options().Kill = kill;
    host_.SetOpenFileLimit(34);  // groups of one
    for (const auto& a : archives) {
      PutArchive(BuildZip(Archive({TestEntry{}}, a.comment)), std::string(kArchiveDir) + a.name);
    }
    StartRunJournal(world_.archives());
    for (const auto& a : archives) {
      SetDescription(a.description.c_str());
      Step(a.name);
    }
    FinishArchives(world_.archives());
    EndRunJournal(world_.archives());
    for (const auto& a : archives) {
      const std::string comment = (kill == KillMode::kKeep ? a.comment : "") +
                                  (kill == KillMode::kEraseOnly ? "" : Block(a.description));
      EXPECT_EQ(ArchiveBytes(std::string(kArchiveDir) + a.name),
                BuildZip(Archive({TestEntry{}}, comment)))
          << a.name << " kill " << static_cast<int>(kill);
    }
  }
}

// While a group's commit goes on, the next group is written with its
// records in the run's second journal: the first keeps the records of the
// group committing until its commit ends. Where no second journal can be
// made, each group waits for the one before; the archives end the same.
TEST_F(ArchiveJournalTest, GroupWrittenWhileTheOneBeforeCommitsHasASecondJournal) {
  using dos::FaultyHost;
  const char* const names[] = {"FIRST.ZIP", "SECOND.ZIP", "THIRD.ZIP"};
  auto record_in = [this](const std::string& journal) {
    return DecodeJournalRecord(host_.FileBytes(journal).value_or("")).value_or(JournalRecord{});
  };
  for (const bool second_made : {true, false}) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    host_.SetOpenFileLimit(34);  // groups of one
    for (const char* name : names) PutArchive(kZip, std::string(kArchiveDir) + name);
    // Changed well before the run: no look at the journals, which would end
    // each group at once.
    host_.AdvanceClock(10);
    FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    StartRunJournal(world_.archives());
    ASSERT_EQ(Journals().size(), 1u);
    const std::string first = Journals().front();
    // The second journal's name is the one rename of the run.
    if (!second_made) faulty.FailFrom(FaultyHost::kRename, 1);
    Step(names[0]);
    Step(names[1]);
    if (second_made) {
      // The first group's commit has ended; the second's goes on.
      ASSERT_EQ(Journals().size(), 2u);
      const std::string second =
          Journals().front() == first ? Journals().back() : Journals().front();
      EXPECT_EQ(record_in(first).path, "");
      EXPECT_EQ(record_in(second).path, std::string(kArchiveDir) + names[1]);
      Step(names[2]);
      EXPECT_EQ(record_in(first).path, std::string(kArchiveDir) + names[2]);
      EXPECT_EQ(record_in(second).path, "");
    } else {
      EXPECT_EQ(Journals(), std::vector<std::string>{first});
      EXPECT_EQ(record_in(first).path, std::string(kArchiveDir) + names[1]);
      Step(names[2]);
    }
    FinishArchives(world_.archives());
    EndRunJournal(world_.archives());
    EXPECT_TRUE(Journals().empty());
    for (const char* name : names) {
      EXPECT_EQ(ArchiveBytes(std::string(kArchiveDir) + name), kDescribed) << name;
      EXPECT_EQ(ArchiveTime(std::string(kArchiveDir) + name), kArchiveTime) << name;
    }
  }
}

// A commit that fails keeps its archives' records in the journal, as their
// new bytes may not be on the disk: each is reported ("Can't write to
// disk: %s"), later groups write them again beside their own, the run's
// journal stays when it ends, and the next run finds the archives as their
// rewrites left them and removes it without a word.
TEST_F(ArchiveJournalTest, FailedCommitKeepsItsRecordsForTheNextRun) {
  using dos::FaultyHost;
  const std::string other = std::string(kArchiveDir) + "OTHER.ZIP";
  PutArchive(kZip);
  PutArchive(kZip, other);
  collector_.messages.clear();
  auto first_record = [this]() -> std::optional<JournalRecord> {
    if (Journals().empty()) return std::nullopt;
    return DecodeJournalRecord(host_.FileBytes(Journals().front()).value_or(""));
  };
  {
    FaultyHost faulty(&host_);
    ScopedRunHost scope(world_, &faulty);
    StartRunJournal(world_.archives());
    faulty.FailNth(FaultyHost::kSync, 2);  // the records' sync goes; the commit fails
    Step();
    FinishArchives(world_.archives());
    EXPECT_EQ(messages(), std::vector<std::string>{"Can't write to disk: TEST.ZIP"});
    EXPECT_EQ(first_record().value_or(JournalRecord{}).path, kArchivePath);

    Step("OTHER.ZIP");  // its commit goes
    FinishArchives(world_.archives());
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(first_record().value_or(JournalRecord{}).path, kArchivePath);
    EndRunJournal(world_.archives());
  }
  EXPECT_EQ(Journals().size(), 1u);
  host_.SetProcessId(7100);
  StartRunJournal(world_.archives());
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_TRUE(Journals().size() == 1u && !first_record());  // only this run's, cleared
  for (const std::string& path : {std::string(kArchivePath), other}) {
    EXPECT_EQ(ArchiveBytes(path), kDescribed) << path;
    EXPECT_EQ(ArchiveTime(path), kArchiveTime) << path;
  }
  EndRunJournal(world_.archives());
  EXPECT_TRUE(Journals().empty());
}

// A sync that fails anywhere in a run whose groups overlap (groups of one,
// two journals): the journal's own, a group's records', or a group's commit
// while the next group is written. Each archive is left as it was or as its
// rewrite left it, with its time stamp; the next run, the same command,
// leaves every archive described and no journal behind.
TEST_F(ArchiveJournalTest, AFailedSyncInOverlappingGroupsIsPutRightByTheNextRun) {
  using dos::FaultyHost;
  const char* const names[] = {"FIRST.ZIP", "SECOND.ZIP", "THIRD.ZIP"};
  int both_journals_left = 0;
  for (int n = 1; n <= 12; ++n) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    host_.SetOpenFileLimit(34);  // groups of one
    for (const char* name : names) PutArchive(kZip, std::string(kArchiveDir) + name);
    host_.AdvanceClock(10);
    host_.SetProcessId(8000 + 2 * n);
    {
      FaultyHost faulty(&host_);
      ScopedRunHost scope(world_, &faulty);
      faulty.FailNth(FaultyHost::kSync, n);
      StartRunJournal(world_.archives());
      for (const char* name : names) Step(name);
      FinishArchives(world_.archives());
      EndRunJournal(world_.archives());
    }
    // A commit failed while the next group's records were in the second
    // journal: both stay for the next run.
    if (Journals().size() == 2) ++both_journals_left;
    for (const char* name : names) {
      const std::string path = std::string(kArchiveDir) + name;
      const std::string bytes = ArchiveBytes(path);
      EXPECT_TRUE(bytes == kZip || bytes == kDescribed) << name << " sync " << n;
      EXPECT_EQ(ArchiveTime(path), kArchiveTime) << name << " sync " << n;
    }
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    host_.SetProcessId(8001 + 2 * n);
    StartRunJournal(world_.archives());
    for (const char* name : names) Step(name);
    FinishArchives(world_.archives());
    EndRunJournal(world_.archives());
    EXPECT_TRUE(Journals().empty()) << "sync " << n;
    for (const char* name : names) {
      const std::string path = std::string(kArchiveDir) + name;
      EXPECT_EQ(ArchiveBytes(path), kDescribed) << name << " sync " << n;
      EXPECT_EQ(ArchiveTime(path), kArchiveTime) << name << " sync " << n;
    }
  }
  EXPECT_GT(both_journals_left, 0);
}

}  // namespace
}  // namespace quillmar::testing
