#include "journal/run_journal.h"

#include <gtest/gtest.h>

#include "platform/memory_host.h"

namespace quillmar {
namespace {

constexpr char kDir[] = "/home/sysop/.local/state/quillmar";

class RunJournalTest : public ::testing::Test {
 protected:
  RunJournalTest() {
    host_.SetEnv("HOME", "/home/sysop");
    host_.AddDir(kDir);
  }

  // The archive as a killed rewrite left it, and the record it wrote.
  JournalRecord HalfRewritten(const std::string& path) {
    host_.AddFile(path, "PK-original-comment", kStamp);
    auto file = host_.Open(path, dos::HostOpenMode::kReadWrite, nullptr);
    JournalRecord record;
    record.path = path;
    file->Identity(&record.id, nullptr);
    record.length = 19;
    record.mtime = kStamp;
    record.final_length = 11;
    record.ranges = {{11, "-comment"}};
    file->Truncate(11);
    return record;
  }

  // A journal file left by a dead run (nobody holds its lock).
  void DeadJournal(const std::string& name, const JournalRecord& record) {
    host_.AddFile(std::string(kDir) + "/" + name, EncodeJournalRecord(record));
  }

  static constexpr dos::HostTime kStamp{803219696, 123456789};
  dos::MemoryHost host_;
};

TEST_F(RunJournalTest, DirectoryFromTheEnvironment) {
  EXPECT_EQ(JournalDirectory(host_).dir, kDir);
  EXPECT_EQ(JournalDirectory(host_).root, "/home/sysop");
  host_.SetEnv("XDG_STATE_HOME", "/var/state");
  EXPECT_EQ(JournalDirectory(host_).dir, "/var/state/quillmar");
  host_.SetEnv("XDG_STATE_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(JournalDirectory(host_).dir, kDir);
  host_.SetEnv("HOME", "relative");
  EXPECT_EQ(JournalDirectory(host_).dir, "");
  host_.UnsetEnv("HOME");
  host_.UnsetEnv("XDG_STATE_HOME");
  EXPECT_EQ(JournalDirectory(host_).dir, "");
}

TEST_F(RunJournalTest, CreatedLockedWrittenClearedAndRemoved) {
  std::string error;
  auto journal = RunJournal::Create(host_, kDir, &error);
  ASSERT_NE(journal, nullptr) << error;
  EXPECT_EQ(journal->path(), std::string(kDir) + "/4242.journal");
  // Its lock is held: another run finds it busy and leaves it.
  auto other = host_.Open(journal->path(), dos::HostOpenMode::kReadWrite, nullptr);
  EXPECT_EQ(other->Lock(0), dos::HostLock::kBusy);

  const JournalRecord record = HalfRewritten("/files/A.ZIP");
  ASSERT_TRUE(journal->Write(record));
  EXPECT_TRUE(journal->pending());
  EXPECT_EQ(DecodeJournalRecord(*host_.FileBytes(journal->path())), record);
  const Recovery live = RecoverJournals(host_, kDir, "", 0);
  EXPECT_TRUE(live.events.empty());
  EXPECT_TRUE(live.others_left);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original");  // a live run's: untouched

  ASSERT_TRUE(journal->Clear());
  EXPECT_FALSE(DecodeJournalRecord(*host_.FileBytes(journal->path())));
  const std::string path = journal->path();
  journal.reset();
  EXPECT_FALSE(host_.Exists(path));
}

TEST_F(RunJournalTest, NameTakenByAnotherRunGetsASuffix) {
  host_.AddFile(std::string(kDir) + "/4242.journal", "");
  std::string error;
  auto journal = RunJournal::Create(host_, kDir, &error);
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->path(), std::string(kDir) + "/4242-1.journal");
}

TEST_F(RunJournalTest, AbsolutePathsFromTheStartDirectory) {
  host_.AddDir("/srv/bbs");
  host_.SetCwd("/srv/bbs");
  std::string error;
  auto journal = RunJournal::Create(host_, kDir, &error);
  EXPECT_EQ(journal->Absolute("files/A.ZIP"), "/srv/bbs/files/A.ZIP");
  EXPECT_EQ(journal->Absolute("/x/A.ZIP"), "/x/A.ZIP");
  EXPECT_EQ(journal->Absolute("./files//./A.ZIP"), "/srv/bbs/files/A.ZIP");
}

TEST_F(RunJournalTest, DeadRunsArchiveIsPutBack) {
  DeadJournal("99.journal", HalfRewritten("/files/A.ZIP"));
  // A dead run with nothing in hand.
  host_.AddFile(std::string(kDir) + "/98.journal", std::string(16, '\0'));
  host_.AddFile(std::string(kDir) + "/notes.txt", "not a journal");
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, "", 0).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_EQ(events[0].archive, "/files/A.ZIP");
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  EXPECT_EQ(host_.FileTime("/files/A.ZIP"), kStamp);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/99.journal"));
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/98.journal"));
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "/notes.txt"));
  const Recovery again = RecoverJournals(host_, kDir, "", 0);
  EXPECT_TRUE(again.events.empty());
  EXPECT_FALSE(again.others_left);
}

