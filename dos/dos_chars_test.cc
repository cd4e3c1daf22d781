/*
 * Checks ASCII case mapping and the comparisons built on it at the edges of the letter ranges and
 * above 127, then packs date and time words and reads their fields back.
 */
#include "dos/dos_chars.h"

#include <gtest/gtest.h>

#include "dos/dos_date.h"

namespace dos {
namespace {

TEST(DosCharsTest, OnlyAsciiLettersHaveAnUpperCase) {
  EXPECT_EQ(AsciiUpper("abz AZ09_.~\x81\xE9"), "ABZ AZ09_.~\x81\xE9");
  // '`' and '{' stand just before 'a' and just after 'z'.
  EXPECT_EQ(AsciiUpper('`'), '`');
  EXPECT_EQ(AsciiUpper('{'), '{');
  EXPECT_EQ(AsciiLower('A'), 'a');
  EXPECT_EQ(AsciiLower('Z'), 'z');
  for (char c : {'@', '[', 'a', '0', '\xC9'}) EXPECT_EQ(AsciiLower(c), c) << c;
}

TEST(DosCharsTest, Strnicmp) {
  struct Case {
    const char* a;
    const char* b;
    size_t n;
    int sign;
  } cases[] = {
      {"ARCHIVE1.ZIP", "archive1.zip", 12, 0},
      {"ARCHIVE1.ZIP rest", "archive1.zip", 12, 0},  // only n characters count
      {"ABC", "ABCD", 4, -1},                        // ends early: differs
      {"ABC", "ABC", 10, 0},                         // ends together: agrees
      {"abd", "ABC", 3, 1},
      {"\xE9", "a", 1, 1},  // high bytes compare as unsigned
      {"x", "y", 0, 0},
  };
  for (const Case& c : cases) {
    int result = strnicmp(c.a, c.b, c.n);
    // Only the sign is compared, as the size of the difference varies: \xE9 against 'a' gives 233
    // - 65 = 168.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b << " " << c.n;
  }
  EXPECT_TRUE(SameIgnoringCase(".zip", ".ZIP"));
  EXPECT_FALSE(SameIgnoringCase(".zi", ".ZIP"));
  // \xDA is 'Z' with the top bit set, and must not match it.
  EXPECT_FALSE(SameIgnoringCase(".\xDAIP", ".zip"));
}

TEST(DosDateTest, FieldsOfPackedWords) {
  constexpr uint16_t date = PackDate(2024, 3, 15);
  EXPECT_EQ(date, (44u << 9) | (3u << 5) | 15u);
  EXPECT_EQ(DateYears(date), 44);
  EXPECT_EQ(DateMonth(date), 3);
  EXPECT_EQ(DateDay(date), 15);
  // The last date the word can hold: (127 << 9) | (12 << 5) | 31.
  EXPECT_EQ(PackDate(2107, 12, 31), 0xFF9F);
  constexpr uint16_t time = PackClockTime(23, 59, 59);
  // 59 / 2 is stored as 29, which reads back as 58.
  EXPECT_EQ(time, (23u << 11) | (59u << 5) | 29u);
  EXPECT_EQ(TimeHour(time), 23);
  EXPECT_EQ(TimeMinute(time), 59);
  EXPECT_EQ(TimeSecond(time), 58);  // two-second steps
}

}  // namespace
}  // namespace dos
