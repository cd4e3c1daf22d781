// The whole status screen as the run context holds it.
#ifndef QUILLMAR_STATUS_SCREEN_H_
#define QUILLMAR_STATUS_SCREEN_H_

#include "runstate/run_context.h"

namespace quillmar {

// Draws the frame and the fields, then the elapsed time, the not-found,
// skipped and processed counters and the four switch cells from the run's
// counters and options. Total errors and bytes added read 0 until their next update.
void PrintGraphicStuff(const RunContext& run);

}  // namespace quillmar

#endif  // QUILLMAR_STATUS_SCREEN_H_
