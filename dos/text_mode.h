// Text mode of a DOS read: every CR byte is dropped and the data ends at the
// first Ctrl-Z. The handle reader, the stream reader and the DIR file index
// all read text through this one copy; the stream reader, the DIR file index
// and the read-ahead take lines out of it as fgets takes them.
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

struct LineStep {
  size_t consumed = 0;    // raw bytes used up; a Ctrl-Z that ends the data is not
  bool newline = false;   // the line's LF was kept: the line is whole
  bool complete = false;  // the line is whole: its LF kept, or the buffer full
  bool ended = false;     // text mode: a Ctrl-Z ended the data
};

// Takes the next line out of raw[0, size) as fgets takes it into a buffer of
// `capacity` bytes: bytes are added to line[0, *length) until it holds
// capacity - 1 of them, a LF is kept, or `raw` ends (a line that goes on in
// the next bytes read is taken on by the next call). In text mode CRs are
// dropped and a Ctrl-Z ends the data. `line` gets no zero byte and does not
// overlap `raw`.
LineStep TakeLine(const char* raw, size_t size, char* line, size_t* length, size_t capacity,
                  bool text);

}  // namespace dos

#endif  // DOS_TEXT_MODE_H_
