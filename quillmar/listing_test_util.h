// Helpers for the listing readers' tests: a scratch directory that is the
// current directory while it lives, and how a report prints.
#ifndef QUILLMAR_LISTING_TEST_UTIL_H_
#define QUILLMAR_LISTING_TEST_UTIL_H_

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "testhost/scoped_temp_dir.h"
#include "tests/test_world.h"

namespace quillmar {

// An entry line: name in 13 columns, size in 8, two blanks, the date (its
// dashes at offsets 25 and 28), a blank, then the description from offset 32.
inline std::string Entry(const std::string& name, const std::string& text) {
  std::string line = name;
  line.resize(13, ' ');
  return line + "    1234  01-02-91 " + text;
}

// A continuation line: 31 blanks, '|', then the text.
inline std::string More(const std::string& text) { return std::string(31, ' ') + "|" + text; }

// A fresh directory that is the current directory while it lives.
class ScratchDir {
 public:
  ScratchDir() : cwd_(dir_.path()) {}

  const std::string& path() const { return dir_.path(); }
  // Writes `bytes` to `name` (relative), creating the directories it needs.
  void Write(const std::string& name, const std::string& bytes) const {
    dir_.WriteFile(name, bytes);
  }
  std::string Read(const std::string& name) const { return dir_.ReadFile(name); }

 private:
  dos::ScopedTempDir dir_;
  dos::ScopedCwd cwd_;
};

// A report prints with the description text that Comment held at that
// moment: the archive step reports a name without .ZIP or a missing archive
// while Comment still holds what was handed on with it.
inline std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{\"" << report.message << "\", \"" << report.comment << "\"}";
}

}  // namespace quillmar

#endif  // QUILLMAR_LISTING_TEST_UTIL_H_
