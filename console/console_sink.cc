#include "console/console_sink.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "host/host.h"

namespace dos {
namespace {

// Code page 437 as UTF-8, with the PC's glyphs for the control range.
constexpr std::string_view kCp437[256] = {
    " ", "☺", "☻",  "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼",       // 00
    "►", "◄", "↕",  "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟",  "↔", "▲", "▼",       // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",",  "-", ".", "/",       // 20
    "0", "1", "2",  "3", "4", "5", "6", "7", "8", "9", ":", ";", "<",  "=", ">", "?",       // 30
    "@", "A", "B",  "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",  "M", "N", "O",       // 40
    "P", "Q", "R",  "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",       // 50
    "`", "a", "b",  "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",  "m", "n", "o",       // 60
    "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z", "{", "|",  "}", "~", "⌂",       // 70
    "Ç", "ü", "é",  "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î",  "ì", "Ä", "Å",       // 80
    "É", "æ", "Æ",  "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£",  "¥", "₧", "ƒ",       // 90
    "á", "í", "ó",  "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼",  "¡", "«", "»",       // A0
    "░", "▒", "▓",  "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐",       // B0
    "└", "┴", "┬",  "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠",  "═", "╬", "╧",       // C0
    "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄",  "▌", "▐", "▀",       // D0
    "α", "ß", "Γ",  "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",  "φ", "ε", "∩",       // E0
    "≡", "±", "≥",  "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ",  "²", "■", "\u00a0",  // F0
};

// The ANSI colour number of each of the eight PC base colours: the PC counts
// blue, green, cyan, red, magenta, brown, grey; ANSI red, green, yellow, blue.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kPlainAttr = 0x07;  // light grey on black
constexpr size_t kFlushBytes = 32 * 1024;
constexpr double kFlushSeconds = 0.05;

std::unique_ptr<ScreenSink> attached_sink;
bool at_exit_registered = false;

void FinishAtExit() { FinishConsole(); }

// Writes the decimal digits of `number` (0 to 999) at `p`; returns the end.
char* AppendNumber(char* p, int number) {
  if (number >= 100) *p++ = static_cast<char>('0' + number / 100);
  if (number >= 10) *p++ = static_cast<char>('0' + number / 10 % 10);
  *p++ = static_cast<char>('0' + number % 10);
  return p;
}

// The SGR sequence that selects a PC colour attribute. Light grey on black
// is the terminal's own colours, so that a terminal with another scheme looks
// as usual where the program sets no colour.
std::string SelectGraphics(uint8_t attr) {
  if (attr == kPlainAttr) return "\x1b[0m";
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  std::string sequence = "\x1b[0;" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColor[fg & 7]) +
                         ";" + std::to_string(40 + kAnsiColor[bg]);
  if (attr & 0x80) sequence += ";5";
  return sequence + "m";
}

}  // namespace

std::string_view Cp437ToUtf8(uint8_t ch) { return kCp437[ch]; }

std::string RowToUtf8(const ScreenRow& row) {
  int end = kScreenColumns;
  while (end > 0 && (row[end - 1].ch == ' ' || row[end - 1].ch == 0)) --end;
  std::string text;
  for (int i = 0; i < end; ++i) text += Cp437ToUtf8(row[i].ch);
  return text;
}

// TextSink ----------------------------------------------------------------

void TextSink::RowScrolledOff(const ScreenRow& row) { host_.WriteStdout(RowToUtf8(row) + "\n"); }

void TextSink::Bell() { host_.WriteStdout("\x07"); }

void TextSink::Finish() {
  std::string text;
  for (int row = 1, last = screen_.LastUsedRow(); row <= last; ++row) {
    text += RowToUtf8(screen_.Row(row));
    text += '\n';
  }
  if (!text.empty()) host_.WriteStdout(text);
}

// AnsiSink ----------------------------------------------------------------

AnsiSink::AnsiSink(Host& host, const Screen& screen, bool color)
    : host_(host), screen_(screen), color_(color) {
  for (int attr = 0; attr < 256; ++attr) sgr_[attr] = SelectGraphics(static_cast<uint8_t>(attr));
}

void AnsiSink::Start() {
  buffer_ += "\x1b[0m\x1b[H\x1b[2J";
  term_x_ = term_y_ = 1;
  term_attr_ = kPlainAttr;
  Repaint(/*erase=*/false);  // the model may hold something already
  Flush();
}

void AnsiSink::MoveTo(int column, int row) {
  // Built by hand: this runs for nearly every field written.
  char sequence[16] = {'\x1b', '['};
  char* p = AppendNumber(sequence + 2, row);
  *p++ = ';';
  p = AppendNumber(p, column);
  *p++ = 'H';
  buffer_.append(sequence, p);
  term_x_ = column;
  term_y_ = row;
}

