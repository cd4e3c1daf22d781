// DOS path services: the mapping of a DOS or host path onto a host path
// (drive letters, case, trailing blanks); the splitting and merging of names
// in the DOS manner come with it (dos_name.h).
#ifndef DOS_DOS_PATH_H_
#define DOS_DOS_PATH_H_

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_name.h"
#include "host/host.h"

namespace dos {

// Maps a path to the host path that names it. Both separators are accepted; a
// drive letter maps through QUILLMAR_DRIVE_<L>; each component is tried
// exactly, then matched without regard to case (first in name order wins);
// trailing blanks of components are ignored. With `for_create` the last
// component need not exist and keeps its spelling unless another case exists.
// Returns nothing when the drive is unmapped or a directory component is
// missing (and, without `for_create`, when the file is missing).
std::optional<std::string> ResolvePath(Host& host, std::string_view path, bool for_create = false);

// When `path` begins with a drive letter that no variable maps: the host's
// word on it, "Drive D: not mapped (QUILLMAR_DRIVE_D)". Else nothing.
std::optional<std::string> UnmappedDrive(Host& host, std::string_view path);

// The host path that `path` names: as ResolvePath finds it when it exists,
// else as spelled (drive mapped); `path` itself when its drive is unmapped.
std::string HostPathOf(Host& host, std::string_view path);

// The drive and directory that a location of archives names. A location
// whose last component names an existing directory (found as ResolvePath
// finds it) is that directory, with or without a trailing separator, its
// trailing blanks dropped; any other location keeps its drive and directory
// as fnsplit cuts them, its last component taken for a name and dropped.
void LocationParts(Host& host, std::string_view location, std::string* drive, std::string* dir);

// A directory that a command opens many names in (the area of -d and -l, the
// pattern's directory of -z and -k): the drive and directory of its location
// split once, the host directory they name as spelled worked out once, and
// the one found without regard to case looked for once, when first needed.
class Folder {
 public:
  // The drive and directory of `location`, as LocationParts takes them on
  // `host`, which maps the drive and holds the folder's names.
  Folder(Host& host, std::string_view location);

  Host& host() const { return *host_; }

  // The DOS path of `name` in the folder: fnmerge of the drive, the
  // directory, and the name and extension fnsplit cuts from `name`.
  std::string PathOf(std::string_view name) const;
  // The same into `*path` (its room reused).
  void PathOf(std::string_view name, std::string* path) const;
  // False when the drive is one that no variable maps.
  bool mapped() const { return mapped_; }
  // The host directory as spelled; empty for the current directory.
  const std::string& literal_dir() const { return literal_dir_; }
  // The host directory as ResolvePath finds it; nothing when it is missing
  // or the drive unmapped. Looked for at the first call only.
  const std::optional<std::string>& FoundDir() const;
  // The host directory names are opened in: the one found, once FoundDir
  // has been asked, else the one as spelled.
  const std::string& OpenDir() const;
  // The host path of `name` (its name and extension as fnsplit cuts them,
  // trailing blanks dropped) in OpenDir, as spelled; nothing when the drive
  // is unmapped or the name is empty.
  std::optional<std::string> SpelledHostPath(std::string_view name) const;

 private:
  Host* host_;
  std::string drive_, dir_;
  bool mapped_ = true;
  std::string literal_dir_;
  mutable bool looked_for_ = false;
  mutable std::optional<std::string> found_dir_;
};

// The full path of `name` found first in the current directory, then in each
// directory of PATH (split at ':'), case ignored; nothing when not found.
std::optional<std::string> searchpath(Host& host, std::string_view name);
// The same search in the directories of PATH alone, for a name known to be
// absent from the current directory.
std::optional<std::string> SearchAlongPath(Host& host, std::string_view name);

}  // namespace dos

#endif  // DOS_DOS_PATH_H_
