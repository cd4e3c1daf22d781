/*
 * Copies raw bytes for text mode, dropping each CR and stopping at Ctrl-Z.
 */
#include "platform/text_mode.h"

namespace dos {

TextCopy CopyText(const char* raw, size_t size, char* out, size_t limit, bool to_line_end) {
  TextCopy copy;
  while (copy.kept < limit && copy.consumed < size) {
    char c = raw[copy.consumed];
    if (c == kCtrlZ) {
      // Ctrl-Z stays unconsumed, so resuming at `consumed` meets it again.
      copy.ended = true;
      break;
    }
    ++copy.consumed;
    if (c == '\r') continue;
    out[copy.kept++] = c;
    if (c == '\n' && to_line_end) break;
  }
  return copy;
}

}  // namespace dos