void AnsiSink::SetAttr(uint8_t attr) {
  if (!color_ || attr == term_attr_) return;
  term_attr_ = attr;
  buffer_ += sgr_[attr];
}

void AnsiSink::CellChanged(int column, int row, Cell cell) {
  if (column != term_x_ || row != term_y_) MoveTo(column, row);
  SetAttr(cell.attr);
  buffer_ += Cp437ToUtf8(cell.ch);
  // After the last column a terminal waits to wrap; place the next glyph
  // explicitly rather than rely on how it wraps.
  term_x_ = column < kScreenColumns ? column + 1 : 0;
  if (buffer_.size() >= kFlushBytes) {
    host_.WriteStdout(buffer_);
    buffer_.clear();
    checked_size_ = 0;
  }
}

void AnsiSink::Scrolled() {
  // Scroll rows 1 to 25 only, whatever the terminal's height: a scroll
  // region for the one index at its bottom, then the whole screen again.
  // DECSTBM homes the cursor, so the position follows it.
  buffer_ += "\x1b[1;25r";
  MoveTo(1, kScreenRows);
  buffer_ += "\033D\033[r";  // index, then the whole screen again
  term_x_ = 0;
  MoveTo(1, kScreenRows);
  SetAttr(screen_.At(1, kScreenRows).attr);
  buffer_ += "\x1b[K";  // the new row blank in the colours in force
}

void AnsiSink::CursorMoved(int, int) {
  // The clock is read only when something new waits: a gotoxy alone writes
  // nothing, and reading the clock costs as much as drawing a field.
  if (buffer_.size() == checked_size_) return;
  checked_size_ = buffer_.size();
  if (host_.MonotonicSeconds() - last_flush_ >= kFlushSeconds) Flush();
}

void AnsiSink::Bell() { buffer_ += '\a'; }

void AnsiSink::Flush() {
  if (term_x_ != screen_.cursor_x() || term_y_ != screen_.cursor_y()) {
    MoveTo(screen_.cursor_x(), screen_.cursor_y());
  }
  if (!buffer_.empty()) host_.WriteStdout(buffer_);
  buffer_.clear();
  checked_size_ = 0;
  last_flush_ = host_.MonotonicSeconds();
}

void AnsiSink::Repaint(bool erase) {
  for (int row = 1; row <= kScreenRows; ++row) {
    const ScreenRow& cells = screen_.Row(row);
    int end = kScreenColumns;
    while (end > 0 && cells[end - 1] == Cell{}) --end;
    if (erase) {
      MoveTo(1, row);
      SetAttr(kPlainAttr);
      buffer_ += "\x1b[K";
    }
    for (int column = 1; column <= end; ++column) {
      if (erase || cells[column - 1] != Cell{}) CellChanged(column, row, cells[column - 1]);
    }
  }
}

void AnsiSink::InputRead() {
  // The terminal echoed the typed text itself, possibly elsewhere than the
  // model echoed it and with a scroll of its own: show the model again.
  term_x_ = term_y_ = 0;
  term_attr_ = -1;
  Repaint(/*erase=*/true);
  Flush();
}

void AnsiSink::Finish() {
  buffer_ += "\x1b[0m";
  term_attr_ = kPlainAttr;
  int last = screen_.LastUsedRow();
  if (last == 0) {
    MoveTo(1, 1);
  } else {
    MoveTo(1, last);
    buffer_ += "\r\n";
  }
  host_.WriteStdout(buffer_);
  buffer_.clear();
}

// Attaching ---------------------------------------------------------------

void AttachConsole(Host& host) {
  FinishConsole();
  Screen& model = screen();
  ResetClock(host);
  std::optional<std::string> term = host.GetEnv("TERM");
  bool terminal = host.StdoutIsTerminal() && !(term && *term == "dumb");
  if (terminal) {
    std::optional<std::string> no_color = host.GetEnv("NO_COLOR");
    auto sink = std::make_unique<AnsiSink>(host, model, !(no_color && !no_color->empty()));
    sink->Start();
    attached_sink = std::move(sink);
  } else {
    attached_sink = std::make_unique<TextSink>(host, model);
  }
  model.set_sink(attached_sink.get());
  if (!at_exit_registered) {
    std::atexit(FinishAtExit);
    at_exit_registered = true;
  }
}

void FinishConsole() {
  if (attached_sink == nullptr) return;
  screen().Settle();  // the final screen holds everything drawn
  attached_sink->Finish();
  if (screen().sink() == attached_sink.get()) screen().set_sink(nullptr);
  attached_sink.reset();
}

}  // namespace dos
