// Fault injection through the host seam: a -d run over a small file
// area is repeated once for every host call that the run makes (open,
// read, write, seek, cut, time stamp, close, size, directory search), each
// time with that one call failing. After every run: no crash, every archive
// is byte-identical to how it was or completely described (as the run
// without faults leaves it), keeps its time stamp, and is accepted by
// `unzip -tq`; a fault that changed anything was reported and counted; no
// file is left open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "addzip/zip_test_builder.h"
#include "console/console.h"
#include "host/host.h"
#include "quillmar/driver.h"
#include "runstate/error_log.h"
#include "testhost/faulty_host.h"
#include "testhost/memory_host.h"
#include "testhost/scoped_temp_dir.h"
#include "tests/reliability/reliability_util.h"
#include "tests/test_world.h"

namespace quillmar {
namespace {

using testing::Archive;
using testing::BuildZip;
using testing::Entry;

constexpr dos::HostTime kStamp{700000000, 123456789};

// The small area: archives of every kind the step meets, and the DIR file.
std::map<std::string, std::string> AreaFiles() {
  std::string dir;
  auto entry = [&](const char* name, const char* text) {
    char line[128];
    std::snprintf(line, sizeof line, "%-13s%8s  %-8s %s\r\n", name, "1234", "03-01-91", text);
    dir += line;
  };
  auto more = [&](const char* text) { dir += std::string(31, ' ') + "|" + text + "\r\n"; };
  entry("PLAIN.ZIP", "A plain archive");
  more(" with a second line");
  entry("OLDCMT.ZIP", "Has a comment already");
  entry("DONE.ZIP", "Described before");
  entry("MISSING.ZIP", "Not in the area");
  entry("NOTES.TXT", "Not an archive");
  entry("TWO.ZIP", "Two entries");
  entry("OURS.ZIP", "New words");
  return {
      {"DIR5", dir},
      {"PLAIN.ZIP", BuildZip(Archive({Entry("A.TXT")}))},
      {"OLDCMT.ZIP", BuildZip(Archive({Entry("A.TXT"), Entry("B.TXT", "beta\n")}, "old words"))},
      {"DONE.ZIP", BuildZip(Archive({Entry("A.TXT")}, "old\r\n\xED"))},
      {"NOTES.TXT", "just text\r\n"},
      {"TWO.ZIP", BuildZip(Archive({Entry("A.TXT"), Entry("C.TXT", "gamma\n")}))},
      // Described before with other words: -u replaces its block.
      {"OURS.ZIP",
       BuildZip(Archive({Entry("A.TXT")},
                        "author\r\n\r\n PCBoard File Description:\r\n\r\nOld words\r\n\xED"))},
  };
}

const char* const kArchives[] = {"PLAIN.ZIP", "OLDCMT.ZIP", "DONE.ZIP", "TWO.ZIP", "OURS.ZIP"};

struct FileState {
  std::string bytes;
  dos::HostTime mtime;
  bool operator==(const FileState&) const = default;
};
using AreaState = std::map<std::string, FileState>;

// A place for the area: a fresh in-memory tree, or a fresh host directory
// on the POSIX host. Everything goes through the Host interface.
class AreaHost {
 public:
  virtual ~AreaHost() = default;
  virtual dos::Host* host() = 0;
  virtual std::string dir() = 0;  // with a trailing '/'

  void Populate() {
    for (const auto& [name, bytes] : AreaFiles()) {
      std::string error;
      auto file = host()->Open(dir() + name, dos::HostOpenMode::kCreateTruncate, &error);
      ASSERT_TRUE(file) << error;
      ASSERT_EQ(file->Write(bytes.data(), static_cast<int64_t>(bytes.size())),
                static_cast<int64_t>(bytes.size()));
      ASSERT_TRUE(file->SetTime(kStamp));
      ASSERT_TRUE(file->Close());
    }
  }
  AreaState Snapshot() {
    AreaState state;
    for (const char* name : kArchives) {
      std::string error;
      auto file = host()->Open(dir() + name, dos::HostOpenMode::kRead, &error);
      if (!file) continue;
      FileState& s = state[name];
      char buffer[4096];
      for (int64_t got; (got = file->Read(buffer, sizeof buffer)) > 0;) s.bytes.append(buffer, got);
      file->GetTime(&s.mtime);
      file->Close();
    }
    return state;
  }
};

class MemoryArea : public AreaHost {
 public:
  MemoryArea() { memory_.AddDir("/area"); }
  dos::Host* host() override { return &memory_; }
  std::string dir() override { return "/area/"; }
  int open_files() const { return memory_.open_files(); }

