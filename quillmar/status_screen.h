// The whole status screen as the run state holds it.
#ifndef QUILLMAR_STATUS_SCREEN_H_
#define QUILLMAR_STATUS_SCREEN_H_

namespace quillmar {

// Draws the frame and the fields, then the elapsed time, the not-found,
// skipped and processed counters and the four switch cells from the run
// state. Total errors and bytes added read 0 until their next update.
void PrintGraphicStuff();

}  // namespace quillmar

#endif  // QUILLMAR_STATUS_SCREEN_H_
