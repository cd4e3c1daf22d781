#include "dos/name_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <string>
#include <vector>

#include "host/host.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace dos {
namespace {

// prefix, the number, suffix.
std::string Numbered(const char* prefix, int n, const char* suffix) {
  std::string name(prefix);
  name += std::to_string(n);
  name += suffix;
  return name;
}

TEST(NameTableTest, FindsTheFirstNameInByteOrderThatDiffersOnlyInCase) {
  MemoryHost host;
  for (const char* name : {"b.zip", "a.zip", "A.zip", "Abc", "ab", "\xE9t\xE9.txt", "[x]"}) {
    host.AddFile(std::string("/d/") + name, "");
  }
  NameTable table;
  ASSERT_TRUE(table.Read(host, "/d"));
  EXPECT_EQ(table.size(), 7u);
  struct Case {
    const char* wanted;
    const char* found;  // nullptr: none
  };
  const Case cases[] = {
      {"A.ZIP", "A.zip"},
      {"a.zip", "A.zip"},
      {"B.ZIP", "b.zip"},
      {"ABC", "Abc"},
      {"AB", "ab"},
      {"A", nullptr},
      {"ABCD", nullptr},
      {"", nullptr},
      {"\xE9T\xE9.TXT", "\xE9t\xE9.txt"},
      {"\xC9T\xC9.TXT", nullptr},  // only ASCII letters fold
      {"[X]", "[x]"},
      {"{X}", nullptr},
      {"C.ZIP", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    std::optional<std::string_view> found = table.Find(c.wanted);
    if (c.found == nullptr) {
      EXPECT_FALSE(found) << *found;
    } else {
      ASSERT_TRUE(found);
      EXPECT_EQ(*found, c.found);
    }
  }
  EXPECT_EQ(table.Find("a.zip", /*prefer_exact=*/true), "a.zip");
  EXPECT_EQ(table.Find("a.ZIP", /*prefer_exact=*/true), "A.zip");
  EXPECT_EQ(table.Find("A.zip", /*prefer_exact=*/true), "A.zip");
  EXPECT_FALSE(table.Find("c.zip", /*prefer_exact=*/true));
  EXPECT_FALSE(table.Read(host, "/none"));
  EXPECT_EQ(table.size(), 0u);
}

TEST(FindIgnoringCaseTest, OneListingServesEveryLookUpUntilTheDirectoryChanges) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the listings
  for (int i = 0; i < 50; ++i) host.AddFile(Numbered("/area/s", i, ".zip"), "");
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(FindIgnoringCase(counting, "/area", Numbered("S", i, ".ZIP")),
              Numbered("s", i, ".zip"));
  }
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 1);

  // A new entry that sorts first among the names equal but for case wins at once.
  host.AddFile("/area/S7.zip", "");
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "s7.ZIP"), "S7.zip");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 2);
  // A removed one is gone.
  host.Remove("/area/S7.zip");
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "s7.ZIP"), "s7.zip");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 3);
}

TEST(FindIgnoringCaseTest, AMissListsAgainForANameTheTimeDoesNotShow) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the listings
  host.AddFile("/area/one.zip", "");
  HostTime listed_time = *host.FileTime("/area");
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "ONE.ZIP"), "one.zip");
  // Created within the time resolution of the file system: the time stays.
  host.AddFile("/area/two.zip", "");
  host.SetFileTime("/area", listed_time);
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "TWO.ZIP"), "two.zip");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 2);
  // A name that is not there at all: listed once more, still not found.
  EXPECT_FALSE(FindIgnoringCase(counting, "/area", "THREE.ZIP"));
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 3);
  bool listed = true;
  EXPECT_FALSE(FindIgnoringCase(counting, "/area", "THREE.ZIP", false, &listed));
  EXPECT_TRUE(listed);
  EXPECT_FALSE(FindIgnoringCase(counting, "/none", "ONE.ZIP", false, &listed));
  EXPECT_FALSE(listed);
  EXPECT_FALSE(
      FindIgnoringCase(counting, "/area/one.zip", "X", false, &listed));  // not a directory
  EXPECT_FALSE(listed);
}

