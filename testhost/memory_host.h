// An in-memory host for tests: a file tree, a settable clock, an environment,
// captured standard output and scripted standard input. Local time is UTC
// shifted by a settable offset, so tests do not depend on the machine's TZ.
// With its crash model on it also keeps what a power loss would leave: what
// was synced apart from what was only written, so that a test can take the
// host at any change and make every state a file system may keep of it.
#ifndef TESTHOST_MEMORY_HOST_H_
#define TESTHOST_MEMORY_HOST_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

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

  // The crash model. Once on, every file's synced state is kept apart from
  // its changes since (writes, cuts, time stamps, in order, the stores into
  // MapStart's memory among them) and every directory's synced entries from
  // its later ones (files made, removed, renamed; directories made). What is
  // in the tree when it is turned on, and what AddFile, AddDir and
  // SetFileTime do later, counts as synced: the world before the run.
  void EnableCrashModel();
  // Calls that change the tree or a file (writes, cuts, time stamps, syncs,
  // files and directories made, removed or renamed) since the model was on.
  int64_t changes() const { return changes_; }
  // Keeps a copy of the host as it stands right after the `n`-th change
  // (counted as changes() counts; 0 or less: now), for TakeSnapshot.
  void SnapshotAtChange(int64_t n);
  // The copy kept by SnapshotAtChange; null when that change has not come.
  std::unique_ptr<MemoryHost> TakeSnapshot();

  // A part of a power loss's outcome: one file's changes since its last sync
  // or one directory's, and the number of states the loss may leave of it.
  // A file keeps a prefix of its changes, its last kept write perhaps torn at
  // a 512-byte boundary of the file; a directory keeps a prefix of its
  // entries' changes; each independently of the others.
  struct CrashUnit {
    std::string what;  // "file /path" or "dir /path", for messages
    int states = 1;
  };
  // Every file and directory with unsynced changes, in a fixed order.
  std::vector<CrashUnit> CrashUnits();
  // A new host, as a restart after a power loss finds it: for each unit, the
  // state `picks[i]` (0: only what was synced, states - 1: everything) of
  // CrashUnits()[i]; no file open, no lock held, the model on. Missing picks
  // count as 0.
  std::unique_ptr<MemoryHost> AfterCrash(const std::vector<int>& picks);
  // Syncs of files (Sync, SyncData) and of directories made so far.
  int file_syncs() const { return file_syncs_; }
  int dir_syncs() const { return dir_syncs_; }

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
  bool SyncDir(const std::string& path) override;
  std::string CurrentDirectory() override { return cwd_; }
  int64_t ProcessId() override { return process_id_; }
  // The files a process may open: a run's groups of archives hold at most
  // half of them, less a margin (the default 1024).
  void SetOpenFileLimit(int64_t limit) { open_file_limit_ = limit; }
  int64_t OpenFileLimit() override { return open_file_limit_; }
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
  friend class MemoryHostFile;

  struct Node {
    bool is_dir = false;
    HostTime dir_mtime;
    std::string untrusted;  // a directory's; a file's is in its data
    std::shared_ptr<FileData> file;
  };
  // A change of one directory's entries not yet synced.
  struct EntryChange {
    enum Kind { kAdd, kRemove, kRename } kind = kAdd;
    std::string name;  // the entry's name (kRename: the old one)
    std::string to;    // kRename: the new name
    Node node;         // kAdd: what the name names
  };

  // Everything written made what a power loss keeps (a sync of the one file
  // system).
  void SyncEverything();
  // Notes one change, for changes() and SnapshotAtChange.
  void CountChange();
  // Makes the unsynced changes of the entries of directory `dir` (absolute)
  // what a power loss keeps.
  void KeepEntries(const std::string& dir);
  // Notes a change of the entries of directory `dir` (absolute).
  void NoteEntryChange(const std::string& dir, EntryChange change);
  // The file's stores into its mapped memory since its last change, taken
  // into its unsynced changes as one write.
  static void CaptureStores(FileData& data);
  // A deep copy of the whole host (files shared by two names stay shared).
  std::unique_ptr<MemoryHost> Clone() const;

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
  int64_t open_file_limit_ = 1024;
  int stop_signal_ = 0;

  // The crash model.
  bool crash_model_ = false;
  std::map<std::string, Node> synced_tree_;                        // the entries as last synced
  std::map<std::string, std::vector<EntryChange>> entry_changes_;  // by directory
  int64_t changes_ = 0;
  int64_t snapshot_at_ = -1;
  std::unique_ptr<MemoryHost> snapshot_;
  int file_syncs_ = 0;
  int dir_syncs_ = 0;
};

}  // namespace dos

#endif  // TESTHOST_MEMORY_HOST_H_
