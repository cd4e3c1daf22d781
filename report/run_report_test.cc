/*
 * Runs RunReport through the calls a run makes, on an in-memory host, and compares the file it
 * leaves line by line. The usual order is OpenRunReport, then StartArchive, messages and
 * ReportArchive for each archive, then EndRunReport. Opening writes nothing by itself: the begin
 * line waits for WriteReportBegin or for the first line after it, which is why a test that reports
 * anything finds it at index 0. Other tests look at the tally alone, which counts with or without
 * an open report, and at the helpers that escape fields and word the host's errors.
 */
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "testhost/memory_host.h"

namespace quillmar {
namespace {

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.AddDir("/work");
    host_.SetCwd("/work");
    host_.SetEnv("QUILLMAR_DRIVE_C", "/work");
    host_.SetNow({1700000000, 0});  // 2023-11-14 22:13:20 UTC
    report_.ResetRunReport();
  }
  // Some tests read the file without ending the report. The reset closes it then, with no end
  // line.
  void TearDown() override { report_.ResetRunReport(); }

  // Splits a host file at its line feeds. For "a\nb\n" the start moves 0, 2, 4 and ends at the
  // size, 4; with the last line feed gone it would stop at 2 of 3 and the check below would fail.
  // A file that does not exist gives no lines and passes that check, so callers compare the lines
  // or their number themselves.
  std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = host_.FileBytes(path).value_or("");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the report ends in a line break";
    return lines;
  }

  // The report keeps a pointer to the host, so the host is declared first: it is built before the
  // report and destroyed after it.
  dos::MemoryHost host_;
  RunReport report_{host_};
};

TEST_F(RunReportTest, WordsAreFixed) {
  // The words are spelled out here beside their outcomes, so a change in the order of either the
  // enum or the word table shows up as a mismatch.
  const std::vector<std::pair<Outcome, std::string>> words = {
      {Outcome::kDescribed, "described"}, {Outcome::kAlready, "already"},
      {Outcome::kSkipped, "skipped"},     {Outcome::kNoDesc, "nodesc"},
      {Outcome::kNotFound, "notfound"},   {Outcome::kFailed, "failed"},
      {Outcome::kRefused, "refused"},     {Outcome::kUpdated, "updated"},
  };
  for (const auto& [outcome, word] : words) {
    EXPECT_EQ(OutcomeWord(outcome), word);
    bool failure = word == "notfound" || word == "failed" || word == "refused";
    EXPECT_EQ(IsFailure(outcome), failure) << word;
  }
}

TEST_F(RunReportTest, RunOfLinesFromBeginToEnd) {
  host_.AddDir("/work/FILES");
  // On disk the name is in lower case. The report gives that spelling for ARC1.ZIP, while
  // ARC2.ZIP, which is not there, keeps the letters it was asked for by.
  host_.AddFile("/work/FILES/arc1.zip", "PK");
  char arg0[] = "quillmar", arg1[] = "-d", arg2[] = "C:\\DIR5", arg3[] = "C:\\FILES\\";
  char* argv[] = {arg0, arg1, arg2, arg3};
  std::string error;
  ASSERT_TRUE(report_.OpenRunReport("C:\\RUN.TXT", 4, argv, &error)) << error;

  report_.StartArchive();
  report_.ReportArchive(Outcome::kDescribed, "C:\\FILES\\ARC1.ZIP", 120);
  report_.StartArchive();
  report_.NoteShownMessage("Can't open ARC2.ZIP\n");
  // The message loses its line feed when noted, and the reason follows it after "; ".
  report_.ReportArchive(Outcome::kFailed, "C:\\FILES\\ARC2.ZIP", 0, "permission denied");
  report_.StartArchive();
  report_.NoteShownMessage("Skipping: README.TXT");
  report_.ReportArchive(Outcome::kSkipped, "README.TXT", 0);
  // The exit status is printed as given, not worked out from the tally.
  report_.EndRunReport(3);

  const std::string stamp = "2023-11-14 22:13:20\t";
  // Backslashes of the command line come out doubled. The described archive has no message, so its
  // line ends in the tab before the empty field. The end line has no "updated" count because
  // SetReportKind was not called.
  EXPECT_EQ(
      Lines("/work/RUN.TXT"),
      (std::vector<std::string>{
          "2023-11-14 22:13:20\tbegin\tquillmar -d C:\\\\DIR5 C:\\\\FILES\\\\",
          "2023-11-14 22:13:20\tdescribed\t/work/FILES/arc1.zip\t120\t",
          stamp + "failed\t/work/FILES/ARC2.ZIP\t0\tCan't open ARC2.ZIP; permission denied",
          "2023-11-14 22:13:20\tskipped\tREADME.TXT\t0\tSkipping: README.TXT",
          stamp + "end\tdescribed 1 already 0 skipped 1 nodesc 0 notfound 0 failed 1 refused 0" +
              "\t120\texit 3",
      }));
  EXPECT_FALSE(report_.RunReportOpen());
}

