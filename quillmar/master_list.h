// The master list reader: the 96-byte records of a PCBoard Master List File,
// each valid one walked as a DIR file with its directory.
#ifndef QUILLMAR_MASTER_LIST_H_
#define QUILLMAR_MASTER_LIST_H_

#include <string>

#include "dos/dos_stream.h"
#include "runstate/error_log.h"
#include "runstate/listing_records.h"

namespace quillmar {

struct CommandRun;  // quillmar/command_run.h

// A Master List File open for reading, owned by the code that opened it: its
// name (for the report of a failed read), the records read so far (for the
// report of an invalid one) and the last record read.
struct ListFile {
  std::string name;
  dos::StreamPtr stream;
  int records_read = 0;
  SubInfoType SubInfo = {};
};

// FindSubjectInfo's result for a valid record (one less than its size).
constexpr int kValidRecord = 95;

// Opens the list into `*list`. 1, or 0 ("Can't open %s"; "Not a regular
// file: %s" for a directory, FIFO, device or socket).
int OpenListFile(ErrorLog& errors, const char* LFile, ListFile* list);
// Reads the next record of the list into its SubInfo (binary, from the
// handle).
// 95 for a valid record, its strings then cut at 29, 29 and 34 characters;
// 0 at the end or a short tail (silently), after a failed read ("Can't read
// %s"), or for an invalid record ("Invalid Record, ListFile", with the
// report's line for the record). Valid: end byte 1, or both paths with ':'
// as their second character.
int FindSubjectInfo(ErrorLog& errors, ListFile& list);
// Walks the DIR file of every record up to the first short or invalid one,
// then closes the list ("Can't close %s" when that fails).
void ProcessMasterListFile(CommandRun& run, const char* MasterListFileName);

}  // namespace quillmar

#endif  // QUILLMAR_MASTER_LIST_H_
