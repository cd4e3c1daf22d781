// Everything a command of the driver works with over a run, built once by
// the driver (or a test) on the host it is given: the run context (host,
// options, counters, error reporting), the archive step's journal and group,
// the DIR look-up's kept file and the description being collected.
#ifndef QUILLMAR_COMMAND_RUN_H_
#define QUILLMAR_COMMAND_RUN_H_

#include "addzip/archive_group.h"
#include "host/host.h"
#include "quillmar/dir_lookup.h"
#include "quillmar/dir_reader.h"
#include "runstate/run_context.h"

namespace quillmar {

struct CommandRun {
  explicit CommandRun(dos::Host& host) : context(host), archives(context) {}
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;

  RunContext context;
  ArchiveRun archives;
  DirLookUp lookup;
  Description description;
};

}  // namespace quillmar

#endif  // QUILLMAR_COMMAND_RUN_H_
