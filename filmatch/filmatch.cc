#include "filmatch/filmatch.h"

namespace quillmar {

namespace {

// Range ends compare as signed 8-bit values: bytes 0x80-0xFF lie below 0x00.
signed char Signed(char c) { return static_cast<signed char>(c); }

// Tests the text character `c` against the set that starts at `*pp` (a '[').
// On acceptance leaves `*pp` at the set's closing ']' and returns MATCH_VALID;
// otherwise returns MATCH_RANGE or MATCH_PATTERN.
int16_t MatchSet(const char** pp, char c) {
  const char* p = *pp + 1;
  bool invert = false;
  if (*p == '!' || *p == '^') {
    invert = true;
    ++p;
  }
  if (*p == ']') return MATCH_PATTERN;

  bool member_match = false;
  while (*p != ']') {
    if (*p == '\\') ++p;
    signed char range_start = Signed(*p);
    if (*p == '\0') return MATCH_PATTERN;
    signed char range_end = range_start;
    if (*++p == '-') {
      ++p;
      if (*p == '\0' || *p == ']') return MATCH_PATTERN;
      if (*p == '\\') {
        ++p;
        if (*p == '\0') return MATCH_PATTERN;
      }
      range_end = Signed(*p);
      ++p;
    }
    signed char low = range_start < range_end ? range_start : range_end;
    signed char high = range_start < range_end ? range_end : range_start;
    if (Signed(c) >= low && Signed(c) <= high) {
      member_match = true;
      break;
    }
  }
  if (invert == member_match) return MATCH_RANGE;

  // The rest of a set after its matching member is only searched for the
  // closing ']'; a malformed range there goes unnoticed.
  if (member_match) {
    while (*p != ']') {
      if (*p == '\0') return MATCH_PATTERN;
      if (*p == '\\') {
        ++p;
        if (*p == '\0') return MATCH_PATTERN;
      }
      ++p;
    }
  }
  *pp = p;
  return MATCH_VALID;
}

// Not a match result: the scan stopped at a '*' that the text can still reach.
constexpr int16_t kAtStar = 0;

// Matches pattern against text element by element up to the next '*'.
// Returns a match result, or kAtStar with `*pp` at the '*' and `*tp` at the
// text it is to take from.
int16_t ScanToStar(const char** pp, const char** tp) {
  const char* p = *pp;
  const char* t = *tp;
  for (; *p != '\0'; ++p, ++t) {
    if (*t == '\0') return (p[0] == '*' && p[1] == '\0') ? MATCH_VALID : MATCH_ABORT;
    switch (*p) {
      case '*':
        *pp = p;
        *tp = t;
        return kAtStar;
      case '?':
        break;
      case '[': {
        int16_t result = MatchSet(&p, *t);
        if (result != MATCH_VALID) return result;
        break;
      }
      default:
        if (*p != *t) return MATCH_LITERAL;
        break;
    }
  }
  return *t == '\0' ? MATCH_VALID : MATCH_END;
}

// The matcher as a loop rather than one level of recursion per star.
//
// A star tries the rest of the pattern at each text position in turn. Any
// nested star ends with a final result (1, 3 or 6), and that result ends every
// enclosing star's search too, so an outer star never resumes once an inner
// one has been reached. Only the innermost star reached so far can therefore
// take another position: it is the one resume point kept, and each star tries
// each text position at most once.
int16_t Run(const char* p, const char* t, bool at_star) {
  const char* star_rest = nullptr;  // pattern after the innermost star's run
  for (;;) {
    if (!at_star) {
      int16_t result = ScanToStar(&p, &t);
      if (result == kAtStar) {
        at_star = true;
      } else if (result == MATCH_VALID || result == MATCH_ABORT || result == MATCH_PATTERN ||
                 star_rest == nullptr) {
        return result;
      } else {
        // 2, 4 or 5 at the innermost star's candidate position `t` (never the
        // end of the text): that star moves on by one text character.
        ++t;
      }
    }
    if (at_star) {
      // A new star: pass over its run of '*' and '?', each '?' taking one
      // text character.
      for (; *p == '*' || *p == '?'; ++p) {
        if (*p == '?' && *t++ == '\0') return MATCH_ABORT;
      }
      if (*p == '\0') return MATCH_VALID;
      star_rest = p;
      at_star = false;
    }
    // The next candidate position: one whose character equals the character
    // after the run (a set may accept any). The end of the text ends the search.
    const char next = *star_rest;
    while (*t != '\0' && next != '[' && *t != next) ++t;
    if (*t == '\0') return MATCH_ABORT;
    p = star_rest;
  }
}

}  // namespace

int is_pattern(const char* p) {
  for (; *p != '\0'; ++p) {
    if (*p == '*' || *p == '?' || *p == '[') return 1;
  }
  return 0;
}

int is_valid_pattern(const char* p, int16_t* error_type) {
  *error_type = PATTERN_VALID;
  auto fail = [error_type](PatternError code) {
    *error_type = code;
    return 0;
  };
  while (*p != '\0') {
    if (*p != '[') {
      ++p;
      continue;
    }
    ++p;
    if (*p == ']') return fail(PATTERN_EMPTY);
    if (*p == '\0') return fail(PATTERN_CLOSE);
    while (*p != ']') {
      if (*p == '\\') {
        ++p;
        if (*p == '\0') return fail(PATTERN_ESC);
      }
      ++p;
      if (*p == '\0') return fail(PATTERN_CLOSE);
      if (*p == '-') {
        ++p;
        if (*p == '\0' || *p == ']') return fail(PATTERN_RANGE);
        if (*p == '\\') {
          ++p;
          if (*p == '\0') return fail(PATTERN_ESC);
        }
        ++p;
        if (*p == '\0') return fail(PATTERN_CLOSE);
      }
    }
    ++p;  // the closing ']'
  }
  return 1;
}

int16_t matche(const char* p, const char* t) { return Run(p, t, false); }

int16_t matche_after_star(const char* p, const char* t) { return Run(p, t, true); }

int match(const char* p, const char* t) { return matche(p, t) == MATCH_VALID ? 1 : 0; }

}  // namespace quillmar
