// The advertisement loader on arbitrary file bytes. The input is the file.
// The result is compared with the line-end rules applied independently: the
// loaded text is that normalisation (cut only where it no longer fits, and
// never inside a CR LF), and a normalised text holds no lone CR or LF.
#include <cstdint>
#include <cstring>
#include <string>

#include "quillmar/config.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

constexpr size_t kReadSize = 4096;

// CR LF, then the text before the first zero byte of the first 4096 bytes,
// with every lone CR and lone LF made CR LF (neighbours in the file decide).
std::string Normalised(const std::string& file) {
  std::string read = file.substr(0, kReadSize);
  std::string text = read.substr(0, read.find('\0'));
  std::string out = "\r\n";
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    bool lone_lf = ch == '\n' && (i == 0 || text[i - 1] != '\r');
    bool lone_cr = ch == '\r' && (i + 1 >= read.size() || read[i + 1] != '\n');
    out += (lone_lf || lone_cr) ? std::string("\r\n") : std::string(1, ch);
  }
  return out;
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar;
  using namespace quillmar::fuzz;
  TestWorld world;
  std::string file(reinterpret_cast<const char*>(data), size);
  world.host.AddFile("/BRAG.TXT", file);
  std::memset(world.options().BBSBrag, 'x',
              sizeof world.options().BBSBrag);  // a previous text, unterminated

  FUZZ_CHECK(GetCommentFromFile(world.context().errors, world.options(), "BRAG.TXT") == 1);
  FUZZ_CHECK(world.messages().empty());
  size_t length = strnlen(world.options().BBSBrag, sizeof world.options().BBSBrag);
  FUZZ_CHECK(length < sizeof world.options().BBSBrag);
  std::string loaded(world.options().BBSBrag, length);
  FUZZ_CHECK(LineEndsArePairs(loaded));

  std::string expected = Normalised(file);
  if (expected.size() < sizeof world.options().BBSBrag) {
    FUZZ_CHECK(loaded == expected);
  } else {
    // Too long: a prefix that ends on a whole character or CR LF.
    FUZZ_CHECK(expected.compare(0, loaded.size(), loaded) == 0);
    FUZZ_CHECK(loaded.size() + 2 >= sizeof world.options().BBSBrag - 1);
  }
  FUZZ_CHECK(world.host.open_files() == 0);

  // A failed load leaves no text behind.
  FUZZ_CHECK(GetCommentFromFile(world.context().errors, world.options(), "MISSING.TXT") == 0);
  FUZZ_CHECK(world.options().BBSBrag[0] == '\0');
  FUZZ_CHECK(world.messages().size() == 1 && world.messages()[0] == "Can't Open Ad file\n");
  return 0;
}
