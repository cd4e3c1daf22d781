// The record layouts of the listings: a line of a DIR file and a record of a
// Master List File, and the size of a description.
#ifndef RUNSTATE_RUN_STATE_H_
#define RUNSTATE_RUN_STATE_H_

#include <cstdint>

namespace quillmar {

// One line of a DIR file, read as a single zero-terminated string; the fields
// are fixed columns of it.
struct DirLineType {
  static constexpr int kSize = 181;
  static constexpr int kFileName = 0;  // 13 bytes; the entry name is offsets 0-11
  static constexpr int kSizeField = 13;
  static constexpr int kDate = 21;     // dashes at line offsets 25 and 28
  static constexpr int kColon = 31;    // '|' in a continuation line
  static constexpr int kComment = 32;  // 49 bytes, then Tail
  static constexpr int kTail = 81;
  char raw[kSize];
  char* Comment() { return raw + kComment; }
};
static_assert(sizeof(DirLineType) == 181);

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

#endif  // RUNSTATE_RUN_STATE_H_