TEST_F(RunReportTest, AppendsToAReportOfAnEarlierRun) {
  host_.AddFile("/work/run.txt", "earlier\n");
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  ASSERT_TRUE(report_.OpenRunReport("/work/run.txt", 1, argv, nullptr));
  // Nothing was reported in between, so writing the end line puts the begin line out first: with
  // the earlier line that makes three.
  report_.EndRunReport(0);
  std::vector<std::string> lines = Lines("/work/run.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(lines[2],
            "2023-11-14 22:13:20\tend\tdescribed 0 already 0 skipped 0 nodesc 0 notfound 0 "
            "failed 0 refused 0\t0\texit 0");
}

// The kind of run is known only once the command starts: a -n or -u after
// -r still shapes the first and the last line.
TEST_F(RunReportTest, DryAndUpdateRunsSaySo) {
  char arg0[] = "quillmar", arg1[] = "-r", arg2[] = "r.txt", arg3[] = "-n", arg4[] = "-u";
  char* argv[] = {arg0, arg1, arg2, arg3, arg4};
  ASSERT_TRUE(report_.OpenRunReport("r.txt", 5, argv, nullptr));
  // This must come before the first line is written, since the dry-run note is added only at that
  // moment.
  report_.SetReportKind(/*dry_run=*/true, /*update=*/true);
  report_.WriteReportBegin();
  report_.WriteReportBegin();  // once only
  report_.StartArchive();
  // A new block may be shorter than the one it replaces: the count is signed, and the total goes
  // down to -7 with it.
  report_.ReportArchive(Outcome::kUpdated, "/work/A.ZIP", -7);
  report_.EndRunReport(0);
  EXPECT_EQ(Lines("/work/r.txt"),
            (std::vector<std::string>{
                "2023-11-14 22:13:20\tbegin\tquillmar -r r.txt -n -u\tdry run: nothing written",
                "2023-11-14 22:13:20\tupdated\t/work/A.ZIP\t-7\t",
                "2023-11-14 22:13:20\tend\tdescribed 0 already 0 skipped 0 nodesc 0 notfound 0 "
                "failed 0 refused 0 updated 1\t-7\texit 0",
            }));
  EXPECT_FALSE(IsFailure(Outcome::kUpdated));
}

