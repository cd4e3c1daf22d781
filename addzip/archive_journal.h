// The archive step's share of the rollback journal: the run's journal, the
// look at journals of runs that died, and the record of each rewrite, from
// before its first write until the archive has its time stamp back.
#ifndef ADDZIP_ARCHIVE_JOURNAL_H_
#define ADDZIP_ARCHIVE_JOURNAL_H_

#include <optional>
#include <string>
#include <vector>

#include "addzip/engine.h"
#include "journal/journal_record.h"

namespace quillmar {

// Puts back every archive that a run which died left half rewritten (each
// one reported, "Rolled back %s"), then makes this run's journal. Without a
// journal (no private state directory, or none could be made) the run goes
// on, but every archive it would change is refused. Once per run, before
// the first archive.
void StartRunJournal();
// Closes and removes this run's journal; the next run starts afresh.
void EndRunJournal();
// Whether an archive was refused because the run could not keep its
// journal: the command could not run as asked.
bool JournalRefusedArchives();

// For the archive open and locked in `handle`: when it changed since the run
// started, a run that died meanwhile may have left it half rewritten, so the
// journals are looked at again and it is put back if so. false when another
// run is putting it back: "Archive in use: %s" is reported.
bool CheckArchive(int handle, const char* ZipFile, ArchiveResult* result);
// Why the journal hook stopped a rewrite; an empty message when it did not.
struct JournalFailure {
  ArchiveOutcome outcome = ArchiveOutcome::kFailed;
  std::string message;
};
// Whether StartRunJournal ran: a run's archives, whose rewrites need the
// journal (and may wait in groups for it).
bool RunJournalStarted();
// The record of the rewrite of the archive in `handle` (its plan, and the
// bytes each range of plan.Touched() holds now), into `*record`; none
// outside a run. false, reported and kept in `*failure`, when the rewrite
// must not go on: "Can't keep journal: %s" in a run without a journal,
// "Can't write journal" when the archive's facts cannot be had.
bool BuildRecord(int handle, const TailPlan& plan, const std::vector<std::string>& saved,
                 JournalFailure* failure, std::optional<JournalRecord>* record);
// Puts a group's records into the run's journal and syncs it, before the
// first byte of any of their archives changes. true at once without a
// journal or records.
bool WriteRecords(const std::vector<JournalRecord>& records);
// After the group's archives are committed with their time stamps back:
// clears their records ("Can't clear journal" when that fails).
void ArchivesDone();

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_JOURNAL_H_
