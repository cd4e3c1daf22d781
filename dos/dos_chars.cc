/*
 * Upper-cases and compares strings byte by byte through the single-character AsciiUpper, so no
 * locale takes part.
 */
#include "dos/dos_chars.h"

namespace dos {

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

int strnicmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = AsciiUpper(a[i]);
    char y = AsciiUpper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    // x equals y here, so both strings end; going on would read past them.
    if (x == '\0') return 0;
  }
  return 0;
}

}  // namespace dos
