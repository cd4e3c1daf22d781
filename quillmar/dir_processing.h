// DIR-driven processing: the walk of a DIR file, handing on each entry, and
// the look-up of one archive in a DIR file.
#ifndef QUILLMAR_DIR_PROCESSING_H_
#define QUILLMAR_DIR_PROCESSING_H_

namespace quillmar {

void OpenAndProcessDirFile(const char* SubjectFile, const char* PathForFiles);
void ProcessDirFile(const char* PathForFiles);
// Looks the archive up in the DIR file and hands it on. `ZipFileName` is
// rewritten in place to its name and extension (it must hold 80 bytes).
void ProcessSingleZipFile(char* ZipFileName, const char* FileWithComments);

}  // namespace quillmar

#endif  // QUILLMAR_DIR_PROCESSING_H_
