#include "dos/name_table.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "dos/dos_chars.h"

namespace dos {
namespace {

unsigned char Folded(char c) { return static_cast<unsigned char>(AsciiUpper(c)); }

// <0, 0, >0 as `a` sorts before, with, or after `b` once both are upper-cased.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = Folded(a[i]);
    unsigned char y = Folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A directory's table, with what it was read from.
struct CachedTable {
  uint64_t host = 0;  // the serial of the host it was read from; 0: none
  std::string dir;
  HostTime mtime;
  NameTable table;
  uint64_t last_use = 0;
  bool found_other_case = false;  // since it was read
  double checked = 0;             // when the directory's time was last seen to match (monotonic)
};

// How long a table whose directory's time matched is taken as the
// directory's without looking at that time again: a run opening thousands
// of names in a folder whose case differs asks the host once in a while,
// not once a name. A change within it is found by the next look.
constexpr double kTrustedSeconds = 0.05;

std::atomic<bool> any_found_other_case{false};

// A run looks names up in a few directories at a time (the area, the DIR
// file's directory, the directories of the path to them), so a few tables
// are kept, the least recently used one giving way.
constexpr size_t kKeptTables = 8;

struct TableCache {
  std::mutex mutex;
  std::vector<CachedTable> tables;
  uint64_t uses = 0;
};

TableCache& Cache() {
  static TableCache cache;
  return cache;
}

// The kept table of `dir`, or a slot to read it into.
CachedTable& SlotFor(TableCache& cache, const Host& host, const std::string& dir, bool* found) {
  *found = false;
  CachedTable* oldest = nullptr;
  for (CachedTable& cached : cache.tables) {
    if (cached.host == host.serial() && cached.dir == dir) {
      *found = true;
      return cached;
    }
    if (oldest == nullptr || cached.last_use < oldest->last_use) oldest = &cached;
  }
  if (cache.tables.size() < kKeptTables) return cache.tables.emplace_back();
  return *oldest;
}

}  // namespace

bool NameTable::Read(Host& host, const std::string& dir) {
  names_.clear();
  order_.clear();
  bool fits = true;
  bool listed = host.VisitNames(dir, [this, &fits](std::string_view name) {
    if (names_.size() + name.size() + 1 > std::numeric_limits<uint32_t>::max()) {
      fits = false;
      return;
    }
    order_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(name);
    names_.push_back('\0');
  });
  if (!listed || !fits) {
    names_.clear();
    order_.clear();
    return false;
  }
  std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
    std::string_view x = NameAt(a);
    std::string_view y = NameAt(b);
    int order = CompareFolded(x, y);
    return order != 0 ? order < 0 : x < y;
  });
  return true;
}

std::string_view NameTable::NameAt(uint32_t offset) const {
  return std::string_view(names_.c_str() + offset);
}

std::optional<std::string_view> NameTable::Find(std::string_view name, bool prefer_exact) const {
  auto first = std::lower_bound(order_.begin(), order_.end(), name,
                                [this](uint32_t entry, std::string_view wanted) {
                                  return CompareFolded(NameAt(entry), wanted) < 0;
                                });
  if (first == order_.end() || CompareFolded(NameAt(*first), name) != 0) return std::nullopt;
  if (prefer_exact) {
    // Names equal but for case sit together, in byte order.
    for (auto it = first; it != order_.end() && CompareFolded(NameAt(*it), name) == 0; ++it) {
      if (NameAt(*it) == name) return NameAt(*it);
    }
  }
  return NameAt(*first);
}

std::optional<std::string> FindIgnoringCase(Host& host, const std::string& dir,
                                            std::string_view name, bool prefer_exact,
                                            bool* readable) {
  bool ignored;
  if (readable == nullptr) readable = &ignored;
  *readable = false;
  const std::string& listed = dir.empty() ? std::string(".") : dir;
  TableCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  HostTime mtime;
  if (!host.DirTime(listed, &mtime)) return std::nullopt;
  bool kept = false;
  CachedTable& cached = SlotFor(cache, host, listed, &kept);
  cached.last_use = ++cache.uses;
  bool fresh = false;
  auto read = [&]() {
    cached.host = host.serial();
    cached.dir = listed;
    cached.mtime = mtime;
    cached.found_other_case = false;
    fresh = true;
    if (cached.table.Read(host, listed)) return true;
    cached.host = 0;  // nothing kept of a directory that cannot be read
    return false;
  };
  if ((!kept || !(cached.mtime == mtime)) && !read()) return std::nullopt;
  cached.checked = host.MonotonicSeconds();
  *readable = true;
  std::optional<std::string_view> found = cached.table.Find(name, prefer_exact);
  // A name created since the listing, within the time resolution of the
  // file system, leaves the directory's time as it was: list once more.
  if (!found && !fresh) {
    if (!read()) {
      *readable = false;
      return std::nullopt;
    }
    found = cached.table.Find(name, prefer_exact);
  }
  if (!found) return std::nullopt;
  if (*found != name) {
    cached.found_other_case = true;
    any_found_other_case = true;
  }
  return std::string(*found);
}

bool KeptTablesFoundOtherCases() { return any_found_other_case.load(); }

std::optional<std::string> KeptSpelling(Host& host, const std::string& dir, std::string_view name) {
  if (!KeptTablesFoundOtherCases()) return std::nullopt;
  const std::string& listed = dir.empty() ? std::string(".") : dir;
  TableCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (CachedTable& cached : cache.tables) {
    if (cached.host != host.serial() || cached.dir != listed) continue;
    if (!cached.found_other_case || cached.mtime.nsec == 0) return std::nullopt;
    const double now = host.MonotonicSeconds();
    if (!(now - cached.checked < kTrustedSeconds && now >= cached.checked)) {
      HostTime mtime;
      if (!host.DirTime(listed, &mtime) || !(mtime == cached.mtime)) return std::nullopt;
      cached.checked = now;
    }
    cached.last_use = ++cache.uses;
    std::optional<std::string_view> found = cached.table.Find(name, /*prefer_exact=*/true);
    if (!found) return std::nullopt;
    return std::string(*found);
  }
  return std::nullopt;
}

}  // namespace dos
