/*
 * Answers DOS wildcard searches from a host directory listing. findfirst splits the pattern, reads
 * the whole directory once, keeps the entries whose names fit 8.3 and match, sorts them and stores
 * the result in the block; Deliver then copies out one entry per call for both findfirst and
 * findnext. The list is a snapshot, so later changes in the directory don't show in a running
 * search. Blocks copied from one another share a single position, because the state sits behind a
 * shared pointer.
 */
#include "platform/dos_dir.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_chars.h"
#include "platform/dos_io.h"
#include "platform/dos_path.h"
#include "platform/host.h"

namespace dos {

struct DirSearch {
  // An entry as findnext delivers it, compact: a search over tens of
  // thousands of archives holds one of these for each.
  struct Found {
    char name[13];  // upper-case 8.3 name
    uint8_t attrib;
    uint16_t ftime;
    uint16_t fdate;
    int32_t fsize;
    uint32_t source;  // while sorting: the host entry, to order names equal but for case
  };
  std::vector<Found> found;
  // Index of the entry Deliver hands out next; equal to found.size() once the search is used up.
  size_t next = 0;
};

namespace {

// An 8.3 name in directory-entry form: 8 name and 3 extension characters,
// blank-padded; '?' in a pattern matches any character, blank included.
using FcbName = std::array<char, 11>;

void FillPart(std::string_view part, char* out, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    if (i < part.size() && part[i] == '*') {
      std::fill(out + i, out + width, '?');
      return;
    }
    out[i] = i < part.size() ? part[i] : ' ';
  }
}

// Name and extension split at the first '.', as DOS reads a search name;
// "." and ".." are names of their own.
FcbName ToFcb(std::string_view name) {
  FcbName fcb;
  std::string_view base = name;
  std::string_view ext;
  if (name != "." && name != "..") {
    size_t dot = name.find('.');
    if (dot != std::string_view::npos) {
      base = name.substr(0, dot);
      ext = name.substr(dot + 1);
    }
  }
  FillPart(base, fcb.data(), 8);
  FillPart(ext, fcb.data() + 8, 3);
  return fcb;
}

bool Matches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// True when an upper-cased host name can stand as a DOS 8.3 name.
bool IsValidDosName(std::string_view name) {
  // Refusing a leading dot also keeps a listed "." or ".." from doubling the entries findfirst
  // adds itself.
  if (name.empty() || name.front() == '.') return false;
  size_t dot = name.find('.');
  if (dot != std::string_view::npos && name.find('.', dot + 1) != std::string_view::npos) {
    return false;
  }
  size_t base_length = dot == std::string_view::npos ? name.size() : dot;
  size_t ext_length = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
  if (base_length > 8 || ext_length > 3) return false;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == ' ') return false;
    if (std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return false;
  }
  return true;
}

uint8_t AttributesOf(const HostFileInfo& info) {
  if (info.is_dir) return FA_DIREC;
  return info.writable ? FA_ARCH : static_cast<uint8_t>(FA_ARCH | FA_RDONLY);
}

DirSearch::Found MakeFound(std::string_view name, const HostFileInfo& info, uint32_t source) {
  DirSearch::Found found{};
  // A valid name has at most 12 bytes, and the zeroed struct supplies the terminator.
  std::memcpy(found.name, name.data(), std::min(name.size(), sizeof(found.name) - 1));
  found.attrib = AttributesOf(info);
  ftime stamp = PackTime(info.mtime.sec);
  found.ftime = static_cast<uint16_t>(stamp & 0xFFFF);
  found.fdate = static_cast<uint16_t>(stamp >> 16);
  // Sizes past INT32_MAX are clamped, so a 3 GiB file shows 2147483647 instead of a negative
  // number.
  found.fsize = static_cast<int32_t>(std::min<int64_t>(info.size, INT32_MAX));
  found.source = source;
  return found;
}

