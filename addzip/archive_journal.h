// The archive step's share of the rollback journal: the run's journal, the
// look at journals of runs that died, and the record of each rewrite, from
// before its first write until the archive has its time stamp back.
#ifndef ADDZIP_ARCHIVE_JOURNAL_H_
#define ADDZIP_ARCHIVE_JOURNAL_H_

#include <string>

#include "addzip/engine.h"

namespace quillmar {

// Puts back every archive that a run which died left half rewritten (each
// one reported, "Rolled back %s"), then opens this run's journal; when it
// cannot be opened that is reported and the run goes on without one (as it
// does, unreported, when the environment names no state directory). Once
// per run, before the first archive.
void StartRunJournal();
// Closes and removes this run's journal.
void EndRunJournal();

// For the archive open and locked in `handle`: when it changed since the run
// started, a run that died meanwhile may have left it half rewritten, so the
// journals are looked at again and it is put back if so. false when another
// run is putting it back: "Archive in use: %s" is reported.
bool CheckArchive(int handle, const char* ZipFile, ArchiveResult* result);
// The hook that writes the archive's record before the rewrite's first
// write; a failure is reported ("Can't write journal") into `*failure` and
// stops the rewrite.
BeforeApplyHook JournalHook(std::string* failure);
// After the archive's time stamp is back: clears its record.
void ArchiveDone();

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_JOURNAL_H_
