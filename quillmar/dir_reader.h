// The DIR file reader: opens a PCBoard DIR file, passes on its entry and
// continuation lines, and joins their description pieces into Comment.
#ifndef QUILLMAR_DIR_READER_H_
#define QUILLMAR_DIR_READER_H_

#include "dos/read_ahead.h"
#include "runstate/run_state.h"

namespace quillmar {

// A description piece is at most this many characters of a line, taken from
// DirLineType::kComment on.
constexpr int kPieceLength = 48;

// What the limits cut off the description being collected in Comment.
struct DescriptionCuts {
  int pieces = 0;     // pieces that lost characters to the 48-character cut
  bool text = false;  // text dropped past the 1023 characters Comment holds
};
// The cuts of the description in Comment so far; its collector resets them
// when it starts a new description.
DescriptionCuts& CommentCuts();
// Whether the description field `More` (a line's text from kComment on,
// its LF included) is longer than a piece: its 48th character is then lost
// (the CR that ends a piece takes its place) and the rest with it.
bool PieceIsCut(const char* More);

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
// Either cut is counted in CommentCuts.
void AddToCmt(char* Comment, char* More);

// A DIR file's lines as the walk takes them, for the read-ahead: GetLine's
// lines, and the name field of each that starts an entry.
dos::DirFileLines DirFileLinesOfWalk();

}  // namespace quillmar

#endif  // QUILLMAR_DIR_READER_H_
