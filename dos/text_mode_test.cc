#include "dos/text_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

TEST(CopyTextTest, DropsCrAndEndsAtCtrlZ) {
  struct Case {
    std::string raw;
    size_t limit;
    bool to_line_end;
    std::string text;
    size_t consumed;
    bool ended;
  };
  const Case cases[] = {
      {"ab\r\ncd", 100, false, "ab\ncd", 6, false},
      {"ab\r\ncd", 100, true, "ab\n", 4, false},
      {"\r\r\r", 100, true, "", 3, false},
      {"ab\x1a"
       "cd",
       100, false, "ab", 2, true},
      {"\x1a", 100, false, "", 0, true},
      {"abcdef", 3, false, "abc", 3, false},
      {"a\rb\rc\rd", 3, false, "abc", 5, false},
      {"ab\n", 3, true, "ab\n", 3, false},
      {std::string("a\0b", 3), 100, true, std::string("a\0b", 3), 3, false},
      {"", 100, true, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out(c.raw.size(), '#');
    TextCopy copy = CopyText(c.raw.data(), c.raw.size(), out.data(), c.limit, c.to_line_end);
    EXPECT_EQ(out.substr(0, copy.kept), c.text);
    EXPECT_EQ(copy.consumed, c.consumed);
    EXPECT_EQ(copy.ended, c.ended);
  }
}

TEST(CopyTextTest, InPlace) {
  std::string bytes = "one\r\ntwo\r\n\x1athree";
  TextCopy copy = CopyText(bytes.data(), bytes.size(), bytes.data(), bytes.size(), false);
  EXPECT_EQ(bytes.substr(0, copy.kept), "one\ntwo\n");
  EXPECT_TRUE(copy.ended);
}

}  // namespace
}  // namespace dos
