// The archive step on arbitrary archive bytes, under every combination of
// Kill (off, on, erase only), Extra and Brag. Input: a description, a zero
// byte, an advertisement text, a zero byte, then the archive's bytes.
//
// The expected outcome is worked out here independently: a plain walk of the
// records finds the end record and the entry figures, and the rewrite is
// either refused (the file stays byte-identical) or leaves exactly the old
// bytes with the new comment length and the block of the comment rewriter,
// behind the archive's last end record. Bytes after that record's comment
// are CP/M padding (dropped), other bytes without a record signature (kept
// in the comment), or a block ending in the marker or a record behind (the
// record is not the last: refused). Where the walk cannot reach that record
// the archive is read from its end: it is then byte-identical, or carries
// exactly the block behind the last end record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "addzip/addzip.h"
#include "dos/dos_date.h"
#include "tests/fuzz/fuzz_support.h"

namespace quillmar::fuzz {
namespace {

constexpr char kDir[] = "/files/";
constexpr char kPath[] = "/files/TEST.ZIP";
constexpr dos::HostTime kStamp{700000000, 123456789};
constexpr uint8_t kMarker = 0xED;

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(s[at + i]);
  return value;
}

struct Walk {
  std::optional<size_t> end_record;  // offset of the end record's signature
  int32_t files = 0;
  uint16_t newest = 0;
  uint16_t oldest = 0xFFFF;
};

// Record by record from offset 0, passing over names, extra fields, data and
// file comments by their lengths (sizes unsigned), to the first end record.
Walk WalkRecords(const std::string& zip, bool count) {
  Walk walk;
  uint64_t pos = 0;
  for (;;) {
    if (pos + 4 > zip.size()) return walk;
    uint32_t signature = Le(zip, pos, 4);
    pos += 4;
    if (signature == 0x04034B50) {
      if (pos + 26 > zip.size()) return walk;
      if (count) {
        auto date = static_cast<uint16_t>(Le(zip, pos + 8, 2));
        walk.oldest = std::min(walk.oldest, date);
        walk.newest = std::max(walk.newest, date);
        ++walk.files;
      }
      // A ZIP64 size: the walk does not read the true one.
      if (Le(zip, pos + 14, 4) == 0xFFFFFFFF) return walk;
      pos += 26 + Le(zip, pos + 22, 2) + Le(zip, pos + 24, 2) + uint64_t{Le(zip, pos + 14, 4)};
    } else if (signature == 0x02014B50) {
      if (pos + 42 > zip.size()) return walk;
      pos += 42 + Le(zip, pos + 24, 2) + Le(zip, pos + 26, 2) + Le(zip, pos + 28, 2);
    } else if (signature == 0x06054B50) {
      walk.end_record = pos - 4;
      return walk;
    } else {
      return walk;
    }
  }
}

struct Mode {
  int16_t kill;
  int16_t extra;
  int16_t brag;
};

std::string ExtraLine(const Walk& walk) {
  using dos::DateDay;
  using dos::DateMonth;
  auto year = [](uint16_t d) { return (dos::DateYears(d) + 80) % 100; };
  if (walk.files == 0) return " ( 0 File(s) )\r\n";
  char line[80];
  std::snprintf(line, sizeof line,
                " ( %ld File(s), Newest: %02d/%02d/%02d, Oldest: %02d/%02d/%02d )\r\n",
                static_cast<long>(walk.files), DateMonth(walk.newest), DateDay(walk.newest),
                year(walk.newest), DateMonth(walk.oldest), DateDay(walk.oldest), year(walk.oldest));
  return line;
}

std::string Block(const Mode& mode, const std::string& description, const std::string& brag,
                  const Walk& walk) {
  std::string text = description;
  if (!text.empty()) text.back() = '\r';
  return (mode.brag ? brag : "") + kPreamble + text + "\n" + (mode.extra ? ExtraLine(walk) : "") +
         static_cast<char>(kMarker);
}

enum class Behind { kNothing, kPadding, kKept, kRecord };

// What the bytes after the comment that ends at `comment_end` are.
Behind BytesBehind(const std::string& old, size_t comment_end) {
  if (comment_end >= old.size()) return Behind::kNothing;
  const std::string behind = old.substr(comment_end);
  if (behind.size() > 0xFFFF) return Behind::kRecord;
  for (const char* signature :
       {"PK\x01\x02", "PK\x03\x04", "PK\x05\x06", "PK\x06\x06", "PK\x06\x07", "PK\x07\x08"}) {
    if (behind.find(std::string(signature, 4)) != std::string::npos) return Behind::kRecord;
  }
  // Bytes ending in the marker are a block of an unfinished rewrite: refused
  // like a record behind.
  if (static_cast<uint8_t>(behind.back()) == kMarker) return Behind::kRecord;
  bool fill = true;
  for (char c : behind) fill = fill && (c == '\x1A' || c == '\0');
  if (fill || (old.size() % 128 == 0 && behind.size() < 128)) return Behind::kPadding;
  return Behind::kKept;
}

struct Outcome {
  std::string bytes;
  int32_t added = 0;
  bool processed = false;  // described, or already described
};

// The rewrite of the end record at `end`, whose comment ends the archive.
Outcome Rewrite(const std::string& old, size_t end, const Mode& mode,
                const std::string& description, const std::string& brag, const Walk& figures) {
  Outcome same{old, 0, false};
  const size_t body = end + 4;
  const size_t location = body + 18;
  const size_t old_length = Le(old, body + 16, 2);
  // The old comment runs to the end of the file but for padding dropped.
  const size_t data_end = BytesBehind(old, location + old_length) == Behind::kPadding
                              ? location + old_length
                              : old.size();
  const size_t old_comment = data_end - location;
  if (mode.kill == 0 && old_length > 0) {
    size_t last = location + old_length - 1;
    if (static_cast<uint8_t>(old[last]) == kMarker) return {old, 0, true};
  }
  const bool erase_only = mode.kill == 127;
  const std::string block = erase_only ? "" : Block(mode, description, brag, figures);
  const size_t kept = mode.kill ? 0 : old_comment;
  if (!erase_only) {
    if (kept + block.size() > 0xFFFF) return same;
    if (block.find("PK\x05\x06") != std::string::npos) return same;
  }
  const size_t write_at = location + kept;
  const size_t write_end = write_at + block.size();
  size_t final_length = erase_only ? location : write_end;
  std::string bytes = old;
  bytes.resize(std::max(old.size(), write_end), '\0');
  bytes.replace(write_at, block.size(), block);
  bytes.resize(final_length);
  const size_t new_length = kept + block.size();
  bytes[body + 16] = static_cast<char>(new_length & 0xFF);
  bytes[body + 17] = static_cast<char>(new_length >> 8);
  int32_t added = erase_only ? -static_cast<int32_t>(data_end - final_length)
                             : static_cast<int32_t>(block.size());
  return {bytes, added, true};
}

// The outcome when the walk from offset 0 reaches the archive's last end
// record; nothing when it does not (the archive is then read from its end).
std::optional<Outcome> Expected(const std::string& old, const Mode& mode,
                                const std::string& description, const std::string& brag) {
  Walk walk = WalkRecords(old, mode.extra != 0);
  if (!walk.end_record) return std::nullopt;
  const size_t body = *walk.end_record + 4;
  const size_t location = body + 18;
  if (location > old.size()) return Outcome{old, 0, false};
  const size_t old_length = Le(old, body + 16, 2);
  // Only the archive's last record is written: its comment fits the file,
  // no record follows it and its central directory ends where it begins.
  if (location + old_length > old.size()) return std::nullopt;
  if (BytesBehind(old, location + old_length) == Behind::kRecord) return std::nullopt;
  if (uint64_t{Le(old, body + 12, 4)} + Le(old, body + 8, 4) != *walk.end_record) {
    return std::nullopt;
  }
  return Rewrite(old, *walk.end_record, mode, description, brag, walk);
}

// The last end record whose comment ends the file, as readers find it; else
// the last one whose comment is followed by bytes that hold no record.
std::optional<size_t> LastEndRecord(const std::string& old) {
  if (old.size() < 22) return std::nullopt;
  for (bool exact : {true, false}) {
    for (size_t at = old.size() - 22 + 1; at-- > 0 && old.size() - at <= 22 + 0xFFFF;) {
      if (old.compare(at, 4, "PK\x05\x06") != 0) continue;
      const size_t comment_end = at + 22 + Le(old, at + 20, 2);
      if (exact ? comment_end == old.size()
                : comment_end < old.size() && BytesBehind(old, comment_end) != Behind::kRecord) {
        return at;
      }
    }
  }
  return std::nullopt;
}

int16_t Saturate16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

void RunMode(const Mode& mode, const std::string& old, const std::string& description,
             const std::string& brag) {
  TestWorld world;
  world.host.AddFile(kPath, old, kStamp);
  world.options().Kill = KillModeOf(mode.kill);
  world.options().Extra = mode.extra;
  world.options().Brag = mode.brag;
  std::snprintf(world.options().Preamble, sizeof world.options().Preamble, "%s", kPreamble);
  std::memcpy(world.options().BBSBrag, brag.data(), brag.size());
  char comment[kCommentSize] = {};
  std::memcpy(comment, description.data(), description.size());

  // Outside a run the step's outcome may be asked for: it is the same.
  ArchiveResult result;
  FUZZ_CHECK(AddCmtToZip(world.archives(), "TEST.ZIP", kDir, comment, &result) == 1);
  std::string now = world.host.FileBytes(kPath).value_or("<gone>");
  std::optional<Outcome> walked = Expected(old, mode, description, brag);
  Outcome expected{old, 0, false};
  if (walked) {
    expected = *walked;
    // Without Kill nothing before the old comment's end changes but the two
    // bytes of the comment length.
    Walk walk = WalkRecords(old, false);
    if (mode.kill == 0 && expected.bytes != old) {
      size_t length_at = *walk.end_record + 20;
      size_t comment_end = length_at + 2 + Le(old, length_at, 2);
      FUZZ_CHECK(now.size() >= comment_end);
      for (size_t i = 0; i < comment_end; ++i) {
        if (i != length_at && i != length_at + 1) FUZZ_CHECK(now[i] == old[i]);
      }
    }
  } else if (std::optional<size_t> end = LastEndRecord(old); end && now != old) {
    // Read from its end: exactly the block behind the last end record, with
    // the figures of its central directory.
    Walk figures;
    figures.files = result.figures.files;
    figures.newest = result.figures.newest;
    figures.oldest = result.figures.oldest;
    expected = Rewrite(old, *end, mode, description, brag, figures);
  } else if (end && world.counters().TotalProcessed == 1) {
    // Described before, behind the same record.
    expected = Rewrite(old, *end, mode, description, brag, Walk{});
    FUZZ_CHECK(expected.processed && expected.bytes == old);
  }
  // Byte-identical, or exactly the old bytes, the new length and the block.
  FUZZ_CHECK(now == expected.bytes);
  FUZZ_CHECK(Saturate16(result.added) == Saturate16(expected.added));
  // The run total takes the full change, also past 16 bits.
  FUZZ_CHECK(world.counters().TotalAdded == expected.added);
  // Counted as processed only when described or described before; every
  // other archive was reported.
  FUZZ_CHECK(world.counters().TotalProcessed == (expected.processed ? 1 : 0));
  if (!expected.processed) FUZZ_CHECK(!world.messages().empty());
  // The archive keeps its time stamp exactly and nothing stays open.
  FUZZ_CHECK(world.host.FileTime(kPath) == std::optional<dos::HostTime>(kStamp));
  FUZZ_CHECK(world.host.open_files() == 0);
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillmar::fuzz;
  InputReader input(data, size);
  std::string description = input.UntilZero(quillmar::kCommentSize - 1);
  std::string brag = input.UntilZero(quillmar::kBBSBragSize - 1);
  std::string archive = input.Rest();
  for (int16_t kill : {0, 1, 127}) {
    for (int16_t extra : {0, 1}) {
      for (int16_t brag_on : {0, 1}) RunMode({kill, extra, brag_on}, archive, description, brag);
    }
  }
  return 0;
}
