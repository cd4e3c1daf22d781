/*
 * Checks the fixed-column reading of lines, first with a table that puts each sample to the entry,
 * continuation and started-name tests, so that their answers are seen to fit together. The later
 * cases change single bytes of a built entry line to show what a zero byte or a bar at a given
 * offset does.
 */
#include "dirline/dir_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// An entry line: the name field, a size, a date, a description.
std::string Entry(const char* name) {
  std::string line = name;
  // Cuts or pads the name to offsets 0-12; with the text appended below, the size ends at offset
  // 20, the date fills 23-30 and offset 31 is a blank.
  line.resize(13, ' ');
  return line + "    1234  03-01-91 Text\n";
}

TEST(DirLineTest, WhatALineIs) {
  struct Case {
    const char* what;
    std::string line;
    bool entry;
    bool continuation;
    std::optional<std::string> started;  // the name of the entry it starts
  };
  // 23 + 8 = 31 characters, the shortest entry line: offset 31 is its zero byte, which
  // StartedEntryName still reads.
  const std::string date_ends_line = std::string(23, 'x') + "03-01-91";
  const std::vector<Case> cases = {
      {"entry line", Entry("ARC1.ZIP"), true, false, "ARC1.ZIP    "},
      {"a date that ends the line", date_ends_line, true, false, std::string(12, 'x')},
      {"a date, then '|' at 31", date_ends_line + "| more", true, false, std::nullopt},
      {"continuation line", std::string(31, ' ') + "| more text\n", false, true, std::nullopt},
      {"30 blanks before the bar", std::string(30, ' ') + "| text", false, false, std::nullopt},
      {"a tab among the 31 blanks", "\t" + std::string(30, ' ') + "| text", false, false,
       std::nullopt},
      {"a rule under column titles", "------------ --------  --------  -----\n", false, false,
       std::nullopt},
      {"a letter among the digits", std::string(23, 'x') + "03-0l-91 text", false, false,
       std::nullopt},
      {"the year cut short", std::string(23, 'x') + "03-01-9", false, false, std::nullopt},
      {"dashes without digits", std::string(25, 'x') + "-xx-yyyy", false, false, std::nullopt},
      {"blank line", "\n", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsEntryLine(c.line.c_str()), c.entry);
    EXPECT_EQ(IsContinuationLine(c.line.c_str()), c.continuation);
    EXPECT_EQ(StartedEntryName(c.line.c_str()), c.started);
  }
}

// The characters behind a line's zero byte are a longer line's leftovers:
// they make no date and no name.
TEST(DirLineTest, OnlyTheCharactersBeforeTheZeroByteCount) {
  std::string record = Entry("LONGNAME.ZIP");
  // The date stays in the buffer at 23-30, but the length is now 20, so IsEntryLine stops at its
  // length check.
  record[20] = '\0';
  EXPECT_FALSE(IsEntryLine(record.c_str()));
  record = Entry("A.ZIP");
  record[3] = '\0';
  EXPECT_EQ(NameField(record.c_str()), "A.Z");
  EXPECT_EQ(NameField("LONGNAME.ZIPX"), "LONGNAME.ZIP");
  EXPECT_EQ(NameField(""), "");
}

TEST(DirLineTest, ABarAtOffset31CarriesTheEntryOn) {
  std::string line = Entry("A.ZIP");
  EXPECT_FALSE(ContinuesEntry(line.c_str()));
  // Replaces the blank after the date.
  line[DirLineType::kColon] = '|';
  EXPECT_TRUE(ContinuesEntry(line.c_str()));
}

}  // namespace
}  // namespace quillmar
