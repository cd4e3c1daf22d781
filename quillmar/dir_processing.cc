#include "quillmar/dir_processing.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "addzip/addzip.h"
#include "platform/dos_path.h"
#include "platform/dos_stream.h"
#include "quillmar/dir_reader.h"
#include "quillmar/error_log.h"
#include "quillmar/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

// The name of an entry is the first 12 characters of its line.
constexpr int kNameLength = 12;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// strnicmp: 0 when the first `n` characters agree, case ignored; a string
// that ends early agrees only with one that ends at the same place.
int CompareNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = FoldCase(a[i]);
    char y = FoldCase(b[i]);
    if (x != y) return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    if (x == '\0') return 0;
  }
  return 0;
}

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
  std::string drive, dir, name, ext;
  dos::fnsplit(ZipFileName, &drive, &dir, &name, &ext);
  std::string short_name = dos::fnmerge("", "", name, ext);
  size_t room = std::strlen(ZipFileName);
  if (short_name.size() > room) short_name.resize(room);
  std::memcpy(ZipFileName, short_name.c_str(), short_name.size() + 1);
  return dos::fnmerge(drive, dir, "", "");
}

void ReportNoDescription(const char* ZipFileName) {
  PrintErr("No Desc.: %s", ZipFileName);
  ++rs.NotFound;
  PrintNotFound(rs.NotFound);
}

// Every line that GetLine passes, read once, so that each look-up in the same
// DIR file costs a hash probe instead of a read of the whole file. A look-up
// gives exactly what the re-scan of the file would give: the first line whose
// name field begins with the wanted name (case ignored) and the continuation
// lines behind it.
class DirFileIndex {
 public:
  // Reads the rest of DirFile.
  DirFileIndex(std::string file_name, long length, dos::ftime stamp)
      : file_name_(std::move(file_name)), length_(length), stamp_(stamp) {
    while (GetLine(&rs.DirLine)) {
      Add(rs.DirLine);
      if (dos::feof(rs.DirFile.get())) break;
    }
  }

  bool Describes(const std::string& file_name, long length, dos::ftime stamp) const {
    return file_name == file_name_ && length == length_ && stamp == stamp_;
  }

  // The line that the re-scan would match, or nothing.
  std::optional<size_t> Find(const char* wanted) const {
    size_t n = std::strlen(wanted);
    // A name field has at most 12 characters, so a longer name matches none.
    if (n > static_cast<size_t>(kNameLength)) return std::nullopt;
    auto found = first_with_prefix_.find(FoldedKey(wanted, n));
    if (found == first_with_prefix_.end()) return std::nullopt;
    return found->second;
  }

  // Builds Comment from line `first` and the continuation lines after it.
  void FillComment(size_t first) const {
    StartComment(lines_[first].piece);
    for (size_t i = first + 1; i < lines_.size() && lines_[i].continues; ++i) {
      char more[kPieceLength + 1];
      std::memcpy(more, lines_[i].piece, sizeof(more));
      AddToCmt(rs.Comment, more);
    }
  }

 private:
  struct Line {
    char piece[kPieceLength + 1];
    bool continues;
  };

  static std::string FoldedKey(const char* text, size_t n) {
    std::string key(text, n);
    for (char& c : key) c = FoldCase(c);
    return key;
  }

  void Add(const DirLineType& line) {
    Line entry{};
    const char* piece = line.raw + DirLineType::kComment;
    std::memcpy(entry.piece, piece, BoundedLength(piece, kPieceLength));
    entry.continues = ContinuesEntry(line);
    size_t index = lines_.size();
    lines_.push_back(entry);
    // Every prefix of the name field, the empty one included: a wanted name
    // matches when it is one of them. The first line keeps each key.
    size_t name_length = BoundedLength(line.raw, kNameLength);
    for (size_t n = 0; n <= name_length; ++n) {
      first_with_prefix_.emplace(FoldedKey(line.raw, n), index);
    }
  }

  std::string file_name_;
  long length_;
  dos::ftime stamp_;
  std::vector<Line> lines_;
  std::unordered_map<std::string, size_t> first_with_prefix_;
};

std::unique_ptr<DirFileIndex> g_index;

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
      if (!first) AddCmtToZip(ZipFile, PathForFiles, rs.Comment);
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
  std::string path = SplitArchivePath(ZipFileName);
  if (rs.Kill != 127) {
    if (!OpenDirectoryFile(FileWithComments)) return;
    bool matched = false;
    while (GetLine(&rs.DirLine)) {
      rs.DirLine.raw[kNameLength] = '\0';
      if (CompareNoCase(rs.DirLine.raw, ZipFileName, std::strlen(ZipFileName)) == 0) {
        matched = true;
        break;
      }
      if (dos::feof(rs.DirFile.get())) break;
    }
    if (!matched) {
      ReportNoDescription(ZipFileName);
      dos::fclose(rs.DirFile);
      return;
    }
    StartComment(rs.DirLine.Comment());
    while (GetLine(&rs.DirLine) && ContinuesEntry(rs.DirLine)) {
      AddToCmt(rs.Comment, rs.DirLine.Comment());
    }
    dos::fclose(rs.DirFile);
  }
  AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
}

void ProcessSingleZipFile(char* ZipFileName, const char* FileWithComments) {
  std::string path = SplitArchivePath(ZipFileName);
  if (rs.Kill != 127) {
    // Opened for every archive, as the re-scan does, so that a DIR file that
    // cannot be opened is reported for each; read only when it has changed.
    if (!OpenDirectoryFile(FileWithComments)) return;
    int handle = dos::fileno(rs.DirFile.get());
    long length = dos::filelength(handle);
    dos::ftime stamp = 0;
    dos::getftime(handle, &stamp);
    if (!g_index || !g_index->Describes(FileWithComments, length, stamp)) {
      g_index.reset();
      g_index = std::make_unique<DirFileIndex>(FileWithComments, length, stamp);
    }
    dos::fclose(rs.DirFile);
    std::optional<size_t> line = g_index->Find(ZipFileName);
    if (!line) {
      ReportNoDescription(ZipFileName);
      return;
    }
    g_index->FillComment(*line);
  }
  AddCmtToZip(ZipFileName, path.c_str(), rs.Comment);
}

void ResetDirFileIndex() { g_index.reset(); }

}  // namespace quillmar
