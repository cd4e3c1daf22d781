// How the archive step reports an archive's messages: each one through
// PrintErr (logged, shown in the "Last Error" field, counted), its own at
// once, the engine's as the engine returns them.
#ifndef ADDZIP_ARCHIVE_MESSAGES_H_
#define ADDZIP_ARCHIVE_MESSAGES_H_

#include <string>

#include "addzip/engine.h"
#include "runstate/error_log.h"

namespace quillmar {

// Reports `message` through the run's PrintErr and keeps it, with
// `outcome`, in `result` as its last message.
void ReportArchiveError(ErrorLog& errors, ArchiveResult* result, ArchiveOutcome outcome,
                        const std::string& message);
// Reports each of `result`'s messages through the run's PrintErr, in their
// order, and empties the list; the outcome and the last message stay.
void ReportEngineMessages(ErrorLog& errors, ArchiveResult* result);

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_MESSAGES_H_
