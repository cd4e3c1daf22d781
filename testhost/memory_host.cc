/*
 * Keeps a file tree, a clock, an environment and standard streams in memory, so that code written
 * against Host can run without touching the machine. Paths go through Normalize to become keys of
 * one sorted map, tree_. A file's node points to a shared FileData that open handles hold too, so
 * a handle goes on working after its name is removed or renamed. A change made through the Host
 * calls or a handle is applied first, then noted for the crash model, and CountChange comes last,
 * so that a snapshot taken at that number holds the finished change. Set-up calls such as AddFile
 * are not counted.
 */
#include "testhost/memory_host.h"

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "testhost/memory_host_data.h"

namespace dos {

namespace {

constexpr int64_t kStartSeconds = 1710504000;  // 2024-03-15 12:00:00 UTC
// Files in memory stay below this size; a write or cut beyond fails.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

// Expects a path from Normalize, which has at least one '/'. "/d/a.zip" gives "/d"; "/d" gives
// "/", and so does "/" itself, so a walk upwards has to stop at "/" on its own.
std::string ParentOf(const std::string& absolute) {
  size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string NameOf(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

}  // namespace

// One open handle: its own position, rights and error text over data shared with the tree and with
// other handles of the same file. The count of open files is shared as well, so the destructor
// needs only shared state and never reaches through host_.
class MemoryHostFile : public HostFile {
 public:
  using Change = MemoryHost::FileData::Change;

  MemoryHostFile(std::shared_ptr<MemoryHost::FileData> data, bool can_read, bool can_write,
                 bool append, MemoryHost* host, std::shared_ptr<int> open_files)
      : data_(std::move(data)),
        can_read_(can_read),
        can_write_(can_write),
        append_(append),
        host_(host),
        open_files_(std::move(open_files)) {
    ++*open_files_;
  }
  ~MemoryHostFile() override {
    // Close has already lowered the count when open_ is false; lowering it again would count the
    // handle twice.
    if (open_) --*open_files_;
    Unlock();
  }

  int64_t Read(void* buffer, int64_t count) override {
    if (!Usable() || !can_read_ || count < 0) return Fail("Bad file descriptor");
    const std::string& bytes = data_->bytes;
    // Seek may leave the position past the end. Without this test the byte count below would be
    // negative and turn into a huge size for memcpy.
    if (pos_ >= static_cast<int64_t>(bytes.size())) return 0;
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes.size()) - pos_);
    std::memcpy(buffer, bytes.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (!Usable() || !can_write_ || count < 0) return Fail("Bad file descriptor");
    if (count == 0) return 0;
    std::string& bytes = data_->bytes;
    // Every write in append mode moves to the current end first, so an earlier Seek, or growth
    // through another handle, does not affect where the bytes go.
    if (append_) pos_ = static_cast<int64_t>(bytes.size());
    // Compared by subtraction because pos_ can be close to INT64_MAX after a Seek, where pos_ +
    // count would overflow.
    if (pos_ > kMaxFileSize - count) return Fail("File too large");
    // Stores made through MapStart's memory are taken in before the bytes change, so that they
    // come ahead of this write in the unsynced changes.
    MemoryHost::CaptureStores(*data_);
    // A write past the end fills the gap with zero bytes: with 3 bytes and position 5, writing 2
    // makes the size 7 and bytes 3 and 4 zero.
    if (static_cast<int64_t>(bytes.size()) < pos_ + count) {
      bytes.resize(static_cast<size_t>(pos_ + count), '\0');
    }
    std::memcpy(bytes.data() + pos_, buffer, static_cast<size_t>(count));
    data_->mtime = host_->Now();
    data_->changed = host_->Now();
    data_->Track({Change::kWrite, pos_,
                  std::string(static_cast<const char*>(buffer), static_cast<size_t>(count)), 0,
                  data_->mtime});
    pos_ += count;
    host_->CountChange();
    return count;
  }

  int64_t Seek(int64_t offset, int whence) override {
    if (!Usable()) return Fail("Bad file descriptor");
    // An unknown `whence` also lands on the file size here, but the test below refuses it before
    // pos_ changes. `from` is never negative, so only a positive offset can overflow. In a 10-byte
    // file, -3 from the end gives 7 and -11 is refused; a position past the end is allowed.
    int64_t from = whence == kSeekStart     ? 0
                   : whence == kSeekCurrent ? pos_
                                            : static_cast<int64_t>(data_->bytes.size());
    if ((whence != kSeekStart && whence != kSeekCurrent && whence != kSeekEnd) ||
        (offset > 0 && from > INT64_MAX - offset) || from + offset < 0) {
      return Fail("Invalid argument");
    }
    pos_ = from + offset;
    return pos_;
  }

  bool Truncate(int64_t length) override {
    if (!Usable() || !can_write_ || length < 0) return Fail("Invalid argument") == 0;
    if (length > kMaxFileSize) return Fail("File too large") == 0;
    MemoryHost::CaptureStores(*data_);
    // A longer length pads with zero bytes. The position stays where it was, even when it is now
    // past the end.
    data_->bytes.resize(static_cast<size_t>(length), '\0');
    data_->mtime = host_->Now();
    data_->changed = host_->Now();
    data_->Track({Change::kCut, 0, {}, length, data_->mtime});
    host_->CountChange();
    return true;
  }

  int64_t Size() override {
    if (!Usable()) return Fail("Bad file descriptor");
    return static_cast<int64_t>(data_->bytes.size());
  }

  bool GetTime(HostTime* mtime) override {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    *mtime = data_->mtime;
    return true;
  }

  bool SetTime(const HostTime& mtime) override {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    if (!data_->time_settable) return Fail("Operation not permitted") == 0;
    MemoryHost::CaptureStores(*data_);
    data_->mtime = mtime;
    // The change time comes from the clock and not from `mtime`, so Identity can show that a file
    // was touched even when its time stamp was set back.
    data_->changed = host_->Now();
    data_->Track({Change::kTime, 0, {}, 0, mtime});
    host_->CountChange();
    return true;
  }

  // Another holder keeps the lock for the whole wait, which the clock shows.
  HostLock Lock(double wait_seconds) override {
    if (!Usable()) {
      Fail("Bad file descriptor");
      return HostLock::kFailed;
    }
    // The holder is kept in the shared data and compared by handle, so two handles of one file
    // compete even within one test, while a handle that locks twice succeeds again.
    if (data_->lock_holder == nullptr || data_->lock_holder == this) {
      data_->lock_holder = this;
      return HostLock::kLocked;
    }
    host_->AdvanceClock(wait_seconds);
    return HostLock::kBusy;
  }

  bool Identity(HostFileId* id, HostTime* changed) override {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    // The first field is the same constant that Names uses, so two ids differ only by inode.
    // Either pointer may be null when the caller wants just the other value.
    if (id != nullptr) *id = HostFileId{1, data_->inode};
    if (changed != nullptr) *changed = data_->changed;
    return true;
  }

  bool MaySetTime() override { return data_->time_settable; }

  char* MapStart(int64_t length) override {
    if (!Usable() || !can_write_ || length <= 0 || length > kMaxFileSize) return nullptr;
    MemoryHost::CaptureStores(*data_);
    // The file grows to the mapped length at once and the growth is noted as a cut to that length,
    // with the time stamp left as it was.
    if (static_cast<int64_t>(data_->bytes.size()) < length) {
      data_->bytes.resize(static_cast<size_t>(length), '\0');
      data_->Track({Change::kCut, 0, {}, length, data_->mtime});
      host_->CountChange();
    }
    // The mapped length only grows: mapping 100 bytes and then 40 keeps 100. The shadow is copied
    // after the capture and the growth, so it holds the bytes exactly as the caller receives them.
    if (data_->tracked) {
      data_->mapped = std::max(data_->mapped, length);
      data_->shadow = data_->bytes.substr(0, static_cast<size_t>(data_->mapped));
    }
    // This points into the file's own string, so stores show up in reads at once, and the pointer
    // holds only until a resize reallocates that string.
    return data_->bytes.data();
  }

  // Everything written so far becomes what a power loss keeps; SyncData
  // leaves the time stamp out, as fdatasync may.
  bool Sync() override { return SyncChanges(true); }
  bool SyncData() override { return SyncChanges(false); }
  // The memory host is one file system: every file and directory.
  bool SyncFileSystem() override {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    host_->SyncEverything();
    return true;
  }

  bool LinkAs(const std::string& path) override {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    if (!host_->LinkFile(path, data_)) return Fail("File exists") == 0;
    return true;
  }

  bool Close() override {
    if (!open_) return Fail("Bad file descriptor") == 0;
    open_ = false;
    --*open_files_;
    Unlock();
    return true;
  }

  std::string error() const override { return error_; }

 private:
  bool Usable() const { return open_; }
  bool SyncChanges(bool with_time) {
    if (!Usable()) return Fail("Bad file descriptor") == 0;
    // Syncs are counted even for files the crash model does not track.
    ++host_->file_syncs_;
    if (data_->tracked) {
      // The capture has to come before the clear; the other way round, the captured stores would
      // stay listed as unsynced although synced_bytes already holds them.
      MemoryHost::CaptureStores(*data_);
      data_->synced_bytes = data_->bytes;
      data_->unsynced.clear();
      if (with_time) {
        data_->synced_mtime = data_->mtime;
      } else if (!(data_->mtime == data_->synced_mtime)) {
        // After a sync without the time, the list holds this one change if the stamp differs, so a
        // power loss may still bring back the old time with the new bytes.
        data_->unsynced.push_back({Change::kTime, 0, {}, 0, data_->mtime});
      }
    }
    host_->CountChange();
    return true;
  }
  void Unlock() {
    // Only the holder's own handle gives up the lock, so closing another handle of the file leaves
    // it in place, and the destructor's second call after Close does nothing.
    if (data_->lock_holder == this) data_->lock_holder = nullptr;
  }
  // Returns -1 for the calls that give a count. Those that give a bool write `Fail(...) == 0`,
  // which is false because -1 is not 0.
  int64_t Fail(const char* text) {
    error_ = text;
    return -1;
  }

  std::shared_ptr<MemoryHost::FileData> data_;
  bool can_read_;
  bool can_write_;
  bool append_;
  // Not owned. Calls that read the clock or count a change need the host to be alive.
  MemoryHost* host_;
  std::shared_ptr<int> open_files_;
  bool open_ = true;
  int64_t pos_ = 0;
  // The text of the last failure; a later success does not clear it.
  std::string error_;
};

MemoryHost::MemoryHost() : now_{kStartSeconds, 0} {
  // "/" must exist from the start: MakeDirs climbs through parents until it finds an existing
  // path, and "/" is its own parent.
  tree_["/"].is_dir = true;
  tree_["/"].dir_mtime = now_;
}

MemoryHost::~MemoryHost() = default;

// Works on the text alone and does not look in the tree, so "x/../b" becomes "b" whether or not
// "x" exists. With the current directory "/d", "a/../b.zip" gives "/d/b.zip" and an empty path
// gives "/d".
std::optional<std::string> MemoryHost::Normalize(const std::string& path) const {
  std::string full = !path.empty() && path[0] == '/' ? path : cwd_ + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    std::string part = full.substr(start, end - start);
    start = end + 1;
    // Empty parts come from repeated or trailing slashes, and from joining a current directory of
    // "/" with a relative path, which gives "//name".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

MemoryHost::Node* MemoryHost::Find(const std::string& path) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return nullptr;
  auto it = tree_.find(*absolute);
  // The pointer is to a map element, so it stays good while other entries are added or removed,
  // but not once this entry is erased.
  return it == tree_.end() ? nullptr : &it->second;
}

const MemoryHost::Node* MemoryHost::Find(const std::string& path) const {
  return const_cast<MemoryHost*>(this)->Find(path);
}

void MemoryHost::MakeDirs(const std::string& absolute) {
  if (tree_.count(absolute) != 0) return;
  // Parents are made first, from the top down: for "/a/b" in an empty tree, "/a" is made before
  // "/a/b", so TouchDir finds each parent in place.
  MakeDirs(ParentOf(absolute));
  TouchDir(ParentOf(absolute));
  Node& node = tree_[absolute];
  node.is_dir = true;
  node.dir_mtime = now_;
}

void MemoryHost::TouchDir(const std::string& absolute) {
  auto it = tree_.find(absolute);
  if (it == tree_.end() || !it->second.is_dir) return;
  HostTime& mtime = it->second.dir_mtime;
  // Moves on from the directory's own stamp, not from the clock. A stamp ending in 999999999
  // carries into the next second with nsec 0.
  if (++mtime.nsec == 1'000'000'000) {
    mtime.nsec = 0;
    ++mtime.sec;
  }
}

void MemoryHost::AddDir(const std::string& path, HostTime mtime) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return;
  MakeDirs(*absolute);
  // A zero time leaves an existing directory's stamp alone, which AddFile relies on when it calls
  // this for a parent that is already there.
  if (!(mtime == HostTime{})) tree_[*absolute].dir_mtime = mtime;
  if (crash_model_) {
    // The ancestors may have just been made as well, so each of them up to, but not including, "/"
    // is copied as synced.
    for (std::string dir = *absolute; dir != "/"; dir = ParentOf(dir))
      synced_tree_[dir] = tree_[dir];
  }
}

void MemoryHost::AddFile(const std::string& path, const std::string& bytes, HostTime mtime,
                         bool writable) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute || *absolute == "/") return;
  AddDir(ParentOf(*absolute));
  // A file already under this name gets new data instead of changed data, so handles opened
  // earlier keep the old bytes.
  auto data = std::make_shared<FileData>();
  data->bytes = bytes;
  data->mtime = mtime == HostTime{} ? now_ : mtime;
  data->writable = writable;
  // Only a new name changes the directory's entries; replacing a file leaves the directory's time
  // alone.
  if (tree_.count(*absolute) == 0) TouchDir(ParentOf(*absolute));
  data->inode = NewInode();
  data->changed = now_;
  if (crash_model_) {
    data->tracked = true;
    data->synced_bytes = data->bytes;
    data->synced_mtime = data->mtime;
  }
  Node& node = tree_[*absolute];
  node.is_dir = false;
  node.file = std::move(data);
  if (crash_model_) synced_tree_[*absolute] = node;
}

