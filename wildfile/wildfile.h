// Lists the directory entries that match a wildcard pattern, one per call.
#ifndef WILDFILE_WILDFILE_H_
#define WILDFILE_WILDFILE_H_

#include <cstdint>
#include <string>

#include "platform/dos_dir.h"

namespace quillmar {

struct file_info_struct {
  char file_pattern[161] = {};  // filled by the caller
  int8_t file_attributes = 0;   // DOS attribute mask; 0x40: entries without bits
  std::string file_path;        // directory part of the pattern, held whole
  dos::ffblk file;
  uint8_t status = 0;  // bit 0: the pattern ends in '.'
};

// 1 when a matching entry stands in `file`, 0 when there is none or the
// pattern is empty, malformed or too long.
int find_firstfile(file_info_struct* ff);
// 1 when a further matching entry was found, else 0.
int find_nextfile(file_info_struct* ff);
// Fills file_path from file_pattern, turning '/' into '\' before the first
// wildcard character.
void splitpath(file_info_struct* ff);

}  // namespace quillmar

#endif  // WILDFILE_WILDFILE_H_
