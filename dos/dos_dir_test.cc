/*
 * Drives findfirst and findnext to the end of a directory and compares what each entry delivers:
 * name, attributes, size, time and order. Most cases run on an in-memory host with a mapped drive
 * C, so that names, time stamps and write permission are set exactly; the cases on real links and
 * directories go through PosixHost in a temporary directory. A counting host records which entries
 * the search looks at, which pins down when attributes are asked for as well as what they are. The
 * searches pass 0x37 to get directories, and 0x27 or 0 to do without them.
 */
#include "dos/dos_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_io.h"
#include "host/host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace dos {
namespace {

// Every name a search on `host` returns, in order.
std::vector<std::string> Names(Host& host, const char* pattern, int attrib) {
  std::vector<std::string> names;
  ffblk block;
  // The search state travels in `block`, so the same block must go to each findnext. A findfirst
  // that fails gives an empty list, which a caller can't tell from a directory with no match.
  for (int done = findfirst(host, pattern, &block, attrib); done == 0; done = findnext(&block)) {
    names.push_back(block.ff_name);
  }
  return names;
}

using Strings = std::vector<std::string>;

// Each test gets a new fixture, so files added to the memory host by one test are not seen by
// another.
class DosDirTest : public ::testing::Test {
 protected:
  DosDirTest() {
    host_.SetEnv("QUILLMAR_DRIVE_C", "/srv/c");
    host_.AddDir("/srv/c/files/sub");
  }
  MemoryHost host_;
};

TEST_F(DosDirTest, OrderNamesAndDotEntries) {
  // The order is that of the upper-cased names: "A.ZIP" comes before "A1.ZIP" because '.' (0x2E)
  // sorts below '1' (0x31), and "Readme" sorts as "README", after "C.TXT".
  for (const char* name : {"b.zip", "A.ZIP", "a1.zip", "Readme", "c.txt"}) {
    host_.AddFile(std::string("/srv/c/files/") + name, "x");
  }
  EXPECT_EQ(Names(host_, "C:\\FILES\\*.*", 0x37),
            (Strings{".", "..", "A.ZIP", "A1.ZIP", "B.ZIP", "C.TXT", "README", "SUB"}));
  EXPECT_EQ(Names(host_, "/srv/c/files/*.*", 0x37),
            (Strings{".", "..", "A.ZIP", "A1.ZIP", "B.ZIP", "C.TXT", "README", "SUB"}));
  // Without the directory bit: no directories, "." and ".." included.
  EXPECT_EQ(Names(host_, "C:\\FILES\\*.*", 0x27),
            (Strings{"A.ZIP", "A1.ZIP", "B.ZIP", "C.TXT", "README"}));
}

TEST_F(DosDirTest, NoDotEntriesInDriveRootOrHostRoot) {
  host_.AddFile("/srv/c/X.ZIP", "");
  EXPECT_EQ(Names(host_, "C:\\*.*", 0x37), (Strings{"FILES", "X.ZIP"}));
  EXPECT_EQ(Names(host_, "C:*.*", 0x37), (Strings{"FILES", "X.ZIP"}));
  EXPECT_EQ(Names(host_, "/*.*", 0x37), (Strings{"SRV"}));
  // The directory above the mapped one is an ordinary directory, so its dot entries are back.
  EXPECT_EQ(Names(host_, "/srv/*.*", 0x37), (Strings{".", "..", "C"}));
}

TEST_F(DosDirTest, NamesThatAreNoDosNamesAreLeftOut) {
  // The names kept show the limits: "EIGHTCHR.EXT" fills 8 and 3 exactly, "x." has an empty
  // extension, and the two bytes of the accented letter pass through unchanged while "caf" is
  // upper-cased.
  for (const char* name : {"GOOD.ZIP", "longername.zip", "a.long", "a.b.c", "has blank", "ctl\x01",
                           ".hidden", "plus+.zip", "comma,", "semi;", "eq=", "lt<", "br[", "pipe|",
                           "quo\"", "TWELVECHARS1", "EIGHTCHR.EXT", "x.", "caf\xc3\xa9"}) {
    host_.AddFile(std::string("/srv/c/files/sub/") + name, "");
  }
  EXPECT_EQ(Names(host_, "C:\\FILES\\SUB\\*.*", 0x27),
            (Strings{"CAF\xc3\xa9", "EIGHTCHR.EXT", "GOOD.ZIP", "X."}));
}

TEST_F(DosDirTest, OfNamesEqualButForCaseTheFirstInByteOrderIsListed) {
  // The contents differ in length (5, 6 and 10 bytes), so the size found below tells which
  // spelling was delivered.
  host_.AddFile("/srv/c/files/sub/arc.zip", "lower");
  host_.AddFile("/srv/c/files/sub/Arc.zip", "mixed!");
  host_.AddFile("/srv/c/files/sub/ARC.ZIP", "upper-case");
  ffblk block;
  ASSERT_EQ(findfirst(host_, "C:\\FILES\\SUB\\*.*", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "ARC.ZIP");
  EXPECT_EQ(block.ff_fsize, 10);  // "ARC.ZIP" < "Arc.zip" < "arc.zip"
  EXPECT_EQ(findnext(&block), -1);
}

// Counts the attribute look-ups of single entries; can make some fail.
class StatCountingHost : public MemoryHost {
 public:
  bool Stat(const std::string& path, HostFileInfo* info) override {
    // Counted before the failure below, so a look-up that fails still adds to `stats`. Calls with
    // a null `info` ask for no attributes and are left out.
    if (info != nullptr) ++stats;
    // The comparison is exact, so one spelling can be missing while the others of the same DOS
    // name still answer.
    if (path == missing) return false;
    return MemoryHost::Stat(path, info);
  }
  int stats = 0;
  std::string missing;  // an entry that is listed but cannot be looked at
};

TEST(DosDirListingTest, AttributesAreAskedForOnlyWhenAnEntryIsDelivered) {
  StatCountingHost host;
  for (const char* name : {"/d/b.zip", "/d/A.ZIP", "/d/a.zip", "/d/a.Zip", "/d/C.ZIP"}) {
    host.AddFile(name, "x");
  }
  ffblk block;
  ASSERT_EQ(findfirst(host, "/d/*.*", &block, 0), 0);
  EXPECT_STREQ(block.ff_name, "A.ZIP");
  // Attribute mask 0 asks for no directories, so "." and ".." cost no look-up and the count is
  // that of the one entry delivered.
  EXPECT_EQ(host.stats, 1);
  ASSERT_EQ(findnext(&block), 0);
  EXPECT_STREQ(block.ff_name, "B.ZIP");
  EXPECT_EQ(host.stats, 2);  // the other spellings of A.ZIP were passed over unasked

  // A spelling that cannot be looked at (gone, or a dangling link) gives way
  // to the next spelling of the name.
  host.missing = "/d/A.ZIP";
  EXPECT_EQ(Names(host, "/d/*.*", 0), (Strings{"A.ZIP", "B.ZIP", "C.ZIP"}));
  ASSERT_EQ(findfirst(host, "/d/A.ZIP", &block, 0), 0);
  EXPECT_EQ(block.ff_fsize, 1);
  // "C.ZIP" has no second spelling to fall back on, so here the name itself drops out.
  host.missing = "/d/C.ZIP";
  EXPECT_EQ(Names(host, "/d/*.*", 0), (Strings{"A.ZIP", "B.ZIP"}));
}

TEST_F(DosDirTest, AttributesSizeAndTime) {
  host_.SetUtcOffset(0);
  host_.AddFile("/srv/c/files/sub/RW.ZIP", "12345", {1710506097, 999});
  host_.AddFile("/srv/c/files/sub/RO.ZIP", "", {1710506097, 0}, /*writable=*/false);
  host_.AddDir("/srv/c/files/sub/DIR");
  struct Expect {
    const char* name;
    uint8_t attrib;
    int32_t size;
  };
  const Expect expected[] = {
      {".", FA_DIREC, 0},     {"..", FA_DIREC, 0},
      {"DIR", FA_DIREC, 0},   {"RO.ZIP", FA_ARCH | FA_RDONLY, 0},
      {"RW.ZIP", FA_ARCH, 5},
  };
  ffblk block;
  int done = findfirst(host_, "C:\\FILES\\SUB\\*.*", &block, 0x37);
  for (const Expect& e : expected) {
    // Checked before the block is read, since after a failed call its fields need not describe an
    // entry.
    ASSERT_EQ(done, 0);
    EXPECT_STREQ(block.ff_name, e.name);
    EXPECT_EQ(block.ff_attrib, e.attrib) << e.name;
    EXPECT_EQ(block.ff_fsize, e.size) << e.name;
    done = findnext(&block);
  }
  EXPECT_EQ(done, -1);
  // A finished search stays finished: asking again gives -1 once more.
  EXPECT_EQ(findnext(&block), -1);

  // Mask 0 still finds a file that carries FA_ARCH; the mask holds back directories, not ordinary
  // files.
  ASSERT_EQ(findfirst(host_, "C:\\FILES\\SUB\\RW.ZIP", &block, 0), 0);
  ftime stamp = PackTime(host_, 1710506097);
  // The packed stamp holds the time in its low 16 bits and the date in its high 16 bits.
  EXPECT_EQ(block.ff_ftime(host_), stamp & 0xFFFF);
  EXPECT_EQ(block.ff_fdate(host_), stamp >> 16);
}

// A names-only search takes what an entry is from the listing: no entry is
// looked at, directories still come only with FA_DIREC, and of names equal
// but for case the first in byte order is the one listed.
TEST(DosDirListingTest, NamesOnlySearchLooksAtNoEntry) {
  StatCountingHost host;
  host.AddFile("/d/b.zip", "bb");
  host.AddFile("/d/A.ZIP", "a");
  host.AddFile("/d/a.zip", "other");
  host.AddFile("/d/RO.ZIP", "", {}, /*writable=*/false);
  host.AddDir("/d/SUB");
  struct Case {
    int attrib;
    Strings names;
    std::vector<uint8_t> attribs;
  };
  const Case cases[] = {
      {0x27, {"A.ZIP", "B.ZIP", "RO.ZIP"}, {FA_ARCH, FA_ARCH, FA_ARCH}},
      {0x37,
       {".", "..", "A.ZIP", "B.ZIP", "RO.ZIP", "SUB"},
       {FA_DIREC, FA_DIREC, FA_ARCH, FA_ARCH, FA_ARCH, FA_DIREC}},
  };
  for (const Case& c : cases) {
    Strings names;
    std::vector<uint8_t> attribs;
    ffblk block;
    for (int done = findfirst(host, "/d/*.*", &block, c.attrib, FindDetail::kNames); done == 0;
         done = findnext(&block)) {
      names.push_back(block.ff_name);
      attribs.push_back(block.ff_attrib);
    }
    EXPECT_EQ(names, c.names) << c.attrib;
    EXPECT_EQ(attribs, c.attribs) << c.attrib;
  }
  // The 0x27 search adds nothing to the count; the 0x37 search adds one look-up for each dot
  // entry.
  EXPECT_EQ(host.stats, 2);  // "." and ".." alone
}

// On the host, an entry whose listing says no file or directory (a link, a
// FIFO) is looked at as a full search looks at it: a dangling link is left
// out, a link to a file is a file.
TEST(DosDirPosixTest, NamesOnlySearchLooksAtLinks) {
  ScopedTempDir temp;
  temp.WriteFile("A.ZIP", "a");
  temp.MakeDir("SUB");
  std::filesystem::create_symlink("A.ZIP", temp.path() + "/LINK.ZIP");
  // "DANGLING" is exactly eight characters, so the name is a valid DOS name and only the missing
  // target can keep it out.
  std::filesystem::create_symlink("NONE.ZIP", temp.path() + "/DANGLING.ZIP");
  const std::string pattern = temp.path() + "/*.*";
  for (FindDetail detail : {FindDetail::kFull, FindDetail::kNames}) {
    Strings names;
    ffblk block;
    for (int done = findfirst(PosixHost(), pattern.c_str(), &block, 0x27, detail); done == 0;
         done = findnext(&block)) {
      names.push_back(block.ff_name);
      // Masked, because a full search may also set FA_RDONLY, which a names-only search does not
      // report.
      EXPECT_EQ(block.ff_attrib & FA_ARCH, FA_ARCH) << block.ff_name;
    }
    EXPECT_EQ(names, (Strings{"A.ZIP", "LINK.ZIP"}));
  }
}

TEST_F(DosDirTest, WildcardNames) {
  for (const char* name : {"ARC1.ZIP", "ARC2.ZIP", "ARC10.ZIP", "ARC1.ARJ", "ARC", "B.ZIP"}) {
    host_.AddFile(std::string("/srv/c/files/sub/") + name, "");
  }
  struct Case {
    const char* pattern;
    Strings names;
  };
  const Case cases[] = {
      {"*.ZIP", {"ARC1.ZIP", "ARC10.ZIP", "ARC2.ZIP", "B.ZIP"}},
      {"*.zip", {"ARC1.ZIP", "ARC10.ZIP", "ARC2.ZIP", "B.ZIP"}},
      {"ARC?.ZIP", {"ARC1.ZIP", "ARC2.ZIP"}},
      {"ARC1.*", {"ARC1.ARJ", "ARC1.ZIP"}},
      {"A*.Z*", {"ARC1.ZIP", "ARC10.ZIP", "ARC2.ZIP"}},
      {"*", {"ARC"}},  // a name without extension
      {"ARC1.ZIP", {"ARC1.ZIP"}},
      {"arc1.zip", {"ARC1.ZIP"}},
      {"????.???", {"ARC", "ARC1.ARJ", "ARC1.ZIP", "ARC2.ZIP", "B.ZIP"}},
      {"NONE.*", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(host_, (std::string("C:\\FILES\\SUB\\") + c.pattern).c_str(), 0), c.names)
        << c.pattern;
  }
}

TEST_F(DosDirTest, DirectoryFoundWithoutCaseAndFailures) {
  host_.AddFile("/srv/c/files/sub/A.ZIP", "");
  EXPECT_EQ(Names(host_, "c:/Files/SUB/*.*", 0), (Strings{"A.ZIP"}));
  ffblk block;
  // Four ways to fail: a directory that does not exist, a drive with no mapping, a pattern with no
  // name part, and a file standing where a directory is needed. The findnext after them has no
  // search to go on with.
  EXPECT_EQ(findfirst(host_, "C:\\NODIR\\*.*", &block, 0x37), -1);
  EXPECT_EQ(findfirst(host_, "E:\\*.*", &block, 0x37), -1);
  EXPECT_EQ(findfirst(host_, "C:\\FILES\\SUB\\", &block, 0x37), -1);
  EXPECT_EQ(findfirst(host_, "C:\\FILES\\SUB\\A.ZIP\\*.*", &block, 0x37), -1);
  EXPECT_EQ(findnext(&block), -1);
  // A block never given to findfirst holds a null search state, and findnext must answer -1 for
  // it.
  ffblk fresh;
  EXPECT_EQ(findnext(&fresh), -1);
}

TEST_F(DosDirTest, PatternWithoutDirectorySearchesTheCurrentDirectory) {
  host_.AddFile("/srv/c/files/sub/HERE.ZIP", "");
  host_.SetCwd("/srv/c/files/sub");
  EXPECT_EQ(Names(host_, "*.ZIP", 0), (Strings{"HERE.ZIP"}));
}

TEST(DosDirPosixTest, RealDirectory) {
  ScopedTempDir temp;
  temp.WriteFile("b.zip", "bb");
  temp.WriteFile("A.ZIP", "a");
  // The base "long_name" has nine characters, one over the limit, so the file is not listed.
  temp.WriteFile("long_name.zip", "");
  temp.MakeDir("Sub");
  EXPECT_EQ(Names(PosixHost(), (temp.path() + "/*.*").c_str(), 0x37),
            (Strings{".", "..", "A.ZIP", "B.ZIP", "SUB"}));
  ffblk block;
  // The upper-case pattern finds the file written as "b.zip"; its size of 2 sets it apart from the
  // one-byte "A.ZIP".
  ASSERT_EQ(findfirst(PosixHost(), (temp.path() + "/B.ZIP").c_str(), &block, 0), 0);
  EXPECT_EQ(block.ff_fsize, 2);
  EXPECT_EQ(block.ff_attrib, FA_ARCH);
}

}  // namespace
}  // namespace dos
