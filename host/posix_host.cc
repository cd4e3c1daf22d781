// The host seam on Linux: the only file of the program that talks to POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/recycled_blocks.h"

namespace dos {
namespace {

// The first stop signal's number; 0 while none came.
volatile std::sig_atomic_t stop_signal = 0;
// When it came, by the monotonic clock, in nanoseconds.
std::atomic<int64_t> stop_signal_nanos{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "used in a signal handler");
// The same signal again within this time is the same stop: timeout(1) and
// a terminal's Ctrl-C send it to the process and then to its group.
constexpr int64_t kSameStopNanos = 1'000'000'000;

int64_t MonotonicNanos();

void OnStopSignal(int signal_number) {
  const int64_t now = MonotonicNanos();  // clock_gettime is async-signal-safe
  if (stop_signal != 0) {
    if (signal_number == stop_signal && now - stop_signal_nanos.load() < kSameStopNanos) return;
    // A second stop ends the process at once, as the signal would have.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  stop_signal_nanos.store(now);
  stop_signal = signal_number;
}

double MonotonicNow() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

HostTime MtimeOf(const struct stat& st) {
  return HostTime{static_cast<int64_t>(st.st_mtim.tv_sec),
                  static_cast<int32_t>(st.st_mtim.tv_nsec)};
}

// Whether this process may set the times of files it does not own
// (CAP_FOWNER in its effective set); asked once.
bool MaySetTimesOfAnyFile() {
  static const bool may = [] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
  }();
  return may;
}

// The process's effective user, asked once: the program never changes it.
uid_t EffectiveUser() {
  static const uid_t euid = ::geteuid();
  return euid;
}

// File reads of this process, and those of them that waited for the storage:
// a read from the page cache takes a few microseconds, one from the disk tens
// or hundreds.
std::atomic<uint64_t> file_reads{0};
std::atomic<uint64_t> slow_reads{0};
constexpr int64_t kSlowReadNanos = 25'000;

int64_t MonotonicNanos() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);  // no system call: the vDSO answers
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class PosixFile : public HostFile {
 public:
  // `st`, when given, is the file's fstat, taken at open.
  explicit PosixFile(int fd, const struct stat* st = nullptr) : fd_(fd) {
    if (st != nullptr) Remember(*st);
  }
  ~PosixFile() override {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // A run opens and closes a file for each archive: the room of one closed
  // serves the next.
  static void* operator new(size_t size) { return Blocks().Take(size); }
  static void operator delete(void* block, size_t size) noexcept { Blocks().Give(block, size); }

  // The file position is kept here and every transfer names its offset
  // (pread/pwrite), so that a seek costs no system call. Files opened for
  // appending, and files that cannot seek, use the kernel's position.
  void KeepPosition(bool keep) { positional_ = keep; }
  // The name a file made by CreateUnnamed has where the file system gives
  // no unnamed files: LinkAs moves it, the destructor removes it.
  void SetTempName(std::string name) { temp_name_ = std::move(name); }

  int64_t Read(void* buffer, int64_t count) override {
    if (count < 0) return Fail(EINVAL);
    for (;;) {
      int64_t start = MonotonicNanos();
      ssize_t n = positional_ ? ::pread(fd_, buffer, static_cast<size_t>(count), pos_)
                              : ::read(fd_, buffer, static_cast<size_t>(count));
      if (n >= 0) {
        file_reads.fetch_add(1, std::memory_order_relaxed);
        if (MonotonicNanos() - start > kSlowReadNanos) {
          slow_reads.fetch_add(1, std::memory_order_relaxed);
        }
        if (positional_) pos_ += n;
        return n;
      }
      if (errno == ESPIPE && positional_) {
        positional_ = false;
        continue;
      }
      if (errno != EINTR) return Fail();
    }
  }

  int64_t Write(const void* buffer, int64_t count) override {
    Forget();
    if (count < 0) return Fail(EINVAL);
    const char* bytes = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      ssize_t n = positional_ ? ::pwrite(fd_, bytes + done, static_cast<size_t>(count - done), pos_)
                              : ::write(fd_, bytes + done, static_cast<size_t>(count - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == ESPIPE && positional_) {
          positional_ = false;
          continue;
        }
        return done > 0 ? done : Fail();
      }
      if (n == 0) break;
      done += n;
      if (positional_) pos_ += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, int whence) override {
    int how = whence == kSeekStart     ? SEEK_SET
              : whence == kSeekCurrent ? SEEK_CUR
              : whence == kSeekEnd     ? SEEK_END
                                       : -1;
    if (how < 0) return Fail(EINVAL);
    if (!positional_) {
      off_t pos = ::lseek(fd_, static_cast<off_t>(offset), how);
      return pos < 0 ? Fail() : static_cast<int64_t>(pos);
    }
    int64_t base = how == SEEK_SET ? 0 : how == SEEK_CUR ? pos_ : Size();
    if (base < 0) return -1;
    if (offset > std::numeric_limits<off_t>::max() - base || base + offset < 0) {
      return Fail(EINVAL);
    }
    pos_ = base + offset;
    return pos_;
  }

  bool Truncate(int64_t length) override {
    Forget();
    if (length < 0) return Fail(EINVAL) == 0;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return Fail() == 0;
    size_ = length;
    return true;
  }

  int64_t Size() override {
    if (!size_ && !Refresh()) return -1;
    return *size_;
  }

  bool GetTime(HostTime* mtime) override {
    if (!mtime_ && !Refresh()) return false;
    *mtime = *mtime_;
    return true;
  }

  bool Restat(int64_t* size, HostTime* mtime) override {
    if (!Refresh()) return false;
    *size = *size_;
    *mtime = *mtime_;
    return true;
  }

  bool SetTime(const HostTime& mtime) override {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as it is
    times[1].tv_sec = static_cast<time_t>(mtime.sec);
    times[1].tv_nsec = mtime.nsec;
    mtime_.reset();  // the file system may round the time it stores
    if (::futimens(fd_, times) != 0) return Fail() == 0;
    return true;
  }

  bool MaySetTime() override {
    if (!owner_ && !Refresh()) return false;
    return *owner_ == EffectiveUser() || MaySetTimesOfAnyFile();
  }

  HostLock Lock(double wait_seconds) override {
    // One call when nobody holds the lock; else a poll, so that the wait has
    // its bound and a stop signal ends it.
    constexpr long kPollNanoseconds = 20 * 1000 * 1000;
    const double deadline = MonotonicNow() + wait_seconds;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return HostLock::kLocked;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        Fail();
        return HostLock::kFailed;
      }
      if (stop_signal != 0 || MonotonicNow() >= deadline) return HostLock::kBusy;
      struct timespec pause {
        0, kPollNanoseconds
      };
      ::nanosleep(&pause, nullptr);
    }
  }

