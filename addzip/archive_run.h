// What the archive step keeps over a run, beside the run's context: the
// run's journal and the group of archives whose rewrites wait for it. Built
// once for the run by the driver (or a test), with the context it serves.
#ifndef ADDZIP_ARCHIVE_RUN_H_
#define ADDZIP_ARCHIVE_RUN_H_

#include "addzip/archive_group.h"
#include "addzip/archive_journal.h"
#include "addzip/engine.h"
#include "runstate/run_context.h"

namespace quillmar {

struct ArchiveRun {
  explicit ArchiveRun(RunContext& run_context)
      : context(run_context), engine_errors(run_context.errors) {}
  ArchiveRun(const ArchiveRun&) = delete;
  ArchiveRun& operator=(const ArchiveRun&) = delete;

  RunContext& context;
  JournalState journal;
  ArchiveGroup group;

 private:
  // The engine's messages go to this run's error log.
  EngineErrorScope engine_errors;
};

}  // namespace quillmar

#endif  // ADDZIP_ARCHIVE_RUN_H_
