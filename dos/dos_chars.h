// Case in the DOS manner: only the ASCII letters a-z have an upper case;
// every other byte, those above 127 included, stands for itself.
#ifndef DOS_DOS_CHARS_H_
#define DOS_DOS_CHARS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace dos {

// Whether `c` is one of a-z, one of A-Z, or one of 0-9.
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `c` upper-cased if it is a-z, else `c`.
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
// `c` lower-cased if it is A-Z, else `c`.
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with every a-z upper-cased.
std::string AsciiUpper(std::string_view text);

// True when `a` and `b` have the same length and agree but for the case of
// a-z.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// A path separator of DOS or of the host.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Compares at most `n` characters of two zero-terminated strings with a-z
// upper-cased: 0 when they agree (a string that ends early agrees only with
// one that ends at the same place), else the difference of the first upper-
// cased bytes that differ, as unsigned characters.
int strnicmp(const char* a, const char* b, size_t n);

}  // namespace dos

#endif  // DOS_DOS_CHARS_H_
