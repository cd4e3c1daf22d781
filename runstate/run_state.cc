/*
 * Defines the process-wide run state and resets it to defaults.
 */
#include "runstate/run_state.h"

namespace quillmar {

RunState rs;

void ResetRunState() { rs = RunState{}; }

}  // namespace quillmar
