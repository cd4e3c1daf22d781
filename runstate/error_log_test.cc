/*
 * Drives the error log through a run on an in-memory host and compares the log's bytes, the
 * messages the observer collects, the counters and screen cells with what is expected. The fixture
 * fixes the clock, so the dated opening block is a constant that expectations build on. The usual
 * order is KeepLog on, Open, PrintSubHeader, PrintErr, Close. The failure tests put a faulty host
 * in front of the memory host to make a chosen write or close fail.
 */
#include "runstate/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "host/host.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

constexpr const char* kLog = "/LOGS/Quillmar.LOG";

// A text as the log holds it: every "\n" as CR LF.
std::string Dos(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // A text that already holds CR LF would gain a second CR here, so such bytes are joined on
    // after the conversion.
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

std::string Rule(char ch, int count) { return std::string(count, ch) + "\n"; }

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.AddDir("/LOGS");
    // 7 March 1991, 09:05 local time.
    host_.SetNow({668336700, 0});
    // With no offset the local time the log prints is the UTC time set above.
    host_.SetUtcOffset(0);
  }

  std::string Log() { return host_.FileBytes(kLog).value_or("<missing>"); }

  // Declared first because the two references below bind to its members while the fixture is
  // built.
  TestWorld world_;
  dos::MemoryHost& host_ = world_.host;
  ErrorCollector& errors_ = world_.errors;
};

// These five lines are five separate writes, which the failing write numbers further down count
// on.
const std::string kOpening = Rule('*', 60) + Rule('*', 60) +
                             "Begin Quillmar Error Log --- Date: 3/7/1991\n"
                             "                             Time: 09:05\n" +
                             Rule('-', 60);

// The room a message is formatted in is reused: each message, a shorter one
// after a longer, is exactly its own in the log and to the observer.
TEST_F(ErrorLogTest, EachMessageIsItsOwnAfterALongerOne) {
  // Open does not look at KeepLog itself, but with the switch off IsOpen() is false and the
  // opening block would be silently skipped.
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  const std::vector<std::string> messages = {
      "Can't open A-RATHER-LONG-DIRECTORY\\AND-ITS-ARCHIVE.ZIP", "No Desc.: B.ZIP", "X", ""};
  std::string logged;
  for (const std::string& message : messages) {
    world_.context().errors.PrintErr("%s", message.c_str());
    logged += message + "\n";
  }
  EXPECT_EQ(errors_.messages, messages);
  EXPECT_EQ(Log(), Dos(kOpening + logged));
}

TEST_F(ErrorLogTest, WholeRunWritesItsBlocksInOrder) {
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  // The log holds a reference to the options, so switches set after Open still show in the
  // summary.
  world_.options().Extra = 1;
  world_.options().Kill = KillMode::kEraseOnly;
  world_.context().errors.PrintSubHeader();
  // PrintErr adds its own line end to the one given here, hence the blank line after this message
  // in the expected log.
  world_.context().errors.PrintErr("Can't open %s\n", "ARC1.ZIP");
  world_.context().errors.PrintErr("No Desc.: %s", "ARC2.ZIP");
  // TotalErrors is not set by hand: the two PrintErr calls above bring it to 2.
  world_.counters().FilesSkipped = 2;
  world_.counters().TotalProcessed = 12;
  world_.counters().TotalAdded = 70000;
  // Two minutes on, 09:05 becomes 09:07 in the closing block.
  host_.AdvanceClock(120);
  world_.context().errors.Close();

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
  EXPECT_FALSE(world_.context().errors.HasLog());
}

// Each switch has the opposite value to the one in the whole run above, so the two tests together
// cover both wordings of the four lines.
TEST_F(ErrorLogTest, SummaryNamesEverySwitchSetOrClear) {
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  world_.options().TodayOnly = 1;
  world_.options().Brag = 1;
  world_.context().errors.PrintSubHeader();
  EXPECT_EQ(Log(), Dos(kOpening +
                       "Extra String Is NOT Being Added\n"
                       "Existing Zip Comment are Being Left Along\n"
                       "Only Processing Today's Files\n"
                       "Adding ADVERTISEMENT File to Zip Comment\n" +
                       Rule('%', 33)));
}

TEST_F(ErrorLogTest, SecondRunAppends) {
  host_.AddFile(kLog, "old run\r\n");
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  EXPECT_EQ(Log(), "old run\r\n" + Dos(kOpening));
}

TEST_F(ErrorLogTest, DateHasNoLeadingZerosTimeHasTwoDigits) {
  host_.SetNow({663034020, 0});  // 5 January 1991, 00:07
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  EXPECT_NE(Log().find("Date: 1/5/1991\r\n                             Time: 00:07\r\n"),
            std::string::npos);
}

TEST_F(ErrorLogTest, WithoutLogMessagesAreShownAndCounted) {
  world_.context().errors.PrintErr("Before the log");
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  world_.context().errors.PrintErr("Logged");
  EXPECT_EQ(world_.counters().TotalErrors, 2);
  EXPECT_EQ(errors_.messages, (std::vector<std::string>{"Before the log", "Logged"}));
  EXPECT_EQ(Log(), Dos(kOpening + "Logged\n"));
  // The last message stands in the "Last Error" field, the count ends in column 58.
  EXPECT_EQ(dos::screen().At(15, 10).ch, 'L');
  // The total is right-aligned, so a one-digit count stands in column 58 itself.
  EXPECT_EQ(dos::screen().At(58, 10).ch, '2');
}

