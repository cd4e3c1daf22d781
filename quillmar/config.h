// The configuration: the 414-byte record "Quillmar.cfg", its loading, the
// advertisement text and the dialogue that writes the record.
#ifndef QUILLMAR_CONFIG_H_
#define QUILLMAR_CONFIG_H_

#include "runstate/error_log.h"
#include "runstate/run_context.h"
#include "runstate/run_options.h"

namespace quillmar {

enum LoadResult : int {
  kConfigApplied = 1,
  kConfigMissing = 0,  // no file, or shorter than 414 bytes
  kConfigAdFailed = -1,
};

// Sets the run's Preamble, reads "Quillmar.cfg" (current directory, then
// PATH) and applies it to the run's options. A "Quillmar.cfg" that is there but no regular file,
// does not open or is short is reported (also as a failed input of the run) and not applied.
int LoadConfiguration(RunContext& run);
// Loads the advertisement file into the options' BBSBrag. 1, or 0
// (reported).
int GetCommentFromFile(ErrorLog& errors, RunOptions& options, const char* File);
// Whether the text last loaded lost bytes: a file longer than 4096 bytes,
// or a text that outgrew BBSBrag once its line ends were made CR LF.
bool AdvertisementWasCut(const RunOptions& options);
// The question-and-answer dialogue of -c, on the run's host.
void DoConfig(RunContext& run);

}  // namespace quillmar

#endif  // QUILLMAR_CONFIG_H_
