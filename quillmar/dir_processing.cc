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
#include "platform/dos_chars.h"
#include "platform/dos_io.h"
#include "platform/dos_path.h"
#include "platform/dos_stream.h"
#include "quillmar/dir_reader.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

// The name of an entry is the first 12 characters of its line.
constexpr int kNameLength = 12;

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
}

bool ContinuesEntry(const DirLineType& line) { return line.raw[DirLineType::kColon] == '|'; }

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

// Where a look-up in a DIR file read before starts reading. It keeps, for
// every line that fgets would give and that is long enough to pass the
// filter, the folded 12-character name field and the offset of the line
// break before it; of equal names only the first. A look-up re-scans from
// the earliest line whose name field begins with the wanted name: no line
// before it can match, so it finds exactly what the re-scan from the start
// finds, and no line at all means no match.
class DirFileIndex {
 public:
  // Reads the file under `handle` from its start, as text mode sees it.
  DirFileIndex(std::string file_name, long length, dos::ftime stamp, int handle)
      : file_name_(std::move(file_name)), length_(length), stamp_(stamp) {
    ok_ = Scan(handle);
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end(),
                             [](const Name& a, const Name& b) { return a.folded == b.folded; }),
                 names_.end());
    names_.shrink_to_fit();
    for (size_t i = 0; i < names_.size(); i += kRun) {
      long least = names_[i].offset;
      for (size_t j = i; j < std::min(names_.size(), i + kRun); ++j) {
        least = std::min(least, names_[j].offset);
      }
      run_least_.push_back(least);
    }
  }

  bool ok() const { return ok_; }
  bool Describes(const std::string& file_name, long length, dos::ftime stamp) const {
    return file_name == file_name_ && length == length_ && stamp == stamp_;
  }

  // The offset to re-scan from, or nothing when no line can match.
  std::optional<long> Find(const char* wanted) const {
    size_t n = std::strlen(wanted);
    // A name field has 12 characters, so a longer name matches none.
    if (n > static_cast<size_t>(kNameLength)) return std::nullopt;
    Folded key{};
    for (size_t i = 0; i < n; ++i) key[i] = dos::AsciiUpper(wanted[i]);
    // Sorted names that begin with the wanted name stand together.
    auto by_prefix = [n](const Folded& a, const Folded& b) {
      return std::memcmp(a.data(), b.data(), n) < 0;
    };
    auto [lo, hi] = std::equal_range(
        names_.begin(), names_.end(), Name{key, 0},
        [&](const Name& a, const Name& b) { return by_prefix(a.folded, b.folded); });
    if (lo == hi) return std::nullopt;
    // The first in the file: whole runs by their least offset, the ends one by one.
    size_t first = static_cast<size_t>(lo - names_.begin());
    size_t last = static_cast<size_t>(hi - names_.begin());
    long least = names_[first].offset;
    for (size_t i = first; i < last;) {
      if (i % kRun == 0 && i + kRun <= last) {
        least = std::min(least, run_least_[i / kRun]);
        i += kRun;
      } else {
        least = std::min(least, names_[i++].offset);
      }
    }
    return least;
  }

 private:
  using Folded = std::array<char, kNameLength>;
  struct Name {
    Folded folded;
    long offset;  // of the first byte after the line break before the line
    // Bytes compare unsigned, as the prefix search (memcmp) compares them:
    // with signed chars, names holding bytes from 0x80 would sort apart.
    bool operator<(const Name& other) const {
      int order = std::memcmp(folded.data(), other.folded.data(), folded.size());
      return order != 0 ? order < 0 : offset < other.offset;
    }
  };
  static constexpr size_t kRun = 64;
  // fgets gives at most this many characters of a line at a time.
  static constexpr int kLinePart = DirLineType::kSize - 1;

  // Reads the whole file as the stream does (CR dropped, data ends at
  // Ctrl-Z, lines given in parts of kLinePart) and notes every name field.
  bool Scan(int handle) {
    std::vector<char> chunk(64 * 1024);
    long offset = 0;      // of the byte in hand
    long line_start = 0;  // after the last line break
    int column = 0;       // characters of the line part so far
    Folded name{};
    bool whole_name = true;  // no zero byte in the name field so far
    for (;;) {
      int got = dos::_read(handle, chunk.data(), static_cast<unsigned>(chunk.size()));
      if (got < 0) return false;
      if (got == 0) return true;
      for (int i = 0; i < got; ++i, ++offset) {
        char c = chunk[static_cast<size_t>(i)];
        if (c == 0x1A) return true;
        if (c == '\r') continue;
        if (column < kNameLength) {
          if (column == 0) whole_name = true;
          name[static_cast<size_t>(column)] = dos::AsciiUpper(c);
          if (c == '\0' || c == '\n') whole_name = false;
          // A line the filter passes has 12 characters before any zero byte.
          if (column == kNameLength - 1 && whole_name) Note(name, line_start);
        }
        ++column;
        if (c == '\n' || column == kLinePart) column = 0;
        if (c == '\n') line_start = offset + 1;
      }
    }
  }

  // Continuation lines share one name: keep only the first of a run.
  void Note(const Folded& name, long line_start) {
    if (!names_.empty() && names_.back().folded == name) return;
    names_.push_back({name, line_start});
  }

  std::string file_name_;
  long length_;
  dos::ftime stamp_;
  bool ok_ = false;
  std::vector<Name> names_;      // sorted by name, one for each name
  std::vector<long> run_least_;  // least offset of each kRun names
};

