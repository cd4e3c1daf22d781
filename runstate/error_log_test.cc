#include "runstate/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/memory_host.h"
#include "runstate/run_state.h"

namespace quillmar {
namespace {

constexpr const char* kLog = "/LOGS/Quillmar.LOG";

class Collector : public ErrorObserver {
 public:
  void OnError(const std::string& message) override { messages.push_back(message); }
  std::vector<std::string> messages;
};

// A text as the log holds it: every "\n" as CR LF.
std::string Dos(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string Rule(char ch, int count) { return std::string(count, ch) + "\n"; }

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    dos::screen().Reset();
    host_.AddDir("/LOGS");
    // 7 March 1991, 09:05 local time.
    host_.SetNow({668336700, 0});
    host_.SetUtcOffset(0);
  }
  void TearDown() override { ResetRunState(); }

  std::string Log() { return host_.FileBytes(kLog).value_or("<missing>"); }

  dos::MemoryHost host_;
  dos::ScopedHost scoped_{&host_};
  Collector errors_;
  ScopedErrorObserver observe_{&errors_};
};

const std::string kOpening = Rule('*', 60) + Rule('*', 60) +
                             "Begin Quillmar Error Log --- Date: 3/7/1991\n"
                             "                             Time: 09:05\n" +
                             Rule('-', 60);

TEST_F(ErrorLogTest, WholeRunWritesItsBlocksInOrder) {
  rs.KeepLog = 1;
  OpenLog(kLog);
  rs.Extra = 1;
  rs.Kill = 127;
  PrintErrorLogSubHeader();
  PrintErr("Can't open %s\n", "ARC1.ZIP");
  PrintErr("No Desc.: %s", "ARC2.ZIP");
  rs.FilesSkipped = 2;
  rs.TotalProcessed = 12;
  rs.TotalAdded = 70000;
  host_.AdvanceClock(120);
  CloseLog();

  std::string expected = kOpening +
                         "Extra String Is Being Added\n"
                         "Existing Zip Comments are Being killed!\n"
                         "Processing ALL Files\n"
                         "NOT Adding Any Advertisement file to Zip Commen\n" +
                         Rule('%', 33) +
                         "Can't open ARC1.ZIP\n\n"
                         "No Desc.: ARC2.ZIP\n" +
                         Rule('-', 60) + Rule('-', 60) +
                         "Close Quillmar Error Log --- Date: 3/7/1991\n"
                         "                             Time: 09:07\n"
                         "Files Skipped:               2\n"
                         "Files Processed:             12\n"
                         "Total Number Of Errors:      2\n"
                         "Total Number Of Bytes Added: 70000\n" +
                         Rule('*', 60);
  EXPECT_EQ(Log(), Dos(expected));
  EXPECT_EQ(rs.ErrorLog, nullptr);
}

TEST_F(ErrorLogTest, SummaryNamesEverySwitchSetOrClear) {
  rs.KeepLog = 1;
  OpenLog(kLog);
  rs.TodayOnly = 1;
  rs.Brag = 1;
  PrintErrorLogSubHeader();
  EXPECT_EQ(Log(), Dos(kOpening +
                       "Extra String Is NOT Being Added\n"
                       "Existing Zip Comment are Being Left Along\n"
                       "Only Processing Today's Files\n"
                       "Adding ADVERTISEMENT File to Zip Comment\n" +
                       Rule('%', 33)));
}

TEST_F(ErrorLogTest, SecondRunAppends) {
  host_.AddFile(kLog, "old run\r\n");
  rs.KeepLog = 1;
  OpenLog(kLog);
  EXPECT_EQ(Log(), "old run\r\n" + Dos(kOpening));
}

TEST_F(ErrorLogTest, DateHasNoLeadingZerosTimeHasTwoDigits) {
  host_.SetNow({663034020, 0});  // 5 January 1991, 00:07
  rs.KeepLog = 1;
  OpenLog(kLog);
  EXPECT_NE(Log().find("Date: 1/5/1991\r\n                             Time: 00:07\r\n"),
            std::string::npos);
}

TEST_F(ErrorLogTest, WithoutLogMessagesAreShownAndCounted) {
  PrintErr("Before the log");
  rs.KeepLog = 1;
  OpenLog(kLog);
  PrintErr("Logged");
  EXPECT_EQ(rs.TotalErrors, 2);
  EXPECT_EQ(errors_.messages, (std::vector<std::string>{"Before the log", "Logged"}));
  EXPECT_EQ(Log(), Dos(kOpening + "Logged\n"));
  // The last message stands in the "Last Error" field, the count ends in column 58.
  EXPECT_EQ(dos::screen().At(15, 10).ch, 'L');
  EXPECT_EQ(dos::screen().At(58, 10).ch, '2');
}

TEST_F(ErrorLogTest, LogThatCannotBeOpenedIsReportedOnScreenOnly) {
  rs.KeepLog = 1;
  OpenLog("/NO/SUCH/DIR/Quillmar.LOG");
  PrintErrorLogSubHeader();
  PrintErr("Later");
  CloseLog();
  EXPECT_EQ(errors_.messages, (std::vector<std::string>{"Can't open error log", "Later"}));
  EXPECT_FALSE(host_.Exists("/NO/SUCH/DIR/Quillmar.LOG"));
}

TEST_F(ErrorLogTest, LongMessagesAreKeptWhole) {
  rs.KeepLog = 1;
  OpenLog(kLog);
  std::string name(300, 'N');
  PrintErr("Can't open %s", name.c_str());
  EXPECT_EQ(errors_.messages.back(), "Can't open " + name);
  EXPECT_NE(Log().find("Can't open " + name + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quillmar
