#include "quillmar/master_list.h"

#include <string>
#include <string_view>

#include "dos/dos_io.h"
#include "dos/dos_signal.h"
#include "dos/dos_stream.h"
#include "dos/read_ahead.h"
#include "quillmar/command_run.h"
#include "quillmar/dir_processing.h"
#include "quillmar/dir_reader.h"
#include "quillmar/listing_input.h"
#include "report/run_report.h"
#include "runstate/error_log.h"

namespace quillmar {
namespace {

// A path that begins with a drive letter has ':' as its second character.
constexpr int kDriveColon = 1;

// `raw`: the bytes of a whole record.
bool IsValidRecord(const char* raw) {
  if (raw[SubInfoType::kEndOfRecord] == 1) return true;
  return raw[SubInfoType::kCommentFileLocation + kDriveColon] == ':' &&
         raw[SubInfoType::kLocationOfFiles + kDriveColon] == ':';
}

// A string field as a valid record gives it: up to its first zero byte, at
// most one byte less than its width.
std::string Field(std::string_view record, size_t offset, size_t width) {
  std::string_view field = record.substr(offset, width - 1);
  return std::string(field.substr(0, field.find('\0')));
}

// The DIR file and directory of a record read ahead of the walk, which stops
// at the first record that is not valid. A short tail is not read ahead.
bool AreaOfRecord(std::string_view record, std::string* dir_file, std::string* area) {
  if (record.size() != static_cast<size_t>(SubInfoType::kSize) || !IsValidRecord(record.data())) {
    return false;
  }
  *dir_file = Field(record, SubInfoType::kCommentFileLocation,
                    SubInfoType::kLocationOfFiles - SubInfoType::kCommentFileLocation);
  *area = Field(record, SubInfoType::kLocationOfFiles,
                SubInfoType::kSubjectArea - SubInfoType::kLocationOfFiles);
  return true;
}

// Each string field is used with at most one byte less than its width.
void CutStrings(SubInfoType& record) {
  record.raw[SubInfoType::kLocationOfFiles - 1] = '\0';
  record.raw[SubInfoType::kSubjectArea - 1] = '\0';
  record.raw[SubInfoType::kEndOfRecord - 1] = '\0';
}

}  // namespace

int OpenListFile(ErrorLog& errors, const char* LFile, ListFile* list) {
  list->name = LFile;
  list->records_read = 0;
  list->stream = OpenListing(errors, LFile, CommandInput::kMasterList);
  return list->stream != nullptr ? 1 : 0;
}

int FindSubjectInfo(ErrorLog& errors, ListFile& list) {
  // Binary reads from the stream's handle: no text translation applies.
  int handle = dos::fileno(list.stream.get());
  constexpr int kBody = SubInfoType::kSize - 1;
  SubInfoType& record = list.SubInfo;
  int got = dos::_read(handle, record.raw, kBody);
  // A failed read ends the list like its end, but is said; the record it cut
  // is not used.
  if (got == -1 || (got == kBody && dos::_read(handle, &record.EndOfRecord(), 1) == -1)) {
    ReportListingReadFailure(errors, list.name, CommandInput::kMasterList);
    return 0;
  }
  if (got != kBody) return 0;
  const int number = ++list.records_read;
  // When the read of the end byte delivered nothing, it keeps the value it had.
  if (!IsValidRecord(record.raw)) {
    errors.PrintErr("Invalid Record, ListFile");
    // The areas before it have run; those behind it are not reached.
    errors.report().ReportInputFailure(
        CommandInput::kListRecord, list.name, "Invalid Record, ListFile",
        "record " + std::to_string(number) + " at byte " +
            std::to_string(static_cast<long>(number - 1) * SubInfoType::kSize) +
            ": end byte not 1 and a path without a drive letter; the list ends here");
    return 0;
  }
  CutStrings(record);
  return kValidRecord;
}

void ProcessMasterListFile(CommandRun& run, const char* MasterListFileName) {
  ErrorLog& errors = run.context.errors;
  ListFile list;
  if (!OpenListFile(errors, MasterListFileName, &list)) return;
  // One read-ahead for the whole list: on a cold cache the next areas' DIR
  // files and archives are read while the walk is still in the one before.
  dos::Host& host = *run.context.host;
  dos::ReadAhead ahead(host, dos::AreaList{MasterListFileName, SubInfoType::kSize, AreaOfRecord},
                       DirFileLinesOfWalk());
  while (dos::StopSignal(host) == 0 && FindSubjectInfo(errors, list) == kValidRecord) {
    OpenAndProcessDirFile(run, list.SubInfo.CommentFileLocation(), list.SubInfo.LocationOfFiles(),
                          &ahead);
  }
  if (dos::fclose(list.stream) != 0) errors.PrintErr("Can't close %s", MasterListFileName);
}

}  // namespace quillmar
