// The status screen. Every operation places its text with gotoxy and writes
// it at the cursor; positions are absolute, as no text window is set.
#include "screen/screen.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"

namespace quillmar {
namespace {

constexpr int kFrameColor = 4;   // red
constexpr int kLabelColor = 5;   // magenta
constexpr int kValueColor = 13;  // light magenta
constexpr int kTitleColor = 14;  // yellow, also the status cells

constexpr int kFrameWidth = 79;

// CP437 single-line box characters.
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kTeeRight = '\xC3';  // ├
constexpr char kTeeLeft = '\xB4';   // ┤
constexpr char kTeeDown = '\xC2';   // ┬
constexpr char kTeeUp = '\xC1';     // ┴

constexpr const char* kTitle = "PCBoard (R) Quillmar v1.0a";
constexpr const char* kLabels[] = {
    "Currently Processing:                Bytes added:            Total:        ",
    "Last Error:                          Total Errors:           Time:         ",
    "Files Processed:                     Files Skipped:          Not Found:    ",
};

// One frame line: its two ends, the fill between, and (when not 0) the
// character that stands in the divider columns 20, 40 and 60.
std::string FrameLine(char left, char fill, char right, char divider = 0) {
  std::string line(kFrameWidth, fill);
  line.front() = left;
  line.back() = right;
  if (divider != 0) {
    for (int column : {20, 40, 60}) line[column - 1] = divider;
  }
  return line;
}

void DrawFrame() {
  std::string time_line = FrameLine(kVertical, ' ', kVertical);
  time_line.replace(72, 5, "00:03");  // columns 73 to 77, where the time goes
  const std::string lines[] = {
      FrameLine(kTopLeft, kHorizontal, kTopRight),
      FrameLine(kVertical, ' ', kVertical),
      FrameLine(kVertical, ' ', kVertical),
      FrameLine(kVertical, ' ', kVertical),
      FrameLine(kTeeRight, kHorizontal, kTeeLeft, kTeeDown),
      FrameLine(kVertical, ' ', kVertical, kVertical),
      FrameLine(kTeeRight, kHorizontal, kTeeLeft, kTeeUp),
      FrameLine(kVertical, ' ', kVertical),
      time_line,
      FrameLine(kVertical, ' ', kVertical),
      FrameLine(kBottomLeft, kHorizontal, kBottomRight),
  };
  for (const std::string& line : lines) dos::cprintf("%s\r\n", line.c_str());
}

// The fields that change for every archive are kept here and drawn into the
// screen model only when the model is next read or changed (a console
// operation, a row that scrolls off, the end of the run), and on a terminal
// about ten times a second. Each keeps the cells its draws since then would
// have written, so the model ends up exactly as if each had been drawn at
// once; a draw that could not be kept so is drawn at once.
struct PendingField {
  int row = 0;
  int first = 0;  // the columns written since the last drawing; 0: none
  int last = 0;
  char text[dos::kScreenColumns] = {};  // text[column - 1]
};

enum Field { kFileName, kBytesAdded, kTotalAdded, kTime, kProcessed, kSkipped, kNotFound };
constexpr int kFieldCount = 7;

// Trivially destructible: the drawing may still run from an exit handler.
struct Pending {
  PendingField fields[kFieldCount];
  // Where the latest draw left the cursor.
  int cursor_column = 0, cursor_row = 0;
  long drawn_at = 0;  // clock ticks at the last drawing, for a terminal
};
Pending pending;

// Ticks between two drawings on a terminal: about a tenth of a second.
constexpr long kTerminalTicks = 2;

void DrawPending() {
  dos::textcolor(kValueColor);
  for (PendingField& field : pending.fields) {
    if (field.first == 0) continue;
    dos::gotoxy(field.first, field.row);
    dos::screen().Put(std::string_view(field.text + field.first - 1,
                                       static_cast<size_t>(field.last - field.first + 1)));
    field.first = field.last = 0;
  }
  dos::gotoxy(pending.cursor_column, pending.cursor_row);
}

bool Overlaps(const PendingField& field, int row, int first, int last) {
  return field.first != 0 && field.row == row && first <= field.last && field.first <= last;
}

// `text` written from `column` of `row` in the field colour, the cursor left
// at `cursor_column` of the row.
void Draw(Field which, int column, int row, std::string_view text, int cursor_column) {
  const int last = column + static_cast<int>(text.size()) - 1;
  dos::Screen& model = dos::screen();
  PendingField& field = pending.fields[which];
  // Kept only where it could not wrap, and apart from the other fields that
  // wait, so that the order they are drawn in does not matter.
  bool keep = model.WholeWindow() && !text.empty() && last < dos::kScreenColumns;
  for (const PendingField& other : pending.fields) {
    if (&other != &field && Overlaps(other, row, column, last)) keep = false;
  }
  if (keep && field.first != 0 &&
      (field.row != row || last + 1 < field.first || column > field.last + 1)) {
    keep = false;  // the cells written would not be one run
  }
  if (!keep) {
    model.Settle();
    dos::textcolor(kValueColor);
    dos::gotoxy(column, row);
    model.Put(text);
    if (cursor_column != column + static_cast<int>(text.size())) dos::gotoxy(cursor_column, row);
    return;
  }
  field.row = row;
  field.first = field.first == 0 ? column : std::min(field.first, column);
  field.last = std::max(field.last, last);
  std::memcpy(field.text + column - 1, text.data(), text.size());
  pending.cursor_column = cursor_column;
  pending.cursor_row = row;
  model.Defer(DrawPending);
}

// The decimal digits of `number`, at least `width` characters: blanks
// before them (or zeros, with `zeros`).
std::string_view Decimal(long number, int width, char* buffer, size_t size, bool zeros = false) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  size_t length = static_cast<size_t>(end - digits);
  size_t pad = std::min(width > static_cast<int>(length) ? width - length : 0, size - length);
  std::memset(buffer, zeros ? '0' : ' ', pad);
  std::memcpy(buffer + pad, digits, length);
  return std::string_view(buffer, pad + length);
}

// `number` so that its last character stands in `end_column`.
void DrawRightAligned(Field which, long number, int end_column, int row) {
  char buffer[24];
  std::string_view text = Decimal(number, 0, buffer, sizeof buffer);
  Draw(which, end_column + 1 - static_cast<int>(text.size()), row, text, end_column + 1);
}

void PrintStatusCell(int column, const char* text) {
  dos::textcolor(kTitleColor);
  dos::gotoxy(column, 7);
  dos::cprintf("%s", text);
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void PrintMainScreen(dos::Host& host) {
  dos::clrscr();
  dos::textbackground(0);
  dos::textcolor(kFrameColor);
  dos::cprintf("\r\n");
  DrawFrame();
  dos::textcolor(kTitleColor);
  dos::gotoxy(20, 3);
  dos::cprintf("%s", kTitle);
  dos::textcolor(kLabelColor);
  for (int i = 0; i < 3; ++i) {
    dos::gotoxy(3, 9 + i);
    dos::cprintf("%s", kLabels[i]);
  }
  PrintFileName(" ");
  PrintErrMsg(host, " ");
  PrintFilesProcessed(0);
  PrintBytesAdded(0);
  PrintTotalErrors(0);
  PrintFilesSkipped(0);
  PrintTotalBytesAdded(0);
  PrintNotFound(0);
}

void PrintFileName(const char* fn) {
  // Twelve blanks, then the name from the same column.
  std::string_view name = OrEmpty(fn);
  char text[dos::kScreenColumns];
  if (name.size() < sizeof text) {
    std::memset(text, ' ', 12);
    std::memcpy(text, name.data(), name.size());
    Draw(kFileName, 25, 9, std::string_view(text, std::max<size_t>(12, name.size())),
         25 + static_cast<int>(name.size()));
    return;
  }
  dos::Screen& model = dos::screen();
  model.Settle();
  dos::textcolor(kValueColor);
  dos::gotoxy(25, 9);
  dos::cprintf("%12s", "");
  dos::gotoxy(25, 9);
  model.Put(name);
}

void PrintBytesAdded(int16_t ba) {
  // Six blanks, then the number ending in the last of them.
  char buffer[24];
  Draw(kBytesAdded, 53, 9, Decimal(ba, 6, buffer, sizeof buffer), 59);
}

void PrintTotalBytesAdded(int32_t bytes) { DrawRightAligned(kTotalAdded, bytes, 77, 9); }

void PrintErrMsg(dos::Host& host, const char* err) {
  dos::textcolor(kValueColor);
  dos::gotoxy(15, 10);
  dos::cprintf("%25s", "");
  dos::gotoxy(15, 10);
  dos::cprintf("%s", OrEmpty(err));
  PrintElapsedTime(host);
}

void PrintTotalErrors(int32_t ta) {
  std::string number = std::to_string(ta);
  dos::gotoxy(58 + 1 - static_cast<int>(number.size()), 10);
  dos::textcolor(kValueColor);
  dos::cprintf("%s", number.c_str());
}

void PrintElapsedTime(dos::Host& host) {
  // Counted in a long, not a DOS word, so that a run of more than nine hours
  // still shows its true minutes.
  const long ticks = dos::clock(host);
  long seconds = static_cast<long>(static_cast<double>(ticks) / dos::CLK_TCK);
  // mm:ss, the minutes in two digits at least.
  char text[48];
  std::string_view minutes = Decimal(seconds / 60, 2, text, 24, /*zeros=*/true);
  size_t length = minutes.size();
  text[length++] = ':';
  length += Decimal(seconds % 60, 2, text + length, 24, /*zeros=*/true).size();
  Draw(kTime, 73, 10, std::string_view(text, length), 73 + static_cast<int>(length));
  // A terminal shows the fields while the run goes on.
  dos::ScreenSink* sink = dos::screen().sink();
  if (sink != nullptr && sink->IsTerminal() &&
      (ticks < pending.drawn_at || ticks - pending.drawn_at >= kTerminalTicks)) {
    pending.drawn_at = ticks;
    dos::screen().Settle();
  }
}

void PrintFilesProcessed(int32_t fp) { DrawRightAligned(kProcessed, fp, 23, 11); }

void PrintFilesSkipped(int32_t skip) { DrawRightAligned(kSkipped, skip, 58, 11); }

void PrintNotFound(int32_t nothere) { DrawRightAligned(kNotFound, nothere, 77, 11); }

void Print_F_Status(int16_t status, const char* fn) {
  if (status != 0) {
    std::string text = " -f " + std::string(OrEmpty(fn)) + "         ";
    PrintStatusCell(3, text.c_str());
  } else {
    PrintStatusCell(3, "No Ad Specified");
  }
}

void Print_T_Status(int16_t Status) {
  PrintStatusCell(22, Status != 0 ? "Todays Files Only" : "    All Files    ");
}

void Print_K_Status(int16_t status) {
  PrintStatusCell(44, status != 0 ? "Kill Comments " : "Leave Comments");
}

void Print_E_Status(int16_t status) {
  PrintStatusCell(63, status != 0 ? "Add Extra Info " : " No Extra Info ");
}

}  // namespace quillmar
