/*
 * Turns raw file bytes into DOS text and cuts them into lines of bounded length. The partial line
 * and its length belong to the caller, who passes them back with the next bytes. The text branch
 * of TakeLine goes through CopyText, while the binary branch looks for the LF itself.
 */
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
    // The run used up the input or the room, so the loop test ends the copy. Past this point n <
    // span, which leaves room for the LF stored below.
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

LineStep TakeLine(const char* raw, size_t size, char* line, size_t* length, size_t capacity,
                  bool text) {
  LineStep step;
  const size_t wanted = capacity > 0 ? capacity - 1 : 0;
  if (*length >= wanted) {
    step.complete = true;
    return step;
  }
  if (text) {
    TextCopy copy = CopyText(raw, size, line + *length, wanted - *length, true);
    step.consumed = copy.consumed;
    *length += copy.kept;
    step.newline = copy.kept > 0 && line[*length - 1] == '\n';
    step.ended = copy.ended;
  } else {
    size_t take = std::min(size, wanted - *length);
    // Only the room left is searched: at capacity 4, "abc\r\n" gives "abc" and leaves "\r\n" for
    // the next call.
    const void* lf = std::memchr(raw, '\n', take);
    if (lf != nullptr) take = static_cast<size_t>(static_cast<const char*>(lf) - raw) + 1;
    std::memcpy(line + *length, raw, take);
    step.consumed = take;
    *length += take;
    step.newline = lf != nullptr;
  }
  step.complete = step.newline || *length == wanted;
  return step;
}

}  // namespace dos
