// The archive step's share of the rollback journal: the run's journal, the
// look at journals of runs that died, and the record of each rewrite, from
// before its first write until the archive has its time stamp back.
#ifndef ADDZIP_ARCHIVE_JOURNAL_H_
#define ADDZIP_ARCHIVE_JOURNAL_H_

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "addzip/engine.h"
#include "dos/dos_io.h"
#include "host/host.h"
#include "journal/journal_record.h"
#include "journal/run_journal.h"
#include "runstate/run_context.h"

namespace quillmar {

// The run's journal as the archive step keeps it.
struct JournalState {
  bool started = false;  // StartRunJournal ran: every write needs the journal
  std::unique_ptr<RunJournal> journal;
  // A second journal, for the group written while the one before commits
  // (its records stay in the first until then); made when first wanted.
  std::unique_ptr<RunJournal> second;
  bool no_second = false;   // it could not be made: groups go one at a time
  std::string group_bytes;  // room for the bytes of a group's records, for both
  std::string missing;      // why there is no journal, when there is none
  bool refused = false;     // an archive was refused for want of it
  std::string dir;          // the journal directory, once it is known to be private
  // When this run first looked at the journals. An archive changed since
  // may have been left half rewritten by a run that started later and died.
  dos::HostTime start;
  // Other runs' journals were there at the last look: one of those runs
  // may die holding any archive, however long ago it changed it.
  bool others = false;
  std::set<std::string> untrusted;  // journals said to be no private file of the user
  // Records of archives whose commit failed: their new bytes may not be on
  // the disk, so their records stay in the journal (written again with each
  // group's) for the rest of the run, and for the next run to look at.
  std::vector<JournalRecord> unconfirmed;
  // The facts of the archive in hand, kept from one archive to the next so
  // that the room of its path is taken once.
  dos::FileFacts facts;
};

// The paths of the archive in hand, for its line of the report: room kept
// over the run and overwritten for each archive, so that it is taken once.
struct ArchivePaths {
  std::string report_path;  // as the report gives it
  std::string host_path;    // as the archive was opened; empty until it is
};

// The run's journal with the run context it serves: the share of the
// archive step's run (JournalRun, addzip/archive_group.h) that the journal's
// functions take.
struct JournalRun {
  explicit JournalRun(RunContext& run_context) : context(run_context) {}
  JournalRun(const JournalRun&) = delete;
  JournalRun& operator=(const JournalRun&) = delete;

  RunContext& context;
  JournalState journal;
  ArchivePaths paths;  // the archive step's, for the archive in hand
};

// Puts back every archive that a run which died left half rewritten (each
// one reported, "Rolled back %s"), then makes this run's journal. Without a
// journal (no private state directory, or none could be made) the run goes
// on, but every archive it would change is refused. Once per run, before
// the first archive.
void StartRunJournal(JournalRun& run);
// Closes and removes this run's journal; the next run starts afresh.
void EndRunJournal(JournalRun& run);
// Whether an archive was refused because the run could not keep its
// journal: the command could not run as asked.
bool JournalRefusedArchives(const JournalRun& run);

// For the archive open and locked in `handle`: when it changed since the run
// started, a run that died meanwhile may have left it half rewritten, so the
// journals are looked at again and it is put back if so. false when another
// run is putting it back: "Archive in use: %s" is reported.
bool CheckArchive(JournalRun& run, int handle, const char* ZipFile, ArchiveResult* result);
// Why the journal hook stopped a rewrite; an empty message when it did not.
struct JournalFailure {
  ArchiveOutcome outcome = ArchiveOutcome::kFailed;
  std::string message;
};
// Whether StartRunJournal ran: a run's archives, whose rewrites need the
// journal (and may wait in groups for it).
bool RunJournalStarted(const JournalRun& run);
// The record of the rewrite of the archive in `handle` (its plan, and the
// bytes each range of plan.Touched() holds now), into `*record` (a record
// there already is filled in place, keeping its room); none outside a run. false, reported and kept
// in `*failure`, when the rewrite must not go on: "Can't keep journal: %s" in a run without a
// journal, "Can't write journal" when the archive's facts cannot be had.
bool BuildRecord(JournalRun& run, int handle, const TailPlan& plan,
                 const std::vector<std::string>& saved, JournalFailure* failure,
                 std::optional<JournalRecord>* record);
// The run's journals a group's records go to: the first, or the second,
// for a group written while the one before it commits.
enum class JournalSlot { kFirst, kSecond };
// Whether the run has its second journal (made now, the first time it is
// asked for); false outside a run, without a journal, or when it could not
// be made.
bool HaveSecondJournal(JournalRun& run);
// Puts a group's records into the run's journal `slot` and syncs it,
// before the first byte of any of their archives changes; the records
// whose commit failed earlier go first. true at once without a journal or
// records.
bool WriteRecords(JournalRun& run, const std::vector<JournalRecord>& records, JournalSlot slot);
// After the group's archives are committed with their time stamps back:
// clears their records from `slot` ("Can't clear journal" when that fails),
// all but `unconfirmed`, those of archives whose commit failed, which stay.
void ArchivesDone(JournalRun& run, std::vector<JournalRecord> unconfirmed, JournalSlot slot);

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_JOURNAL_H_
