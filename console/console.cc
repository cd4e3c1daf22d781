#include "console/console.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include "host/host.h"

namespace dos {
namespace {

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

std::optional<double> clock_start;

double ClockStart(Host& host) {
  if (!clock_start) clock_start = host.MonotonicSeconds();
  return *clock_start;
}

}  // namespace

Screen::Screen() { Reset(); }

void Screen::Reset() {
  Settle();
  for (ScreenRow& row : cells_) row.fill(Cell{});
  x_ = y_ = 1;
  left_ = top_ = 1;
  right_ = kScreenColumns;
  bottom_ = kScreenRows;
  attr_ = 0x07;
}

const Cell& Screen::At(int column, int row) const {
  Settle();
  return cells_[row - 1][column - 1];
}

const ScreenRow& Screen::Row(int row) const {
  Settle();
  return cells_[row - 1];
}

std::string Screen::RowText(int row) const {
  std::string text;
  for (const Cell& cell : Row(row)) text += static_cast<char>(cell.ch);
  size_t end = text.size();
  while (end > 0 && IsBlank(static_cast<uint8_t>(text[end - 1]))) --end;
  text.resize(end);
  return text;
}

int Screen::LastUsedRow() const {
  Settle();
  for (int row = kScreenRows; row >= 1; --row) {
    for (const Cell& cell : Row(row)) {
      if (!IsBlank(cell.ch)) return row;
    }
  }
  return 0;
}

void Screen::Store(int column, int row, Cell cell) {
  Cell& target = cells_[row - 1][column - 1];
  if (target == cell) return;
  target = cell;
  if (sink_ != nullptr) sink_->CellChanged(column, row, cell);
}

void Screen::RunDeferred() const {
  // Forgotten first: the drawing itself goes through the operations below.
  DeferredDraw draw = deferred_;
  deferred_ = nullptr;
  draw();
}

void Screen::NotifyCursor() {
  if (sink_ != nullptr) sink_->CursorMoved(x_, y_);
}

void Screen::ScrollUp() {
  const Cell blank{' ', attr_};
  bool whole = left_ == 1 && right_ == kScreenColumns && top_ == 1 && bottom_ == kScreenRows;
  if (whole) {
    // The sinks follow a whole-screen scroll cheaply: the text form writes the
    // row that leaves, a terminal scrolls its own rows.
    if (sink_ != nullptr) sink_->RowScrolledOff(cells_[0]);
    for (int row = 0; row + 1 < kScreenRows; ++row) cells_[row] = cells_[row + 1];
    cells_[kScreenRows - 1].fill(blank);
    if (sink_ != nullptr) sink_->Scrolled();
    return;
  }
  for (int row = top_; row < bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) Store(column, row, At(column, row + 1));
  }
  for (int column = left_; column <= right_; ++column) Store(column, bottom_, blank);
}

void Screen::Clear() {
  Settle();
  const Cell blank{' ', attr_};
  for (int row = top_; row <= bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) Store(column, row, blank);
  }
  x_ = left_;
  y_ = top_;
  NotifyCursor();
}

void Screen::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  Settle();
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  x_ = left_;
  y_ = top_;
  NotifyCursor();
}

void Screen::GotoXY(int column, int row) {
  Settle();
  if (column < 1 || row < 1) return;
  int x = column + left_ - 1;
  int y = row + top_ - 1;
  if (x > right_ || y > bottom_) return;
  x_ = x;
  y_ = y;
  NotifyCursor();
}

void Screen::SetColor(int color) {
  Settle();
  attr_ = (attr_ & 0x70) | (color & 0x8F);
}

void Screen::SetBackground(int color) {
  Settle();
  attr_ = (attr_ & 0x8F) | ((color & 0x07) << 4);
}

