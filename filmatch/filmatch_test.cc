/*
 * Checks the wildcard matcher against tables of expected results, against a recursive reference
 * matcher on random input, and on very long patterns. A table row holds the outcome of both matche
 * and is_valid_pattern, since the two can judge the same malformed set differently. RefMatche and
 * RefAfterStar call each other and answer with the plain numbers of MatchResult, so their results
 * compare directly with the library's. The long patterns run through the library alone, and their
 * results follow from counting characters.
 */
#include "filmatch/filmatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// One pattern and text with the outcomes of both functions, which are independent. "[AB-]" matches
// "A" because matche stops reading members at the first hit, yet is_valid_pattern reports the
// unfinished range. "[!]" is the reverse: malformed to matche, valid to is_valid_pattern.
struct Case {
  std::string pattern;
  std::string text;
  MatchResult matche_result;
  int valid;
  PatternError code;
};

// Every documented edge case of the matcher, for matche and is_valid_pattern.
const std::vector<Case> kEdgeCases = {
    {"", "", MATCH_VALID, 1, PATTERN_VALID},
    {"", "A", MATCH_END, 1, PATTERN_VALID},
    {"*", "", MATCH_VALID, 1, PATTERN_VALID},
    {"**", "", MATCH_ABORT, 1, PATTERN_VALID},
    {"?", "", MATCH_ABORT, 1, PATTERN_VALID},
    {"A*", "A", MATCH_VALID, 1, PATTERN_VALID},
    {"A**", "A", MATCH_ABORT, 1, PATTERN_VALID},
    {"A**", "AB", MATCH_VALID, 1, PATTERN_VALID},
    {"*.*", "README.", MATCH_VALID, 1, PATTERN_VALID},
    {"*.*", ".", MATCH_VALID, 1, PATTERN_VALID},
    {"*.*", "..", MATCH_VALID, 1, PATTERN_VALID},
    {"*.*", "README", MATCH_ABORT, 1, PATTERN_VALID},
    {"*.ZIP", "A.ZIP", MATCH_VALID, 1, PATTERN_VALID},
    {"*.ZIP", "A.ZIP.ZIP", MATCH_VALID, 1, PATTERN_VALID},
    {"*.ZIP", "A.ZIPX", MATCH_ABORT, 1, PATTERN_VALID},
    {"[!A-C]*", "B1", MATCH_RANGE, 1, PATTERN_VALID},
    {"[^A-C]*", "D1", MATCH_VALID, 1, PATTERN_VALID},
    {"[C-A]*", "B1", MATCH_VALID, 1, PATTERN_VALID},
    {"[]", "A", MATCH_PATTERN, 0, PATTERN_EMPTY},
    {"[!]", "A", MATCH_PATTERN, 1, PATTERN_VALID},
    {"[A-]", "A", MATCH_PATTERN, 0, PATTERN_RANGE},
    {"[A", "A", MATCH_PATTERN, 0, PATTERN_CLOSE},
    {"[A-B", "A", MATCH_PATTERN, 0, PATTERN_CLOSE},
    {"[AB-]", "A", MATCH_VALID, 0, PATTERN_RANGE},
    {"[AB-]", "B", MATCH_PATTERN, 0, PATTERN_RANGE},
    {"[\\]]", "]", MATCH_VALID, 1, PATTERN_VALID},
    {"[-A]", "-", MATCH_VALID, 1, PATTERN_VALID},
    {"[\\-]", "-", MATCH_VALID, 1, PATTERN_VALID},
    {"\\A", "\\A", MATCH_VALID, 1, PATTERN_VALID},
    {"\\A", "A", MATCH_LITERAL, 1, PATTERN_VALID},
    {"C:\\ZIPS\\*.ZIP", "C:\\ZIPS\\FOO.ZIP", MATCH_VALID, 1, PATTERN_VALID},
    {"[a-\xE9]", "z", MATCH_RANGE, 1, PATTERN_VALID},
    {"[a-\xE9]", "\xF0", MATCH_VALID, 1, PATTERN_VALID},
};

