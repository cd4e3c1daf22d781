/*
 * Converts the configuration between its struct and the 414-byte image kept on disk. Fields are
 * placed one by one at fixed offsets, low byte first, so neither struct padding nor the machine's
 * byte order reaches the file. The dialogue packs before saving and the loader unpacks after
 * reading a full record; the two directions must stay mirror images, or saved files load wrongly.
 */
#include "quillmar/config_record.h"

#include <cstring>

namespace quillmar {
namespace {

void PutWord(ConfigBytes& bytes, int offset, int16_t value) {
  // Made unsigned so that the shift brings in no sign bits: -2 is 0xFFFE and is stored as FE FF.
  uint16_t raw = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(raw & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(raw >> 8);
}

int16_t GetWord(const ConfigBytes& bytes, int offset) {
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Copies all 80 bytes, so whatever follows the terminator is saved too; callers keep it zero by
// starting from a zeroed record.
void PutPath(ConfigBytes& bytes, int offset, const char (&field)[ConfigFileType::kPathSize]) {
  std::memcpy(bytes.data() + offset, field, ConfigFileType::kPathSize);
}

void GetPath(const ConfigBytes& bytes, int offset, char (&field)[ConfigFileType::kPathSize]) {
  std::memcpy(field, bytes.data() + offset, ConfigFileType::kPathSize);
  // A damaged record need not hold a terminator; the field must end anyway.
  field[ConfigFileType::kPathSize - 1] = '\0';
}

}  // namespace

ConfigBytes PackConfig(const ConfigFileType& config) {
  ConfigBytes bytes{};
  PutPath(bytes, ConfigFileType::kReservedPath, config.ReservedPath);
  PutPath(bytes, ConfigFileType::kPathToDefaultFiles, config.PathToDefaultFiles);
  PutPath(bytes, ConfigFileType::kPathNameOfDefaultDirFile, config.PathNameOfDefaultDirFile);
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    bytes[ConfigFileType::kReservedTime + i] =
        static_cast<uint8_t>((config.ReservedTime >> (8 * i)) & 0xFF);
  }
  PutWord(bytes, ConfigFileType::kMinusEOn, config.MinusEOn);
  PutWord(bytes, ConfigFileType::kMinusFOn, config.MinusFOn);
  PutWord(bytes, ConfigFileType::kMinusKOn, config.MinusKOn);
  PutWord(bytes, ConfigFileType::kMinusTOn, config.MinusTOn);
  PutWord(bytes, ConfigFileType::kKeepLog, config.KeepLog);
  PutPath(bytes, ConfigFileType::kPathAndNameOfCommentFile, config.PathAndNameOfCommentFile);
  PutPath(bytes, ConfigFileType::kPathAndNameOfErrorLog, config.PathAndNameOfErrorLog);
  return bytes;
}

ConfigFileType UnpackConfig(const ConfigBytes& bytes) {
  ConfigFileType config;
  GetPath(bytes, ConfigFileType::kReservedPath, config.ReservedPath);
  GetPath(bytes, ConfigFileType::kPathToDefaultFiles, config.PathToDefaultFiles);
  GetPath(bytes, ConfigFileType::kPathNameOfDefaultDirFile, config.PathNameOfDefaultDirFile);
  config.ReservedTime = 0;
  for (int i = 0; i < 4; ++i) {
    // Widened before the shift, as a byte of 0x80 or more moved up by 24 would not fit a signed
    // int.
    config.ReservedTime |= static_cast<uint32_t>(bytes[ConfigFileType::kReservedTime + i])
                           << (8 * i);
  }
  // Switch values are kept as read, not reduced to 0 or 1; ApplyConfig takes any nonzero value as
  // on.
  config.MinusEOn = GetWord(bytes, ConfigFileType::kMinusEOn);
  config.MinusFOn = GetWord(bytes, ConfigFileType::kMinusFOn);
  config.MinusKOn = GetWord(bytes, ConfigFileType::kMinusKOn);
  config.MinusTOn = GetWord(bytes, ConfigFileType::kMinusTOn);
  config.KeepLog = GetWord(bytes, ConfigFileType::kKeepLog);
  GetPath(bytes, ConfigFileType::kPathAndNameOfCommentFile, config.PathAndNameOfCommentFile);
  GetPath(bytes, ConfigFileType::kPathAndNameOfErrorLog, config.PathAndNameOfErrorLog);
  return config;
}

}  // namespace quillmar