// Every byte of a field can be read back: control bytes, DEL and the
// backslash are escaped, all other bytes (CP437 ones too) pass as they are.
TEST_F(RunReportTest, FieldsEscapeEveryUnreadableByte) {
  // The NUL case gives its length, 5, because a plain literal would end at the NUL. Hex digits
  // come from the two halves of the byte: 0x1B gives 1 and B.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain name.zip", "plain name.zip"},
      {"a\tb", "a\\tb"},
      {"a\rb", "a\\rb"},
      {"a\nb", "a\\nb"},
      {"C:\\PCB\\DIR5", "C:\\\\PCB\\\\DIR5"},
      {"esc\x1b[2J", "esc\\x1B[2J"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7F"},
      {"\x01\x1f", "\\x01\\x1F"},
      {"box \xc9\xcd\xbb", "box \xc9\xcd\xbb"},
      {"\\t", "\\\\t"},  // a backslash before a t stays two bytes
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(ReportField(text), field) << field;

  char arg0[] = "quillmar", arg1[] = "a\tb";
  char* argv[] = {arg0, arg1};
  ASSERT_TRUE(report_.OpenRunReport("r.txt", 2, argv, nullptr));
  report_.StartArchive();
  // Only the CR and LF at the end are dropped. The tab inside stays in the message and is escaped
  // when the line is written.
  report_.NoteShownMessage("one\ttwo\r\n");
  report_.NoteShownMessage("three");
  report_.ReportArchive(Outcome::kRefused, "/work/x\ny.zip", 0);
  report_.StartArchive();
  report_.ReportArchive(Outcome::kNotFound, "/work/A\rB.ZIP", 0);
  report_.EndRunReport(3);
  std::vector<std::string> lines = Lines("/work/r.txt");
  // Begin, two archives and end: the line feed in the first name has not split its line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "2023-11-14 22:13:20\tbegin\tquillmar a\\tb");
  EXPECT_EQ(lines[1], "2023-11-14 22:13:20\trefused\t/work/x\\ny.zip\t0\tone\\ttwo; three");
  // A name that holds a lone CR has its line and its count like any other.
  EXPECT_EQ(lines[2], "2023-11-14 22:13:20\tnotfound\t/work/A\\rB.ZIP\t0\t");
  EXPECT_NE(lines[3].find("notfound 1 failed 0 refused 1"), std::string::npos);
}

// An input that could not be used: its own line, counted among the failed,
// once however often it fails, and a line on standard error.
TEST_F(RunReportTest, FailedInputHasItsLine) {
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  ASSERT_TRUE(report_.OpenRunReport("r.txt", 1, argv, nullptr));
  report_.ReportInputFailure(CommandInput::kDirFile, "C:\\PCB\\DIR5", "Can't open C:\\PCB\\DIR5",
                             "no such file or directory");
  // The same host path and message as before: no second line and no second count, though the
  // input's failed flag is set again.
  report_.ReportInputFailure(CommandInput::kDirFile, "C:\\PCB\\DIR5", "Can't open C:\\PCB\\DIR5",
                             "no such file or directory");
  report_.ReportInputFailure(CommandInput::kListRecord, "/work/L.LST", "Invalid Record, ListFile");
  EXPECT_TRUE(report_.Tally().failed(CommandInput::kDirFile));
  EXPECT_TRUE(report_.Tally().failed(CommandInput::kListRecord));
  EXPECT_FALSE(report_.Tally().failed(CommandInput::kMasterList));
  // One DIR file and one list record: the repeated call is not a third.
  EXPECT_EQ(report_.Tally().of(Outcome::kFailed), 2);
  report_.EndRunReport(3);
  std::vector<std::string> lines = Lines("/work/r.txt");
  ASSERT_EQ(lines.size(), 4u);
  // The path field holds the mapped host path, while the message keeps its DOS spelling with the
  // backslashes escaped.
  EXPECT_EQ(lines[1],
            "2023-11-14 22:13:20\tfailed\t/work/PCB/DIR5\t0\tCan't open "
            "C:\\\\PCB\\\\DIR5; no such file or directory");
  EXPECT_EQ(lines[2], "2023-11-14 22:13:20\tfailed\t/work/L.LST\t0\tInvalid Record, ListFile");
  EXPECT_EQ(lines[3],
            "2023-11-14 22:13:20\tend\tdescribed 0 already 0 skipped 0 nodesc 0 notfound 0 "
            "failed 2 refused 0\t0\texit 3");
}

// A cut is the line's when the archive's text was written.
TEST_F(RunReportTest, CutsGoWithTheDescribedArchive) {
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  ASSERT_TRUE(report_.OpenRunReport("r.txt", 1, argv, nullptr));
  // Noted before StartArchive, which clears the shown messages but leaves the cuts, so this one
  // still goes to A.ZIP.
  report_.NoteCut("description cut at 1023 characters");
  report_.StartArchive();
  report_.NoteCut("advertisement cut at 4096 bytes");
  report_.ReportArchive(Outcome::kDescribed, "/work/A.ZIP", 1200);
  // B.ZIP is not written, so its line leaves this cut out. ReportArchive forgets it all the same,
  // and C.ZIP's line stays free of it.
  report_.NoteCut("description piece cut at 48 characters");
  report_.StartArchive();
  report_.NoteShownMessage("File already processed");
  report_.ReportArchive(Outcome::kAlready, "/work/B.ZIP", 0);
  report_.StartArchive();
  report_.ReportArchive(Outcome::kDescribed, "/work/C.ZIP", 50);
  // The report is still open here. Each line reaches the file as soon as it is reported, so begin
  // and three archives can be read already.
  std::vector<std::string> lines = Lines("/work/r.txt");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "2023-11-14 22:13:20\tdescribed\t/work/A.ZIP\t1200\tdescription cut at 1023 "
            "characters; advertisement cut at 4096 bytes");
  EXPECT_EQ(lines[2], "2023-11-14 22:13:20\talready\t/work/B.ZIP\t0\tFile already processed");
  EXPECT_EQ(lines[3], "2023-11-14 22:13:20\tdescribed\t/work/C.ZIP\t50\t");
}

