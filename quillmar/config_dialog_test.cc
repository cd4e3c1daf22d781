// The configuration dialogue: its texts, how answers are read, the record it
// saves and how a failed save leaves the old configuration alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "quillmar/config.h"
#include "quillmar/config_record.h"
#include "quillmar/config_test_util.h"
#include "testhost/faulty_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using testing_config::ConfigTest;

// Each test feeds scripted answers to the real dialogue on a host whose faults can be armed, then
// checks what it left behind: the bytes of Quillmar.cfg, the directory's names, the reported
// errors and the emulated screen.
class DoConfigTest : public ConfigTest {
 protected:
  // Runs the dialogue on `answers` and returns the saved record's bytes.
  std::string Run(const std::string& answers) {
    // Answers are words split at blanks or line ends, taken in the order the dialogue asks. A path
    // follows its 'y' directly, and a question answered 'n' takes none. After a refused or failed
    // save the result is the old file's content.
    host_.SetStdin(answers);
    DoConfig(world_.context());
    return ReadFile("Quillmar.cfg");
  }
  ConfigFileType Saved() {
    std::string bytes = ReadFile("Quillmar.cfg");
    // This check does not stop the helper, so the copy below is bounded by the shorter of the two
    // sizes and a short file leaves the rest of the record zero.
    EXPECT_EQ(bytes.size(), 414u);
    ConfigBytes raw{};
    std::memcpy(raw.data(), bytes.data(), std::min<size_t>(bytes.size(), raw.size()));
    return UnpackConfig(raw);
  }
  std::string LastLine() {
    std::vector<std::string> lines = ScreenLines();
    return lines.empty() ? std::string() : lines.back();
  }
  // The rows joined without separators, so that a text that wrapped at the
  // right edge reads whole.
  std::string ScreenText() {
    std::string text;
    for (const std::string& line : ScreenLines()) text += line;
    return text;
  }
  // The row of the screen whose text begins with `prefix`, or 0.
  int RowStarting(const std::string& prefix) {
    // Rows count from 1, which leaves 0 free to mean that no row matched.
    for (int row = 1; row <= dos::kScreenRows; ++row) {
      if (dos::screen().RowText(row).rfind(prefix, 0) == 0) return row;
    }
    return 0;
  }
  // One switch is on, so these bytes differ from the all-zero record that five 'n' answers save,
  // and an unwanted overwrite shows.
  void WriteOldConfig() {
    ConfigFileType old;
    old.MinusKOn = 1;
    ConfigBytes bytes = PackConfig(old);
    old_bytes_ = std::string(bytes.begin(), bytes.end());
    WriteFile("Quillmar.cfg", old_bytes_);
  }
  std::string old_bytes_;
};

// With both path questions skipped, nothing is stored but zeros over a record that began as zeros.
TEST_F(DoConfigTest, AllNoWritesZeroBytesAndTheSummaryForOff) {
  EXPECT_EQ(Run("n n n n n\n"), std::string(414, '\0'));
  EXPECT_TRUE(errors_.messages.empty());
  // Standard input is no terminal here, so nothing echoes the answers.
  EXPECT_EQ(ScreenLines(), GoldenLines("dialogue.txt"));
}

TEST_F(DoConfigTest, AllYesSavesEverySwitchAndShowsTheSummaryForOn) {
  // In order: -e, -f with its path, -k, -t, then the log with its directory, to which the dialogue
  // adds Quillmar.LOG.
  Run("y\ny C:\\ADS\\BBS.TXT\ny\ny\ny C:\\LOGS\\\n");
  ConfigFileType expected;
  expected.MinusEOn = 1;
  expected.MinusFOn = 1;
  expected.MinusKOn = 1;
  expected.MinusTOn = 1;
  expected.KeepLog = 1;
  std::strcpy(expected.PathAndNameOfCommentFile, "C:\\ADS\\BBS.TXT");
  std::strcpy(expected.PathAndNameOfErrorLog, "C:\\LOGS\\Quillmar.LOG");
  ConfigBytes bytes = PackConfig(expected);
  EXPECT_EQ(ReadFile("Quillmar.cfg"), std::string(bytes.begin(), bytes.end()));

  std::vector<std::string> lines = ScreenLines();
  // The path questions follow '[Yes/No] ?' on the same row because they begin without a line
  // break, while the other questions begin with one. After the advertisement path that break makes
  // the empty row.
  const std::vector<std::string> tail = {
      "[Yes/No] ? What is the FULL PATH NAME for your Advertisement file?",
      "",
      "Do you want to always KILL any comment present in any .ZIP file processed?",
      "[Yes/No] ?",
      "Do you only want to process TODAY'S files ?",
      "[Yes/No] ?",
      "Do you wish to keep an error log?",
      "[Yes/No] ? What is the desired location of the error log. [Quillmar.log]",
      "'-e' is on by default, '-e' on command line turns it off",
      "'-f' is on by default, '-f' on the command line turns it off",
      "Text file to be added is - C:\\ADS\\BBS.TXT",
      "'-k' is on by default, '-k' on the command line turns it off.",
      "'-t' is on by default, '-t' on the command line turns it off.",
      "Error Log is Being Kept as: C:\\LOGS\\Quillmar.LOG",
  };
  // Must stop the test on failure, as stepping back tail.size() entries from the end of a shorter
  // list would leave the vector.
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
}

