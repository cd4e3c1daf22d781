// The status screen. Every operation places its text with gotoxy and writes
// it with cprintf; positions are absolute, as no text window is set.
#include "screen/screen.h"

#include <string>

#include "platform/console.h"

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

// Writes `number` so that its last character stands in `end_column`.
void PrintRightAligned(const std::string& number, int end_column, int row) {
  dos::gotoxy(end_column + 1 - static_cast<int>(number.size()), row);
  dos::textcolor(kValueColor);
  dos::cprintf("%s", number.c_str());
}

void PrintStatusCell(int column, const char* text) {
  dos::textcolor(kTitleColor);
  dos::gotoxy(column, 7);
  dos::cprintf("%s", text);
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void PrintMainScreen() {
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
  PrintErrMsg(" ");
  PrintFilesProcessed(0);
  PrintBytesAdded(0);
  PrintTotalErrors(0);
  PrintFilesSkipped(0);
  PrintTotalBytesAdded(0);
  PrintNotFound(0);
}

void PrintFileName(const char* fn) {
  dos::textcolor(kValueColor);
  dos::gotoxy(25, 9);
  dos::cprintf("%12s", "");
  dos::gotoxy(25, 9);
  dos::cprintf("%s", OrEmpty(fn));
}

void PrintBytesAdded(int16_t ba) {
  std::string number = std::to_string(ba);
  dos::textcolor(kValueColor);
  dos::gotoxy(53, 9);
  dos::cprintf("%6s", "");
  PrintRightAligned(number, 58, 9);
}

void PrintTotalBytesAdded(int32_t bytes) { PrintRightAligned(std::to_string(bytes), 77, 9); }

void PrintErrMsg(const char* err) {
  dos::textcolor(kValueColor);
  dos::gotoxy(15, 10);
  dos::cprintf("%25s", "");
  dos::gotoxy(15, 10);
  dos::cprintf("%s", OrEmpty(err));
  PrintElapsedTime();
}

void PrintTotalErrors(int32_t ta) { PrintRightAligned(std::to_string(ta), 58, 10); }

void PrintElapsedTime() {
  // Counted in a long, not a DOS word, so that a run of more than nine hours
  // still shows its true minutes.
  long seconds = static_cast<long>(static_cast<double>(dos::clock()) / dos::CLK_TCK);
  dos::textcolor(kValueColor);
  dos::gotoxy(73, 10);
  dos::cprintf("%02ld:%02ld", seconds / 60, seconds % 60);
}

void PrintFilesProcessed(int32_t fp) { PrintRightAligned(std::to_string(fp), 23, 11); }

void PrintFilesSkipped(int32_t skip) { PrintRightAligned(std::to_string(skip), 58, 11); }

void PrintNotFound(int32_t nothere) { PrintRightAligned(std::to_string(nothere), 77, 11); }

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
