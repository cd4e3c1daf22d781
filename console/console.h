// The PC text console: a model of the 80x25 screen (a CP437 byte and a colour
// per cell, the cursor, the window), the DOS console calls that write into it,
// the word reader for standard input, the tick clock and the speaker. The
// model is mirrored to a sink: ANSI sequences on a terminal, plain text rows
// otherwise (console_sink.h).
#ifndef CONSOLE_CONSOLE_H_
#define CONSOLE_CONSOLE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace dos {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // blink << 7 | background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

using ScreenRow = std::array<Cell, kScreenColumns>;

// Receives what changes on the screen. Positions are absolute and 1-based.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  // A cell now holds something else than before.
  virtual void CellChanged(int column, int row, Cell cell) = 0;
  // The whole screen is about to move up by one row; `row` holds the cells of
  // the top row, which leaves the screen.
  virtual void RowScrolledOff(const ScreenRow& row) = 0;
  // The whole screen moved up by one row; the bottom row is blank in the
  // colours in force. (A smaller window that scrolls reports its cells.)
  virtual void Scrolled() = 0;
  // The cursor's place after a console operation.
  virtual void CursorMoved(int column, int row) = 0;
  virtual void Bell() = 0;    // sound() started a tone
  virtual void Flush() = 0;   // before a wait or an input read
  virtual void Finish() = 0;  // the process ends
  // Standard input was read; a terminal may have echoed the typed text.
  virtual void InputRead() {}
  // True when the output is a terminal: sleep() then really waits.
  virtual bool IsTerminal() const { return false; }
};

// What a screen still owes its model: a drawing that waits until the model
// is next read or changed (through the one screen of the process).
using DeferredDraw = void (*)();

class Screen {
 public:
  Screen();
  void Reset();  // blank screen, colour 7 on 0, cursor (1,1), whole window
  const Cell& At(int column, int row) const;  // 1-based, absolute
  const ScreenRow& Row(int row) const;        // 1-based
  // Row text as CP437 bytes, trailing blanks (and NUL bytes) removed.
  std::string RowText(int row) const;
  // The last row that holds a character other than a blank; 0 when none.
  int LastUsedRow() const;
  int cursor_x() const {  // absolute, 1-based
    Settle();
    return x_;
  }
  int cursor_y() const {
    Settle();
    return y_;
  }
  uint8_t attr() const {
    Settle();
    return attr_;
  }
  bool WholeWindow() const {
    return left_ == 1 && top_ == 1 && right_ == kScreenColumns && bottom_ == kScreenRows;
  }
  void set_sink(ScreenSink* sink) {
    Settle();  // what waits goes to the sink it was written for
    sink_ = sink;
  }
  ScreenSink* sink() const { return sink_; }

  // Keeps `draw` to run once, before the next operation or read of the
  // model (the latest one given replaces one that waits: its owner draws
  // all it keeps). Only for the process's own screen().
  void Defer(DeferredDraw draw) { deferred_ = draw; }
  // Runs the drawing that waits, if any.
  void Settle() const {
    if (deferred_ != nullptr) RunDeferred();
  }

  // Console operations, with the behaviour of the DOS console library.
  void Clear();  // the window, in the colours in force; cursor to its (1,1)
  // Ignored when a coordinate lies off the screen or left > right or
  // top > bottom; otherwise the cursor goes to the window's (1,1).
  void Window(int left, int top, int right, int bottom);
  void GotoXY(int column, int row);  // window-relative; ignored outside it
  int WhereX() const {               // window-relative
    Settle();
    return x_ - left_ + 1;
  }
  int WhereY() const {
    Settle();
    return y_ - top_ + 1;
  }
  void SetColor(int color);       // foreground and blink bit
  void SetBackground(int color);  // 0 to 7
  // CR returns to the window's left column, LF moves down one row without
  // returning; every other byte is a glyph. The cursor wraps after the right
  // column and the window scrolls up after its bottom row.
  void Put(std::string_view bytes);

 private:
  void Store(int column, int row, Cell cell);
  void ScrollUp();
  void NotifyCursor();
  void RunDeferred() const;

  std::array<ScreenRow, kScreenRows> cells_;
  int x_ = 1, y_ = 1;  // absolute
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  uint8_t attr_ = 0x07;
  ScreenSink* sink_ = nullptr;
  mutable DeferredDraw deferred_ = nullptr;
};

// The one screen of the process.
Screen& screen();

void clrscr();
void window(int left, int top, int right, int bottom);
void gotoxy(int column, int row);
int wherex();
int wherey();
void textcolor(int color);
void textbackground(int color);
// Formats like printf (no length limit) and writes at the cursor; returns
// the number of bytes written.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes `text` at the cursor; returns its last byte, or 0 when it is empty.
int cputs(const char* text);

// Reads one blank-delimited word of standard input into `buffer` (at most
// size - 1 bytes kept; the rest of a longer word is read and dropped).
// Returns 1, or -1 (EOF) when standard input ends before a word. On a
// terminal the typed text is echoed onto the screen as DOS echoes it. The
// host gives the input.
int scanf_word(Host& host, char* buffer, int size);

// Ticks since the program started, 18.2 per second (the host's monotonic
// clock). The start is taken at AttachConsole or at the first call.
long clock(Host& host);
constexpr double CLK_TCK = 18.2;
// Starts the tick count afresh from now (tests).
void ResetClock(Host& host);
// A tone: a BEL to the sink. The speaker has no frequency here.
void sound(unsigned frequency);
void nosound();
// Waits on a terminal (by the host's clock); without one nothing waits for
// the tone.
void sleep(Host& host, unsigned seconds);

// Connects the screen to the host's standard output: the ANSI mirror when
// it is a terminal (and TERM is not "dumb"), the text form otherwise.
void AttachConsole(Host& host);
// Writes what the sink still owes (the final screen in text form) and
// disconnects it. Safe to call more than once; also runs at exit().
void FinishConsole();

}  // namespace dos

#endif  // CONSOLE_CONSOLE_H_
