// Opening a PCBoard listing (a DIR file or a Master List File) and saying
// why one could not be opened or read: the same lines and report entries for
// both kinds.
#ifndef QUILLMAR_LISTING_INPUT_H_
#define QUILLMAR_LISTING_INPUT_H_

#include <string>

#include "dos/dos_stream.h"
#include "report/run_report.h"
#include "runstate/error_log.h"

namespace quillmar {

// Opens the listing `name` for reading as text. When that fails, says
// "Not a regular file: " or "Can't open " and the name, reports the failure
// of `input` with the host's reason (ReportInputFailure), and gives null.
dos::StreamPtr OpenListing(ErrorLog& errors, const char* name, CommandInput input);

// Says "Can't read " and the name of the listing whose read just failed, and
// reports the failure of `input` with the host's reason.
void ReportListingReadFailure(ErrorLog& errors, const std::string& name, CommandInput input);

}  // namespace quillmar

#endif  // QUILLMAR_LISTING_INPUT_H_
