// Archives whose rewrites wait for their group: a run's rewrites are carried
// out a group at a time, so that one sync of the journal before them and one
// commit of each archive after them serve the whole group. Until its group
// is finished an archive stays open and locked, and what the screen, the log
// and the report say of it waits too (report/run_report.h: HoldOutput), so
// that all of it comes out in the order it would have without the wait.
#ifndef ADDZIP_ARCHIVE_GROUP_H_
#define ADDZIP_ARCHIVE_GROUP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addzip/archive_journal.h"
#include "addzip/comment_rewriter.h"
#include "addzip/engine.h"
#include "addzip/group_commit.h"
#include "journal/journal_record.h"
#include "report/run_report.h"
#include "runstate/run_context.h"
#include "runstate/run_options.h"

namespace quillmar {

// A group is finished once it holds this many archives (fewer when the
// process may hold fewer than twice as many files open), records of this
// many bytes, or has waited this long: few enough to keep open and in
// memory, and for the screen to follow, many enough that the two syncs of a
// group cost little beside its rewrites.
constexpr size_t kGroupArchives = 512;
constexpr size_t kGroupRecordBytes = size_t{512} << 10;
constexpr double kGroupSeconds = 2.0;

// An archive's handle, closed (and its lock let go) when the owner goes
// unless released first.
class OwnedHandle {
 public:
  explicit OwnedHandle(int handle = -1) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  ~OwnedHandle();
  int get() const { return handle_; }
  int release() {
    const int handle = handle_;
    handle_ = -1;
    return handle;
  }

 private:
  int handle_;
};

// An archive whose rewrite is planned and waits for its group.
struct WaitingArchive {
  OwnedHandle handle;       // open and locked until the group is finished
  std::string name;         // as the screen shows it
  bool name_shown = false;  // shown already, no group before it waiting
  std::string report_path;  // as the report gives it
  std::string host_path;    // as the archive was opened
  std::string shown;        // the messages shown for it so far
  std::string reason;       // the host's word on its failure, for the report
  PendingRewrite rewrite;
  ArchiveResult result;                 // as the walk left it; the rewrite's outcome once applied
  std::optional<JournalRecord> record;  // none outside a run
  // The device its file system is, when known (from the record's facts).
  std::optional<uint64_t> device;
  ArchiveResult* out = nullptr;  // where the caller wants the outcome
};

// A group whose archives are written and whose commit is under way: they
// stay open and locked, their records in the journal and their report
// lines held, until it ends.
struct CommittingGroup {
  bool pending = false;
  bool journaled = false;                  // the records are in the journal, to be cleared
  JournalSlot slot = JournalSlot::kFirst;  // the journal they are in
  std::vector<std::unique_ptr<WaitingArchive>> archives;
  std::vector<JournalRecord> records;  // theirs, in the journal
  // Each archive's record; kNoRecord for one outside a run.
  static constexpr size_t kNoRecord = static_cast<size_t>(-1);
  std::vector<size_t> record_of;
  std::vector<bool> written;
  std::vector<bool> date_failed;  // its time stamp could not be put back
  size_t finished = 0;            // archives the group got to before a stop signal
  // Each archive's sync in the commit; kNoSync for one not written.
  static constexpr size_t kNoSync = static_cast<size_t>(-1);
  std::vector<size_t> sync_of;
  GroupCommit commit;  // last, so that it is waited for before the archives close
};

// The archives of a run that wait for their group, and the group before
// them while its commit is under way. Archives are held by pointer, so that
// the room of each (its strings and vectors) is all an archive takes,
// however the lists it passes through grow.
struct ArchiveGroup {
  std::vector<std::unique_ptr<WaitingArchive>> waiting;
  // The group before, while its commit is under way, and the room of the
  // group written meanwhile, into the run's second journal: each with a
  // commit of its own. `before` says which is which.
  CommittingGroup committing[2];
  size_t before = 0;
  CommittingGroup& Before() { return committing[before]; }
  const CommittingGroup& Before() const { return committing[before]; }
  CommittingGroup& After() { return committing[1 - before]; }
  // Those of groups that are done, kept with the room their strings and
  // vectors have, for the archives that come next.
  std::vector<std::unique_ptr<WaitingArchive>> spare_archives;
  std::vector<JournalRecord> spare_records;
  std::vector<int> closing;  // the handles of a group that is done, to close
  size_t record_bytes = 0;
  std::string name;  // of the archive in hand, not shown yet
  bool name_waits = false;
  double started = 0;  // when the first archive waiting came
  size_t most = 0;     // archives a group may hold; 0 until the first group
  // A stop signal came while a group was written: nothing more is.
  bool stopped = false;
};

// What the archive step keeps over a run, beside the run's context: the
// run's journal and the group of archives whose rewrites wait for it. Built
// once for the run by the driver (or a test), with the context it serves.
struct ArchiveRun : JournalRun {
  using JournalRun::JournalRun;
  ArchiveGroup group;
};

// Makes room for the files the run's groups hold open: once a run, before
// the first archive, while no thread of the run shares the room.
void ReserveGroupFiles(ArchiveRun& run);
// Whether archives wait for their group, or for its commit.
bool GroupWaiting(const ArchiveRun& run);
// An archive to fill in for the group (one of a group that is done, when
// there is one, its fields to be set anew), and a record for the journal
// hook to fill in place; GiveBackArchive and GiveBackRecord take back one
// that was not used.
std::unique_ptr<WaitingArchive> SpareArchive(ArchiveRun& run);
std::optional<JournalRecord> SpareRecord(ArchiveRun& run);
void GiveBackArchive(ArchiveRun& run, std::unique_ptr<WaitingArchive> archive);
void GiveBackRecord(ArchiveRun& run, std::optional<JournalRecord> record);
// The name of the archive in hand, which the screen shows once the archives
// before it are finished (or at once, when none wait).
void ShowArchiveName(ArchiveRun& run, const char* name);
// Adds an archive to the group (the name given to ShowArchiveName goes with
// it); finishes the group when it is full, or when `at_once`.
void AddToGroup(ArchiveRun& run, std::unique_ptr<WaitingArchive> archive, bool at_once);
// Finishes the group: its records into the journal and synced, each
// archive's rewrite, screen lines and time stamp, a commit of each, the
// records cleared, each archive closed and its report line written.
// (Between groups the commit of one goes on while the next is read and
// written; all that the screen, log and report say of the next waits
// for it.)
void FinishArchives(ArchiveRun& run);

// The archive's figures, size change and totals on the screen and in the
// run's counters, as the step ends.
void ShowArchiveOutcome(RunContext& context, const ArchiveResult& result);
// The report's outcome word for an archive's outcome.
Outcome ReportedOutcome(ArchiveOutcome outcome);

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_GROUP_H_