TEST(KeptSpellingTest, OnlyACurrentTableThatFoundAnotherCaseSpellsNames) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the listings
  for (const char* name : {"s1.zip", "S2.ZIP", "s2.zip", "S4.ZIP"}) {
    host.AddFile(std::string("/area/") + name, "");
  }
  host.SetFileTime("/area", HostTime{1000, 5});
  EXPECT_FALSE(KeptSpelling(counting, "/area", "S1.ZIP"));  // no table yet
  // A table that found only exact spellings spells nothing.
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "S4.ZIP", true), "S4.ZIP");
  EXPECT_FALSE(KeptSpelling(counting, "/area", "S1.ZIP"));
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "S1.ZIP", true), "s1.zip");
  struct Case {
    const char* wanted;
    const char* spelled;  // nullptr: nothing
  };
  const Case cases[] = {
      {"S1.ZIP", "s1.zip"}, {"S2.ZIP", "S2.ZIP"},  // the exact spelling before another case
      {"s2.zip", "s2.zip"}, {"s2.ZIP", "S2.ZIP"}, {"S3.ZIP", nullptr},
  };
  const int stats = counting.Calls(FaultyHost::kStat);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    std::optional<std::string> spelled = KeptSpelling(counting, "/area", c.wanted);
    if (c.spelled == nullptr) {
      EXPECT_FALSE(spelled) << *spelled;
    } else {
      EXPECT_EQ(spelled, c.spelled);
    }
  }
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 1);
  EXPECT_EQ(counting.Calls(FaultyHost::kStat), stats);  // names spelled without asking the host
  // A change of the directory: the table is trusted for a moment after its
  // directory's time was last seen to match, then nothing until it is
  // listed again.
  host.AddFile("/area/S1.ZIP", "");
  EXPECT_EQ(KeptSpelling(counting, "/area", "S1.ZIP"), "s1.zip");
  host.AdvanceClock(0.1);
  EXPECT_FALSE(KeptSpelling(counting, "/area", "S1.ZIP"));
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "s1.ZIP", true), "S1.ZIP");
  EXPECT_EQ(KeptSpelling(counting, "/area", "S1.ZIP"), "S1.ZIP");
  // A time of whole seconds may hide a change: such a table spells nothing.
  host.SetFileTime("/area", HostTime{2000, 0});
  EXPECT_EQ(FindIgnoringCase(counting, "/area", "s1.ZIP", true), "S1.ZIP");
  EXPECT_FALSE(KeptSpelling(counting, "/area", "S1.ZIP"));
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 3);
}

TEST(FindIgnoringCaseTest, AnotherHostIsListedAfresh) {
  {
    MemoryHost first;
    first.AddFile("/area/first.zip", "");
    EXPECT_EQ(FindIgnoringCase(first, "/area", "FIRST.ZIP"), "first.zip");
  }
  MemoryHost second;
  second.AddFile("/area/First.ZIP", "");
  second.SetFileTime("/area", HostTime{});
  EXPECT_EQ(FindIgnoringCase(second, "/area", "FIRST.ZIP"), "First.ZIP");
}

// A host made where another was, with no current host swapped in between, is
// no heir of the other's tables.
TEST(FindIgnoringCaseTest, AHostMadeInTheSamePlaceIsListedAfresh) {
  std::optional<MemoryHost> host;
  host.emplace();
  host->AddFile("/area/first.zip", "");
  const MemoryHost* const first = &*host;
  EXPECT_EQ(FindIgnoringCase(*host, "/area", "FIRST.ZIP"), "first.zip");
  host.emplace();
  ASSERT_EQ(&*host, first);
  host->AddFile("/area/First.ZIP", "");
  host->SetFileTime("/area", HostTime{});
  EXPECT_EQ(FindIgnoringCase(*host, "/area", "FIRST.ZIP"), "First.ZIP");
}

TEST(FindIgnoringCaseTest, ManyDirectoriesInTurn) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the listings
  for (int d = 0; d < 20; ++d) host.AddFile(Numbered("/d", d, "/x.zip"), "");
  for (int round = 0; round < 2; ++round) {
    for (int d = 0; d < 20; ++d) {
      EXPECT_EQ(FindIgnoringCase(counting, Numbered("/d", d, ""), "X.ZIP"), "x.zip");
    }
  }
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir),
            40);  // more directories than are kept: each listed again
  EXPECT_EQ(FindIgnoringCase(counting, "/d19", "X.ZIP"), "x.zip");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 40);  // the latest ones are kept
}

TEST(FindIgnoringCaseTest, PosixHostSeesANewFile) {
  ScopedTempDir temp;
  temp.WriteFile("arc1.zip", "");
  EXPECT_EQ(FindIgnoringCase(PosixHost(), temp.path(), "ARC1.ZIP"), "arc1.zip");
  EXPECT_FALSE(FindIgnoringCase(PosixHost(), temp.path(), "ARC2.ZIP"));
  temp.WriteFile("Arc2.Zip", "");
  EXPECT_EQ(FindIgnoringCase(PosixHost(), temp.path(), "ARC2.ZIP"), "Arc2.Zip");
  temp.WriteFile("ARC1.zip", "");
  EXPECT_EQ(FindIgnoringCase(PosixHost(), temp.path(), "arc1.zip"), "ARC1.zip");
  HostTime mtime;
  EXPECT_TRUE(PosixHost().DirTime(temp.path(), &mtime));
  EXPECT_FALSE(PosixHost().DirTime(temp.Join("arc1.zip"), &mtime));
  EXPECT_FALSE(PosixHost().DirTime(temp.Join("none"), &mtime));
}

}  // namespace
}  // namespace dos
