/*
 * Checks getopt by the state it leaves as well as by the letter it returns. The table cases run
 * one or more calls on a single scan and compare result, optarg, optind and whether letP is set
 * after each call. Separate tests cover errno, a caller that moves optind back, and letters above
 * 127. CommandLine supplies the argument vector and has to outlive the scan, because optarg and
 * letP point into its strings.
 */
#include "getopt/getopt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// A letter followed by ':' takes an argument, so L, Z, D and F do in either case; the other
// letters and '?' are plain flags.
constexpr const char* kOptions = "HhCc?L:l:Z:z:D:d:EeKkTtF:f:";

// A command line with writable arguments, argument 0 first.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> args) : storage_(std::move(args)) {
    storage_.insert(storage_.begin(), "quillmar");
    // The pointers are taken only once storage_ is complete: a later insertion could move the
    // strings and leave argv_ dangling.
    for (auto& arg : storage_) argv_.push_back(arg.data());
    argv_.push_back(nullptr);
  }
  int16_t argc() const { return static_cast<int16_t>(storage_.size()); }
  char** argv() { return argv_.data(); }
  const char* at(int i) const { return argv_[i]; }

 private:
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

// Each test scans from a fresh state.
class GetoptTest : public ::testing::Test {
 protected:
  OptionScan scan_;
};

struct Step {
  int16_t result;
  const char* optarg;  // null: none
  int16_t optind;
  bool scanning;  // the scan position is inside an argument
};

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<Step> steps;
};

class GetoptTableTest : public GetoptTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GetoptTableTest, StateAfterEachCall) {
  const Case& c = GetParam();
  CommandLine line(c.args);
  // The scan carries over from one step to the next, so the order of the steps matters.
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& want = c.steps[i];
    SCOPED_TRACE("call " + std::to_string(i + 1));
    EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), want.result);
    if (want.optarg == nullptr) {
      EXPECT_EQ(scan_.optarg, nullptr);
    } else {
      ASSERT_NE(scan_.optarg, nullptr);
      EXPECT_STREQ(scan_.optarg, want.optarg);
    }
    EXPECT_EQ(scan_.optind, want.optind);
    EXPECT_EQ(scan_.letP != nullptr, want.scanning);
  }
}

// The two kinds of error differ in optind. For "-d" it has already moved to 2 when no argument is
// found; for "-x" the letter is refused before any move, so it stays 1. Both leave letP on the
// terminating zero, hence scanning is true.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GetoptTableTest,
    ::testing::Values(
        Case{"GroupedFlags", {"-et"}, {{'e', nullptr, 1, true}, {'t', nullptr, 2, false}}},
        Case{"AttachedArgument", {"-fAD.TXT"}, {{'f', "AD.TXT", 2, false}}},
        Case{"SeparateArgument",
             {"-f", "AD.TXT"},
             {{'f', "AD.TXT", 3, false}, {-1, nullptr, 3, false}}},
        Case{"ArgumentThatLooksLikeAnOption", {"-f", "-z"}, {{'f', "-z", 3, false}}},
        Case{"MissingArgument", {"-d"}, {{'^', nullptr, 2, true}}},
        Case{"UnknownLetter", {"-x"}, {{'^', nullptr, 1, true}}},
        Case{"ColonIsNoOption", {"-:"}, {{'^', nullptr, 1, true}}},
        Case{"QuestionMark", {"-?"}, {{'?', nullptr, 2, false}}},
        Case{"LoneDashEndsOptions", {"-", "-h"}, {{-1, nullptr, 2, false}}},
        Case{"DoubleDashEndsOptions", {"--", "-h"}, {{-1, nullptr, 2, false}}},
        Case{"DoubleDashWord", {"--help"}, {{-1, nullptr, 2, false}}},
        Case{"OperandFirst", {"x", "-d", "D"}, {{-1, nullptr, 1, false}}},
        Case{"NoArguments", {}, {{-1, nullptr, 1, false}}},
        Case{"CaseMatters", {"-Ee"}, {{'E', nullptr, 1, true}, {'e', nullptr, 2, false}}},
        Case{"FlagThenArgumentInOneGroup",
             {"-edD", "P"},
             {{'e', nullptr, 1, true}, {'d', "D", 2, false}}},
        Case{"OperandsAreNotReordered",
             {"-e", "x", "-t"},
             {{'e', nullptr, 2, false}, {-1, nullptr, 2, false}}},
        Case{"KillThenLastArgument", {"-kt"}, {{'k', nullptr, 1, true}, {'t', nullptr, 2, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetoptTest, ErrorSetsErrnoAndKeepsPosition) {
  CommandLine line({"-ex"});
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), 'e');
  // Cleared so that the 19 below can only come from the second call.
  errno = 0;
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), '^');
  EXPECT_EQ(errno, 19);
  ASSERT_NE(scan_.letP, nullptr);
  EXPECT_EQ(*scan_.letP, '\0');  // just after the offending letter
}

TEST_F(GetoptTest, StepBackRescansTheArgument) {
  // The driver steps optind back so that "-fB" is scanned again.
  CommandLine line({"-fA", "-fB"});
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), 'f');
  EXPECT_STREQ(scan_.optarg, "A");
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), 'f');
  EXPECT_STREQ(scan_.optarg, "B");
  // Goes from 3 to 2. This is enough because taking "B" left letP null, so the next call starts
  // afresh at argument 2.
  --scan_.optind;
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), kOptions), 'f');
  EXPECT_STREQ(scan_.optarg, "B");
  EXPECT_EQ(scan_.optind, 3);
}

TEST_F(GetoptTest, HighBytesComeBackUnsigned) {
  CommandLine line({"-\xE9"});
  // Where char is signed, this byte would widen to -23; getopt's cast to unsigned char returns 233
  // instead.
  EXPECT_EQ(getopt(scan_, line.argc(), line.argv(), "\xE9"), 0xE9);
}

}  // namespace
}  // namespace quillmar
