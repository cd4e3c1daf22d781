/*
 * Checks how DOS names are cut and joined, how DOS and host paths are mapped to host files, and
 * how names are opened in a Folder and looked up along PATH. The name tests are pure tables with
 * no host. The others build a MemoryHost with names that differ only in case, save one that runs
 * PosixHost over a temporary directory. Where the cost of a look-up matters, a FaultyHost wraps
 * the MemoryHost: files are set up on the inner host and the code under test gets the wrapper,
 * whose call counts are then compared.
 */
#include "dos/dos_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "dos/dos_io.h"
#include "dos/existing_open.h"
#include "host/host.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"

namespace dos {
namespace {

// One path and all that fnsplit must give for it. The flags are compared as a whole, so a bit too
// many fails as surely as one missing.
struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
  int flags;
};

// The extension starts at the last dot, so "A.B.C" gives "A.B" and ".C", and a lone final dot
// still counts as an extension. Leading blanks are skipped before the drive is looked for, and a
// digit serves as a drive letter too.
TEST(FnsplitTest, Table) {
  const SplitCase cases[] = {
      {"C:\\PCB\\DIR5", "C:", "\\PCB\\", "DIR5", "", DRIVE | DIRECTORY | FILENAME},
      {"C:\\FILES\\ARC1.ZIP", "C:", "\\FILES\\", "ARC1", ".ZIP",
       DRIVE | DIRECTORY | FILENAME | EXTENSION},
      {"ARC1.ZIP", "", "", "ARC1", ".ZIP", FILENAME | EXTENSION},
      {"/srv/bbs/dir5", "", "/srv/bbs/", "dir5", "", DIRECTORY | FILENAME},
      {"a/b\\c.txt", "", "a/b\\", "c", ".txt", DIRECTORY | FILENAME | EXTENSION},
      {"   C:FOO.BAR", "C:", "", "FOO", ".BAR", DRIVE | FILENAME | EXTENSION},
      {"C:", "C:", "", "", "", DRIVE},
      {"", "", "", "", "", 0},
      {"   ", "", "", "", "", 0},
      {"C:\\", "C:", "\\", "", "", DRIVE | DIRECTORY},
      // Name cut to 8 characters, blanks included; extension to '.' and 3.
      {"README      ", "", "", "README  ", "", FILENAME},
      {"FOO.ZIP     ", "", "", "FOO", ".ZIP", FILENAME | EXTENSION},
      {"VERYLONGNAME.TEXT", "", "", "VERYLONG", ".TEX", FILENAME | EXTENSION},
      {"A.B.C", "", "", "A.B", ".C", FILENAME | EXTENSION},
      {"FOO.", "", "", "FOO", ".", FILENAME | EXTENSION},
      {".ZIP", "", "", "", ".ZIP", EXTENSION},
      // A final "." or ".." belongs to the directory.
      {".", "", ".", "", "", DIRECTORY},
      {"..", "", "..", "", "", DIRECTORY},
      {"C:\\PCB\\..", "C:", "\\PCB\\..", "", "", DRIVE | DIRECTORY},
      {"dir/.", "", "dir/.", "", "", DIRECTORY},
      // Wildcards count in name and extension only.
      {"*.ZIP", "", "", "*", ".ZIP", WILDCARDS | FILENAME | EXTENSION},
      {"C:\\FILES\\A?C.*", "C:", "\\FILES\\", "A?C", ".*",
       WILDCARDS | DRIVE | DIRECTORY | FILENAME | EXTENSION},
      {"C:\\F*\\ARC.ZIP", "C:", "\\F*\\", "ARC", ".ZIP", DRIVE | DIRECTORY | FILENAME | EXTENSION},
      {"1:X", "1:", "", "X", "", DRIVE | FILENAME},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    // The parts start as "?" so that one fnsplit leaves unwritten is caught: an absent part must
    // be set to the empty string.
    std::string drive = "?", dir = "?", name = "?", ext = "?";
    EXPECT_EQ(fnsplit(c.path, &drive, &dir, &name, &ext), c.flags);
    EXPECT_EQ(drive, c.drive);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
  }
}

// A null output is skipped, yet the flags still report all four parts, not just the one asked for.
TEST(FnsplitTest, OutputsMayBeAbsent) {
  std::string ext;
  EXPECT_EQ(fnsplit("C:\\A\\B.ZIP", nullptr, nullptr, nullptr, &ext),
            DRIVE | DIRECTORY | FILENAME | EXTENSION);
  EXPECT_EQ(ext, ".ZIP");
}

// The directory here is 302 characters long. Only name and extension are cut to DOS lengths; a
// host directory cut short would name another place.
TEST(FnsplitTest, LongDirectoryIsHeldWhole) {
  std::string long_dir = "/" + std::string(300, 'd') + "/";
  std::string dir, name;
  fnsplit(long_dir + "FILE.ZIP", nullptr, &dir, &name, nullptr);
  EXPECT_EQ(dir, long_dir);
  EXPECT_EQ(name, "FILE");
}

// A bare drive letter gains its colon, and a directory without a final separator gains a
// backslash, even when the rest is a host name. A directory ending in '/' keeps it, and an empty
// one adds nothing, so "D:" stays "D:".
TEST(FnmergeTest, Table) {
  struct Case {
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    const char* merged;
  };
  const Case cases[] = {
      {"C:", "\\FILES\\", "ARC1", ".ZIP", "C:\\FILES\\ARC1.ZIP"},
      {"C", "\\FILES", "ARC1", ".ZIP", "C:\\FILES\\ARC1.ZIP"},
      {"", "/srv/x/", "a", ".b", "/srv/x/a.b"},
      {"", "", "ARC1", ".ZIP", "ARC1.ZIP"},
      {"", "", "Quillmar", ".LOG", "Quillmar.LOG"},
      {"D:", "", "", "", "D:"},
      {"", "LOGS", "Quillmar", ".LOG", "LOGS\\Quillmar.LOG"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fnmerge(c.drive, c.dir, c.name, c.ext), c.merged);
  }
  // Into one string, each case after the one before it: exactly its own.
  std::string room = "left over from before";
  for (const Case& c : cases) {
    fnmerge(c.drive, c.dir, c.name, c.ext, &room);
    EXPECT_EQ(room, c.merged);
  }
}

TEST(FnmergeTest, UndoesFnsplit) {
  for (const char* path : {"C:\\PCB\\DIR5.TXT", "dir/file.zip", "X.Y", "C:..", "/a/b/"}) {
    std::string drive, dir, name, ext;
    fnsplit(path, &drive, &dir, &name, &ext);
    // "C:.." is the one path here that does not come back unchanged: fnsplit puts ".." in the
    // directory, which has no final separator, so fnmerge adds one and gives "C:..\".
    EXPECT_EQ(fnmerge(drive, dir, name, ext), std::string(path) + (dir == ".." ? "\\" : ""))
        << path;
  }
}

// The lengths are those of fnsplit, 8 for the name and a dot and 3 for the extension. A path that
// ends in a separator or in ".." has neither part, so its short name is empty.
TEST(ShortNameTest, NameAndExtensionAlone) {
  struct Case {
    const char* path;
    const char* short_name;
  } cases[] = {
      {"C:\\ADS\\BBSAD.TXT", "BBSAD.TXT"},
      {"ads/bbsad.txt", "bbsad.txt"},
      {"LONGFILENAME.TEXT", "LONGFILE.TEX"},
      {"C:NOEXT", "NOEXT"},
      {"C:\\ADS\\", ""},
      {"..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortName(c.path), c.short_name) << c.path;
}

// The tree holds pairs that differ only in case, PCB with pcb and Arc1.zip with ARC1.ZIP, to show
// which one wins. Drive D ends in a slash, which must not be doubled in the result, and drive E
// stays unmapped. Each test gets a fixture of its own, so changes do not carry over.
class ResolvePathMemoryTest : public ::testing::Test {
 protected:
  ResolvePathMemoryTest() {
    host_.AddFile("/srv/c/PCB/DIR5", "x");
    host_.AddFile("/srv/c/pcb/lower", "x");  // another directory, "pcb"
    host_.AddFile("/srv/c/Files/Arc1.zip", "x");
    host_.AddFile("/srv/c/Files/ARC1.ZIP", "x");
    host_.AddFile("/home/op/work/dir5", "x");
    host_.SetCwd("/home/op/work");
    host_.SetEnv("QUILLMAR_DRIVE_C", "/srv/c");
    host_.SetEnv("QUILLMAR_DRIVE_D", "/srv/d/");
    host_.AddDir("/srv/d/sub");
  }
  MemoryHost host_;
};

// Components are settled from left to right with no way back: once "pcb" matches exactly, a dir5
// under "PCB" is not considered. With for_create an existing file in another case is still
// preferred, so "arc1.ZIP" gives ARC1.ZIP instead of a second file. A relative path gives a
// relative result, while "C:PCB" counts from the drive's root.
TEST_F(ResolvePathMemoryTest, Table) {
  struct Case {
    const char* path;
    bool for_create;
    const char* resolved;  // null: fails
  };
  const Case cases[] = {
      {"C:\\PCB\\DIR5", false, "/srv/c/PCB/DIR5"},
      {"c:/PCB/DIR5", false, "/srv/c/PCB/DIR5"},
      {"C:\\pcb\\dir5", false, nullptr},            // "pcb" exists exactly and holds no dir5
      {"C:\\Pcb\\dir5", false, "/srv/c/PCB/DIR5"},  // "PCB" < "pcb" in byte order
      {"C:\\FILES\\arc1.zip", false, "/srv/c/Files/ARC1.ZIP"},
      {"C:\\FILES\\Arc1.zip", false, "/srv/c/Files/Arc1.zip"},
      {"C:\\PCB\\DIR5   ", false, "/srv/c/PCB/DIR5"},
      {"C:\\PCB   \\DIR5  ", false, "/srv/c/PCB/DIR5"},
      {"C:PCB\\DIR5", false, "/srv/c/PCB/DIR5"},
      {"C:", false, "/srv/c"},
      {"C:\\", false, "/srv/c"},
      {"D:\\SUB", false, "/srv/d/sub"},
      {"E:\\PCB\\DIR5", false, nullptr},
      {"E:\\NEW.LOG", true, nullptr},
      {"C:\\PCB\\MISSING", false, nullptr},
      {"C:\\PCB\\Missing.Log", true, "/srv/c/PCB/Missing.Log"},
      {"C:\\pcb\\Dir5", true, "/srv/c/pcb/Dir5"},  // "pcb" exists; no dir5 in it
      {"C:\\Files\\arc1.ZIP", true, "/srv/c/Files/ARC1.ZIP"},
      {"C:\\NODIR\\X.LOG", true, nullptr},
      {"DIR5", false, "dir5"},
      {"./Dir5", false, "./dir5"},
      {"../work/DIR5", false, "../work/dir5"},
      {"/HOME/op/WORK/Dir5", false, "/home/op/work/dir5"},
      {"\\home\\op\\work\\dir5", false, "/home/op/work/dir5"},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<std::string> resolved = ResolvePath(host_, c.path, c.for_create);
    if (c.resolved == nullptr) {
      // The message is evaluated only when the check fails, that is, when there is a value to
      // print.
      EXPECT_FALSE(resolved) << *resolved;
    } else {
      // ASSERT leaves the test here, since the next line would read an empty optional.
      ASSERT_TRUE(resolved);
      EXPECT_EQ(*resolved, c.resolved);
    }
  }
}

// A folder opens what the whole path opens, with the same word on a failure.
TEST_F(ResolvePathMemoryTest, FolderOpensWhatThePathOpens) {
  struct Case {
    const char* location;
    const char* name;
    const char* opened;  // null: fails
  };
  const Case cases[] = {
      {"C:\\PCB\\", "DIR5", "/srv/c/PCB/DIR5"},
      {"C:\\Pcb\\X.ZIP", "dir5", "/srv/c/PCB/DIR5"},  // the location's name is dropped
      // A location naming a directory is that directory, without its
      // separator too, found without regard to case, trailing blanks dropped.
      {"C:\\PCB", "DIR5", "/srv/c/PCB/DIR5"},
      {"C:\\Files", "arc1.zip", "/srv/c/Files/ARC1.ZIP"},
      {"c:\\files   ", "ARC1.ZIP", "/srv/c/Files/ARC1.ZIP"},
      {"C:\\PCB\\DIR5", "dir5", "/srv/c/PCB/DIR5"},  // a file: its name is dropped
      {"D:sub", "none", nullptr},
      {"/home/op/work", "Dir5", "/home/op/work/dir5"},
      {"C:\\pcb\\", "dir5", nullptr},  // "pcb" holds no dir5
      {"C:\\FILES\\", "arc1.zip", "/srv/c/Files/ARC1.ZIP"},
      {"C:\\FILES\\", "Arc1.zip", "/srv/c/Files/Arc1.zip"},
      {"C:\\PCB   \\", "DIR5   ", "/srv/c/PCB/DIR5"},
      {"C:PCB\\", "DIR5", "/srv/c/PCB/DIR5"},
      {"C:", "DIR5", nullptr},
      {"E:\\PCB\\", "DIR5", nullptr},
      {"C:\\NODIR\\", "X.ZIP", nullptr},
      {"C:\\PCB\\", "", nullptr},
      {"", "DIR5", "dir5"},
      {"./", "Dir5", "./dir5"},
      {"/HOME/op/WORK/", "Dir5", "/home/op/work/dir5"},
      {"C:\\PCB\\", "C:\\OTHER\\DIR5", "/srv/c/PCB/DIR5"},  // only its name counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.location) + " | " + c.name);
    const Folder folder(host_, c.location);
    // What each opens (empty: nothing) and the word on a failure.
    auto opened = [](int handle) {
      FileFacts facts;
      std::string path = handle >= 0 && filefacts(handle, &facts) == 0 ? facts.host_path : "";
      std::string error = handle >= 0 ? "" : LastError();
      if (handle >= 0) close(handle);
      return std::make_pair(path, error);
    };
    bool busy = false;
    const auto in_folder = opened(openlocked(folder, c.name, 0, &busy));
    // PathOf keeps only the name and extension of the name given: "C:\OTHER\DIR5" in "C:\PCB\"
    // becomes "C:\PCB\DIR5".
    const auto by_path = opened(openlocked(host_, folder.PathOf(c.name).c_str(), 0, &busy));
    EXPECT_EQ(in_folder.first, c.opened != nullptr ? c.opened : "");
    // The pair is compared whole, so both ways must also fail with the same words.
    EXPECT_EQ(in_folder, by_path);
  }
}

// The directory, spelled in another case, is looked for once: each further
// name costs at most one look at its own entry.
TEST(FolderTest, DirectoryIsLookedForOnce) {
  MemoryHost host;
  FaultyHost counting(&host);
  host.SetEnv("QUILLMAR_DRIVE_C", "/srv/c");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"})
    host.AddFile(std::string("/srv/c/Area/Files/") + name, "");
  // Neither "AREA" nor "FILES" is spelled as on the host, so finding the directory takes listings.
  const Folder folder(counting, "C:\\AREA\\FILES\\");
  bool busy = false;
  // This first open pays for finding the directory, so it is left out of the counts below.
  close(openlocked(folder, "A.ZIP", 0, &busy));
  for (const char* name : {"B.ZIP", "C.ZIP"}) {
    counting.ResetCounts();
    const int handle = openlocked(folder, name, 0, &busy);
    EXPECT_GE(handle, 0) << name;
    close(handle);
    EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 0) << name;
    EXPECT_LE(counting.Calls(FaultyHost::kStat), 1) << name;
  }
}

TEST(ResolvePathTest, ExactNameListsNoDirectory) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the listings
  host.AddFile("/a/b/c/ARC.ZIP", "");
  host.SetEnv("QUILLMAR_DRIVE_C", "/a");
  EXPECT_EQ(ResolvePath(counting, "C:\\b\\c\\ARC.ZIP"), "/a/b/c/ARC.ZIP");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 0);
  // Only "B" needs a listing, that of /a; "c" and the file then match exactly. The count is not
  // reset, so 1 is the total of both calls.
  EXPECT_EQ(ResolvePath(counting, "C:\\B\\c\\ARC.ZIP"), "/a/b/c/ARC.ZIP");
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 1);
}

