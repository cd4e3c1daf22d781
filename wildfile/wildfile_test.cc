#include "wildfile/wildfile.h"

#include <gtest/gtest.h>

#include <functional>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace quillmar {
namespace {

file_info_struct Info(const std::string& pattern, int attributes = 0x77) {
  file_info_struct ff;
  std::strncpy(ff.file_pattern, pattern.c_str(), sizeof(ff.file_pattern) - 1);
  ff.file_attributes = static_cast<int8_t>(attributes);
  return ff;
}

// Every name the enumeration returns, in order.
std::vector<std::string> Names(dos::Host& host, file_info_struct* ff) {
  std::vector<std::string> names;
  for (int found = find_firstfile(host, ff); found != 0; found = find_nextfile(ff)) {
    names.push_back(ff->file.ff_name);
  }
  return names;
}

std::vector<std::string> Names(dos::Host& host, const std::string& pattern, int attributes = 0x77) {
  file_info_struct ff = Info(pattern, attributes);
  return Names(host, &ff);
}

using List = std::vector<std::string>;

// Drive C: is /c; the current directory is /work. Both hold archives, a file
// without extension, a subdirectory and a read-only file.
class WildfileTest : public testing::Test {
 protected:
  WildfileTest() : counting_(&host_) {
    host_.SetEnv("QUILLMAR_DRIVE_C", "/c");
    host_.AddFile("/c/ZIPS/A.ZIP", "a");
    host_.AddFile("/c/ZIPS/b.zip", "b");
    host_.AddFile("/c/ZIPS/NOTES.TXT", "n");
    host_.AddDir("/c/ZIPS/OLD");
    host_.AddFile("/c/A.ZIP", "a");
    host_.AddFile("/work/README", "r");
    host_.AddFile("/work/README.TXT", "r");
    host_.AddFile("/work/A.ZIP", "a");
    host_.AddFile("/work/LOCKED.ZIP", "l", {}, /*writable=*/false);
    host_.AddDir("/work/SUB");
    host_.SetCwd("/work");
  }

