// Helpers for the listing readers' tests: a scratch directory that is the
// current directory while it lives, and a collector of reported messages.
#ifndef QUILLMAR_LISTING_TEST_UTIL_H_
#define QUILLMAR_LISTING_TEST_UTIL_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "quillmar/error_log.h"
#include "quillmar/run_state.h"

namespace quillmar {

// A fresh directory under the system's temporary directory; it is the
// current directory until destruction, which removes it.
class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    path_ =
        std::filesystem::temp_directory_path() / ("quillmar-listings-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to `name` (relative to the scratch directory), creating
  // the directories it needs.
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// One reported message with the description text in Comment at that moment:
// the archive step reports a name without .ZIP or a missing archive while
// Comment still holds what was handed on with it.
struct Report {
  std::string message;
  std::string comment;
  bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{\"" << report.message << "\", \"" << report.comment << "\"}";
}

class ReportCollector : public ErrorObserver {
 public:
  ReportCollector() : scope_(this) {}
  void OnError(const std::string& message) override {
    const char* end = std::find(rs.Comment, rs.Comment + kCommentSize, '\0');
    reports.push_back(Report{message, std::string(static_cast<const char*>(rs.Comment), end)});
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const Report& report : reports) result.push_back(report.message);
    return result;
  }
  std::vector<Report> reports;

 private:
  ScopedErrorObserver scope_;
};

}  // namespace quillmar

#endif  // QUILLMAR_LISTING_TEST_UTIL_H_