 private:
  dos::MemoryHost memory_;
};

class PosixArea : public AreaHost {
 public:
  dos::Host* host() override { return &dos::PosixHost(); }
  std::string dir() override { return temp_.path() + "/"; }

 private:
  dos::ScopedTempDir temp_;
};

struct RunOutcome {
  AreaState area;
  int errors = 0;
  std::vector<std::string> messages;
  int faults_fired = 0;
  std::array<int, dos::FaultyHost::kOpCount> calls{};
};

// Forwards to the area's host, but with a search path that holds no
// configuration file and no large directory to search.
class AreaFaultyHost : public dos::FaultyHost {
 public:
  AreaFaultyHost(dos::Host* base, std::string path) : FaultyHost(base), path_(std::move(path)) {}
  std::optional<std::string> GetEnv(const std::string& name) override {
    if (name == "PATH") return path_;
    // The run's journal lives in the area too.
    if (name == "XDG_STATE_HOME") return path_ + "state";
    if (name.rfind("QUILLMAR_", 0) == 0) return std::nullopt;
    return FaultyHost::GetEnv(name);
  }

 private:
  std::string path_;
};

// One run of the driver with `args` on a fresh area; `arm` sets the fault.
RunOutcome RunOnce(bool posix, const std::vector<std::string>& switches,
                   const std::function<void(dos::FaultyHost&)>& arm) {
  std::unique_ptr<AreaHost> area;
  if (posix) {
    area = std::make_unique<PosixArea>();
  } else {
    area = std::make_unique<MemoryArea>();
  }
  area->Populate();
  RunOutcome outcome;
  {
    AreaFaultyHost faulty(area->host(), area->dir());
    TestWorld world(&faulty);
    std::vector<std::string> args = {"quillmar"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back("-d");
    args.push_back(area->dir() + "DIR5");
    args.push_back(area->dir());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    arm(faulty);
    RunDriver(world.run, static_cast<int>(args.size()), argv.data());
    faulty.Disarm();
    outcome.errors = world.counters().TotalErrors;
    outcome.messages = world.messages();
    outcome.faults_fired = faulty.faults_fired();
    for (int op = 0; op < dos::FaultyHost::kOpCount; ++op) {
      outcome.calls[op] = faulty.Calls(static_cast<dos::FaultyHost::Op>(op));
    }
    world.context().errors.Abandon();
  }
  outcome.area = area->Snapshot();
  if (!posix) {
    EXPECT_EQ(static_cast<MemoryArea*>(area.get())->open_files(), 0);
  }
  return outcome;
}

const char* OpName(int op) {
  static const char* const kNames[] = {"open",    "read",    "write",  "seek",    "cut",
                                       "gettime", "settime", "close",  "listdir", "stat",
                                       "size",    "rename",  "remove", "lock",    "sync"};
  return kNames[op];
}

std::string Describe(const RunOutcome& run, const RunOutcome& baseline) {
  std::string text = "\n  messages of the run:";
  for (const std::string& message : run.messages) text += "\n    " + message;
  text += "\n  without the fault:";
  for (const std::string& message : baseline.messages) text += "\n    " + message;
  for (const auto& [name, state] : run.area) {
    const FileState& base = baseline.area.at(name);
    if (state.bytes != base.bytes) text += "\n  " + name + ": other bytes";
    if (!(state.mtime == base.mtime)) text += "\n  " + name + ": other time stamp";
  }
  return text;
}

struct Variant {
  const char* name;
  bool posix;
  std::vector<std::string> switches;
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class FaultInjectionTest : public ::testing::TestWithParam<Variant> {};

TEST_P(FaultInjectionTest, EveryPlatformCallFailsOnce) {
  const Variant& variant = GetParam();
  auto no_fault = [](dos::FaultyHost&) {};
  RunOutcome baseline = RunOnce(variant.posix, variant.switches, no_fault);
  std::unique_ptr<AreaHost> fresh;
  AreaState original;
  {
    MemoryArea memory;
    memory.Populate();
    original = memory.Snapshot();
  }
  // The run without faults describes the archives and keeps their time.
  ASSERT_NE(baseline.area.at("PLAIN.ZIP").bytes, original.at("PLAIN.ZIP").bytes);
  // With -u the block described before is replaced, with -k the whole
  // comment; else it stays.
  auto given = [&](const char* which) {
    return std::count(variant.switches.begin(), variant.switches.end(), which) > 0;
  };
  EXPECT_EQ(baseline.area.at("OURS.ZIP").bytes != original.at("OURS.ZIP").bytes,
            given("-u") || given("-k"));
  UnzipChecker unzip;
  for (const auto& [name, state] : baseline.area) {
    EXPECT_EQ(state.mtime, kStamp) << name;
    EXPECT_TRUE(unzip.Accepts(state.bytes)) << name << " after the run without faults";
  }

  int injected = 0;
  int unreported_harmless = 0;
  std::set<std::string> messages_seen;
  for (int op = 0; op < dos::FaultyHost::kOpCount; ++op) {
    for (int n = 1; n <= baseline.calls[op]; ++n) {
      SCOPED_TRACE(std::string(variant.name) + ": " + OpName(op) + " call " + std::to_string(n));
      auto arm = [&](dos::FaultyHost& host) {
        host.FailNth(static_cast<dos::FaultyHost::Op>(op), n);
      };
      RunOutcome run = RunOnce(variant.posix, variant.switches, arm);
      if (run.faults_fired == 0) continue;  // the run took another path
      ++injected;
      bool changed = false;
      for (const char* name : kArchives) {
        const FileState& now = run.area.at(name);
        bool as_before = now.bytes == original.at(name).bytes;
        bool described = now.bytes == baseline.area.at(name).bytes;
        EXPECT_TRUE(as_before || described) << name << " is neither untouched nor described";
        // A time stamp that cannot be set cannot be kept; every other fault
        // leaves it as it was.
        if (op != dos::FaultyHost::kSetTime) {
          EXPECT_EQ(now.mtime, kStamp) << name << " lost its time stamp";
        }
        EXPECT_TRUE(unzip.Accepts(now.bytes)) << name << " is refused by unzip -tq";
        changed = changed || !(now == baseline.area.at(name));
      }
      messages_seen.insert(run.messages.begin(), run.messages.end());
      // A fault that changed the outcome says so: the run reports a message
      // that the run without it did not.
      bool reported = std::any_of(run.messages.begin(), run.messages.end(), [&](const auto& m) {
        return std::count(run.messages.begin(), run.messages.end(), m) >
               std::count(baseline.messages.begin(), baseline.messages.end(), m);
      });
      if (changed) {
        EXPECT_TRUE(reported) << "a fault changed the outcome unreported"
                              << Describe(run, baseline);
      } else if (!reported) {
        ++unreported_harmless;
      }
    }
  }
  std::printf(
      "[%s] faults injected and survived: %d (of them absorbed without effect or "
      "report: %d); distinct messages: %zu\n",
      variant.name, injected, unreported_harmless, messages_seen.size());
  EXPECT_GT(injected, 20);
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjectionTest,
                         ::testing::Values(Variant{"memory", false, {}},
                                           Variant{"memory_kill", false, {"-k"}},
                                           Variant{"memory_extra", false, {"-e"}},
                                           Variant{"memory_update", false, {"-u"}},
                                           Variant{"posix_update", true, {"-u"}},
                                           Variant{"posix", true, {}},
                                           Variant{"posix_kill", true, {"-k"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar
