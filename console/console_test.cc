/*
 * Checks the console from the inside out: the bare screen model, the console calls on the
 * process's one screen, then the two sinks. Model tests use a local Screen and look at its cells
 * or at the events a recording sink collects. Host tests write through cprintf, cputs and the
 * like; the model notifies the attached sink, which writes to a memory host whose output text is
 * compared. ANSI output is also replayed on a small virtual terminal and compared with the model
 * cell by cell. Since screen() and the attached sink outlive a test, both are reset around each
 * host test, and FinishConsole has to run while the host still exists.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_sink.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

// The model --------------------------------------------------------------

std::string Text(const Screen& screen, int column, int row, int length) {
  // Nothing is trimmed here, unlike RowText, so blanks and NUL bytes stay in the result. Positions
  // are absolute even when a window is set, and column + length - 1 must not pass 80.
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(screen.At(column + i, row).ch);
  return text;
}

TEST(ScreenModel, StartsBlankInGreyOnBlack) {
  Screen screen;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(screen.At(column, row), (Cell{' ', 0x07}));
    }
  }
  EXPECT_EQ(screen.cursor_x(), 1);
  EXPECT_EQ(screen.cursor_y(), 1);
  EXPECT_EQ(screen.LastUsedRow(), 0);
}

TEST(ScreenModel, WritesAtTheCursorInTheColoursInForce) {
  Screen screen;
  screen.GotoXY(5, 3);
  screen.SetColor(14);
  screen.SetBackground(1);
  screen.Put("AB");
  // Background 1 goes into the high four bits and colour 14 into the low four: 1 << 4 | 14 = 0x1E.
  EXPECT_EQ(screen.At(5, 3), (Cell{'A', 0x1E}));
  EXPECT_EQ(screen.At(6, 3), (Cell{'B', 0x1E}));
  EXPECT_EQ(screen.At(7, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(screen.cursor_x(), 7);
  EXPECT_EQ(screen.cursor_y(), 3);
  EXPECT_EQ(screen.LastUsedRow(), 3);
}

TEST(ScreenModel, ColourBitsAsTheConsoleLibraryKeepsThem) {
  Screen screen;
  // 9 & 7 leaves 1, and the text colour 7 stays as it was, which gives 0x17.
  screen.SetBackground(9);  // only 0-7: the high bit is blink, not background
  EXPECT_EQ(screen.attr(), 0x17);
  // 0x80 for blink, 0x10 for the background kept from before and 0x0F for the text add up to 0x9F.
  // The next SetColor has no blink bit and so switches blink off again, leaving 0x14.
  screen.SetColor(15 | 0x80);  // blink rides with the text colour
  EXPECT_EQ(screen.attr(), 0x9F);
  screen.SetColor(4);
  EXPECT_EQ(screen.attr(), 0x14);
}

TEST(ScreenModel, LineFeedKeepsTheColumnAndCarriageReturnGoesBack) {
  Screen screen;
  // The bare LF leaves the cursor in column 3, so "cd" lands in columns 3 and 4 of row 2. The last
  // CR goes back to column 1 without erasing, so X replaces the e and the f survives.
  screen.Put("ab\ncd\r\nef\rX");
  EXPECT_EQ(screen.RowText(1), "ab");
  EXPECT_EQ(screen.RowText(2), "  cd");
  EXPECT_EQ(screen.RowText(3), "Xf");
  EXPECT_EQ(screen.cursor_x(), 2);
  EXPECT_EQ(screen.cursor_y(), 3);
}

TEST(ScreenModel, ControlBytesAreGlyphs) {
  Screen screen;
  // The length 7 is given explicitly because the bytes include a NUL, at which a plain C string
  // would end. Of the control bytes, CR and LF alone move the cursor; tab, backspace and BEL each
  // take up one cell.
  screen.Put(std::string_view("\x1b\x07\x08\t\x7f\0\xff", 7));
  EXPECT_EQ(Text(screen, 1, 1, 7), std::string("\x1b\x07\x08\t\x7f\0\xff", 7));
  EXPECT_EQ(screen.cursor_x(), 8);
  EXPECT_EQ(screen.cursor_y(), 1);
}

TEST(ScreenModel, WrapsAfterColumn80) {
  Screen screen;
  screen.Put(std::string(80, 'a'));
  EXPECT_EQ(screen.cursor_x(), 1);  // the wrap is immediate
  EXPECT_EQ(screen.cursor_y(), 2);
  screen.Put("b");
  EXPECT_EQ(screen.RowText(1), std::string(80, 'a'));
  EXPECT_EQ(screen.RowText(2), "b");
}

TEST(ScreenModel, ScrollsAfterRow25WithTheColoursInForce) {
  Screen screen;
  screen.Put("top");
  screen.GotoXY(1, 25);
  screen.SetBackground(1);
  // The line feed on row 25 scrolls the screen: "top" leaves row 1, "last" moves to row 24, and
  // the new bottom row takes the attribute 0x17 of that moment, not the default 0x07.
  screen.Put("last\r\n");
  EXPECT_EQ(screen.RowText(1), "");
  EXPECT_EQ(screen.RowText(24), "last");
  EXPECT_EQ(screen.At(1, 25), (Cell{' ', 0x17}));
  EXPECT_EQ(screen.cursor_x(), 1);
  EXPECT_EQ(screen.cursor_y(), 25);

  // A glyph in the bottom right corner scrolls at once.
  screen.GotoXY(80, 25);
  // Writing in column 80 wraps at once, and a wrap below row 25 scrolls. So z is found on row 24
  // and "last" has moved up once more, to row 23.
  screen.Put("z");
  EXPECT_EQ(screen.At(80, 24).ch, 'z');
  EXPECT_EQ(screen.RowText(23), "last");
  EXPECT_EQ(screen.cursor_y(), 25);
}

TEST(ScreenModel, ClearUsesTheColoursInForce) {
  Screen screen;
  screen.Put("junk");
  // Only the background changes, so the cleared cells carry 4 << 4 | 7 = 0x47. Both corners are
  // checked to show that the fill covers the whole screen.
  screen.SetBackground(4);
  screen.Clear();
  EXPECT_EQ(screen.At(1, 1), (Cell{' ', 0x47}));
  EXPECT_EQ(screen.At(80, 25), (Cell{' ', 0x47}));
  EXPECT_EQ(screen.cursor_x(), 1);
}

TEST(ScreenModel, RefusedPositionsLeaveTheCursor) {
  struct Case {
    int column, row;
  } cases[] = {{0, 1}, {1, 0}, {81, 1}, {1, 26}, {1, 30}, {-1, 5}};
  for (const Case& c : cases) {
    Screen screen;
    // A first move to (7, 8) sets a place that differs from the start position, so a refused move
    // can be told from one that resets the cursor to (1, 1).
    screen.GotoXY(7, 8);
    screen.GotoXY(c.column, c.row);
    EXPECT_EQ(screen.cursor_x(), 7) << c.column << "," << c.row;
    EXPECT_EQ(screen.cursor_y(), 8) << c.column << "," << c.row;
  }
}

TEST(ScreenModel, RefusedWindowsLeaveTheWholeScreen) {
  struct Case {
    int left, top, right, bottom;
  } cases[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
               {1, 1, 80, 26}, {5, 1, 4, 25},  {1, 5, 80, 4}};
  for (const Case& c : cases) {
    Screen screen;
    screen.GotoXY(3, 3);
    screen.Window(c.left, c.top, c.right, c.bottom);
    // Coordinates are relative to the window, so (80, 25) can be reached as absolute (80, 25) only
    // while the whole screen is still the window. This is how the test sees that the bad window
    // was not taken.
    screen.GotoXY(80, 25);
    EXPECT_EQ(screen.cursor_x(), 80) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(screen.cursor_y(), 25);
  }
}

TEST(ScreenModel, WindowConfinesPositionsWrappingAndScrolling) {
  Screen screen;
  screen.Put("outside");
  screen.Window(10, 5, 20, 7);  // 11 columns, 3 rows
  EXPECT_EQ(screen.cursor_x(), 10);
  EXPECT_EQ(screen.cursor_y(), 5);
  EXPECT_EQ(screen.WhereX(), 1);

  // The window is 20 - 10 + 1 = 11 columns wide, so column 12 is refused and the cursor stays
  // where Window put it. Column 11, row 3 is the last valid place: absolute (10 + 11 - 1, 5 + 3 -
  // 1) = (20, 7).
  screen.GotoXY(12, 1);  // past the right edge
  EXPECT_EQ(screen.cursor_x(), 10);
  screen.GotoXY(11, 3);
  EXPECT_EQ(screen.cursor_x(), 20);
  EXPECT_EQ(screen.cursor_y(), 7);

  screen.GotoXY(1, 1);
  // Twelve characters meet eleven columns: "0123456789A" fills row 5 and B goes to column 10 of
  // row 6.
  screen.Put("0123456789AB");  // wraps at column 20 back to column 10
  EXPECT_EQ(Text(screen, 10, 5, 11), "0123456789A");
  EXPECT_EQ(screen.At(10, 6).ch, 'B');

  // The first line feed moves from row 6 to row 7, where "low" is written. The second finds the
  // cursor on the window's bottom row and scrolls, so B rises to row 5 and "low" to row 6, while
  // row 1 is untouched.
  screen.Put("\r\nlow\r\n");  // scrolls rows 5 to 7 only
  EXPECT_EQ(screen.At(10, 5).ch, 'B');
  EXPECT_EQ(Text(screen, 10, 6, 3), "low");
  EXPECT_EQ(screen.RowText(1), "outside");
  EXPECT_EQ(screen.cursor_y(), 7);

  screen.Clear();
  EXPECT_EQ(screen.RowText(5), "");
  EXPECT_EQ(screen.RowText(1), "outside");
}

// Records the notifications of the model.
class RecordingSink : public ScreenSink {
 public:
  // One string for each call, in the order of the calls. Comparing the whole vector therefore
  // catches a missing, an extra or a misplaced notification alike.
  std::vector<std::string> events;
  void CellChanged(int column, int row, Cell cell) override {
    events.push_back("cell " + std::to_string(column) + "," + std::to_string(row) + " " +
                     static_cast<char>(cell.ch));
  }
  void RowScrolledOff(const ScreenRow& row) override { events.push_back("off " + RowToUtf8(row)); }
  void Scrolled() override { events.push_back("scrolled"); }
  void CursorMoved(int column, int row) override {
    events.push_back("cursor " + std::to_string(column) + "," + std::to_string(row));
  }
  void Bell() override { events.push_back("bell"); }
  void Flush() override { events.push_back("flush"); }
  void Finish() override { events.push_back("finish"); }
};

TEST(ScreenModel, TellsTheSinkOnlyWhatChanged) {
  Screen screen;
  RecordingSink sink;
  screen.set_sink(&sink);
  // The cursor is reported once for the whole Put, not once for each character.
  screen.Put("a b");  // the blank was a blank already
  EXPECT_EQ(sink.events, (std::vector<std::string>{"cell 1,1 a", "cell 3,1 b", "cursor 4,1"}));

  sink.events.clear();
  screen.GotoXY(1, 25);
  screen.Put("x\r\n");
  // The top row is handed over before the scroll is announced, while its cells are still there to
  // be read. A scroll of the whole screen brings no cell events for the rows that moved; the sink
  // has to shift its own picture.
  EXPECT_EQ(sink.events, (std::vector<std::string>{"cursor 1,25", "cell 1,25 x", "off a b",
                                                   "scrolled", "cursor 1,25"}));
}

TEST(Console, CprintfHasNoLengthLimit) {
  screen().Reset();
  screen().set_sink(nullptr);
  std::string long_text(1000, 'q');
  // 1001 characters from (1, 1) fill 12 rows of 80 and leave 41 over, so the cursor ends on row
  // 13, column 42.
  EXPECT_EQ(cprintf("%s!", long_text.c_str()), 1001);
  EXPECT_EQ(screen().cursor_y(), 13);
  EXPECT_EQ(screen().cursor_x(), 42);
  EXPECT_EQ(cputs("xy"), 'y');
  EXPECT_EQ(cputs(""), 0);
  screen().Reset();
  // Around the size formatted on the stack, and a short text after a long
  // one: each puts exactly its own characters.
  for (size_t length : {254u, 255u, 256u, 257u, 3u}) {
    screen().Reset();
    EXPECT_EQ(cprintf("%s", std::string(length, 'q').c_str()), static_cast<int>(length));
    // For example, 256 characters fill three rows and 16 cells of the next: row 1 + 256 / 80 = 4,
    // column 1 + 256 % 80 = 17.
    EXPECT_EQ(screen().cursor_y(), static_cast<int>(1 + length / 80)) << length;
    EXPECT_EQ(screen().cursor_x(), static_cast<int>(1 + length % 80)) << length;
  }
  screen().Reset();
}

// Standard input ---------------------------------------------------------

class ConsoleHostTest : public ::testing::Test {
 protected:
  // Other tests in the same process use the same screen, so each test begins with a blank one, no
  // sink, and a tick count that starts from this host's clock.
  void SetUp() override {
    screen().Reset();
    screen().set_sink(nullptr);
    ResetClock(host_);
  }
  void TearDown() override {
    // The attached sink keeps a reference to host_, so it has to be finished before the fixture is
    // destroyed. It also leaves the handler that runs at exit() with nothing to do.
    FinishConsole();
    screen().set_sink(nullptr);
    screen().Reset();
  }
  MemoryHost host_;
};

TEST_F(ConsoleHostTest, ReadsBlankDelimitedWords) {
  host_.SetStdin("  hello\t world\r\n\nabcdefg next");
  char word[4];
  std::vector<std::string> words;
  while (scanf_word(host_, word, sizeof word) == 1) words.push_back(word);
  // A longer word keeps size - 1 bytes; the rest is read and dropped.
  EXPECT_EQ(words, (std::vector<std::string>{"hel", "wor", "abc", "nex"}));
  // The call that returns -1 still writes to the buffer: it leaves an empty string in place of the
  // last word read.
  EXPECT_STREQ(word, "");
  EXPECT_EQ(screen().LastUsedRow(), 0);  // no echo from a pipe
}

TEST_F(ConsoleHostTest, EndOfInputBeforeAWord) {
  for (const char* input : {"", "   \n\t "}) {
    host_.SetStdin(input);
    // The old contents make it visible that the buffer is emptied even when no word was found.
    char word[8] = "old";
    EXPECT_EQ(scanf_word(host_, word, sizeof word), -1) << input;
    EXPECT_STREQ(word, "");
  }
}

TEST_F(ConsoleHostTest, EchoesTypedAnswersOnATerminal) {
  host_.SetStdinTerminal(true);
  host_.SetStdin("yes\n  no\n");
  cputs("Keep a log? ");
  char word[8];
  ASSERT_EQ(scanf_word(host_, word, sizeof word), 1);
  EXPECT_EQ(screen().RowText(1), "Keep a log? yes");
  // The newline that ends the typed line is echoed too, which takes the cursor to the start of row
  // 2. The blanks typed before the second word are skipped for the result but show up in the echo.
  EXPECT_EQ(screen().cursor_x(), 1);
  EXPECT_EQ(screen().cursor_y(), 2);
  ASSERT_EQ(scanf_word(host_, word, sizeof word), 1);
  EXPECT_STREQ(word, "no");
  EXPECT_EQ(screen().RowText(2), "  no");
  EXPECT_EQ(screen().cursor_y(), 3);
}

// Clock and tone ---------------------------------------------------------

TEST_F(ConsoleHostTest, ClockCountsTicksOfWallTime) {
  EXPECT_EQ(clock(host_), 0);
  host_.AdvanceClock(10.0);
  // 10 s at 18.2 ticks per second are 182 ticks.
  EXPECT_EQ(clock(host_), 182);
  ResetClock(host_);
  EXPECT_EQ(clock(host_), 0);
  host_.AdvanceClock(-5.0);  // another host's clock: never negative
  EXPECT_EQ(clock(host_), 0);
}

TEST_F(ConsoleHostTest, ToneWithoutATerminalIsABelInTheTextAndNoWait) {
  AttachConsole(host_);
  for (int i = 1; i <= 26; ++i) cprintf("line %d\r\n", i);
  sound(500);
  sleep(host_, 1);
  nosound();
  EXPECT_EQ(host_.stdout_text(), "line 1\nline 2\n\x07");
  EXPECT_EQ(host_.slept_seconds(), 0u);
}

TEST_F(ConsoleHostTest, ToneOnATerminalIsABelAndASecond) {
  host_.SetStdoutTerminal(true);
  host_.SetEnv("TERM", "xterm");
  AttachConsole(host_);
  cputs("bye");
  sound(500);
  sleep(host_, 1);
  nosound();
  EXPECT_NE(host_.stdout_text().find("bye\x07"), std::string::npos);  // flushed first
  EXPECT_EQ(host_.slept_seconds(), 1u);
}

// The text sink ----------------------------------------------------------

TEST_F(ConsoleHostTest, TextFormWritesScrolledRowsThenTheScreen) {
  AttachConsole(host_);
  for (int i = 1; i <= 30; ++i) cprintf("line %d   \r\n", i);
  std::string expected;
  for (int i = 1; i <= 6; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(host_.stdout_text(), expected);  // as the rows left the screen
  FinishConsole();
  for (int i = 7; i <= 30; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(host_.stdout_text(), expected);
  FinishConsole();  // a second call writes nothing more
  EXPECT_EQ(host_.stdout_text(), expected);
}

TEST_F(ConsoleHostTest, TextFormKeepsEmptyRowsAboveTheLastUsedRow) {
  AttachConsole(host_);
  gotoxy(4, 3);
  cputs("x    ");
  gotoxy(1, 6);
  cputs("     ");  // blanks only: not a used row
  FinishConsole();
  EXPECT_EQ(host_.stdout_text(), "\n\n   x\n");
}

TEST_F(ConsoleHostTest, TextFormOfABlankScreenIsEmpty) {
  AttachConsole(host_);
  FinishConsole();
  EXPECT_EQ(host_.stdout_text(), "");
}

TEST_F(ConsoleHostTest, DumbTerminalGetsTheTextForm) {
  host_.SetStdoutTerminal(true);
  host_.SetEnv("TERM", "dumb");
  AttachConsole(host_);
  cputs("plain");
  FinishConsole();
  EXPECT_EQ(host_.stdout_text(), "plain\n");
}

TEST(Cp437, ShowsAsUtf8) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {{0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x0A, "◙"},     {0x1B, "←"}, {0x1F, "▼"},
               {0x41, "A"}, {0x7F, "⌂"}, {0x80, "Ç"}, {0xB3, "│"},     {0xC4, "─"}, {0xDA, "┌"},
               {0xD9, "┘"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00a0"}};
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
  // Printable ASCII maps to itself. The loop stops before 0x7F, which has a glyph of its own in
  // the table above.
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(byte)), std::string(1, static_cast<char>(byte)));
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string_view glyph = Cp437ToUtf8(static_cast<uint8_t>(byte));
    // Any character outside ASCII takes at least two bytes in UTF-8, so a single byte here would
    // mean that a raw CP437 byte had slipped into the table.
    EXPECT_GE(glyph.size(), 2u) << byte;  // never a lone byte of another code page
  }
}

TEST(Cp437, RowDropsTrailingBlanksAndNuls) {
  ScreenRow row;
  row.fill(Cell{});
  row[0].ch = 0xDA;
  // A NUL between glyphs keeps its place as a blank, while the one after the x is dropped along
  // with the blanks that follow it.
  row[1].ch = 0;
  row[2].ch = 'x';
  row[3].ch = 0;
  EXPECT_EQ(RowToUtf8(row), "┌ x");
}

// The ANSI sink ----------------------------------------------------------

// A small VT100 terminal of 80x25: enough to replay what the ANSI sink writes
// and compare the result with the model.
class VirtualTerminal {
 public:
  struct TermCell {
    // The glyph is a string because one cell may hold a UTF-8 character of several bytes. Colours
    // are kept as PC numbers, 0 to 15 for text and 0 to 7 for background, so that they compare
    // directly with a Cell's attribute.
    std::string glyph = " ";
    int fg = 7, bg = 0;
  };

  VirtualTerminal() { Erase(1, 1, kScreenColumns, kScreenRows); }

  // Cursor, colours and scroll region carry over from one call to the next, but a partial escape
  // sequence or glyph does not, so the bytes must end at a boundary between them.
  void Feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = Escape(bytes, i + 1);
      } else if (c == '\r') {
        x_ = 1, ++i;
      } else if (c == '\n') {
        Index(), ++i;
      } else if (c == '\a') {
        ++bells, ++i;
      } else {
        // The lead byte tells the length of a UTF-8 character: below 0x80 one byte, below 0xE0
        // two, below 0xF0 three, otherwise four. The line glyph ─ starts with 0xE2 and takes
        // three.
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        Glyph(bytes.substr(i, length));
        i += length;
      }
    }
  }
  const TermCell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  int x() const { return x_; }
  int y() const { return y_; }
  int bells = 0;
  bool saw_color = false;

 private:
  static int PcColor(int ansi) {
    // Swapping 1 with 4 and 3 with 6 undoes itself, so the table that turns PC colours into ANSI
    // ones also turns them back. Its order is checked separately by PcColoursInAnsiOrder, which
    // spells out the codes.
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPc[ansi];
  }
  void Erase(int left, int top, int right, int bottom) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        // Erased cells take the background now selected, not black. The sink relies on this when
        // it sets the colours before erasing the new bottom row after a scroll.
        cells_[row - 1][column - 1] = TermCell{" ", 7, bg_};
      }
    }
  }
  void Index() {
    // Scrolling happens only on the bottom row of the scroll region; elsewhere the cursor just
    // moves down and stops at row 25. The column is left alone, so a bare line feed does not
    // return to column 1.
    if (y_ != bottom_) {
      y_ = std::min(y_ + 1, kScreenRows);
      return;
    }
    // Row numbers are 1-based and the array is 0-based, so cells_[row] is the row below cells_[row
    // - 1]. Going from the top down copies each row before it is overwritten.
    for (int row = top_; row < bottom_; ++row) cells_[row - 1] = cells_[row];
    Erase(1, bottom_, kScreenColumns, bottom_);
  }
  void Glyph(const std::string& glyph) {
    // After a glyph in column 80, x_ stands at 81 and nothing wraps until another glyph arrives. A
    // carriage return or a cursor position in between cancels the wrap, so a full row alone never
    // scrolls this terminal.
    if (x_ > kScreenColumns) {  // the pending wrap
      x_ = 1;
      Index();
    }
    cells_[y_ - 1][x_ - 1] = TermCell{glyph, fg_, bg_};
    ++x_;
  }
  // Takes the index of the byte after ESC and returns the index of the first byte after the
  // sequence, from which Feed goes on.
  size_t Escape(const std::string& bytes, size_t i) {
    if (bytes[i] == 'D') {
      Index();
      return i + 1;
    }
    EXPECT_EQ(bytes[i], '[');
    // Starting with one 0 makes an omitted number read as 0: "[H" yields {0} and "[1;25r" yields
    // {1, 25}. `given` records whether a digit was seen, which is how "[r" is told from a region
    // with numbers.
    std::vector<int> params{0};
    bool given = false;
    for (++i; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c >= '0' && c <= '9') {
        params.back() = params.back() * 10 + (c - '0');
        given = true;
      } else if (c == ';') {
        params.push_back(0);
      } else {
        Csi(c, params, given);
        return i + 1;
      }
    }
    return i;
  }
  void Csi(char command, const std::vector<int>& p, bool given) {
    switch (command) {
      case 'H':
        // The row comes first, then the column, and 0 or a missing number counts as 1, so a bare
        // "[H" homes the cursor.
        y_ = std::max(p[0], 1);
        x_ = p.size() > 1 ? std::max(p[1], 1) : 1;
        break;
      case 'J':
        EXPECT_EQ(p[0], 2);
        Erase(1, 1, kScreenColumns, kScreenRows);
        break;
      case 'K':
        // With a wrap pending at column 81 there is nothing left on the row to erase.
        if (x_ <= kScreenColumns) Erase(x_, y_, kScreenColumns, y_);
        break;
      case 'r':
        top_ = given ? p[0] : 1;
        bottom_ = given ? p[1] : kScreenRows;
        // Setting the region also homes the cursor, as DECSTBM does. A sink that failed to place
        // the cursor again afterwards would draw in the wrong cells here.
        x_ = y_ = 1;
        break;
      case 'm':
        // Codes apply from left to right, so "0;97;41" first resets and then selects text 15 on
        // background 4. A reset does not count as colour for saw_color. Blink, code 5, is accepted
        // but not recorded, and any other code fails the test.
        for (int code : p) {
          if (code == 0) {
            fg_ = 7, bg_ = 0;
          } else if (code >= 30 && code <= 37) {
            fg_ = PcColor(code - 30), saw_color = true;
          } else if (code >= 90 && code <= 97) {
            fg_ = 8 + PcColor(code - 90), saw_color = true;
          } else if (code >= 40 && code <= 47) {
            bg_ = PcColor(code - 40), saw_color = true;
          } else {
            EXPECT_EQ(code, 5);
          }
        }
        break;
      default:
        ADD_FAILURE() << "unexpected sequence " << command;
    }
  }

  std::array<std::array<TermCell, kScreenColumns>, kScreenRows> cells_;
  // Absolute and 1-based; x_ may reach 81 while a wrap is pending.
  int x_ = 1, y_ = 1;
  int top_ = 1, bottom_ = kScreenRows;
  int fg_ = 7, bg_ = 0;
};

class AnsiSinkTest : public ConsoleHostTest {
 protected:
  // The console is not attached here: AttachConsole reads the environment once, so a test must be
  // able to set NO_COLOR first.
  void SetUp() override {
    ConsoleHostTest::SetUp();
    host_.SetStdoutTerminal(true);
    host_.SetEnv("TERM", "xterm-256color");
  }
  // The terminal after replaying everything written so far.
  VirtualTerminal Replay() {
    VirtualTerminal terminal;
    // The replay starts from a fresh terminal, so it matches the model only if the test has not
    // called ClearStdout since attaching.
    terminal.Feed(host_.stdout_text());
    return terminal;
  }
  void ExpectTerminalShowsModel(const VirtualTerminal& terminal, bool colours = true) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = screen().At(column, row);
        const VirtualTerminal::TermCell& shown = terminal.At(column, row);
        // ASSERT_EQ leaves this helper at the first difference, which avoids up to 2000 messages
        // when one shift spoils the whole picture.
        ASSERT_EQ(shown.glyph, Cp437ToUtf8(cell.ch)) << column << "," << row;
        if (colours) {
          // The text colour of a blank does not show.
          if (cell.ch != ' ') {
            ASSERT_EQ(shown.fg, cell.attr & 0x0F) << column << "," << row;
          }
          ASSERT_EQ(shown.bg, (cell.attr >> 4) & 0x07) << column << "," << row;
        }
      }
    }
  }
};

TEST_F(AnsiSinkTest, ClearsTheTerminalAtStart) {
  AttachConsole(host_);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix. The text is there without a wait because Start flushes.
  EXPECT_EQ(host_.stdout_text().rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST_F(AnsiSinkTest, PcColoursInAnsiOrder) {
  // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey, then
  // the bright ones.
  const int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  AttachConsole(host_);
  for (int color = 0; color < 16; ++color) {
    if (color == 7) continue;  // grey on black is the terminal's own colours
    host_.ClearStdout();
    textcolor(color);
    cputs("x");
    // The clock stands still, so the text would otherwise stay in the buffer. The flush also
    // leaves the terminal's cursor where the model has it, so no cursor move comes between the
    // colour sequence and the next x.
    sleep(host_, 0);  // flushes
    std::string expected = "\x1b[0;" + std::to_string(kAnsiForeground[color]) + ";40mx";
    EXPECT_NE(host_.stdout_text().find(expected), std::string::npos) << color;
  }
  host_.ClearStdout();
  textcolor(15);
  textbackground(4);
  cputs("y");
  sleep(host_, 0);
  EXPECT_NE(host_.stdout_text().find("\x1b[0;97;41my"), std::string::npos);
}

TEST_F(AnsiSinkTest, PositionsAndGlyphsAsUtf8) {
  AttachConsole(host_);
  host_.ClearStdout();
  gotoxy(3, 2);
  cputs("\xDA\xC4\x1b");
  sleep(host_, 0);
  // The row precedes the column in the sequence, the reverse of gotoxy's arguments. The byte 0x1B
  // has to arrive as an arrow glyph; sent raw, it would start an escape sequence.
  EXPECT_NE(host_.stdout_text().find("\x1b[2;3H┌─←"), std::string::npos);
}

TEST_F(AnsiSinkTest, TerminalShowsWhatTheModelHolds) {
  AttachConsole(host_);
  // Colours, a bare line feed, wrapping, scrolling with a coloured
  // background, a smaller window that scrolls, and control bytes.
  textcolor(14);
  cputs("\r\n\r\nTitle\nnext\r\n");
  textbackground(1);
  // From i = 25 on, a line is longer than 80 cells (7 + 75 = 82) and wraps, so wrapping and
  // scrolling mix.
  for (int i = 0; i < 30; ++i) cprintf("row %d %s\r\n", i, std::string(i * 3, '\xB0').c_str());
  textbackground(0);
  textcolor(12);
  window(10, 5, 30, 8);
  for (int i = 0; i < 9; ++i) cprintf("win %d \x01\x1b\r\n", i);
  window(1, 1, 80, 25);
  gotoxy(80, 25);
  // The glyph in the corner scrolls the screen at once, so "!" ends on row 24. The closing line
  // feed then moves to row 25 without scrolling, and the terminal still matches the model.
  cputs("!");
  FinishConsole();
  VirtualTerminal terminal = Replay();
  ExpectTerminalShowsModel(terminal);
  EXPECT_EQ(terminal.y(), kScreenRows);  // below the last row, after the scroll
  EXPECT_EQ(terminal.x(), 1);
}

TEST_F(AnsiSinkTest, CursorEndsOnTheLineBelowTheLastUsedRow) {
  AttachConsole(host_);
  gotoxy(5, 12);
  cputs("end");
  gotoxy(1, 1);
  FinishConsole();
  VirtualTerminal terminal = Replay();
  // The last used row, 12, decides the final place, not the cursor that was moved back to (1, 1).
  EXPECT_EQ(terminal.y(), 13);
  EXPECT_EQ(terminal.x(), 1);
  const std::string& out = host_.stdout_text();
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  EXPECT_NE(out.rfind("\x1b[0m"), std::string::npos);
}

TEST_F(AnsiSinkTest, NoColorDropsTheColours) {
  host_.SetEnv("NO_COLOR", "1");
  AttachConsole(host_);
  textcolor(14);
  textbackground(4);
  cputs("plain");
  FinishConsole();
  VirtualTerminal terminal = Replay();
  EXPECT_FALSE(terminal.saw_color);
  ExpectTerminalShowsModel(terminal, /*colours=*/false);
}

