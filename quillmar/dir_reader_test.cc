/*
 * Tests the DIR file reader and the joining of description pieces. The reader tests write a small
 * DIR file, open it with OpenDirectoryFile and call GetLine until it returns 0, comparing the
 * lines that came through and the end-of-file state after each. The AddToCmt tests use no file:
 * they set a description's text directly, append pieces from a line record and check the joined
 * text and the counted cuts. One line record serves all reads of a test, so bytes left by a longer
 * line stay behind a shorter one, and some cases depend on that.
 */
#include "quillmar/dir_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_stream.h"
#include "host/host.h"
#include "quillmar/listing_test_util.h"
#include "testhost/faulty_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct Passed {
  std::string line;
  bool at_end;  // the end-of-file indicator after the read that gave it
  bool operator==(const Passed&) const = default;
};

// GoogleTest finds this operator through the namespace of Passed and prints a failed comparison as
// readable text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Passed& passed) {
  return out << "{\"" << passed.line << "\", " << passed.at_end << "}";
}

class DirReaderTest : public ::testing::Test {
 protected:
  TestWorld world_{&dos::PosixHost()};
  // Runs after the locals of the test body are gone, so a stream that depends on such a local must
  // be closed in the body itself.
  void TearDown() override { dos::fclose(file_.stream); }

  // Every line GetLine passes for a DIR file holding `content`.
  std::vector<Passed> PassedLines(const std::string& content) {
    scratch_.Write("TEST.DIR", content);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
    // vector can't do.
    EXPECT_EQ(OpenDirectoryFile(world_.context().errors, "TEST.DIR", &file_), 1);
    std::vector<Passed> passed;
    // The guard stops a GetLine that never reports the end: the test then fails on 100 unexpected
    // lines instead of hanging.
    for (int guard = 0; guard < 100 && GetLine(world_.context().errors, file_, &line_) == 1;
         ++guard) {
      // The line is copied out of the record and the indicator read at once, since the next
      // GetLine changes both.
      passed.push_back(Passed{line_.raw, dos::feof(file_.stream.get()) != 0});
    }
    // Closed here so that a test looping over cases can open the next file in the same file_.
    dos::fclose(file_.stream);
    return passed;
  }

  ScratchDir scratch_;
  DirFile file_;
  DirLineType line_ = {};
};

