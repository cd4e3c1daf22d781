#include "quillmar/master_list.h"

#include "platform/dos_io.h"
#include "platform/dos_stream.h"
#include "quillmar/dir_processing.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"

namespace quillmar {
namespace {

// A path that begins with a drive letter has ':' as its second character.
constexpr int kDriveColon = 1;

bool IsValidRecord(SubInfoType& record) {
  if (record.EndOfRecord() == 1) return true;
  return record.CommentFileLocation()[kDriveColon] == ':' &&
         record.LocationOfFiles()[kDriveColon] == ':';
}

// Each string field is used with at most one byte less than its width.
void CutStrings(SubInfoType& record) {
  record.raw[SubInfoType::kLocationOfFiles - 1] = '\0';
  record.raw[SubInfoType::kSubjectArea - 1] = '\0';
  record.raw[SubInfoType::kEndOfRecord - 1] = '\0';
}

}  // namespace

int OpenListFile(const char* LFile) {
  rs.DirLst = dos::fopen(LFile, "r");
  if (rs.DirLst == nullptr) {
    PrintErr("Can't open %s", LFile);
    return 0;
  }
  return 1;
}

int FindSubjectInfo() {
  // Binary reads from the stream's handle: no text translation applies.
  int handle = dos::fileno(rs.DirLst.get());
  constexpr int kBody = SubInfoType::kSize - 1;
  if (dos::_read(handle, rs.SubInfo.raw, kBody) != kBody) return 0;
  // When this delivers nothing, the end byte keeps the value it had.
  dos::_read(handle, &rs.SubInfo.EndOfRecord(), 1);
  if (!IsValidRecord(rs.SubInfo)) {
    PrintErr("Invalid Record, ListFile");
    return 0;
  }
  CutStrings(rs.SubInfo);
  return kValidRecord;
}

void ProcessMasterListFile(const char* MasterListFileName) {
  if (!OpenListFile(MasterListFileName)) return;
  while (FindSubjectInfo() == kValidRecord) {
    OpenAndProcessDirFile(rs.SubInfo.CommentFileLocation(), rs.SubInfo.LocationOfFiles());
  }
  if (dos::fclose(rs.DirLst) != 0) PrintErr("Can't close %s", MasterListFileName);
}

}  // namespace quillmar