// In a folder of names in another case the kept table spells each later
// name: one open each, the exact spelling still first, a name gone since
// still looked for as before.
TEST(FolderTest, NamesInAnotherCaseOpenAtTheFirstTry) {
  MemoryHost host;
  FaultyHost counting(&host);  // counts the opens and listings
  for (const char* name : {"g0.zip", "g1.zip", "g2.zip", "G2.ZIP", "g3.zip"}) {
    host.AddFile(std::string("/area/") + name, name);
  }
  // The directory's time is pinned so that the same value can be put back after the removal below.
  host.SetFileTime("/area", HostTime{1000, 5});
  const Folder folder(counting, "/area/");
  // Gives the host path that was opened, or "none". The same folder serves each call, and the file
  // closes on return.
  auto read = [&folder](std::string_view name) {
    std::string opened;
    std::unique_ptr<HostFile> file =
        OpenInFolder(folder, name, HostOpenMode::kRead, nullptr, &opened, nullptr);
    return file != nullptr ? opened : std::string("none");
  };
  EXPECT_EQ(read("G0.ZIP"), "/area/g0.zip");  // exact, then the listing
  // Counted from here because the first name took a failed exact try as well; each of the next
  // three may cost a single open.
  int opens = counting.Calls(FaultyHost::kOpen);
  EXPECT_EQ(read("G1.ZIP"), "/area/g1.zip");
  EXPECT_EQ(read("G2.ZIP"), "/area/G2.ZIP");
  EXPECT_EQ(read("g2.zip"), "/area/g2.zip");
  EXPECT_EQ(counting.Calls(FaultyHost::kOpen), opens + 3);
  host.Remove("/area/g3.zip");
  host.SetFileTime("/area", HostTime{1000, 5});  // a change the time does not show
  EXPECT_EQ(read("G3.ZIP"), "none");
  EXPECT_EQ(read("G4.ZIP"), "none");  // a miss: listed again
  // Counted from the start of the test: one listing for G0.ZIP and one for the two failed names
  // together.
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 2);
}

