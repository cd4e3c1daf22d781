// The memory host's crash model: what was synced kept apart from what was
// only written, and the states a power loss may leave of them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testhost/memory_host.h"
#include "testhost/memory_host_data.h"

namespace dos {
namespace {

using FileData = MemoryHost::FileData;
using Change = FileData::Change;

// Writes tear at this grain of the file: the sector a disk writes whole.
constexpr int64_t kSector = 512;

// The parts of a change a power loss may keep: a write one per sector it
// touches, any other change one.
int64_t Pieces(const Change& change) {
  // An empty write touches no sector but still leaves a time stamp, so it counts as one part.
  // Otherwise the sectors of the first and last byte decide: 600 bytes at 500 end at 1099, so
  // sectors 0 to 2 give 3 parts.
  if (change.kind != Change::kWrite || change.bytes.empty()) return 1;
  const int64_t last = change.offset + static_cast<int64_t>(change.bytes.size()) - 1;
  return last / kSector - change.offset / kSector + 1;
}

// Makes the first `pieces` of `change` (all of them when Pieces or more)
// in `bytes` and `mtime`.
void Apply(const Change& change, int64_t pieces, std::string* bytes, HostTime* mtime) {
  switch (change.kind) {
    case Change::kWrite: {
      int64_t length = static_cast<int64_t>(change.bytes.size());
      // A torn write ends on a sector boundary, not after a multiple of 512 bytes: of 600 bytes at
      // 500, one piece keeps 12 bytes and two keep 524. `pieces` must be at least 1, or the length
      // could come out negative; Kept stops before passing 0.
      if (pieces < Pieces(change)) {
        length = (change.offset / kSector + pieces) * kSector - change.offset;
      }
      const size_t end = static_cast<size_t>(change.offset + length);
      // A write past the end fills the gap with zeros; one inside the file must not shorten it.
      if (bytes->size() < end) bytes->resize(end, '\0');
      std::memcpy(bytes->data() + change.offset, change.bytes.data(), static_cast<size_t>(length));
      break;
    }
    case Change::kCut:
      bytes->resize(static_cast<size_t>(change.length), '\0');
      break;
    case Change::kTime:
      break;
  }
  *mtime = change.mtime;
}

// A file keeps a prefix of its changes, so the parts add up rather than multiply, plus one state
// in which no change survived. The sum is capped at 2^30 so that it fits an int.
int StatesOf(const FileData& data) {
  int64_t states = 1;
  for (const Change& change : data.unsynced) states += Pieces(change);
  return static_cast<int>(std::min<int64_t>(states, 1 << 30));
}

// The file as a power loss leaves it in state `pick` of StatesOf.
void Kept(const FileData& data, int pick, std::string* bytes, HostTime* mtime) {
  *bytes = data.synced_bytes;
  *mtime = data.synced_mtime;
  // The pick is a budget of parts spent on the changes in order. With a write of 3 parts and then
  // a time stamp, pick 2 tears the write and pick 4 keeps both.
  int64_t left = pick;
  for (const Change& change : data.unsynced) {
    if (left <= 0) break;
    const int64_t pieces = Pieces(change);
    Apply(change, std::min(left, pieces), bytes, mtime);
    left -= pieces;
  }
}

std::string Child(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

void MemoryHost::EnableCrashModel() {
  crash_model_ = true;
  // The two trees hold separate names but share each FileData, so a file's synced and unsynced
  // bytes live in one record whichever tree reaches it.
  synced_tree_ = tree_;
  entry_changes_.clear();
  for (auto& [path, node] : tree_) {
    if (node.is_dir) continue;
    FileData& data = *node.file;
    data.tracked = true;
    data.synced_bytes = data.bytes;
    data.synced_mtime = data.mtime;
    data.unsynced.clear();
  }
}

// Callers make their change first and count it afterwards, because the snapshot is cloned right
// here and has to include the change just counted.
void MemoryHost::CountChange() {
  if (!crash_model_) return;
  ++changes_;
  if (changes_ == snapshot_at_) snapshot_ = Clone();
}

void MemoryHost::NoteEntryChange(const std::string& dir, EntryChange change) {
  if (crash_model_) entry_changes_[dir].push_back(std::move(change));
}

// Turns stores into mapped memory, which no call reports, into one write by comparing the bytes
// with the shadow. The write runs from the first differing byte to the last, unchanged bytes
// between them included: stores at 10 and 600 become 591 bytes at 10.
void MemoryHost::CaptureStores(FileData& data) {
  if (!data.tracked || data.mapped <= 0) return;
  // The file may have been cut shorter than its mapping, so the comparison stays inside both.
  const size_t length = std::min(data.bytes.size(), static_cast<size_t>(data.mapped));
  const std::string_view now(data.bytes.data(), length);
  const std::string_view before = data.shadow;
  size_t first = 0;
  while (first < length && first < before.size() && now[first] == before[first]) ++first;
  if (first == length) return;
  size_t last = length;
  while (last > first && last <= before.size() && now[last - 1] == before[last - 1]) --last;
  data.unsynced.push_back({Change::kWrite, static_cast<int64_t>(first),
                           std::string(now.substr(first, last - first)), 0, data.mtime});
  // Without the new shadow the next call would find the same stores again and note them twice.
  // `before` views the old shadow and must not be used after this.
  data.shadow.assign(now);
}

bool MemoryHost::SyncDir(const std::string& path) {
  std::optional<std::string> absolute = Normalize(path);
  if (!absolute || !IsDir(*absolute)) return false;
  ++dir_syncs_;
  if (!crash_model_) return true;
  // Keeps the names in this one directory; the contents of its files and the entries of its
  // subdirectories need syncs of their own.
  KeepEntries(*absolute);
  CountChange();
  return true;
}

void MemoryHost::KeepEntries(const std::string& dir) {
  const std::string* absolute = &dir;
  // Replays the changes onto the synced names in the order they were made, since a rename may
  // depend on an add earlier in the list.
  for (const EntryChange& change : entry_changes_[*absolute]) {
    const std::string name = Child(*absolute, change.name);
    switch (change.kind) {
      case EntryChange::kAdd:
        synced_tree_[name] = change.node;
        break;
      case EntryChange::kRemove:
        synced_tree_.erase(name);
        break;
      case EntryChange::kRename: {
        auto it = synced_tree_.find(name);
        if (it == synced_tree_.end()) break;
        // The node is copied out because erasing the entry destroys it.
        Node moved = it->second;
        synced_tree_.erase(it);
        synced_tree_[Child(*absolute, change.to)] = moved;
        break;
      }
    }
  }
  entry_changes_.erase(*absolute);
}

void MemoryHost::SyncEverything() {
  ++file_syncs_;
  if (crash_model_) {
    // KeepEntries erases from entry_changes_, so the directory names are collected before the
    // first call rather than while iterating over that map.
    std::vector<std::string> dirs;
    for (const auto& [dir, list] : entry_changes_) dirs.push_back(dir);
    for (const std::string& dir : dirs) KeepEntries(dir);
    auto sync = [](const Node& node) {
      if (node.file == nullptr || !node.file->tracked) return;
      FileData& data = *node.file;
      // Brings the shadow up to date as well, so that stores kept by this sync do not show up
      // later as new unsynced writes.
      CaptureStores(data);
      data.synced_bytes = data.bytes;
      data.synced_mtime = data.mtime;
      data.unsynced.clear();
    };
    for (const auto& [path, node] : tree_) sync(node);
    for (const auto& [path, node] : synced_tree_) sync(node);
  }
  CountChange();
}

// Drops a snapshot not yet taken. When change `n` has already happened, the clone shows the host
// as it is now, not as it was at `n`.
void MemoryHost::SnapshotAtChange(int64_t n) {
  snapshot_at_ = n;
  snapshot_.reset();
  if (n <= changes_) snapshot_ = Clone();
}

std::unique_ptr<MemoryHost> MemoryHost::TakeSnapshot() { return std::move(snapshot_); }

std::unique_ptr<MemoryHost> MemoryHost::Clone() const {
  auto copy = std::make_unique<MemoryHost>();
  // Maps each original file to its one copy, so that a file reached through several names, trees
  // or entry changes stays a single shared record in the clone.
  std::map<const FileData*, std::shared_ptr<FileData>> files;
  auto dup = [&files](const Node& node) {
    Node out = node;
    if (node.file != nullptr) {
      std::shared_ptr<FileData>& file = files[node.file.get()];
      if (file == nullptr) {
        file = std::make_shared<FileData>(*node.file);
        // The handle holding the lock belongs to the original host, so the copy starts unlocked.
        file->lock_holder = nullptr;
      }
      out.file = file;
    }
    return out;
  };
  copy->tree_.clear();
  for (const auto& [path, node] : tree_) copy->tree_[path] = dup(node);
  for (const auto& [path, node] : synced_tree_) copy->synced_tree_[path] = dup(node);
  for (const auto& [dir, list] : entry_changes_) {
    for (EntryChange change : list) {
      change.node = dup(change.node);
      copy->entry_changes_[dir].push_back(std::move(change));
    }
  }
  copy->cwd_ = cwd_;
  copy->env_ = env_;
  copy->now_ = now_;
  copy->monotonic_ = monotonic_;
  copy->utc_offset_ = utc_offset_;
  copy->last_inode_ = last_inode_;
  copy->process_id_ = process_id_;
  copy->reuse_inodes_ = reuse_inodes_;
  copy->free_inodes_ = free_inodes_;
  copy->crash_model_ = crash_model_;
  copy->changes_ = changes_;
  copy->file_syncs_ = file_syncs_;
  copy->dir_syncs_ = dir_syncs_;
  return copy;
}

// Lists directories by path, then files by inode; AfterCrash consumes its picks in this same
// order, so the two must change together.
std::vector<MemoryHost::CrashUnit> MemoryHost::CrashUnits() {
  std::vector<CrashUnit> units;
  for (const auto& [dir, list] : entry_changes_) {
    if (!list.empty()) units.push_back({"dir " + dir, static_cast<int>(list.size()) + 1});
  }
  std::map<uint64_t, std::pair<FileData*, std::string>> files;
  auto note = [&files](const std::string& path, const Node& node) {
    if (node.file != nullptr) files.try_emplace(node.file->inode, node.file.get(), path);
  };
  // The first path noted for an inode wins, so a file renamed since the last sync is listed under
  // its synced name. The entry changes add files that have no synced name yet.
  for (const auto& [path, node] : synced_tree_) note(path, node);
  for (const auto& [dir, list] : entry_changes_) {
    for (const EntryChange& change : list) note(Child(dir, change.name), change.node);
  }
  for (auto& [inode, file] : files) {
    CaptureStores(*file.first);
    if (!file.first->unsynced.empty())
      units.push_back({"file " + file.second, StatesOf(*file.first)});
  }
  return units;
}

std::unique_ptr<MemoryHost> MemoryHost::AfterCrash(const std::vector<int>& picks) {
  // Listing the units also captures stores into mapped memory, so the unsynced lists read below
  // are complete.
  const std::vector<CrashUnit> units = CrashUnits();
  size_t unit = 0;
  auto pick = [&](int states) {
    // A missing pick means 0, the state with nothing unsynced kept, and one too large means the
    // last state. Empty `picks` therefore give the host as last synced.
    const int chosen = unit < picks.size() ? picks[unit] : 0;
    ++unit;
    return std::clamp(chosen, 0, states - 1);
  };
  // The entries each directory kept.
  std::map<std::string, Node> tree = synced_tree_;
  for (const auto& [dir, list] : entry_changes_) {
    // CrashUnits lists no unit for an empty list, so it must not use up a pick here.
    if (list.empty()) continue;
    const int kept = pick(static_cast<int>(list.size()) + 1);
    for (int i = 0; i < kept; ++i) {
      const EntryChange& change = list[static_cast<size_t>(i)];
      const std::string name = Child(dir, change.name);
      if (change.kind == EntryChange::kAdd) {
        tree[name] = change.node;
      } else if (change.kind == EntryChange::kRemove) {
        tree.erase(name);
      } else if (auto it = tree.find(name); it != tree.end()) {
        Node moved = it->second;
        tree.erase(it);
        tree[Child(dir, change.to)] = moved;
      }
    }
  }
  // The state each file kept, in the order CrashUnits lists them.
  std::map<uint64_t, const FileData*> files;
  auto note = [&files](const Node& node) {
    if (node.file != nullptr) files.try_emplace(node.file->inode, node.file.get());
  };
  for (const auto& [path, node] : synced_tree_) note(node);
  for (const auto& [dir, list] : entry_changes_) {
    for (const EntryChange& change : list) note(change.node);
  }
  std::map<const FileData*, int> file_picks;
  for (const auto& [inode, file] : files) {
    // A file takes its pick even if its name turns out to be lost below; otherwise the picks of
    // later files would shift.
    if (!file->unsynced.empty()) file_picks[file] = pick(StatesOf(*file));
  }

  auto host = std::make_unique<MemoryHost>();
  host->tree_.clear();
  std::map<const FileData*, std::shared_ptr<FileData>> made;
  // The map sorts a directory before the paths beneath it, so a parent's fate is settled before
  // its children are looked at.
  for (const auto& [path, node] : tree) {
    // A name whose directory was not kept went with it.
    if (path != "/") {
      // The lower bound of 1 keeps the slash for top-level names: "/f" gives "/", while "/d/new"
      // gives "/d".
      auto parent = host->tree_.find(path.substr(0, std::max<size_t>(path.rfind('/'), 1)));
      if (parent == host->tree_.end() || !parent->second.is_dir) continue;
    }
    Node out = node;
    if (node.file != nullptr) {
      std::shared_ptr<FileData>& file = made[node.file.get()];
      if (file == nullptr) {
        file = std::make_shared<FileData>(*node.file);
        auto it = file_picks.find(node.file.get());
        Kept(*node.file, it == file_picks.end() ? 0 : it->second, &file->bytes, &file->mtime);
        file->lock_holder = nullptr;
        // What survived becomes the new synced state, so the rebuilt host starts with nothing
        // pending and can itself be crashed again.
        file->synced_bytes = file->bytes;
        file->synced_mtime = file->mtime;
        file->unsynced.clear();
        file->mapped = 0;
        file->shadow.clear();
        file->tracked = true;
      }
      out.file = file;
    }
    host->tree_[path] = out;
  }
  if (host->tree_.count("/") == 0) host->tree_["/"].is_dir = true;
  host->synced_tree_ = host->tree_;
  host->crash_model_ = true;
  host->cwd_ = cwd_;
  host->env_ = env_;
  host->now_ = now_;
  host->monotonic_ = monotonic_;
  host->utc_offset_ = utc_offset_;
  host->last_inode_ = last_inode_;
  host->process_id_ = process_id_;
  host->reuse_inodes_ = reuse_inodes_;
  host->free_inodes_ = free_inodes_;
  return host;
}

}  // namespace dos