void MemoryHost::AddSpecial(const std::string& path, HostTime mtime) {
  AddFile(path, "", mtime, true);
  Node* node = Find(path);
  // The synced entry made by AddFile shares this data, so the flag holds for it too.
  if (node != nullptr && !node->is_dir) node->file->regular = false;
}

bool MemoryHost::Exists(const std::string& path) const { return Find(path) != nullptr; }

bool MemoryHost::IsDir(const std::string& path) const {
  const Node* node = Find(path);
  return node != nullptr && node->is_dir;
}

std::optional<std::string> MemoryHost::FileBytes(const std::string& path) const {
  const Node* node = Find(path);
  if (node == nullptr || node->is_dir) return std::nullopt;
  return node->file->bytes;
}

std::optional<HostTime> MemoryHost::FileTime(const std::string& path) const {
  const Node* node = Find(path);
  if (node == nullptr) return std::nullopt;
  return node->is_dir ? node->dir_mtime : node->file->mtime;
}

void MemoryHost::SetFileTime(const std::string& path, HostTime mtime) {
  Node* node = Find(path);
  if (node == nullptr) return;
  if (node->is_dir) {
    node->dir_mtime = mtime;
  } else {
    node->file->mtime = mtime;
    if (node->file->tracked) node->file->synced_mtime = mtime;
  }
}

