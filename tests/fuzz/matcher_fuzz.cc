// The wildcard matcher and the pattern check on arbitrary pattern and text.
// Input: the pattern, a zero byte, the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "filmatch/filmatch.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

bool Holds(const std::string& s, const char* chars) {
  return s.find_first_of(chars) != std::string::npos;
}

void CheckPair(const std::string& p, const std::string& t) {
  int16_t code = 99;
  int valid = is_valid_pattern(p.c_str(), &code);
  FUZZ_CHECK(valid == 0 || valid == 1);
  FUZZ_CHECK(code >= PATTERN_EMPTY && code <= PATTERN_VALID);
  FUZZ_CHECK((valid == 1) == (code == PATTERN_VALID));
  FUZZ_CHECK(is_pattern(p.c_str()) == (Holds(p, "*?[") ? 1 : 0));

  int16_t result = matche(p.c_str(), t.c_str());
  FUZZ_CHECK(result >= MATCH_VALID && result <= MATCH_PATTERN);
  FUZZ_CHECK(match(p.c_str(), t.c_str()) == (result == MATCH_VALID ? 1 : 0));
  // Only a set can refuse a character as a set or be malformed.
  if (!Holds(p, "[")) FUZZ_CHECK(result != MATCH_RANGE && result != MATCH_PATTERN);
  // A pattern of literals matches exactly its own text.
  if (!Holds(p, "*?[")) FUZZ_CHECK((result == MATCH_VALID) == (p == t));
  // A pattern the check accepts is never reported malformed, unless a set
  // in it begins with '!' or '^': the check takes that for a member, the
  // matcher for the inversion, so the two read the rest of the set apart.
  if (valid == 1 && p.find("[!") == std::string::npos && p.find("[^") == std::string::npos) {
    FUZZ_CHECK(result != MATCH_PATTERN);
  }
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  InputReader input(data, size);
  std::string pattern = input.UntilZero(size);
  std::string text = input.UntilZero(size);
  CheckPair(pattern, text);

  // Every text matches '*', and a run of '?' as long as itself.
  FUZZ_CHECK(quillmar::matche("*", text.c_str()) == quillmar::MATCH_VALID);
  FUZZ_CHECK(quillmar::matche(std::string(text.size(), '?').c_str(), text.c_str()) ==
             quillmar::MATCH_VALID);
  // The text as a pattern matches itself when it holds no wildcard.
  CheckPair(text, text);
  return 0;
}