// The archive's holder puts it back itself: a run holding the journal never
// waits for the archive.
TEST_F(RunJournalTest, ArchiveInUseKeepsTheJournalWithoutAWait) {
  DeadJournal("99.journal", HalfRewritten("/files/A.ZIP"));
  auto holder = host_.Open("/files/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_EQ(holder->Lock(0), dos::HostLock::kLocked);
  const double before = host_.MonotonicSeconds();
  const Recovery kept = RecoverJournals(host_, kDir, "", kArchiveLockWait);
  EXPECT_TRUE(kept.others_left);
  EXPECT_TRUE(kept.events.empty());
  EXPECT_EQ(host_.MonotonicSeconds(), before);
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "/99.journal"));
  holder.reset();
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, "", kArchiveLockWait).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
}

TEST_F(RunJournalTest, ChangedOrVanishedArchiveIsLeftAlone) {
  JournalRecord record = HalfRewritten("/files/A.ZIP");
  DeadJournal("99.journal", record);
  host_.AddFile("/files/A.ZIP", "another file by the same name");  // a new inode
  JournalRecord gone = HalfRewritten("/files/B.ZIP");
  host_.Remove("/files/B.ZIP");
  DeadJournal("98.journal", gone);
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, "", 0).events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kFailed);  // 98: B is gone
  EXPECT_EQ(events[1].outcome, RecoveryOutcome::kChanged);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "another file by the same name");
  EXPECT_TRUE(host_.AllPaths() ==
              std::vector<std::string>({"/", "/files", "/files/A.ZIP", "/home", "/home/sysop",
                                        "/home/sysop/.local", "/home/sysop/.local/state", kDir}));
}

TEST_F(RunJournalTest, HeldArchiveIsPutBackOnItsOwnHandleOrGivenUp) {
  const JournalRecord record = HalfRewritten("/files/A.ZIP");
  auto held_file = host_.Open("/files/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_EQ(held_file->Lock(0), dos::HostLock::kLocked);
  HeldArchive held{held_file.get(), record.id};

  // Another run is putting it back (it holds the dead journal): give it up.
  DeadJournal("99.journal", record);
  auto recoverer =
      host_.Open(std::string(kDir) + "/99.journal", dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_EQ(recoverer->Lock(0), dos::HostLock::kLocked);
  const double before = host_.MonotonicSeconds();
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, "", 2, &held).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kInUse);
  EXPECT_EQ(host_.MonotonicSeconds() - before, 2);  // it waited for the journal

  // Nobody holds the journal: put it back through the held handle.
  recoverer.reset();
  events = RecoverJournals(host_, kDir, "", 0, &held).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  // The holder reads on from the start, where it stood before.
  char first[2] = {};
  EXPECT_EQ(held_file->Read(first, 2), 2);
  EXPECT_EQ(std::string(first, 2), "PK");
}

}  // namespace
}  // namespace quillmar
