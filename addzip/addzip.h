// The archive step: one archive, given by name, directory and description, is
// checked, filtered by date, walked and rewritten, and given back its time.
#ifndef ADDZIP_ADDZIP_H_
#define ADDZIP_ADDZIP_H_

#include "addzip/engine.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "runstate/run_context.h"

namespace quillmar {

struct ArchiveRun;  // addzip/archive_group.h

// Describes one archive of `run`: the one adapter between the run context
// and the engine. Returns 1 when it was processed or skipped, 0 when it could not be
// opened (reported, NotFound counted). The archive's outcome, figures, change
// of size and last message go to `result` when given.
int AddCmtToZip(ArchiveRun& run, const char* ZipFile, const char* LocationOfFiles, char* Comment,
                ArchiveResult* result = nullptr);
// The same for an archive of `folder`, the location split and its directory
// worked out once for the many archives of a command.
int AddCmtToZip(ArchiveRun& run, const char* ZipFile, const dos::Folder& folder, char* Comment,
                ArchiveResult* result = nullptr);
// Opens the archive named by the location's drive and directory and the
// name's own name and extension, read-write, into `*zipfd`. 0 when open, 1
// when not (reported; NotFound counted unless a file that is no regular file
// was found and refused).
int open_input_file(ArchiveRun& run, const char* LocationOfFile, const char* zipfn, int* zipfd);
// 1 when the date halves of two packed date-and-time values are equal.
int SameDate(dos::ftime One, dos::ftime Two);
// Sets the run's date of today from the time stamp of a new temporary file.
// 1, or 0 on failure.
int GetTodaysDate(RunContext& run);

}  // namespace quillmar

#endif  // ADDZIP_ADDZIP_H_
