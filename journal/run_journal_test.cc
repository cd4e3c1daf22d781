#include "journal/run_journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testhost/forwarding_host.h"
#include "testhost/memory_host.h"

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
    // The rewrite writes a new "end record" at 2 and cuts the "comment".
    record.final_length = 11;
    record.ranges = {{2, "-original"}, {11, "-comment"}};
    record.writes = {{2, "-ORIGINAL"}};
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
  const Recovery live = RecoverJournals(host_, kDir, {}, 0);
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
  // Into one string, a shorter path after a longer: each exactly its own.
  const struct {
    const char* host_path;
    const char* absolute;
  } cases[] = {
      {"./files//./deeper/folder/A.ZIP", "/srv/bbs/files/deeper/folder/A.ZIP"},
      {"/x/A.ZIP", "/x/A.ZIP"},
      {"B.ZIP", "/srv/bbs/B.ZIP"},
      {"", "/srv/bbs/"},
  };
  std::string room = "left over from before";
  for (const auto& c : cases) {
    journal->Absolute(c.host_path, &room);
    EXPECT_EQ(room, c.absolute) << c.host_path;
  }
}

// The journal's room for a group's bytes is reused: a smaller group after a
// larger one is all a look finds, the larger one's records behind it never
// read as its own.
TEST_F(RunJournalTest, SmallerGroupAfterALargerOneIsAllThatIsFound) {
  std::string error;
  auto writer = RunJournal::Create(host_, kDir, &error);
  ASSERT_NE(writer, nullptr) << error;
  ASSERT_TRUE(writer->WriteGroup({HalfRewritten("/files/A.ZIP"), HalfRewritten("/files/B.ZIP"),
                                  HalfRewritten("/files/C.ZIP")}));
  ASSERT_TRUE(writer->Clear());
  ASSERT_TRUE(writer->WriteGroup({HalfRewritten("/files/A.ZIP")}));
  const std::string bytes = *host_.FileBytes(writer->path());
  writer.reset();
  host_.AddFile(std::string(kDir) + "/99.journal", bytes);
  const Recovery recovery = RecoverJournals(host_, kDir, {}, 0);
  ASSERT_EQ(recovery.events.size(), 1u);
  EXPECT_EQ(recovery.events[0].archive, "/files/A.ZIP");
  EXPECT_EQ(recovery.events[0].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  // The first group's other archives are left as they are.
  EXPECT_EQ(host_.FileBytes("/files/B.ZIP")->size(), 11u);
  EXPECT_EQ(host_.FileBytes("/files/C.ZIP")->size(), 11u);
}

TEST_F(RunJournalTest, DeadRunsArchiveIsPutBack) {
  DeadJournal("99.journal", HalfRewritten("/files/A.ZIP"));
  // A dead run with nothing in hand.
  host_.AddFile(std::string(kDir) + "/98.journal", std::string(16, '\0'));
  host_.AddFile(std::string(kDir) + "/notes.txt", "not a journal");
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, {}, 0).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_EQ(events[0].archive, "/files/A.ZIP");
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  EXPECT_EQ(host_.FileTime("/files/A.ZIP"), kStamp);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/99.journal"));
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/98.journal"));
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "/notes.txt"));
  const Recovery again = RecoverJournals(host_, kDir, {}, 0);
  EXPECT_TRUE(again.events.empty());
  EXPECT_FALSE(again.others_left);
}

