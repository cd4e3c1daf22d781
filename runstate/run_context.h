// The run context: one value for a run, built by the command driver (or a
// test) and handed to the modules: the host the run works on, its options,
// its counters, its report and its error reporting with the log. The archive step's
// share (ArchiveRun, addzip/archive_group.h) and the driver's (quillmar/command_run.h) sit
// on top of it.
#ifndef RUNSTATE_RUN_CONTEXT_H_
#define RUNSTATE_RUN_CONTEXT_H_

#include "dos/dos_io.h"
#include "host/host.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "runstate/run_options.h"

namespace quillmar {

struct RunContext {
  explicit RunContext(dos::Host& run_host)
      : host(&run_host), report(run_host), errors(options, counters, report) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  dos::Host* host;  // never null; a test may put another in for a while
  RunOptions options;
  RunCounters counters;
  RunReport report;
  ErrorLog errors;
  dos::ftime today = 0;  // with TodayOnly: the date archives are compared with
};

}  // namespace quillmar

#endif  // RUNSTATE_RUN_CONTEXT_H_
