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
#include "addzip/archive_group.h"
#include "addzip/engine.h"
#include "dirline/dir_line.h"
#include "dos/dos_chars.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "dos/dos_signal.h"
#include "dos/dos_stream.h"
#include "dos/read_ahead.h"
#include "quillmar/command_run.h"
#include "quillmar/config.h"
#include "quillmar/dir_file_index.h"
#include "quillmar/dir_reader.h"
#include "quillmar/listing_input.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

// The name of an entry is the first 12 characters of its line.
constexpr int kNameLength = DirLineType::kNameLength;

// Length of `text` up to its zero byte, at most `limit`.
size_t BoundedLength(const char* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// Clears all of the description and starts it with the piece of a line.
void StartComment(Description& description, const char* piece) {
  std::memset(description.text, 0, sizeof(description.text));
  std::memcpy(description.text, piece, BoundedLength(piece, kPieceLength));
  description.cuts = DescriptionCuts{};
  if (PieceIsCut(piece)) ++description.cuts.pieces;
}

// Tells the report what the limits cut off the text about to be written:
// the description and the advertisement.
void NoteCutsOfText(CommandRun& run, bool with_description) {
  RunReport& report = run.context.report;
  if (with_description) {
    const DescriptionCuts& cuts = run.description.cuts;
    if (cuts.pieces == 1) report.NoteCut("description piece cut at 48 characters");
    if (cuts.pieces > 1) {
      report.NoteCut(std::to_string(cuts.pieces) + " description pieces cut at 48 characters");
    }
    if (cuts.text) report.NoteCut("description cut at 1023 characters");
  }
  if (run.context.options.Brag && run.context.options.BBSBragCut)
    report.NoteCut("advertisement cut at 4096 bytes");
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

void ReportNoDescription(RunContext& context, const char* ZipFileName, const std::string& path) {
  context.errors.PrintErr("No Desc.: %s", ZipFileName);
  ++context.counters.NotFound;
  PrintNotFound(context.counters.NotFound);
  context.report.ReportArchive(Outcome::kNoDesc, ArchivePath(path, ZipFileName), 0);
}

// The DIR file to look the archive up in could not be opened or read
// (reported): the archive is left as it is.
void ReportDirFileFailed(RunReport& report, const char* ZipFileName, const std::string& path) {
  report.ReportArchive(Outcome::kFailed, ArchivePath(path, ZipFileName), 0);
}

// Opens `FileWithComments` unless it is the one kept open; false when it
// cannot be opened (reported).
bool KeepOpen(CommandRun& run, const char* FileWithComments) {
  DirLookUp& kept = run.lookup;
  if (kept.file.stream != nullptr && kept.file.name == FileWithComments) return true;
  ResetDirFileIndex(kept);
  return OpenDirectoryFile(run.context.errors, FileWithComments, &kept.file) != 0;
}

// Reads `dir_file` from where it stands to the first line whose name field
// begins with the name (case ignored) and builds the run's description from
// it and the continuation lines behind it; none: "No Desc.". True on a
// match read whole (false after a read error, which GetLine has said).
bool DescribeFromDirFile(CommandRun& run, DirFile& dir_file, const char* ZipFileName,
                         const std::string& path) {
  ErrorLog& errors = run.context.errors;
  DirLineType line = {};
  bool matched = false;
  while (GetLine(errors, dir_file, &line)) {
    line.raw[kNameLength] = '\0';
    if (dos::strnicmp(line.raw, ZipFileName, std::strlen(ZipFileName)) == 0) {
      matched = true;
      break;
    }
    if (dos::feof(dir_file.stream.get())) break;
  }
  if (!matched) {
    // A failed read has been said: it is no missing description.
    if (dos::ferror(dir_file.stream.get())) {
      ReportDirFileFailed(run.context.report, ZipFileName, path);
    } else {
      ReportNoDescription(run.context, ZipFileName, path);
    }
    return false;
  }
  StartComment(run.description, line.Comment());
  while (GetLine(errors, dir_file, &line) && ContinuesEntry(line)) {
    AddToCmt(run.description, line.Comment());
  }
  // After a failed read the description may lack lines: it is not written.
  bool whole = !dos::ferror(dir_file.stream.get());
  if (!whole) ReportDirFileFailed(run.context.report, ZipFileName, path);
  return whole;
}

}  // namespace

namespace {

// Hands an entry of the walk on and tells the read-ahead so.
void HandOn(CommandRun& run, const char* ZipFile, const dos::Folder& folder,
            dos::ReadAhead* ahead) {
  NoteCutsOfText(run, true);
  AddCmtToZip(run.archives, ZipFile, folder, run.description.text);
  if (ahead != nullptr) ahead->HandedOn();
}

}  // namespace

void OpenAndProcessDirFile(CommandRun& run, const char* SubjectFile, const char* PathForFiles,
                           dos::ReadAhead* ahead) {
  DirFile dir_file;
  if (!OpenDirectoryFile(run.context.errors, SubjectFile, &dir_file)) return;
  if (ahead != nullptr) {
    ProcessDirFile(run, dir_file, PathForFiles, ahead);
  } else {
    dos::ReadAhead own(*run.context.host, SubjectFile, PathForFiles, DirFileLinesOfWalk());
    ProcessDirFile(run, dir_file, PathForFiles, &own);
  }
  dos::fclose(dir_file.stream);
}

void ProcessDirFile(CommandRun& run, DirFile& dir_file, const char* PathForFiles,
                    dos::ReadAhead* ahead) {
  ErrorLog& errors = run.context.errors;
  DirLineType line = {};
  // The area's directory, worked out once for all its archives.
  const dos::Folder folder(*run.context.host, PathForFiles);
  char ZipFile[kNameLength + 1] = {};
  bool first = true;
  for (;;) {
    // After a stop signal the run ends with the archives handed on so far.
    if (dos::StopSignal(*run.context.host) != 0) return;
    if (!GetLine(errors, dir_file, &line)) {
      // After a failed read the entry in hand may lack lines: it is not
      // handed on.
      if (!first && !dos::ferror(dir_file.stream.get())) HandOn(run, ZipFile, folder, ahead);
      return;
    }
    if (!first && ContinuesEntry(line)) {
      AddToCmt(run.description, line.Comment());
    } else {
      if (first) {
        first = false;
      } else {
        HandOn(run, ZipFile, folder, ahead);
      }
      size_t name_length = BoundedLength(line.raw, kNameLength);
      std::memcpy(ZipFile, line.raw, name_length);
      ZipFile[name_length] = '\0';
      StartComment(run.description, line.Comment());
    }
    // The line just taken in was the last and had no line break.
    if (dos::feof(dir_file.stream.get())) {
      HandOn(run, ZipFile, folder, ahead);
      return;
    }
  }
}

void ProcessSingleZipFileByRescan(CommandRun& run, char* ZipFileName,
                                  const char* FileWithComments) {
  run.context.report.StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  const bool erase_only = run.context.options.Kill == KillMode::kEraseOnly;
  if (!erase_only) {
    DirFile dir_file;
    if (!OpenDirectoryFile(run.context.errors, FileWithComments, &dir_file)) {
      ReportDirFileFailed(run.context.report, ZipFileName, path);
      return;
    }
    bool described = DescribeFromDirFile(run, dir_file, ZipFileName, path);
    dos::fclose(dir_file.stream);
    if (!described) return;
  }
  NoteCutsOfText(run, !erase_only);
  AddCmtToZip(run.archives, ZipFileName, path.c_str(), run.description.text);
}

namespace {

void LookUpAndHandOn(CommandRun& run, char* ZipFileName, const char* FileWithComments,
                     const dos::Folder* folder) {
  run.context.report.StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  if (run.context.options.Kill != KillMode::kEraseOnly) {
    // A DIR file that cannot be opened is tried, and reported, for each archive.
    if (!KeepOpen(run, FileWithComments)) {
      ReportDirFileFailed(run.context.report, ZipFileName, path);
      return;
    }
    DirLookUp& kept = run.lookup;
    // Within a walk, a file too long to hold whole is read as it was when
    // its state was last looked at, a moment ago, not looked at for every
    // archive.
    const double now = run.context.host->MonotonicSeconds();
    const bool looked_at_lately =
        kept.walks > 0 && now >= kept.checked && now - kept.checked < DirLookUp::kTrustedSeconds;
    if (!kept.index || (!kept.trusted && !looked_at_lately)) {
      kept.checked = now;
      int handle = dos::fileno(kept.file.stream.get());
      dos::FileState state;
      if (dos::getfstate(handle, &state) != 0) state = dos::FileState{};
      if (!kept.index || !kept.index->Describes(state)) {
        kept.index = std::make_unique<DirFileIndex>(state, handle);
        // A DIR file of common size is read whole once, so that its look-ups
        // read nothing more from it until it changes.
        kept.held_whole = dos::fload(kept.file.stream.get(), kept.held_whole_limit) == 1;
        // A file whose state cannot be told is read afresh every time.
        if (!kept.index->ok() || state.length < 0) kept.index.reset();
      }
      kept.trusted = kept.walks > 0 && kept.index && kept.held_whole;
    }
    // Without an index (a failed read) the re-scan starts at the beginning.
    std::optional<long> start = kept.index ? kept.index->Find(ZipFileName) : 0;
    if (!start) {
      ReportNoDescription(run.context, ZipFileName, path);
      return;
    }
    // A failed seek is a failed read, no missing description.
    if (dos::fseek(kept.file.stream.get(), *start) != 0) {
      ReportListingReadFailure(run.context.errors, FileWithComments, CommandInput::kDirFile);
      ReportDirFileFailed(run.context.report, ZipFileName, path);
      return;
    }
    if (!DescribeFromDirFile(run, kept.file, ZipFileName, path)) return;
    NoteCutsOfText(run, true);
  }
  if (folder != nullptr) {
    AddCmtToZip(run.archives, ZipFileName, *folder, run.description.text);
  } else {
    AddCmtToZip(run.archives, ZipFileName, path.c_str(), run.description.text);
  }
}

}  // namespace

void ProcessSingleZipFile(CommandRun& run, char* ZipFileName, const char* FileWithComments) {
  LookUpAndHandOn(run, ZipFileName, FileWithComments, nullptr);
}

void ProcessSingleZipFileIn(CommandRun& run, char* ZipFileName, const char* FileWithComments,
                            const dos::Folder& folder) {
  LookUpAndHandOn(run, ZipFileName, FileWithComments, &folder);
}

long SetDirFileHeldWhole(DirLookUp& lookup, long bytes) {
  long previous = lookup.held_whole_limit;
  lookup.held_whole_limit = bytes;
  return previous;
}

DirFileKeptForWalk::DirFileKeptForWalk(DirLookUp& lookup) : lookup_(lookup) { ++lookup_.walks; }

DirFileKeptForWalk::~DirFileKeptForWalk() {
  if (--lookup_.walks == 0) lookup_.trusted = false;
}

void ResetDirFileIndex(DirLookUp& lookup) {
  lookup.trusted = false;
  lookup.held_whole = false;
  lookup.index.reset();
  if (lookup.file.stream != nullptr) dos::fclose(lookup.file.stream);
  lookup.file.name.clear();
}

}  // namespace quillmar