// A dead run's group: every record is put back, each archive on its own; the
// journal stays while one of them is held by another run, and a second look
// puts that one back and finds the others as they are now.
TEST_F(RunJournalTest, DeadRunsGroupIsPutBackRecordByRecord) {
  std::string error;
  auto writer = RunJournal::Create(host_, kDir, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<JournalRecord> group = {
      HalfRewritten("/files/A.ZIP"), HalfRewritten("/files/B.ZIP"), HalfRewritten("/files/C.ZIP")};
  ASSERT_TRUE(writer->WriteGroup(group));
  // The dead run's journal, as the file system kept it: its lock gone.
  const std::string bytes = *host_.FileBytes(writer->path());
  writer.reset();
  host_.AddFile(std::string(kDir) + "/99.journal", bytes);
  auto holder = host_.Open("/files/B.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_EQ(holder->Lock(0), dos::HostLock::kLocked);

  const Recovery first = RecoverJournals(host_, kDir, {}, 0);
  ASSERT_EQ(first.events.size(), 2u);
  EXPECT_EQ(first.events[0].archive, "/files/A.ZIP");
  EXPECT_EQ(first.events[1].archive, "/files/C.ZIP");
  EXPECT_EQ(first.events[1].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_TRUE(first.others_left);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  EXPECT_EQ(host_.FileBytes("/files/B.ZIP")->size(), 11u);
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "/99.journal"));

  holder.reset();
  const Recovery second = RecoverJournals(host_, kDir, {}, 0);
  ASSERT_EQ(second.events.size(), 1u);
  EXPECT_EQ(second.events[0].archive, "/files/B.ZIP");
  EXPECT_EQ(second.events[0].outcome, RecoveryOutcome::kRolledBack);
  for (const char* path : {"/files/A.ZIP", "/files/B.ZIP", "/files/C.ZIP"}) {
    EXPECT_EQ(host_.FileBytes(path), "PK-original-comment") << path;
    EXPECT_EQ(host_.FileTime(path), kStamp) << path;
  }
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/99.journal"));
}

// The archive's holder puts it back itself: a run holding the journal never
// waits for the archive.
TEST_F(RunJournalTest, ArchiveInUseKeepsTheJournalWithoutAWait) {
  DeadJournal("99.journal", HalfRewritten("/files/A.ZIP"));
  auto holder = host_.Open("/files/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_EQ(holder->Lock(0), dos::HostLock::kLocked);
  const double before = host_.MonotonicSeconds();
  const Recovery kept = RecoverJournals(host_, kDir, {}, kArchiveLockWait);
  EXPECT_TRUE(kept.others_left);
  EXPECT_TRUE(kept.events.empty());
  EXPECT_EQ(host_.MonotonicSeconds(), before);
  EXPECT_TRUE(host_.Exists(std::string(kDir) + "/99.journal"));
  holder.reset();
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, {}, kArchiveLockWait).events;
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
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, {}, 0).events;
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
  std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, {}, 2, &held).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kInUse);
  EXPECT_EQ(host_.MonotonicSeconds() - before, 2);  // it waited for the journal

  // Nobody holds the journal: put it back through the held handle.
  recoverer.reset();
  events = RecoverJournals(host_, kDir, {}, 0, &held).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
  EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
  // The holder reads on from the start, where it stood before.
  char first[2] = {};
  EXPECT_EQ(held_file->Read(first, 2), 2);
  EXPECT_EQ(std::string(first, 2), "PK");
}

// Between the journal's creation and its lock another run looks at the
// journals: it sees none, and the journal that is published later is the
// one the run holds locked.
TEST_F(RunJournalTest, ScanBetweenCreateAndLockSeesNothing) {
  Recovery seen;
  bool scanned = false;
  host_.SetOnCreate([&] {
    seen = RecoverJournals(host_, kDir, {}, 0);
    scanned = true;
  });
  std::string error;
  auto journal = RunJournal::Create(host_, kDir, &error);
  host_.SetOnCreate(nullptr);
  ASSERT_NE(journal, nullptr) << error;
  EXPECT_TRUE(scanned);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_FALSE(seen.others_left);
  auto other = host_.Open(journal->path(), dos::HostOpenMode::kReadWrite, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Lock(0), dos::HostLock::kBusy);
  // Its record is where others look for it.
  const JournalRecord record = HalfRewritten("/files/A.ZIP");
  ASSERT_TRUE(journal->Write(record));
  EXPECT_EQ(DecodeJournalRecord(*host_.FileBytes(journal->path())), record);
}

// A host whose files run `on_lock` (once) when a lock with a wait, or any
// lock of `path`, is asked for: what another run does meanwhile.
class LockHookHost : public dos::ForwardingHost {
 public:
  explicit LockHookHost(dos::Host* inner) : ForwardingHost(inner) {}
  std::unique_ptr<dos::HostFile> Open(const std::string& path, dos::HostOpenMode mode,
                                      std::string* error) override {
    std::unique_ptr<dos::HostFile> file = inner().Open(path, mode, error);
    if (file == nullptr || path != path_) return file;
    return std::make_unique<HookedFile>(std::move(file), this);
  }
  std::string path_;
  std::function<void()> on_lock;

 private:
  class HookedFile : public dos::ForwardingFile {
   public:
    HookedFile(std::unique_ptr<dos::HostFile> inner, LockHookHost* host)
        : ForwardingFile(std::move(inner)), host_(host) {}
    dos::HostLock Lock(double wait) override {
      if (host_->on_lock) {
        auto hook = std::move(host_->on_lock);
        host_->on_lock = nullptr;
        hook();
      }
      return inner().Lock(wait);
    }

   private:
    LockHookHost* host_;
  };
};

