// The master list reader: the 96-byte records of a PCBoard Master List File,
// each valid one walked as a DIR file with its directory.
#ifndef QUILLMAR_MASTER_LIST_H_
#define QUILLMAR_MASTER_LIST_H_

namespace quillmar {

// FindSubjectInfo's result for a valid record (one less than its size).
constexpr int kValidRecord = 95;

// Opens the list into DirLst. 1, or 0 ("Can't open %s"; "Not a regular
// file: %s" for a directory, FIFO, device or socket).
int OpenListFile(const char* LFile);
// Reads the next record of DirLst into SubInfo (binary, from the handle).
// 95 for a valid record, its strings then cut at 29, 29 and 34 characters;
// 0 at the end or a short tail (silently), after a failed read ("Can't read
// %s"), or for an invalid record ("Invalid Record, ListFile", with the
// report's line for the record). Valid: end byte 1, or both paths with ':'
// as their second character.
int FindSubjectInfo();
// Walks the DIR file of every record up to the first short or invalid one,
// then closes the list ("Can't close %s" when that fails).
void ProcessMasterListFile(const char* MasterListFileName);

}  // namespace quillmar

#endif  // QUILLMAR_MASTER_LIST_H_
