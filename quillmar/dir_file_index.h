// The index of a DIR file that the -z look-up reads from: where in the file
// the first line stands whose name field can begin with a wanted name.
#ifndef QUILLMAR_DIR_FILE_INDEX_H_
#define QUILLMAR_DIR_FILE_INDEX_H_

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "dirline/dir_line.h"
#include "dos/dos_io.h"

namespace quillmar {

// For every line that fgets would give and that is long enough to pass the
// filter, the index keeps the folded 12-character name field and the offset
// of the line break before it; of equal names only the first. A look-up
// re-scans from the earliest line whose name field begins with the wanted
// name: no line before it can match, so it finds exactly what the re-scan
// from the start finds, and no line at all means no match.
class DirFileIndex {
 public:
  static constexpr int kNameLength = DirLineType::kNameLength;

  // Reads the file under `handle` from its start, as a text-mode stream
  // gives its lines; `state` is the file's state when it was read. The
  // handle is left wherever the reading ended.
  DirFileIndex(const dos::FileState& state, int handle);

  // False when the file could not be read to its end, or is too long for
  // the index's offsets (4 GiB or more).
  bool ok() const { return ok_; }
  // True when the file in `state` is the one indexed: same length and the
  // same exact modification time.
  bool Describes(const dos::FileState& state) const { return state == state_; }

  // The offset to re-scan from, or nothing when no line can match.
  std::optional<long> Find(const char* wanted) const;

 private:
  using Folded = std::array<char, kNameLength>;
  // 16 bytes for each name: a DIR file of 10^6 entries costs 16 MB.
  struct Name {
    Folded folded;
    uint32_t offset;  // of the first byte after the line break before the line
    bool operator<(const Name& other) const;
  };

  bool Scan(int handle);
  void Note(const char* field, long line_start);

  dos::FileState state_;
  bool ok_ = false;
  // Sorted by name, one for each name. Held in blocks: growing never holds
  // the names twice over.
  std::deque<Name> names_;
  std::vector<long> run_least_;  // least offset of each kRun names
};

}  // namespace quillmar

#endif  // QUILLMAR_DIR_FILE_INDEX_H_
