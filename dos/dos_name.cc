/*
 * Cuts a DOS path into its parts and joins parts again. fnsplit narrows views over the caller's
 * text and copies out only the parts asked for. One fnmerge wraps the other, which refills the
 * caller's string, and ShortName is a split followed by a merge.
 */
#include "dos/dos_name.h"

#include <algorithm>

#include "dos/dos_chars.h"

namespace dos {
namespace {

void Assign(std::string* out, std::string_view value) {
  if (out != nullptr) out->assign(value);
}

}  // namespace

// The outputs are written one after another from views of `path`, so none may be the string that
// `path` views.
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
  // Otherwise the last dot would split ".." into the name "." and the extension ".".
  if (file_part == "." || file_part == "..") {
    dir_part = path;
    file_part = {};
  }

  std::string_view name_part = file_part;
  std::string_view ext_part;
  // "A.B.TXT" gives "A.B" and ".TXT"; ".CFG" is all extension, with no name.
  size_t dot = file_part.rfind('.');
  if (dot != std::string_view::npos) {
    name_part = file_part.substr(0, dot);
    ext_part = file_part.substr(dot);
  }
  // Looks at the uncut part, so a '*' beyond the eighth character still counts.
  for (char c : file_part) {
    if (c == '*' || c == '?') flags |= WILDCARDS;
  }
  // The extension's four include its dot: "LONGFILENAME.HTML" becomes "LONGFILE" and ".HTM".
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
  fnmerge(drive, dir, name, ext, &out);
  return out;
}

void fnmerge(std::string_view drive, std::string_view dir, std::string_view name,
             std::string_view ext, std::string* merged) {
  std::string& out = *merged;
  out.clear();
  if (!drive.empty()) {
    // Only the letter is taken, so "C" and "C:" both give "C:".
    out += drive.front();
    out += ':';
  }
  if (!dir.empty()) {
    out += dir;
    if (!IsSeparator(dir.back())) out += '\\';
  }
  out += name;
  out += ext;
}

std::string ShortName(std::string_view path) {
  std::string name, ext;
  fnsplit(path, nullptr, nullptr, &name, &ext);
  return fnmerge("", "", name, ext);
}

}  // namespace dos
