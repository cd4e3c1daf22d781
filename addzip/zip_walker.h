// The ZIP record walker: moves through an open archive from its current
// position, record by record, to its end record, counting the entries and
// their newest and oldest dates on the way, and hands the end record to the
// comment rewriter. Every message goes into the result; nothing is printed.
#ifndef ADDZIP_ZIP_WALKER_H_
#define ADDZIP_ZIP_WALKER_H_

#include "addzip/engine.h"
#include "addzip/zip_reader.h"

namespace quillmar {

// How a walk ended.
enum class WalkEnd {
  kEndRecord,   // the archive's last end record was met and handed to the rewriter
  kStepFailed,  // a host call of a step failed (its message kept); nothing written
  kUnreached,   // the walk did not reach the archive's last end record
};

// Why a walk did not reach the archive's last end record, as the message says.
constexpr char kInvalidHeader[] = "Invalid Zipfile Header";
constexpr char kEmptyZipfile[] = "Zipfile is empty";
constexpr char kNoEndRecord[] = "No end record in Zipfile";
constexpr char kZipfileCutShort[] = "Zipfile cut short";
constexpr char kZip64Sizes[] = "ZIP64 sizes in Zipfile";

struct WalkResult {
  WalkEnd end = WalkEnd::kUnreached;
  // The figures, the outcome, the change of the comment's size and the
  // message of the rewriter.
  ArchiveResult archive;
  // With kUnreached: why, not in the archive's messages yet.
  const char* unreached = nullptr;
};

// Outcome of one header step.
enum class StepResult { kDone, kFailed, kCutShort, kZip64Sizes };

// Describes the archive open in `handle` from its current position: walks it
// through a buffered reader and rewrites its end record, or gives why the
// walk could not reach it as the archive's message (the archive is then left alone).
WalkResult process_headers(int handle, char* Comment, const EngineOptions& options);
// The walk over any reader of `handle`; what kUnreached names is not in
// the archive's messages.
WalkResult WalkArchive(ZipReader& reader, int handle, char* Comment, const EngineOptions& options);

// One local header step, with the reader just after the header's signature:
// reads the body, counts the entry into `figures` when `count` is set, and
// passes over name, extra field and data. kFailed after a failure kept in `result`,
// kCutShort when the file ends inside the body (the entry is not counted),
// kZip64Sizes when the data's size is in a ZIP64 field.
StepResult process_local_file_header(ZipReader& reader, bool count, ArchiveResult* result);
// One central header step: reads the body and passes over name, extra field
// and file comment. Results as above.
StepResult process_central_file_header(ZipReader& reader, ArchiveResult* result);

}  // namespace quillmar

#endif  // ADDZIP_ZIP_WALKER_H_
