#include "dos/dos_path.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "dos/dos_chars.h"
#include "dos/dos_io_internal.h"
#include "dos/name_table.h"
#include "host/host.h"

namespace dos {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void Assign(std::string* out, std::string_view value) {
  if (out != nullptr) out->assign(value);
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string joined;
  joined.reserve(dir.size() + 1 + name.size());
  joined.append(dir);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace

int fnsplit(std::string_view path, std::string* drive, std::string* dir, std::string* name,
            std::string* ext) {
  while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
  int flags = 0;

  std::string_view drive_part;
  if (path.size() >= 2 && path[1] == ':') {
    drive_part = path.substr(0, 2);
    path.remove_prefix(2);
  }

  // Plain loops: find_last_of and find_first_of look up each byte in the
  // set with a call of their own.
  size_t file_start = path.size();
  while (file_start > 0 && !IsSeparator(path[file_start - 1])) --file_start;
  std::string_view file_part = path.substr(file_start);
  std::string_view dir_part = path.substr(0, file_start);
  if (file_part == "." || file_part == "..") {
    dir_part = path;
    file_part = {};
  }

  std::string_view name_part = file_part;
  std::string_view ext_part;
  size_t dot = file_part.rfind('.');
  if (dot != std::string_view::npos) {
    name_part = file_part.substr(0, dot);
    ext_part = file_part.substr(dot);
  }
  for (char c : file_part) {
    if (c == '*' || c == '?') flags |= WILDCARDS;
  }
  name_part = name_part.substr(0, std::min<size_t>(name_part.size(), 8));
  ext_part = ext_part.substr(0, std::min<size_t>(ext_part.size(), 4));

  if (!drive_part.empty()) flags |= DRIVE;
  if (!dir_part.empty()) flags |= DIRECTORY;
  if (!name_part.empty()) flags |= FILENAME;
  if (!ext_part.empty()) flags |= EXTENSION;
  Assign(drive, drive_part);
  Assign(dir, dir_part);
  Assign(name, name_part);
  Assign(ext, ext_part);
  return flags;
}

std::string fnmerge(std::string_view drive, std::string_view dir, std::string_view name,
                    std::string_view ext) {
  std::string out;
  if (!drive.empty()) {
    out += drive.front();
    out += ':';
  }
  if (!dir.empty()) {
    out += dir;
    if (!IsSeparator(dir.back())) out += '\\';
  }
  out += name;
  out += ext;
  return out;
}

std::string ShortName(std::string_view path) {
  std::string name, ext;
  fnsplit(path, nullptr, nullptr, &name, &ext);
  return fnmerge("", "", name, ext);
}

namespace {

// A path taken apart: the host directory it starts from (empty: the current
// directory) and its components, trailing blanks dropped.
struct PathParts {
  std::string base;
  std::vector<std::string_view> components;
};

// Nothing when the drive is unmapped or the path is empty.
std::optional<PathParts> SplitPath(Host& host, std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = AsciiUpper(path[0]);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    std::optional<std::string> mapped = host.GetEnv(std::string("QUILLMAR_DRIVE_") + letter);
    if (!mapped || mapped->empty()) return std::nullopt;
    parts.base = *mapped;
    path.remove_prefix(2);
  } else if (!path.empty() && IsSeparator(path.front())) {
    parts.base = "/";
  } else if (path.empty()) {
    return std::nullopt;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = TrimTrailingBlanks(path.substr(start, end - start));
    if (!component.empty()) parts.components.push_back(component);
    start = end + 1;
  }
  return parts;
}

std::string Literal(const PathParts& parts) {
  std::string exact = parts.base;
  for (std::string_view component : parts.components) exact = Join(exact, component);
  if (exact.empty()) exact.assign(1, '.');
  return exact;
}

}  // namespace

std::optional<std::string> LiteralPath(std::string_view path) {
  std::optional<PathParts> parts = SplitPath(CurrentHost(), path);
  if (!parts) return std::nullopt;
  return Literal(*parts);
}

std::optional<std::string> UnmappedDrive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return std::nullopt;
  char letter = AsciiUpper(path[0]);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  std::string variable = std::string("QUILLMAR_DRIVE_") + letter;
  std::optional<std::string> mapped = CurrentHost().GetEnv(variable);
  if (mapped && !mapped->empty()) return std::nullopt;
  return std::string("Drive ") + letter + ": not mapped (" + variable + ")";
}

std::string HostPathOf(std::string_view path) {
  if (std::optional<std::string> found = ResolvePath(path)) return *found;
  if (std::optional<std::string> literal = LiteralPath(path)) return *literal;
  return std::string(path);
}

