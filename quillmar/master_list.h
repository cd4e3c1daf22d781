// The master list reader: the 96-byte records of a PCBoard Master List File,
// each valid one walked as a DIR file with its directory.
#ifndef QUILLMAR_MASTER_LIST_H_
#define QUILLMAR_MASTER_LIST_H_

namespace quillmar {

constexpr int kValidRecord = 95;

// 1 when the list is open in DirLst, 0 ("Can't open %s").
int OpenListFile(const char* LFile);
// 95 for a valid record now in SubInfo; 0 at the end or for an invalid one.
int FindSubjectInfo();
void ProcessMasterListFile(const char* MasterListFileName);

}  // namespace quillmar

#endif  // QUILLMAR_MASTER_LIST_H_