  dos::MemoryHost host_;
  dos::FaultyHost counting_;  // counts the directory listings, to tell whether a search took place
};

TEST_F(WildfileTest, StarDotStarListsDotEntriesButNoNameWithoutExtension) {
  EXPECT_EQ(Names(counting_, "*.*"), (List{".", "..", "A.ZIP", "LOCKED.ZIP", "README.TXT"}));
}

TEST_F(WildfileTest, StarAloneListsEveryEntry) {
  EXPECT_EQ(Names(counting_, "C:\\ZIPS\\*"),
            (List{".", "..", "A.ZIP", "B.ZIP", "NOTES.TXT", "OLD"}));
}

TEST_F(WildfileTest, TrailingDotMatchesNamesWithoutExtension) {
  file_info_struct ff = Info("read*.");
  EXPECT_EQ(Names(counting_, &ff), (List{"README"}));
  EXPECT_EQ(ff.status & 1, 1);
  // The added dot is only for matching: ff_name stays as DOS gives it.
  EXPECT_EQ(Names(counting_, "*."), (List{".", "..", "README", "SUB"}));
}

TEST_F(WildfileTest, StatusBitTellsOnlyWhetherTheLastCharacterIsADot) {
  file_info_struct ff = Info("README.*");
  ff.status = 1;
  find_firstfile(counting_, &ff);
  EXPECT_EQ(ff.status & 1, 0);
}

TEST_F(WildfileTest, PatternWithoutWildcard) {
  file_info_struct ff = Info("C:\\ZIPS\\A.ZIP");
  EXPECT_EQ(Names(counting_, &ff), (List{"A.ZIP"}));
  EXPECT_EQ(ff.file_path, "C:\\ZIPS\\");
  EXPECT_EQ(Names(counting_, "C:\\ZIPS\\NONE.ZIP"), List{});
}

TEST_F(WildfileTest, LowerCaseAndSlashesAreTurnedIntoTheDosForm) {
  file_info_struct ff = Info("c:/zips/*.zip");
  EXPECT_EQ(Names(counting_, &ff), (List{"A.ZIP", "B.ZIP"}));  // b.zip on disk
  EXPECT_STREQ(ff.file_pattern, "C:\\ZIPS\\*.ZIP");
  EXPECT_EQ(ff.file_path, "C:\\ZIPS\\");
}

TEST_F(WildfileTest, HostPathWithoutDrive) {
  EXPECT_EQ(Names(counting_, "/c/zips/*.zip"), (List{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(Names(counting_, "SUB/../*.ZIP"), (List{"A.ZIP", "LOCKED.ZIP"}));
}

TEST_F(WildfileTest, DriveWithoutDirectoryMatchesNothing) {
  // The current directory holds A.ZIP, but no candidate begins with "C:".
  file_info_struct ff = Info("C:*.ZIP");
  EXPECT_EQ(find_firstfile(counting_, &ff), 0);
  EXPECT_EQ(ff.file_path, "");
}

TEST_F(WildfileTest, WildcardInDirectoryPartMatchesNothing) {
  file_info_struct ff = Info("C:\\Z*\\A.ZIP");
  EXPECT_EQ(find_firstfile(counting_, &ff), 0);
  EXPECT_EQ(ff.file_path, "C:\\");
}

TEST_F(WildfileTest, SetsInTheName) {
  EXPECT_EQ(Names(counting_, "C:\\ZIPS\\[!A]*.ZIP"), (List{"B.ZIP"}));
  EXPECT_EQ(Names(counting_, "C:\\ZIPS\\[A-N]*.[TZ]*"), (List{"A.ZIP", "B.ZIP", "NOTES.TXT"}));
}

TEST_F(WildfileTest, MalformedOrEmptyPatternIsRefusedWithoutSearch) {
  for (const char* pattern : {"", "[A-", "[]", "C:\\ZIPS\\[A", "*[A-]", "[\\"}) {
    SCOPED_TRACE(pattern);
    file_info_struct ff = Info(pattern);
    EXPECT_EQ(find_firstfile(counting_, &ff), 0);
    EXPECT_EQ(ff.file_path, "");
  }
  EXPECT_EQ(counting_.Calls(dos::FaultyHost::kListDir), 0);
}

TEST_F(WildfileTest, PatternThatFillsTheWholeBufferIsRefused) {
  file_info_struct ff;
  std::memset(ff.file_pattern, '*', sizeof(ff.file_pattern));  // no NUL
  EXPECT_EQ(find_firstfile(counting_, &ff), 0);
  EXPECT_EQ(counting_.Calls(dos::FaultyHost::kListDir), 0);

  file_info_struct longest = Info(std::string(160, '*'));
  EXPECT_EQ(find_firstfile(counting_, &longest), 1);
}

TEST_F(WildfileTest, MissingDirectoryOrUnmappedDrive) {
  EXPECT_EQ(Names(counting_, "C:\\NOWHERE\\*.*"), List{});
  EXPECT_EQ(Names(counting_, "D:\\*.*"), List{});
}

TEST_F(WildfileTest, AttributeMask) {
  // Directories only.
  EXPECT_EQ(Names(counting_, "*", 0x10), (List{".", "..", "SUB"}));
  // Archive bit: every file on this host, but no directory.
  EXPECT_EQ(Names(counting_, "*", 0x20), (List{"A.ZIP", "LOCKED.ZIP", "README", "README.TXT"}));
  // Read-only alone: the one file this process cannot write.
  EXPECT_EQ(Names(counting_, "*", 0x01), (List{"LOCKED.ZIP"}));
  // Hidden or system alone: this host sets neither bit.
  EXPECT_EQ(Names(counting_, "*", 0x06), List{});
  // 0x40 stands for entries without any bit; every entry here has one.
  EXPECT_EQ(Names(counting_, "*", 0x40), List{});
  EXPECT_EQ(Names(counting_, "*", 0x50), (List{".", "..", "SUB"}));
}

TEST_F(WildfileTest, EnumerationsWithSeparateStructuresDoNotInterfere) {
  file_info_struct zips = Info("C:\\ZIPS\\*.ZIP");
  file_info_struct here = Info("*.ZIP");
  ASSERT_EQ(find_firstfile(counting_, &zips), 1);
  ASSERT_EQ(find_firstfile(counting_, &here), 1);
  EXPECT_STREQ(zips.file.ff_name, "A.ZIP");
  EXPECT_STREQ(here.file.ff_name, "A.ZIP");
  ASSERT_EQ(find_nextfile(&zips), 1);
  EXPECT_STREQ(zips.file.ff_name, "B.ZIP");
  ASSERT_EQ(find_nextfile(&here), 1);
  EXPECT_STREQ(here.file.ff_name, "LOCKED.ZIP");
  EXPECT_EQ(find_nextfile(&zips), 0);
  EXPECT_EQ(find_nextfile(&zips), 0);  // stays at the end
  EXPECT_EQ(find_nextfile(&here), 0);
}

TEST_F(WildfileTest, RefusedFirstCallEndsAnEarlierSearch) {
  file_info_struct ff = Info("C:\\ZIPS\\*.ZIP");
  ASSERT_EQ(find_firstfile(counting_, &ff), 1);
  std::strcpy(ff.file_pattern, "[A-");
  EXPECT_EQ(find_firstfile(counting_, &ff), 0);
  EXPECT_EQ(find_nextfile(&ff), 0);
}

// A caller of the names alone gets the same entries, without a look at each
// file; a mask that needs the read-only bit still looks.
TEST_F(WildfileTest, NamesOnlyGivesTheSameEntriesWithoutLookingAtEachFile) {
  for (const char* pattern : {"C:\\ZIPS\\*.*", "*", "*.ZIP"}) {
    for (int attributes : {0x77, 0x20, 0x01}) {
      file_info_struct full = Info(pattern, attributes);
      file_info_struct names = Info(pattern, attributes);
      names.names_only = true;
      counting_.ResetCounts();
      const List listed = Names(counting_, &full);
      const int full_stats = counting_.Calls(dos::FaultyHost::kStat);
      counting_.ResetCounts();
      EXPECT_EQ(Names(counting_, &names), listed) << pattern << " " << attributes;
      const int names_stats = counting_.Calls(dos::FaultyHost::kStat);
      if (attributes == 0x01) {
        EXPECT_EQ(names_stats, full_stats) << pattern;
      } else {
        EXPECT_LT(names_stats, full_stats) << pattern << " " << attributes;
      }
    }
  }
}

// The paths read ahead are those of the entries the enumeration delivers, in
// its order, spelled as the host spells them.
TEST_F(WildfileTest, MatchedPathsAreThoseOfTheEntriesDelivered) {
  host_.AddFile("/c/ZIPS/a.zip", "a second spelling of A.ZIP");
  for (const char* pattern : {"C:\\ZIPS\\*.ZIP", "C:\\ZIPS\\*.*", "C:\\ZIPS\\*", "*.ZIP", "*.*",
                              "[AL]*.ZIP", "*.", "C:\\ZIPS\\B.ZIP"}) {
    for (int attributes : {0x77, 0x20, 0x10}) {
      file_info_struct ff = Info(pattern, attributes);
      List delivered;
      std::function<bool(std::string*)> next;
      for (int found = find_firstfile(counting_, &ff); found != 0; found = find_nextfile(&ff)) {
        if (!next) next = MatchedPaths(ff);
        delivered.push_back(ff.file.ff_name);
      }
      List matched;
      for (std::string path; next && next(&path);) {
        std::string name = path.substr(path.rfind('/') + 1);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        matched.push_back(name);
        if (name == "B.ZIP") {
          EXPECT_EQ(path, "/c/ZIPS/b.zip");
        }
      }
      EXPECT_EQ(matched, delivered) << pattern << " " << attributes;
    }
  }
}

TEST_F(WildfileTest, LongDirectoryPartIsHeldWhole) {
  // Longer than the 77 characters a DOS search buffer leaves for it.
  const std::string dir = "/" + std::string(40, 'd') + "/" + std::string(50, 'e');
  host_.AddFile(dir + "/LONG.ZIP", "l");
  file_info_struct ff = Info(dir + "/*.ZIP");
  EXPECT_EQ(Names(counting_, &ff), (List{"LONG.ZIP"}));
  EXPECT_GT(ff.file_path.size(), 77u);
}

TEST(SplitpathTest, DirectoryPartEndsAtTheLastBackslashBeforeAWildcard) {
  const struct {
    const char* pattern;
    const char* file_path;
    const char* pattern_after;
  } cases[] = {
      {"C:\\ZIPS\\*.ZIP", "C:\\ZIPS\\", "C:\\ZIPS\\*.ZIP"},
      {"C:*.ZIP", "", "C:*.ZIP"},
      {"C:\\Z*\\A.ZIP", "C:\\", "C:\\Z*\\A.ZIP"},
      {"C:\\ZIPS\\A.ZIP", "C:\\ZIPS\\", "C:\\ZIPS\\A.ZIP"},
      {"A.ZIP", "", "A.ZIP"},
      {"\\", "\\", "\\"},
      {"/srv/bbs/*.zip", "\\srv\\bbs\\", "\\srv\\bbs\\*.zip"},
      // Only the '/' before the first wildcard are turned.
      {"c:/zips/a?/b/x", "c:\\zips\\", "c:\\zips\\a?/b/x"},
      {"c:/zips/[/]/x", "c:\\zips\\", "c:\\zips\\[/]/x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    file_info_struct ff = Info(c.pattern);
    ff.file_path = "stale";
    splitpath(&ff);
    EXPECT_EQ(ff.file_path, c.file_path);
    EXPECT_STREQ(ff.file_pattern, c.pattern_after);
  }
}

// The same enumeration on the real file system, in a temporary directory:
// lower-case names on disk come back upper case.
TEST(WildfilePosixTest, RealDirectory) {
  dos::ScopedTempDir temp;
  const std::string& dir = temp.path();
  temp.MakeDir("sub");
  for (const char* name : {"readme", "readme.txt", "one.zip", "Two.ZIP", "long_name.zip"}) {
    temp.WriteFile(name, "x");
  }
  EXPECT_EQ(Names(dos::PosixHost(), dir + "/*.zip"), (List{"ONE.ZIP", "TWO.ZIP"}));
  EXPECT_EQ(Names(dos::PosixHost(), dir + "/read*."), (List{"README"}));
  EXPECT_EQ(Names(dos::PosixHost(), dir + "/*.*"),
            (List{".", "..", "ONE.ZIP", "README.TXT", "TWO.ZIP"}));
  EXPECT_EQ(Names(dos::PosixHost(), dir + "/*", 0x10), (List{".", "..", "SUB"}));
}

}  // namespace
}  // namespace quillmar
