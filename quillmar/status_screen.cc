#include "quillmar/status_screen.h"

#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {

void PrintGraphicStuff() {
  PrintMainScreen();
  PrintElapsedTime();
  PrintNotFound(rs.NotFound);
  PrintFilesSkipped(rs.FilesSkipped);
  PrintFilesProcessed(rs.TotalProcessed);
  Print_T_Status(rs.TodayOnly);
  Print_F_Status(rs.Brag, rs.AdName);
  Print_E_Status(rs.Extra);
  Print_K_Status(rs.Kill);
}

}  // namespace quillmar
