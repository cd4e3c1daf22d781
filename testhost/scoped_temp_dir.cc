/*
 * Makes a uniquely named directory under the system's temporary directory and deletes the whole
 * tree on destruction; a second guard switches the working directory and restores it. A guard
 * declared after the directory is destroyed first, so the process leaves the tree before it is
 * deleted.
 */
#include "testhost/scoped_temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace dos {

ScopedTempDir::ScopedTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmar_test_XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
  // then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // Make read-only entries removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A directory is visited before its contents, so it gains owner access before the iterator
    // descends into it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScopedTempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  std::filesystem::path full = Join(name);
  std::error_code ignored;
  std::filesystem::create_directories(full.parent_path(), ignored);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ScopedTempDir::ReadFile(const std::string& name) const {
  std::ifstream in(Join(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ScopedTempDir::MakeDir(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::create_directories(Join(name), ignored);
}

ScopedCwd::ScopedCwd(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
  // Throws if dir cannot be entered; the destructor then does not run.
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace dos
