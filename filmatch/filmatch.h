// Wildcard patterns: '*', '?', sets with ranges, inversion and escapes, and
// literal bytes, compared exactly. No state is kept between calls.
#ifndef FILMATCH_FILMATCH_H_
#define FILMATCH_FILMATCH_H_

#include <cstdint>

namespace quillmar {

// Match results of matche and matche_after_star.
enum MatchResult : int16_t {
  MATCH_VALID = 1,    // the whole text matches the whole pattern
  MATCH_END = 2,      // the pattern ended while text was left
  MATCH_ABORT = 3,    // the text ended while pattern was left
  MATCH_RANGE = 4,    // a set did not accept the text character
  MATCH_LITERAL = 5,  // a literal differed
  MATCH_PATTERN = 6,  // the pattern is malformed
};

// Validity codes of is_valid_pattern.
enum PatternError : int16_t {
  PATTERN_VALID = 0,
  PATTERN_ESC = -1,    // escape at the end of the pattern inside a set
  PATTERN_RANGE = -2,  // a range without an end
  PATTERN_CLOSE = -3,  // a set not closed
  PATTERN_EMPTY = -4,  // '[]'
};

// 1 when `p` holds '*', '?' or '[' anywhere, else 0.
int is_pattern(const char* p);
// 1 when `p` is valid (error_type 0), else 0 with error_type -1 to -4.
int is_valid_pattern(const char* p, int16_t* error_type);
// Match result 1 to 6.
int16_t matche(const char* p, const char* t);
// With `p` at a '*': 1, 3 or 6.
int16_t matche_after_star(const char* p, const char* t);
// 1 when matche gives 1, else 0.
int match(const char* p, const char* t);

}  // namespace quillmar

#endif  // FILMATCH_FILMATCH_H_
