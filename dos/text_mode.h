// Text mode of a DOS read: every CR byte is dropped and the data ends at the
// first Ctrl-Z. The handle reader, the stream reader and the DIR file index
// all read text through this one copy.
#ifndef DOS_TEXT_MODE_H_
#define DOS_TEXT_MODE_H_

#include <cstddef>

namespace dos {

constexpr char kCtrlZ = 0x1A;

struct TextCopy {
  size_t consumed = 0;  // raw bytes used up; a Ctrl-Z that ends the data is not
  size_t kept = 0;      // bytes written to the output
  bool ended = false;   // a Ctrl-Z ended the data
};

// Copies the text of raw[0, size) to `out` until `limit` bytes are kept, a
// kept LF when `to_line_end`, a Ctrl-Z, or the end of `raw`. `out` may be
// `raw` itself (the text is never longer than the raw bytes).
TextCopy CopyText(const char* raw, size_t size, char* out, size_t limit, bool to_line_end);

}  // namespace dos

#endif  // DOS_TEXT_MODE_H_