TEST_F(AnsiSinkTest, EmptyNoColorKeepsTheColours) {
  // An empty NO_COLOR counts as not set.
  host_.SetEnv("NO_COLOR", "");
  AttachConsole(host_);
  textcolor(14);
  cputs("yellow");
  FinishConsole();
  EXPECT_TRUE(Replay().saw_color);
}

TEST_F(AnsiSinkTest, BuffersUntilTimeHasPassed) {
  AttachConsole(host_);
  host_.ClearStdout();
  cputs("first");
  EXPECT_EQ(host_.stdout_text(), "");  // the clock has not moved
  host_.AdvanceClock(0.06);
  // 0.06 s is past the 0.05 s limit, but the time is checked only when new output arrives. This
  // second text triggers the flush, which carries the first one with it.
  cputs("second");
  EXPECT_NE(host_.stdout_text().find("firstsecond"), std::string::npos);
}

TEST_F(AnsiSinkTest, FlushesBeforeReadingInput) {
  AttachConsole(host_);
  host_.ClearStdout();
  host_.SetStdin("answer\n");
  cputs("Question? ");
  char word[16];
  ASSERT_EQ(scanf_word(host_, word, sizeof word), 1);
  // The clock has not moved since the prompt was written, so it cannot have gone out for having
  // waited too long; the read sent it.
  EXPECT_NE(host_.stdout_text().find("Question?"), std::string::npos);
}

