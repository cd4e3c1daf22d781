// Power loss at every change a run makes: -d, -k -d, the erase-only -k and the
// update -u (of archives described before, their DIR file edited since) over
// a small area run on the memory host with its crash model on, copied right
// after each change it makes, and every state a file system may keep of that
// copy (each file a prefix of its unsynced changes torn at 512 bytes, each
// directory a prefix of its unsynced entries, each on its own) made and the
// same command run again on it. After every rerun each archive holds exactly
// the bytes and the time stamp that the run never interrupted leaves, and no
// journal is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "addzip/zip_test_builder.h"
#include "host/host.h"
#include "quillmar/driver.h"
#include "testhost/memory_host.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using testing::Archive;
using testing::BuildZip;
using testing::Entry;

constexpr dos::HostTime kStamp{700000000, 123456789};
const char* const kArchives[] = {"/area/PLAIN.ZIP", "/area/OLDCMT.ZIP", "/area/TWO.ZIP"};

// Three archives with comments to keep or remove: a short one, one of 700
// bytes that spans two sectors (so that its removal cuts across them), and
// one of 300 bytes whose long description tears where it is written.
// The DIR file, every first line of a description ending in `edit`.
void WriteDirFile(dos::MemoryHost& host, const std::string& edit) {
  std::string dir;
  auto entry = [&](const char* name, const char* text) {
    char line[128];
    std::snprintf(line, sizeof line, "%-13s%8s  %-8s %s\r\n", name, "1234", "03-01-91", text);
    dir += line;
  };
  auto more = [&](const std::string& text) { dir += std::string(31, ' ') + "|" + text + "\r\n"; };
  entry("PLAIN.ZIP", ("A plain archive" + edit).c_str());
  entry("OLDCMT.ZIP", ("Has a comment already" + edit).c_str());
  entry("TWO.ZIP", ("Two entries and a long description" + edit).c_str());
  for (int line = 0; line < 14; ++line) more("line " + std::to_string(line) + std::string(36, '.'));
  host.AddFile("/area/DIR5", dir, kStamp);
}

void MakeArea(dos::MemoryHost& host) {
  host.AddDir("/state");
  host.AddDir("/cfg");
  WriteDirFile(host, "");
  host.AddFile("/area/PLAIN.ZIP", BuildZip(Archive({Entry("A.TXT")}, "plain words")), kStamp);
  host.AddFile("/area/OLDCMT.ZIP",
               BuildZip(Archive({Entry("A.TXT"), Entry("B.TXT", "beta\n")}, std::string(700, 'c'))),
               kStamp);
  host.AddFile(
      "/area/TWO.ZIP",
      BuildZip(Archive({Entry("A.TXT"), Entry("C.TXT", "gamma\n")}, std::string(300, 't'))),
      kStamp);
  // No configuration file on the search path; journals in /state/quillmar,
  // which the first run makes.
  host.SetEnv("PATH", "/cfg");
  host.SetEnv("XDG_STATE_HOME", "/state");
}

