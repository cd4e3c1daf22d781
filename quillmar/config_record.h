// The configuration record "Quillmar.cfg": 414 bytes, little-endian 16-bit
// integers, zero-terminated strings in 80-byte fields. Packed and unpacked by
// offset so that the file's bytes never depend on the compiler's layout.
#ifndef QUILLMAR_CONFIG_RECORD_H_
#define QUILLMAR_CONFIG_RECORD_H_

#include <array>
#include <cstdint>

namespace quillmar {

// The configuration file's name, found and saved under this spelling.
constexpr const char* kConfigName = "Quillmar.cfg";

struct ConfigFileType {
  static constexpr int kSize = 414;
  static constexpr int kPathSize = 80;  // 79 characters and a zero byte

  // Byte offsets within the record.
  static constexpr int kReservedPath = 0;
  static constexpr int kPathToDefaultFiles = 80;
  static constexpr int kPathNameOfDefaultDirFile = 160;
  static constexpr int kReservedTime = 240;
  static constexpr int kMinusEOn = 244;
  static constexpr int kMinusFOn = 246;
  static constexpr int kMinusKOn = 248;
  static constexpr int kMinusTOn = 250;
  static constexpr int kKeepLog = 252;
  static constexpr int kPathAndNameOfCommentFile = 254;
  static constexpr int kPathAndNameOfErrorLog = 334;

  // Reserved: written as zero bytes and never read.
  char ReservedPath[kPathSize] = {};
  char PathToDefaultFiles[kPathSize] = {};
  char PathNameOfDefaultDirFile[kPathSize] = {};
  uint32_t ReservedTime = 0;

  // Switches on by default: nonzero means on.
  int16_t MinusEOn = 0;
  int16_t MinusFOn = 0;
  int16_t MinusKOn = 0;
  int16_t MinusTOn = 0;
  int16_t KeepLog = 0;

  char PathAndNameOfCommentFile[kPathSize] = {};
  char PathAndNameOfErrorLog[kPathSize] = {};
};

using ConfigBytes = std::array<uint8_t, ConfigFileType::kSize>;

// The record as stored in the file, byte for byte.
ConfigBytes PackConfig(const ConfigFileType& config);
// The record from its stored bytes. Each path field is taken whole (80
// bytes); its last byte is forced to zero so the string always ends in it.
ConfigFileType UnpackConfig(const ConfigBytes& bytes);

}  // namespace quillmar

#endif  // QUILLMAR_CONFIG_RECORD_H_