std::unique_ptr<DirFileIndex> g_index;

// Reads DirFile from where it stands to the first line whose name field
// begins with the name (case ignored) and builds Comment from it and the
// continuation lines behind it; none: "No Desc.". Closes DirFile; true on a
// match read whole (false after a read error, which GetLine has said).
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
    dos::fclose(rs.DirFile);
    return false;
  }
  StartComment(rs.DirLine.Comment());
  while (GetLine(&rs.DirLine) && ContinuesEntry(rs.DirLine)) {
    AddToCmt(rs.Comment, rs.DirLine.Comment());
  }
  // After a failed read the description may lack lines: it is not written.
  bool whole = !dos::ferror(rs.DirFile.get());
  dos::fclose(rs.DirFile);
  if (!whole) ReportDirFileFailed(ZipFileName, path);
  return whole;
}

}  // namespace

void OpenAndProcessDirFile(const char* SubjectFile, const char* PathForFiles) {
  if (!OpenDirectoryFile(SubjectFile)) return;
  ProcessDirFile(PathForFiles);
  dos::fclose(rs.DirFile);
}

void ProcessDirFile(const char* PathForFiles) {
  char ZipFile[kNameLength + 1] = {};
  bool first = true;
  for (;;) {
    if (!GetLine(&rs.DirLine)) {
      // After a failed read the entry in hand may lack lines: it is not
      // handed on.
      if (!first && !dos::ferror(rs.DirFile.get())) AddCmtToZip(ZipFile, PathForFiles, rs.Comment);
      return;
    }
    if (!first && ContinuesEntry(rs.DirLine)) {
      AddToCmt(rs.Comment, rs.DirLine.Comment());
    } else {
      if (first) {
        first = false;
      } else {
        AddCmtToZip(ZipFile, PathForFiles, rs.Comment);
      }
      size_t name_length = BoundedLength(rs.DirLine.raw, kNameLength);
      std::memcpy(ZipFile, rs.DirLine.raw, name_length);
      ZipFile[name_length] = '\0';
      StartComment(rs.DirLine.Comment());
    }
    // The line just taken in was the last and had no line break.
    if (dos::feof(rs.DirFile.get())) {
      AddCmtToZip(ZipFile, PathForFiles, rs.Comment);
      return;
    }
  }
}

void ProcessSingleZipFileByRescan(char* ZipFileName, const char* FileWithComments) {
  StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  if (rs.Kill != 127) {
    if (!OpenDirectoryFile(FileWithComments)) {
      ReportDirFileFailed(ZipFileName, path);
      return;
    }
    if (!DescribeFromDirFile(ZipFileName, path)) return;
  }
  AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
}

void ProcessSingleZipFile(char* ZipFileName, const char* FileWithComments) {
  StartArchive();
  std::string path = SplitArchivePath(ZipFileName);
  if (rs.Kill != 127) {
    // Opened for every archive, as the re-scan does, so that a DIR file that
    // cannot be opened is reported for each; indexed only when it has changed.
    if (!OpenDirectoryFile(FileWithComments)) {
      ReportDirFileFailed(ZipFileName, path);
      return;
    }
    int handle = dos::fileno(rs.DirFile.get());
    long length = dos::filelength(handle);
    dos::ftime stamp = 0;
    dos::getftime(handle, &stamp);
    if (!g_index || !g_index->Describes(FileWithComments, length, stamp)) {
      g_index.reset();
      g_index = std::make_unique<DirFileIndex>(FileWithComments, length, stamp, handle);
      if (!g_index->ok()) g_index.reset();
    }
    // Without an index (a failed read) the re-scan starts at the beginning.
    std::optional<long> start = g_index ? g_index->Find(ZipFileName) : 0;
    if (!start) {
      ReportNoDescription(ZipFileName, path);
      dos::fclose(rs.DirFile);
      return;
    }
    // The stream has read nothing yet: it starts where the handle stands. A
    // failed seek is a failed read: no description.
    if (dos::lseek(handle, *start, dos::kSeekStart) == -1) {
      ReportNoDescription(ZipFileName, path);
      dos::fclose(rs.DirFile);
      return;
    }
    if (!DescribeFromDirFile(ZipFileName, path)) return;
  }
  AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
}

void ResetDirFileIndex() { g_index.reset(); }

}  // namespace quillmar
