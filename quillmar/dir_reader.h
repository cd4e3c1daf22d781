// The DIR file reader: opens a PCBoard DIR file, passes on its entry and
// continuation lines, and joins their description pieces into Comment.
#ifndef QUILLMAR_DIR_READER_H_
#define QUILLMAR_DIR_READER_H_

#include "runstate/run_state.h"

namespace quillmar {

// A description piece is at most this many characters of a line, taken from
// DirLineType::kComment on.
constexpr int kPieceLength = 48;

// Opens the DIR file in text mode into DirFile. 1, or 0 ("Can't open %s";
// "Not a regular file: %s" for a directory, FIFO, device or socket).
int OpenDirectoryFile(const char* DFile);
// Reads lines of DirFile until one qualifies (continuation or entry line).
// 1 when one stands in the record, also when the read that gave it met the
// end; 0 at the end of the file without one, or after a read error ("Can't
// read %s"; ferror of DirFile is then set, and a line the error cut is not
// given). A last line
// without line break gets its LF supplied when it fits the record.
int GetLine(DirLineType* DirLine);
// Appends the description field `More` (cut at 48; `More` is changed) to
// `Comment`, a buffer of kCommentSize bytes: its last character so far
// becomes CR and an LF follows it. Text past 1023 characters is dropped.
void AddToCmt(char* Comment, char* More);

}  // namespace quillmar

#endif  // QUILLMAR_DIR_READER_H_
