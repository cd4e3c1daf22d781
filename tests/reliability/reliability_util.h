// Helpers of the reliability tests: checks archive bytes with Info-ZIP's
// `unzip -tq`, once per distinct content.
#ifndef TESTS_RELIABILITY_RELIABILITY_UTIL_H_
#define TESTS_RELIABILITY_RELIABILITY_UTIL_H_

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "testhost/scoped_temp_dir.h"

namespace quillmar {

class UnzipChecker {
 public:
  UnzipChecker() : available_(std::system("unzip -v >/dev/null 2>&1") == 0) {}
  // True when `unzip -tq` accepts the bytes (also when unzip is missing: the
  // check is then skipped).
  bool Accepts(const std::string& bytes) {
    if (!available_) return true;
    auto cached = verdicts_.find(bytes);
    if (cached != verdicts_.end()) return cached->second;
    std::string path = temp_.Join("check.zip");
    std::ofstream(path, std::ios::binary) << bytes;
    bool ok = std::system(("unzip -tq '" + path + "' >/dev/null 2>&1").c_str()) == 0;
    verdicts_[bytes] = ok;
    return ok;
  }

 private:
  bool available_;
  dos::ScopedTempDir temp_;
  std::map<std::string, bool> verdicts_;
};

}  // namespace quillmar

#endif  // TESTS_RELIABILITY_RELIABILITY_UTIL_H_
