// The host seam: everything the DOS services need from the operating system.
// One implementation talks to Linux (posix_host.cc), which the program's
// entry point hands to the run; tests hand in an in-memory host or a
// fault-injecting wrapper instead. A call added
// here is implemented by the POSIX host and the memory host and forwarded by
// ForwardingHost (forwarding_host.h), which every wrapping host derives from.
#ifndef HOST_HOST_H_
#define HOST_HOST_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/seek_origin.h"

namespace dos {

// A host modification time, exact to the nanosecond.
struct HostTime {
  int64_t sec = 0;
  int32_t nsec = 0;
  bool operator==(const HostTime&) const = default;
};

struct HostFileInfo {
  bool is_dir = false;
  bool writable = false;  // this process may open it for writing
  int64_t size = 0;
  HostTime mtime;
};

// What a directory entry is, as far as the listing itself tells it.
enum class HostEntryKind : uint8_t {
  kUnknown,    // a look at the entry is needed (a link, a device, a FIFO...)
  kFile,       // a regular file
  kDirectory,  // a directory
};

struct HostDirEntry {
  std::string name;  // as the host spells it; never "." or ".."
  HostFileInfo info;
};

enum class HostOpenMode {
  kRead,            // existing file, read only
  kReadWrite,       // existing file, read and write, no truncation
  kCreateTruncate,  // create or empty, read and write
  kAppend,          // create if missing, every write goes to the end
  kCreateNew,       // create, read and write; fails when the name exists
  // Existing file, read and write, not through a final symbolic link, and
  // only a regular file of this process's user with mode 0600 and one link
  // (kNotOwnPrivate, and why, in the error otherwise).
  kOwnPrivate,
};

// Which file an open handle is, whatever its name: the device and inode.
struct HostFileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const HostFileId&) const = default;
};

enum class HostLock {
  kLocked,  // this handle holds the file's exclusive lock
  kBusy,    // another handle held it for the whole wait
  kFailed,  // the host refused the lock (error() says why)
};

// The error text of an Open that found no regular file (a directory, FIFO,
// device or socket). Such a file is refused before anything is read from it
// or written to it, so that no open or read can block or go on for ever.
inline constexpr char kNotRegularFile[] = "Not a regular file";
// The start of the error text of a kOwnPrivate Open that found a file that is
// not the user's own private one.
inline constexpr char kNotOwnPrivate[] = "not a private file of this user";

// An open host file. Every call returns false or -1 on failure and leaves
// the host's error text in error().
class HostFile {
 public:
  virtual ~HostFile() = default;
  // Bytes read (0 at the end), or -1.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written, or -1.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // whence: kSeekStart, kSeekCurrent or kSeekEnd. New position, or -1.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
  virtual bool Truncate(int64_t length) = 0;
  virtual int64_t Size() = 0;
  virtual bool GetTime(HostTime* mtime) = 0;
  virtual bool SetTime(const HostTime& mtime) = 0;
  // Whether SetTime may set an explicit time on this file: the process owns
  // it or holds the right to set the times of any file.
  virtual bool MaySetTime() = 0;
  // Size and time asked of the host afresh, for a file kept open while
  // others may change it; the default asks Size and GetTime.
  virtual bool Restat(int64_t* size, HostTime* mtime);
  // Takes the file's exclusive advisory lock, waiting up to `wait_seconds`
  // for another holder (the wait ends early when a stop signal came). The
  // lock goes with the handle's close or the process's death. The default
  // (a host without locks) always succeeds.
  virtual HostLock Lock(double wait_seconds);
  // The file's identity and the time of its last change of any kind (data,
  // length or time stamp). false when the host cannot tell.
  virtual bool Identity(HostFileId* id, HostTime* changed);
  // The file's first `length` bytes as memory that is the file's own (the
  // file grows to `length` first, its room taken on the disk): a store into
  // it changes the file with no system call, and stays in the file when the
  // process dies. Valid until the close or a change of the file's length.
  // Null when the host cannot give it; the default gives none.
  virtual char* MapStart(int64_t length);
  // Forces what was written to the file (through Write, Truncate, SetTime or
  // the memory of MapStart) onto the storage before returning: Sync its data,
  // length and time stamp, SyncData its data and length only (the time stamp
  // may follow later). A power loss after the return keeps those. The
  // defaults (a host without storage to force) succeed at once.
  virtual bool Sync();
  virtual bool SyncData();
  // Forces what was written to every file and directory of the file system
  // this file is on, as Sync does for one file (one call for many files).
  // The default syncs this file alone.
  virtual bool SyncFileSystem();
  // Gives a file from Host::CreateUnnamed the name `path`: false when the
  // name exists already or the host cannot (the default).
  virtual bool LinkAs(const std::string& path);
  virtual bool Close() = 0;
  virtual std::string error() const = 0;
};

class Host {
 public:
  Host() : serial_(NextSerial()) {}
  Host(const Host& /*other*/) : serial_(NextSerial()) {}
  // An assigned host keeps its own serial number, as a copy gets a new one.
  // cppcheck-suppress operatorEqVarError
  Host& operator=(const Host& /*other*/) { return *this; }
  virtual ~Host() = default;

  // A number that no other host of the process has had, a copy included:
  // what is kept of one host's files is not taken for another's, not even
  // for one made later at the same address.
  uint64_t serial() const { return serial_; }

