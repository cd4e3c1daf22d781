// A fresh host directory for tests on real files, removed with everything in
// it when the object goes.
#ifndef TESTHOST_SCOPED_TEMP_DIR_H_
#define TESTHOST_SCOPED_TEMP_DIR_H_

#include <string>

namespace dos {

class ScopedTempDir {
 public:
  ScopedTempDir();  // aborts the test run when no directory can be made
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The directory's absolute path, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Join(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (relative names below path()), creating parent directories.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // A file's bytes; empty when it cannot be read.
  std::string ReadFile(const std::string& name) const;
  void MakeDir(const std::string& name) const;

 private:
  std::string path_;
};

// Changes the process's current directory for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string previous_;
};

}  // namespace dos

#endif  // TESTHOST_SCOPED_TEMP_DIR_H_
