/*
 * Draws the status screen from a test world's options and counters and reads the cells back by
 * column and row, as text and as colour. PrintGraphicStuff shows the state it finds when called,
 * so each test sets options, counters and clock before it. Cells that share columns, and a cell
 * painted ahead of the full drawing, are checked as well.
 */
#include "quillmar/status_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_sink.h"
#include "screen/screen.h"
#include "screen/screen_test_util.h"

namespace quillmar {
namespace {

TEST_F(StatusScreenTest, FreshRunAfterPrintGraphicStuff) {
  PrintGraphicStuff(world_.context());
  // The whole screen, as the program's text form shows it.
  std::vector<std::string> rows;
  for (int row = 1; row <= dos::screen().LastUsedRow(); ++row)
    rows.push_back(dos::RowToUtf8(dos::screen().Row(row)));
  EXPECT_EQ(rows, GoldenLines("status_screen.txt"));
  EXPECT_EQ(Text(25, 9, 12), std::string(12, ' '));   // file name
  EXPECT_EQ(Text(15, 10, 25), std::string(25, ' '));  // last error
  struct Zero {
    int column, row;
  } zeros[] = {{58, 9}, {77, 9}, {58, 10}, {23, 11}, {58, 11}, {77, 11}};
  for (const Zero& z : zeros) {
    EXPECT_EQ(dos::screen().At(z.column, z.row).ch, '0') << z.column << "," << z.row;
    // A blank left of the digit shows that the number is neither zero-filled nor wider than one
    // place.
    EXPECT_EQ(dos::screen().At(z.column - 1, z.row).ch, ' ') << z.column << "," << z.row;
    EXPECT_EQ(Color(z.column, z.row), kLightMagenta);
  }
  EXPECT_EQ(Text(73, 10, 5), "00:00");
  EXPECT_EQ(Color(73, 10), kLightMagenta);
  EXPECT_EQ(Text(3, 7, 15), "No Ad Specified");
  EXPECT_EQ(Text(22, 7, 17), "    All Files    ");
  EXPECT_EQ(Text(44, 7, 14), "Leave Comments");
  EXPECT_EQ(Text(63, 7, 15), " No Extra Info ");
  for (int column : {3, 26, 44, 64}) EXPECT_EQ(Color(column, 7), kYellow) << column;
}

TEST_F(StatusScreenTest, PrintGraphicStuffShowsTheRunState) {
  world_.counters().NotFound = 3;
  world_.counters().FilesSkipped = 45;
  world_.counters().TotalProcessed = 12;
  world_.counters().TotalErrors = 9;  // not shown again: reads 0 until its next update
  world_.options().TodayOnly = 1;
  world_.options().Kill = KillMode::kRemove;
  world_.options().Extra = 1;
  // 75.5 seconds read as 01:15: 60 make the minute, 15 remain and the half is dropped.
  host_.AdvanceClock(75.5);
  PrintGraphicStuff(world_.context());
  EXPECT_EQ(Text(77, 11, 1), "3");
  // Two digits from column 57 end in column 58, where the single 0 of a fresh screen stands.
  EXPECT_EQ(Text(57, 11, 2), "45");
  EXPECT_EQ(Text(22, 11, 2), "12");  // grows to the left
  EXPECT_EQ(Text(58, 10, 1), "0");
  EXPECT_EQ(Text(73, 10, 5), "01:15");
  EXPECT_EQ(Text(22, 7, 17), "Todays Files Only");
  EXPECT_EQ(Text(44, 7, 14), "Kill Comments ");
  EXPECT_EQ(Text(63, 7, 15), "Add Extra Info ");
}

TEST_F(StatusScreenTest, AdCellRunsOverTheDividerAndTheDateCell) {
  world_.options().Brag = 1;
  world_.options().TodayOnly = 1;
  std::strcpy(world_.options().AdName, "BBSAD.TXT");
  PrintGraphicStuff(world_.context());
  // The ad cell's 22 characters fill columns 3 to 24. The date text starts at column 22, so 14 of
  // its 17 characters are left, from column 25 on.
  EXPECT_EQ(Text(3, 7, 22), " -f BBSAD.TXT         ");
  EXPECT_EQ(Text(25, 7, 14), "ays Files Only");  // its first three letters gone
  EXPECT_EQ(Color(20, 7), kYellow);              // over the divider
}

TEST_F(StatusScreenTest, AdNameShowsOnlyWhileBragIsSet) {
  std::strcpy(world_.options().AdName, "BBSAD.TXT");
  PrintGraphicStuff(world_.context());
  EXPECT_EQ(Text(3, 7, 15), "No Ad Specified");
}

TEST_F(StatusScreenTest, StatusCellBeforeTheScreenIsDrawnIsCleared) {
  Print_K_Status(1);
  EXPECT_EQ(Text(44, 7, 14), "Kill Comments ");
  // The 1 given to Print_K_Status reaches the cell but not the options, so the full drawing puts
  // the default text back.
  PrintGraphicStuff(world_.context());
  EXPECT_EQ(Text(44, 7, 14), "Leave Comments");
}

}  // namespace
}  // namespace quillmar