void MemoryHost::SetWritable(const std::string& path, bool writable) {
  Node* node = Find(path);
  if (node != nullptr && !node->is_dir) node->file->writable = writable;
}

void MemoryHost::SetTimeSettable(const std::string& path, bool settable) {
  Node* node = Find(path);
  if (node != nullptr && !node->is_dir) node->file->time_settable = settable;
}

std::vector<std::string> MemoryHost::AllPaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : tree_) paths.push_back(path);
  return paths;
}

void MemoryHost::SetCwd(const std::string& path) {
  std::optional<std::string> absolute = Normalize(path);
  // The path is not looked up, so the directory need not exist. One that climbs above "/" leaves
  // the current directory as it was.
  if (absolute) cwd_ = *absolute;
}

void MemoryHost::SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }

void MemoryHost::UnsetEnv(const std::string& name) { env_.erase(name); }

void MemoryHost::SetNow(HostTime now) { now_ = now; }

void MemoryHost::AdvanceClock(double seconds) {
  monotonic_ += seconds;
  double nanos = static_cast<double>(now_.nsec) + seconds * 1e9;
  int64_t whole = static_cast<int64_t>(nanos / 1e9);
  // The cast rounds towards zero, so a negative result needs one second more to keep nsec from
  // going negative: from nsec 0, -0.5 seconds gives whole -1 and nsec 500000000.
  if (nanos < 0 && static_cast<double>(whole) * 1e9 > nanos) --whole;
  now_.sec += whole;
  now_.nsec = static_cast<int32_t>(nanos - static_cast<double>(whole) * 1e9);
}