TEST_F(ErrorLogTest, LogThatCannotBeOpenedIsReportedOnScreenOnly) {
  world_.options().KeepLog = 1;
  world_.context().errors.Open("/NO/SUCH/DIR/Quillmar.LOG");
  // With no stream held, the summary and the later Close return at once and add no message.
  world_.context().errors.PrintSubHeader();
  world_.context().errors.PrintErr("Later");
  world_.context().errors.Close();
  EXPECT_EQ(errors_.messages, (std::vector<std::string>{"Can't open error log", "Later"}));
  EXPECT_FALSE(host_.Exists("/NO/SUCH/DIR/Quillmar.LOG"));
}

TEST_F(ErrorLogTest, LongMessagesAreKeptWhole) {
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  std::string name(300, 'N');
  world_.context().errors.PrintErr("Can't open %s", name.c_str());
  EXPECT_EQ(errors_.messages.back(), "Can't open " + name);
  EXPECT_NE(Log().find("Can't open " + name + "\r\n"), std::string::npos);
}

// The text of the "Last Error" field (columns 15 to 39 of row 10; a longer
// message runs on).
std::string LastErrorField(size_t length) {
  // Reads along row 10 without wrapping, so 21 characters are columns 15 to 35; the length must
  // stay within the row.
  std::string text;
  for (int x = 15; text.size() < length; ++x) text += static_cast<char>(dos::screen().At(x, 10).ch);
  return text;
}

// A full disk under the log: the first failed write is said once, on the
// screen and counted, the log is given up and the run goes on. Wherever the
// disk fills, the log keeps only what was written before.
TEST_F(ErrorLogTest, FailingLogIsSaidOnceAndGivenUp) {
  struct Case {
    const char* what;
    int failing_write;    // 1: the first write of the opening block
    int64_t short_bytes;  // >= 0: that write is cut to this many bytes
    std::string kept;
  };
  const Case cases[] = {
      {"opening block", 1, -1, ""},
      {"opening block, written in part", 1, 7, std::string(7, '*')},
      {"summary", 6, -1, kOpening},
      {"first message", 11, -1,
       kOpening +
           "Extra String Is NOT Being Added\n"
           "Existing Zip Comment are Being Left Along\n"
           "Processing ALL Files\n"
           "NOT Adding Any Advertisement file to Zip Commen\n" +
           Rule('%', 33)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counters start at zero again for each case; the collected messages and the old log are
    // cleared separately, since Open appends.
    world_.ResetRun();
    errors_.messages.clear();
    host_.Remove(kLog);
    dos::FaultyHost faulty(&host_);
    // Declared after the faulty host, so it is destroyed first, while that host still exists.
    ScopedRunHost scope(world_, &faulty);
    if (c.short_bytes >= 0) {
      faulty.ShortWriteNth(c.failing_write, c.short_bytes);
    } else {
      faulty.FailNth(dos::FaultyHost::kWrite, c.failing_write);
    }
    world_.options().KeepLog = 1;
    world_.context().errors.Open(kLog);
    world_.context().errors.PrintSubHeader();
    world_.context().errors.PrintErr("First");
    world_.context().errors.PrintErr("Second");
    world_.context().errors.Close();
    std::vector<std::string> expected = {"First", "Can't write error log", "Second"};
    // The opening block is writes 1 to 5 and the summary 6 to 10. A failure there is reported
    // before "First" is printed. At write 11 "First" itself fails to be logged, but PrintErr shows
    // it before giving the log up.
    if (c.failing_write < 11) expected = {"Can't write error log", "First", "Second"};
    EXPECT_EQ(errors_.messages, expected);
    EXPECT_EQ(world_.counters().TotalErrors, 3);
    EXPECT_FALSE(world_.context().errors.HasLog());
    // Giving up closes the stream and leaves the switch alone, so IsOpen() turns false through the
    // null stream.
    EXPECT_EQ(world_.options().KeepLog, 1);
    EXPECT_EQ(Log(), Dos(c.kept).substr(0, c.short_bytes >= 0 ? c.short_bytes : std::string::npos));
    // Close() does nothing once the log is given up, so this shows that giving up released the
    // file.
    EXPECT_EQ(host_.open_files(), 0);
  }
}

TEST_F(ErrorLogTest, FailingWriteShowsInTheLastErrorField) {
  dos::FaultyHost faulty(&host_);
  ScopedRunHost scope(world_, &faulty);
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  // Set after Open, so the opening block is written whole and the message below is the first write
  // to fail.
  faulty.FailFrom(dos::FaultyHost::kWrite, 1);
  world_.context().errors.PrintErr("No Desc.: A.ZIP");
  // The failure is reported after the message that met it, so its 21 characters replace "No Desc.:
  // A.ZIP" in the field.
  EXPECT_EQ(LastErrorField(21), "Can't write error log");
  EXPECT_EQ(world_.counters().TotalErrors, 2);
  EXPECT_EQ(dos::screen().At(58, 10).ch, '2');
  EXPECT_EQ(Log(), Dos(kOpening));
}

TEST_F(ErrorLogTest, FailingCloseIsSaid) {
  dos::FaultyHost faulty(&host_);
  ScopedRunHost scope(world_, &faulty);
  world_.options().KeepLog = 1;
  world_.context().errors.Open(kLog);
  faulty.FailNth(dos::FaultyHost::kClose, 1);
  world_.context().errors.Close();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Can't write error log"});
  EXPECT_FALSE(world_.context().errors.HasLog());
  // The closing block was written before the close failed, so this error is counted too late to
  // appear in the log's own total.
  EXPECT_EQ(world_.counters().TotalErrors, 1);
}

}  // namespace
}  // namespace quillmar
