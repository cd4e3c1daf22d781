// Test support for the configuration: the real host in a scratch directory,
// with the faults of the fault-injecting host, scripted standard input and its
// own environment, and a transcript of everything written to the screen.
#ifndef QUILLMAR_CONFIG_TEST_UTIL_H_
#define QUILLMAR_CONFIG_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "host/host.h"
#include "quillmar/listing_test_util.h"
#include "runstate/error_log.h"
#include "testhost/faulty_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace testing_config {

// The real host under the fault-injecting one (its faults armed by each
// test), with scripted standard input, an environment of its own (nothing of
// the process's PATH or drive mappings) and a record of every directory
// listed.
class ScriptedHost : public dos::FaultyHost {
 public:
  ScriptedHost() : dos::FaultyHost(&dos::PosixHost()) {}
  // Standard input reads these bytes from their start, then ends.
  void SetStdin(const std::string& bytes) {
    stdin_text_ = bytes;
    stdin_pos_ = 0;
  }
  std::map<std::string, std::string> env;
  bool files_read_only = false;     // Stat reports no file as writable
  std::vector<std::string> listed;  // every directory listed, in order

  bool Stat(const std::string& path, dos::HostFileInfo* info) override {
    dos::HostFileInfo found;
    if (!dos::FaultyHost::Stat(path, &found)) return false;
    if (files_read_only && !found.is_dir) found.writable = false;
    if (info != nullptr) *info = found;  // callers may pass none
    return true;
  }
  bool ListDir(const std::string& path, std::vector<dos::HostDirEntry>* entries) override {
    listed.push_back(path);
    return dos::FaultyHost::ListDir(path, entries);
  }
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    listed.push_back(path);
    return dos::FaultyHost::ListNames(path, names);
  }
  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override {
    listed.push_back(path);
    return dos::FaultyHost::VisitNames(path, visit);
  }
  bool VisitEntries(
      const std::string& path,
      const std::function<void(std::string_view, dos::HostEntryKind)>& visit) override {
    listed.push_back(path);
    return dos::FaultyHost::VisitEntries(path, visit);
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
// the scripted host, with a fresh run and a blank screen.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_sink_ = dos::screen().sink();
    dos::screen().set_sink(&transcript_);
  }
  void TearDown() override { dos::screen().set_sink(old_sink_); }

  void WriteFile(const std::string& name, const std::string& bytes) { scratch_.Write(name, bytes); }
  std::string ReadFile(const std::string& name) { return scratch_.Read(name); }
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

  ScratchDir scratch_;
  std::filesystem::path dir_{scratch_.path()};
  ScriptedHost host_;
  TestWorld world_{&host_};
  ErrorCollector& errors_ = world_.errors;

 private:
  dos::ScreenSink* old_sink_ = nullptr;
  TranscriptSink transcript_;
};

}  // namespace testing_config
}  // namespace quillmar

#endif  // QUILLMAR_CONFIG_TEST_UTIL_H_
