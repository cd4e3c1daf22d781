// DOS directory search: findfirst/findnext over a host directory, in the
// order and with the names and attributes that a DOS program expects (upper-case 8.3
// names, "." and ".." first, DOS attribute bits).
#ifndef DOS_DOS_DIR_H_
#define DOS_DOS_DIR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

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

  // The entry's DOS time and date (its stamp in the host's local time),
  // worked out when asked for.
  uint16_t ff_ftime(Host& host) const;
  uint16_t ff_fdate(Host& host) const;
};

// What a search fills in for each entry.
enum class FindDetail {
  kFull,   // attributes, size and time: every entry is looked at
  kNames,  // the name, and FA_DIREC or FA_ARCH alone (no FA_RDONLY, size or
           // time): an entry the listing tells as a file or a directory is
           // not looked at
};

// Starts a search on `host` (findnext goes on with it) for `pattern` (a
// directory part, then a DOS wildcard name such as "*.*"). Directories are returned only when
// `attrib` has FA_DIREC. Entries come in byte order of their upper-cased names, "." and ".." first
// except in "/" and a drive's mapped directory. 0 on success, -1 when nothing
// (more) is found or the directory cannot be read.
int findfirst(Host& host, const char* pattern, ffblk* block, int attrib,
              FindDetail detail = FindDetail::kFull);
int findnext(ffblk* block);

// The entries that a search lists, in the order it delivers them ("." and
// ".." first where it does), from any thread: the list does not change once
// findfirst has made it. A listed entry may still go undelivered: one that
// cannot be looked at, a directory when none are asked for, a second
// spelling of a name, which has the same DOS name as the one before.
class SearchListing {
 public:
  // The listing of the search that `block` holds; empty without one.
  explicit SearchListing(const ffblk& block);
  size_t size() const;
  // Entry `index`: its upper-case 8.3 name, and whether the listing said it
  // is a directory.
  std::string_view DosName(size_t index, bool* is_dir = nullptr) const;
  // The host path of entry `index`, spelled as the host spells it.
  std::string HostPath(size_t index) const;

 private:
  std::shared_ptr<const DirSearch> search_;
};

}  // namespace dos

#endif  // DOS_DOS_DIR_H_