TEST_F(DirReaderTest, FilterPassesEntryAndContinuationLinesOnly) {
  struct Case {
    const char* what;
    std::string line;
    bool passes;
  };
  // A continuation line needs 31 blanks and then the bar. An entry line needs a date at offsets 23
  // to 30, with dashes at 25 and 28 and digits in the other six places. The three-digit year
  // passes because its last digit falls on offset 31, behind the date; the year cut short fails
  // because its LF stands at offset 30. The rule under column titles has dashes at both 25 and 28,
  // so only the digit check rejects it.
  const std::vector<Case> cases = {
      {"continuation line", More(" more text"), true},
      {"30 blanks before the bar", std::string(30, ' ') + "| text", false},
      {"a tab among the 31 blanks", std::string(1, '\t') + std::string(30, ' ') + "| text", false},
      {"31 blanks without the bar", std::string(31, ' ') + "x text", false},
      {"entry line", Entry("ARC1.ZIP", "Text"), true},
      {"a date, the other columns anything", std::string(23, 'x') + "03-01-91" + "yyyy", true},
      {"a date that ends the line", std::string(23, 'x') + "03-01-91", true},
      {"a year of three digits", std::string(23, 'x') + "07-23-102" + " text", true},
      {"dashes at 25 and 28 without digits", std::string(25, 'x') + "-xx-" + "yyyy", false},
      {"a rule of dashes", std::string(38, '-'), false},
      {"a rule under column titles", "------------ --------  --------  -----", false},
      {"a letter among the digits", std::string(23, 'x') + "03-0l-91" + "yyyy", false},
      {"a blank for a leading zero", std::string(23, 'x') + " 3-01-91" + "yyyy", false},
      {"the year cut short", std::string(23, 'x') + "03-01-9", false},
      {"dash at 25 only", std::string(25, 'x') + "-xxx" + "yyyy", false},
      {"dash at 28 only", std::string(28, 'x') + "-" + "yyyy", false},
      {"dashes at 28 and 25, line ends at 29", std::string(25, 'x') + "-xx-", false},
      {"blank line", "", false},
      {"header text", "  Files of the area -- uploaded in 1991 --", false},
      {"28 characters", std::string(25, 'x') + "-xx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Passed> passed = PassedLines(c.line + "\r\n");
    if (c.passes) {
      // The CR is gone because the file is read in text mode. The indicator is still false: the
      // read stops at the LF, before it meets the end.
      EXPECT_THAT(passed, ElementsAre(Passed{c.line + "\n", false}));
    } else {
      EXPECT_THAT(passed, IsEmpty());
    }
  }
}

TEST_F(DirReaderTest, ShortLineAfterEntryLineSeesNoStaleDashes) {
  // The record still holds the entry line's dashes behind the short line.
  std::string content = Entry("ARC1.ZIP", "A description long enough") + "\n" +
                        "0123456789012345678901\n" + std::string(26, 'x') + "\n";
  // The 22-character line ends with its NUL at offset 23 and leaves the old dashes at 25 and 28
  // standing; the 26-character line ends at 27 and leaves the one at 28. A filter that looked at
  // those offsets without regard to the line's end could be misled.
  EXPECT_THAT(PassedLines(content),
              ElementsAre(Passed{Entry("ARC1.ZIP", "A description long enough") + "\n", false}));
}

TEST_F(DirReaderTest, ShortEntryLineHasEmptyPiece) {
  // Offsets 31 and 32 of the record still hold the longer line's bytes; the
  // shortest entry line ends with its date, its LF at offset 31.
  std::string short_entry = Entry("B.ZIP", "").substr(0, 31);
  std::string content = Entry("A.ZIP", "Long description") + "\n" + short_entry + "\n";
  scratch_.Write("TEST.DIR", content);
  ASSERT_EQ(OpenDirectoryFile(world_.context().errors, "TEST.DIR", &file_), 1);
  // The first call only fills the record with the longer line; the second reads the short entry
  // over it.
  ASSERT_EQ(GetLine(world_.context().errors, file_, &line_), 1);
  ASSERT_EQ(GetLine(world_.context().errors, file_, &line_), 1);
  // The 31 characters take offsets 0 to 30, so the LF lands at 31 and the NUL at 32, where the
  // piece starts.
  EXPECT_EQ(line_.raw[DirLineType::kColon], '\n');
  EXPECT_STREQ(line_.Comment(), "");
}

TEST_F(DirReaderTest, LineEndsAndEndOfData) {
  std::string a = Entry("A.ZIP", "Alpha");
  std::string b = More(" beta");
  struct Case {
    const char* what;
    std::string content;
    std::vector<Passed> expected;
  };
  // Ctrl-Z acts as the end of the file. Inside a line it leaves that line without a break, so
  // GetLine supplies the LF and the indicator is true; after a complete line the indicator is
  // still false, and only the next read finds no data.
  const std::vector<Case> cases = {
      {"LF line ends", a + "\n" + b + "\n", {{a + "\n", false}, {b + "\n", false}}},
      {"CR LF line ends", a + "\r\n" + b + "\r\n", {{a + "\n", false}, {b + "\n", false}}},
      {"CR inside a line is dropped",
       a.substr(0, 7) + "\r" + a.substr(7) + "\r\n",
       {{a + "\n", false}}},
      {"Ctrl-Z ends the data", a + "\r\n\x1a" + b + "\r\n", {{a + "\n", false}}},
      {"Ctrl-Z inside a line", a + "\x1a" + "junk\r\n", {{a + "\n", true}}},
      {"last line without line break gets its LF",
       a + "\r\n" + b,
       {{a + "\n", false}, {b + "\n", true}}},
      {"skipped lines at the end", a + "\r\n\r\nheader\r\n", {{a + "\n", false}}},
      {"skipped last line without line break", a + "\r\nheader", {{a + "\n", false}}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PassedLines(c.content), c.expected);
  }
}

TEST_F(DirReaderTest, LongLinesAreReadInPiecesOf180) {
  std::string long_entry = Entry("A.ZIP", std::string(170, 'd'));  // 202 characters
  // The 180 characters fill one read exactly, so the next read starts at the entry's first
  // character and its date stands at the right offsets.
  std::string header_then_entry = std::string(180, '=') + Entry("B.ZIP", "Bee");
  std::vector<Passed> passed = PassedLines(long_entry + "\n" + header_then_entry + "\n");
  // The rest of the long entry (22 characters) qualifies as neither kind; the
  // rest of the header line is an entry line by itself.
  EXPECT_THAT(passed, ElementsAre(Passed{long_entry.substr(0, 180), false},
                                  Passed{Entry("B.ZIP", "Bee") + "\n", false}));
}

TEST_F(DirReaderTest, LastLineThatFillsTheRecordKeepsItsLength) {
  // 180 characters and the NUL fill the record; an LF as well would need 182 bytes, so the line is
  // passed without one.
  std::string full = Entry("A.ZIP", std::string(148, 'd'));  // 180 characters
  ASSERT_EQ(full.size(), 180u);
  std::vector<Passed> passed = PassedLines(full);
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].line, full);
}

