#include "quillmar/dir_file_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dirline/dir_line.h"
#include "dos/dos_chars.h"
#include "dos/text_mode.h"

namespace quillmar {
namespace {

constexpr size_t kRun = 64;
// fgets gives at most this many characters of a line at a time.
constexpr size_t kLinePart = DirLineType::kSize - 1;
constexpr size_t kChunk = 64 * 1024;

}  // namespace

// Bytes compare unsigned, as the prefix search (memcmp) compares them: with
// signed chars, names holding bytes from 0x80 would sort apart.
bool DirFileIndex::Name::operator<(const Name& other) const {
  int order = std::memcmp(folded.data(), other.folded.data(), folded.size());
  return order != 0 ? order < 0 : offset < other.offset;
}

DirFileIndex::DirFileIndex(const dos::FileState& state, int handle) : state_(state) {
  // Offsets are kept in 32 bits; a longer file goes without an index.
  ok_ = state.length < (int64_t{1} << 32) && Scan(handle);
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end(),
                           [](const Name& a, const Name& b) { return a.folded == b.folded; }),
               names_.end());
  for (size_t i = 0; i < names_.size(); i += kRun) {
    long least = names_[i].offset;
    for (size_t j = i; j < std::min(names_.size(), i + kRun); ++j) {
      least = std::min<long>(least, names_[j].offset);
    }
    run_least_.push_back(least);
  }
}

std::optional<long> DirFileIndex::Find(const char* wanted) const {
  size_t n = std::strlen(wanted);
  // A name field has 12 characters, so a longer name matches none.
  if (n > static_cast<size_t>(kNameLength)) return std::nullopt;
  Folded key{};
  for (size_t i = 0; i < n; ++i) key[i] = dos::AsciiUpper(wanted[i]);
  // Sorted names that begin with the wanted name stand together.
  auto [lo, hi] = std::equal_range(names_.begin(), names_.end(), Name{key, 0},
                                   [n](const Name& a, const Name& b) {
                                     return std::memcmp(a.folded.data(), b.folded.data(), n) < 0;
                                   });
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
      least = std::min<long>(least, names_[i++].offset);
    }
  }
  return least;
}

// Reads the whole file as the stream does (text mode, lines given in parts
// of kLinePart) and notes the name field of every part.
bool DirFileIndex::Scan(int handle) {
  if (dos::lseek(handle, 0, 0) == -1) return false;
  std::vector<char> chunk(kChunk);
  char part[kLinePart];
  long chunk_start = 0;  // file offset of the chunk
  long line_start = 0;   // after the last line break
  size_t column = 0;     // characters of the line part so far
  for (;;) {
    int got = dos::_read(handle, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got < 0) return false;
    if (got == 0) return true;
    size_t pos = 0;
    while (pos < static_cast<size_t>(got)) {
      size_t before = column;
      dos::LineStep step = dos::TakeLine(chunk.data() + pos, static_cast<size_t>(got) - pos, part,
                                         &column, DirLineType::kSize, true);
      pos += step.consumed;
      if (before < static_cast<size_t>(kNameLength) && column >= static_cast<size_t>(kNameLength))
        Note(part, line_start);
      if (step.ended) return true;
      if (step.newline) line_start = chunk_start + static_cast<long>(pos);
      if (line_start > static_cast<long>(UINT32_MAX))
        return false;  // grown since its state was read
      if (step.complete) column = 0;
    }
    chunk_start += got;
  }
}

// A line the filter passes has 12 characters before any zero byte or line
// break. Continuation lines share one name: only the first of a run is kept.
void DirFileIndex::Note(const char* field, long line_start) {
  const size_t length = static_cast<size_t>(kNameLength);
  if (std::memchr(field, '\0', length) != nullptr || std::memchr(field, '\n', length) != nullptr) {
    return;
  }
  Folded name;
  for (size_t i = 0; i < length; ++i) name[i] = dos::AsciiUpper(field[i]);
  if (!names_.empty() && names_.back().folded == name) return;
  names_.push_back({name, static_cast<uint32_t>(line_start)});
}

}  // namespace quillmar
