// The DIR file reader: opens a PCBoard DIR file, passes on its entry and
// continuation lines, and joins their description pieces into Comment.
#ifndef QUILLMAR_DIR_READER_H_
#define QUILLMAR_DIR_READER_H_

#include "quillmar/run_state.h"

namespace quillmar {

// Opens the DIR file in text mode into DirFile. 1, or 0 ("Can't open %s").
int OpenDirectoryFile(const char* DFile);
// Reads lines until one qualifies (continuation or entry line). 1 when one
// stands in the record, 0 at the end of the file without one.
int GetLine(DirLineType* DirLine);
// Appends the description field `More` (cut at 48) to `Comment`, the last
// character so far becoming CR and an LF following it.
void AddToCmt(char* Comment, char* More);

}  // namespace quillmar

#endif  // QUILLMAR_DIR_READER_H_