TEST_F(DoConfigTest, QuestionsAreWhiteAndTheSummaryYellow) {
  Run("n n y n n");
  int question = RowStarting("Do you only want to process TODAY'S files ?");
  int summary = RowStarting("'-k' is on by default");
  ASSERT_NE(question, 0);
  ASSERT_NE(summary, 0);
  // The low four bits of the attribute are the text colour: 15 is set before the first question,
  // 14 at the start of the summary.
  EXPECT_EQ(dos::screen().At(1, question).attr & 0x0F, 15);
  EXPECT_EQ(dos::screen().At(1, summary).attr & 0x0F, 14);
}

TEST_F(DoConfigTest, YesIsAnAnswerBeginningWithY) {
  struct AnswerCase {
    const char* answer;
    int16_t on;
  };
  // The two longest words outgrow the six-byte answer buffer. If the rest of "yellowhammer" stayed
  // in the input, "whammer" would answer the -t question as no, and the check of MinusTOn would
  // fail.
  const AnswerCase cases[] = {
      {"y", 1}, {"Y", 1}, {"yes", 1}, {"YES", 1}, {"yellowhammer", 1},
      {"n", 0}, {"N", 0}, {"x", 0},   {"1", 0},   {"nonsense-words", 0},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    world_.ResetRun();
    // The answer to the -k question; a long one is judged by its first
    // character and the following answers are still read as they stand.
    Run(std::string("n n ") + c.answer + " y n");
    ConfigFileType saved = Saved();
    EXPECT_EQ(saved.MinusKOn, c.on);
    EXPECT_EQ(saved.MinusTOn, 1);
    EXPECT_EQ(saved.KeepLog, 0);
  }
}

TEST_F(DoConfigTest, ErrorLogPathKeepsOnlyDriveAndDirectory) {
  struct LogCase {
    const char* answer;
    const char* path;
  };
  // Without a closing separator the last part counts as a file name, so "C:\LOGS" loses LOGS and
  // the log goes to the root of C:. A bare name leaves no directory at all. Forward slashes
  // separate as well.
  const LogCase cases[] = {
      {"C:\\LOGS\\", "C:\\LOGS\\Quillmar.LOG"},
      {"C:\\LOGS\\ERRORS.TXT", "C:\\LOGS\\Quillmar.LOG"},
      {"C:\\LOGS", "C:\\Quillmar.LOG"},
      {"errors.txt", "Quillmar.LOG"},
      {"/var/log/bbs/", "/var/log/bbs/Quillmar.LOG"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.answer);
    Run(std::string("n n n n y ") + c.answer);
    ConfigFileType saved = Saved();
    EXPECT_EQ(saved.KeepLog, 1);
    EXPECT_STREQ(saved.PathAndNameOfErrorLog, c.path);
    EXPECT_EQ(LastLine(), std::string("Error Log is Being Kept as: ") + c.path);
  }
}

