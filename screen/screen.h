// The status screen: a red frame on rows 2 to 12 with the title, four switch
// cells on row 7 and the labelled fields of rows 9 to 11. Each field operation
// writes the value it is given at its fixed place; only PrintGraphicStuff
// reads the run state. The counters are shown in full, also past 32767.
#ifndef SCREEN_SCREEN_H_
#define SCREEN_SCREEN_H_

#include <cstdint>

namespace quillmar {

void PrintMainScreen();
void PrintGraphicStuff();

void PrintFileName(const char* fn);
void PrintBytesAdded(int16_t ba);
void PrintTotalBytesAdded(int32_t bytes);
void PrintErrMsg(const char* err);
void PrintTotalErrors(int32_t ta);
void PrintElapsedTime();
void PrintFilesProcessed(int32_t fp);
void PrintFilesSkipped(int32_t skip);
void PrintNotFound(int32_t nothere);

void Print_F_Status(int16_t status, const char* fn);
void Print_T_Status(int16_t Status);
void Print_K_Status(int16_t status);
void Print_E_Status(int16_t status);

}  // namespace quillmar

#endif  // SCREEN_SCREEN_H_