int Deliver(ffblk* block) {
  DirSearch& search = *block->ff_reserved;
  // Past the end the block's fields stay as the last entry left them, and further calls keep
  // returning -1.
  if (search.next >= search.found.size()) return -1;
  const DirSearch::Found& entry = search.found[search.next++];
  block->ff_attrib = entry.attrib;
  block->ff_ftime = entry.ftime;
  block->ff_fdate = entry.fdate;
  block->ff_fsize = entry.fsize;
  std::memcpy(block->ff_name, entry.name, sizeof(block->ff_name));
  return 0;
}

}  // namespace

int findfirst(const char* pattern, ffblk* block, int attrib) {
  if (pattern == nullptr || block == nullptr) return -1;
  // Dropped before the steps that can fail below, so findnext after such a failure returns -1
  // rather than continuing an older search.
  block->ff_reserved.reset();
  std::string_view spec = pattern;
  size_t name_start = spec.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  // "C:*.TXT" has no slash, but its drive prefix still belongs to the directory part.
  if (name_start == 0 && spec.size() >= 2 && spec[1] == ':') name_start = 2;
  std::string_view dir_part = spec.substr(0, name_start);
  std::string_view name_part = spec.substr(name_start);
  if (name_part.empty()) return -1;

  // The drive's mapped directory and "/" have no "." and ".." entries.
  bool drive_root = dir_part.size() >= 2 && dir_part[1] == ':' &&
                    dir_part.find_first_not_of("\\/", 2) == std::string_view::npos;
  bool host_root = !dir_part.empty() && dir_part.find_first_not_of("\\/") == std::string_view::npos;
  std::optional<std::string> dir =
      dir_part.empty() ? std::optional<std::string>(".") : ResolvePath(dir_part);
  if (!dir) return -1;
  Host& host = CurrentHost();
  std::vector<HostDirEntry> entries;
  if (!host.ListDir(*dir, &entries)) return -1;

  FcbName wanted = ToFcb(AsciiUpper(name_part));
  bool with_dirs = (attrib & FA_DIREC) != 0;
  auto search = std::make_shared<DirSearch>();
  std::vector<DirSearch::Found>& found = search->found;
  if (with_dirs && !drive_root && !host_root && *dir != "/") {
    for (std::string_view special : {".", ".."}) {
      HostFileInfo info;
      std::string path = *dir + "/" + std::string(special);
      if (Matches(wanted, ToFcb(special)) && host.Stat(path, &info)) {
        found.push_back(MakeFound(special, info, 0));
      }
    }
  }

  // An index, not an iterator, since the push_backs below may move the storage. Sorting starts
  // here, so "." and ".." stay in front.
  const size_t first_listed = found.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const HostDirEntry& entry = entries[i];
    // The other bits of attrib filter nothing; files are returned whatever it holds.
    if (entry.info.is_dir && !with_dirs) continue;
    std::string upper = AsciiUpper(entry.name);
    if (!IsValidDosName(upper) || !Matches(wanted, ToFcb(upper))) continue;
    found.push_back(MakeFound(upper, entry.info, static_cast<uint32_t>(i)));
  }
  // Upper-cased byte order; of names equal but for case, the first in the
  // host's byte order is the one listed.
  auto listed = found.begin() + static_cast<std::ptrdiff_t>(first_listed);
  // "README.TXT" and "Readme.txt" are equal once upper-cased; source leads back to their host
  // names, where 'E' sorts before 'e', and unique below keeps the first.
  std::sort(listed, found.end(), [&entries](const DirSearch::Found& a, const DirSearch::Found& b) {
    int order = std::strcmp(a.name, b.name);
    if (order != 0) return order < 0;
    return entries[a.source].name < entries[b.source].name;
  });
  found.erase(std::unique(listed, found.end(),
                          [](const DirSearch::Found& a, const DirSearch::Found& b) {
                            return std::strcmp(a.name, b.name) == 0;
                          }),
              found.end());
  found.shrink_to_fit();

  // Deliver reads the search through the block, so it has to be stored first.
  block->ff_reserved = std::move(search);
  return Deliver(block);
}

int findnext(ffblk* block) {
  if (block == nullptr || block->ff_reserved == nullptr) return -1;
  return Deliver(block);
}

}  // namespace dos
