// DOS directory search: findfirst/findnext over a host directory, in the
// order and with the names and attributes that a DOS program expects (upper-case 8.3
// names, "." and ".." first, DOS attribute bits).
#ifndef PLATFORM_DOS_DIR_H_
#define PLATFORM_DOS_DIR_H_

#include <cstdint>
#include <memory>

namespace dos {

// DOS attribute bits.
constexpr uint8_t FA_RDONLY = 0x01;
constexpr uint8_t FA_HIDDEN = 0x02;
constexpr uint8_t FA_SYSTEM = 0x04;
constexpr uint8_t FA_LABEL = 0x08;
constexpr uint8_t FA_DIREC = 0x10;
constexpr uint8_t FA_ARCH = 0x20;

struct DirSearch;  // search state between calls

struct ffblk {
  std::shared_ptr<DirSearch> ff_reserved;
  uint8_t ff_attrib = 0;
  int32_t ff_fsize = 0;
  char ff_name[13] = {};   // upper-case 8.3 name
  int64_t host_mtime = 0;  // the entry's time stamp, in host seconds

  // The entry's DOS time and date (its stamp in local time), worked out when
  // asked for.
  uint16_t ff_ftime() const;
  uint16_t ff_fdate() const;
};

// What a search fills in for each entry.
enum class FindDetail {
  kFull,   // attributes, size and time: every entry is looked at
  kNames,  // the name, and FA_DIREC or FA_ARCH alone (no FA_RDONLY, size or
           // time): an entry the listing tells as a file or a directory is
           // not looked at
};

// Starts a search on `pattern` (a directory part, then a DOS wildcard name
// such as "*.*"). Directories are returned only when `attrib` has FA_DIREC.
// Entries come in byte order of their upper-cased names, "." and ".." first
// except in "/" and a drive's mapped directory. 0 on success, -1 when nothing
// (more) is found or the directory cannot be read.
int findfirst(const char* pattern, ffblk* block, int attrib, FindDetail detail = FindDetail::kFull);
int findnext(ffblk* block);

}  // namespace dos

#endif  // PLATFORM_DOS_DIR_H_