TEST(ResolvePathTest, PosixHostFindsNamesWithoutCase) {
  ScopedTempDir temp;
  temp.WriteFile("Pcb/Dir5", "entries");
  temp.WriteFile("Pcb/dir5.BAK", "");
  // The variable belongs to the whole process, so it is removed again below. The checks between
  // are EXPECTs, which do not leave the test early and skip that.
  setenv("QUILLMAR_DRIVE_Q", temp.path().c_str(), 1);
  EXPECT_EQ(ResolvePath(PosixHost(), "Q:\\PCB\\DIR5"), temp.Join("Pcb/Dir5"));
  EXPECT_EQ(ResolvePath(PosixHost(), "q:pcb/dir5.bak  "), temp.Join("Pcb/dir5.BAK"));
  EXPECT_EQ(ResolvePath(PosixHost(), temp.path() + "/PCB/DIR5"), temp.Join("Pcb/Dir5"));
  EXPECT_FALSE(ResolvePath(PosixHost(), "Q:\\PCB\\NONE"));
  EXPECT_EQ(ResolvePath(PosixHost(), "Q:\\PCB\\Quillmar.LOG", true), temp.Join("Pcb/Quillmar.LOG"));
  {
    ScopedCwd cwd(temp.path());
    EXPECT_EQ(ResolvePath(PosixHost(), "pcb\\DIR5"), "Pcb/Dir5");
  }
  unsetenv("QUILLMAR_DRIVE_Q");
  // The same path resolved above, so a mapping must not outlive its variable.
  EXPECT_FALSE(ResolvePath(PosixHost(), "Q:\\PCB\\DIR5"));
}