void MemoryHost::SetStdin(const std::string& bytes) {
  stdin_ = bytes;
  stdin_pos_ = 0;
}

// The branches run in a set order: a missing file is created or refused, then an existing one is
// tested for kCreateNew, for privacy, for its kind and for permission. Truncation comes last, so a
// refused open leaves the file unchanged.
std::unique_ptr<HostFile> MemoryHost::Open(const std::string& path, HostOpenMode mode,
                                           std::string* error) {
  auto fail = [error](const char* text) -> std::unique_ptr<HostFile> {
    if (error != nullptr) *error = text;
    return nullptr;
  };
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return fail("No such file or directory");
  bool writes = mode != HostOpenMode::kRead;
  const bool own_private = mode == HostOpenMode::kOwnPrivate;
  auto it = tree_.find(*absolute);
  bool created = false;
  if (it == tree_.end()) {
    // These modes open only what already exists; the others go on to create the file, provided its
    // parent is a directory.
    if (mode == HostOpenMode::kRead || mode == HostOpenMode::kReadWrite || own_private) {
      return fail("No such file or directory");
    }
    const Node* parent = Find(ParentOf(*absolute));
    if (parent == nullptr || !parent->is_dir) return fail("No such file or directory");
    auto data = std::make_shared<FileData>();
    data->mtime = now_;
    data->inode = NewInode();
    data->changed = now_;
    data->tracked = crash_model_;
    data->synced_mtime = now_;
    TouchDir(ParentOf(*absolute));
    it = tree_.emplace(*absolute, Node{false, {}, {}, std::move(data)}).first;
    // The name and the contents are tracked apart, so a power loss may drop the new name even when
    // the file itself was synced.
    NoteEntryChange(ParentOf(*absolute), {EntryChange::kAdd, NameOf(*absolute), {}, it->second});
    CountChange();
    created = true;
  } else if (mode == HostOpenMode::kCreateNew) {
    // Tested before the kind of the entry, so kCreateNew reports an existing directory in the same
    // way as an existing file.
    return fail("File exists");
  } else if (own_private && (it->second.is_dir || !it->second.file->regular ||
                             !it->second.file->untrusted.empty())) {
    const std::string why = it->second.is_dir || !it->second.file->regular
                                ? "not a regular file"
                                : it->second.file->untrusted;
    const std::string text = std::string(kNotOwnPrivate) + " (" + why + ")";
    if (error != nullptr) *error = text;
    return nullptr;
  } else if (it->second.is_dir || !it->second.file->regular) {
    return fail(kNotRegularFile);
  } else if (writes && !it->second.file->writable) {
    return fail("Permission denied");
  } else if (mode == HostOpenMode::kCreateTruncate) {
    FileData& data = *it->second.file;
    CaptureStores(data);
    // The shared data is emptied in place, so handles already open on the file see it empty too.
    data.bytes.clear();
    data.mtime = now_;
    data.Track({FileData::Change::kCut, 0, {}, 0, now_});
    CountChange();
  }
  auto file =
      std::make_unique<MemoryHostFile>(it->second.file, mode != HostOpenMode::kAppend, writes,
                                       mode == HostOpenMode::kAppend, this, open_files_);
  // The hook may rename or remove the new file, so it runs last, when `it` is no longer used and
  // the handle already holds the data.
  if (created) Created();
  return file;
}

