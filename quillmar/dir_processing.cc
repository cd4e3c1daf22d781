#include "quillmar/dir_processing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "addzip/addzip.h"
#include "addzip/engine.h"
#include "dirline/dir_line.h"
#include "dos/dos_chars.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "dos/dos_signal.h"
#include "dos/dos_stream.h"
#include "dos/read_ahead.h"
#include "quillmar/config.h"
#include "quillmar/dir_file_index.h"
#include "quillmar/dir_reader.h"
#include "quillmar/listing_input.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

// The name of an entry is the first 12 characters of its line.
constexpr int kNameLength = DirLineType::kNameLength;
// The largest DIR file the look-ups keep in memory whole.
long g_held_whole = 2L * 1024 * 1024;

// Length of `text` up to its zero byte, at most `limit`.
size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// Clears all of Comment and starts it with the piece of a line.
void StartComment(const char* piece) {
  std::memset(rs.Comment, 0, sizeof(rs.Comment));
  std::memcpy(rs.Comment, piece, BoundedLength(piece, kPieceLength));
  CommentCuts() = DescriptionCuts{};
  if (PieceIsCut(piece)) ++CommentCuts().pieces;
}

// Tells the report what the limits cut off the text about to be written:
// the description in Comment and the advertisement.
void NoteCutsOfText(bool with_description) {
  if (with_description) {
    const DescriptionCuts& cuts = CommentCuts();
    if (cuts.pieces == 1) NoteCut("description piece cut at 48 characters");
    if (cuts.pieces > 1) {
      NoteCut(std::to_string(cuts.pieces) + " description pieces cut at 48 characters");
    }
    if (cuts.text) NoteCut("description cut at 1023 characters");
  }
  if (rs.Brag && AdvertisementWasCut()) NoteCut("advertisement cut at 4096 bytes");
}

// Splits the archive's path: returns its drive and directory, and rewrites
// the caller's buffer to the name and extension alone. The name and
// extension are pieces of the path, so they never need more room than it.
std::string SplitArchivePath(char* ZipFileName) {
  std::string drive, dir;
  dos::fnsplit(ZipFileName, &drive, &dir, nullptr, nullptr);
  std::string short_name = dos::ShortName(ZipFileName);
  size_t room = std::strlen(ZipFileName);
  if (short_name.size() > room) short_name.resize(room);
  std::memcpy(ZipFileName, short_name.c_str(), short_name.size() + 1);
  return dos::fnmerge(drive, dir, "", "");
}

// The archive's path, for the report: its directory and its name.
std::string ArchivePath(const std::string& path, const char* ZipFileName) {
  return path + ZipFileName;
}

void ReportNoDescription(const char* ZipFileName, const std::string& path) {
  PrintErr("No Desc.: %s", ZipFileName);
  ++rs.NotFound;
  PrintNotFound(rs.NotFound);
  ReportArchive(Outcome::kNoDesc, ArchivePath(path, ZipFileName), 0);
}

// The DIR file to look the archive up in could not be opened or read
// (reported): the archive is left as it is.
void ReportDirFileFailed(const char* ZipFileName, const std::string& path) {
  ReportArchive(Outcome::kFailed, ArchivePath(path, ZipFileName), 0);
}

// The DIR file of the look-ups: opened at the first look-up and kept open
// for those that follow, so that each costs one check of the file's state;
// its index is built anew whenever that state changes.
struct OpenDirFile {
  std::string name;
  dos::StreamPtr stream;
  std::unique_ptr<DirFileIndex> index;
  bool held_whole = false;  // the stream holds all of the file indexed
  // Within a walk over a pattern's archives, once the file held whole was
  // found unchanged: its held copy is what the walk reads from then on.
  bool trusted = false;
};

// Pattern walks under way (DirFileKeptForWalk).
int g_walks = 0;

OpenDirFile& Kept() {
  static OpenDirFile kept;
  return kept;
}

