// The configuration record and its loading on arbitrary "Quillmar.cfg"
// bytes (the input). The file is read in text mode, so the record is the
// first 414 bytes left once CR bytes are dropped and a Ctrl-Z ends the data.
// An advertisement file AD.TXT and a directory for the log exist, so records
// that name them load them. The switches must follow the record exactly.
#include <cstdint>
#include <cstring>
#include <string>

#include "quillmar/config.h"
#include "quillmar/config_record.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

int16_t Word(const std::string& record, int offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(record[offset]) |
                              (static_cast<uint8_t>(record[offset + 1]) << 8));
}

// The bytes a text-mode read of the file delivers.
std::string TextData(const std::string& raw) {
  std::string out;
  for (char ch : raw) {
    if (ch == '\x1a') break;
    if (ch != '\r') out += ch;
  }
  return out;
}

// Unpacking and packing again gives the same bytes, except that the last byte
// of each 80-byte path field is always a zero byte.
void CheckPackRoundTrip(const std::string& record) {
  ConfigBytes bytes{};
  std::memcpy(bytes.data(), record.data(), bytes.size());
  ConfigBytes again = PackConfig(UnpackConfig(bytes));
  for (int i = 0; i < ConfigFileType::kSize; ++i) {
    bool path_end = false;
    for (int start :
         {ConfigFileType::kReservedPath, ConfigFileType::kPathToDefaultFiles,
          ConfigFileType::kPathNameOfDefaultDirFile, ConfigFileType::kPathAndNameOfCommentFile,
          ConfigFileType::kPathAndNameOfErrorLog}) {
      path_end = path_end || i == start + ConfigFileType::kPathSize - 1;
    }
    FUZZ_CHECK(again[i] == (path_end ? 0 : bytes[i]));
  }
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar;
  using namespace quillmar::fuzz;
  TestWorld world;
  std::string raw(reinterpret_cast<const char*>(data), size);
  world.host.AddFile("/Quillmar.cfg", raw);
  world.host.AddFile("/AD.TXT", "Visit us\nAt 555-1234\r");
  world.host.AddDir("/logs");

  int result = LoadConfiguration(world.context());
  FUZZ_CHECK(std::strcmp(world.options().Preamble, kPreamble) == 0);
  FUZZ_CHECK(result == kConfigApplied || result == kConfigMissing || result == kConfigAdFailed);
  FUZZ_CHECK(LineEndsArePairs(std::string(
      world.options().BBSBrag, strnlen(world.options().BBSBrag, sizeof world.options().BBSBrag))));
  FUZZ_CHECK(strnlen(world.options().AdName, sizeof world.options().AdName) <
             sizeof world.options().AdName);

  std::string text = TextData(raw);
  if (text.size() < static_cast<size_t>(ConfigFileType::kSize)) {
    FUZZ_CHECK(result == kConfigMissing);
    FUZZ_CHECK(world.options().Extra == 0 && world.options().Brag == 0 &&
               world.options().Kill == KillMode::kKeep && world.options().TodayOnly == 0);
    FUZZ_CHECK(world.options().KeepLog == 0 && !world.context().errors.HasLog());
    FUZZ_CHECK(world.messages().size() == 1 && world.messages()[0] == "Cannot read config file");
    FUZZ_CHECK(world.host.open_files() == 0);
    return 0;
  }
  std::string record = text.substr(0, ConfigFileType::kSize);
  CheckPackRoundTrip(record);

  bool ad_on = Word(record, ConfigFileType::kMinusFOn) != 0;
  FUZZ_CHECK(world.options().Extra == (Word(record, ConfigFileType::kMinusEOn) != 0 ? 1 : 0));
  FUZZ_CHECK(world.options().Brag == (ad_on ? 1 : 0));
  if (result == kConfigAdFailed) {
    FUZZ_CHECK(ad_on);
    FUZZ_CHECK(world.options().BBSBrag[0] == '\0');
    FUZZ_CHECK(world.options().Kill == KillMode::kKeep && world.options().TodayOnly == 0 &&
               world.options().KeepLog == 0);
  } else {
    FUZZ_CHECK(result == kConfigApplied);
    // A record may name any file as its advertisement; the one made for it
    // must load as it is.
    const char* ad_path = record.c_str() + ConfigFileType::kPathAndNameOfCommentFile;
    if (ad_on && std::strcmp(ad_path, "AD.TXT") == 0) {
      FUZZ_CHECK(std::strcmp(world.options().BBSBrag, "\r\nVisit us\r\nAt 555-1234\r\n") == 0);
    }
    FUZZ_CHECK(
        world.options().Kill ==
        (Word(record, ConfigFileType::kMinusKOn) != 0 ? KillMode::kRemove : KillMode::kKeep));
    FUZZ_CHECK(world.options().TodayOnly == (Word(record, ConfigFileType::kMinusTOn) != 0 ? 1 : 0));
    FUZZ_CHECK(world.options().KeepLog == (Word(record, ConfigFileType::kKeepLog) != 0 ? 1 : 0));
  }
  // The log, when it opened, is the one stream left open.
  FUZZ_CHECK(world.host.open_files() == (world.context().errors.HasLog() ? 1 : 0));
  world.context().errors.Abandon();
  return 0;
}
