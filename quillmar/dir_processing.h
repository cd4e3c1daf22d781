// DIR-driven processing: the walk of a DIR file, handing on each entry, and
// the look-up of one archive in a DIR file.
#ifndef QUILLMAR_DIR_PROCESSING_H_
#define QUILLMAR_DIR_PROCESSING_H_

#include "quillmar/dir_lookup.h"
#include "quillmar/dir_reader.h"

namespace dos {
class Folder;
class ReadAhead;
}  // namespace dos

namespace quillmar {

struct CommandRun;  // quillmar/command_run.h

// Opens the DIR file (reporting "Can't open %s" on failure), walks it with
// ProcessDirFile and closes it. `ahead`, when given, reads ahead over a list
// of DIR files that this one belongs to; else one is made for this DIR file.
void OpenAndProcessDirFile(CommandRun& run, const char* SubjectFile, const char* PathForFiles,
                           dos::ReadAhead* ahead = nullptr);
// Hands every entry of the open DIR file `dir_file`, in file order, to AddCmtToZip with
// its 12-character name field, `PathForFiles` and its description, telling
// `ahead` (when given) of each.
void ProcessDirFile(CommandRun& run, DirFile& dir_file, const char* PathForFiles,
                    dos::ReadAhead* ahead = nullptr);

// Looks the archive up in the DIR file and hands it on: the first line whose
// name field begins with the name and extension (case ignored) gives the
// description, with the continuation lines behind it; none gives "No Desc.:
// %s" and NotFound. `ZipFileName` is rewritten in place to its name and
// extension (never longer than the path). In erase-only mode no DIR file is
// read.
// The DIR file stays open from the first look-up on and is read whole only
// when its length or time stamp has changed: look-ups use an index of its
// lines.
void ProcessSingleZipFile(CommandRun& run, char* ZipFileName, const char* FileWithComments);
// The same for an archive that a pattern named: it is opened in `folder`,
// the pattern's directory worked out once for every archive it names.
void ProcessSingleZipFileIn(CommandRun& run, char* ZipFileName, const char* FileWithComments,
                            const dos::Folder& folder);
// The same look-up by reading the DIR file from its start every time.
void ProcessSingleZipFileByRescan(CommandRun& run, char* ZipFileName, const char* FileWithComments);
// Sets the largest DIR file the look-ups hold in memory whole (2 MiB unless
// set); a larger one is read from the file at each look-up. Returns the
// value it replaces.
long SetDirFileHeldWhole(DirLookUp& lookup, long bytes);
// For the look-ups of one walk over the archives of a pattern, while it
// lives: a DIR file held whole is looked at by its first look-up alone, and
// the later ones read its held copy, taken as it was then. (Without it,
// every look-up makes sure that the DIR file is unchanged.)
class DirFileKeptForWalk {
 public:
  explicit DirFileKeptForWalk(DirLookUp& lookup);
  ~DirFileKeptForWalk();
  DirFileKeptForWalk(const DirFileKeptForWalk&) = delete;
  DirFileKeptForWalk& operator=(const DirFileKeptForWalk&) = delete;

 private:
  DirLookUp& lookup_;
};
// Closes the DIR file kept open by the look-ups and drops its index; the
// next look-up opens and reads the file anew.
void ResetDirFileIndex(DirLookUp& lookup);

}  // namespace quillmar

#endif  // QUILLMAR_DIR_PROCESSING_H_
