// The DIR file that the look-ups of a run keep open, and its index.
#ifndef QUILLMAR_DIR_LOOKUP_H_
#define QUILLMAR_DIR_LOOKUP_H_

#include <memory>

#include "quillmar/dir_file_index.h"
#include "quillmar/dir_reader.h"

namespace quillmar {

// The DIR file of the look-ups of a run: opened at the first look-up and
// kept open for those that follow, so that each costs one check of the
// file's state; its index is built anew whenever that state changes.
struct DirLookUp {
  DirFile file;
  std::unique_ptr<DirFileIndex> index;
  bool held_whole = false;  // the stream holds all of the file indexed
  // Within a walk over a pattern's archives, once the file held whole was
  // found unchanged: its held copy is what the walk reads from then on.
  bool trusted = false;
  int walks = 0;  // pattern walks under way (DirFileKeptForWalk)
  // When the file's state was last looked at (monotonic seconds): within a
  // walk it is looked at again only once it is kTrustedSeconds old.
  double checked = 0;
  static constexpr double kTrustedSeconds = 0.05;
  // The largest DIR file the look-ups keep in memory whole.
  long held_whole_limit = 2L * 1024 * 1024;
};

}  // namespace quillmar

#endif  // QUILLMAR_DIR_LOOKUP_H_
