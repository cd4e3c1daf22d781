#include "addzip/archive_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/archive_group.h"
#include "addzip/zip_test_builder.h"
#include "testhost/forwarding_host.h"

namespace quillmar::testing {
namespace {

const std::string kZip = BuildZip(Archive({TestEntry{}}));
const std::string kDescribed = WithTail(kZip, 46, Block(kDescription));

// Thrown where the process dies.
struct Death {};

// A host on which the process dies at the `die_at`-th write to the archive,
// when `part` of its bytes are written: its journal stays as it was, and its
// locks go.
class DyingHost : public dos::ForwardingHost {
 public:
  DyingHost(dos::Host* inner, int die_at, double part)
      : ForwardingHost(inner), left_(die_at), part_(part) {}
  std::unique_ptr<dos::HostFile> Open(const std::string& path, dos::HostOpenMode mode,
                                      std::string* error) override {
    std::unique_ptr<dos::HostFile> file = inner().Open(path, mode, error);
    if (file == nullptr || path.find("TEST.ZIP") == std::string::npos) return file;
    return std::make_unique<DyingFile>(std::move(file), &left_, part_);
  }

 private:
  class DyingFile : public dos::ForwardingFile {
   public:
    DyingFile(std::unique_ptr<dos::HostFile> inner, int* left, double part)
        : ForwardingFile(std::move(inner)), left_(left), part_(part) {}
    int64_t Write(const void* buffer, int64_t count) override {
      if (--*left_ == 0) {
        inner().Write(buffer, static_cast<int64_t>(static_cast<double>(count) * part_));
        throw Death{};
      }
      return inner().Write(buffer, count);
    }

   private:
    int* left_;
    double part_;
  };
  int left_;
  double part_;
};

class ArchiveJournalTest : public EngineTest {
 protected:
  // A run that dies at its `die_at`-th write to the archive, `part` of it
  // written.
  void DyingRun(int die_at, double part) {
    DyingHost dying(&host_, die_at, part);
    dos::ScopedHost scope(&dying);
    StartRunJournal(world_.archives());
    // The write comes when the archive's group is finished.
    EXPECT_THROW(
        {
          Step();
          FinishArchives(world_.archives());
        },
        Death);
    EndRunJournal(world_.archives());  // the process is gone: its journal stays, unlocked
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
  }
  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    for (const std::string& path : host_.AllPaths()) {
      if (path.rfind("/state/quillmar/", 0) == 0) names.push_back(path);
    }
    return names;
  }
};

// The archive that a dead run left half written is held by another run at
// the start of this one: the look leaves it (it never waits for an archive
// while it holds a journal), and this run puts it back itself once it holds
// the archive, then describes it.
TEST_F(ArchiveJournalTest, TheRunHoldingTheArchivePutsItBackItself) {
  // Before its one write, and half way through it.
  for (const double part : {0.0, 0.5}) {
    SCOPED_TRACE(part);
    const bool half_written = part > 0;
    PutArchive(kZip);
    DyingRun(1, part);
    ASSERT_EQ(Journals().size(), 1u);
    EXPECT_EQ(ArchiveBytes() != kZip, half_written);

    host_.SetProcessId(half_written ? 5001 : 5000);
    collector_.messages.clear();
    auto holder = host_.Open(kArchivePath, dos::HostOpenMode::kReadWrite, nullptr);
    ASSERT_EQ(holder->Lock(0), dos::HostLock::kLocked);
    const double before = host_.MonotonicSeconds();
    StartRunJournal(world_.archives());
    EXPECT_EQ(host_.MonotonicSeconds(), before);  // no wait
    EXPECT_EQ(Journals().size(), 2u);             // the dead run's is left for the holder
    holder.reset();
    EXPECT_EQ(Step(), 1);
    EndRunJournal(world_.archives());
    EXPECT_EQ(ArchiveBytes(), kDescribed);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EXPECT_TRUE(Journals().empty());
    const std::vector<std::string> rolled_back =
        half_written ? std::vector<std::string>{std::string("Rolled back ") + kArchivePath}
                     : std::vector<std::string>{};
    EXPECT_EQ(messages(), rolled_back);
  }
}

// No journal, no write: each archive the run would change is refused, and
// a HOME that is not there is not made.
TEST_F(ArchiveJournalTest, NoJournalNoWrite) {
  const struct {
    const char* home;  // nullptr: unset
    const char* reason;
  } cases[] = {
      {nullptr, "neither XDG_STATE_HOME nor HOME names a directory"},
      {"/nonexistent", "/nonexistent does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    PutArchive(kZip);
    host_.UnsetEnv("XDG_STATE_HOME");
    if (c.home != nullptr) host_.SetEnv("HOME", c.home);
    collector_.messages.clear();
    StartRunJournal(world_.archives());
    ArchiveResult result;
    EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);
    EXPECT_EQ(result.outcome, ArchiveOutcome::kRefused);
    EXPECT_EQ(result.message, std::string("Can't keep journal: ") + c.reason);
    EXPECT_EQ(messages(), std::vector<std::string>{result.message});
    EXPECT_TRUE(JournalRefusedArchives(world_.archives()));
    EXPECT_EQ(ArchiveBytes(), kZip);
    EXPECT_EQ(ArchiveTime(), kArchiveTime);
    EXPECT_FALSE(host_.Exists("/nonexistent"));
    EndRunJournal(world_.archives());
    EXPECT_FALSE(JournalRefusedArchives(world_.archives()));
  }
  // An archive that needs no change is no refusal.
  host_.UnsetEnv("HOME");
  PutArchive(kDescribed);
  StartRunJournal(world_.archives());
  ArchiveResult result;
  AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
  EXPECT_EQ(result.outcome, ArchiveOutcome::kAlreadyProcessed);
  EXPECT_FALSE(JournalRefusedArchives(world_.archives()));
  EndRunJournal(world_.archives());
}

}  // namespace
}  // namespace quillmar::testing
