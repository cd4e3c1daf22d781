#include "journal/journal_record.h"

#include <cstring>

namespace quillmar {
namespace {

constexpr char kMagic[] = "QJR1";
constexpr size_t kHeaderSize = kRecordHeaderSize;  // magic, size of the whole record, check sum
// A record holds at most a few ranges of at most 64 KiB and a path.
constexpr uint32_t kMaxRecordSize = 16 * 1024 * 1024;
constexpr uint32_t kMaxRanges = 16;

uint32_t CheckSum(std::string_view bytes) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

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
  // Written once per archive: built in place, in one buffer of its size.
  size_t size = kHeaderSize + 8 * 6 + 4 * 3 + record.path.size();
  for (const SavedRange& range : record.ranges) size += 12 + range.bytes.size();
  std::string out;
  out.reserve(size);
  out.append(kMagic, 4);
  Put(out, size, 4);
  Put(out, 0, 4);  // the check sum, once the body is there
  Put(out, record.id.device, 8);
  Put(out, record.id.inode, 8);
  Put(out, static_cast<uint64_t>(record.length), 8);
  Put(out, static_cast<uint64_t>(record.mtime.sec), 8);
  Put(out, static_cast<uint32_t>(record.mtime.nsec), 4);
  Put(out, static_cast<uint64_t>(record.shortest), 8);
  Put(out, static_cast<uint64_t>(record.longest), 8);
  Put(out, record.path.size(), 4);
  out += record.path;
  Put(out, record.ranges.size(), 4);
  for (const SavedRange& range : record.ranges) {
    Put(out, static_cast<uint64_t>(range.offset), 8);
    Put(out, range.bytes.size(), 4);
    out += range.bytes;
  }
  const uint32_t sum = CheckSum(std::string_view(out).substr(kHeaderSize));
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  return out;
}

int64_t RecordSize(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4)) return 0;
  uint64_t size = 0;
  Cursor(bytes.substr(4, 4)).Get(&size, 4);
  return size <= kMaxRecordSize ? static_cast<int64_t>(size) : 0;
}

std::optional<JournalRecord> DecodeJournalRecord(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != std::string_view(kMagic, 4)) {
    return std::nullopt;
  }
  Cursor header(bytes.substr(4, 8));
  uint64_t size = 0, sum = 0;
  header.Get(&size, 4);
  header.Get(&sum, 4);
  if (size < kHeaderSize || size > kMaxRecordSize || size > bytes.size()) return std::nullopt;
  std::string_view body = bytes.substr(kHeaderSize, size - kHeaderSize);
  if (CheckSum(body) != sum) return std::nullopt;

  Cursor in(body);
  JournalRecord record;
  uint64_t length = 0, sec = 0, nsec = 0, shortest = 0, longest = 0, path_size = 0, count = 0;
  if (!in.Get(&record.id.device, 8) || !in.Get(&record.id.inode, 8) || !in.Get(&length, 8) ||
      !in.Get(&sec, 8) || !in.Get(&nsec, 4) || !in.Get(&shortest, 8) || !in.Get(&longest, 8) ||
      !in.Get(&path_size, 4) || !in.GetBytes(&record.path, path_size) || !in.Get(&count, 4) ||
      count > kMaxRanges) {
    return std::nullopt;
  }
  record.length = static_cast<int64_t>(length);
  record.mtime = dos::HostTime{static_cast<int64_t>(sec), static_cast<int32_t>(nsec)};
  record.shortest = static_cast<int64_t>(shortest);
  record.longest = static_cast<int64_t>(longest);
  for (uint64_t i = 0; i < count; ++i) {
    SavedRange range;
    uint64_t offset = 0, range_size = 0;
    if (!in.Get(&offset, 8) || !in.Get(&range_size, 4) || !in.GetBytes(&range.bytes, range_size)) {
      return std::nullopt;
    }
    range.offset = static_cast<int64_t>(offset);
    record.ranges.push_back(std::move(range));
  }
  if (!in.AtEnd() || record.path.empty() || record.length < 0 || record.shortest < 0 ||
      record.shortest > record.longest) {
    return std::nullopt;
  }
  return record;
}

bool RecordMatches(dos::HostFile& file, const JournalRecord& record) {
  dos::HostFileId id;
  if (!file.Identity(&id, nullptr) || !(id == record.id)) return false;
  const int64_t size = file.Size();
  return size >= record.shortest && size <= record.longest;
}

bool RollBack(dos::HostFile& file, const JournalRecord& record) {
  for (const SavedRange& range : record.ranges) {
    const int64_t size = static_cast<int64_t>(range.bytes.size());
    if (file.Seek(range.offset, 0) != range.offset ||
        file.Write(range.bytes.data(), size) != size) {
      return false;
    }
  }
  if (file.Size() != record.length && !file.Truncate(record.length)) return false;
  return file.SetTime(record.mtime);
}

}  // namespace quillmar