bool MemoryHost::Stat(const std::string& path, HostFileInfo* info) {
  const Node* node = Find(path);
  if (node == nullptr) return false;
  if (info != nullptr) {
    info->is_dir = node->is_dir;
    // Directories are reported as writable with size 0. A null `info` makes the call a plain test
    // for existence.
    info->writable = node->is_dir || node->file->writable;
    info->size = node->is_dir ? 0 : static_cast<int64_t>(node->file->bytes.size());
    info->mtime = node->is_dir ? node->dir_mtime : node->file->mtime;
  }
  return true;
}

bool MemoryHost::ListDir(const std::string& path, std::vector<HostDirEntry>* entries) {
  return List(path, entries, true);
}

bool MemoryHost::VisitNames(const std::string& path,
                            const std::function<void(std::string_view)>& visit) {
  std::vector<HostDirEntry> entries;
  if (!List(path, &entries, false)) return false;
  // The names are collected before the first call, so `visit` may change the tree without
  // disturbing the loop.
  for (const HostDirEntry& entry : entries) visit(entry.name);
  return true;
}

bool MemoryHost::VisitEntries(const std::string& path,
                              const std::function<void(std::string_view, HostEntryKind)>& visit) {
  std::vector<HostDirEntry> entries;
  if (!List(path, &entries, false)) return false;
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
  for (const HostDirEntry& entry : entries) {
    visit(entry.name,
          IsDir(prefix + entry.name) ? HostEntryKind::kDirectory : HostEntryKind::kFile);
  }
  return true;
}

