#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_sink.h"
#include "screen/screen_test_util.h"

namespace quillmar {
namespace {

TEST_F(StatusScreenTest, FrameInBoxCharactersOnRows2To12) {
  PrintMainScreen(host_);
  // The frame's rows as the fresh status screen shows them; rows 7 and 9 to
  // 11 also hold the cells and fields that are drawn later.
  const std::vector<std::string> golden = GoldenLines("status_screen.txt");
  ASSERT_EQ(golden.size(), 12u);
  for (int row : {2, 3, 4, 5, 6, 8, 12}) {
    EXPECT_EQ(dos::RowToUtf8(dos::screen().Row(row)), golden[row - 1]) << "row " << row;
  }
  for (int row = 2; row <= 12; ++row) {
    EXPECT_EQ(Color(1, row), kRed) << row;
    EXPECT_EQ(Color(79, row), kRed) << row;
    EXPECT_EQ(Background(1, row), 0) << row;
    EXPECT_EQ(dos::screen().At(80, row).ch, ' ') << row;
  }
  for (int column : {1, 20, 40, 60, 79}) EXPECT_EQ(dos::screen().At(column, 7).ch, 0xB3);
  EXPECT_EQ(dos::screen().RowText(1), "");
  EXPECT_EQ(dos::screen().LastUsedRow(), 12);
  EXPECT_EQ(dos::screen().cursor_y(), 11);  // the last field written
}

TEST_F(StatusScreenTest, TitleAndLabels) {
  PrintMainScreen(host_);
  EXPECT_EQ(Text(20, 3, 26), "PCBoard (R) Quillmar v1.0a");
  EXPECT_EQ(Color(20, 3), kYellow);
  EXPECT_EQ(Color(45, 3), kYellow);
  struct Label {
    int column, row;
    const char* text;
  } labels[] = {
      {3, 9, "Currently Processing:"}, {40, 9, "Bytes added:"},    {64, 9, "Total:"},
      {3, 10, "Last Error:"},          {40, 10, "Total Errors:"},  {64, 10, "Time:"},
      {3, 11, "Files Processed:"},     {40, 11, "Files Skipped:"}, {64, 11, "Not Found:"},
  };
  for (const Label& label : labels) {
    int length = static_cast<int>(std::strlen(label.text));
    EXPECT_EQ(Text(label.column, label.row, length), label.text);
    EXPECT_EQ(Color(label.column, label.row), kMagenta) << label.text;
  }
}

// Records what is written into the time field, in order.
class TimeFieldSink : public dos::ScreenSink {
 public:
  std::string written;
  void CellChanged(int column, int row, dos::Cell cell) override {
    if (row == 10 && column >= 73 && column <= 77) written += static_cast<char>(cell.ch);
  }
  void RowScrolledOff(const dos::ScreenRow&) override {}
  void Scrolled() override {}
  void CursorMoved(int, int) override {}
  void Bell() override {}
  void Flush() override {}
  void Finish() override {}
};

TEST_F(StatusScreenTest, FrameHoldsAPlaceholderTimeThatTheDrawReplaces) {
  TimeFieldSink sink;
  dos::screen().set_sink(&sink);
  PrintMainScreen(host_);
  // The frame's "00:03", the label line's blanks, then the elapsed time.
  EXPECT_EQ(sink.written, "00:03     00:00");
  EXPECT_EQ(Text(73, 10, 5), "00:00");
}

TEST_F(StatusScreenTest, NumericFieldsEndInTheirColumn) {
  PrintMainScreen(host_);
  struct Case {
    void (*print)(int32_t);
    int32_t value;
    int end_column, row;
    const char* text;
  } cases[] = {
      {PrintTotalBytesAdded, 1234567, 77, 9, "1234567"},
      {PrintTotalErrors, 42, 58, 10, "42"},
      {PrintFilesProcessed, 12, 23, 11, "12"},
      {PrintFilesSkipped, 7, 58, 11, "7"},
      {PrintNotFound, 40000, 77, 11, "40000"},  // counters past 32767 in full
      {PrintNotFound, -5, 77, 11, "-5"},
  };
  for (const Case& c : cases) {
    c.print(c.value);
    int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(Text(c.end_column + 1 - length, c.row, length), c.text) << c.text;
    EXPECT_EQ(Color(c.end_column, c.row), kLightMagenta) << c.text;
    EXPECT_EQ(dos::screen().cursor_x(), c.end_column + 1) << c.text;
  }
}

TEST_F(StatusScreenTest, CountersAreWrittenOverWithoutBlanking) {
  PrintMainScreen(host_);
  PrintTotalErrors(100);
  PrintTotalErrors(5);
  EXPECT_EQ(Text(56, 10, 3), "105");
}

TEST_F(StatusScreenTest, BytesAddedIsBlankedFirst) {
  PrintMainScreen(host_);
  PrintBytesAdded(12345);
  EXPECT_EQ(Text(53, 9, 6), " 12345");
  PrintBytesAdded(-123);  // the erase-only command took out 123 bytes
  EXPECT_EQ(Text(53, 9, 6), "  -123");
  EXPECT_EQ(Color(55, 9), kLightMagenta);
}

TEST_F(StatusScreenTest, FileNameIsBlankedAndNotClipped) {
  PrintMainScreen(host_);
  PrintFileName("LONGNAME.ZIP");
  PrintFileName("A.ZIP");
  EXPECT_EQ(Text(25, 9, 12), "A.ZIP       ");
  EXPECT_EQ(Color(25, 9), kLightMagenta);
  PrintFileName("\x1b[31mX");  // a control byte is a glyph, never a sequence
  EXPECT_EQ(Text(25, 9, 7), "\x1b[31mX ");
  PrintFileName(nullptr);
  EXPECT_EQ(Text(25, 9, 12), std::string(12, ' '));
}

// The fields of every archive are drawn into the model when it is next used;
// what the model then holds is what drawing each at once would have left.
TEST_F(StatusScreenTest, KeptFieldsLeaveWhatEachDrawWouldHave) {
  PrintMainScreen(host_);
  const std::string long_name = "A_LONG_ARCHIVE_NAME_HERE.ZIP";  // 28: to column 52
  PrintFileName(long_name.c_str());
  PrintBytesAdded(7);
  PrintFileName("B.ZIP");
  PrintTotalBytesAdded(100);
  PrintTotalBytesAdded(-5);  // over what stood there, without blanking
  std::string row9 = "B.ZIP       " + long_name.substr(12) + "     7";
  EXPECT_EQ(Text(25, 9, 34), row9);
  EXPECT_EQ(Text(75, 9, 3), "1-5");
  EXPECT_EQ(Color(52, 9), kLightMagenta);
  // A name that runs over the field drawn before it.
  PrintBytesAdded(8);
  PrintFileName("A_NAME_THAT_RUNS_INTO_BYTES_ADDED.ZIP");  // 37: to column 61
  EXPECT_EQ(Text(50, 9, 12), "ES_ADDED.ZIP");
  PrintBytesAdded(9);
  EXPECT_EQ(Text(50, 9, 12), "ES_     9ZIP");
}

TEST_F(StatusScreenTest, WritingAfterAFieldStartsWhereTheFieldLeftTheCursor) {
  PrintMainScreen(host_);
  PrintFilesProcessed(3);
  dos::cputs("X");
  EXPECT_EQ(Text(23, 11, 2), "3X");
  EXPECT_EQ(Color(24, 11), kLightMagenta);
  PrintFileName("C.ZIP");
  dos::cputs("Y");
  EXPECT_EQ(Text(25, 9, 7), "C.ZIPY ");
}

TEST_F(StatusScreenTest, RowThatScrollsOffCarriesTheFields) {
  dos::TextSink sink(host_, dos::screen());
  dos::screen().set_sink(&sink);
  PrintMainScreen(host_);
  PrintFilesProcessed(9);
  dos::gotoxy(1, 25);
  for (int i = 0; i < 11; ++i) dos::cputs("\r\n");  // rows 1 to 11 leave
  EXPECT_NE(host_.stdout_text().find("Files Processed:    9"), std::string::npos);
  dos::screen().set_sink(nullptr);
}

TEST_F(StatusScreenTest, TerminalShowsTheCountersWhileTheRunGoesOn) {
  host_.SetStdoutTerminal(true);
  dos::AnsiSink sink(host_, dos::screen(), /*color=*/false);
  dos::screen().set_sink(&sink);
  sink.Start();
  PrintMainScreen(host_);
  host_.AdvanceClock(0.5);
  PrintElapsedTime(host_);
  host_.ClearStdout();
  PrintFilesProcessed(4);
  host_.AdvanceClock(0.2);
  PrintElapsedTime(host_);  // no read of the model or other output since
  EXPECT_NE(host_.stdout_text().find("\x1b[11;23H4"), std::string::npos) << host_.stdout_text();
  dos::screen().set_sink(nullptr);
}

TEST_F(StatusScreenTest, LongErrorRunsOverTheNextLabel) {
  PrintMainScreen(host_);
  host_.AdvanceClock(3.5);
  PrintErrMsg(host_, "Unable to open archive ARCHIVE1.ZIP");
  // What is left of "Total Errors:" follows the message.
  EXPECT_EQ(Text(15, 10, 38), "Unable to open archive ARCHIVE1.ZIPrs:");
  EXPECT_EQ(Text(73, 10, 5), "00:03");  // the time is shown with every error
  PrintErrMsg(host_, "Short");
  EXPECT_EQ(Text(15, 10, 26), "Short                    C");  // only 25 blanked
}

TEST_F(StatusScreenTest, ElapsedTime) {
  struct Case {
    double seconds;
    int column;
    const char* text;
  } cases[] = {
      {0.0, 73, "00:00"},      {59.9, 73, "00:59"},    {125.5, 73, "02:05"},
      {5999.5, 73, "99:59"},   {6000.5, 73, "100:00"},  // from 100 minutes it ends in column 78
      {40000.5, 73, "666:40"},  // past 32767 seconds the minutes still count on
  };
  PrintMainScreen(host_);
  for (const Case& c : cases) {
    dos::ResetClock(host_);
    host_.AdvanceClock(c.seconds);
    PrintElapsedTime(host_);
    int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(Text(c.column, 10, length), c.text) << c.seconds;
    EXPECT_EQ(Color(c.column, 10), kLightMagenta);
  }
}

TEST_F(StatusScreenTest, StatusCells) {
  struct Case {
    void (*print)(int16_t);
    int16_t status;
    int column;
    const char* text;
  } cases[] = {
      {Print_T_Status, 1, 22, "Todays Files Only"}, {Print_T_Status, 0, 22, "    All Files    "},
      {Print_K_Status, 1, 44, "Kill Comments "},    {Print_K_Status, 127, 44, "Kill Comments "},
      {Print_K_Status, 0, 44, "Leave Comments"},    {Print_E_Status, 1, 63, "Add Extra Info "},
      {Print_E_Status, 0, 63, " No Extra Info "},
  };
  for (const Case& c : cases) {
    c.print(c.status);
    int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(Text(c.column, 7, length), c.text) << c.text;
    EXPECT_EQ(Color(c.column, 7), kYellow) << c.text;
  }
  Print_F_Status(1, "ADVERTIS.TXT");
  EXPECT_EQ(Text(3, 7, 25), " -f ADVERTIS.TXT         ");
  Print_F_Status(0, "ADVERTIS.TXT");
  EXPECT_EQ(Text(3, 7, 17), "No Ad SpecifiedT ");  // not blanked
}

}  // namespace
}  // namespace quillmar
