// The record layouts of the listings: a line of a DIR file (from dirline/)
// and a record of a Master List File, and the size of a description.
#ifndef RUNSTATE_LISTING_RECORDS_H_
#define RUNSTATE_LISTING_RECORDS_H_

#include <cstdint>

#include "dirline/dir_line.h"

namespace quillmar {

// One 96-byte record of a Master List File.
struct SubInfoType {
  static constexpr int kSize = 96;
  static constexpr int kCommentFileLocation = 0;  // 30 bytes
  static constexpr int kLocationOfFiles = 30;     // 30 bytes
  static constexpr int kSubjectArea = 60;         // 35 bytes
  static constexpr int kEndOfRecord = 95;
  char raw[kSize];
  char* CommentFileLocation() { return raw + kCommentFileLocation; }
  char* LocationOfFiles() { return raw + kLocationOfFiles; }
  char* SubjectArea() { return raw + kSubjectArea; }
  char& EndOfRecord() { return raw[kEndOfRecord]; }
};
static_assert(sizeof(SubInfoType) == 96);

constexpr int kCommentSize = 1024;

}  // namespace quillmar

#endif  // RUNSTATE_LISTING_RECORDS_H_