// A run that opened a dead run's journal takes its lock only after another
// run retired it and a new run took the same name: the new journal is not
// taken for the dead one, nor removed by name.
TEST_F(RunJournalTest, ReusedJournalNameIsNotRemovedByAnOldLook) {
  host_.ReuseInodes(true);
  const std::string name = std::string(kDir) + "/99.journal";
  DeadJournal("99.journal", HalfRewritten("/files/A.ZIP"));
  LockHookHost hooked(&host_);
  hooked.path_ = name;
  std::unique_ptr<RunJournal> newcomer;
  hooked.on_lock = [&] {
    EXPECT_EQ(RecoverJournals(host_, kDir, {}, 0).events.size(), 1u);  // put back, removed
    host_.SetProcessId(99);
    std::string error;
    newcomer = RunJournal::Create(host_, kDir, &error);
  };
  const Recovery late = RecoverJournals(hooked, kDir, {}, 0);
  ASSERT_NE(newcomer, nullptr);
  EXPECT_EQ(newcomer->path(), name);
  EXPECT_TRUE(late.events.empty());
  EXPECT_TRUE(host_.Exists(name));
  auto other = host_.Open(name, dos::HostOpenMode::kReadWrite, nullptr);
  EXPECT_EQ(other->Lock(0), dos::HostLock::kBusy);
}

// The run that holds the archive waits for the journal another run holds for
// a moment, then reads it afresh: put back when the record is still there,
// left alone when that run retired it meanwhile.
TEST_F(RunJournalTest, HeldArchiveWaitsForTheJournalAndReadsItAfresh) {
  for (const bool retired_meanwhile : {false, true}) {
    SCOPED_TRACE(retired_meanwhile);
    const std::string name = std::string(kDir) + "/99.journal";
    const JournalRecord record = HalfRewritten("/files/A.ZIP");
    DeadJournal("99.journal", record);
    auto held_file = host_.Open("/files/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
    ASSERT_EQ(held_file->Lock(0), dos::HostLock::kLocked);
    HeldArchive held{held_file.get(), record.id};
    auto recoverer = host_.Open(name, dos::HostOpenMode::kReadWrite, nullptr);
    ASSERT_EQ(recoverer->Lock(0), dos::HostLock::kLocked);
    LockHookHost hooked(&host_);
    hooked.path_ = name;
    // The first, untimed try finds it busy; during the wait that follows
    // the recoverer lets go (having retired the journal, or not).
    bool let_go = false;
    hooked.on_lock = [&] {
      hooked.on_lock = [&] {
        if (retired_meanwhile) {
          recoverer->Seek(0, 0);
          recoverer->Write("\0\0\0\0", 4);
          host_.Remove(name);
        }
        recoverer.reset();
        let_go = true;
      };
    };
    const std::vector<RecoveryEvent> events =
        RecoverJournals(hooked, kDir, {}, kArchiveLockWait, &held).events;
    if (retired_meanwhile) {
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original");
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].outcome, RecoveryOutcome::kRolledBack);
      EXPECT_TRUE(events[0].held);
      EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original-comment");
    }
    EXPECT_FALSE(host_.Exists(name));
    EXPECT_TRUE(let_go);
  }
}

// A busy journal listed before one that is removed: the look still says
// that other journals are left.
TEST_F(RunJournalTest, BusyJournalBeforeARemovedOneStillCounts) {
  std::string error;
  host_.SetProcessId(10);
  auto live = RunJournal::Create(host_, kDir, &error);
  ASSERT_NE(live, nullptr);
  host_.AddFile(std::string(kDir) + "/11.journal", std::string(16, '\0'));
  const Recovery recovery = RecoverJournals(host_, kDir, {}, 0);
  EXPECT_FALSE(host_.Exists(std::string(kDir) + "/11.journal"));
  EXPECT_TRUE(recovery.others_left);
}

// An archive replaced after the kill, by a copy over it or by a new file
// that got the old one's inode, with a length the rewrite can give: the
// record is not applied to it.
TEST_F(RunJournalTest, ReplacedArchiveIsNeverChangedByAStaleRecord) {
  host_.ReuseInodes(true);
  const std::string replacements[] = {"PK-new-file", "PK-original-xxxxxxx", "PK-origina"};
  for (const bool same_inode_by_copy : {true, false}) {
    for (const std::string& bytes : replacements) {
      SCOPED_TRACE(bytes);
      const JournalRecord record = HalfRewritten("/files/A.ZIP");
      DeadJournal("99.journal", record);
      if (same_inode_by_copy) {
        auto copy = host_.Open("/files/A.ZIP", dos::HostOpenMode::kCreateTruncate, nullptr);
        copy->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      } else {
        host_.Remove("/files/A.ZIP");
        host_.AddFile("/files/A.ZIP", bytes, {900000000, 0});
      }
      auto now = host_.Open("/files/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
      dos::HostFileId id;
      now->Identity(&id, nullptr);
      EXPECT_EQ(id, record.id);  // the same inode either way
      now.reset();
      const std::optional<dos::HostTime> stamp = host_.FileTime("/files/A.ZIP");
      const std::vector<RecoveryEvent> events = RecoverJournals(host_, kDir, {}, 0).events;
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].outcome, RecoveryOutcome::kChanged);
      EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), bytes);
      EXPECT_EQ(host_.FileTime("/files/A.ZIP"), stamp);
      EXPECT_FALSE(host_.Exists(std::string(kDir) + "/99.journal"));
    }
  }
}

