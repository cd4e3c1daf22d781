// The status screen: a red frame on rows 2 to 12 with the title, four switch
// cells on row 7 and the labelled fields of rows 9 to 11. Each operation
// writes the value it is given at its fixed place, in light magenta for the
// fields and yellow for the cells. The counters are shown in full, also past
// 32767.
#ifndef SCREEN_SCREEN_H_
#define SCREEN_SCREEN_H_

#include <cstdint>

namespace dos {
class Host;
}  // namespace dos

namespace quillmar {

// Clears the screen and draws the frame, the title, the labels and every
// field blank or 0; ends with the cursor in the "Not Found:" field.
void PrintMainScreen(dos::Host& host);

// "Currently Processing:" at (25,9): blanks 12 columns, then writes `fn`
// whole (null writes nothing).
void PrintFileName(const char* fn);
// "Bytes added:": blanks columns 53 to 58, then `ba` ending in column 58.
void PrintBytesAdded(int16_t ba);
// "Total:" of row 9: `bytes` ending in column 77, over what stood there.
void PrintTotalBytesAdded(int32_t bytes);
// "Last Error:" at (15,10): blanks 25 columns, writes `err` whole (it may run
// over the next label) and then the elapsed time.
void PrintErrMsg(dos::Host& host, const char* err);
// "Total Errors:": `ta` ending in column 58, over what stood there.
void PrintTotalErrors(int32_t ta);
// "Time:": the run's elapsed minutes and seconds as mm:ss from column 73.
void PrintElapsedTime(dos::Host& host);
// "Files Processed:": `fp` ending in column 23, over what stood there.
void PrintFilesProcessed(int32_t fp);
// "Files Skipped:": `skip` ending in column 58, over what stood there.
void PrintFilesSkipped(int32_t skip);
// "Not Found:": `nothere` ending in column 77, over what stood there.
void PrintNotFound(int32_t nothere);

// The switch cells of row 7, each written over its cell without blanking:
// the advertisement cell at column 3 (" -f " and `fn` while `status` is set,
// else "No Ad Specified"),
void Print_F_Status(int16_t status, const char* fn);
// the date cell at column 22 ("Todays Files Only" or "    All Files    "),
void Print_T_Status(int16_t Status);
// the comment cell at column 44 ("Kill Comments " or "Leave Comments"),
void Print_K_Status(int16_t status);
// and the extra-information cell at column 63 ("Add Extra Info " or
// " No Extra Info ").
void Print_E_Status(int16_t status);

}  // namespace quillmar

#endif  // SCREEN_SCREEN_H_