TEST(FilmatchTest, EdgeCaseTable) {
  for (const Case& c : kEdgeCases) {
    SCOPED_TRACE("pattern '" + c.pattern + "' text '" + c.text + "'");
    EXPECT_EQ(matche(c.pattern.c_str(), c.text.c_str()), c.matche_result);
    EXPECT_EQ(match(c.pattern.c_str(), c.text.c_str()), c.matche_result == MATCH_VALID ? 1 : 0);
    // 99 is no PatternError, so a row expecting PATTERN_VALID passes only if the function stores
    // the code itself.
    int16_t code = 99;
    EXPECT_EQ(is_valid_pattern(c.pattern.c_str(), &code), c.valid);
    EXPECT_EQ(code, c.code);
  }
}

TEST(FilmatchTest, MoreMatches) {
  // In "[A-C-E]" the '-' after the range A-C stands where a new member starts, so it is a member
  // itself, and so is E. D belongs to none of the three.
  const std::vector<Case> cases = {
      // Sets: ranges, escapes as members and as range ends, '-' after a range.
      {"[A-C-E]", "-", MATCH_VALID, 1, PATTERN_VALID},
      {"[A-C-E]", "E", MATCH_VALID, 1, PATTERN_VALID},
      {"[A-C-E]", "D", MATCH_RANGE, 1, PATTERN_VALID},
      {"[\\!]", "!", MATCH_VALID, 1, PATTERN_VALID},
      {"[\\\\]", "\\", MATCH_VALID, 1, PATTERN_VALID},
      {"[A-\\]]", "B", MATCH_VALID, 1, PATTERN_VALID},
      {"[!\\]]", "]", MATCH_RANGE, 1, PATTERN_VALID},
      {"[^]", "A", MATCH_PATTERN, 1, PATTERN_VALID},
      {"[AB", "C", MATCH_PATTERN, 0, PATTERN_CLOSE},
      {"[A\\", "A", MATCH_PATTERN, 0, PATTERN_ESC},
      {"[A-\\", "B", MATCH_PATTERN, 0, PATTERN_ESC},
      {"[\\", "A", MATCH_PATTERN, 0, PATTERN_ESC},
      {"[", "A", MATCH_PATTERN, 0, PATTERN_CLOSE},
      {"[A-B]", "", MATCH_ABORT, 1, PATTERN_VALID},
      // Case and bytes compare exactly; '\' and ']' outside a set are literals.
      {"A", "a", MATCH_LITERAL, 1, PATTERN_VALID},
      {"]", "]", MATCH_VALID, 1, PATTERN_VALID},
      {"*\\", "AB\\", MATCH_VALID, 1, PATTERN_VALID},
      {"\\", "\\", MATCH_VALID, 1, PATTERN_VALID},
      // Stars and question marks.
      {"?", "A", MATCH_VALID, 1, PATTERN_VALID},
      {"??", "A", MATCH_ABORT, 1, PATTERN_VALID},
      {"A?", "AB", MATCH_VALID, 1, PATTERN_VALID},
      {"*?", "", MATCH_ABORT, 1, PATTERN_VALID},
      {"*?", "A", MATCH_VALID, 1, PATTERN_VALID},
      {"*?*", "A", MATCH_VALID, 1, PATTERN_VALID},
      {"*??", "A", MATCH_ABORT, 1, PATTERN_VALID},
      {"A*B", "AXXB", MATCH_VALID, 1, PATTERN_VALID},
      {"A*B", "AXXBC", MATCH_ABORT, 1, PATTERN_VALID},
      {"A*B*C", "ABXBYC", MATCH_VALID, 1, PATTERN_VALID},
      {"*[0-9]", "A12", MATCH_VALID, 1, PATTERN_VALID},
      {"*[0-9]X", "A1Y2X", MATCH_VALID, 1, PATTERN_VALID},
      {"*[0-9]X", "A1Y2", MATCH_ABORT, 1, PATTERN_VALID},
      {"A", "AB", MATCH_END, 1, PATTERN_VALID},
      {"AB", "A", MATCH_ABORT, 1, PATTERN_VALID},
      {"*X*YZ", "AXBXYZ", MATCH_VALID, 1, PATTERN_VALID},
      {"*A*B", "AAB", MATCH_VALID, 1, PATTERN_VALID},
      // A second star at the very end of the text is no empty run.
      {"*A**", "BA", MATCH_ABORT, 1, PATTERN_VALID},
      {"*A**", "AB", MATCH_VALID, 1, PATTERN_VALID},
      // A malformed set met by a star's search is final.
      {"*[A", "BA", MATCH_PATTERN, 0, PATTERN_CLOSE},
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
  // The backslash outside a set escapes nothing, so the '[' after it still counts.
  EXPECT_EQ(is_pattern("C:\\[AB]"), 1);
}

TEST(FilmatchTest, MatchIsOneOnlyForAWholeMatch) {
  EXPECT_EQ(match("*.ZIP", "A.ZIP"), 1);
  EXPECT_EQ(match("*.ZIP", "A.ZIPX"), 0);  // MATCH_ABORT
  EXPECT_EQ(match("A", "AB"), 0);          // MATCH_END
  EXPECT_EQ(match("[B]", "A"), 0);         // MATCH_RANGE
  EXPECT_EQ(match("B", "A"), 0);           // MATCH_LITERAL
  EXPECT_EQ(match("[A", "A"), 0);          // MATCH_PATTERN
}

// Entering at the star skips matche's test for the end of the text, which accepts only a single
// final '*'. A run of stars therefore matches empty text here, while a '?' in the run still needs
// a character.
TEST(FilmatchTest, MatcheAfterStar) {
  EXPECT_EQ(matche_after_star("*", ""), MATCH_VALID);
  EXPECT_EQ(matche_after_star("**", ""), MATCH_VALID);  // matche gives MATCH_ABORT here
  EXPECT_EQ(matche_after_star("*?", ""), MATCH_ABORT);
  EXPECT_EQ(matche_after_star("*?B", "AB"), MATCH_VALID);
  EXPECT_EQ(matche_after_star("*B", "AAA"), MATCH_ABORT);
  EXPECT_EQ(matche_after_star("*[B", "AB"), MATCH_PATTERN);
  EXPECT_EQ(matche_after_star("*.ZIP", "A.ZIP.ZIP"), MATCH_VALID);
}

// The matcher as the algorithm is written: one level of recursion per star.
// Used only on short patterns to check the loop in the library against it.
int16_t RefMatche(const char* p, const char* t);

int16_t RefAfterStar(const char* p, const char* t) {
  for (; *p == '*' || *p == '?'; ++p) {
    // Each '?' in the run takes one character, wherever it stands among the stars, so "*?" and
    // "?*" ask for the same minimum of text.
    if (*p == '?' && *t++ == '\0') return 3;
  }
  if (*p == '\0') return 1;
  const char next = *p;
  // 0 is no match result, so positions skipped before the first try do not end the search.
  int16_t result = 0;
  for (;; ++t) {
    // A literal is tried only where the text has that same character; a set may accept anything,
    // so it is tried at each position.
    if (*t == next || next == '[') result = RefMatche(p, t);
    if (*t == '\0') return 3;
    // After 2, 4 or 5 the star moves on by one character. Only 1, 3 and 6 are returned, so the
    // result of an inner star also ends the search of each star around it.
    if (result == 1 || result == 3 || result == 6) return result;
  }
}

int16_t RefMatche(const char* p, const char* t) {
  for (; *p; ++p, ++t) {
    // At the end of the text a single '*' as the last pattern character still matches; "**" does
    // not and gives 3.
    if (!*t) return (p[0] == '*' && p[1] == '\0') ? 1 : 3;
    // The star takes over the whole rest of the pattern, so this call never resumes after it.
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
      // An escaped character is taken as a plain member, even ']' or '-'. The zero test two lines
      // down catches both a pattern that ends after the backslash and a set that is not closed.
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
      // Ends may come in either order, and they compare as signed bytes. For "[a-\xE9]" they are
      // 97 and -23, so the range is -23 to 97: 'z' (122) is outside it and 0xF0 (-16) inside.
      if (lo > hi) std::swap(lo, hi);
      signed char c = static_cast<signed char>(*t);
      if (c >= lo && c <= hi) {
        member = true;
        break;
      }
    }
    // Rejects a plain set without a hit and an inverted set with one. This comes before the search
    // for the closing ']', so "[!A" gives 4 for "A" but 6 for "B".
    if (invert == member) return 4;
    // Only a plain set with a hit gets here with members unread. Without a hit the loop above has
    // already stopped at the ']'.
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
  // '*' is listed twice to make it twice as likely as the other characters, since stars are where
  // the loop and the recursion differ.
  const std::string pattern_chars = "AB**?[]!^-\\";
  const std::string text_chars = "AB-]\\!^[";
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    std::string p, t;
    // Patterns have 0 to 8 characters and texts 0 to 6, so empty ones are covered too.
    int plen = random() % 9, tlen = random() % 7;
    for (int j = 0; j < plen; ++j) p += pattern_chars[random() % pattern_chars.size()];
    for (int j = 0; j < tlen; ++j) t += text_chars[random() % text_chars.size()];
    ASSERT_EQ(matche(p.c_str(), t.c_str()), RefMatche(p.c_str(), t.c_str()))
        << "pattern '" << p << "' text '" << t << "'";
    // matche_after_star needs a pattern that begins at a '*', which a random one seldom does.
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
  EXPECT_EQ(matche(Repeat("*A", 100000).c_str(), text.c_str()), MATCH_VALID);
  // The last star's A leaves the "B" over, which is only 2 for that star. It moves on, finds no
  // further A and ends with 3.
  EXPECT_EQ(matche(Repeat("*A", 100000).c_str(), (text + "B").c_str()), MATCH_ABORT);
  EXPECT_EQ(matche((Repeat("*A", 100000) + "B").c_str(), text.c_str()), MATCH_ABORT);
  EXPECT_EQ(matche((Repeat("*A", 100001)).c_str(), text.c_str()), MATCH_ABORT);
  EXPECT_EQ(matche((std::string(100000, '*') + "B").c_str(), text.c_str()), MATCH_ABORT);
  EXPECT_EQ(matche((std::string(100000, '*') + "A").c_str(), text.c_str()), MATCH_VALID);
  // The stars and question marks form one single run, whose 100000 '?' take exactly the whole
  // text.
  EXPECT_EQ(matche(Repeat("*?", 100000).c_str(), text.c_str()), MATCH_VALID);
  // The first 49999 sets take one character each; the last star then moves on until its set takes
  // the final character.
  EXPECT_EQ(matche(Repeat("*[A-B]", 50000).c_str(), text.c_str()), MATCH_VALID);
  int16_t code = 99;
  EXPECT_EQ(is_valid_pattern(Repeat("*[A-B]", 50000).c_str(), &code), 1);

  const std::string million(1000000, 'A');
  EXPECT_EQ(matche(Repeat("*A", 1000000).c_str(), million.c_str()), MATCH_VALID);
  EXPECT_EQ(matche((Repeat("*A", 1000000) + "B").c_str(), million.c_str()), MATCH_ABORT);
}

// Many stars that each have to search: the results must come out of the
// polynomial search (the recursive one without the early end would take
// exponential time here).
TEST(FilmatchTest, ManyStarsWithSearching) {
  const std::string text = std::string(2000, 'A');
  EXPECT_EQ(matche((Repeat("*A", 1000) + "*B").c_str(), text.c_str()), MATCH_ABORT);
  // The first 499 pairs take 998 characters. The last star then tries "AAB" from there on and
  // succeeds at offset 1998, just before the B.
  EXPECT_EQ(matche((Repeat("*AA", 500) + "B").c_str(), (text + "B").c_str()), MATCH_VALID);
  // Offsets 0 to 1899 each match 100 A's and then fail on the B; at 1900 the text runs out, which
  // is final.
  EXPECT_EQ(matche(("*" + std::string(100, 'A') + "B").c_str(), text.c_str()), MATCH_ABORT);
}

}  // namespace
}  // namespace quillmar
