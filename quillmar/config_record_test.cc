/*
 * Checks the stored form of the configuration record from both directions. Packed bytes are
 * compared at literal offsets, because a round trip alone would still pass if packing and
 * unpacking moved a field together. The round trip then covers signs and strings, and the last
 * case unpacks path fields that hold no zero byte.
 */
#include "quillmar/config_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quillmar {
namespace {

TEST(ConfigRecordTest, EmptyRecordIsAllZeroBytes) {
  ConfigBytes bytes = PackConfig(ConfigFileType{});
  for (uint8_t byte : bytes) ASSERT_EQ(byte, 0);
}

TEST(ConfigRecordTest, FieldsStandAtTheirOffsetsLeastSignificantByteFirst) {
  ConfigFileType config;
  config.MinusEOn = 1;
  config.MinusFOn = 0x0203;
  // Minus one is 0xFFFF in 16 bits, so bytes 248 and 249 must both read 0xFF.
  config.MinusKOn = -1;
  config.MinusTOn = 2;
  config.KeepLog = 0x7F00;
  config.ReservedTime = 0x11223344;
  std::strcpy(config.PathAndNameOfCommentFile, "C:\\ADS\\BBS.TXT");
  std::strcpy(config.PathAndNameOfErrorLog, "C:\\LOGS\\Quillmar.LOG");
  ConfigBytes bytes = PackConfig(config);

  EXPECT_EQ(bytes[240], 0x44);
  EXPECT_EQ(bytes[243], 0x11);
  EXPECT_EQ(bytes[244], 1);
  EXPECT_EQ(bytes[245], 0);
  EXPECT_EQ(bytes[246], 0x03);
  EXPECT_EQ(bytes[247], 0x02);
  EXPECT_EQ(bytes[248], 0xFF);
  EXPECT_EQ(bytes[249], 0xFF);
  EXPECT_EQ(bytes[250], 2);
  EXPECT_EQ(bytes[252], 0x00);
  EXPECT_EQ(bytes[253], 0x7F);
  // The path has 14 characters; comparing 15 bytes takes in its zero byte as well.
  EXPECT_EQ(std::memcmp(bytes.data() + 254, "C:\\ADS\\BBS.TXT\0", 15), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 334, "C:\\LOGS\\Quillmar.LOG\0", 21), 0);
  EXPECT_EQ(bytes[333], 0);  // the rest of the path field is zero
  EXPECT_EQ(bytes[413], 0);
}

TEST(ConfigRecordTest, UnpackReadsWhatPackWrote) {
  ConfigFileType config;
  config.MinusEOn = 1;
  config.MinusKOn = -1;
  config.KeepLog = 1;
  std::strcpy(config.PathAndNameOfCommentFile, "ad.txt");
  std::strcpy(config.PathAndNameOfErrorLog, "Quillmar.LOG");
  ConfigFileType back = UnpackConfig(PackConfig(config));
  EXPECT_EQ(back.MinusEOn, 1);
  EXPECT_EQ(back.MinusFOn, 0);
  EXPECT_EQ(back.MinusKOn, -1);
  EXPECT_EQ(back.MinusTOn, 0);
  EXPECT_EQ(back.KeepLog, 1);
  EXPECT_STREQ(back.PathAndNameOfCommentFile, "ad.txt");
  EXPECT_STREQ(back.PathAndNameOfErrorLog, "Quillmar.LOG");
  // Comparing packed bytes also covers fields not checked one by one above, such as
  // PathToDefaultFiles.
  EXPECT_EQ(PackConfig(back), PackConfig(config));
}

TEST(ConfigRecordTest, PathFieldWithoutTerminatorStillEndsWithinItsField) {
  ConfigBytes bytes{};
  // All 80 bytes are filled, so the forced zero in the last one leaves 79 characters.
  std::memset(bytes.data() + ConfigFileType::kPathAndNameOfCommentFile, 'A', 80);
  std::memset(bytes.data() + ConfigFileType::kPathAndNameOfErrorLog, 'B', 80);
  ConfigFileType config = UnpackConfig(bytes);
  EXPECT_EQ(std::strlen(config.PathAndNameOfCommentFile), 79u);
  EXPECT_EQ(std::strlen(config.PathAndNameOfErrorLog), 79u);
}

}  // namespace
}  // namespace quillmar
