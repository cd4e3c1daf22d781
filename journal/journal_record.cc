/*
 * Turns journal records into bytes and back, and uses a record to judge or undo a half-done
 * rewrite of an archive. AppendJournalRecord and DecodeJournalRecord mirror each other field by
 * field through Put and Cursor, so a change to one needs the same change in the other. A check sum
 * over the body lets a torn record be refused before its fields are read. ClassifyArchive compares
 * the file with the record's old and new bytes, and RollBack writes the old ones back; neither
 * calls the other, so the choice to undo is the caller's.
 */
#include "journal/journal_record.h"

#include <algorithm>
#include <cstring>

namespace quillmar {
namespace {

constexpr char kMagic[] = "QJR2";
constexpr size_t kHeaderSize = kRecordHeaderSize;  // magic, size of the whole record, check sum
// A record holds at most a few ranges of at most 64 KiB and a path.
constexpr uint32_t kMaxRecordSize = 16 * 1024 * 1024;
constexpr uint32_t kMaxRanges = 16;

void PutRanges(std::string& out, const std::vector<SavedRange>& ranges);

uint32_t CheckSum(std::string_view bytes) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : bytes) {
    // Without the cast a signed char of 0x80 or more would flip the upper bits too, and the sum
    // would differ between platforms.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Least significant byte first on every machine: Put(out, 0x1234, 4) appends 34 12 00 00.
void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads fields in order. pos_ never passes the size, so the subtraction in each check cannot wrap,
// and a read that fails moves nothing and leaves its output alone.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Get(uint64_t* value, int bytes) {
    if (bytes_.size() - pos_ < static_cast<size_t>(bytes)) return false;
    *value = 0;
    for (int i = 0; i < bytes; ++i) {
      *value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    }
    pos_ += static_cast<size_t>(bytes);
    return true;
  }
  bool GetBytes(std::string* out, uint64_t count) {
    if (bytes_.size() - pos_ < count) return false;
    out->assign(bytes_.substr(pos_, count));
    pos_ += count;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::string EncodeJournalRecord(const JournalRecord& record) {
  std::string out;
  AppendJournalRecord(record, &out);
  return out;
}

void AppendJournalRecord(const JournalRecord& record, std::string* out_bytes) {
  std::string& out = *out_bytes;
  // Written once per archive: built in place, with room for its whole size.
  size_t size = kHeaderSize + 8 * 5 + 4 * 4 + record.path.size();
  // Each range costs 12 bytes for its offset and size. With a 5-byte path and one 10-byte range
  // the body is 40 + 16 + 5 + 22 = 83 bytes; the sum must match what is put below, as the decoder
  // relies on it.
  for (const SavedRange& range : record.ranges) size += 12 + range.bytes.size();
  for (const SavedRange& range : record.writes) size += 12 + range.bytes.size();
  // `out` may already hold bytes, so positions in the header count from here.
  const size_t start = out.size();
  out.reserve(start + size);
  out.append(kMagic, 4);
  Put(out, size, 4);
  Put(out, 0, 4);  // the check sum, once the body is there
  Put(out, record.id.device, 8);
  Put(out, record.id.inode, 8);
  Put(out, static_cast<uint64_t>(record.length), 8);
  Put(out, static_cast<uint64_t>(record.mtime.sec), 8);
  Put(out, static_cast<uint32_t>(record.mtime.nsec), 4);
  Put(out, static_cast<uint64_t>(record.final_length), 8);
  Put(out, record.path.size(), 4);
  out += record.path;
  PutRanges(out, record.ranges);
  PutRanges(out, record.writes);
  const uint32_t sum = CheckSum(std::string_view(out).substr(start + kHeaderSize));
  for (int i = 0; i < 4; ++i) out[start + 8 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
}

// Needs just the header; 0 means no usable size. The check sum and the presence of the body are
// left to DecodeJournalRecord.
int64_t RecordSize(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4)) return 0;
  uint64_t size = 0;
  Cursor(bytes.substr(4, 4)).Get(&size, 4);
  return size <= kMaxRecordSize ? static_cast<int64_t>(size) : 0;
}

bool IsClearedRecord(std::string_view bytes) {
  return bytes.size() >= kClearedRecordSize &&
         bytes.substr(0, kClearedRecordSize) == std::string_view("\0\0\0\0", kClearedRecordSize);
}

namespace {

bool GetRanges(Cursor& in, std::vector<SavedRange>* ranges) {
  uint64_t count = 0;
  if (!in.Get(&count, 4) || count > kMaxRanges) return false;
  for (uint64_t i = 0; i < count; ++i) {
    SavedRange range;
    uint64_t offset = 0, range_size = 0;
    // The cap on the offset leaves room for ClassifyArchive to add the range's size without
    // overflow.
    if (!in.Get(&offset, 8) || !in.Get(&range_size, 4) || !in.GetBytes(&range.bytes, range_size) ||
        offset > static_cast<uint64_t>(INT64_MAX / 2)) {
      return false;
    }
    range.offset = static_cast<int64_t>(offset);
    ranges->push_back(std::move(range));
  }
  return true;
}

}  // namespace

namespace {

void PutRanges(std::string& out, const std::vector<SavedRange>& ranges) {
  Put(out, ranges.size(), 4);
  for (const SavedRange& range : ranges) {
    Put(out, static_cast<uint64_t>(range.offset), 8);
    Put(out, range.bytes.size(), 4);
    out += range.bytes;
  }
}

}  // namespace

std::optional<JournalRecord> DecodeJournalRecord(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4)) {
    return std::nullopt;
  }
  Cursor header(bytes.substr(4, 8));
  uint64_t size = 0, sum = 0;
  header.Get(&size, 4);
  header.Get(&sum, 4);
  // Checked before the subtraction below, which would wrap for a size under the header's. Bytes
  // after the stated size are ignored.
  if (size < kHeaderSize || size > kMaxRecordSize || size > bytes.size()) return std::nullopt;
  std::string_view body = bytes.substr(kHeaderSize, size - kHeaderSize);
  if (CheckSum(body) != sum) return std::nullopt;

  Cursor in(body);
  JournalRecord record;
  uint64_t length = 0, sec = 0, nsec = 0, final_length = 0, path_size = 0;
  if (!in.Get(&record.id.device, 8) || !in.Get(&record.id.inode, 8) || !in.Get(&length, 8) ||
      !in.Get(&sec, 8) || !in.Get(&nsec, 4) || !in.Get(&final_length, 8) ||
      !in.Get(&path_size, 4) || !in.GetBytes(&record.path, path_size) ||
      !GetRanges(in, &record.ranges) || !GetRanges(in, &record.writes)) {
    return std::nullopt;
  }
  record.length = static_cast<int64_t>(length);
  record.mtime = dos::HostTime{static_cast<int64_t>(sec), static_cast<int32_t>(nsec)};
  record.final_length = static_cast<int64_t>(final_length);
  // The body must be used up exactly. Lengths above 16 GiB are refused, as are those that turned
  // negative in the cast.
  if (!in.AtEnd() || record.path.empty() || record.length < 0 || record.final_length < 0 ||
      length > kMaxRecordSize * uint64_t{1024} || final_length > kMaxRecordSize * uint64_t{1024}) {
    return std::nullopt;
  }
  return record;
}

