/*
 * Passes an archive's messages to the error log, one at once or a queued list in order.
 */
#include "addzip/archive_messages.h"

#include "runstate/error_log.h"

namespace quillmar {

void ReportArchiveError(ErrorLog& errors, ArchiveResult* result, ArchiveOutcome outcome,
                        const std::string& message) {
  // Passed as an argument, so a '%' in the message is not read as a format.
  errors.PrintErr("%s", message.c_str());
  result->outcome = outcome;
  result->message = message;
}

void ReportEngineMessages(ErrorLog& errors, ArchiveResult* result) {
  for (const std::string& message : result->messages) errors.PrintErr("%s", message.c_str());
  // Without this, a second call with the same result would report them again.
  result->messages.clear();
}

}  // namespace quillmar