// Lends the kept stream to DirFile for the look-up's reading, and takes it
// back at scope end.
class LentToDirFile {
 public:
  LentToDirFile() { rs.DirFile = std::move(Kept().stream); }
  ~LentToDirFile() { Kept().stream = std::move(rs.DirFile); }
  LentToDirFile(const LentToDirFile&) = delete;
  LentToDirFile& operator=(const LentToDirFile&) = delete;
};

// Opens `FileWithComments` unless it is the one kept open; false when it
// cannot be opened (reported).
bool KeepOpen(const char* FileWithComments) {
  OpenDirFile& kept = Kept();
  if (kept.stream != nullptr && kept.name == FileWithComments) return true;
  ResetDirFileIndex();
  if (!OpenDirectoryFile(FileWithComments)) return false;
  kept.stream = std::move(rs.DirFile);
  kept.name = FileWithComments;
  return true;
}

// Reads DirFile from where it stands to the first line whose name field
// begins with the name (case ignored) and builds Comment from it and the
// continuation lines behind it; none: "No Desc.". True on a match read
// whole (false after a read error, which GetLine has said).
bool DescribeFromDirFile(const char* ZipFileName, const std::string& path) {
  bool matched = false;
  while (GetLine(&rs.DirLine)) {
    rs.DirLine.raw[kNameLength] = '\0';
    if (dos::strnicmp(rs.DirLine.raw, ZipFileName, std::strlen(ZipFileName)) == 0) {
      matched = true;
      break;
    }
    if (dos::feof(rs.DirFile.get())) break;
  }
  if (!matched) {
    // A failed read has been said: it is no missing description.
    if (dos::ferror(rs.DirFile.get())) {
      ReportDirFileFailed(ZipFileName, path);
    } else {
      ReportNoDescription(ZipFileName, path);
    }
    return false;
  }
  StartComment(rs.DirLine.Comment());
  while (GetLine(&rs.DirLine) && ContinuesEntry(rs.DirLine)) {
    AddToCmt(rs.Comment, rs.DirLine.Comment());
  }
  // After a failed read the description may lack lines: it is not written.
  bool whole = !dos::ferror(rs.DirFile.get());
  if (!whole) ReportDirFileFailed(ZipFileName, path);
  return whole;
}

}  // namespace

namespace {

// Hands an entry of the walk on and tells the read-ahead so.
void HandOn(const char* ZipFile, const dos::Folder& folder, dos::ReadAhead* ahead) {
  NoteCutsOfText(true);
  AddCmtToZip(ZipFile, folder, rs.Comment);
  if (ahead != nullptr) ahead->HandedOn();
}

}  // namespace

void OpenAndProcessDirFile(const char* SubjectFile, const char* PathForFiles,
                           dos::ReadAhead* ahead) {
  if (!OpenDirectoryFile(SubjectFile)) return;
  if (ahead != nullptr) {
    ProcessDirFile(PathForFiles, ahead);
  } else {
    dos::ReadAhead own(dos::CurrentHost(), SubjectFile, PathForFiles, DirFileLinesOfWalk());
    ProcessDirFile(PathForFiles, &own);
  }
  dos::fclose(rs.DirFile);
}

void ProcessDirFile(const char* PathForFiles, dos::ReadAhead* ahead) {
  // The area's directory, worked out once for all its archives.
  const dos::Folder folder(PathForFiles);
  char ZipFile[kNameLength + 1] = {};
  bool first = true;
  for (;;) {
    // After a stop signal the run ends with the archives handed on so far.
    if (dos::StopSignal() != 0) return;
    if (!GetLine(&rs.DirLine)) {
      // After a failed read the entry in hand may lack lines: it is not
      // handed on.
      if (!first && !dos::ferror(rs.DirFile.get())) HandOn(ZipFile, folder, ahead);
      return;
    }
    if (!first && ContinuesEntry(rs.DirLine)) {
      AddToCmt(rs.Comment, rs.DirLine.Comment());
    } else {
      if (first) {
        first = false;
      } else {
        HandOn(ZipFile, folder, ahead);
      }
      size_t name_length = BoundedLength(rs.DirLine.raw, kNameLength);
      std::memcpy(ZipFile, rs.DirLine.raw, name_length);
      ZipFile[name_length] = '\0';
      StartComment(rs.DirLine.Comment());
    }
    // The line just taken in was the last and had no line break.
    if (dos::feof(rs.DirFile.get())) {
      HandOn(ZipFile, folder, ahead);
      return;
    }
  }
}

