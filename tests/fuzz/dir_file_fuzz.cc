// The DIR file reader with the walk and the look-up, on arbitrary DIR bytes
// (the input). The area holds a few archives that seeds name. Properties:
// the walk ends, Comment never holds more than 1023 characters, every file
// is closed, each archive is untouched or carries exactly one block whose
// description fits Comment, and the indexed look-up gives the same archives
// and messages as a look-up that reads the file anew for every archive.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quillmar/dir_processing.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

constexpr char kDirFile[] = "/PCB/DIR5";
constexpr char kArea[] = "/area/";
// An empty archive: the end record alone.
const std::string kEmptyZip("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
const char* const kArchives[] = {"A.ZIP", "B.ZIP", "LONGNAME.ZIP", "X1.ZIP"};
const char* const kWanted[] = {"A.ZIP", "b.zip", "LONGNAME.ZIP", "X1.ZIP", "X1", "NONE.ZIP"};

size_t CommentLength(const TestWorld& world) {
  return strnlen(world.run.description.text, sizeof world.run.description.text);
}

// Checks the description at every report, while the walk or look-up is under
// way.
void WatchComment(TestWorld& world) {
  world.errors.on_report = [&world](const std::string&) {
    FUZZ_CHECK(CommentLength(world) <= 1023);
  };
}

void SetUpArea(TestWorld& world, const std::string& dir_bytes) {
  dos::MemoryHost& host = world.host;
  host.AddFile(kDirFile, dir_bytes);
  for (const char* name : kArchives) host.AddFile(std::string(kArea) + name, kEmptyZip);
  std::strcpy(world.options().Preamble, kPreamble);
}

// Untouched, or the empty archive with a comment that is exactly one block.
void CheckArchive(const std::string& bytes) {
  if (bytes == kEmptyZip) return;
  FUZZ_CHECK(bytes.size() > kEmptyZip.size());
  FUZZ_CHECK(bytes.compare(0, 20, kEmptyZip, 0, 20) == 0);
  std::string block = bytes.substr(kEmptyZip.size());
  size_t length = static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8;
  FUZZ_CHECK(length == block.size());
  const size_t preamble = sizeof kPreamble - 1;
  FUZZ_CHECK(block.compare(0, preamble, kPreamble) == 0);
  FUZZ_CHECK(block.size() >= preamble + 2);
  FUZZ_CHECK(block.compare(block.size() - 2, 2, "\n\xED") == 0);
  FUZZ_CHECK(block.size() - preamble - 2 <= 1023);
}

struct LookUpResult {
  std::vector<std::string> archives;
  std::vector<std::string> messages;
};

LookUpResult LookUpAll(const std::string& dir_bytes, bool indexed) {
  TestWorld world;
  WatchComment(world);
  SetUpArea(world, dir_bytes);
  world.host.SetCwd(kArea);
  for (const char* wanted : kWanted) {
    char name[80] = {};
    std::strcpy(name, wanted);
    if (indexed) {
      ProcessSingleZipFile(world.run, name, kDirFile);
    } else {
      ProcessSingleZipFileByRescan(world.run, name, kDirFile);
    }
    FUZZ_CHECK(CommentLength(world) <= 1023);
    // The look-up through the index keeps the DIR file open, nothing else.
    FUZZ_CHECK(world.host.open_files() == (indexed && world.host.Exists(kDirFile) ? 1 : 0));
  }
  LookUpResult result;
  for (const char* archive : kArchives) {
    result.archives.push_back(world.host.FileBytes(std::string(kArea) + archive).value_or(""));
    CheckArchive(result.archives.back());
  }
  result.messages = world.messages();
  // The index lets go of the DIR file when it is reset.
  ResetDirFileIndex(world.run.lookup);
  FUZZ_CHECK(world.host.open_files() == 0);
  return result;
}

void Walk(const std::string& dir_bytes) {
  TestWorld world;
  WatchComment(world);
  SetUpArea(world, dir_bytes);
  OpenAndProcessDirFile(world.run, kDirFile, kArea);
  FUZZ_CHECK(CommentLength(world) <= 1023);
  FUZZ_CHECK(world.host.open_files() == 0);
  for (const char* archive : kArchives) {
    CheckArchive(world.host.FileBytes(std::string(kArea) + archive).value_or(""));
  }
  // The DIR file itself is only read.
  FUZZ_CHECK(world.host.FileBytes(kDirFile) == std::optional<std::string>(dir_bytes));
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  std::string dir_bytes(reinterpret_cast<const char*>(data), size);
  Walk(dir_bytes);
  LookUpResult indexed = LookUpAll(dir_bytes, true);
  LookUpResult rescan = LookUpAll(dir_bytes, false);
  FUZZ_CHECK(indexed.archives == rescan.archives);
  FUZZ_CHECK(indexed.messages == rescan.messages);
  return 0;
}
