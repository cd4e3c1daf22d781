// The archive step's share of the rollback journal: the run's journal, the
// look at journals of runs that died, and the record of each rewrite, from
// before its first write until the archive has its time stamp back.
#ifndef ADDZIP_ARCHIVE_JOURNAL_H_
#define ADDZIP_ARCHIVE_JOURNAL_H_

#include <string>

#include "addzip/engine.h"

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
// The hook that writes the archive's record before the rewrite's first
// write; a failure ("Can't write journal", or "Can't keep journal: %s" in a
// run without one) is reported, kept in `*failure`, and stops the rewrite.
BeforeApplyHook JournalHook(JournalFailure* failure);
// After the archive's time stamp is back: clears its record.
void ArchiveDone();

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_JOURNAL_H_