TEST_F(DoConfigTest, AdvertisementPathIsSavedAsTypedAndTheLogFieldStaysZero) {
  std::string bytes = Run("n y d:\\Some\\ad.txt n n n");
  ASSERT_EQ(bytes.size(), 414u);
  // The path is 14 characters plus its terminator, so it fills 254 to 268. The 65 zeros up to 334
  // complete its 80-byte field, and the log field's 80 bytes end the record at 414. The explicit
  // length keeps the zero byte in the expected string.
  EXPECT_EQ(bytes.substr(254, 15), std::string("d:\\Some\\ad.txt\0", 15));
  EXPECT_EQ(bytes.substr(269, 65), std::string(65, '\0'));
  EXPECT_EQ(bytes.substr(334, 80), std::string(80, '\0'));
  EXPECT_EQ(Saved().MinusFOn, 1);
}

TEST_F(DoConfigTest, SavedRecordLoadsBackToTheSameSwitches) {
  // The advertisement must exist before the load: a failure to read it ends ApplyConfig ahead of
  // -t and the log, and the later checks would fail.
  WriteFile("ads/AD.TXT", "Visit us\n");
  Run("y y ads/AD.TXT n y y logs/");
  // The dialogue only records the log's path without opening it, so the directory is needed no
  // earlier than the load.
  std::filesystem::create_directory(dir_ / "logs");
  world_.ResetRun();
  EXPECT_EQ(LoadConfiguration(world_.context()), kConfigApplied);
  EXPECT_EQ(world_.options().Extra, 1);
  EXPECT_EQ(world_.options().Brag, 1);
  EXPECT_EQ(world_.options().Kill, KillMode::kKeep);
  EXPECT_EQ(world_.options().TodayOnly, 1);
  EXPECT_EQ(world_.options().KeepLog, 1);
  EXPECT_STREQ(world_.options().AdName, "AD.TXT");
  EXPECT_STREQ(world_.options().BBSBrag, "\r\nVisit us\r\n");
  EXPECT_TRUE(world_.context().errors.HasLog());
  world_.ResetRun();
  EXPECT_TRUE(Exists("logs/Quillmar.LOG"));
}

// The first run fills both path fields, so any byte of them surviving the second would show. The
// single directory entry also proves that the temporary was renamed and not left beside the
// record.
TEST_F(DoConfigTest, SecondRunReplacesTheWholeFile) {
  Run("y y C:\\AD.TXT y y y C:\\");
  Run("n n n n n");
  EXPECT_EQ(ReadFile("Quillmar.cfg"), std::string(414, '\0'));
  EXPECT_EQ(DirNames(), std::vector<std::string>{"Quillmar.cfg"});
}

TEST_F(DoConfigTest, ExistingFileOfAnotherCaseIsReplacedUnderItsName) {
  WriteOldConfig();
  std::filesystem::rename(dir_ / "Quillmar.cfg", dir_ / "QUILLMAR.CFG");
  // The dialogue is called directly because Run would read back "Quillmar.cfg", while the file
  // here keeps its upper-case name.
  host_.SetStdin("n n n n n");
  DoConfig(world_.context());
  EXPECT_EQ(DirNames(), std::vector<std::string>{"QUILLMAR.CFG"});
  EXPECT_EQ(ReadFile("QUILLMAR.CFG"), std::string(414, '\0'));
}

TEST_F(DoConfigTest, InputEndingEarlySavesNothing) {
  WriteOldConfig();
  // Ends before the log question, once before the log path, and at once;
  // with the row of the question left unanswered.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"y n y", "[Yes/No] ?"},
      {"n n n n y", "[Yes/No] ? What is the desired location of the error log. [Quillmar.log]"},
      {"", "[Yes/No] ?"},
  };
  for (const auto& [answers, question] : cases) {
    SCOPED_TRACE(answers);
    errors_.messages.clear();
    // Rows of the previous round would otherwise be found by RowStarting.
    dos::screen().Reset();
    Run(answers);
    EXPECT_EQ(ReadFile("Quillmar.cfg"), old_bytes_);
    EXPECT_EQ(DirNames(), std::vector<std::string>{"Quillmar.cfg"});
    // A row of its own below the unanswered question, then the log line.
    int ended = RowStarting("Input ended: Quillmar.cfg not saved");
    // Stops unless there is a row above to compare. After a yes/no prompt the dialogue adds a line
    // break first; after the path question the cursor is already in column 1 and it adds none, so
    // the message lands directly below in both cases.
    ASSERT_GT(ended, 1);
    EXPECT_EQ(dos::screen().RowText(ended), "Input ended: Quillmar.cfg not saved");
    EXPECT_EQ(dos::screen().RowText(ended - 1), question);
    EXPECT_EQ(dos::screen().RowText(ended + 1), "Error Log is NOT Being Kept");
    EXPECT_TRUE(errors_.messages.empty());
  }
}