// Journals that are not the user's own private files are named and never
// read or written; damaged ones are named and set aside as they are.
TEST_F(RunJournalTest, UntrustedJournalsAreLeftAndDamagedOnesSetAside) {
  const JournalRecord record = HalfRewritten("/files/A.ZIP");
  const std::string whole = EncodeJournalRecord(record);
  std::string bad_sum = whole;
  bad_sum[20] = static_cast<char>(bad_sum[20] ^ 1);
  const struct {
    std::string bytes;
    const char* untrusted;  // why it is no private file of the user
  } cases[] = {
      {whole, "a symbolic link"},
      {whole, "owned by another user"},
      {whole, "not mode 0600"},
      {"garbage, not a record", nullptr},
      {"", nullptr},
      {whole.substr(0, whole.size() - 3), nullptr},
      {bad_sum, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.untrusted != nullptr ? c.untrusted : c.bytes);
    const std::string name = std::string(kDir) + "/99.journal";
    host_.AddFile(name, c.bytes);
    if (c.untrusted != nullptr) host_.SetUntrusted(name, c.untrusted);
    const Recovery recovery = RecoverJournals(host_, kDir, {}, 0);
    ASSERT_EQ(recovery.events.size(), 1u);
    const RecoveryEvent& event = recovery.events[0];
    EXPECT_EQ(event.archive, name);
    EXPECT_EQ(host_.FileBytes("/files/A.ZIP"), "PK-original");  // never put back
    if (c.untrusted != nullptr) {
      EXPECT_EQ(event.outcome, RecoveryOutcome::kUntrusted);
      EXPECT_NE(event.detail.find(c.untrusted), std::string::npos) << event.detail;
      EXPECT_EQ(host_.FileBytes(name), c.bytes);
      host_.Remove(name);
    } else {
      EXPECT_EQ(event.outcome, RecoveryOutcome::kDamaged);
      EXPECT_EQ(event.detail, name + ".damaged");
      EXPECT_FALSE(host_.Exists(name));
      EXPECT_EQ(host_.FileBytes(name + ".damaged"), c.bytes);
      host_.Remove(name + ".damaged");
    }
    EXPECT_FALSE(recovery.others_left);
  }
}

// The directory is made below the root the environment names, never the
// root itself; one that is not the user's private directory is refused.
TEST_F(RunJournalTest, JournalDirectoryIsMadeBelowItsRootAndMustBePrivate) {
  dos::MemoryHost host;
  std::string error;
  host.SetEnv("HOME", "/nonexistent");
  EXPECT_FALSE(PrepareJournalDirectory(host, JournalDirectory(host), &error));
  EXPECT_EQ(error, "/nonexistent does not exist");
  EXPECT_FALSE(host.Exists("/nonexistent"));

  host.AddDir("/home/op");
  host.SetEnv("HOME", "/home/op");
  EXPECT_TRUE(PrepareJournalDirectory(host, JournalDirectory(host), &error)) << error;
  EXPECT_TRUE(host.IsDir("/home/op/.local/state/quillmar"));

  host.SetEnv("XDG_STATE_HOME", "/home/op/state");  // made: its parent is there
  EXPECT_TRUE(PrepareJournalDirectory(host, JournalDirectory(host), &error)) << error;
  EXPECT_TRUE(host.IsDir("/home/op/state/quillmar"));
  host.SetEnv("XDG_STATE_HOME", "/gone/state");
  EXPECT_FALSE(PrepareJournalDirectory(host, JournalDirectory(host), &error));
  EXPECT_FALSE(host.Exists("/gone"));

  host.SetEnv("XDG_STATE_HOME", "/home/op/state");
  host.SetUntrusted("/home/op/state/quillmar", "writable by other users");
  EXPECT_FALSE(PrepareJournalDirectory(host, JournalDirectory(host), &error));
  EXPECT_EQ(error, "/home/op/state/quillmar: writable by other users");
  host.AddFile("/home/op/file/x", "");
  host.SetEnv("XDG_STATE_HOME", "/home/op/file/x");  // no directory can be made there
  EXPECT_FALSE(PrepareJournalDirectory(host, JournalDirectory(host), &error));
  host.UnsetEnv("XDG_STATE_HOME");
  host.UnsetEnv("HOME");
  EXPECT_FALSE(PrepareJournalDirectory(host, JournalDirectory(host), &error));
}

}  // namespace
}  // namespace quillmar
