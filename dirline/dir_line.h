// The line of a DIR file: fixed columns, a name field, a size, a date and a
// description; an entry line starts an archive's description and the
// continuation lines after it carry it on.
#ifndef DIRLINE_DIR_LINE_H_
#define DIRLINE_DIR_LINE_H_

#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// One line of a DIR file, read as a single zero-terminated string; the fields
// are fixed columns of it.
struct DirLineType {
  static constexpr int kSize = 181;
  static constexpr int kFileName = 0;  // 13 bytes; the entry name is offsets 0-11
  static constexpr int kNameLength = 12;
  static constexpr int kSizeField = 13;
  static constexpr int kDate = 21;     // dashes at line offsets 25 and 28
  static constexpr int kColon = 31;    // '|' in a continuation line
  static constexpr int kComment = 32;  // 49 bytes, then Tail
  static constexpr int kTail = 81;
  char raw[kSize];
  char* Comment() { return raw + kComment; }
};
static_assert(sizeof(DirLineType) == 181);

// A continuation line: exactly 31 blanks, then '|'. Any zero-terminated
// line may be asked about.
bool IsContinuationLine(const char* line);

// An entry line: a date MM-DD-YY, digits at offsets 23-24, 26-27 and 29-30
// and '-' at 25 and 28. Only the characters before the zero byte count; the
// digits are read as PCBoard reads them, so that a rule of dashes under the
// column titles is no entry.
bool IsEntryLine(const char* line);

// Whether a line the walk takes in carries the entry before it on: '|' at
// offset 31 (the line holds at least 31 characters or is read into a
// DirLineType whose offset 31 was cleared).
bool ContinuesEntry(const char* line);
inline bool ContinuesEntry(const DirLineType& line) { return ContinuesEntry(line.raw); }

// The name field of a line: its first 12 characters, fewer when a zero byte
// comes first.
std::string_view NameField(const char* line);

// The name field of a line that starts an archive's entry, or nothing: an
// entry line with no '|' at offset 31.
std::optional<std::string> StartedEntryName(const char* line);

}  // namespace quillmar

#endif  // DIRLINE_DIR_LINE_H_
