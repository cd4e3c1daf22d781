// An in-memory host for tests: a file tree, a settable clock, an environment,
// captured standard output and scripted standard input. Local time is UTC
// shifted by a settable offset, so tests do not depend on the machine's TZ.
#ifndef PLATFORM_MEMORY_HOST_H_
#define PLATFORM_MEMORY_HOST_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"

namespace dos {

class MemoryHost : public Host {
 public:
  // An empty tree holding only "/", which is also the current directory.
  // The clock starts at 2024-03-15 12:00:00 UTC.
  MemoryHost();
  ~MemoryHost() override;

  // The tree. Paths are host paths, relative ones taken from the current
  // directory; missing parent directories are created. A zero mtime means
  // the clock's current time.
  void AddDir(const std::string& path, HostTime mtime = {});
  void AddFile(const std::string& path, const std::string& bytes, HostTime mtime = {},
               bool writable = true);
  // A FIFO, device or socket: stated and listed like an empty file, but Open
  // refuses it as the POSIX host does.
  void AddSpecial(const std::string& path, HostTime mtime = {});
  bool Exists(const std::string& path) const;
  bool IsDir(const std::string& path) const;
  // A file's bytes and time stamp; nothing when there is no such file.
  std::optional<std::string> FileBytes(const std::string& path) const;
  std::optional<HostTime> FileTime(const std::string& path) const;
  void SetFileTime(const std::string& path, HostTime mtime);
  void SetWritable(const std::string& path, bool writable);
  // Whether SetTime may set the file's time (false: another owner's file).
  void SetTimeSettable(const std::string& path, bool settable);
  // A file or directory that is not the user's own private one (another
  // owner, a symbolic link, an open mode): kOwnPrivate opens and PrivateDir
  // refuse it with `why`; an empty `why` makes it private again.
  void SetUntrusted(const std::string& path, const std::string& why);
  // Numbers of removed files are given to the next new files, as a file
  // system that reuses inodes at once does.
  void ReuseInodes(bool reuse) { reuse_inodes_ = reuse; }
  // Called each time a file is created (by Open or CreateUnnamed), before
  // the caller gets it: a test runs what another process would do then.
  void SetOnCreate(std::function<void()> on_create) { on_create_ = std::move(on_create); }
  // Every path in the tree (files and directories), sorted.
  std::vector<std::string> AllPaths() const;
  void SetCwd(const std::string& path);

  // Environment.
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);

  // Clock: Now() and MonotonicSeconds() change only through these and Sleep.
  void SetNow(HostTime now);
  void AdvanceClock(double seconds);
  // Local time is UTC plus this many seconds (default 0).
  void SetUtcOffset(int64_t seconds) { utc_offset_ = seconds; }
  unsigned slept_seconds() const { return slept_seconds_; }

  // Standard streams.
  const std::string& stdout_text() const { return stdout_; }
  void ClearStdout() { stdout_.clear(); }
  void SetStdin(const std::string& bytes);
  void SetStdoutTerminal(bool terminal) { stdout_terminal_ = terminal; }
  void SetStdinTerminal(bool terminal) { stdin_terminal_ = terminal; }

  // Files opened through this host and not yet closed or destroyed.
  int open_files() const { return *open_files_; }

  // The process id ProcessId() gives (default 4242).
  void SetProcessId(int64_t id) { process_id_ = id; }
  // A stop signal as the POSIX host's handler notes the first one.
  void RaiseStop(int signal_number) { stop_signal_ = signal_number; }

  // Host.
  std::unique_ptr<HostFile> Open(const std::string& path, HostOpenMode mode,
                                 std::string* error) override;
  bool Stat(const std::string& path, HostFileInfo* info) override;
  bool ListDir(const std::string& path, std::vector<HostDirEntry>* entries) override;
  // The names alone, without looking at each entry.
  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override;
  // Each name with its kind, as a listing that tells files from directories.
  bool VisitEntries(const std::string& path,
                    const std::function<void(std::string_view, HostEntryKind)>& visit) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDir(const std::string& path) override;
  std::string CurrentDirectory() override { return cwd_; }
  int64_t ProcessId() override { return process_id_; }
  std::unique_ptr<HostFile> CreateTempFile() override;
  std::unique_ptr<HostFile> CreateUnnamed(const std::string& dir, std::string* error) override;
  bool Names(const std::string& path, const HostFileId& id) override;
  bool PrivateDir(const std::string& path, std::string* why) override;
  std::optional<std::string> GetEnv(const std::string& name) override;
  HostTime Now() override { return now_; }
  double MonotonicSeconds() override { return monotonic_; }
  std::tm LocalTime(int64_t sec) override;
  int64_t FromLocalTime(const std::tm& local) override;
  void Sleep(unsigned seconds) override;
  bool StdoutIsTerminal() override { return stdout_terminal_; }
  bool StdinIsTerminal() override { return stdin_terminal_; }
  void WriteStdout(std::string_view bytes) override { stdout_.append(bytes); }
  int64_t ReadStdin(char* buffer, int64_t count) override;
  int StopSignal() override { return stop_signal_; }

  struct FileData;  // the bytes, time and write permission of one file
  // Gives `data` the name `path` (HostFile::LinkAs); false when the name
  // exists or its directory does not.
  bool LinkFile(const std::string& path, const std::shared_ptr<FileData>& data);

 private:
  struct Node {
    bool is_dir = false;
    HostTime dir_mtime;
    std::string untrusted;  // a directory's; a file's is in its data
    std::shared_ptr<FileData> file;
  };

  uint64_t NewInode();
  void Created() {
    if (on_create_) on_create_();
  }

  // The absolute form of `path`: "." and ".." applied, no repeated or
  // trailing '/'. Nothing when ".." climbs above "/".
  std::optional<std::string> Normalize(const std::string& path) const;
  Node* Find(const std::string& path);
  const Node* Find(const std::string& path) const;
  void MakeDirs(const std::string& absolute);
  // The entries of a directory, with their attributes when `with_info`.
  bool List(const std::string& path, std::vector<HostDirEntry>* entries, bool with_info);
  // Marks a change of the entries of directory `absolute`: its time moves on
  // by a nanosecond, so that the change shows though the clock stands still.
  void TouchDir(const std::string& absolute);

  std::map<std::string, Node> tree_;
  std::string cwd_ = "/";
  std::map<std::string, std::string> env_;
  HostTime now_;
  double monotonic_ = 1000.0;
  int64_t utc_offset_ = 0;
  unsigned slept_seconds_ = 0;
  std::string stdout_;
  std::string stdin_;
  size_t stdin_pos_ = 0;
  bool stdout_terminal_ = false;
  bool stdin_terminal_ = false;
  std::shared_ptr<int> open_files_ = std::make_shared<int>(0);
  uint64_t last_inode_ = 0;
  bool reuse_inodes_ = false;
  std::vector<uint64_t> free_inodes_;
  std::function<void()> on_create_;
  int64_t process_id_ = 4242;
  int stop_signal_ = 0;
};

}  // namespace dos

#endif  // PLATFORM_MEMORY_HOST_H_