void ProcessSingleZipFileByRescan(char* ZipFileName, const char* FileWithComments) {
  StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  if (KillModeOf(rs.Kill) != KillMode::kEraseOnly) {
    if (!OpenDirectoryFile(FileWithComments)) {
      ReportDirFileFailed(ZipFileName, path);
      return;
    }
    bool described = DescribeFromDirFile(ZipFileName, path);
    dos::fclose(rs.DirFile);
    if (!described) return;
  }
  NoteCutsOfText(KillModeOf(rs.Kill) != KillMode::kEraseOnly);
  AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
}

namespace {

void LookUpAndHandOn(char* ZipFileName, const char* FileWithComments, const dos::Folder* folder) {
  StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  if (KillModeOf(rs.Kill) != KillMode::kEraseOnly) {
    // A DIR file that cannot be opened is tried, and reported, for each archive.
    if (!KeepOpen(FileWithComments)) {
      ReportDirFileFailed(ZipFileName, path);
      return;
    }
    OpenDirFile& kept = Kept();
    if (!kept.trusted || !kept.index) {
      int handle = dos::fileno(kept.stream.get());
      dos::FileState state;
      if (dos::getfstate(handle, &state) != 0) state = dos::FileState{};
      if (!kept.index || !kept.index->Describes(state)) {
        kept.index = std::make_unique<DirFileIndex>(state, handle);
        // A DIR file of common size is read whole once, so that its look-ups
        // read nothing more from it until it changes.
        kept.held_whole = dos::fload(kept.stream.get(), g_held_whole) == 1;
        // A file whose state cannot be told is read afresh every time.
        if (!kept.index->ok() || state.length < 0) kept.index.reset();
      }
      kept.trusted = g_walks > 0 && kept.index && kept.held_whole;
    }
    // Without an index (a failed read) the re-scan starts at the beginning.
    std::optional<long> start = kept.index ? kept.index->Find(ZipFileName) : 0;
    if (!start) {
      ReportNoDescription(ZipFileName, path);
      return;
    }
    // A failed seek is a failed read, no missing description.
    if (dos::fseek(kept.stream.get(), *start) != 0) {
      ReportListingReadFailure(FileWithComments, CommandInput::kDirFile);
      ReportDirFileFailed(ZipFileName, path);
      return;
    }
    LentToDirFile lent;
    if (!DescribeFromDirFile(ZipFileName, path)) return;
    NoteCutsOfText(true);
  }
  if (folder != nullptr) {
    AddCmtToZip(ZipFileName, *folder, rs.Comment);
  } else {
    AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
  }
}

}  // namespace

void ProcessSingleZipFile(char* ZipFileName, const char* FileWithComments) {
  LookUpAndHandOn(ZipFileName, FileWithComments, nullptr);
}

void ProcessSingleZipFileIn(char* ZipFileName, const char* FileWithComments,
                            const dos::Folder& folder) {
  LookUpAndHandOn(ZipFileName, FileWithComments, &folder);
}

long SetDirFileHeldWhole(long bytes) {
  long previous = g_held_whole;
  g_held_whole = bytes;
  return previous;
}

DirFileKeptForWalk::DirFileKeptForWalk() { ++g_walks; }

DirFileKeptForWalk::~DirFileKeptForWalk() {
  if (--g_walks == 0) Kept().trusted = false;
}

void ResetDirFileIndex() {
  OpenDirFile& kept = Kept();
  kept.trusted = false;
  kept.held_whole = false;
  kept.index.reset();
  if (kept.stream != nullptr) dos::fclose(kept.stream);
  kept.name.clear();
}

}  // namespace quillmar
