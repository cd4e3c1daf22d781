// The DIR file reader: opens a PCBoard DIR file, passes on its entry and
// continuation lines, and joins their description pieces into a
// Description.
#ifndef QUILLMAR_DIR_READER_H_
#define QUILLMAR_DIR_READER_H_

#include <string>

#include "dos/dos_stream.h"
#include "dos/read_ahead.h"
#include "runstate/error_log.h"
#include "runstate/listing_records.h"

namespace quillmar {

// A description piece is at most this many characters of a line, taken from
// DirLineType::kComment on.
constexpr int kPieceLength = 48;

// What the limits cut off the description being collected.
struct DescriptionCuts {
  int pieces = 0;     // pieces that lost characters to the 48-character cut
  bool text = false;  // text dropped past the 1023 characters a description holds
};
// The description of an archive as it is collected from its DIR file's
// lines, and what the limits cut off it so far (reset by its collector when
// it starts a new description).
struct Description {
  char text[kCommentSize] = {};
  DescriptionCuts cuts;
};
// A DIR file open for reading, owned by the code that opened it, and its
// name for the report of a failed read.
struct DirFile {
  std::string name;
  dos::StreamPtr stream;
};
// Whether the description field `More` (a line's text from kComment on,
// its LF included) is longer than a piece: its 48th character is then lost
// (the CR that ends a piece takes its place) and the rest with it.
bool PieceIsCut(const char* More);

// Opens the DIR file in text mode into `*file`. 1, or 0 ("Can't open %s";
// "Not a regular file: %s" for a directory, FIFO, device or socket).
int OpenDirectoryFile(ErrorLog& errors, const char* DFile, DirFile* file);
// Reads lines of `file` until one qualifies (continuation or entry line).
// 1 when one stands in the record, also when the read that gave it met the
// end; 0 at the end of the file without one, or after a read error ("Can't
// read %s"; ferror of the stream is then set, and a line the error cut is
// not given). A last line
// without line break gets its LF supplied when it fits the record.
int GetLine(ErrorLog& errors, DirFile& file, DirLineType* DirLine);
// Appends the description field `More` (cut at 48; `More` is changed) to
// the description: its last character so far becomes CR and an LF follows
// it. Text past 1023 characters is dropped. Either cut is counted in its
// cuts.
void AddToCmt(Description& description, char* More);

// A DIR file's lines as the walk takes them, for the read-ahead: GetLine's
// lines, and the name field of each that starts an entry.
dos::DirFileLines DirFileLinesOfWalk();

}  // namespace quillmar

#endif  // QUILLMAR_DIR_READER_H_
