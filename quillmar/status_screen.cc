/*
 * Draws the status screen from the run's state; the frame goes first because the values are then
 * written into it.
 */
#include "quillmar/status_screen.h"

#include "screen/screen.h"

namespace quillmar {

void PrintGraphicStuff(const RunContext& run) {
  const RunCounters& counters = run.counters;
  const RunOptions& options = run.options;
  PrintMainScreen(*run.host);
  PrintElapsedTime(*run.host);
  PrintNotFound(counters.NotFound);
  PrintFilesSkipped(counters.FilesSkipped);
  PrintFilesProcessed(counters.TotalProcessed);
  Print_T_Status(options.TodayOnly);
  Print_F_Status(options.Brag, options.AdName);
  Print_E_Status(options.Extra);
  // kRemove and kEraseOnly both show as 1.
  Print_K_Status(options.Kill != KillMode::kKeep ? 1 : 0);
}

}  // namespace quillmar