TEST(SearchpathTest, CurrentDirectoryThenPath) {
  MemoryHost host;
  host.AddFile("/bin1/other", "");
  host.AddFile("/bin2/quillmar.cfg", "second");
  host.AddFile("/bin3/Quillmar.cfg", "third");
  host.AddDir("/bin1/Quillmar.cfg");  // a directory is not the file
  host.AddDir("/work");
  host.SetCwd("/work");
  host.SetEnv("PATH", "/bin1::/bin2:/bin3");
  // The order of PATH goes before spelling: /bin2 wins with another case although /bin3 holds the
  // exact name. The empty entry between the two colons does not stop the search.
  EXPECT_EQ(searchpath(host, "Quillmar.cfg"), "/bin2/quillmar.cfg");
  host.AddFile("/work/QUILLMAR.CFG", "here");
  // A file in the current directory comes back as its bare name, in the case it has there.
  EXPECT_EQ(searchpath(host, "Quillmar.cfg"), "QUILLMAR.CFG");
  EXPECT_FALSE(searchpath(host, "nothing.cfg"));
  host.UnsetEnv("PATH");
  // The file "other" is in /bin1, so without PATH it is out of reach.
  EXPECT_FALSE(searchpath(host, "other"));
}

// A directory that PATH names twice is listed once, and only when the exact
// name is not there.
TEST(SearchpathTest, DirectoryNamedTwiceIsListedOnce) {
  MemoryHost host;
  FaultyHost counting(&host);
  host.AddFile("/bin1/other", "");
  host.AddFile("/bin2/Quillmar.cfg", "");
  host.AddDir("/work");
  host.SetCwd("/work");
  // Entries are told apart as spelled: the third repeats the first and costs no listing, while
  // "/bin1/" counts as new.
  host.SetEnv("PATH", "/bin1:/bin1/:/bin1:/bin2");
  counting.ResetCounts();
  EXPECT_EQ(searchpath(counting, "Quillmar.cfg"), "/bin2/Quillmar.cfg");
  // The current directory, /bin1 and /bin1/ (named otherwise); not /bin2.
  EXPECT_EQ(counting.Calls(FaultyHost::kListDir), 3);
}

}  // namespace
}  // namespace dos
