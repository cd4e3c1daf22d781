// Loading "Quillmar.cfg": where it is found, when it is refused, and the
// order in which its switches are applied.
#include "quillmar/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quillmar/config_record.h"
#include "quillmar/config_test_util.h"

namespace quillmar {
namespace {

using testing_config::ConfigTest;

// 32 characters: two for the first line break, 26 of text and four for the last two breaks. A
// change here must also change the length checked in PreambleIsSetOnEveryCall.
constexpr const char* kPreamble = "\r\n PCBoard File Description:\r\n\r\n";

class LoadConfigurationTest : public ConfigTest {
 protected:
  // Stores exactly the 414 packed bytes; the name can be varied to try another case or directory.
  void WriteConfig(const ConfigFileType& config, const std::string& name = "Quillmar.cfg") {
    ConfigBytes bytes = PackConfig(config);
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  // Ties the record's switches to the run's options: MinusEOn shows as Extra, MinusFOn as Brag,
  // MinusKOn as Kill and MinusTOn as TodayOnly. Kill is an enum, so its 0 or 1 goes through
  // KillModeOf first.
  void ExpectSwitches(int extra, int brag, int kill, int today, int keep_log) {
    EXPECT_EQ(world_.options().Extra, extra);
    EXPECT_EQ(world_.options().Brag, brag);
    EXPECT_EQ(world_.options().Kill, KillModeOf(kill));
    EXPECT_EQ(world_.options().TodayOnly, today);
    EXPECT_EQ(world_.options().KeepLog, keep_log);
  }
};

// A missing file is no error: the result is kConfigMissing, but no message is given.
TEST_F(LoadConfigurationTest, NoFileAppliesOnlyThePreamble) {
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigMissing);
  EXPECT_STREQ(world_.options().Preamble, kPreamble);
  ExpectSwitches(0, 0, 0, 0, 0);
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(LoadConfigurationTest, PreambleIsSetOnEveryCall) {
  std::strcpy(world_.options().Preamble, "changed");
  WriteConfig(ConfigFileType{});
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_STREQ(world_.options().Preamble, kPreamble);
  EXPECT_EQ(std::strlen(world_.options().Preamble), 32u);
  ExpectSwitches(0, 0, 0, 0, 0);
}

TEST_F(LoadConfigurationTest, ShortFileIsReportedAndNothingApplied) {
  ConfigFileType config;
  config.MinusEOn = 1;
  config.MinusKOn = 1;
  ConfigBytes bytes = PackConfig(config);
  // One byte short of the record gives the same result as no file, so the message is what tells
  // the two apart. The switches set in the record must stay off, since a partial record is not
  // applied.
  WriteFile("Quillmar.cfg", std::string(bytes.begin(), bytes.end() - 1));  // 413 bytes
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigMissing);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Cannot read config file"});
  EXPECT_STREQ(world_.options().Preamble, kPreamble);
  ExpectSwitches(0, 0, 0, 0, 0);
}

TEST_F(LoadConfigurationTest, LongerFileIsReadForItsFirst414Bytes) {
  ConfigFileType config;
  config.MinusKOn = 1;
  ConfigBytes bytes = PackConfig(config);
  WriteFile("Quillmar.cfg", std::string(bytes.begin(), bytes.end()) + "trailing junk");
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  ExpectSwitches(0, 0, 1, 0, 0);
}

TEST_F(LoadConfigurationTest, AnyNonzeroFlagCountsAsOn) {
  ConfigFileType config;
  // Neither 2 nor -1 may be copied as it stands: both options must come out as exactly 1.
  config.MinusEOn = 2;
  config.MinusKOn = -1;
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  ExpectSwitches(1, 0, 1, 0, 0);
}

TEST_F(LoadConfigurationTest, SwitchesAreOnlyEverSetToOne) {
  // The command line turned -k and -e on; a configuration with them off
  // leaves them, one with -e on keeps it on.
  world_.options().Kill = KillMode::kRemove;
  world_.options().Extra = 1;
  ConfigFileType config;
  config.MinusEOn = 1;
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  // Kill stays on although the record holds 0 for it, so loading can add to the command line's
  // switches but not take from them.
  ExpectSwitches(1, 0, 1, 0, 0);
}

TEST_F(LoadConfigurationTest, FileAlongThePathIsUsedWhenNoneIsHere) {
  ConfigFileType config;
  config.MinusKOn = 1;
  WriteConfig(config, "bin/QUILLMAR.CFG");  // found without regard to case
  // The first directory does not exist, so the search has to go on past it to reach bin.
  host_.env["PATH"] = (dir_ / "nowhere").string() + ":" + (dir_ / "bin").string();
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  ExpectSwitches(0, 0, 1, 0, 0);
}

TEST_F(LoadConfigurationTest, FileHereWinsOverOneAlongThePath) {
  ConfigFileType along_path;
  along_path.MinusKOn = 1;
  WriteConfig(along_path, "bin/Quillmar.cfg");
  ConfigFileType here;
  // Each file turns on a different switch, so the result shows which was read and that the two are
  // not merged. The one here wins even though its name differs in case.
  here.MinusEOn = 1;
  WriteConfig(here, "quillmar.CFG");
  host_.env["PATH"] = (dir_ / "bin").string();
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  ExpectSwitches(1, 0, 0, 0, 0);
}

// A "Quillmar.cfg" here that is no regular file (a FIFO, a directory) is
// said once and read from nowhere: the search along PATH would meet it first.
TEST_F(LoadConfigurationTest, ConfigurationThatIsNoRegularFileIsSaidAndNotRead) {
  std::filesystem::create_directory(dir_ / "Quillmar.cfg");
  ConfigFileType along_path;
  // The usable file along PATH has -k on; Kill staying off shows that the search did not fall back
  // to it.
  along_path.MinusKOn = 1;
  WriteConfig(along_path, "bin/Quillmar.cfg");
  host_.env["PATH"] = (dir_ / "bin").string();
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigMissing);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Not a regular file: Quillmar.cfg"});
  EXPECT_STREQ(world_.options().Preamble, kPreamble);
  ExpectSwitches(0, 0, 0, 0, 0);
}

// Each directory is tried by its exact name first and listed only when the
// name is not there as spelled, once.
TEST_F(LoadConfigurationTest, DirectoriesAreListedOnlyWhenTheExactNameIsAbsent) {
  ConfigFileType config;
  WriteConfig(config, "a/QUILLMAR.CFG");
  WriteConfig(config, "b/Quillmar.cfg");
  const std::string a = (dir_ / "a").string();
  const std::string b = (dir_ / "b").string();
  // Listing "." finds no configuration here, and the missing "none" causes its parent to be
  // listed. Then b holds the exact name, so it is opened without a listing, and a is not reached.
  host_.env["PATH"] = (dir_ / "none").string() + ":" + b + ":" + a;
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  // A missing PATH directory is looked for in its parent, in any case.
  EXPECT_EQ(host_.listed, (std::vector<std::string>{".", dir_.string()}));

  host_.listed.clear();
  // With a first, its differently spelled file is found by listing a and ends the search. The
  // order of PATH therefore counts for more than an exact spelling in a later directory.
  host_.env["PATH"] = a + ":" + b;
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(host_.listed, (std::vector<std::string>{".", a}));

  host_.listed.clear();
  // The exact name now stands in the current directory, so neither that directory nor PATH needs
  // listing.
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_TRUE(host_.listed.empty());
}

TEST_F(LoadConfigurationTest, AdvertisementIsLoadedAndNamedByItsShortName) {
  WriteFile("ads/bbs_add.txt", "Call our BBS\n");
  ConfigFileType config;
  config.MinusFOn = 1;
  // The scratch directory and the name together must fit in 79 characters, as strcpy does not
  // check the field's size. The case differs from the file on disk, which must still be found.
  std::strcpy(config.PathAndNameOfCommentFile, (dir_ / "ads" / "BBS_ADD.TXT").c_str());
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(world_.options().Brag, 1);
  // The short name keeps the spelling of the configuration, not that of the file on disk.
  EXPECT_STREQ(world_.options().AdName, "BBS_ADD.TXT");
  // The text gains a line break in front, and its lone "\n" becomes "\r\n".
  EXPECT_STREQ(world_.options().BBSBrag, "\r\nCall our BBS\r\n");
}

// Shows the order in which switches are applied: -e and -f take effect before the advertisement is
// loaded, while -k, -t and the log come after it and are skipped when it fails.
TEST_F(LoadConfigurationTest, MissingAdvertisementStopsBeforeKillTodayAndLog) {
  ConfigFileType config;
  config.MinusEOn = 1;
  config.MinusFOn = 1;
  config.MinusKOn = 1;
  config.MinusTOn = 1;
  config.KeepLog = 1;
  std::strcpy(config.PathAndNameOfCommentFile, "C:\\ADS\\MISSING.TXT");
  std::strcpy(config.PathAndNameOfErrorLog, "Quillmar.LOG");
  WriteConfig(config);
  // Old text is put in first, so that the empty result below shows it was cleared and not merely
  // never set.
  std::strcpy(world_.options().BBSBrag, "\r\nearlier text");

  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigAdFailed);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't Open Ad file\n"});
  ExpectSwitches(1, 1, 0, 0, 0);
  EXPECT_STREQ(world_.options().AdName, "MISSING.TXT");
  EXPECT_STREQ(world_.options().BBSBrag, "");
  // Still zero, because the date is worked out only when -t is reached.
  EXPECT_EQ(world_.context().today, 0u);
  EXPECT_FALSE(world_.context().errors.HasLog());
  EXPECT_FALSE(Exists("Quillmar.LOG"));
}