bool MemoryHost::List(const std::string& path, std::vector<HostDirEntry>* entries, bool with_info) {
  entries->clear();
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return false;
  auto it = tree_.find(*absolute);
  if (it == tree_.end() || !it->second.is_dir) return false;
  std::string prefix = *absolute == "/" ? "/" : *absolute + "/";
  // The map is sorted, so everything below a directory lies together from its prefix on. For "/d"
  // the prefix "/d/" takes "/d/a.zip", passes over "/d/sub/x" because of its further slash, and
  // ends before "/d2".
  for (auto child = tree_.lower_bound(prefix);
       child != tree_.end() && child->first.compare(0, prefix.size(), prefix) == 0; ++child) {
    // Only listing "/" gets here: its prefix is the same as its own key.
    if (child->first.size() == prefix.size()) continue;
    if (child->first.find('/', prefix.size()) != std::string::npos) continue;
    HostDirEntry entry;
    entry.name = child->first.substr(prefix.size());
    if (with_info) Stat(child->first, &entry.info);
    entries->push_back(std::move(entry));
  }
  return true;
}

bool MemoryHost::Rename(const std::string& from, const std::string& to) {
  std::optional<std::string> source = Normalize(from);
  std::optional<std::string> target = Normalize(to);
  if (!source || !target) return false;
  auto it = tree_.find(*source);
  if (it == tree_.end() || it->second.is_dir) return false;  // files only
  const Node* parent = Find(ParentOf(*target));
  if (parent == nullptr || !parent->is_dir || IsDir(*target)) return false;
  // Copied before the erase, which makes `it` invalid. A file already at the target is replaced,
  // and renaming a file to its own name puts it back.
  Node moved = it->second;
  tree_.erase(it);
  tree_[*target] = moved;
  TouchDir(ParentOf(*source));
  TouchDir(ParentOf(*target));
  // Within one directory a rename is one change of it; between two, each
  // directory changes on its own.
  if (ParentOf(*source) == ParentOf(*target)) {
    NoteEntryChange(ParentOf(*source),
                    {EntryChange::kRename, NameOf(*source), NameOf(*target), {}});
  } else {
    // The two directories lose or keep their changes independently, so after a power loss the file
    // may be found under both names or under neither.
    NoteEntryChange(ParentOf(*target), {EntryChange::kAdd, NameOf(*target), {}, moved});
    NoteEntryChange(ParentOf(*source), {EntryChange::kRemove, NameOf(*source), {}, {}});
  }
  // Counted once for the whole rename, so no snapshot can fall between its two halves.
  CountChange();
  return true;
}

bool MemoryHost::Remove(const std::string& path) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return false;
  auto it = tree_.find(*absolute);
  if (it == tree_.end() || it->second.is_dir) return false;
  // The number is free once no name and no handle holds the file.
  if (it->second.file.use_count() == 1) free_inodes_.push_back(it->second.file->inode);
  tree_.erase(it);
  TouchDir(ParentOf(*absolute));
  NoteEntryChange(ParentOf(*absolute), {EntryChange::kRemove, NameOf(*absolute), {}, {}});
  CountChange();
  return true;
}

bool MemoryHost::MakeDir(const std::string& path) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute) return false;
  // An existing directory counts as success without a counted change, and an existing file as
  // failure. Unlike AddDir, this makes no missing parents.
  if (Exists(*absolute)) return IsDir(*absolute);
  const Node* parent = Find(ParentOf(*absolute));
  if (parent == nullptr || !parent->is_dir) return false;
  TouchDir(ParentOf(*absolute));
  Node& node = tree_[*absolute];
  node.is_dir = true;
  node.dir_mtime = now_;
  NoteEntryChange(ParentOf(*absolute), {EntryChange::kAdd, NameOf(*absolute), {}, node});
  CountChange();
  return true;
}

// The file has no name in the tree. Unlike CreateUnnamed, this does not take tracking from the
// crash model and does not run the creation hook.
std::unique_ptr<HostFile> MemoryHost::CreateTempFile() {
  auto data = std::make_shared<FileData>();
  data->mtime = now_;
  data->inode = NewInode();
  return std::make_unique<MemoryHostFile>(std::move(data), true, true, false, this, open_files_);
}