  bool Identity(HostFileId* id, HostTime* changed) override {
    if (!identity_ && !Refresh()) return false;
    if (id != nullptr) *id = identity_->first;
    if (changed != nullptr) *changed = identity_->second;
    return true;
  }

  char* MapStart(int64_t length) override {
    if (map_ != nullptr) return map_length_ == length ? map_ : nullptr;
    if (fd_ < 0 || length <= 0) return nullptr;
    // The blocks are taken now: a store into a page without its block on a
    // full disk would end the process with SIGBUS.
    if (::posix_fallocate(fd_, 0, static_cast<off_t>(length)) != 0) return nullptr;
    Forget();
    void* view =
        ::mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) return nullptr;
    map_ = static_cast<char*>(view);
    map_length_ = length;
    return map_;
  }

  // fsync and fdatasync also write the pages stored into through MapStart's
  // shared view: they are the file's own page cache.
  bool Sync() override {
    if (fd_ < 0) return Fail(EBADF) == 0;
    return ::fsync(fd_) == 0 || Fail() == 0;
  }

  bool SyncData() override {
    if (fd_ < 0) return Fail(EBADF) == 0;
    return ::fdatasync(fd_) == 0 || Fail() == 0;
  }

  // One flush of the disk for every file written since: cheaper than an
  // fsync of each when many were (each fsync may flush the disk's cache).
  bool SyncFileSystem() override {
    if (fd_ < 0) return Fail(EBADF) == 0;
    return ::syncfs(fd_) == 0 || Fail() == 0;
  }

  bool LinkAs(const std::string& path) override {
    if (fd_ < 0) return Fail(EBADF) == 0;
    if (!temp_name_.empty()) {
      // Moved without replacing a file of that name, its one link kept;
      // where the file system cannot, linked, then the old name removed.
      if (::renameat2(AT_FDCWD, temp_name_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) !=
          0) {
        if (errno != EINVAL && errno != ENOSYS) return Fail() == 0;
        if (::link(temp_name_.c_str(), path.c_str()) != 0) return Fail() == 0;
        ::unlink(temp_name_.c_str());
      }
      temp_name_.clear();
      return true;
    }
    // An O_TMPFILE file is linked in through its /proc name.
    const std::string by_proc = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    return Fail() == 0;
  }

  // Gives up the descriptor for the caller to close (-1 when closed).
  int TakeDescriptor() {
    Unmap();
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  bool Close() override {
    Unmap();
    if (fd_ < 0) return Fail(EBADF) == 0;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail() == 0;
    return true;
  }

  std::string error() const override { return error_; }
  // From the last fstat: whether the file is a regular one.
  bool regular() const { return regular_; }

 private:
  static RecycledBlocks& Blocks() {
    static RecycledBlocks blocks(sizeof(PosixFile));
    return blocks;
  }

  // Records the error text of `code` (errno when 0) and returns -1.
  int64_t Fail(int code = 0) {
    error_ = std::strerror(code != 0 ? code : errno);
    return -1;
  }

  void Unmap() {
    if (map_ == nullptr) return;
    ::munmap(map_, static_cast<size_t>(map_length_));
    map_ = nullptr;
  }

  void Remember(const struct stat& st) {
    owner_ = st.st_uid;
    regular_ = S_ISREG(st.st_mode);
    size_ = st.st_size;
    mtime_ = MtimeOf(st);
    identity_.emplace(
        HostFileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
        HostTime{static_cast<int64_t>(st.st_ctim.tv_sec),
                 static_cast<int32_t>(st.st_ctim.tv_nsec)});
  }
  void Forget() {
    size_.reset();
    mtime_.reset();
    identity_.reset();
  }
  bool Refresh() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail() == 0;
    Remember(st);
    return true;
  }

  int fd_;
  std::string temp_name_;
  bool positional_ = true;
  char* map_ = nullptr;  // from MapStart
  int64_t map_length_ = 0;
  int64_t pos_ = 0;
  std::string error_;
  // Size and time from the last fstat, kept until this handle changes the
  // file: one fstat serves getftime and filelength.
  std::optional<int64_t> size_;
  std::optional<HostTime> mtime_;
  std::optional<uid_t> owner_;  // kept: a write does not change it
  std::optional<std::pair<HostFileId, HostTime>> identity_;
  bool regular_ = true;
};

