// The POSIX host on real files in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/seek_origin.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace dos {
namespace {

TEST(PosixHostTest, FileOperations) {
  ScopedTempDir temp;
  Host& host = PosixHost();
  std::string path = temp.Join("f.bin");
  std::string error;
  EXPECT_FALSE(host.Open(path, HostOpenMode::kRead, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(host.Open(path, HostOpenMode::kReadWrite, &error));

  auto file = host.Open(path, HostOpenMode::kCreateTruncate, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Write("hello", 5), 5);
  EXPECT_EQ(file->Seek(10, kSeekStart), 10);  // past the end
  char buffer[8];
  EXPECT_EQ(file->Read(buffer, 8), 0);
  EXPECT_EQ(file->Seek(-2, kSeekEnd), 3);
  EXPECT_EQ(file->Read(buffer, 8), 2);
  EXPECT_EQ(std::string(buffer, 2), "lo");
  EXPECT_EQ(file->Seek(-1, kSeekStart), -1);
  EXPECT_TRUE(file->Truncate(8));
  EXPECT_EQ(file->Size(), 8);
  EXPECT_EQ(file->Seek(0, kSeekCurrent), 5);
  HostTime exact{1500000000, 123456789};
  EXPECT_TRUE(file->SetTime(exact));
  HostTime read_back;
  EXPECT_TRUE(file->GetTime(&read_back));
  EXPECT_EQ(read_back, exact);
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->Close());

  auto append = host.Open(path, HostOpenMode::kAppend, &error);
  ASSERT_TRUE(append);
  EXPECT_EQ(append->Seek(0, kSeekStart), 0);
  EXPECT_EQ(append->Write("!", 1), 1);
  append.reset();
  EXPECT_EQ(temp.ReadFile("f.bin"), std::string("hello\0\0\0!", 9));

  HostFileInfo info;
  ASSERT_TRUE(host.Stat(path, &info));
  EXPECT_FALSE(info.is_dir);
  EXPECT_EQ(info.size, 9);
  EXPECT_TRUE(info.writable);

  EXPECT_FALSE(host.Open(temp.path(), HostOpenMode::kRead, &error));  // a directory
  EXPECT_TRUE(host.Rename(path, temp.Join("g.bin")));
  EXPECT_FALSE(host.Stat(path, &info));
  EXPECT_TRUE(host.Remove(temp.Join("g.bin")));
  EXPECT_FALSE(host.Remove(temp.Join("g.bin")));
}

// The descriptors of a process, as /proc lists them.
size_t OpenDescriptors() {
  std::vector<std::string> names;
  PosixHost().ListNames("/proc/self/fd", &names);
  return names.size();
}

TEST(PosixHostTest, CloseAllClosesTheFilesGivenAndNoOther) {
  ScopedTempDir temp;
  Host& host = PosixHost();
  std::string error;
  auto open = [&](const std::string& name) {
    auto file = host.Open(temp.Join(name), HostOpenMode::kCreateTruncate, &error);
    EXPECT_TRUE(file) << error;
    return file;
  };
  const size_t before = OpenDescriptors();
  std::vector<std::unique_ptr<HostFile>> files;
  files.push_back(open("a"));
  files.push_back(open("b"));
  // Between them, descriptors that are not the list's: one of the host's,
  // one opened past it.
  std::unique_ptr<HostFile> kept = open("kept");
  const int raw = ::open(temp.Join("raw").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(raw, 0);
  files.push_back(open("c"));
  files.push_back(open("d"));
  files.push_back(open("e"));
  ASSERT_EQ(OpenDescriptors(), before + 7);
  host.CloseAll(files);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(OpenDescriptors(), before + 2);
  EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  EXPECT_EQ(kept->Write("x", 1), 1);
  EXPECT_TRUE(kept->Close());
  ::close(raw);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PosixHostTest, SyncsForceFilesAndDirectories) {
  ScopedTempDir temp;
  Host& host = PosixHost();
  std::string error;
  auto file = host.Open(temp.Join("f"), HostOpenMode::kCreateTruncate, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Write("abc", 3), 3);
  char* view = file->MapStart(4096);
  ASSERT_NE(view, nullptr);
  view[0] = 'x';
  EXPECT_TRUE(file->SyncData());
  EXPECT_TRUE(file->Sync());
  EXPECT_TRUE(file->SyncFileSystem());
  EXPECT_TRUE(host.SyncDir(temp.path()));
  EXPECT_FALSE(host.SyncDir(temp.Join("f")));  // no directory
  EXPECT_FALSE(host.SyncDir(temp.Join("missing")));
  EXPECT_TRUE(file->Close());
  EXPECT_FALSE(file->Sync());
  EXPECT_FALSE(file->error().empty());
}

TEST(PosixHostTest, SizeAndTimeFollowTheFileAfterEveryChange) {
  ScopedTempDir temp;
  temp.WriteFile("a.zip", "abc");
  Host& host = PosixHost();
  std::string error;
  const HostTime old{1500000000, 5};
  auto file = host.Open(temp.Join("a.zip"), HostOpenMode::kReadWrite, &error);
  ASSERT_TRUE(file) << error;
  HostTime mtime;
  EXPECT_TRUE(file->SetTime(old));
  EXPECT_TRUE(file->GetTime(&mtime));
  EXPECT_EQ(mtime, old);
  EXPECT_EQ(file->Size(), 3);
  EXPECT_EQ(file->Seek(0, kSeekEnd), 3);
  EXPECT_EQ(file->Write("defg", 4), 4);
  EXPECT_EQ(file->Size(), 7);
  EXPECT_TRUE(file->GetTime(&mtime));
  EXPECT_NE(mtime, old);  // the write stamped the file
  EXPECT_TRUE(file->SetTime(old));
  EXPECT_TRUE(file->Truncate(2));
  EXPECT_EQ(file->Size(), 2);
  EXPECT_TRUE(file->GetTime(&mtime));
  EXPECT_NE(mtime, old);

  auto reader = host.Open(temp.Join("a.zip"), HostOpenMode::kRead, &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->Size(), 2);
  EXPECT_TRUE(file->SetTime(old));
  EXPECT_TRUE(file->Close());
}

// A file of this process may have its time set; one of another owner only
// with the right to set any file's times. Either way the answer is the one
// SetTime gives.
TEST(PosixHostTest, MaySetTimeAnswersAsSetTimeWould) {
  ScopedTempDir temp;
  temp.WriteFile("own.zip", "abc");
  temp.WriteFile("other.zip", "abc");
  std::string error;
  auto own = PosixHost().Open(temp.Join("own.zip"), HostOpenMode::kReadWrite, &error);
  ASSERT_TRUE(own) << error;
  EXPECT_TRUE(own->MaySetTime());
  EXPECT_TRUE(own->SetTime({1500000000, 5}));
  // Only root can give a file away; others have no second owner to test.
  if (::geteuid() == 0 && ::chown(temp.Join("other.zip").c_str(), 65534, 65534) == 0) {
    ::chmod(temp.Join("other.zip").c_str(), 0666);
    auto other = PosixHost().Open(temp.Join("other.zip"), HostOpenMode::kReadWrite, &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(other->MaySetTime(), other->SetTime({1500000000, 5}));
  }
}

// An archive locked and read leaves its access time as it was, where the
// file system would have moved it (one older than the file's change).
TEST(PosixHostTest, LockedArchiveKeepsItsAccessTimeWhenRead) {
  ScopedTempDir temp;
  temp.WriteFile("a.zip", "PK contents");
  const std::string path = temp.Join("a.zip");
  struct timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  HostLock lock = HostLock::kFailed;
  std::string error;
  auto file = PosixHost().OpenLocked(path, 0, &lock, &error);
  ASSERT_TRUE(file) << error;
  char buffer[32];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 11);
  file->Close();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
}

// Room made for open files leaves none open, and a room past the limit is
// no error: descriptors are taken as before, the lowest free first.
TEST(PosixHostTest, ReserveFilesLeavesNoDescriptorOpen) {
  auto open_count = [] {
    int count = 0;
    PosixHost().VisitNames("/proc/self/fd", [&](std::string_view) { ++count; });
    return count;
  };
  const int before = open_count();
  for (const int64_t count : {int64_t{0}, int64_t{1100}, PosixHost().OpenFileLimit() + 10}) {
    PosixHost().ReserveFiles(count);
    EXPECT_EQ(open_count(), before) << count;
  }
  const int fd = ::open("/", O_PATH | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_LT(fd, 64);
  ::close(fd);
}

TEST(PosixHostTest, KeptPositionActsAsTheKernelsWould) {
  ScopedTempDir temp;
  std::string error;
  auto file = PosixHost().Open(temp.Join("p"), HostOpenMode::kCreateTruncate, &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Seek(10, kSeekStart), 10);
  EXPECT_EQ(file->Write("ab", 2), 2);  // past the end: a hole of zero bytes
  EXPECT_EQ(file->Size(), 12);
  EXPECT_EQ(file->Seek(-3, kSeekEnd), 9);
  char got[4] = {};
  EXPECT_EQ(file->Read(got, 4), 3);
  EXPECT_EQ(std::string(got, 3), std::string("\0ab", 3));
  EXPECT_EQ(file->Seek(-20, kSeekCurrent), -1);  // before the start: refused, position kept
  EXPECT_EQ(file->Seek(0, kSeekCurrent), 12);
  EXPECT_EQ(file->Read(got, 4), 0);
  EXPECT_TRUE(file->Close());

  // Appending writes go to the end whatever the position says.
  auto log = PosixHost().Open(temp.Join("p"), HostOpenMode::kAppend, &error);
  ASSERT_TRUE(log) << error;
  log->Seek(0, kSeekStart);
  EXPECT_EQ(log->Write("cd", 2), 2);
  EXPECT_EQ(log->Size(), 14);
}

// Every mode refuses at once, without blocking, whatever is no regular file:
// a directory, a FIFO with and without a reader, a device, a socket.
TEST(PosixHostTest, EveryModeRefusesWhatIsNoRegularFile) {
  ScopedTempDir temp;
  temp.MakeDir("d");
  ASSERT_EQ(mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(temp.Join("read_fifo").c_str(), 0600), 0);
  int reader = ::open(temp.Join("read_fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string sock_path = temp.Join("sock");
  ASSERT_LT(sock_path.size(), sizeof address.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (const std::string& path : {temp.Join("d"), temp.Join("fifo"), temp.Join("read_fifo"),
                                  std::string("/dev/null"), std::string("/dev/zero"), sock_path}) {
    for (HostOpenMode mode : {HostOpenMode::kRead, HostOpenMode::kReadWrite,
                              HostOpenMode::kCreateTruncate, HostOpenMode::kAppend}) {
      std::string error;
      EXPECT_FALSE(PosixHost().Open(path, mode, &error)) << path;
      EXPECT_STREQ(error.c_str(), kNotRegularFile) << path << " mode " << static_cast<int>(mode);
    }
  }
  ::close(sock);
  ::close(reader);
}

// A hint to read ahead opens nothing that could block or answer back (a FIFO
// without a writer, a device, a directory) and leaves a file's bytes and times
// as they were.
TEST(PosixHostTest, PrefetchChangesNothingAndNeverBlocks) {
  ScopedTempDir temp;
  temp.MakeDir("d");
  temp.WriteFile("f", "PK contents");
  ASSERT_EQ(mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  struct stat before {};
  ASSERT_EQ(::stat(temp.Join("f").c_str(), &before), 0);
  for (const std::string& path : {temp.Join("f"), temp.Join("d"), temp.Join("fifo"),
                                  temp.Join("missing"), std::string("/dev/zero")}) {
    int64_t size = -1;
    if (PosixHost().Prefetch(path, &size)) {
      EXPECT_EQ(size, 11) << path;
    }
  }
  struct stat after {};
  ASSERT_EQ(::stat(temp.Join("f").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(temp.ReadFile("f"), "PK contents");
}

// A regular file opened in any mode keeps working as before the check.
TEST(PosixHostTest, RegularFilesOpenInEveryMode) {
  ScopedTempDir temp;
  temp.WriteFile("f", "abc");
  // The emptying open comes third: the append after it finds no bytes.
  const std::pair<HostOpenMode, int64_t> cases[] = {{HostOpenMode::kRead, 3},
                                                    {HostOpenMode::kReadWrite, 3},
                                                    {HostOpenMode::kCreateTruncate, 0},
                                                    {HostOpenMode::kAppend, 0}};
  for (const auto& [mode, size] : cases) {
    std::string error;
    auto file = PosixHost().Open(temp.Join("f"), mode, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->Size(), size);
  }
}

TEST(PosixHostTest, ListDirTellsWhichFilesAreWritable) {
  ScopedTempDir temp;
  temp.WriteFile("rw", "");
  temp.WriteFile("ro", "");
  ASSERT_EQ(chmod(temp.Join("ro").c_str(), 0444), 0);
  std::vector<HostDirEntry> entries;
  ASSERT_TRUE(PosixHost().ListDir(temp.path(), &entries));
  for (const HostDirEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    HostFileInfo info;
    ASSERT_TRUE(PosixHost().Stat(temp.Join(entry.name), &info));
    EXPECT_EQ(entry.info.writable, info.writable);  // as the kernel answers for one file
    EXPECT_EQ(entry.info.writable, entry.name == "rw" || geteuid() == 0);
  }
}

TEST(PosixHostTest, ListDirWithoutDotEntries) {
  ScopedTempDir temp;
  temp.WriteFile("a", "1");
  temp.MakeDir("d");
  std::vector<HostDirEntry> entries;
  ASSERT_TRUE(PosixHost().ListDir(temp.path(), &entries));
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(),
            [](const HostDirEntry& x, const HostDirEntry& y) { return x.name < y.name; });
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].info.size, 1);
  EXPECT_TRUE(entries[1].info.is_dir);
  EXPECT_FALSE(PosixHost().ListDir(temp.Join("none"), &entries));
}

TEST(PosixHostTest, TempFileIsAnonymousAndNew) {
  ScopedTempDir temp;
  std::string old_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  setenv("TMPDIR", temp.path().c_str(), 1);
  Host& host = PosixHost();
  HostTime before = host.Now();
  auto file = host.CreateTempFile();
  ASSERT_TRUE(file);
  HostTime stamp;
  ASSERT_TRUE(file->GetTime(&stamp));
  EXPECT_GE(stamp.sec, before.sec - 1);
  EXPECT_EQ(file->Write("x", 1), 1);
  std::vector<HostDirEntry> entries;
  ASSERT_TRUE(host.ListDir(temp.path(), &entries));
  EXPECT_TRUE(entries.empty());
  if (old_tmpdir.empty()) {
    unsetenv("TMPDIR");
  } else {
    setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }
}

TEST(PosixHostTest, LocalTimeHonoursTz) {
  std::string old_tz = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool had_tz = std::getenv("TZ") != nullptr;
  Host& host = PosixHost();
  setenv("TZ", "UTC0", 1);
  std::tm utc = host.LocalTime(1710506097);  // 2024-03-15 12:34:57 UTC
  EXPECT_EQ(utc.tm_hour, 12);
  setenv("TZ", "EST5", 1);
  std::tm est = host.LocalTime(1710506097);
  EXPECT_EQ(est.tm_hour, 7);
  EXPECT_EQ(host.FromLocalTime(est), 1710506097);
  if (had_tz) {
    setenv("TZ", old_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST(PosixHostTest, Environment) {
  setenv("QUILLMAR_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(PosixHost().GetEnv("QUILLMAR_TEST_VARIABLE"), "value");
  unsetenv("QUILLMAR_TEST_VARIABLE");
  EXPECT_FALSE(PosixHost().GetEnv("QUILLMAR_TEST_VARIABLE"));
}

// A file made unnamed is seen by no one until it is linked in, under a name
// that was free, with mode 0600 whatever the umask, its lock still held.
TEST(PosixHostTest, UnnamedFileIsLinkedInOnlyUnderAFreeName) {
  ScopedTempDir temp;
  Host& host = PosixHost();
  const mode_t umask_before = ::umask(0277);
  std::string error;
  auto file = host.CreateUnnamed(temp.path(), &error);
  ::umask(umask_before);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Write("abc", 3), 3);
  EXPECT_EQ(file->Lock(0), HostLock::kLocked);
  std::vector<std::string> names;
  ASSERT_TRUE(host.ListNames(temp.path(), &names));
  EXPECT_TRUE(names.empty());

  ASSERT_TRUE(host.Open(temp.Join("taken"), HostOpenMode::kCreateTruncate, nullptr));
  EXPECT_FALSE(file->LinkAs(temp.Join("taken")));
  ASSERT_TRUE(file->LinkAs(temp.Join("journal")));
  HostFileId id;
  ASSERT_TRUE(file->Identity(&id, nullptr));
  EXPECT_TRUE(host.Names(temp.Join("journal"), id));
  EXPECT_FALSE(host.Names(temp.Join("taken"), id));
  EXPECT_FALSE(host.Names(temp.Join("missing"), id));
  struct stat st;
  ASSERT_EQ(::stat(temp.Join("journal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 3);
  auto other = host.Open(temp.Join("journal"), HostOpenMode::kOwnPrivate, &error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->Lock(0), HostLock::kBusy);
}

// kOwnPrivate opens a regular file of the user with mode 0600 and one link,
// and nothing else: not through a symbolic link, not another mode, not a
// file with a second name, not another user's file, no directory or FIFO.
TEST(PosixHostTest, OwnPrivateOpensOnlyTheUsersPrivateFiles) {
  ScopedTempDir temp;
  auto make = [&](const char* name, mode_t mode) {
    std::string path = temp.Join(name);
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, mode);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fchmod(fd, mode), 0);
    EXPECT_EQ(::write(fd, "record", 6), 6);
    ::close(fd);
    return path;
  };
  const std::string own = make("own", 0600);
  std::string error;
  EXPECT_TRUE(PosixHost().Open(own, HostOpenMode::kOwnPrivate, &error)) << error;

  const std::string target = make("target", 0600);
  ASSERT_EQ(::symlink(target.c_str(), temp.Join("link").c_str()), 0);
  make("shared", 0644);
  make("twice", 0600);
  ASSERT_EQ(::link(temp.Join("twice").c_str(), temp.Join("twice2").c_str()), 0);
  temp.MakeDir("dir");
  ASSERT_EQ(mkfifo(temp.Join("fifo").c_str(), 0600), 0);
  std::vector<std::pair<std::string, std::string>> refused = {
      {"link", "a symbolic link"},     {"shared", "not mode 0600"},
      {"twice", "more than one link"}, {"twice2", "more than one link"},
      {"dir", "not a regular file"},   {"fifo", "not a regular file"}};
  if (::geteuid() == 0) {
    const std::string foreign = make("foreign", 0600);
    ASSERT_EQ(::chown(foreign.c_str(), 1, 1), 0);
    refused.push_back({"foreign", "owned by another user"});
  }
  for (const auto& [name, why] : refused) {
    error.clear();
    EXPECT_FALSE(PosixHost().Open(temp.Join(name), HostOpenMode::kOwnPrivate, &error)) << name;
    EXPECT_EQ(error, std::string(kNotOwnPrivate) + " (" + why + ")") << name;
  }
  // Nothing was written through the link.
  std::string bytes(16, '\0');
  int fd = ::open(target.c_str(), O_RDONLY);
  bytes.resize(static_cast<size_t>(::read(fd, bytes.data(), bytes.size())));
  ::close(fd);
  EXPECT_EQ(bytes, "record");
}

TEST(PosixHostTest, PrivateDirIsTheUsersAndWritableByNoOneElse) {
  ScopedTempDir temp;
  temp.MakeDir("private");
  ASSERT_EQ(::chmod(temp.Join("private").c_str(), 0700), 0);
  temp.MakeDir("open");
  ASSERT_EQ(::chmod(temp.Join("open").c_str(), 0777), 0);
  ASSERT_EQ(::symlink(temp.Join("private").c_str(), temp.Join("link").c_str()), 0);
  ASSERT_TRUE(PosixHost().Open(temp.Join("file"), HostOpenMode::kCreateTruncate, nullptr));
  std::string why;
  EXPECT_TRUE(PosixHost().PrivateDir(temp.Join("private"), &why)) << why;
  const std::pair<const char*, const char*> refused[] = {{"open", "writable by other users"},
                                                         {"link", "a symbolic link"},
                                                         {"file", "not a directory"},
                                                         {"missing", "No such file or directory"}};
  for (const auto& [name, text] : refused) {
    EXPECT_FALSE(PosixHost().PrivateDir(temp.Join(name), &why)) << name;
    EXPECT_EQ(why, text) << name;
  }
}

// The stop signals, in a child process each: the same signal again within
// a second is the same stop; another signal, or the same one later, is a
// second stop and ends the process at once.
TEST(PosixHostDeathTest, TheSameSignalAgainAtOnceIsTheSameStop) {
  EXPECT_EXIT(
      {
        PosixHost().InstallStopHandlers();
        std::raise(SIGTERM);
        std::raise(SIGTERM);  // as timeout(1) sends it to the process, then to its group
        std::_Exit(PosixHost().StopSignal() == SIGTERM ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(PosixHostDeathTest, AnotherSignalOrTheSameLaterIsASecondStop) {
  EXPECT_EXIT(
      {
        PosixHost().InstallStopHandlers();
        std::raise(SIGTERM);
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(
      {
        PosixHost().InstallStopHandlers();
        std::raise(SIGHUP);
        PosixHost().Sleep(2);
        std::raise(SIGHUP);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "");
}

}  // namespace
}  // namespace dos
