#include "addzip/archive_messages.h"

#include "runstate/error_log.h"

namespace quillmar {

void ReportArchiveError(ArchiveResult* result, ArchiveOutcome outcome, const std::string& message) {
  PrintErr("%s", message.c_str());
  result->outcome = outcome;
  result->message = message;
}

void ReportEngineMessages(ArchiveResult* result) {
  for (const std::string& message : result->messages) PrintErr("%s", message.c_str());
  result->messages.clear();
}

}  // namespace quillmar
