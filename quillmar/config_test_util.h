// Test support for the configuration: a host that forwards to the real one in
// a scratch directory, with scripted standard input, its own environment and
// switchable faults, and a transcript of everything written to the screen.
#ifndef QUILLMAR_CONFIG_TEST_UTIL_H_
#define QUILLMAR_CONFIG_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "host/host.h"
#include "runstate/error_log.h"
#include "testhost/forwarding_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace testing_config {

// A file that fails as told: writes stop after `write_limit` bytes (when
// not negative), reads and the close fail when asked to.
class FaultyFile : public dos::ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<dos::HostFile> file, int64_t write_limit, bool fail_read,
             bool fail_close)
      : dos::ForwardingFile(std::move(file)),
        left_(write_limit),
        fail_read_(fail_read),
        fail_close_(fail_close) {}
  int64_t Read(void* buffer, int64_t count) override {
    return fail_read_ ? -1 : inner().Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (left_ < 0) return inner().Write(buffer, count);
    int64_t take = count < left_ ? count : left_;
    left_ -= take;
    return take == 0 ? -1 : inner().Write(buffer, take);
  }
  bool Close() override { return inner().Close() && !fail_close_; }
  std::string error() const override { return "Injected fault"; }

 private:
  int64_t left_;
  bool fail_read_;
  bool fail_close_;
};

// The real host, but with scripted standard input, an environment of its
// own (nothing of the process's PATH or drive mappings) and faults.
class ScriptedHost : public dos::ForwardingHost {
 public:
  ScriptedHost() : dos::ForwardingHost(&dos::PosixHost()) {}
  // Standard input reads these bytes from their start, then ends.
  void SetStdin(const std::string& bytes) {
    stdin_text_ = bytes;
    stdin_pos_ = 0;
  }
  std::map<std::string, std::string> env;
  bool fail_create = false;         // every create-or-empty open fails
  int64_t create_write_limit = -1;  // created files take this many bytes at most
  bool fail_rename = false;
  bool fail_reads = false;          // files opened to read fail every read
  bool fail_closes = false;         // ... and their close
  bool files_read_only = false;     // Stat reports no file as writable
  std::vector<std::string> listed;  // every directory listed, in order

  std::unique_ptr<dos::HostFile> Open(const std::string& path, dos::HostOpenMode mode,
                                      std::string* error) override {
    bool creating = mode == dos::HostOpenMode::kCreateTruncate;
    if (creating && fail_create) {
      if (error != nullptr) *error = "Permission denied";
      return nullptr;
    }
    std::unique_ptr<dos::HostFile> file = inner().Open(path, mode, error);
    if (file == nullptr) return nullptr;
    bool reading = mode == dos::HostOpenMode::kRead;
    if ((creating && create_write_limit >= 0) || (reading && (fail_reads || fail_closes))) {
      return std::make_unique<FaultyFile>(std::move(file), creating ? create_write_limit : -1,
                                          reading && fail_reads, reading && fail_closes);
    }
    return file;
  }
  bool Stat(const std::string& path, dos::HostFileInfo* info) override {
    dos::HostFileInfo found;
    if (!inner().Stat(path, &found)) return false;
    if (files_read_only && !found.is_dir) found.writable = false;
    if (info != nullptr) *info = found;  // callers may pass none
    return true;
  }
  bool ListDir(const std::string& path, std::vector<dos::HostDirEntry>* entries) override {
    listed.push_back(path);
    return inner().ListDir(path, entries);
  }
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    listed.push_back(path);
    return inner().ListNames(path, names);
  }
  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override {
    listed.push_back(path);
    return inner().VisitNames(path, visit);
  }
  bool VisitEntries(
      const std::string& path,
      const std::function<void(std::string_view, dos::HostEntryKind)>& visit) override {
    listed.push_back(path);
    return inner().VisitEntries(path, visit);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return !fail_rename && inner().Rename(from, to);
  }
  std::optional<std::string> GetEnv(const std::string& name) override {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
  void Sleep(unsigned) override {}
  bool StdoutIsTerminal() override { return false; }
  bool StdinIsTerminal() override { return false; }
  void WriteStdout(std::string_view) override {}
  int64_t ReadStdin(char* buffer, int64_t count) override {
    int64_t left = static_cast<int64_t>(stdin_text_.size() - stdin_pos_);
    int64_t take = count < left ? count : left;
    stdin_text_.copy(buffer, static_cast<size_t>(take), stdin_pos_);
    stdin_pos_ += static_cast<size_t>(take);
    return take;
  }

 private:
  std::string stdin_text_;
  size_t stdin_pos_ = 0;
};

// Keeps every row that scrolls off the top of the screen.
class TranscriptSink : public dos::ScreenSink {
 public:
  std::vector<std::string> scrolled;
  void CellChanged(int, int, dos::Cell) override {}
  void RowScrolledOff(const std::array<dos::Cell, dos::kScreenColumns>& row) override {
    std::string text;
    for (const dos::Cell& cell : row) text += static_cast<char>(cell.ch);
    text.erase(text.find_last_not_of(' ') + 1);
    scrolled.push_back(text);
  }
  void Scrolled() override {}
  void CursorMoved(int, int) override {}
  void Bell() override {}
  void Flush() override {}
  void Finish() override {}
};

// Each test runs in a fresh scratch directory, which is the current one, on
// the scripted host, with a fresh run state and a blank screen.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    dir_ = MakeScratchDir();
    std::filesystem::current_path(dir_);
    old_sink_ = dos::screen().sink();
    dos::screen().set_sink(&transcript_);
  }
  void TearDown() override {
    dos::screen().set_sink(old_sink_);
    std::filesystem::current_path(old_cwd_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static std::filesystem::path MakeScratchDir() {
    static int counter = 0;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
      std::filesystem::path candidate =
          std::filesystem::temp_directory_path() /
          ("quillmar-config-" + std::to_string(stamp) + "-" + std::to_string(++counter));
      if (std::filesystem::create_directory(candidate)) return candidate;
    }
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  std::vector<std::string> DirNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every line written to the screen: the rows that scrolled off, then the
  // rows of the screen down to the last that holds anything.
  std::vector<std::string> ScreenLines() {
    std::vector<std::string> lines = transcript_.scrolled;
    int last = dos::kScreenRows;
    while (last > 0 && dos::screen().RowText(last).empty()) --last;
    for (int row = 1; row <= last; ++row) lines.push_back(dos::screen().RowText(row));
    return lines;
  }

  std::filesystem::path dir_;
  ScriptedHost host_;
  TestWorld world_{&host_};
  ErrorCollector& errors_ = world_.errors;

 private:
  std::filesystem::path old_cwd_;
  dos::ScreenSink* old_sink_ = nullptr;
  TranscriptSink transcript_;
};

}  // namespace testing_config
}  // namespace quillmar

#endif  // QUILLMAR_CONFIG_TEST_UTIL_H_