  // Files and directories, by host path. Open refuses a path that names no
  // regular file, with kNotRegularFile in `error`.
  virtual std::unique_ptr<HostFile> Open(const std::string& path, HostOpenMode mode,
                                         std::string* error) = 0;
  // Opens an existing file read-write with its exclusive lock taken before
  // anything else is read of it (waiting as HostFile::Lock does). On kBusy
  // the result is null; on kFailed (a host without locks) the file comes
  // back unlocked. The default opens, then locks.
  virtual std::unique_ptr<HostFile> OpenLocked(const std::string& path, double wait_seconds,
                                               HostLock* lock, std::string* error);
  virtual bool Stat(const std::string& path, HostFileInfo* info) = 0;
  // Entries of a directory in no particular order, without "." and "..".
  virtual bool ListDir(const std::string& path, std::vector<HostDirEntry>* entries) = 0;
  // The names alone, for finding a name without regard to case; the default
  // takes them from ListDir.
  virtual bool ListNames(const std::string& path, std::vector<std::string>* names);
  // Calls `visit` with each name of a directory, in no particular order,
  // without "." and "..", holding nothing for the whole listing; the default
  // takes them from ListNames.
  virtual bool VisitNames(const std::string& path,
                          const std::function<void(std::string_view)>& visit);
  // The same walk with each name's kind where the listing tells it; the
  // default gives VisitNames's names as kUnknown.
  virtual bool VisitEntries(const std::string& path,
                            const std::function<void(std::string_view, HostEntryKind)>& visit);
  // A directory's modification time (any change of its entries changes it,
  // to the file system's resolution); the default takes it from Stat.
  virtual bool DirTime(const std::string& path, HostTime* mtime);
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  // Reading ahead on a cold cache: whether this process's file reads have
  // been waiting for the storage, and a hint that `path` will be read soon,
  // false when it names no regular file; its size goes to `*size` when
  // given (the defaults: never, and nothing done, of no size).
  virtual bool ReadsWaitForStorage() { return false; }
  virtual bool Prefetch(const std::string& path, int64_t* size) {
    (void)path;
    if (size != nullptr) *size = 0;
    return true;
  }

  // Starts `body` on `thread`, a thread that takes no signal (a stop signal
  // is for the main thread, whose waits it ends); false when no thread can
  // be had. The default starts a std::thread with every signal blocked.
  virtual bool StartThread(std::thread* thread, std::function<void()> body);
  // Whether a sync waits for real storage, so that other work beside it
  // saves time (the default: no; a test host's syncs are kept in order).
  virtual bool SyncsWaitForStorage() { return false; }
  // Closes each of `files`, files this host opened, in as few calls as it
  // can (the default closes them one by one); what a close said is lost,
  // so only for files whose writes are on the storage already.
  virtual void CloseAll(std::vector<std::unique_ptr<HostFile>>& files);

  // Creates a directory (private to the user); true when it exists after.
  virtual bool MakeDir(const std::string& path);
  // Forces the entries of directory `path` (names made, removed or renamed
  // in it) onto the storage, as HostFile::Sync does a file's bytes. The
  // default succeeds at once.
  virtual bool SyncDir(const std::string& path);
  // The absolute host path of the current directory; empty when unknown.
  virtual std::string CurrentDirectory();
  // A number that tells this process from every other one running now.
  virtual int64_t ProcessId();
  // How many files this process may hold open at once; the default 1024.
  virtual int64_t OpenFileLimit() { return 1024; }
  // Makes room for `count` open files before they are opened, so that
  // taking them later costs no more than an open each (the default does
  // nothing). Best before any thread starts.
  virtual void ReserveFiles(int64_t count) { (void)count; }
  // A new anonymous file, removed when closed; its time stamp is now.
  virtual std::unique_ptr<HostFile> CreateTempFile() = 0;
  // A new file of mode 0600 on the file system of directory `dir` that no
  // one can open by a name until HostFile::LinkAs gives it one: a file to be
  // locked before anyone sees it. Null, with the reason in `error`, when it
  // cannot be made (the default).
  virtual std::unique_ptr<HostFile> CreateUnnamed(const std::string& dir, std::string* error);
  // Whether `path`, not followed through a final symbolic link, names the
  // file `id` (the default: never).
  virtual bool Names(const std::string& path, const HostFileId& id);
  // Whether `path` is a directory (not a symbolic link) of this process's
  // user that no other user may write; `why` says why not. The default:
  // always.
  virtual bool PrivateDir(const std::string& path, std::string* why);

  // Process environment.
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;

  // Time: the wall clock, a monotonic clock in seconds since an arbitrary
  // start, local time as TZ says, and a wait.
  virtual HostTime Now() = 0;
  virtual double MonotonicSeconds() = 0;
  virtual std::tm LocalTime(int64_t sec) = 0;
  virtual int64_t FromLocalTime(const std::tm& local) = 0;
  virtual void Sleep(unsigned seconds) = 0;

  // Standard streams.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;
  virtual void WriteStdout(std::string_view bytes) = 0;
  // Up to `count` bytes of standard input; 0 at its end (and when a stop
  // signal came while it waited).
  virtual int64_t ReadStdin(char* buffer, int64_t count) = 0;

  // Stop signals (SIGINT, SIGTERM, SIGHUP): once installed, the first one
  // only sets a flag that StopSignal() returns (its number; 0 for none).
  // The same signal again within a second is the same stop; a second stop
  // (another signal, or the same one later) ends the process at once. The
  // defaults do nothing.
  virtual void InstallStopHandlers();
  virtual int StopSignal();

 private:
  static uint64_t NextSerial();
  uint64_t serial_;
};

// The one host that talks to Linux.
Host& PosixHost();

}  // namespace dos

#endif  // HOST_HOST_H_