namespace {

// ResolvePath; `exact_tried` when the caller already found that the path as
// spelled cannot be opened, so that the fast path would only ask again.
std::optional<std::string> Resolve(std::string_view path, bool for_create, bool exact_tried) {
  Host& host = CurrentHost();
  std::optional<PathParts> parts = SplitPath(host, path);
  if (!parts) return std::nullopt;

  // Fast path: the path as spelled exists, so no directory is listed.
  const std::vector<std::string_view>& components = parts->components;
  if (!exact_tried) {
    std::string exact = Literal(*parts);
    if (host.Stat(exact, nullptr)) return exact;
  } else if (!for_create && !components.empty()) {
    // Most often only the last name differs in case (a DOS file base on
    // Linux): when the directory exists as spelled, its table decides.
    PathParts directory{parts->base, {components.begin(), components.end() - 1}};
    std::string dir = directory.components.empty() ? directory.base : Literal(directory);
    bool listed = false;
    std::optional<std::string> found =
        FindIgnoringCase(host, dir, components.back(), /*prefer_exact=*/true, &listed);
    if (found) return Join(dir, *found);
    if (listed) return std::nullopt;
  }

  std::string resolved = parts->base;
  for (size_t i = 0; i < components.size(); ++i) {
    std::string candidate = Join(resolved, components[i]);
    bool last = i + 1 == components.size();
    if (host.Stat(candidate, nullptr)) {
      resolved = std::move(candidate);
      continue;
    }
    std::optional<std::string> found = FindIgnoringCase(host, resolved, components[i]);
    if (found) {
      resolved = Join(resolved, *found);
    } else if (last && for_create) {
      resolved = std::move(candidate);
    } else {
      return std::nullopt;
    }
  }
  if (resolved.empty()) resolved.assign(1, '.');
  return resolved;
}

// Opens a host path, with the file's lock when `lock` asks for it.
std::unique_ptr<HostFile> OpenAt(const std::string& host_path, HostOpenMode mode,
                                 const ExistingLock* lock, std::string* error) {
  Host& host = CurrentHost();
  if (lock == nullptr) return host.Open(host_path, mode, error);
  return host.OpenLocked(host_path, lock->wait_seconds, lock->state, error);
}

}  // namespace

std::optional<std::string> ResolvePath(std::string_view path, bool for_create) {
  return Resolve(path, for_create, false);
}

std::unique_ptr<HostFile> OpenExisting(std::string_view path, HostOpenMode mode, std::string* error,
                                       std::string* opened_path, const ExistingLock* lock) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  auto open = [&](const std::string& host_path) { return OpenAt(host_path, mode, lock, error); };
  std::optional<std::string> literal = LiteralPath(path);
  if (literal) {
    std::unique_ptr<HostFile> file = open(*literal);
    if (file != nullptr) {
      if (opened_path != nullptr) *opened_path = *literal;
      return file;
    }
    if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
  }
  // Not there as spelled: look for the name without regard to case.
  std::optional<std::string> resolved = Resolve(path, false, literal.has_value());
  if (!resolved) {
    *error = UnmappedDrive(path).value_or("No such file or directory");
    return nullptr;
  }
  if (resolved == literal) return nullptr;  // it exists as spelled: that open's error stands
  if (opened_path != nullptr) *opened_path = *resolved;
  return open(*resolved);
}

void LocationParts(std::string_view location, std::string* drive, std::string* dir) {
  const int parts = fnsplit(location, drive, dir, nullptr, nullptr);
  // Ending in a separator (or "." or ".."), the location names its directory.
  if ((parts & (FILENAME | EXTENSION)) == 0) return;
  // A file base's own listings write a directory without its separator
  // ("n:\beehive\midi"), as a user types one on Linux.
  while (!location.empty() && location.front() == ' ') location.remove_prefix(1);
  const std::string_view whole = TrimTrailingBlanks(location);
  std::optional<std::string> found = ResolvePath(whole);
  HostFileInfo info;
  if (!found || !CurrentHost().Stat(*found, &info) || !info.is_dir) return;
  dir->assign(whole.substr(drive->size()));
}

Folder::Folder(std::string_view location) {
  LocationParts(location, &drive_, &dir_);
  const std::string prefix = fnmerge(drive_, dir_, "", "");
  if (prefix.empty()) return;  // the current directory
  std::optional<PathParts> parts = SplitPath(CurrentHost(), prefix);
  if (!parts) {
    mapped_ = false;
    return;
  }
  // As Literal joins them, without its "." for nothing at all: a name follows.
  literal_dir_ = parts->base;
  for (std::string_view component : parts->components) {
    literal_dir_ = Join(literal_dir_, component);
  }
}

