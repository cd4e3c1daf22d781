// The PC text console: a model of the 80x25 screen (a CP437 byte and a colour
// per cell, the cursor, the window), the DOS console calls that write into it,
// the word reader for standard input, the tick clock and the speaker. The
// model is mirrored to a sink: ANSI sequences on a terminal, plain text rows
// otherwise (console_sink.h).
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <array>
#include <cstdint>
#include <string>

namespace dos {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

// Receives what changes on the screen.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void CellChanged(int column, int row, Cell cell) = 0;  // 1-based
  // The top row is about to scroll off; `row` holds its cells.
  virtual void RowScrolledOff(const std::array<Cell, kScreenColumns>& row) = 0;
  virtual void Scrolled() = 0;  // the screen moved up by one row
  virtual void CursorMoved(int column, int row) = 0;
  virtual void Bell() = 0;                 // sound() started a tone
  virtual void Flush() = 0;                // before a wait or an input read
  virtual void Finish() = 0;               // the process ends
};

class Screen {
 public:
  Screen();
  void Reset();  // blank screen, colour 7 on 0, cursor (1,1), whole window
  const Cell& At(int column, int row) const;  // 1-based, absolute
  // Row text as CP437 bytes, trailing blanks removed.
  std::string RowText(int row) const;
  int cursor_x() const;  // absolute, 1-based
  int cursor_y() const;
  uint8_t attr() const;
  void set_sink(ScreenSink* sink);
  ScreenSink* sink() const;

  // Console operations (window-relative where DOS is).
  void Clear();
  void Window(int left, int top, int right, int bottom);
  void GotoXY(int column, int row);
  void SetColor(int color);
  void SetBackground(int color);
  void Put(std::string_view bytes);  // CR, LF move the cursor; all else is a glyph

 private:
  void PutGlyph(uint8_t ch);
  void LineFeed();
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_;
  int x_ = 1, y_ = 1;  // absolute
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  uint8_t attr_ = 0x07;
  ScreenSink* sink_ = nullptr;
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
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* text);

// Reads one blank-delimited word of standard input into `buffer` (at most
// size - 1 bytes kept; the rest of a longer word is read and dropped).
// Returns 1, or -1 (EOF) when standard input ends before a word. On a
// terminal the typed line is echoed onto the screen as DOS echoes it.
int scanf_word(char* buffer, int size);

// Ticks since the program started, 18.2 per second (wall clock).
long clock();
constexpr double CLK_TCK = 18.2;
void sound(unsigned frequency);
void nosound();
void sleep(unsigned seconds);

// Connects the screen to standard output: the ANSI mirror when it is a
// terminal (and TERM is not "dumb"), the text form otherwise.
void AttachConsole();
// Writes what the sink still owes (the final screen in text form).
void FinishConsole();

}  // namespace dos

#endif  // PLATFORM_CONSOLE_H_
