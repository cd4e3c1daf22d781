#include "dos/text_mode.h"

#include <algorithm>
#include <cstring>

namespace dos {

TextCopy CopyText(const char* raw, size_t size, char* out, size_t limit, bool to_line_end) {
  TextCopy copy;
  while (copy.kept < limit && copy.consumed < size) {
    // The run of bytes up to the next CR, Ctrl-Z or (to a line's end) LF
    // moves in one copy.
    const char* run = raw + copy.consumed;
    const size_t span = std::min(size - copy.consumed, limit - copy.kept);
    size_t n = 0;
    while (n < span && run[n] != '\r' && run[n] != kCtrlZ && !(to_line_end && run[n] == '\n')) {
      ++n;
    }
    std::memmove(out + copy.kept, run, n);
    copy.kept += n;
    copy.consumed += n;
    if (n == span) continue;
    const char c = run[n];
    if (c == kCtrlZ) {
      copy.ended = true;
      break;
    }
    ++copy.consumed;
    if (c == '\r') continue;
    out[copy.kept++] = c;  // the LF that ends the line
    break;
  }
  return copy;
}

}  // namespace dos
