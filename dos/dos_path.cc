#include "dos/dos_path.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dos/dos_chars.h"
#include "dos/path_rule.h"
#include "host/host.h"

namespace dos {

std::optional<std::string> ResolvePath(Host& host, std::string_view path, bool for_create) {
  return Resolve(host, path, for_create, false);
}

std::optional<std::string> UnmappedDrive(Host& host, std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return std::nullopt;
  char letter = AsciiUpper(path[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  if (DriveDirectory(host, letter)) return std::nullopt;
  return std::string("Drive ") + letter + ": not mapped (" + DriveVariable(letter) + ")";
}

std::string HostPathOf(Host& host, std::string_view path) {
  if (std::optional<std::string> found = ResolvePath(host, path)) return *found;
  if (std::optional<std::string> literal = LiteralPath(host, path)) return *literal;
  return std::string(path);
}

namespace {

// The host path of `path` when it names an entry that is a directory (or,
// with `want_dir` false, an entry that is none).
std::optional<std::string> FoundEntry(Host& host, std::string_view path, bool want_dir) {
  std::optional<std::string> resolved = ResolvePath(host, path);
  HostFileInfo info;
  if (resolved && host.Stat(*resolved, &info) && info.is_dir == want_dir) return resolved;
  return std::nullopt;
}

}  // namespace

void LocationParts(Host& host, std::string_view location, std::string* drive, std::string* dir) {
  const int parts = fnsplit(location, drive, dir, nullptr, nullptr);
  // Ending in a separator (or "." or ".."), the location names its directory.
  if ((parts & (FILENAME | EXTENSION)) == 0) return;
  // A file base's own listings write a directory without its separator
  // ("n:\beehive\midi"), as a user types one on Linux.
  while (!location.empty() && location.front() == ' ') location.remove_prefix(1);
  const std::string_view whole = TrimTrailingBlanks(location);
  if (!FoundEntry(host, whole, /*want_dir=*/true)) return;
  dir->assign(whole.substr(drive->size()));
}

Folder::Folder(Host& host, std::string_view location) : host_(&host) {
  LocationParts(host, location, &drive_, &dir_);
  const std::string prefix = fnmerge(drive_, dir_, "", "");
  if (prefix.empty()) return;  // the current directory
  std::optional<PathParts> parts = SplitPath(host, prefix);
  if (!parts) {
    mapped_ = false;
    return;
  }
  // As spelled, without the "." of LiteralPath for nothing at all: a name
  // follows.
  literal_dir_ = SpelledPath(*parts);
}

std::string Folder::PathOf(std::string_view name) const {
  std::string path;
  PathOf(name, &path);
  return path;
}

void Folder::PathOf(std::string_view name, std::string* path) const {
  std::string base, ext;  // an 8.3 name's parts need no block of the heap
  fnsplit(name, nullptr, nullptr, &base, &ext);
  fnmerge(drive_, dir_, base, ext, path);
}

const std::string& Folder::OpenDir() const {
  return looked_for_ && found_dir_ ? *found_dir_ : literal_dir_;
}

std::optional<std::string> Folder::SpelledHostPath(std::string_view name) const {
  const std::string component = NameComponent(name);
  if (component.empty() || !mapped_) return std::nullopt;
  return JoinHostPath(OpenDir(), component);
}

const std::optional<std::string>& Folder::FoundDir() const {
  if (!looked_for_) {
    looked_for_ = true;
    if (!mapped_) {
      found_dir_.reset();
    } else if (literal_dir_.empty()) {
      found_dir_ = std::string();
    } else {
      found_dir_ = ResolvePath(*host_, fnmerge(drive_, dir_, "", ""));
    }
  }
  return found_dir_;
}

std::optional<std::string> searchpath(Host& host, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (std::optional<std::string> here = FoundEntry(host, name, /*want_dir=*/false)) return here;
  return SearchAlongPath(host, name);
}

std::optional<std::string> SearchAlongPath(Host& host, std::string_view name) {
  // A name with a drive or directory of its own is looked for there only.
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos ||
      (name.size() >= 2 && name[1] == ':')) {
    return std::nullopt;
  }
  std::optional<std::string> path_var = host.GetEnv("PATH");
  if (!path_var) return std::nullopt;
  std::string_view dirs = *path_var;
  std::vector<std::string_view> tried;  // a directory named twice is looked in once
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string_view dir = dirs.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // the current directory, searched before
    if (std::find(tried.begin(), tried.end(), dir) != tried.end()) continue;
    tried.push_back(dir);
    std::string candidate(dir);
    if (!IsSeparator(candidate.back())) candidate += '/';
    candidate += name;
    if (std::optional<std::string> there = FoundEntry(host, candidate, /*want_dir=*/false)) {
      return there;
    }
  }
  return std::nullopt;
}

}  // namespace dos
