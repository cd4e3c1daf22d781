// Lists the directory entries that match a wildcard pattern, one per call.
// DOS is asked for every entry of the pattern's directory; the entries are
// filtered here by the pattern (filmatch's syntax, sets included) and by an
// attribute mask. All state of one enumeration is in its file_info_struct.
#ifndef WILDFILE_WILDFILE_H_
#define WILDFILE_WILDFILE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "dos/dos_dir.h"
#include "host/host.h"

namespace quillmar {

struct file_info_struct {
  // Filled by the caller, NUL-terminated (at most 160 characters; a buffer
  // without NUL is refused). find_firstfile upper-cases it in place and turns
  // each '/' before the first wildcard into '\'.
  char file_pattern[161] = {};
  // DOS attribute mask, filled by the caller; 0x40 stands for entries that
  // have no attribute bit at all. The command driver passes 0x77.
  int8_t file_attributes = 0;
  // Directory part of the pattern, up to and including its last '\' before
  // the first wildcard, or empty. Held whole, however long.
  std::string file_path;
  // The DOS search: after each successful call the entry found (ff_name as
  // DOS gives it, upper case, without any dot added for matching).
  dos::ffblk file;
  uint8_t status = 0;  // bit 0: the pattern ends in '.'
  // Filled by a caller that reads the entries' names alone: with a mask that
  // takes every file (0x20), no file is looked at one by one, and `file`
  // then holds no size, time or read-only bit.
  bool names_only = false;
  // Room for the directory part and name that each entry is matched as,
  // kept from one entry to the next.
  std::string candidate;
};

// Starts an enumeration of a directory of `host` (find_nextfile goes on
// with it). 1 when a matching entry stands in ff->file; 0 when there is none,
// or the pattern is empty, unterminated or malformed (no search is made
// then), or its directory cannot be read.
int find_firstfile(dos::Host& host, file_info_struct* ff);
// 1 when a further matching entry stands in ff->file, 0 at the end. Needs a
// find_firstfile that returned 1 and an otherwise unchanged structure.
int find_nextfile(file_info_struct* ff);
// The host paths of the entries that the enumeration started on `ff` (by a
// find_firstfile that returned 1) delivers, from the first on, in order: the
// function gives the next one, false at the end. It may be called on any
// thread, and goes on while ff and its search go on or end.
std::function<bool(std::string* host_path)> MatchedPaths(const file_info_struct& ff);
// Fills file_path from file_pattern, turning '/' into '\' in the pattern
// before its first wildcard character.
void splitpath(file_info_struct* ff);

}  // namespace quillmar

#endif  // WILDFILE_WILDFILE_H_
