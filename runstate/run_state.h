// The one process-wide record of a run: switches, counters, per-archive
// figures, open streams, text buffers and the option scanner's position.
#ifndef RUNSTATE_RUN_STATE_H_
#define RUNSTATE_RUN_STATE_H_

#include <cstdint>

#include "dirline/dir_line.h"
#include "dos/dos_io.h"
#include "dos/dos_stream.h"
#include "getopt/getopt.h"

namespace quillmar {

// One 96-byte record of a Master List File.
struct SubInfoType {
  static constexpr int kSize = 96;
  static constexpr int kCommentFileLocation = 0;  // 30 bytes
  static constexpr int kLocationOfFiles = 30;     // 30 bytes
  static constexpr int kSubjectArea = 60;         // 35 bytes
  static constexpr int kEndOfRecord = 95;
  char raw[kSize];
  char* CommentFileLocation() { return raw + kCommentFileLocation; }
  char* LocationOfFiles() { return raw + kLocationOfFiles; }
  char* SubjectArea() { return raw + kSubjectArea; }
  char& EndOfRecord() { return raw[kEndOfRecord]; }
};
static_assert(sizeof(SubInfoType) == 96);

constexpr int kCommentSize = 1024;
constexpr int kBBSBragSize = 4096;
constexpr int kPreambleSize = 512;

struct RunState {
  // Switches: 0 off, 1 on; Kill 127 for the erase-only command.
  int16_t Brag = 0;
  int16_t Extra = 0;
  int16_t Kill = 0;
  int16_t TodayOnly = 0;
  int16_t KeepLog = 0;
  // -u: a comment ending in the marker gets this program's block replaced
  // when it differs. -n: everything is read and judged, nothing written.
  int16_t Update = 0;
  int16_t DryRun = 0;

  // Run counters. They are wider than a DOS word so that a night's run over a
  // large file base reports true counts past 32767.
  int32_t NotFound = 0;
  int32_t FilesSkipped = 0;
  int32_t TotalProcessed = 0;
  int32_t TotalErrors = 0;
  int32_t TotalAdded = 0;

  // Per-archive figures, and today's date.
  int16_t Added = 0;
  int32_t TotalFiles = 0;
  uint16_t Newest = 0;
  uint16_t Oldest = 0;
  int16_t zipfd = 0;
  dos::ftime Today = 0;

  // Open streams; null while no file is open.
  dos::StreamPtr DirFile;
  dos::StreamPtr DirLst;
  dos::StreamPtr ErrorLog;

  // Text buffers.
  DirLineType DirLine = {};
  char Comment[kCommentSize] = {};
  char BBSBrag[kBBSBragSize] = {};
  char Preamble[kPreambleSize] = {};
  SubInfoType SubInfo = {};
  uint8_t lrec[26] = {};  // body of the local file header being read
  char AdName[13] = {};

  // Where the scan of the command line stands.
  OptionScan scan;
};

// The run's state. Tests call ResetRunState() to start afresh.
extern RunState rs;
void ResetRunState();

}  // namespace quillmar

#endif  // RUNSTATE_RUN_STATE_H_
