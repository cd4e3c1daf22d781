// The command driver: scans the command line, runs the one command of the
// run and ends with the exit sequence.
#ifndef QUILLMAR_DRIVER_H_
#define QUILLMAR_DRIVER_H_

#include "host/host.h"
#include "runstate/error_log.h"

namespace quillmar {

struct CommandRun;  // quillmar/command_run.h

// Thrown to end the process with an exit code; RunMain catches it.
struct ProgramExit {
  int code;
};

// The program on `host` (the real one, from main): builds the run, connects
// the console, runs `main`'s algorithm, writes the
// screen and returns the exit code: 0 when nothing failed, 1 after a bad
// option, a refused name or arguments without a command, 2 when the command
// could not run, 3 when an archive could not be described or the command
// went on without an input it was given.
int RunMain(dos::Host& host, int argc, char* argv[]);

// Runs the driver for `run` on the current console without connecting or
// finishing the console; returns the exit code (tests).
int RunDriver(CommandRun& run, int argc, char* argv[]);

// Reports "No wildcards allowed." and ends the process with code 1 when the
// name holds '*' or '?' in its name or extension.
void CheckExtOnZip(ErrorLog& errors, const char* ZipName);

}  // namespace quillmar

#endif  // QUILLMAR_DRIVER_H_
