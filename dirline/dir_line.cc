#include "dirline/dir_line.h"

#include <cstring>

namespace quillmar {
namespace {

constexpr char kBigSpace[] = "                               ";
static_assert(sizeof(kBigSpace) - 1 == DirLineType::kColon);

// The date of an entry line, MM-DD-YY: digits at these offsets, '-' at the
// two between them.
constexpr int kFirstDash = 25;
constexpr int kSecondDash = 28;
constexpr int kDateDigits[] = {23, 24, 26, 27, 29, 30};
constexpr int kLastDateDigit = 30;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsContinuationLine(const char* line) {
  // The blanks first: a shorter line ends before offset 31 is read.
  return std::strncmp(line, kBigSpace, DirLineType::kColon) == 0 &&
         line[DirLineType::kColon] == '|';
}

bool IsEntryLine(const char* line) {
  if (std::strlen(line) <= static_cast<size_t>(kLastDateDigit)) return false;
  if (line[kFirstDash] != '-' || line[kSecondDash] != '-') return false;
  for (int at : kDateDigits) {
    if (!IsDigit(line[at])) return false;
  }
  return true;
}

bool ContinuesEntry(const char* line) { return line[DirLineType::kColon] == '|'; }

std::string_view NameField(const char* line) {
  size_t n = 0;
  while (n < static_cast<size_t>(DirLineType::kNameLength) && line[n] != '\0') ++n;
  return std::string_view(line + DirLineType::kFileName, n);
}

std::optional<std::string> StartedEntryName(const char* line) {
  // An entry line holds offset 31, if only as its zero byte.
  if (!IsEntryLine(line) || ContinuesEntry(line)) return std::nullopt;
  return std::string(NameField(line));
}

}  // namespace quillmar