TEST_F(LoadConfigurationTest, TodayOnlyRefreshesToday) {
  ConfigFileType config;
  config.MinusTOn = 1;
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(world_.options().TodayOnly, 1);
  // The value depends on the day of the run, so the test asks only that it was set.
  EXPECT_NE(world_.context().today, 0u);
}

TEST_F(LoadConfigurationTest, KeepLogOpensTheLogWithItsOpeningBlock) {
  ConfigFileType config;
  config.KeepLog = 1;
  std::strcpy(config.PathAndNameOfErrorLog, "Quillmar.LOG");
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(world_.options().KeepLog, 1);
  // Stops the test here if no log is open, since the checks below read its file.
  ASSERT_TRUE(world_.context().errors.HasLog());
  world_.ResetRun();  // closes the log
  std::string log = ReadFile("Quillmar.LOG");
  // Searching backwards from position 0 can match only at the start, so this checks that the log
  // begins with two rows of 60 asterisks.
  EXPECT_EQ(log.rfind(std::string(60, '*') + "\r\n" + std::string(60, '*') + "\r\n", 0), 0u);
  // The text looked for ends before the date itself, which changes from run to run.
  EXPECT_NE(log.find("Begin Quillmar Error Log --- Date: "), std::string::npos);
}

// Unlike a missing advertisement, a log that fails to open does not fail the load: the result is
// still kConfigApplied. KeepLog alone therefore does not tell whether a log is open; HasLog does.
TEST_F(LoadConfigurationTest, LogThatCannotBeOpenedLeavesKeepLogSet) {
  ConfigFileType config;
  config.KeepLog = 1;
  std::strcpy(config.PathAndNameOfErrorLog, "NODIR\\Quillmar.LOG");
  WriteConfig(config);
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(world_.options().KeepLog, 1);
  EXPECT_FALSE(world_.context().errors.HasLog());
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't open error log"});
}

}  // namespace
}  // namespace quillmar
