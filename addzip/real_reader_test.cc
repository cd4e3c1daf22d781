// Rewritten archives on real files, checked by real readers: Info-ZIP's
// unzip (test and comment listing) and Python's zipfile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addzip/addzip.h"
#include "addzip/addzip_test_util.h"
#include "addzip/zip_test_builder.h"
#include "runstate/error_log.h"
#include "testhost/scoped_temp_dir.h"

namespace quillmar::testing {
namespace {

// The chain ends with status 0 only when the shell finds all three programs.
bool HaveTools() {
  return std::system(
             "command -v unzip >/dev/null 2>&1 && command -v zip >/dev/null 2>&1 && "
             "command -v python3 >/dev/null 2>&1") == 0;
}

class RealReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine without the tools reports
    // skipped tests and not failures.
    if (!HaveTools()) GTEST_SKIP() << "unzip, zip or python3 missing";
  }

  // The redirection is added at the end, so in a chain of commands it applies to the last one.
  // Error output stays visible.
  int Run(const std::string& command) { return std::system((command + " >/dev/null").c_str()); }

  // Describes `name` in the temporary directory with the switches given.
  void Describe(const std::string& name, int16_t kill, bool brag, bool extra) {
    // A test calls this several times on the same world_, so each call starts a fresh run and sets
    // its switches anew.
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    std::strcpy(world_.options().BBSBrag, "Call the Quillmar BBS!\r\n");
    world_.options().Kill = KillModeOf(kill);
    world_.options().Brag = brag;
    world_.options().Extra = extra;
    char comment[kCommentSize];
    std::strcpy(comment, kDescription);
    const std::string location = dir_.path() + "/";
    // An archive refused as already processed also gives 1, so the second description of an
    // archive passes here. The assertion leaves only this helper, not the calling test.
    ASSERT_EQ(AddCmtToZip(world_.archives(), name.c_str(), location.c_str(), comment, &last_), 1);
  }
  // The entries' figures the last description's walk counted.
  const EntryFigures& Figures() const { return last_.figures; }

  // Checks the archive with unzip and zipfile, and that both read `comment`.
  void ExpectReadable(const std::string& name, const std::string& comment) {
    const std::string path = dir_.Join(name);
    EXPECT_EQ(Run("unzip -tq " + path), 0) << name;
    // Doesn't go through Run: its added redirection would come last, win over the one to the file,
    // and leave the listing empty.
    EXPECT_EQ(std::system(("unzip -z " + path + " > " + path + ".z 2>/dev/null").c_str()), 0);
    const std::string listed = dir_.ReadFile(name + ".z");
    if (!comment.empty()) {
      // Looks for a piece of the description only, since unzip prints a line of its own before the
      // comment. The exact bytes are compared through zipfile below.
      EXPECT_NE(listed.find("ABCDEFGHIJK"), std::string::npos) << name << ": " << listed;
    }
    // testzip() returns None when every entry reads back with the right CRC. The comment is
    // written in binary mode, so line ends and the marker byte arrive unchanged.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "open(sys.argv[1] + '.c', 'wb').write(z.comment)\n";
    dir_.WriteFile("check.py", script);
    EXPECT_EQ(Run("python3 " + dir_.Join("check.py") + " " + path), 0) << name;
    EXPECT_EQ(dir_.ReadFile(name + ".c"), comment) << name;
  }

  dos::ScopedTempDir dir_;
  // Works on the real file system, as the external readers must be able to open the archives.
  TestWorld world_{&dos::PosixHost()};
  // Refers into world_, so it has to be declared after it.
  ErrorCollector& collector_ = world_.errors;
  ArchiveResult last_;
};