namespace {

// The bytes of `file` from `offset`, up to `count` (fewer at its end).
bool ReadAt(dos::HostFile& file, int64_t offset, int64_t count, std::string* bytes) {
  bytes->assign(static_cast<size_t>(count), '\0');
  if (file.Seek(offset, 0) != offset) return false;
  int64_t done = 0;
  while (done < count) {
    const int64_t n = file.Read(bytes->data() + done, count - done);
    if (n < 0) return false;
    if (n == 0) break;
    done += n;
  }
  bytes->resize(static_cast<size_t>(done));
  return true;
}

}  // namespace

// Compares only the bytes the record knows, and nullopt means the file could not be read, not that
// it differs. The states are tried from strictest to loosest, so their order matters.
std::optional<ArchiveState> ClassifyArchive(dos::HostFile& file, const JournalRecord& record) {
  int64_t size = 0;
  dos::HostTime mtime;
  if (!file.Restat(&size, &mtime)) return std::nullopt;
  // Every byte the record knows of, original or written, over one span.
  int64_t low = INT64_MAX, high = 0, written_end = record.length;
  for (const auto* list : {&record.ranges, &record.writes}) {
    for (const SavedRange& range : *list) {
      low = std::min(low, range.offset);
      high = std::max(high, range.offset + static_cast<int64_t>(range.bytes.size()));
    }
  }
  for (const SavedRange& write : record.writes) {
    written_end = std::max(written_end, write.offset + static_cast<int64_t>(write.bytes.size()));
  }
  // No ranges at all leave low at INT64_MAX and high at 0; an empty span then lets size and time
  // decide.
  if (low > high) low = high = 0;
  // Outside 0 to 255, so it never equals a byte of the file.
  constexpr int kNone = -1;
  const size_t span = static_cast<size_t>(high - low);
  std::vector<int> original(span, kNone), written(span, kNone);
  for (const SavedRange& range : record.ranges) {
    for (size_t i = 0; i < range.bytes.size(); ++i) {
      original[static_cast<size_t>(range.offset - low) + i] = static_cast<uint8_t>(range.bytes[i]);
    }
  }
  for (const SavedRange& write : record.writes) {
    for (size_t i = 0; i < write.bytes.size(); ++i) {
      written[static_cast<size_t>(write.offset - low) + i] = static_cast<uint8_t>(write.bytes[i]);
    }
  }
  std::string now;
  if (size > low && !ReadAt(file, low, std::min(high, size) - low, &now)) return std::nullopt;
  // With low 40, high 60 and size 50, ten bytes are due; fewer mean the file shrank since Restat.
  if (static_cast<int64_t>(now.size()) != std::max<int64_t>(0, std::min(high, size) - low)) {
    return std::nullopt;
  }

  // Whether each byte there is one of `allowed` where it is known.
  auto all = [&](auto allowed) {
    for (size_t i = 0; i < now.size(); ++i) {
      if (!allowed(static_cast<uint8_t>(now[i]), original[i], written[i], low + int64_t(i))) {
        return false;
      }
    }
    return true;
  };
  if (size == record.length &&
      all([](int byte, int old, int, int64_t) { return old == kNone || byte == old; })) {
    return ArchiveState::kOriginal;
  }
  // Where both lists cover a byte the written one counts. The time must match as well, so a file
  // with all its new bytes but another time falls through to the looser test.
  if (size == record.final_length && mtime == record.mtime &&
      all([](int byte, int old, int fresh, int64_t) {
        return fresh != kNone ? byte == fresh : old == kNone || byte == old;
      })) {
    return ArchiveState::kFinished;
  }
  // Any mix of old and new bytes, at any length between the shortest and
  // the longest the rewrite gives the file: a kill can stop it, or the
  // put-back of it, between any two calls.
  const int64_t shortest = std::min(record.length, record.final_length);
  // A record with length 100, ten bytes written at 100 and final length 110 admits sizes 100 to
  // 110.
  const int64_t longest = std::max(record.length, written_end);
  const int64_t old_end = record.length;
  if (size >= shortest && size <= longest &&
      all([old_end](int byte, int old, int fresh, int64_t at) {
        // A byte neither list knows is accepted only inside the original length, since past it the
        // rewrite would have recorded what it wrote.
        if (old == kNone && fresh == kNone) return at < old_end;  // untouched
        return byte == old || byte == fresh;
      })) {
    return ArchiveState::kPassedThrough;
  }
  return ArchiveState::kOther;
}

// Puts back the saved ranges, so running it again after a failure part way writes the same bytes
// to the same places.
bool RollBack(dos::HostFile& file, const JournalRecord& record) {
  for (const SavedRange& range : record.ranges) {
    const int64_t size = static_cast<int64_t>(range.bytes.size());
    if (file.Seek(range.offset, 0) != range.offset ||
        file.Write(range.bytes.data(), size) != size) {
      return false;
    }
  }
  if (file.Size() != record.length && !file.Truncate(record.length)) return false;
  // Last, because the writes and the truncation change the file's time themselves.
  return file.SetTime(record.mtime);
}

}  // namespace quillmar
