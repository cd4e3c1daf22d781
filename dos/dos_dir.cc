#include "dos/dos_dir.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_chars.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "host/host.h"

namespace dos {

struct DirSearch {
  // An entry ready to be delivered: "." and "..".
  struct Ready {
    char name[13];
    HostFileInfo info;
  };
  // A listed name, compact: a search over a million archives holds one of
  // these for each. The upper-case 8.3 name, NUL-padded, and which of its
  // letters the host spells in lower case; the attributes are asked for
  // only when the entry is delivered.
  struct Listed {
    char name[12];
    // Bit i (below kKindShift): name[i] is a lower-case letter on the host;
    // the bits from kKindShift on: the HostEntryKind the listing gave.
    uint16_t lower;
  };
  static constexpr unsigned kKindShift = 12;
  static constexpr uint16_t kLowerBits = (1u << kKindShift) - 1;
  Host* host = nullptr;  // the host searched
  std::string dir;       // the host directory searched
  bool with_dirs = false;
  FindDetail detail = FindDetail::kFull;
  std::vector<Ready> ready;
  std::vector<Listed> listed;
  size_t next_ready = 0;
  size_t next = 0;
  char delivered[13] = {};  // of names equal but for case, only one is delivered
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

// The length of a NUL-padded name of at most `size` bytes.
size_t PaddedLength(const char* name, size_t size) {
  const void* end = std::memchr(name, '\0', size);
  return end == nullptr ? size : static_cast<size_t>(static_cast<const char*>(end) - name);
}

// The name as the host spells it.
std::string HostSpelling(const DirSearch::Listed& entry) {
  std::string name(entry.name, PaddedLength(entry.name, sizeof(entry.name)));
  for (size_t i = 0; i < name.size(); ++i) {
    if (((entry.lower & DirSearch::kLowerBits) >> i) & 1)
      name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

// Upper-cased byte order; of names equal but for case, the host's byte
// order (an upper-case letter comes before its lower-case form).
bool ListedBefore(const DirSearch::Listed& a, const DirSearch::Listed& b) {
  int order = std::memcmp(a.name, b.name, sizeof(a.name));
  if (order != 0) return order < 0;
  unsigned differ = static_cast<unsigned>((a.lower ^ b.lower) & DirSearch::kLowerBits);
  if (differ == 0) return false;
  unsigned first = differ & (~differ + 1);  // the first letter spelt differently
  return (a.lower & first) == 0;
}

void Fill(ffblk* block, const char* name, const HostFileInfo& info) {
  block->ff_attrib = AttributesOf(info);
  block->host_mtime = info.mtime.sec;
  block->ff_fsize = static_cast<int32_t>(std::min<int64_t>(info.size, INT32_MAX));
  std::memset(block->ff_name, 0, sizeof(block->ff_name));
  std::memcpy(block->ff_name, name, PaddedLength(name, sizeof(block->ff_name) - 1));
}

int Deliver(ffblk* block) {
  DirSearch& search = *block->ff_reserved;
  if (search.next_ready < search.ready.size()) {
    const DirSearch::Ready& entry = search.ready[search.next_ready++];
    Fill(block, entry.name, entry.info);
    return 0;
  }
  Host& host = *search.host;
  while (search.next < search.listed.size()) {
    const DirSearch::Listed& entry = search.listed[search.next++];
    if (std::strncmp(entry.name, search.delivered, sizeof(entry.name)) == 0) continue;
    const auto kind = static_cast<HostEntryKind>(entry.lower >> DirSearch::kKindShift);
    if (search.detail == FindDetail::kNames && kind != HostEntryKind::kUnknown) {
      // The listing said what the entry is, which is all that is asked.
      if (kind == HostEntryKind::kDirectory && !search.with_dirs) continue;
      HostFileInfo info;
      info.is_dir = kind == HostEntryKind::kDirectory;
      info.writable = true;
      std::memcpy(search.delivered, entry.name, sizeof(entry.name));
      Fill(block, entry.name, info);
      return 0;
    }
    std::string path = search.dir;
    if (path.back() != '/') path.push_back('/');
    path += HostSpelling(entry);
    HostFileInfo info;
    // An entry that vanished or is a dangling link is no file to deliver;
    // another spelling of the name may still be.
    if (!host.Stat(path, &info)) continue;
    if (info.is_dir && !search.with_dirs) continue;
    std::memcpy(search.delivered, entry.name, sizeof(entry.name));
    Fill(block, entry.name, info);
    return 0;
  }
  return -1;
}

}  // namespace

uint16_t ffblk::ff_ftime(Host& host) const {
  return static_cast<uint16_t>(PackTime(host, host_mtime) & 0xFFFF);
}

uint16_t ffblk::ff_fdate(Host& host) const {
  return static_cast<uint16_t>(PackTime(host, host_mtime) >> 16);
}

int findfirst(Host& host, const char* pattern, ffblk* block, int attrib, FindDetail detail) {
  if (pattern == nullptr || block == nullptr) return -1;
  block->ff_reserved.reset();
  std::string_view spec = pattern;
  size_t name_start = spec.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  if (name_start == 0 && spec.size() >= 2 && spec[1] == ':') name_start = 2;
  std::string_view dir_part = spec.substr(0, name_start);
  std::string_view name_part = spec.substr(name_start);
  if (name_part.empty()) return -1;

  // The drive's mapped directory and "/" have no "." and ".." entries.
  bool drive_root = dir_part.size() >= 2 && dir_part[1] == ':' &&
                    dir_part.find_first_not_of("\\/", 2) == std::string_view::npos;
  bool host_root = !dir_part.empty() && dir_part.find_first_not_of("\\/") == std::string_view::npos;
  std::optional<std::string> dir =
      dir_part.empty() ? std::optional<std::string>(".") : ResolvePath(host, dir_part);
  if (!dir) return -1;
  FcbName wanted = ToFcb(AsciiUpper(name_part));
  auto search = std::make_shared<DirSearch>();
  search->host = &host;
  search->dir = *dir;
  search->with_dirs = (attrib & FA_DIREC) != 0;
  search->detail = detail;
  std::vector<DirSearch::Listed>& listed = search->listed;
  auto visit = [&wanted, &listed](std::string_view name, HostEntryKind kind) {
    if (name.size() > sizeof(DirSearch::Listed::name)) return;  // no 8.3 name
    std::string upper = AsciiUpper(name);
    if (!IsValidDosName(upper) || !Matches(wanted, ToFcb(upper))) return;
    DirSearch::Listed entry{};
    std::memcpy(entry.name, upper.data(), upper.size());
    for (size_t i = 0; i < name.size(); ++i) {
      if (IsAsciiLower(name[i])) entry.lower |= static_cast<uint16_t>(1u << i);
    }
    entry.lower |= static_cast<uint16_t>(static_cast<unsigned>(kind) << DirSearch::kKindShift);
    listed.push_back(entry);
  };
  bool read = host.VisitEntries(*dir, visit);
  if (!read) return -1;
  std::sort(listed.begin(), listed.end(), ListedBefore);

  if (search->with_dirs && !drive_root && !host_root && *dir != "/") {
    for (const char* special : {".", ".."}) {
      DirSearch::Ready entry{};
      std::string path = *dir + "/" + special;
      if (Matches(wanted, ToFcb(special)) && host.Stat(path, &entry.info)) {
        std::memcpy(entry.name, special, std::strlen(special));
        search->ready.push_back(entry);
      }
    }
  }

  block->ff_reserved = std::move(search);
  return Deliver(block);
}

int findnext(ffblk* block) {
  if (block == nullptr || block->ff_reserved == nullptr) return -1;
  return Deliver(block);
}

SearchListing::SearchListing(const ffblk& block) : search_(block.ff_reserved) {}

size_t SearchListing::size() const {
  return search_ == nullptr ? 0 : search_->ready.size() + search_->listed.size();
}

std::string_view SearchListing::DosName(size_t index, bool* is_dir) const {
  if (index < search_->ready.size()) {
    if (is_dir != nullptr) *is_dir = true;
    return search_->ready[index].name;
  }
  const DirSearch::Listed& entry = search_->listed[index - search_->ready.size()];
  if (is_dir != nullptr) {
    *is_dir = static_cast<HostEntryKind>(entry.lower >> DirSearch::kKindShift) ==
              HostEntryKind::kDirectory;
  }
  return {entry.name, PaddedLength(entry.name, sizeof(entry.name))};
}

std::string SearchListing::HostPath(size_t index) const {
  std::string path = search_->dir;
  if (path.back() != '/') path.push_back('/');
  if (index < search_->ready.size()) return path + search_->ready[index].name;
  return path + HostSpelling(search_->listed[index - search_->ready.size()]);
}

}  // namespace dos
