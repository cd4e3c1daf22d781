/*
 * Drives a MemoryHost through writes, renames, mapped stores and syncs, then compares the host
 * that AfterCrash rebuilds with the files expected for the chosen picks. Tests of the model finish
 * their set-up, enable it, make changes through open handles and check the units that CrashUnits
 * lists. Picks go to AfterCrash in the order of those units, directories before files. Since
 * AfterCrash returns a separate host, one source host can be crashed many ways and then used
 * further.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/seek_origin.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

// Uses EXPECT because ASSERT needs a function returning void; on failure the caller gets null
// after the error is reported.
std::unique_ptr<HostFile> OpenRW(MemoryHost& host, const std::string& path) {
  std::string error;
  std::unique_ptr<HostFile> file = host.Open(path, HostOpenMode::kReadWrite, &error);
  EXPECT_NE(file, nullptr) << path << ": " << error;
  return file;
}

// Joins name and state count, as in "file /f 6", so that one comparison checks which units exist,
// their order and their states.
std::vector<std::string> Whats(MemoryHost& host) {
  std::vector<std::string> whats;
  for (const MemoryHost::CrashUnit& unit : host.CrashUnits()) {
    whats.push_back(unit.what + " " + std::to_string(unit.states));
  }
  return whats;
}

TEST(MemoryHostCrashTest, SyncedStateIsWhatTheSetUpLeft) {
  MemoryHost host;
  host.AddFile("/a/old", "before", {100, 0});
  host.EnableCrashModel();
  // Files added by AddFile count as set-up even after the model is on: they are synced at once and
  // are not counted as changes.
  host.AddFile("/a/setup", "also synced", {200, 0});
  EXPECT_TRUE(host.CrashUnits().empty());
  EXPECT_EQ(host.changes(), 0);
  std::unique_ptr<MemoryHost> after = host.AfterCrash({});
  EXPECT_EQ(after->FileBytes("/a/old"), "before");
  EXPECT_EQ(after->FileBytes("/a/setup"), "also synced");
  EXPECT_EQ(after->FileTime("/a/old"), (HostTime{100, 0}));
}

// A write of 1200 bytes at 100 touches sectors 0 to 2: torn after 412 or
// 924 bytes, or kept whole; the time stamp set after it and the cut (which
// stamps the file anew) are changes of their own.
TEST(MemoryHostCrashTest, EachFileKeepsAPrefixOfItsChangesTornAtSectors) {
  MemoryHost host;
  const std::string old(2000, 'o');
  host.AddFile("/f", old, {100, 0});
  host.EnableCrashModel();
  host.SetNow({500, 0});
  std::unique_ptr<HostFile> file = OpenRW(host, "/f");
  ASSERT_EQ(file->Seek(100, kSeekStart), 100);
  ASSERT_EQ(file->Write(std::string(1200, 'n').data(), 1200), 1200);
  // Going back to the old time tells this change apart from the write, which stamped 500, so picks
  // 3 and 4 differ in time alone.
  ASSERT_TRUE(file->SetTime({100, 0}));
  ASSERT_TRUE(file->Truncate(1500));
  EXPECT_EQ(host.changes(), 3);
  // Three parts of the write, one time stamp, one cut and the state with nothing kept make 6.
  EXPECT_EQ(Whats(host), std::vector<std::string>{"file /f 6"});

  struct Kept {
    int new_bytes;
    size_t length;
    HostTime mtime;
  };
  // The row number is the pick. The write stays inside the 2000 bytes, so the length changes only
  // in the last row, with the cut.
  const Kept table[] = {
      {0, 2000, {100, 0}},    {412, 2000, {500, 0}},  {924, 2000, {500, 0}},
      {1200, 2000, {500, 0}}, {1200, 2000, {100, 0}}, {1200, 1500, {500, 0}},
  };
  for (int pick = 0; pick < 6; ++pick) {
    SCOPED_TRACE(pick);
    std::unique_ptr<MemoryHost> after = host.AfterCrash({pick});
    std::string expected = old;
    expected.replace(100, static_cast<size_t>(table[pick].new_bytes),
                     static_cast<size_t>(table[pick].new_bytes), 'n');
    expected.resize(table[pick].length);
    EXPECT_EQ(after->FileBytes("/f"), expected);
    EXPECT_EQ(after->FileTime("/f"), table[pick].mtime);
    EXPECT_TRUE(after->CrashUnits().empty());
  }

  ASSERT_TRUE(file->Sync());
  EXPECT_TRUE(host.CrashUnits().empty());
  // With nothing pending, the state without picks is the whole current file.
  EXPECT_EQ(host.AfterCrash({})->FileBytes("/f"), host.FileBytes("/f"));
  EXPECT_EQ(host.file_syncs(), 1);
}

TEST(MemoryHostCrashTest, DataSyncLeavesTheTimeStampToChance) {
  MemoryHost host;
  host.AddFile("/f", "abc", {100, 0});
  host.EnableCrashModel();
  host.SetNow({500, 0});
  std::unique_ptr<HostFile> file = OpenRW(host, "/f");
  ASSERT_EQ(file->Write("xyz", 3), 3);
  ASSERT_TRUE(file->SyncData());
  // The bytes are synced, and the new time stamp alone stays pending: lost or kept, 2 states.
  EXPECT_EQ(Whats(host), std::vector<std::string>{"file /f 2"});
  EXPECT_EQ(host.AfterCrash({0})->FileTime("/f"), (HostTime{100, 0}));
  EXPECT_EQ(host.AfterCrash({0})->FileBytes("/f"), "xyz");
  EXPECT_EQ(host.AfterCrash({1})->FileTime("/f"), (HostTime{500, 0}));
}

// Files and directories each keep their own prefix: a file synced whose
// name was not is lost; names kept in order, a rename in one directory whole.
TEST(MemoryHostCrashTest, DirectoryEntriesNeedTheirOwnSync) {
  MemoryHost host;
  host.AddDir("/d");
  host.AddFile("/d/keep", "k");
  host.EnableCrashModel();
  std::string error;
  std::unique_ptr<HostFile> made = host.Open("/d/new", HostOpenMode::kCreateNew, &error);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Write("data", 4), 4);
  ASSERT_TRUE(made->Sync());
  ASSERT_TRUE(host.Rename("/d/new", "/d/named"));
  ASSERT_TRUE(host.Remove("/d/keep"));
  ASSERT_TRUE(host.MakeDir("/e"));
  // The root has one change, the new directory; /d has an add, a rename and a remove, hence 4
  // states. The new file has no unit because its data was synced before the rename.
  EXPECT_EQ(Whats(host), (std::vector<std::string>{"dir / 2", "dir /d 4"}));

  struct Entries {
    bool is_new, named, keep;
  };
  // Row by pick: nothing kept, the add, the add and rename, then the remove too. No row has both
  // names of the new file, as a rename is kept whole or not at all.
  const Entries table[] = {
      {false, false, true}, {true, false, true}, {false, true, true}, {false, true, false}};
  for (int pick = 0; pick < 4; ++pick) {
    SCOPED_TRACE(pick);
    // The leading 0 goes to the root's unit, which is why /e is missing in every round.
    std::unique_ptr<MemoryHost> after = host.AfterCrash({0, pick});
    EXPECT_EQ(after->FileBytes("/d/new").has_value(), table[pick].is_new);
    EXPECT_EQ(after->FileBytes("/d/named").has_value(), table[pick].named);
    EXPECT_EQ(after->Exists("/d/keep"), table[pick].keep);
    if (table[pick].named) {
      EXPECT_EQ(after->FileBytes("/d/named"), "data");
    }
    EXPECT_FALSE(after->Exists("/e"));
  }
  EXPECT_TRUE(host.AfterCrash({1, 0})->IsDir("/e"));

  ASSERT_TRUE(host.SyncDir("/d"));
  // Syncing /d leaves the root's entry for /e pending.
  EXPECT_EQ(Whats(host), std::vector<std::string>{"dir / 2"});
  std::unique_ptr<MemoryHost> after = host.AfterCrash({});
  EXPECT_EQ(after->FileBytes("/d/named"), "data");
  EXPECT_FALSE(after->Exists("/d/keep"));
  EXPECT_EQ(host.dir_syncs(), 1);
}

TEST(MemoryHostCrashTest, FilesAreIndependentAndANameLostTakesItsFile) {
  MemoryHost host;
  host.AddFile("/a", "aaaa");
  host.AddFile("/b", "bbbb");
  host.EnableCrashModel();
  std::unique_ptr<HostFile> a = OpenRW(host, "/a");
  std::unique_ptr<HostFile> b = OpenRW(host, "/b");
  ASSERT_EQ(a->Write("A", 1), 1);
  ASSERT_EQ(b->Write("B", 1), 1);
  EXPECT_EQ(Whats(host), (std::vector<std::string>{"file /a 2", "file /b 2"}));
  // The later write survives while the earlier one is lost: order holds within a file, not between
  // files.
  std::unique_ptr<MemoryHost> after = host.AfterCrash({0, 1});
  EXPECT_EQ(after->FileBytes("/a"), "aaaa");
  EXPECT_EQ(after->FileBytes("/b"), "Bbbb");
}

// Stores into the mapped memory are writes like any other: unsynced until a
// sync, kept or lost as a whole write torn at sectors.
TEST(MemoryHostCrashTest, StoresIntoMappedMemoryAreUnsyncedWrites) {
  MemoryHost host;
  host.AddFile("/j", "");
  host.EnableCrashModel();
  std::unique_ptr<HostFile> file = OpenRW(host, "/j");
  char* view = file->MapStart(1024);
  ASSERT_NE(view, nullptr);
  // Mapping grew the empty file to 1024 bytes; this sync settles that, so the stores below are the
  // sole pending change.
  ASSERT_TRUE(file->Sync());
  EXPECT_TRUE(host.CrashUnits().empty());
  view[10] = 'x';
  view[600] = 'y';
  // Both stores fall into one write from byte 10 to 600, which touches sectors 0 and 1: two parts
  // and the state without them. The tear at 512 separates x from y.
  EXPECT_EQ(Whats(host), std::vector<std::string>{"file /j 3"});
  std::string torn(1024, '\0');
  torn[10] = 'x';
  EXPECT_EQ(host.AfterCrash({1})->FileBytes("/j"), torn);
  torn[600] = 'y';
  EXPECT_EQ(host.AfterCrash({2})->FileBytes("/j"), torn);
  // A data sync is enough here, since the stores leave the time stamp as it was.
  ASSERT_TRUE(file->SyncData());
  EXPECT_TRUE(host.CrashUnits().empty());
  EXPECT_EQ(host.AfterCrash({})->FileBytes("/j"), torn);
}

// A snapshot is the host right after the chosen change; a restart from it
// holds no lock and no open file, and goes on counting.
TEST(MemoryHostCrashTest, SnapshotAtAChange) {
  MemoryHost host;
  host.AddFile("/f", "0");
  host.EnableCrashModel();
  host.SnapshotAtChange(2);
  std::unique_ptr<HostFile> file = OpenRW(host, "/f");
  // Taking the lock is not a change, so the second write below is change 2.
  ASSERT_EQ(file->Lock(0), HostLock::kLocked);
  ASSERT_EQ(file->Write("1", 1), 1);
  EXPECT_EQ(host.TakeSnapshot(), nullptr);
  ASSERT_EQ(file->Write("2", 1), 1);
  // Made after the snapshot, so it must not show up in it.
  ASSERT_EQ(file->Write("3", 1), 1);
  std::unique_ptr<MemoryHost> snapshot = host.TakeSnapshot();
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->FileBytes("/f"), "12");
  EXPECT_EQ(Whats(*snapshot), std::vector<std::string>{"file /f 3"});
  std::unique_ptr<MemoryHost> after = snapshot->AfterCrash({1});
  EXPECT_EQ(after->FileBytes("/f"), "1");
  std::unique_ptr<HostFile> again = OpenRW(*after, "/f");
  // The original handle still holds its lock on the first host; the restarted one must not inherit
  // it.
  EXPECT_EQ(again->Lock(0), HostLock::kLocked);
  EXPECT_EQ(after->open_files(), 1);
}

// A sync of the file system keeps everything written so far, every file and
// every directory's entries, through one of its files.
TEST(MemoryHostCrashTest, FileSystemSyncKeepsEverything) {
  MemoryHost host;
  host.AddFile("/a", "aaaa");
  host.AddFile("/d/b", "bbbb");
  host.EnableCrashModel();
  std::unique_ptr<HostFile> a = OpenRW(host, "/a");
  std::unique_ptr<HostFile> b = OpenRW(host, "/d/b");
  ASSERT_EQ(a->Write("A", 1), 1);
  ASSERT_EQ(b->Write("B", 1), 1);
  ASSERT_TRUE(b->SetTime({7, 0}));
  ASSERT_TRUE(host.Rename("/d/b", "/d/c"));
  // The entries of /d, the file /a and the file /d/b. The root has no unit, as the rename stays
  // inside /d.
  EXPECT_EQ(host.CrashUnits().size(), 3u);
  // Called through /a, yet it must also settle the other file and the rename.
  ASSERT_TRUE(a->SyncFileSystem());
  EXPECT_TRUE(host.CrashUnits().empty());
  std::unique_ptr<MemoryHost> after = host.AfterCrash({});
  EXPECT_EQ(after->FileBytes("/a"), "Aaaa");
  EXPECT_EQ(after->FileBytes("/d/c"), "Bbbb");
  EXPECT_EQ(after->FileTime("/d/c"), (HostTime{7, 0}));
  EXPECT_FALSE(after->Exists("/d/b"));
}

TEST(MemoryHostCrashTest, WithoutTheModelNothingIsKeptApart) {
  MemoryHost host;
  host.AddFile("/f", "abc");
  std::unique_ptr<HostFile> file = OpenRW(host, "/f");
  ASSERT_EQ(file->Write("x", 1), 1);
  // Syncs still succeed with the model off, but there is nothing to track and no change is
  // counted.
  EXPECT_TRUE(file->Sync());
  EXPECT_TRUE(host.SyncDir("/"));
  EXPECT_EQ(host.changes(), 0);
  EXPECT_TRUE(host.CrashUnits().empty());
}

}  // namespace
}  // namespace dos