void RunCommand(dos::MemoryHost& host, const std::vector<std::string>& switches) {
  // The run starts later than the archives last changed, as runs do.
  host.AdvanceClock(10);
  TestWorld world(&host);
  std::vector<std::string> args = {"quillmar"};
  args.insert(args.end(), switches.begin(), switches.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  RunDriver(world.run, static_cast<int>(args.size()), argv.data());
}

struct ArchiveState {
  std::optional<std::string> bytes;
  std::optional<dos::HostTime> mtime;
  bool operator==(const ArchiveState&) const = default;
};

std::map<std::string, ArchiveState> Archives(const dos::MemoryHost& host) {
  std::map<std::string, ArchiveState> state;
  for (const char* path : kArchives) state[path] = {host.FileBytes(path), host.FileTime(path)};
  return state;
}

// Everything a rerun can see: every name, with its bytes and time stamp.
std::string TreeKey(const dos::MemoryHost& host) {
  std::string key;
  for (const std::string& path : host.AllPaths()) {
    key += path + '\n';
    if (std::optional<std::string> bytes = host.FileBytes(path)) {
      const dos::HostTime mtime = *host.FileTime(path);
      key += *bytes + '\n' + std::to_string(mtime.sec) + '.' + std::to_string(mtime.nsec) + '\n';
    }
  }
  return key;
}

std::vector<std::string> JournalsLeft(const dos::MemoryHost& host) {
  std::vector<std::string> left;
  for (const std::string& path : host.AllPaths()) {
    if (path.size() > 8 && path.compare(path.size() - 8, 8, ".journal") == 0) {
      left.push_back(path);
    }
  }
  return left;
}

struct Command {
  const char* name;
  std::vector<std::string> switches;
  bool update = false;  // the area described first, its DIR file edited since
  // The files the run may open: 36 makes groups of two archives, so that a
  // group's commit is under way while the next group is planned; 34 groups
  // of one, so that the third archive is planned into what the first one's
  // group held (its record among them).
  int64_t open_files = 1024;
};

void MakeAreaFor(dos::MemoryHost& host, const Command& command) {
  host.SetOpenFileLimit(command.open_files);
  MakeArea(host);
  if (!command.update) return;
  RunCommand(host, {"-d", "/area/DIR5", "/area/"});
  WriteDirFile(host, ", edited");
}

class PowerLossTest : public ::testing::TestWithParam<Command> {};

TEST_P(PowerLossTest, EveryStateAfterEveryChangeIsPutRightByARerun) {
  const std::vector<std::string>& switches = GetParam().switches;
  const Command& command = GetParam();
  dos::MemoryHost reference;
  MakeAreaFor(reference, command);
  reference.EnableCrashModel();
  const std::map<std::string, ArchiveState> original = Archives(reference);
  RunCommand(reference, switches);
  const std::map<std::string, ArchiveState> expected = Archives(reference);
  const int64_t changes = reference.changes();
  for (const char* path : kArchives) {
    EXPECT_NE(expected.at(path).bytes, original.at(path).bytes) << path;
    EXPECT_EQ(expected.at(path).mtime, kStamp) << path;
  }
  ASSERT_GT(changes, 10);
  EXPECT_TRUE(JournalsLeft(reference).empty());

  std::set<std::string> seen;
  int64_t states = 0;
  int64_t reruns = 0;
  for (int64_t at = 0; at <= changes; ++at) {
    dos::MemoryHost host;
    MakeAreaFor(host, command);
    host.EnableCrashModel();
    host.SnapshotAtChange(at);
    RunCommand(host, switches);
    std::unique_ptr<dos::MemoryHost> snapshot = host.TakeSnapshot();
    ASSERT_NE(snapshot, nullptr) << "change " << at;
    const std::vector<dos::MemoryHost::CrashUnit> units = snapshot->CrashUnits();
    std::vector<int> picks(units.size(), 0);
    for (;;) {
      ++states;
      std::unique_ptr<dos::MemoryHost> after = snapshot->AfterCrash(picks);
      if (seen.insert(TreeKey(*after)).second) {
        ++reruns;
        std::string where = "after change " + std::to_string(at) + ", keeping";
        for (size_t i = 0; i < units.size(); ++i) {
          where += " " + units[i].what + ":" + std::to_string(picks[i]) + "/" +
                   std::to_string(units[i].states - 1);
        }
        // A restart, by another process.
        after->SetProcessId(5151);
        after->SetOpenFileLimit(command.open_files);
        RunCommand(*after, switches);
        const std::map<std::string, ArchiveState> got = Archives(*after);
        for (const char* path : kArchives) {
          EXPECT_EQ(got.at(path).bytes, expected.at(path).bytes) << path << " " << where;
          EXPECT_EQ(got.at(path).mtime, expected.at(path).mtime) << path << " " << where;
        }
        EXPECT_EQ(JournalsLeft(*after), std::vector<std::string>{}) << where;
        if (::testing::Test::HasFailure()) return;
      }
      // The next combination of the units' states.
      size_t unit = 0;
      while (unit < units.size() && ++picks[unit] == units[unit].states) picks[unit++] = 0;
      if (unit == units.size()) break;
    }
  }
  std::printf("%s: %lld changes, %lld crash states, %lld distinct, rerun\n", GetParam().name,
              static_cast<long long>(changes), static_cast<long long>(states),
              static_cast<long long>(reruns));
}

// An archive the DIR file lists twice is held by the group at its second
// entry: the group is finished first, so the second finds it described, with
// no wait for a lock this run holds itself.
TEST(ArchiveGroupTest, AnArchiveListedTwiceWaitsForNoOne) {
  dos::MemoryHost host;
  MakeArea(host);
  std::string dir = *host.FileBytes("/area/DIR5");
  dir += dir.substr(0, dir.find('\n') + 1);
  host.AddFile("/area/DIR5", dir, kStamp);
  const double before = host.MonotonicSeconds();
  {
    TestWorld world(&host);
    std::vector<std::string> args = {"quillmar", "-d", "/area/DIR5", "/area/"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    RunDriver(world.run, static_cast<int>(args.size()), argv.data());
    EXPECT_EQ(world.messages(), std::vector<std::string>{"File already processed"});
  }
  EXPECT_EQ(host.MonotonicSeconds(), before);
  const std::string once = *host.FileBytes("/area/PLAIN.ZIP");
  EXPECT_EQ(once.find("A plain archive"), once.rfind("A plain archive"));
}

void PrintTo(const Command& command, std::ostream* out) { *out << command.name; }

INSTANTIATE_TEST_SUITE_P(
    Commands, PowerLossTest,
    ::testing::Values(
        Command{"describe", {"-d", "/area/DIR5", "/area/"}},
        Command{"remove_then_describe", {"-k", "-d", "/area/DIR5", "/area/"}},
        Command{"erase_only", {"-k", "/area/*.ZIP"}},
        Command{"update", {"-u", "-d", "/area/DIR5", "/area/"}, true},
        Command{"describe_in_groups_of_two", {"-d", "/area/DIR5", "/area/"}, false, 36},
        Command{"erase_only_in_groups_of_two", {"-k", "/area/*.ZIP"}, false, 36},
        Command{"describe_in_groups_of_one", {"-d", "/area/DIR5", "/area/"}, false, 34},
        Command{"remove_then_describe_in_groups_of_one",
                {"-k", "-d", "/area/DIR5", "/area/"},
                false,
                34}),
    [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar
