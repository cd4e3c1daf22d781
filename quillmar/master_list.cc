#include "quillmar/master_list.h"

#include <string>

#include "platform/dos_io.h"
#include "platform/dos_signal.h"
#include "platform/dos_stream.h"
#include "quillmar/dir_processing.h"
#include "quillmar/listing_input.h"
#include "report/run_report.h"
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

// The name of the list open in DirLst, for the report of a failed read.
std::string& ListName() {
  static std::string name;
  return name;
}

}  // namespace

int OpenListFile(const char* LFile) {
  ListName() = LFile;
  rs.DirLst = OpenListing(LFile, CommandInput::kMasterList);
  return rs.DirLst != nullptr ? 1 : 0;
}

int FindSubjectInfo() {
  // Binary reads from the stream's handle: no text translation applies.
  int handle = dos::fileno(rs.DirLst.get());
  constexpr int kBody = SubInfoType::kSize - 1;
  int got = dos::_read(handle, rs.SubInfo.raw, kBody);
  // A failed read ends the list like its end, but is said; the record it cut
  // is not used.
  if (got == -1 || (got == kBody && dos::_read(handle, &rs.SubInfo.EndOfRecord(), 1) == -1)) {
    ReportListingReadFailure(ListName(), CommandInput::kMasterList);
    return 0;
  }
  if (got != kBody) return 0;
  // When the read of the end byte delivered nothing, it keeps the value it had.
  if (!IsValidRecord(rs.SubInfo)) {
    PrintErr("Invalid Record, ListFile");
    NoteInputFailure(CommandInput::kMasterList);
    return 0;
  }
  CutStrings(rs.SubInfo);
  return kValidRecord;
}

void ProcessMasterListFile(const char* MasterListFileName) {
  if (!OpenListFile(MasterListFileName)) return;
  while (dos::StopSignal() == 0 && FindSubjectInfo() == kValidRecord) {
    OpenAndProcessDirFile(rs.SubInfo.CommentFileLocation(), rs.SubInfo.LocationOfFiles());
  }
  if (dos::fclose(rs.DirLst) != 0) PrintErr("Can't close %s", MasterListFileName);
}

}  // namespace quillmar
