// The advertisement text loader: line ends, the end of the text, the size of
// BBSBrag and the three failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "quillmar/config.h"
#include "quillmar/config_test_util.h"
#include "testhost/faulty_host.h"

namespace quillmar {
namespace {

using testing_config::ConfigTest;

class AdTextTest : public ConfigTest {
 protected:
  std::string Brag() { return std::string(world_.options().BBSBrag); }
};

struct LineEndCase {
  const char* title;
  std::string file;
  std::string brag;  // BBSBrag without its leading CR LF
};

TEST_F(AdTextTest, LineEndsBecomeCrLfLookingAtTheFilesNeighbours) {
  const LineEndCase cases[] = {
      {"empty file", "", ""},
      {"CR LF kept", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"LF", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"CR", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"LF CR", "a\n\rb", "a\r\n\r\nb"},
      {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb"},
      {"leading LF", "\nx", "\r\nx"},
      {"last byte CR", "x\r", "x\r\n"},
      {"no final line break", "last", "last"},
      {"starts with a line break", "\r\nad", "\r\nad"},
      {"zero byte ends the text", std::string("before\0after\n", 13), "before"},
      {"CR before a zero byte", std::string("a\r\0\n", 4), "a\r\n"},
      {"other bytes unchanged", "\x01\x1A\xED\t", "\x01\x1A\xED\t"},
  };
  for (const LineEndCase& c : cases) {
    SCOPED_TRACE(c.title);
    WriteFile("AD.TXT", c.file);
    ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
    EXPECT_EQ(Brag(), "\r\n" + c.brag);
  }
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(AdTextTest, TextThatOutgrowsTheBufferKeepsWhatFits) {
  // 4093 bytes fit exactly behind the leading CR LF.
  WriteFile("AD.TXT", std::string(4093, 'a'));
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
  EXPECT_EQ(Brag(), "\r\n" + std::string(4093, 'a'));

  // A file over 4096 bytes: only its first 4096 are read, and of those
  // what fits.
  WriteFile("AD.TXT", std::string(5000, 'b'));
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
  EXPECT_EQ(Brag(), "\r\n" + std::string(4093, 'b'));
  EXPECT_EQ(world_.options().BBSBrag[kBBSBragSize - 1], '\0');

  // A lone LF that would need the last two places is left out whole.
  WriteFile("AD.TXT", std::string(4092, 'c') + "\n" + "d");
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
  EXPECT_EQ(Brag(), "\r\n" + std::string(4092, 'c'));

  // A CR LF pair that would need the last two places is left out whole too,
  // never cut after its CR.
  WriteFile("AD.TXT", std::string(4092, 'e') + "\r\n");
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
  EXPECT_EQ(Brag(), "\r\n" + std::string(4092, 'e'));

  // Lone line ends take a byte more each: 3000 of them cannot all fit.
  WriteFile("AD.TXT", std::string(3000, '\n'));
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
  std::string brag = Brag();
  EXPECT_EQ(brag.size(), 4094u);
  EXPECT_EQ(brag.substr(brag.size() - 2), "\r\n");
}

// Whether a loaded text lost bytes, for the report's note of the cut.
TEST_F(AdTextTest, CutIsTold) {
  const std::pair<std::string, bool> cases[] = {
      {"short", false},
      {std::string(4093, 'a'), false},
      {std::string(4094, 'a'), true},  // fits the file's 4096, not BBSBrag
      {std::string(4096, 'a'), true},
      {std::string(5000, 'a'), true},
      {std::string(3000, '\n'), true},
      {std::string(2000, '\n'), false},
  };
  for (const auto& [text, cut] : cases) {
    WriteFile("AD.TXT", text);
    ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
    EXPECT_EQ(AdvertisementWasCut(world_.options()), cut) << text.size();
  }
  // A file that fails to load holds no cut text.
  EXPECT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "NOSUCH.TXT"), 0);
  EXPECT_FALSE(AdvertisementWasCut(world_.options()));
}

TEST_F(AdTextTest, FailuresReportTheirMessageAndLeaveBBSBragEmpty) {
  struct FailureCase {
    const char* title;
    bool fail_reads;
    bool fail_closes;
    const char* file;
    const char* message;
  };
  const FailureCase cases[] = {
      {"missing file", false, false, "NONE.TXT", "Can't Open Ad file\n"},
      {"read fails", true, false, "AD.TXT", "Can't Read Ad file\n"},
      {"close fails", false, true, "AD.TXT", "Can't Close Ad file\n"},
  };
  WriteFile("AD.TXT", "good text\n");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.title);
    host_.Disarm();
    ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "AD.TXT"), 1);
    ASSERT_EQ(Brag(), "\r\ngood text\r\n");
    errors_.messages.clear();

    if (c.fail_reads) host_.FailFrom(dos::FaultyHost::kRead, 1);
    if (c.fail_closes) host_.FailFrom(dos::FaultyHost::kClose, 1);
    EXPECT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), c.file), 0);
    EXPECT_EQ(errors_.messages, std::vector<std::string>{c.message});
    for (char byte : world_.options().BBSBrag) ASSERT_EQ(byte, '\0');
  }
}

TEST_F(AdTextTest, FileThatIsNoRegularFileIsRefused) {
  std::filesystem::create_directory(dir_ / "ADS");
  EXPECT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "ADS"), 0);
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Not a regular file: ADS"});
  for (char byte : world_.options().BBSBrag) ASSERT_EQ(byte, '\0');
}

TEST_F(AdTextTest, NameIsFoundWithoutRegardToCase) {
  WriteFile("bbs_add.txt", "Call us!");
  ASSERT_EQ(GetCommentFromFile(world_.context().errors, world_.options(), "BBS_ADD.TXT"), 1);
  EXPECT_EQ(Brag(), "\r\nCall us!");
}

}  // namespace
}  // namespace quillmar