// Whether this process may open a listed entry for writing. The mode says
// so for the owner's own files on a writable file system unless the inode
// is (or may be) immutable; any other case asks the kernel.
bool ListedWritable(int dir_fd, const char* name, const struct statx& st, bool fs_writable,
                    uid_t euid) {
  bool immutable_known = (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) != 0 &&
                         (st.stx_attributes & STATX_ATTR_IMMUTABLE) == 0;
  if (fs_writable && immutable_known && st.stx_uid == euid && (st.stx_mode & S_IWUSR) != 0) {
    return true;
  }
  return ::faccessat(dir_fd, name, W_OK, AT_EACCESS) == 0;
}

// Whether the file system that holds `path` (device `st`) is mounted for
// writing; asked once per device.
bool FileSystemWritable(const char* path, const struct statx& st) {
  static std::mutex mutex;
  static std::vector<std::pair<uint64_t, bool>> known;
  uint64_t device = (static_cast<uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  std::lock_guard<std::mutex> lock(mutex);
  for (const auto& [seen, writable] : known) {
    if (seen == device) return writable;
  }
  struct statvfs fs;
  if (::statvfs(path, &fs) != 0) return false;  // not kept: the kernel decides this time
  bool writable = (fs.f_flag & ST_RDONLY) == 0;
  known.emplace_back(device, writable);
  return writable;
}

// Fills `info` (when given) for `path`. Without `info` only the existence is
// checked, with a single system call: the exact-name look-up of every path
// goes through here.
bool InfoOf(const char* path, HostFileInfo* info) {
  if (info == nullptr) {
    struct stat st;
    return ::stat(path, &st) == 0;
  }
  struct statx st;
  if (::statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0) return false;
  info->is_dir = S_ISDIR(st.stx_mode);
  info->size = static_cast<int64_t>(st.stx_size);
  info->mtime = HostTime{static_cast<int64_t>(st.stx_mtime.tv_sec),
                         static_cast<int32_t>(st.stx_mtime.tv_nsec)};
  info->writable =
      ListedWritable(AT_FDCWD, path, st, FileSystemWritable(path, st), EffectiveUser());
  return true;
}

std::string NotOwnPrivate(const char* why) {
  return std::string(kNotOwnPrivate) + " (" + why + ")";
}

// Sets TZ's rules in force; tzset runs only when TZ changed, since without
// TZ each call re-reads /etc/localtime.
void TzsetOnChange() {
  static bool done = false;
  static std::optional<std::string> last;
  const char* tz = std::getenv("TZ");
  if (done && (tz == nullptr ? !last : last && *last == tz)) return;
  ::tzset();
  done = true;
  last = tz == nullptr ? std::nullopt : std::optional<std::string>(tz);
}

class Posix : public Host {
 public:
  std::unique_ptr<HostFile> Open(const std::string& path, HostOpenMode mode,
                                 std::string* error) override {
    // Without O_NONBLOCK a FIFO would block the open until a peer came; no
    // terminal opened here becomes the controlling one.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (mode) {
      case HostOpenMode::kRead:
        flags |= O_RDONLY;
        break;
      case HostOpenMode::kReadWrite:
        flags |= O_RDWR;
        break;
      case HostOpenMode::kCreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case HostOpenMode::kAppend:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
      case HostOpenMode::kCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case HostOpenMode::kOwnPrivate:
        flags |= O_RDWR | O_NOFOLLOW;
        break;
    }
    auto fail = [error](const std::string& text) -> std::unique_ptr<HostFile> {
      if (error != nullptr) *error = text;
      return nullptr;
    };
    const mode_t permissions = mode == HostOpenMode::kCreateNew ? 0600 : 0666;
    int fd;
    do {
      fd = ::open(path.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    const bool own_private = mode == HostOpenMode::kOwnPrivate;
    if (fd < 0 && own_private && (errno == ELOOP || errno == EISDIR || errno == ENXIO)) {
      return fail(NotOwnPrivate(errno == ELOOP ? "a symbolic link" : "not a regular file"));
    }
    if (fd < 0) {
      int code = errno;
      // A directory, or a FIFO without a reader (opened for writing).
      struct stat st;
      if (code == EISDIR ||
          (code == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
        return fail(kNotRegularFile);
      }
      return fail(std::strerror(code));
    }
    // Only a regular file is read or written: a FIFO, device or socket could
    // block or never end. The fstat also serves the first getftime and
    // filelength.
    struct stat st;
    const char* refused = nullptr;
    if (::fstat(fd, &st) != 0) {
      refused = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
      refused = own_private ? "not a regular file" : kNotRegularFile;
    } else if (own_private) {
      refused = st.st_uid != EffectiveUser()   ? "owned by another user"
                : (st.st_mode & 07777) != 0600 ? "not mode 0600"
                : st.st_nlink != 1             ? "more than one link"
                                               : nullptr;
    }
    if (refused != nullptr) {
      ::close(fd);
      if (own_private) return fail(NotOwnPrivate(refused));
      return fail(refused);
    }
    auto file = std::make_unique<PosixFile>(fd, &st);
    // Appending writes go to the end, wherever a kept position stands.
    if (mode == HostOpenMode::kAppend) file->KeepPosition(false);
    return file;
  }

  // The lock comes before the fstat, so that the size and time the fstat
  // serves are those of a file no other run is changing.
  std::unique_ptr<HostFile> OpenLocked(const std::string& path, double wait_seconds, HostLock* lock,
                                       std::string* error) override {
    // An archive's reads leave its access time alone, as its rewrite leaves
    // its modification time: a nightly run does not make every archive look
    // just used, nor have each one's inode written again before its
    // rewrite. The access time is the owner's to keep: for an archive of
    // another owner it is asked for in vain, and that archive is opened as
    // it stands.
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd;
    do {
      fd = ::open(path.c_str(), kFlags | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
      do {
        fd = ::open(path.c_str(), kFlags);
      } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
      if (error != nullptr) *error = errno == EISDIR ? kNotRegularFile : std::strerror(errno);
      return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd);
    *lock = file->Lock(wait_seconds);
    if (*lock == HostLock::kBusy) return nullptr;
    HostTime ignored;
    if (!file->GetTime(&ignored)) {
      if (error != nullptr) *error = file->error();
      return nullptr;
    }
    if (!file->regular()) {
      if (error != nullptr) *error = kNotRegularFile;
      return nullptr;
    }
    return file;
  }

  bool Stat(const std::string& path, HostFileInfo* info) override {
    return InfoOf(path.c_str(), info);
  }

  std::unique_ptr<HostFile> CreateUnnamed(const std::string& dir, std::string* error) override {
    // An unnamed file is linked in through its /proc name; without /proc
    // (and without the privilege to link a descriptor) it could never be.
    const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    int fd = linkable ? ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (!linkable) errno = EOPNOTSUPP;
    std::string temp;
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without unnamed files: a name no one looks for.
      temp = dir + "/.quillmar-XXXXXX";
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0) {
      if (error != nullptr) *error = std::strerror(errno);
      return nullptr;
    }
    // The mode is 0600 whatever the umask says.
    if (::fchmod(fd, 0600) != 0) {
      if (error != nullptr) *error = std::strerror(errno);
      ::close(fd);
      if (!temp.empty()) ::unlink(temp.c_str());
      return nullptr;
    }
    auto file = std::make_unique<PosixFile>(fd);
    file->SetTempName(std::move(temp));
    return file;
  }

  bool Names(const std::string& path, const HostFileId& id) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == id.device &&
           static_cast<uint64_t>(st.st_ino) == id.inode;
  }

  bool PrivateDir(const std::string& path, std::string* why) override {
    struct stat st;
    const char* fault = nullptr;
    if (::lstat(path.c_str(), &st) != 0) {
      fault = std::strerror(errno);
    } else if (S_ISLNK(st.st_mode)) {
      fault = "a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
      fault = "not a directory";
    } else if (st.st_uid != EffectiveUser()) {
      fault = "owned by another user";
    } else if ((st.st_mode & 022) != 0) {
      fault = "writable by other users";
    }
    if (fault != nullptr && why != nullptr) *why = fault;
    return fault == nullptr;
  }

  bool ListDir(const std::string& path, std::vector<HostDirEntry>* entries) override {
    entries->clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    int dir_fd = ::dirfd(dir);
    struct statvfs fs;
    bool fs_writable = ::fstatvfs(dir_fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) == 0;
    uid_t euid = EffectiveUser();
    while (struct dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      struct statx st;
      // An entry that vanished or is a dangling link is no file to list.
      if (::statx(dir_fd, entry->d_name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0) {
        continue;
      }
      HostDirEntry item;
      item.name = entry->d_name;
      item.info.is_dir = S_ISDIR(st.stx_mode);
      item.info.size = static_cast<int64_t>(st.stx_size);
      item.info.mtime = HostTime{static_cast<int64_t>(st.stx_mtime.tv_sec),
                                 static_cast<int32_t>(st.stx_mtime.tv_nsec)};
      item.info.writable = ListedWritable(dir_fd, entry->d_name, st, fs_writable, euid);
      entries->push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
  }

  // Only the names: no stat of every entry (a PATH directory such as
  // /usr/bin holds thousands).
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names->emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return true;
  }

  bool DirTime(const std::string& path, HostTime* mtime) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *mtime = MtimeOf(st);
    return true;
  }

  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      visit(entry->d_name);
    }
    ::closedir(dir);
    return true;
  }

  bool VisitEntries(const std::string& path,
                    const std::function<void(std::string_view, HostEntryKind)>& visit) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    while (struct dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      // Only the entry's own type counts: a link is looked at.
      HostEntryKind kind = entry->d_type == DT_REG   ? HostEntryKind::kFile
                           : entry->d_type == DT_DIR ? HostEntryKind::kDirectory
                                                     : HostEntryKind::kUnknown;
      visit(entry->d_name, kind);
    }
    ::closedir(dir);
    return true;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  // A few slow reads may be bad luck on a busy machine; many, and a good
  // share of all, are a cold cache.
  bool ReadsWaitForStorage() override {
    uint64_t slow = slow_reads.load(std::memory_order_relaxed);
    return slow >= 8 && slow * 4 >= file_reads.load(std::memory_order_relaxed);
  }

  bool SyncsWaitForStorage() override { return true; }

  void CloseAll(std::vector<std::unique_ptr<HostFile>>& files) override {
    std::vector<int>& fds = close_fds_;
    fds.clear();
    for (std::unique_ptr<HostFile>& file : files) {
      auto* posix = dynamic_cast<PosixFile*>(file.get());
      if (posix == nullptr) {
        file->Close();
      } else if (const int fd = posix->TakeDescriptor(); fd >= 0) {
        fds.push_back(fd);
      }
    }
    files.clear();
    // A group's archives are opened one after another, so their
    // descriptors mostly run in sequence: one call closes each run of them,
    // and no descriptor between that is not theirs.
    std::sort(fds.begin(), fds.end());
    for (size_t first = 0; first < fds.size();) {
      size_t last = first;
      while (last + 1 < fds.size() && fds[last + 1] == fds[last] + 1) ++last;
      if (last == first || ::close_range(static_cast<unsigned>(fds[first]),
                                         static_cast<unsigned>(fds[last]), 0) != 0) {
        for (size_t i = first; i <= last; ++i) ::close(fds[i]);
      }
      first = last + 1;
    }
  }

  bool Prefetch(const std::string& path, int64_t* size) override {
    // Only regular files: a FIFO or device named like an archive is not opened.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME | O_NONBLOCK);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
    return true;
  }

  bool MakeDir(const std::string& path) override {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  // A directory's entries reach the storage with an fsync of the directory
  // itself, opened read-only (O_DIRECTORY: nothing else is synced by name).
  bool SyncDir(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
  }

  std::string CurrentDirectory() override {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "";
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
  }

  int64_t ProcessId() override { return static_cast<int64_t>(::getpid()); }

  int64_t OpenFileLimit() override {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<int64_t>(limit.rlim_cur);
  }

  // The kernel grows a process's table of descriptors as they are taken;
  // once threads share it, each growth waits for every CPU to pass a quiet
  // point (tens of milliseconds). Grown here at once by asking for one
  // descriptor at the top of the room, then let go.
  void ReserveFiles(int64_t count) override {
    const int64_t top = std::min(count, OpenFileLimit()) - 1;
    if (top < 3) return;
    int probe = ::open("/", O_PATH | O_CLOEXEC);
    if (probe < 0) return;
    int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(top));
    if (high >= 0) ::close(high);
    ::close(probe);
  }

  void InstallStopHandlers() override {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for input ends when the signal comes.
    action.sa_flags = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      ::sigaction(signal_number, &action, nullptr);
    }
  }

  int StopSignal() override { return static_cast<int>(stop_signal); }

  std::unique_ptr<HostFile> CreateTempFile() override {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      // File systems without O_TMPFILE: a named file, removed at once.
      std::string name = dir + "/quillmarXXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd < 0) return nullptr;
      ::unlink(name.c_str());
    }
    return std::make_unique<PosixFile>(fd);
  }

  std::optional<std::string> GetEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  HostTime Now() override {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return HostTime{static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
  }

  double MonotonicSeconds() override { return MonotonicNow(); }

  std::tm LocalTime(int64_t sec) override {
    TzsetOnChange();
    time_t t = static_cast<time_t>(sec);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
  }

  int64_t FromLocalTime(const std::tm& local) override {
    std::tm copy = local;
    copy.tm_isdst = -1;  // let the zone rules decide (mktime reads TZ itself)
    return static_cast<int64_t>(std::mktime(&copy));
  }

  void Sleep(unsigned seconds) override {
    struct timespec left {
      static_cast<time_t>(seconds), 0
    };
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  bool StdoutIsTerminal() override { return ::isatty(1) == 1; }
  bool StdinIsTerminal() override { return ::isatty(0) == 1; }

  void WriteStdout(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nowhere to write; the program carries on
      done += static_cast<size_t>(n);
    }
  }

  int64_t ReadStdin(char* buffer, int64_t count) override {
    for (;;) {
      ssize_t n = ::read(0, buffer, static_cast<size_t>(count));
      if (n >= 0) return n;
      if (errno != EINTR || stop_signal != 0) return 0;
    }
  }

 private:
  std::vector<int> close_fds_;  // CloseAll's room, kept over the run
};

}  // namespace

Host& PosixHost() {
  static Posix host;
  return host;
}

}  // namespace dos
