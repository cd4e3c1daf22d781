#include "quillmar/driver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "runstate/error_log.h"
#include "testhost/scoped_temp_dir.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

class DriverTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  int Run(std::vector<std::string> args) {
    args_ = std::move(args);
    args_.insert(args_.begin(), "quillmar");
    argv_.clear();
    for (auto& arg : args_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
    return RunDriver(world_.run, static_cast<int>(args_.size()), argv_.data());
  }

  TestWorld world_{&dos::PosixHost()};
  ErrorCollector& errors_ = world_.errors;
  dos::ScopedTempDir temp_;
  fs::path dir_{temp_.path()};
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(DriverTest, HelpWhenNoCommand) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(dos::screen().RowText(21),
            " -l file, where file = Full path name for PCBoard Master List File");
  EXPECT_TRUE(errors_.messages.empty());
}

// The help screen comes for a command line without a command; only the
// program alone and the help command are a success, so that a crontab line
// whose command is lost does not read as a good run.
TEST_F(DriverTest, HelpScreenAndItsExitStatus) {
  const std::string pattern = (dir_ / "*.ZIP").string();
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{}, 0},
      {{"-h"}, 0},
      {{"-H"}, 0},
      {{"-?"}, 0},
      {{"-e", "-h"}, 0},
      {{"-e"}, 1},
      {{"-e", "-t"}, 1},
      {{"-k", "-r", "-", pattern}, 1},
      {{"x", "-d", "DIR"}, 1},
      {{"--"}, 1},
      {{"-", "-h"}, 1},
      {{"--", "-d", "DIR"}, 1},
  };
  for (const auto& c : cases) {
    world_.Reset();
    std::string label;
    for (const std::string& arg : c.args) label += arg + " ";
    EXPECT_EQ(Run(c.args), c.code) << label;
    EXPECT_EQ(dos::screen().RowText(21),
              " -l file, where file = Full path name for PCBoard Master List File")
        << label;
  }
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(DriverTest, SwitchesToggle) {
  EXPECT_EQ(Run({"-e", "-t", "-k", "-e", "-e"}), 1);
  EXPECT_EQ(world_.options().Extra, 1);
  EXPECT_EQ(world_.options().TodayOnly, 1);
  EXPECT_EQ(world_.options().Kill, KillMode::kRemove);
  EXPECT_NE(world_.context().today, 0u);  // -t took today's date
}

TEST_F(DriverTest, KillBeforeTheLastArgumentIsEraseOnly) {
  // After '-k' the scanner would take '-e' next, and it is the last argument.
  EXPECT_EQ(Run({"-e", "-k", "-e"}), 0);
  EXPECT_EQ(world_.options().Kill, KillMode::kEraseOnly);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"No Files Found."});
}

TEST_F(DriverTest, BadOptionExitsOne) {
  EXPECT_EQ(Run({"-x"}), 1);
  EXPECT_EQ(dos::screen().RowText(14), "Huh?");
}

TEST_F(DriverTest, EraseOnlyResetsSwitches) {
  std::string pattern = (dir_ / "*.ZIP").string();
  EXPECT_EQ(Run({"-e", "-t", pattern + "x", "-k", pattern}), 1);
  // An operand stops the scan: only -e and -t were seen, then help.
  EXPECT_EQ(world_.options().Kill, KillMode::kKeep);
  world_.ResetRun();
  EXPECT_EQ(Run({"-e", "-t", "-k", pattern}), 0);
  EXPECT_EQ(world_.options().Kill, KillMode::kEraseOnly);
  EXPECT_EQ(world_.options().Extra, 0);
  EXPECT_EQ(world_.options().TodayOnly, 0);
  EXPECT_EQ(world_.options().Brag, 0);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"No Files Found."});
}

TEST_F(DriverTest, KillFollowedByCommandIsTheSwitch) {
  std::string dir_file = Write("DIR1", "");
  EXPECT_EQ(Run({"-k", "-z", (dir_ / "*.ZIP").string(), dir_file}), 0);
  EXPECT_EQ(world_.options().Kill, KillMode::kRemove);
}

TEST_F(DriverTest, SecondFTurnsAdvertisementOffAndStepsBack) {
  std::string a = Write("A.TXT", "Ad A");
  std::string b = Write("B.TXT", "Ad B");

  // '-fA -fB': the step back rescans '-fB', which loads B.
  EXPECT_EQ(Run({"-f" + a, "-f" + b}), 1);
  EXPECT_EQ(world_.options().Brag, 1);
  EXPECT_STREQ(world_.options().AdName, "B.TXT");
  EXPECT_STREQ(world_.options().BBSBrag, "\r\nAd B");

  // '-f A -f B': B is scanned again as an operand: help, advertisement off.
  world_.ResetRun();
  EXPECT_EQ(Run({"-f", a, "-f", b}), 1);
  EXPECT_EQ(world_.options().Brag, 0);

  // '-f A -f': the second -f lacks its argument.
  world_.ResetRun();
  EXPECT_EQ(Run({"-f", a, "-f"}), 1);
}

TEST_F(DriverTest, FailedAdvertisementEndsRun) {
  EXPECT_EQ(Run({"-f", (dir_ / "NOSUCH.TXT").string(), "-e"}), 2);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't Open Ad file\n"});
  EXPECT_EQ(world_.options().Extra, 0);  // nothing after the failed -f was scanned
}

TEST_F(DriverTest, CheckExtOnZipRefusesWildcards) {
  EXPECT_NO_THROW(
      CheckExtOnZip(world_.context().errors, "C:\\A*B\\ARC.ZIP"));  // only name and extension count
  try {
    CheckExtOnZip(world_.context().errors, "ARC?.ZIP");
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"No wildcards allowed."});
}

TEST_F(DriverTest, OverlongPatternIsRefused) {
  std::string dir_file = Write("DIR1", "");
  EXPECT_EQ(Run({"-z", std::string(500, '*'), dir_file}), 2);
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_EQ(errors_.messages[0], "File spec too long (more than 160 characters)");
}

}  // namespace
}  // namespace quillmar