std::string Folder::PathOf(std::string_view name) const {
  std::string base, ext;
  fnsplit(name, nullptr, nullptr, &base, &ext);
  return fnmerge(drive_, dir_, base, ext);
}

const std::string& Folder::OpenDir() const {
  return looked_for_ && found_dir_ ? *found_dir_ : literal_dir_;
}

std::optional<std::string> Folder::SpelledHostPath(std::string_view name) const {
  std::string base, ext;
  fnsplit(name, nullptr, nullptr, &base, &ext);
  base += ext;
  const std::string_view component = TrimTrailingBlanks(base);
  if (component.empty() || !mapped_) return std::nullopt;
  return Join(OpenDir(), component);
}

const std::optional<std::string>& Folder::FoundDir() const {
  if (!looked_for_) {
    looked_for_ = true;
    if (!mapped_) {
      found_dir_.reset();
    } else if (literal_dir_.empty()) {
      found_dir_ = std::string();
    } else {
      found_dir_ = ResolvePath(fnmerge(drive_, dir_, "", ""));
    }
  }
  return found_dir_;
}

std::unique_ptr<HostFile> OpenInFolder(const Folder& folder, std::string_view name,
                                       HostOpenMode mode, std::string* error,
                                       std::string* opened_path, const ExistingLock* lock) {
  std::string base, ext;
  fnsplit(name, nullptr, nullptr, &base, &ext);
  const std::string own = base + ext;
  const std::string_view component = TrimTrailingBlanks(own);
  // A name that is no component of its own goes the general way.
  if (component.empty() || !folder.mapped()) {
    return OpenExisting(folder.PathOf(name), mode, error, opened_path, lock);
  }
  Host& host = CurrentHost();
  std::string ignored;
  if (error == nullptr) error = &ignored;
  auto open = [&](const std::string& host_path) { return OpenAt(host_path, mode, lock, error); };
  auto opened = [&](std::unique_ptr<HostFile> file, std::string path) {
    if (file != nullptr && opened_path != nullptr) *opened_path = std::move(path);
    return file;
  };
  // Names are opened in the directory as spelled until the first name that
  // is not there has found it in another case: from then on in that one, at
  // the first try.
  const std::string& in = folder.OpenDir();
  // In a folder whose names differ in case from the ones asked for (a DOS
  // file base copied to Linux), its kept table spells the name at once, the
  // exact spelling first as below, without an open that fails first.
  if (KeptTablesFoundOtherCases()) {
    if (std::optional<std::string> kept = KeptSpelling(host, in, component)) {
      std::string path = Join(in, *kept);
      if (std::unique_ptr<HostFile> file = open(path)) return opened(std::move(file), path);
      if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
    }
  }
  std::string literal = Join(in, component);
  if (std::unique_ptr<HostFile> file = open(literal)) return opened(std::move(file), literal);
  if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
  // Not there as spelled: the directory found once without regard to case,
  // as ResolvePath finds it, and the name looked for there.
  const std::optional<std::string>& dir = folder.FoundDir();
  if (!dir) {
    *error = "No such file or directory";
    return nullptr;
  }
  if (*dir != in) {
    // The directory's spelling named none: the name as spelled in the one
    // found.
    literal = Join(*dir, component);
    if (std::unique_ptr<HostFile> file = open(literal)) return opened(std::move(file), literal);
    if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
  }
  bool listed = false;
  std::optional<std::string> found =
      FindIgnoringCase(host, *dir, component, /*prefer_exact=*/true, &listed);
  if (!listed) return OpenExisting(folder.PathOf(name), mode, error, opened_path, lock);
  if (!found) {
    *error = "No such file or directory";
    return nullptr;
  }
  std::string resolved = Join(*dir, *found);
  if (resolved == literal) return nullptr;  // it exists as spelled: that open's error stands
  return opened(open(resolved), resolved);
}

namespace {

// The host path of `path` when it names an entry that is no directory.
std::optional<std::string> FoundFile(Host& host, std::string_view path) {
  std::optional<std::string> resolved = ResolvePath(path);
  HostFileInfo info;
  if (resolved && host.Stat(*resolved, &info) && !info.is_dir) return resolved;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> searchpath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (std::optional<std::string> here = FoundFile(CurrentHost(), name)) return here;
  return SearchAlongPath(name);
}

std::optional<std::string> SearchAlongPath(std::string_view name) {
  Host& host = CurrentHost();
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
    if (std::optional<std::string> there = FoundFile(host, candidate)) return there;
  }
  return std::nullopt;
}

}  // namespace dos