// A terminal that echoes what is typed, as a tty in canonical mode does.
class EchoingHost : public MemoryHost {
 public:
  int64_t ReadStdin(char* buffer, int64_t count) override {
    int64_t n = MemoryHost::ReadStdin(buffer, count);
    // The echo goes into the same output as the sink's, so the replay sees both in the order in
    // which they happened. At the end of input n is not positive and nothing is echoed.
    for (int64_t i = 0; i < n; ++i)
      WriteStdout(buffer[i] == '\n' ? "\r\n" : std::string(1, buffer[i]));
    return n;
  }
};

TEST(AnsiSinkEcho, RepaintsAfterTheTerminalEchoedInput) {
  // This test needs its own kind of host and so stands outside the fixture. It does the resetting
  // itself and finishes the console before the host goes out of scope.
  EchoingHost host;
  screen().Reset();
  host.SetStdoutTerminal(true);
  host.SetStdinTerminal(true);
  host.SetEnv("TERM", "xterm");
  host.SetStdin("yes\n");
  AttachConsole(host);
  textcolor(11);
  gotoxy(1, 25);
  cputs("Keep a log? ");  // on the last row: both echoes scroll
  char word[8];
  // The terminal scrolls for its own echo, and the model's echo scrolls it a second time, so its
  // rows no longer match the model's. The repaint after the read has to put them right before the
  // comparison below can hold.
  ASSERT_EQ(scanf_word(host, word, sizeof word), 1);
  EXPECT_EQ(screen().RowText(24), "Keep a log? yes");
  FinishConsole();
  VirtualTerminal terminal;
  terminal.Feed(host.stdout_text());
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen().At(column, row);
      ASSERT_EQ(terminal.At(column, row).glyph, Cp437ToUtf8(cell.ch)) << column << "," << row;
      if (cell.ch != ' ') {
        ASSERT_EQ(terminal.At(column, row).fg, cell.attr & 0x0F) << column << "," << row;
      }
    }
  }
  screen().Reset();
}

}  // namespace
}  // namespace dos