void Screen::Put(std::string_view bytes) {
  Settle();
  for (char byte : bytes) {
    uint8_t ch = static_cast<uint8_t>(byte);
    if (ch == '\r') {
      x_ = left_;
    } else if (ch == '\n') {
      ++y_;
    } else {
      Store(x_, y_, Cell{ch, attr_});
      ++x_;
    }
    // As the DOS console does it: the wrap and the scroll happen at once, so
    // a glyph in the bottom right corner scrolls the window.
    if (x_ > right_) {
      x_ = left_;
      ++y_;
    }
    if (y_ > bottom_) {
      ScrollUp();
      y_ = bottom_;
    }
  }
  NotifyCursor();
}

Screen& screen() {
  static Screen the_screen;
  return the_screen;
}

void clrscr() { screen().Clear(); }
void window(int left, int top, int right, int bottom) { screen().Window(left, top, right, bottom); }
void gotoxy(int column, int row) { screen().GotoXY(column, row); }
int wherex() { return screen().WhereX(); }
int wherey() { return screen().WhereY(); }
void textcolor(int color) { screen().SetColor(color); }
void textbackground(int color) { screen().SetBackground(color); }

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A text of a screen line or two (every field of the status screen) is
  // formatted on the stack; a longer one in a string of its size.
  char small[256];
  std::string large;
  std::string_view text;
  if (length > 0 && static_cast<size_t>(length) < sizeof small) {
    std::vsnprintf(small, sizeof small, format, again);
    text = std::string_view(small, static_cast<size_t>(length));
  } else if (length > 0) {
    large.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    large.resize(static_cast<size_t>(length));
    text = large;
  }
  va_end(again);
  screen().Put(text);
  return static_cast<int>(text.size());
}

int cputs(const char* text) {
  std::string_view bytes = text != nullptr ? std::string_view(text) : std::string_view();
  screen().Put(bytes);
  return bytes.empty() ? 0 : static_cast<uint8_t>(bytes.back());
}

int scanf_word(Host& host, char* buffer, int size) {
  bool echo = host.StdinIsTerminal();
  screen().Settle();
  ScreenSink* sink = screen().sink();
  if (sink != nullptr) sink->Flush();  // the question shows before the wait

  // What the user typed and DOS echoed: the bytes read, a line end as CR LF.
  std::string echoed;
  auto read_byte = [&](char* ch) {
    if (host.ReadStdin(ch, 1) != 1) return false;
    if (*ch == '\n') {
      echoed += "\r\n";
    } else if (std::isspace(static_cast<unsigned char>(*ch))) {
      if (*ch != '\r') echoed += ' ';
    } else {
      echoed += *ch;
    }
    return true;
  };

  char ch = 0;
  bool have = false;
  while ((have = read_byte(&ch)) && std::isspace(static_cast<unsigned char>(ch))) {
  }
  int kept = 0;
  if (have) {
    // The word, up to the blank that ends it (read and dropped) or the end.
    do {
      if (kept + 1 < size) buffer[kept++] = ch;
    } while (read_byte(&ch) && !std::isspace(static_cast<unsigned char>(ch)));
  }
  if (size > 0) buffer[kept] = '\0';

  if (echo) {
    screen().Put(echoed);
    if (sink != nullptr) sink->InputRead();
  }
  return have ? 1 : -1;
}

long clock(Host& host) {
  double elapsed = host.MonotonicSeconds() - ClockStart(host);
  if (elapsed < 0) elapsed = 0;  // a test may swap in a host with another clock
  return static_cast<long>(elapsed * CLK_TCK);
}

void ResetClock(Host& host) { clock_start = host.MonotonicSeconds(); }

void sound(unsigned /*frequency*/) {
  screen().Settle();
  if (ScreenSink* sink = screen().sink()) sink->Bell();
}

void nosound() {}

void sleep(Host& host, unsigned seconds) {
  screen().Settle();
  ScreenSink* sink = screen().sink();
  if (sink == nullptr || !sink->IsTerminal()) return;
  sink->Flush();
  host.Sleep(seconds);
}

}  // namespace dos