TEST_F(DoConfigTest, PathLongerThan79CharactersIsRefused) {
  WriteOldConfig();
  const std::string fits(79, 'a');
  const std::string too_long(80, 'a');
  const std::string long_dir = std::string(70, 'd') + "\\";  // 83 with Quillmar.LOG
  // The first two answers are too long as typed. The third is only 71 characters and passes the
  // reading step, but is refused once the 12 of Quillmar.LOG are added.
  for (const std::string& answers :
       {"n y " + too_long + " n n n", "n n n n y " + too_long, "n n n n y " + long_dir}) {
    SCOPED_TRACE(answers);
    errors_.messages.clear();
    Run(answers);
    EXPECT_EQ(errors_.messages,
              std::vector<std::string>{"Path over 79 chars: Quillmar.cfg not saved"});
    EXPECT_EQ(ReadFile("Quillmar.cfg"), old_bytes_);
  }
  errors_.messages.clear();
  // 79 characters and the terminator fill the 80-byte field exactly.
  Run("n y " + fits + " n n n");
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(std::string(Saved().PathAndNameOfCommentFile), fits);
}

TEST_F(DoConfigTest, FailedSaveLeavesTheOldFileAsItWas) {
  using dos::FaultyHost;
  struct SaveFault {
    const char* title;
    std::function<void(FaultyHost&)> arm;  // the fault, armed before the dialogue
    const char* message;
  };
  // The faults follow the order of a save: create the temporary, write 414 bytes, rename. The
  // create is the dialogue's first open, since the read-only check before it only asks for the
  // file's status.
  const SaveFault faults[] = {
      {"create fails", [](FaultyHost& h) { h.FailNth(FaultyHost::kOpen, 1); },
       "Can't create config file"},
      {"short write", [](FaultyHost& h) { h.ShortWriteNth(1, 100); }, "Can't write config file"},
      {"write fails", [](FaultyHost& h) { h.FailNth(FaultyHost::kWrite, 1); },
       "Can't write config file"},
      {"rename fails", [](FaultyHost& h) { h.FailNth(FaultyHost::kRename, 1); },
       "Can't write config file"},
  };
  WriteOldConfig();
  for (const SaveFault& f : faults) {
    SCOPED_TRACE(f.title);
    host_.Disarm();
    f.arm(host_);
    errors_.messages.clear();
    // The 'y' to -e matters: a summary would then hold the row whose absence is checked below.
    // KeepLog stays set after a failed save, unlike after ended input or a path too long, so the
    // log line still names the path.
    Run("y n n n y C:\\LOGS\\");
    EXPECT_EQ(errors_.messages, std::vector<std::string>{f.message});
    EXPECT_EQ(ReadFile("Quillmar.cfg"), old_bytes_);
    EXPECT_EQ(DirNames(), std::vector<std::string>{"Quillmar.cfg"});  // no temporary left
    // No summary, but the line about the log follows all the same.
    EXPECT_EQ(RowStarting("'-e' is on by default"), 0);
    EXPECT_NE(ScreenText().find("Error Log is Being Kept as: C:\\LOGS\\Quillmar.LOG"),
              std::string::npos);
  }
}

// Only 10 of 414 bytes are written, and the partial temporary must be removed, leaving the
// directory empty.
TEST_F(DoConfigTest, FailedSaveWithoutAnOldFileLeavesNone) {
  host_.ShortWriteNth(1, 10);
  Run("n n n n n");
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't write config file"});
  EXPECT_TRUE(DirNames().empty());
}

TEST_F(DoConfigTest, ReadOnlyConfigurationIsKept) {
  WriteOldConfig();
  // The refusal comes from the dialogue's own check before the temporary is created. A rename
  // alone would not ensure it, since on POSIX systems replacing a file needs write access to the
  // directory, not to the file.
  host_.files_read_only = true;
  Run("y y C:\\AD.TXT y y n");
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't create config file"});
  EXPECT_EQ(ReadFile("Quillmar.cfg"), old_bytes_);
  EXPECT_EQ(DirNames(), std::vector<std::string>{"Quillmar.cfg"});
}

}  // namespace
}  // namespace quillmar
