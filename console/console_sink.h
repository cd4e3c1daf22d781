// The two mirrors of the screen model on standard output: the text form for
// pipes and files, and ANSI/VT100 sequences for a terminal. Both write through
// the WriteStdout of the host they are made with and show CP437 as UTF-8.
#ifndef CONSOLE_CONSOLE_SINK_H_
#define CONSOLE_CONSOLE_SINK_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "host/host.h"

namespace dos {

// The UTF-8 form of a CP437 byte; the control range shows its PC glyphs and
// byte 0 shows as a blank.
std::string_view Cp437ToUtf8(uint8_t ch);

// A row as UTF-8 text with its trailing blanks removed.
std::string RowToUtf8(const ScreenRow& row);

// Nothing but text: each row that scrolls off the top is written at once, the
// BEL of a tone at the moment it sounds, and at the end rows 1 to the last
// used row, each followed by "\n".
class TextSink : public ScreenSink {
 public:
  TextSink(Host& host, const Screen& screen) : host_(host), screen_(screen) {}
  void CellChanged(int, int, Cell) override {}
  void RowScrolledOff(const ScreenRow& row) override;
  void Scrolled() override {}
  void CursorMoved(int, int) override {}
  void Bell() override;
  void Flush() override {}
  void Finish() override;

 private:
  Host& host_;
  const Screen& screen_;
};

// Mirrors the model on a terminal of at least 80x25. Output collects in a
// buffer that goes out when it is large, when it has waited about 50 ms, before
// a wait or an input read, and at the end.
class AnsiSink : public ScreenSink {
 public:
  // `color` false leaves out every colour (NO_COLOR).
  AnsiSink(Host& host, const Screen& screen, bool color);
  // Clears the terminal and confines its scrolling to rows 1 to 25.
  void Start();
  void CellChanged(int column, int row, Cell cell) override;
  void RowScrolledOff(const ScreenRow&) override {}
  void Scrolled() override;
  void CursorMoved(int column, int row) override;
  void Bell() override;
  void Flush() override;
  // Resets the colours and the scrolling and leaves the cursor at the start
  // of the line below the last used row.
  void Finish() override;
  void InputRead() override;
  bool IsTerminal() const override { return true; }

 private:
  void MoveTo(int column, int row);
  void SetAttr(uint8_t attr);
  // Draws the model's cells; `erase` first blanks every row (the terminal
  // may show something else), otherwise only cells other than blank grey
  // on black are drawn.
  void Repaint(bool erase);

  Host& host_;
  const Screen& screen_;
  const bool color_;
  std::array<std::string, 256> sgr_;  // the sequence of each attribute
  std::string buffer_;
  size_t checked_size_ = 0;  // the buffer's size when the clock was last read
  double last_flush_ = 0;
  // Where the terminal's cursor stands (0 when not known) and its colours
  // (-1 when not known).
  int term_x_ = 0, term_y_ = 0;
  int term_attr_ = -1;
};

}  // namespace dos

#endif  // CONSOLE_CONSOLE_SINK_H_
