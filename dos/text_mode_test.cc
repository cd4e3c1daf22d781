/*
 * Checks the text copy and the line splitter against tables of raw bytes and expected results.
 * CopyText is called directly, once with its output over its own input. TakeLine runs through the
 * helper Lines, which plays a file reader: it feeds the raw bytes in chunks and carries an
 * unfinished line from one chunk to the next.
 */
#include "dos/text_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
  // With a limit of 3, "a\rb\rc\rd" uses 5 raw bytes: the copy stops as soon as c is kept, so the
  // CR after it is not consumed.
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
    // As long as the raw text, which is enough even for a limit of 100, since each byte kept uses
    // up a raw byte.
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

// The lines TakeLine gives for `raw` read `chunk` bytes at a time into a
// buffer of `capacity` bytes, as a reader of a file takes them.
std::vector<std::string> Lines(const std::string& raw, size_t chunk, size_t capacity, bool text) {
  // The capacity must be at least 2. With 1, each step would be complete without consuming
  // anything, and the loop would not end.
  std::vector<std::string> lines;
  std::string line(capacity, '#');
  size_t length = 0;
  for (size_t read = 0; read < raw.size();) {
    const size_t end = std::min(raw.size(), read + chunk);
    while (read < end) {
      LineStep step = TakeLine(raw.data() + read, end - read, line.data(), &length, capacity, text);
      read += step.consumed;
      // A line is given out as soon as its LF is kept, so a carried-over part never ends in one
      // and the last byte alone tells whether this step kept it.
      EXPECT_EQ(step.newline, length > 0 && line[length - 1] == '\n');
      if (step.ended) {
        // Ends the outer loop too, so chunks after the Ctrl-Z are not read.
        read = raw.size();
        break;
      }
      if (step.complete) {
        lines.push_back(line.substr(0, length));
        length = 0;
      }
    }
  }
  // Data that ends without a LF still gives its last, partial line.
  if (length > 0) lines.push_back(line.substr(0, length));
  return lines;
}

TEST(TakeLineTest, TakesLinesAsFgetsGivesThem) {
  struct Case {
    std::string raw;
    size_t capacity;
    bool text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab\r\ncd\n", 181, true, {"ab\n", "cd\n"}},
      {"ab\r\ncd", 181, false, {"ab\r\n", "cd"}},
      {"a\rb\r\n", 181, true, {"ab\n"}},
      // capacity - 1 bytes at most, the LF among them.
      {"abcdef\nxyz\n", 4, true, {"abc", "def", "\n", "xyz", "\n"}},
      {"abc\r\nd", 4, false, {"abc", "\r\n", "d"}},
      {"ab\x1a"
       "cd\n",
       181,
       true,
       {"ab"}},
      {"ab\x1a"
       "cd\n",
       181,
       false,
       {"ab\x1a"
        "cd\n"}},
      {std::string("a\0b\n", 4), 181, true, {std::string("a\0b\n", 4)}},
  };
  for (const Case& c : cases) {
    // One byte at a time puts CR and LF in separate calls; 100 holds each case whole. The lines
    // must not depend on the chunk size.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{100}}) {
      SCOPED_TRACE(c.raw + " in chunks of " + std::to_string(chunk));
      EXPECT_EQ(Lines(c.raw, chunk, c.capacity, c.text), c.lines);
    }
  }
}

// A buffer already full takes nothing more: the caller gives the line out.
TEST(TakeLineTest, AFullBufferIsComplete) {
  char line[4] = {'a', 'b', 'c', '#'};
  size_t length = 3;
  LineStep step = TakeLine("de\n", 3, line, &length, 4, true);
  EXPECT_TRUE(step.complete);
  EXPECT_FALSE(step.newline);
  EXPECT_EQ(step.consumed, 0u);
  EXPECT_EQ(length, 3u);
}

}  // namespace
}  // namespace dos
