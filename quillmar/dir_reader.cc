#include "quillmar/dir_reader.h"

#include <cstring>
#include <string>

#include "dirline/dir_line.h"
#include "dos/dos_stream.h"
#include "quillmar/listing_input.h"

namespace quillmar {
namespace {

// The last line of a file may lack its line break. The description's last
// byte is later turned into CR, which must meet that line's LF, not its last
// character; so such a line gets the LF it would have had, when it fits.
void SupplyMissingLineBreak(char* line) {
  size_t length = std::strlen(line);
  if (length == 0 || line[length - 1] == '\n') return;
  if (length + 2 > static_cast<size_t>(DirLineType::kSize)) return;
  line[length] = '\n';
  line[length + 1] = '\0';
}

}  // namespace

bool PieceIsCut(const char* More) { return std::strlen(More) > static_cast<size_t>(kPieceLength); }

int OpenDirectoryFile(ErrorLog& errors, const char* DFile, DirFile* file) {
  file->name = DFile;
  file->stream = OpenListing(errors, DFile, CommandInput::kDirFile);
  return file->stream != nullptr ? 1 : 0;
}

int GetLine(ErrorLog& errors, DirFile& file, DirLineType* DirLine) {
  char* line = DirLine->raw;
  for (;;) {
    // A line too short to reach them shows an empty Colon and piece.
    line[DirLineType::kColon] = '\0';
    line[DirLineType::kComment] = '\0';
    // No more data, or a read error: either way there is nothing further to
    // pass on, but a failed read is said, since the rest of the file is lost.
    if (dos::fgets(line, DirLineType::kSize, file.stream.get()) == nullptr) {
      if (dos::ferror(file.stream.get())) {
        ReportListingReadFailure(errors, file.name, CommandInput::kDirFile);
      }
      return 0;
    }
    bool at_end = dos::feof(file.stream.get()) != 0;
    if (at_end) SupplyMissingLineBreak(line);
    if (IsContinuationLine(line) || IsEntryLine(line)) return 1;
    if (at_end) return 0;
  }
}

void AddToCmt(Description& description, char* More) {
  char* Comment = description.text;
  DescriptionCuts& cuts = description.cuts;
  if (PieceIsCut(More)) ++cuts.pieces;
  More[kPieceLength] = '\0';
  size_t length = std::strlen(Comment);
  // A text that already fills Comment keeps what it has: not even the LF fits.
  if (length + 1 >= static_cast<size_t>(kCommentSize)) {
    cuts.text = true;
    return;
  }
  if (length > 0) Comment[length - 1] = '\r';
  Comment[length] = '\n';
  size_t room = kCommentSize - 1 - (length + 1);
  size_t piece = std::strlen(More);
  if (piece > room) {
    piece = room;
    cuts.text = true;
  }
  std::memcpy(Comment + length + 1, More, piece);
  Comment[length + 1 + piece] = '\0';
}

dos::DirFileLines DirFileLinesOfWalk() { return {DirLineType::kSize, StartedEntryName}; }

}  // namespace quillmar
