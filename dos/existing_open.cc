#include "dos/existing_open.h"

#include <optional>
#include <utility>

#include "dos/dos_path.h"
#include "dos/name_table.h"
#include "dos/path_rule.h"

namespace dos {
namespace {

// Opens a host path, with the file's lock when `lock` asks for it.
std::unique_ptr<HostFile> OpenAt(Host& host, const std::string& host_path, HostOpenMode mode,
                                 const ExistingLock* lock, std::string* error) {
  if (lock == nullptr) return host.Open(host_path, mode, error);
  return host.OpenLocked(host_path, lock->wait_seconds, lock->state, error);
}

}  // namespace

std::unique_ptr<HostFile> OpenExisting(Host& host, std::string_view path, HostOpenMode mode,
                                       std::string* error, std::string* opened_path,
                                       const ExistingLock* lock) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  auto open = [&](const std::string& host_path) {
    return OpenAt(host, host_path, mode, lock, error);
  };
  std::optional<std::string> literal = LiteralPath(host, path);
  if (literal) {
    std::unique_ptr<HostFile> file = open(*literal);
    if (file != nullptr) {
      if (opened_path != nullptr) *opened_path = *literal;
      return file;
    }
    if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
  }
  // Not there as spelled: look for the name without regard to case.
  std::optional<std::string> resolved = Resolve(host, path, false, literal.has_value());
  if (!resolved) {
    *error = UnmappedDrive(host, path).value_or("No such file or directory");
    return nullptr;
  }
  if (resolved == literal) return nullptr;  // it exists as spelled: that open's error stands
  if (opened_path != nullptr) *opened_path = *resolved;
  return open(*resolved);
}

std::unique_ptr<HostFile> OpenInFolder(const Folder& folder, std::string_view name,
                                       HostOpenMode mode, std::string* error,
                                       std::string* opened_path, const ExistingLock* lock) {
  Host& host = folder.host();
  const std::string component = NameComponent(name);
  // A name that is no component of its own goes the general way.
  if (component.empty() || !folder.mapped()) {
    return OpenExisting(host, folder.PathOf(name), mode, error, opened_path, lock);
  }
  std::string ignored;
  if (error == nullptr) error = &ignored;
  auto open = [&](const std::string& host_path) {
    return OpenAt(host, host_path, mode, lock, error);
  };
  // Each path tried is built in the caller's room for the opened path, so
  // that the one opened is there without a copy.
  std::string own_path;
  std::string& literal = opened_path != nullptr ? *opened_path : own_path;
  auto opened = [&](std::unique_ptr<HostFile> file, const std::string& path) {
    if (file != nullptr && opened_path != nullptr && &path != opened_path) *opened_path = path;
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
      JoinHostPath(in, *kept, &literal);
      if (std::unique_ptr<HostFile> file = open(literal)) return file;
      if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
    }
  }
  JoinHostPath(in, component, &literal);
  if (std::unique_ptr<HostFile> file = open(literal)) return file;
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
    JoinHostPath(*dir, component, &literal);
    if (std::unique_ptr<HostFile> file = open(literal)) return file;
    if (lock != nullptr && *lock->state == HostLock::kBusy) return nullptr;
  }
  bool listed = false;
  std::optional<std::string> found =
      FindIgnoringCase(host, *dir, component, /*prefer_exact=*/true, &listed);
  if (!listed) return OpenExisting(host, folder.PathOf(name), mode, error, opened_path, lock);
  if (!found) {
    *error = "No such file or directory";
    return nullptr;
  }
  std::string resolved = JoinHostPath(*dir, *found);
  if (resolved == literal) return nullptr;  // it exists as spelled: that open's error stands
  return opened(open(resolved), resolved);
}

}  // namespace dos