TEST_F(RunReportTest, MessagesBeforeAnArchiveAreNotItsOwn) {
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  ASSERT_TRUE(report_.OpenRunReport("r.txt", 1, argv, nullptr));
  report_.NoteShownMessage("Can't open error log");
  report_.StartArchive();
  report_.ReportArchive(Outcome::kDescribed, "/work/A.ZIP", 5);
  // ReportArchive has just emptied the messages, so this one would fall to B.ZIP if StartArchive
  // did not clear it.
  report_.NoteShownMessage("between");
  report_.StartArchive();
  report_.ReportArchive(Outcome::kAlready, "/work/B.ZIP", 0);
  std::vector<std::string> lines = Lines("/work/r.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "2023-11-14 22:13:20\tdescribed\t/work/A.ZIP\t5\t");
  EXPECT_EQ(lines[2], "2023-11-14 22:13:20\talready\t/work/B.ZIP\t0\t");
}

TEST_F(RunReportTest, TallyCountsWithoutAReport) {
  report_.ReportArchive(Outcome::kDescribed, "A.ZIP", 10);
  report_.ReportArchive(Outcome::kNotFound, "B.ZIP", 0);
  report_.ReportArchive(Outcome::kRefused, "C.ZIP", 0);
  report_.ReportArchive(Outcome::kNoDesc, "D.ZIP", 0);
  // This sets the input's flag but adds nothing to the failed outcomes, unlike ReportInputFailure.
  // The two failures below are therefore the missing and the refused archive; one without a
  // description is no failure.
  report_.NoteInputFailure(CommandInput::kAdFile);
  EXPECT_EQ(report_.Tally().of(Outcome::kDescribed), 1);
  EXPECT_EQ(report_.Tally().failures(), 2);
  EXPECT_EQ(report_.Tally().added, 10);
  EXPECT_TRUE(report_.Tally().failed(CommandInput::kAdFile));
  EXPECT_FALSE(report_.Tally().failed(CommandInput::kDirFile));
}

TEST_F(RunReportTest, ReportThatCannotBeOpenedSaysWhy) {
  char arg0[] = "quillmar";
  char* argv[] = {arg0};
  // An unmapped drive is named as the reason in place of the host's error. An empty name is never
  // resolved and gets the default reason. The texts keep their capital here, as OpenRunReport does
  // not pass them through ReasonText.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"D:\\RUN.TXT", "Drive D: not mapped (QUILLMAR_DRIVE_D)"},
      {"/work/NODIR/run.txt", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    std::string error;
    EXPECT_FALSE(report_.OpenRunReport(path.c_str(), 1, argv, &error)) << path;
    EXPECT_EQ(error, reason) << path;
    EXPECT_FALSE(report_.RunReportOpen());
  }
}

TEST_F(RunReportTest, HostReasons) {
  EXPECT_EQ(ReasonText("Permission denied"), "permission denied");
  // The first letter is lowered only when a lower-case one follows, so a word all in capitals is
  // left alone.
  EXPECT_EQ(ReasonText("EOF"), "EOF");
  EXPECT_EQ(HostReason(host_, "E:\\A.ZIP", "No such file or directory"),
            "Drive E: not mapped (QUILLMAR_DRIVE_E)");
  // Drive C is mapped, and its letter may be in lower case, so the host's own error is the one
  // given.
  EXPECT_EQ(HostReason(host_, "c:\\A.ZIP", "Is a directory"), "is a directory");
}

}  // namespace
}  // namespace quillmar
