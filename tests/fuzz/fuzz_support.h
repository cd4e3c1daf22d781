// What every fuzz target shares besides the test world (one per input): a
// reader that cuts the input into parts, and a check that stops the run with
// a clear line.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H_
#define TESTS_FUZZ_FUZZ_SUPPORT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runstate/listing_records.h"
#include "tests/test_world.h"

// A property that must hold for every input. A failure aborts, so libFuzzer
// keeps the input as a crash and the replay run fails.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace quillmar::fuzz {

// The heading LoadConfiguration sets.
constexpr char kPreamble[] = "\r\n PCBoard File Description:\r\n\r\n";

// Cuts an input into parts: single bytes, parts ended by a zero byte (or the
// end), and the rest.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  uint8_t Byte() { return pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[pos_++]) : 0; }
  // The bytes up to the next zero byte (which is passed over), at most `limit`.
  std::string UntilZero(size_t limit) {
    size_t end = bytes_.find('\0', pos_);
    if (end == std::string_view::npos) end = bytes_.size();
    std::string part(bytes_.substr(pos_, std::min(end - pos_, limit)));
    pos_ = std::min(bytes_.size(), end + 1);
    return part;
  }
  std::string Rest() {
    std::string rest(bytes_.substr(pos_));
    pos_ = bytes_.size();
    return rest;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// True when every CR is followed by an LF and every LF follows a CR.
inline bool LineEndsArePairs(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace quillmar::fuzz

#endif  // TESTS_FUZZ_FUZZ_SUPPORT_H_
