// Reading an archive from its end, as ZIP readers do: the end record at the
// end of the file (or before bytes that hold no record, such as CP/M
// padding), the ZIP64 end record and its locator where present, and
// the central directory they name, every offset and size checked against the
// file. This finds the end record of archives the walk from offset 0 cannot
// reach: entries with data descriptors or ZIP64 sizes, bytes in front, more
// than 65,535 entries.
#ifndef ADDZIP_END_FIRST_READER_H_
#define ADDZIP_END_FIRST_READER_H_

#include <cstdint>
#include <string>

#include "addzip/engine.h"

namespace quillmar {

// The archive's end record as the end-first reading found it.
struct EndFirstFinding {
  long body_offset = 0;  // of the end record's body
  std::string tail;      // the body and the comment behind it, to the end of the file
  EntryFigures figures;  // from the central directory, when counted
};

enum class EndFirstResult {
  kConsistent,    // `found` holds the end record
  kInconsistent,  // no end record, or one whose records do not agree
  kFailed,        // a host call failed (its message is in the result)
};

// Reads the archive open in `handle` from its end. Counts the central
// directory's entries and their newest and oldest dates into the figures
// when `count` is set. A host failure's message goes into `result`.
EndFirstResult ReadArchiveFromEnd(int handle, bool count, EndFirstFinding* found,
                                  ArchiveResult* result);

}  // namespace quillmar

#endif  // ADDZIP_END_FIRST_READER_H_