TEST_F(DirReaderTest, ReadErrorEndsTheFilterLikeTheEnd) {
  scratch_.Write("TEST.DIR", Entry("A.ZIP", "Alpha") + "\r\n");
  dos::FaultyHost faulty(&dos::PosixHost());
  ScopedRunHost scope(world_, &faulty);
  ASSERT_EQ(OpenDirectoryFile(world_.context().errors, "TEST.DIR", &file_), 1);
  // Armed after the open, so the open succeeds and the failure meets GetLine. The file holds a
  // valid entry line, so a result of 0 can't come from an empty file.
  faulty.FailFrom(dos::FaultyHost::kRead, 1);
  // The filter ends as at the end of the file, and the lost rest is said.
  ErrorCollector collector{world_.run};
  EXPECT_EQ(GetLine(world_.context().errors, file_, &line_), 0);
  EXPECT_GE(faulty.faults_fired(), 1);
  EXPECT_THAT(collector.messages, ElementsAre("Can't read TEST.DIR"));
  // The stream's file belongs to the faulty host: close it while that lives.
  dos::fclose(file_.stream);
}

TEST_F(DirReaderTest, DirFileThatCannotBeOpened) {
  ErrorCollector collector{world_.run};
  EXPECT_EQ(OpenDirectoryFile(world_.context().errors, "NOSUCH.DIR", &file_), 0);
  EXPECT_EQ(file_.stream, nullptr);
  EXPECT_THAT(collector.messages, ElementsAre("Can't open NOSUCH.DIR"));
}

TEST_F(DirReaderTest, DirFileThatIsNoRegularFileIsRefused) {
  scratch_.Write("AREA.DIR/inside", "");  // AREA.DIR is a directory
  ErrorCollector collector{world_.run};
  EXPECT_EQ(OpenDirectoryFile(world_.context().errors, "AREA.DIR", &file_), 0);
  EXPECT_EQ(file_.stream, nullptr);
  EXPECT_THAT(collector.messages, ElementsAre("Not a regular file: AREA.DIR"));
}

class AddToCmtTest : public ::testing::Test {
 protected:
  TestWorld world_{&dos::PosixHost()};
  // Appends `more` as a line record's description field holds it.
  void Add(const std::string& more) {
    // memcpy brings no NUL, so a short piece is ended by these zeros; without them the tail of a
    // longer earlier piece would be appended too.
    std::memset(line_.raw, 0, sizeof(line_.raw));
    std::memcpy(line_.Comment(), more.data(), more.size());
    // AddToCmt writes a NUL at offset 48 of the piece, so it gets the writable record, not the
    // caller's string.
    AddToCmt(world_.run.description, line_.Comment());
  }
  void Start(const std::string& text) {
    std::memset(world_.run.description.text, 0, sizeof(world_.run.description.text));
    std::memcpy(world_.run.description.text, text.data(), text.size());
    // The cuts add up over appends, so a new description must start them from zero.
    world_.run.description.cuts = DescriptionCuts{};
  }

  DirLineType line_ = {};
};

