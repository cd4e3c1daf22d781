// The kill mode: what becomes of the comment an archive has. It is an option
// of the run (-k, the configuration, -k with a file spec) that travels to the
// rewriter as EngineOptions::kill.
#ifndef RUNSTATE_KILL_MODE_H_
#define RUNSTATE_KILL_MODE_H_

#include <cstdint>

namespace quillmar {

enum class KillMode : int16_t {
  kKeep = 0,        // kept; an archive whose comment ends in the marker is refused
  kRemove = 1,      // removed, then the block is written
  kEraseOnly = 127  // removed, nothing is written
};

}  // namespace quillmar

#endif  // RUNSTATE_KILL_MODE_H_