std::unique_ptr<HostFile> MemoryHost::CreateUnnamed(const std::string& dir, std::string* error) {
  // The directory is only checked and gets no entry. The data lives as long as the handle unless
  // LinkAs gives it a name, so nothing in the tree changes and no change is counted.
  if (!IsDir(dir)) {
    if (error != nullptr) *error = "No such file or directory";
    return nullptr;
  }
  auto data = std::make_shared<FileData>();
  data->mtime = now_;
  data->changed = now_;
  data->inode = NewInode();
  data->tracked = crash_model_;
  data->synced_mtime = now_;
  auto file =
      std::make_unique<MemoryHostFile>(std::move(data), true, true, false, this, open_files_);
  Created();
  return file;
}

bool MemoryHost::LinkFile(const std::string& path, const std::shared_ptr<FileData>& data) {
  std::optional<std::string> absolute = Normalize(path);
  // All the tests come before tree_[...], which would add an entry by itself. An existing name is
  // never replaced.
  if (!absolute || tree_.count(*absolute) != 0 || !IsDir(ParentOf(*absolute))) return false;
  Node& node = tree_[*absolute];
  // The name shares the handle's data, so later writes through the handle appear under the path.
  node.file = data;
  TouchDir(ParentOf(*absolute));
  NoteEntryChange(ParentOf(*absolute), {EntryChange::kAdd, NameOf(*absolute), {}, node});
  CountChange();
  return true;
}

bool MemoryHost::Names(const std::string& path, const HostFileId& id) {
  const Node* node = Find(path);
  // Tells whether the path still leads to the file that was opened: false after another file takes
  // the name. With ReuseInodes on, a new file may get a removed file's number and match.
  return node != nullptr && !node->is_dir && HostFileId{1, node->file->inode} == id;
}

bool MemoryHost::PrivateDir(const std::string& path, std::string* why) {
  const Node* node = Find(path);
  const std::string fault = node == nullptr ? "No such file or directory"
                            : !node->is_dir ? "not a directory"
                                            : node->untrusted;
  // An empty reason means private, and `why` is then left as it was.
  if (!fault.empty() && why != nullptr) *why = fault;
  return fault.empty();
}

void MemoryHost::SetUntrusted(const std::string& path, const std::string& why) {
  Node* node = Find(path);
  if (node == nullptr) return;
  if (node->is_dir) {
    node->untrusted = why;
  } else {
    // Kept in the shared data, so it holds for every name of the file, while a directory's reason
    // belongs to its node.
    node->file->untrusted = why;
  }
}

uint64_t MemoryHost::NewInode() {
  if (reuse_inodes_ && !free_inodes_.empty()) {
    // The number freed last is given first: after 3 and then 7 are freed, the next file gets 7.
    // New numbers start at 1.
    const uint64_t inode = free_inodes_.back();
    free_inodes_.pop_back();
    return inode;
  }
  return ++last_inode_;
}

std::optional<std::string> MemoryHost::GetEnv(const std::string& name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

std::tm MemoryHost::LocalTime(int64_t sec) {
  // Shifting the seconds and then splitting them as UTC keeps the machine's zone out of it: second
  // 0 with an offset of 3600 reads as 01:00.
  time_t t = static_cast<time_t>(sec + utc_offset_);
  std::tm local{};
  ::gmtime_r(&t, &local);
  return local;
}

int64_t MemoryHost::FromLocalTime(const std::tm& local) {
  // timegm may rewrite its argument, so it gets a copy. The offset is taken off again, which
  // undoes LocalTime.
  std::tm copy = local;
  return static_cast<int64_t>(::timegm(&copy)) - utc_offset_;
}

void MemoryHost::Sleep(unsigned seconds) {
  slept_seconds_ += seconds;
  // Does not wait; both clocks move on at once.
  AdvanceClock(seconds);
}

int64_t MemoryHost::ReadStdin(char* buffer, int64_t count) {
  // Gives at most what is left, and 0 at the end: "yes" read two bytes at a time gives 2, 1 and
  // then 0. `count` must not be negative.
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(stdin_.size() - stdin_pos_));
  std::memcpy(buffer, stdin_.data() + stdin_pos_, static_cast<size_t>(n));
  stdin_pos_ += static_cast<size_t>(n);
  return n;
}

}  // namespace dos
