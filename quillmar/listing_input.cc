/*
 * Opens a listing as a text stream and turns a failed open or read into a console line plus a
 * report entry. The reason comes from dos::LastError(), so ReportListingReadFailure must directly
 * follow the failed read.
 */
#include "quillmar/listing_input.h"

#include "dos/dos_io.h"
#include "runstate/error_log.h"

namespace quillmar {

dos::StreamPtr OpenListing(ErrorLog& errors, const char* name, CommandInput input) {
  dos::StreamPtr stream = dos::fopen(errors.host(), name, "r");
  if (stream == nullptr) {
    std::string reason = HostReason(errors.host(), name, dos::LastError());
    if (dos::NotRegularFile()) {
      errors.PrintErr("Not a regular file: %s", name);
    } else {
      errors.PrintErr("Can't open %s", name);
    }
    // The report entry says "Can't open" even where the console said "Not a regular file".
    errors.report().ReportInputFailure(input, name, std::string("Can't open ") + name, reason);
  }
  return stream;
}

void ReportListingReadFailure(ErrorLog& errors, const std::string& name, CommandInput input) {
  std::string reason = ReasonText(dos::LastError());
  errors.PrintErr("Can't read %s", name.c_str());
  errors.report().ReportInputFailure(input, name, "Can't read " + name, reason);
}

}  // namespace quillmar