TEST_F(RealReaderTest, BuiltArchivesStayReadable) {
  TestArchive archive = Archive({Entry("A.TXT"), Entry("B.TXT", "bravo\n")});
  // The length 8 is given because the data holds a zero byte, at which the string would otherwise
  // end after three bytes. The literal is split because a, b, c and d are hex digits and would be
  // read as part of \x00.
  archive.entries[0].central_extra = std::string(
      "\xFE\xCA\x04\x00"
      "abcd",
      8);  // id, size, data
  // Extra data and entry comments give the central headers different lengths, which must be
  // respected to get from one header to the next.
  archive.entries[0].file_comment = "first";
  archive.entries[1].file_comment = "second";
  const std::string extra_line = " ( 2 File(s), Newest: 03/01/91, Oldest: 03/01/91 )\r\n";
  const std::string ad = "Call the Quillmar BBS!\r\n";
  // The last case, with Kill 127, expects an empty comment although Describe passes a description
  // there too.
  const struct {
    const char* old_comment;
    int16_t kill;
    bool brag, extra;
    std::string comment;
  } cases[] = {
      {"", 0, false, false, Block(kDescription)},
      {"kept in front\r\n", 0, true, true,
       "kept in front\r\n" + Block(kDescription, ad, extra_line)},
      {"removed first, it is long enough to be cut\r\n\xED", 1, false, true,
       Block(kDescription, "", extra_line)},
      {"erased", 127, false, false, ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    archive.comment = c.old_comment;
    // A name per case also keeps the .z and .c files of the readers apart.
    const std::string name = "BUILT" + std::to_string(i++) + ".ZIP";
    dir_.WriteFile(name, BuildZip(archive));
    Describe(name, c.kill, c.brag, c.extra);
    ExpectReadable(name, c.comment);
  }
  EXPECT_TRUE(collector_.messages.empty());
}

TEST_F(RealReaderTest, ArchivesOfRealToolsStayReadable) {
  dir_.WriteFile("work/a.txt", "alpha\n");
  dir_.WriteFile("work/b.txt", std::string(5000, 'b'));
  const std::string work = dir_.Join("work");
  // Info-ZIP zip with its extra fields, without and with a comment.
  ASSERT_EQ(Run("cd " + work + " && zip -q ../INFO.ZIP a.txt b.txt"), 0);
  // The pipe binds tighter than &&, so echo feeds only the second zip, which reads the comment
  // from its input. The line feed echo sends isn't expected in the stored comment, as the table
  // below shows.
  ASSERT_EQ(Run("cd " + work +
                " && zip -q ../INFOC.ZIP a.txt b.txt && echo 'zip comment' | zip -q "
                "-z ../INFOC.ZIP"),
            0);
  // Python's zipfile, deflated, without and with a comment.
  const std::string make =
      "import sys, zipfile\n"
      "for name, comment in (('PY.ZIP', b''), ('PYC.ZIP', b'python comment')):\n"
      "    with zipfile.ZipFile(sys.argv[1] + '/' + name, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "        z.writestr('a.txt', b'alpha\\n' * 100)\n"
      "        z.writestr('dir/b.txt', b'bravo')\n"
      "        z.comment = comment\n";
  dir_.WriteFile("make.py", make);
  ASSERT_EQ(Run("python3 " + dir_.Join("make.py") + " " + dir_.path()), 0);

  const struct {
    const char* name;
    std::string old_comment;
  } archives[] = {{"INFO.ZIP", ""},
                  {"INFOC.ZIP", "zip comment"},
                  {"PY.ZIP", ""},
                  {"PYC.ZIP", "python comment"}};
  for (const auto& a : archives) {
    Describe(a.name, 0, false, false);
    // The block follows the old comment directly, with no separator added between them.
    ExpectReadable(a.name, a.old_comment + Block(kDescription));
    // Described once, the archive is refused the second time.
    Describe(a.name, 0, false, false);
    EXPECT_EQ(collector_.messages.back(), "File already processed");
    // With Kill the comment is replaced by the new block.
    Describe(a.name, 1, false, true);
    // Both makers put two files into each archive; "dir/b.txt" is one entry, as writestr adds none
    // for the directory.
    EXPECT_EQ(Figures().files, 2) << a.name;
  }
}

}  // namespace
}  // namespace quillmar::testing