TEST_F(AddToCmtTest, JoinsPiecesWithCrLf) {
  Start("Alpha\n");
  Add(" beta\n");
  Add(" gamma\n");
  // The LF at offset 5 becomes CR, a new LF goes to offset 6 and the piece follows it; the next
  // append does the same to the LF of " beta".
  EXPECT_STREQ(world_.run.description.text, "Alpha\r\n beta\r\n gamma\n");
}

TEST_F(AddToCmtTest, CutsAt48AndTurnsThe48thCharacterIntoCr) {
  std::string long_text(60, 'x');
  // Running letters, unlike one repeated character, show exactly where the text was cut.
  for (size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>('a' + i % 26);
  Start("Alpha\n");
  Add(long_text + "\n");
  EXPECT_EQ(std::string(world_.run.description.text), "Alpha\r\n" + long_text.substr(0, 48));
  // The text is now 7 + 48 = 55 characters without a final LF, so the CR replaces a letter, the
  // 48th of the piece at offset 54.
  Add(" end\n");
  EXPECT_EQ(std::string(world_.run.description.text),
            "Alpha\r\n" + long_text.substr(0, 47) + "\r\n end\n");
  // The cut is counted for the report; the short pieces are no cut.
  EXPECT_EQ(world_.run.description.cuts.pieces, 1);
  EXPECT_FALSE(world_.run.description.cuts.text);
}

// A piece is cut when its line's text and LF pass 48 characters: 47 and the
// LF are whole, 48 and the LF lose the 48th character to the CR.
TEST_F(AddToCmtTest, PieceIsCutPastFortyEightWithItsLineEnd) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {std::string(47, 'a') + "\n", false},
      {std::string(48, 'a'), false},  // a last line without its LF
      {std::string(48, 'a') + "\n", true},
      {std::string(49, 'a'), true},
      {std::string(148, 'a') + "\n", true},
  };
  for (const auto& [more, cut] : cases) {
    Start("Alpha\n");
    Add(more);
    EXPECT_EQ(world_.run.description.cuts.pieces, cut ? 1 : 0) << more.size();
  }
}

TEST_F(AddToCmtTest, EmptyCommentGetsOnlyTheLf) {
  Start("");
  Add(" more\n");
  // With no last character to turn into CR, the LF goes to offset 0 and the piece follows it.
  EXPECT_STREQ(world_.run.description.text, "\n more\n");
}

TEST_F(AddToCmtTest, TextPastTheBufferIsDropped) {
  std::memset(world_.options().BBSBrag, '#', 8);  // the buffer that follows Comment
  Start(std::string(1000, 'c') + "\n");
  // The text is 1001 characters long. Its last becomes CR and the LF goes to offset 1001, which
  // leaves 1023 - 1002 = 21 places for the 41 characters of this piece.
  Add(std::string(40, 'm') + "\n");
  EXPECT_EQ(std::strlen(world_.run.description.text), 1023u);
  EXPECT_EQ(std::string(world_.run.description.text),
            std::string(1000, 'c') + "\r\n" + std::string(21, 'm'));
  EXPECT_TRUE(world_.run.description.cuts.text);
  world_.run.description.cuts = DescriptionCuts{};
  Add(" more\n");  // a full text keeps what it has
  EXPECT_EQ(std::string(world_.run.description.text),
            std::string(1000, 'c') + "\r\n" + std::string(21, 'm'));
  // Set again after the reset by the early return, which leaves the text untouched. The pieces
  // count stays 0, as a piece dropped for lack of room is not one cut at 48.
  EXPECT_TRUE(world_.run.description.cuts.text);
  EXPECT_EQ(world_.run.description.cuts.pieces, 0);
  EXPECT_EQ(std::string(world_.options().BBSBrag, 8), "########");
}

TEST_F(AddToCmtTest, NineteenContinuationLinesAlwaysFit) {
  std::string piece(48, 'p');
  Start(piece);
  for (int i = 0; i < 19; ++i) Add(piece + "\n");
  // Each append adds an LF and 48 characters, while the CR replaces one already there: 48 + 19 *
  // 49 = 979. A twentieth would need 1028, past the 1023 that fit.
  EXPECT_EQ(std::strlen(world_.run.description.text), 48u + 19u * 49u);
  EXPECT_EQ(world_.run.description.text[47], '\r');
  EXPECT_FALSE(world_.run.description.cuts.text);
}

}  // namespace
}  // namespace quillmar
