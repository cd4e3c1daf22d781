#include "filmatch/filmatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillmar {
namespace {

struct Case {
  std::string pattern;
  std::string text;
  int16_t matche_result;
  int valid;
  int16_t code;
};

// Every documented edge case of the matcher, for matche and is_valid_pattern.
const std::vector<Case> kEdgeCases = {
    {"", "", 1, 1, 0},
    {"", "A", 2, 1, 0},
    {"*", "", 1, 1, 0},
    {"**", "", 3, 1, 0},
    {"?", "", 3, 1, 0},
    {"A*", "A", 1, 1, 0},
    {"A**", "A", 3, 1, 0},
    {"A**", "AB", 1, 1, 0},
    {"*.*", "README.", 1, 1, 0},
    {"*.*", ".", 1, 1, 0},
    {"*.*", "..", 1, 1, 0},
    {"*.*", "README", 3, 1, 0},
    {"*.ZIP", "A.ZIP", 1, 1, 0},
    {"*.ZIP", "A.ZIP.ZIP", 1, 1, 0},
    {"*.ZIP", "A.ZIPX", 3, 1, 0},
    {"[!A-C]*", "B1", 4, 1, 0},
    {"[^A-C]*", "D1", 1, 1, 0},
    {"[C-A]*", "B1", 1, 1, 0},
    {"[]", "A", 6, 0, -4},
    {"[!]", "A", 6, 1, 0},
    {"[A-]", "A", 6, 0, -2},
    {"[A", "A", 6, 0, -3},
    {"[A-B", "A", 6, 0, -3},
    {"[AB-]", "A", 1, 0, -2},
    {"[AB-]", "B", 6, 0, -2},
    {"[\\]]", "]", 1, 1, 0},
    {"[-A]", "-", 1, 1, 0},
    {"[\\-]", "-", 1, 1, 0},
    {"\\A", "\\A", 1, 1, 0},
    {"\\A", "A", 5, 1, 0},
    {"C:\\ZIPS\\*.ZIP", "C:\\ZIPS\\FOO.ZIP", 1, 1, 0},
    {"[a-\xE9]", "z", 4, 1, 0},
    {"[a-\xE9]", "\xF0", 1, 1, 0},
};

TEST(FilmatchTest, EdgeCaseTable) {
  for (const Case& c : kEdgeCases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(matche(c.pattern.c_str(), c.text.c_str()), c.matche_result);
    EXPECT_EQ(match(c.pattern.c_str(), c.text.c_str()), c.matche_result == 1 ? 1 : 0);
    int16_t code = 99;
    EXPECT_EQ(is_valid_pattern(c.pattern.c_str(), &code), c.valid);
    EXPECT_EQ(code, c.code);
  }
}

TEST(FilmatchTest, MoreMatches) {
  const std::vector<Case> cases = {
      // Sets: ranges, escapes as members and as range ends, '-' after a range.
      {"[A-C-E]", "-", 1, 1, 0},
      {"[A-C-E]", "E", 1, 1, 0},
      {"[A-C-E]", "D", 4, 1, 0},
      {"[\\!]", "!", 1, 1, 0},
      {"[\\\\]", "\\", 1, 1, 0},
      {"[A-\\]]", "B", 1, 1, 0},
      {"[!\\]]", "]", 4, 1, 0},
      {"[^]", "A", 6, 1, 0},
      {"[AB", "C", 6, 0, -3},
      {"[A\\", "A", 6, 0, -1},
      {"[A-\\", "B", 6, 0, -1},
      {"[\\", "A", 6, 0, -1},
      {"[", "A", 6, 0, -3},
      {"[A-B]", "", 3, 1, 0},
      // Case and bytes compare exactly; '\' and ']' outside a set are literals.
      {"A", "a", 5, 1, 0},
      {"]", "]", 1, 1, 0},
      {"*\\", "AB\\", 1, 1, 0},
      {"\\", "\\", 1, 1, 0},
      // Stars and question marks.
      {"?", "A", 1, 1, 0},
      {"??", "A", 3, 1, 0},
      {"A?", "AB", 1, 1, 0},
      {"*?", "", 3, 1, 0},
      {"*?", "A", 1, 1, 0},
      {"*?*", "A", 1, 1, 0},
      {"*??", "A", 3, 1, 0},
      {"A*B", "AXXB", 1, 1, 0},
      {"A*B", "AXXBC", 3, 1, 0},
      {"A*B*C", "ABXBYC", 1, 1, 0},
      {"*[0-9]", "A12", 1, 1, 0},
      {"*[0-9]X", "A1Y2X", 1, 1, 0},
      {"*[0-9]X", "A1Y2", 3, 1, 0},
      {"A", "AB", 2, 1, 0},
      {"AB", "A", 3, 1, 0},
      {"*X*YZ", "AXBXYZ", 1, 1, 0},
      {"*A*B", "AAB", 1, 1, 0},
      // A second star at the very end of the text is no empty run.
      {"*A**", "BA", 3, 1, 0},
      {"*A**", "AB", 1, 1, 0},
      // A malformed set met by a star's search is final.
      {"*[A", "BA", 6, 0, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(matche(c.pattern.c_str(), c.text.c_str()), c.matche_result);
    int16_t code = 99;
    EXPECT_EQ(is_valid_pattern(c.pattern.c_str(), &code), c.valid);
    EXPECT_EQ(code, c.code);
  }
}

TEST(FilmatchTest, IsPattern) {
  EXPECT_EQ(is_pattern(""), 0);
  EXPECT_EQ(is_pattern("C:\\ZIPS\\A.ZIP"), 0);
  EXPECT_EQ(is_pattern("A]\\B"), 0);
  EXPECT_EQ(is_pattern("A*"), 1);
  EXPECT_EQ(is_pattern("?"), 1);
  EXPECT_EQ(is_pattern("C:\\[AB]"), 1);
}

TEST(FilmatchTest, MatchIsOneOnlyForAWholeMatch) {
  EXPECT_EQ(match("*.ZIP", "A.ZIP"), 1);
  EXPECT_EQ(match("*.ZIP", "A.ZIPX"), 0);  // 3
  EXPECT_EQ(match("A", "AB"), 0);          // 2
  EXPECT_EQ(match("[B]", "A"), 0);         // 4
  EXPECT_EQ(match("B", "A"), 0);           // 5
  EXPECT_EQ(match("[A", "A"), 0);          // 6
}

TEST(FilmatchTest, MatcheAfterStar) {
  EXPECT_EQ(matche_after_star("*", ""), 1);
  EXPECT_EQ(matche_after_star("**", ""), 1);  // matche gives 3 here
  EXPECT_EQ(matche_after_star("*?", ""), 3);
  EXPECT_EQ(matche_after_star("*?B", "AB"), 1);
  EXPECT_EQ(matche_after_star("*B", "AAA"), 3);
  EXPECT_EQ(matche_after_star("*[B", "AB"), 6);
  EXPECT_EQ(matche_after_star("*.ZIP", "A.ZIP.ZIP"), 1);
}

// The matcher as the algorithm is written: one level of recursion per star.
// Used only on short patterns to check the loop in the library against it.
int16_t RefMatche(const char* p, const char* t);

int16_t RefAfterStar(const char* p, const char* t) {
  for (; *p == '*' || *p == '?'; ++p) {
    if (*p == '?' && *t++ == '\0') return 3;
  }
  if (*p == '\0') return 1;
  const char next = *p;
  int16_t result = 0;
  for (;; ++t) {
    if (*t == next || next == '[') result = RefMatche(p, t);
    if (*t == '\0') return 3;
    if (result == 1 || result == 3 || result == 6) return result;
  }
}

int16_t RefMatche(const char* p, const char* t) {
  for (; *p; ++p, ++t) {
    if (!*t) return (p[0] == '*' && p[1] == '\0') ? 1 : 3;
    if (*p == '*') return RefAfterStar(p, t);
    if (*p == '?') continue;
    if (*p != '[') {
      if (*p != *t) return 5;
      continue;
    }
    ++p;
    bool invert = *p == '!' || *p == '^';
    if (invert) ++p;
    if (*p == ']') return 6;
    bool member = false;
    while (*p != ']') {
      if (*p == '\\') ++p;
      signed char lo = static_cast<signed char>(*p);
      if (!*p) return 6;
      signed char hi = lo;
      if (*++p == '-') {
        ++p;
        if (!*p || *p == ']') return 6;
        if (*p == '\\' && !*++p) return 6;
        hi = static_cast<signed char>(*p++);
      }
      if (lo > hi) std::swap(lo, hi);
      signed char c = static_cast<signed char>(*t);
      if (c >= lo && c <= hi) {
        member = true;
        break;
      }
    }
    if (invert == member) return 4;
    if (member) {
      while (*p != ']') {
        if (!*p) return 6;
        if (*p == '\\' && !*++p) return 6;
        ++p;
      }
    }
  }
  return *t ? 2 : 1;
}

// Random short patterns and texts over the characters that matter: the loop
// must give the same result as the recursive algorithm for every one.
TEST(FilmatchTest, AgreesWithRecursiveAlgorithm) {
  const std::string pattern_chars = "AB**?[]!^-\\";
  const std::string text_chars = "AB-]\\!^[";
  std::mt19937 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    std::string p, t;
    int plen = random() % 9, tlen = random() % 7;
    for (int j = 0; j < plen; ++j) p += pattern_chars[random() % pattern_chars.size()];
    for (int j = 0; j < tlen; ++j) t += text_chars[random() % text_chars.size()];
    ASSERT_EQ(matche(p.c_str(), t.c_str()), RefMatche(p.c_str(), t.c_str()))
        << "pattern '" << p << "' text '" << t << "'";
    std::string star_p = "*" + p;
    ASSERT_EQ(matche_after_star(star_p.c_str(), t.c_str()), RefAfterStar(star_p.c_str(), t.c_str()))
        << "pattern '" << star_p << "' text '" << t << "'";
  }
}

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Patterns come from the command line and may hold any number of stars; the
// matcher keeps no stack per star, so these neither overflow nor take long.
// (One level of recursion per star overflows an 8 MiB stack at a million.)
TEST(FilmatchTest, HundredThousandStars) {
  const std::string text = std::string(100000, 'A');
  EXPECT_EQ(matche(Repeat("*A", 100000).c_str(), text.c_str()), 1);
  EXPECT_EQ(matche(Repeat("*A", 100000).c_str(), (text + "B").c_str()), 3);
  EXPECT_EQ(matche((Repeat("*A", 100000) + "B").c_str(), text.c_str()), 3);
  EXPECT_EQ(matche((Repeat("*A", 100001)).c_str(), text.c_str()), 3);
  EXPECT_EQ(matche((std::string(100000, '*') + "B").c_str(), text.c_str()), 3);
  EXPECT_EQ(matche((std::string(100000, '*') + "A").c_str(), text.c_str()), 1);
  EXPECT_EQ(matche(Repeat("*?", 100000).c_str(), text.c_str()), 1);
  EXPECT_EQ(matche(Repeat("*[A-B]", 50000).c_str(), text.c_str()), 1);
  int16_t code = 99;
  EXPECT_EQ(is_valid_pattern(Repeat("*[A-B]", 50000).c_str(), &code), 1);

  const std::string million(1000000, 'A');
  EXPECT_EQ(matche(Repeat("*A", 1000000).c_str(), million.c_str()), 1);
  EXPECT_EQ(matche((Repeat("*A", 1000000) + "B").c_str(), million.c_str()), 3);
}

// Many stars that each have to search: the results must come out of the
// polynomial search (the recursive one without the early end would take
// exponential time here).
TEST(FilmatchTest, ManyStarsWithSearching) {
  const std::string text = std::string(2000, 'A');
  EXPECT_EQ(matche((Repeat("*A", 1000) + "*B").c_str(), text.c_str()), 3);
  EXPECT_EQ(matche((Repeat("*AA", 500) + "B").c_str(), (text + "B").c_str()), 1);
  EXPECT_EQ(matche(("*" + std::string(100, 'A') + "B").c_str(), text.c_str()), 3);
}

}  // namespace
}  // namespace quillmar
