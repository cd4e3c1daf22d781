#include "addzip/end_first_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "addzip/comment_rewriter.h"
#include "addzip/zip_format.h"
#include "addzip/zip_reader.h"
#include "dos/dos_io.h"
#include "host/seek_origin.h"

namespace quillmar {

namespace {

namespace zf = zip_format;

constexpr unsigned kEndRecordSize = zf::kSignatureSize + zf::end::kBodySize;
constexpr unsigned kCentralHeaderSize = zf::kSignatureSize + zf::central::kBodySize;
constexpr unsigned kLocalHeaderSize = zf::kSignatureSize + zf::local::kBodySize;

enum class Read { kDone, kShort, kFailed };

// Reads `count` bytes at `offset` into `out`; kShort when the file ends
// first.
Read ReadAt(int handle, int64_t offset, size_t count, std::string* out) {
  if (!ReadArchiveBytes(handle, static_cast<long>(offset), count, out)) return Read::kFailed;
  return out->size() == count ? Read::kDone : Read::kShort;
}

const uint8_t* Bytes(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

// Where the central directory lies and what it holds, from the end records.
struct CentralDirectory {
  int64_t offset = 0;  // in the file, bytes in front counted
  int64_t size = 0;
  int64_t prefix = 0;  // bytes in front of the archive its offsets do not count
  uint64_t entries = 0;
  bool zip64 = false;
};

// The 64-bit values of a central header whose fields are saturated, from its
// ZIP64 extra field. false when a saturated field has no value there.
bool Zip64Values(const uint8_t* body, const std::string& extra, uint64_t* compressed,
                 uint64_t* local_offset) {
  const bool need_uncompressed = zf::Get32(body, zf::central::kUncompressedSize) == zf::kZip64Size;
  const bool need_compressed = zf::Get32(body, zf::central::kCompressedSize) == zf::kZip64Size;
  const bool need_offset =
      zf::Get32(body, zf::central::kRelativeOffsetLocalHeader) == zf::kZip64Size;
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t tag = zf::Get16(Bytes(extra), static_cast<unsigned>(at));
    const size_t length = zf::Get16(Bytes(extra), static_cast<unsigned>(at + 2));
    if (at + 4 + length > extra.size()) return false;
    if (tag == zf::kZip64ExtraTag) {
      size_t field = at + 4;
      const size_t end = field + length;
      auto take = [&](bool needed, uint64_t* value) {
        if (!needed) return true;
        if (field + 8 > end) return false;
        if (value != nullptr) *value = zf::Get64(Bytes(extra), static_cast<unsigned>(field));
        field += 8;
        return true;
      };
      return take(need_uncompressed, nullptr) && take(need_compressed, compressed) &&
             take(need_offset, local_offset);
    }
    at += 4 + length;
  }
  return !need_uncompressed && !need_compressed && !need_offset;
}

// The ZIP64 end record named by the locator in front of the end record at
// `end_at`. kShort when the records do not agree.
Read ReadZip64End(int handle, int64_t end_at, const std::string& locator,
                  CentralDirectory* central) {
  const uint8_t* loc = Bytes(locator);
  if (zf::Get32(loc, zf::zip64_locator::kDiskWithEndRecord) != 0 ||
      zf::Get32(loc, zf::zip64_locator::kTotalDisks) > 1) {
    return Read::kShort;
  }
  const int64_t locator_at = end_at - zf::zip64_locator::kRecordSize;
  const uint64_t named = zf::Get64(loc, zf::zip64_locator::kEndRecordOffset);
  // Where the locator says, or, with bytes in front of the archive, just
  // before the locator.
  const int64_t candidates[] = {static_cast<int64_t>(named),
                                locator_at - static_cast<int64_t>(zf::zip64_end::kFixedSize)};
  for (int64_t at : candidates) {
    if (at < 0 || at + static_cast<int64_t>(zf::zip64_end::kFixedSize) > locator_at) continue;
    std::string record;
    const Read read = ReadAt(handle, at, zf::zip64_end::kFixedSize, &record);
    if (read == Read::kFailed) return read;
    const uint8_t* body = Bytes(record);
    if (read != Read::kDone ||
        static_cast<signature_type>(zf::Get32(body, 0)) != zf::zip64_end::kSignature) {
      continue;
    }
    const uint64_t length = zf::Get64(body, zf::zip64_end::kRecordSize);
    if (length > static_cast<uint64_t>(locator_at) ||
        static_cast<uint64_t>(at) + 12 + length != static_cast<uint64_t>(locator_at)) {
      continue;
    }
    if (zf::Get32(body, zf::zip64_end::kNumberThisDisk) != 0 ||
        zf::Get32(body, zf::zip64_end::kNumberDiskWithStartCentralDir) != 0) {
      return Read::kShort;
    }
    const uint64_t size = zf::Get64(body, zf::zip64_end::kSizeCentralDirectory);
    const uint64_t offset = zf::Get64(body, zf::zip64_end::kOffsetStartCentralDirectory);
    if (size > static_cast<uint64_t>(at) || offset > static_cast<uint64_t>(at) - size) {
      return Read::kShort;
    }
    central->size = static_cast<int64_t>(size);
    central->prefix = at - static_cast<int64_t>(offset + size);
    // The records must agree on the bytes in front.
    if (central->prefix != at - static_cast<int64_t>(named)) return Read::kShort;
    central->offset = static_cast<int64_t>(offset) + central->prefix;
    central->entries = zf::Get64(body, zf::zip64_end::kTotalEntriesCentralDir);
    central->zip64 = true;
    return Read::kDone;
  }
  return Read::kShort;
}

// Walks the central directory: every header in place, every name, extra
// field and comment inside it, every local header in front of it; counts
// the entries (and their dates when `count`) and keeps the lowest local
// header offset in `first_local`. kShort when it does not hold together.
Read WalkCentralDirectory(int handle, const CentralDirectory& central, bool count,
                          EntryFigures* figures, uint64_t* first_local) {
  if (dos::lseek(handle, static_cast<long>(central.offset), dos::kSeekStart) == -1) {
    return Read::kFailed;
  }
  BufferedZipReader reader(handle, static_cast<long>(central.offset));
  uint64_t entries = 0;
  uint64_t lowest = UINT64_MAX;
  EntryFigures counted;
  while (reader.Position() < central.size) {
    uint8_t header[kCentralHeaderSize];
    const int got = reader.Read(header, sizeof header);
    if (got < 0) return Read::kFailed;
    if (got != static_cast<int>(sizeof header) ||
        static_cast<signature_type>(zf::Get32(header, 0)) != zf::kCentralFileHeaderSignature) {
      return Read::kShort;
    }
    const uint8_t* body = header + zf::kSignatureSize;
    const unsigned name = zf::Get16(body, zf::central::kFilenameLength);
    const unsigned extra = zf::Get16(body, zf::central::kExtraFieldLength);
    const unsigned comment = zf::Get16(body, zf::central::kFileCommentLength);
    if (reader.Position() + name + extra + comment > central.size) return Read::kShort;
    if (!reader.Skip(name)) return Read::kFailed;
    std::string extra_field(extra, '\0');
    if (extra > 0 && reader.Read(extra_field.data(), extra) != static_cast<int>(extra)) {
      return Read::kFailed;
    }
    if (!reader.Skip(comment)) return Read::kFailed;
    uint64_t compressed = zf::Get32(body, zf::central::kCompressedSize);
    uint64_t local = zf::Get32(body, zf::central::kRelativeOffsetLocalHeader);
    if (!Zip64Values(body, extra_field, &compressed, &local)) return Read::kShort;
    // The entry's local header and data lie in front of the directory.
    const uint64_t room = static_cast<uint64_t>(central.offset - central.prefix);
    if (local > room || compressed > room - local || room - local - compressed < kLocalHeaderSize) {
      return Read::kShort;
    }
    if (zf::Get16(body, zf::central::kDiskNumberStart) != 0 && !central.zip64) return Read::kShort;
    lowest = std::min(lowest, local);
    ++entries;
    if (count) {
      GetNewAndOld(&counted, zf::Get16(body, zf::central::kLastModFileDate));
      ++counted.files;
    }
  }
  if (reader.Position() != central.size) return Read::kShort;
  // Without a ZIP64 record, some writers keep only the low 16 bits of a
  // count past 65,535.
  const bool counts_agree =
      central.zip64 ? entries == central.entries : (entries & 0xFFFF) == central.entries;
  if (!counts_agree) return Read::kShort;
  if (count) *figures = counted;
  *first_local = lowest;
  return Read::kDone;
}

// Whether the first entry's local header stands where the directory and the
// bytes in front put it. Bytes in front with no entry to confirm them are
// taken for no archive.
Read FirstLocalHeaderInPlace(int handle, const CentralDirectory& central, uint64_t first_local) {
  if (first_local == UINT64_MAX) return central.prefix == 0 ? Read::kDone : Read::kShort;
  std::string signature;
  const Read read = ReadAt(handle, central.prefix + static_cast<int64_t>(first_local),
                           zf::kSignatureSize, &signature);
  if (read != Read::kDone) return read;
  return static_cast<signature_type>(zf::Get32(Bytes(signature), 0)) ==
                 zf::kLocalFileHeaderSignature
             ? Read::kDone
             : Read::kShort;
}

// The offset in `tail` (the end of the file) of the last end record signature
// whose comment ends exactly at the end with `exact`; else of the last one
// whose comment fits and is followed by no record signature.
bool FindEndRecord(const std::string& tail, bool exact, size_t* found) {
  const size_t span = tail.size();
  size_t at = span - kEndRecordSize + 1;
  while (at-- > 0) {
    if (std::memcmp(tail.data() + at, zf::kEndCentralDirSignatureBytes, 4) != 0) continue;
    const size_t comment_end =
        at + kEndRecordSize + zf::Get16(Bytes(tail, at + 4), zf::end::kZipfileCommentLength);
    if (exact ? comment_end == span
              : comment_end < span &&
                    !zf::HoldsRecordSignature(std::string_view(tail).substr(comment_end))) {
      *found = at;
      return true;
    }
  }
  return false;
}

}  // namespace

EndFirstResult ReadArchiveFromEnd(int handle, bool count, EndFirstFinding* found,
                                  ArchiveResult* result) {
  auto failed = [&] {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read Zipfile");
    return EndFirstResult::kFailed;
  };
  const long length = dos::filelength(handle);
  if (length == -1) return failed();
  if (length < static_cast<long>(kEndRecordSize)) return EndFirstResult::kInconsistent;

  // The end record and a comment of at most 65,535 bytes that ends the file.
  const size_t span =
      std::min<size_t>(static_cast<size_t>(length), kEndRecordSize + zf::end::kMaxCommentLength);
  const int64_t span_at = length - static_cast<int64_t>(span);
  std::string tail;
  const Read tail_read = ReadAt(handle, span_at, span, &tail);
  if (tail_read == Read::kFailed) return failed();
  if (tail_read != Read::kDone) return EndFirstResult::kInconsistent;
  // The last end record whose comment ends the file; failing that, the last
  // one followed by bytes that hold no record (CP/M padding, a tag), which
  // the rewriter reads as it reads them behind a record the walk reached.
  size_t at = 0;
  if (!FindEndRecord(tail, /*exact=*/true, &at) && !FindEndRecord(tail, /*exact=*/false, &at)) {
    return EndFirstResult::kInconsistent;
  }
  const int64_t end_at = span_at + static_cast<int64_t>(at);
  const uint8_t* body = Bytes(tail, at + zf::kSignatureSize);

  CentralDirectory central;
  std::string locator;
  Read locator_read = Read::kShort;
  if (end_at >= static_cast<int64_t>(zf::zip64_locator::kRecordSize)) {
    locator_read = ReadAt(handle, end_at - zf::zip64_locator::kRecordSize,
                          zf::zip64_locator::kRecordSize, &locator);
    if (locator_read == Read::kFailed) return failed();
  }
  if (locator_read == Read::kDone &&
      static_cast<signature_type>(zf::Get32(Bytes(locator), 0)) == zf::zip64_locator::kSignature) {
    const Read zip64 = ReadZip64End(handle, end_at, locator, &central);
    if (zip64 == Read::kFailed) return failed();
    if (zip64 != Read::kDone) return EndFirstResult::kInconsistent;
  } else {
    const uint32_t size = zf::Get32(body, zf::end::kSizeCentralDirectory);
    const uint32_t offset = zf::Get32(body, zf::end::kOffsetStartCentralDirectory);
    if (zf::Get16(body, zf::end::kNumberThisDisk) != 0 ||
        zf::Get16(body, zf::end::kNumberDiskWithStartCentralDir) != 0 ||
        zf::Get16(body, zf::end::kTotalEntriesCentralDirOnThisDisk) !=
            zf::Get16(body, zf::end::kTotalEntriesCentralDir) ||
        int64_t{size} + offset > end_at) {
      return EndFirstResult::kInconsistent;
    }
    central.size = size;
    central.prefix = end_at - (int64_t{size} + offset);
    central.offset = int64_t{offset} + central.prefix;
    central.entries = zf::Get16(body, zf::end::kTotalEntriesCentralDir);
  }

  uint64_t first_local = 0;
  const Read walked = WalkCentralDirectory(handle, central, count, &found->figures, &first_local);
  if (walked == Read::kFailed) return failed();
  if (walked != Read::kDone) return EndFirstResult::kInconsistent;
  const Read placed = FirstLocalHeaderInPlace(handle, central, first_local);
  if (placed == Read::kFailed) return failed();
  if (placed != Read::kDone) return EndFirstResult::kInconsistent;
  found->body_offset = static_cast<long>(end_at + zf::kSignatureSize);
  found->tail = tail.substr(at + zf::kSignatureSize);
  return EndFirstResult::kConsistent;
}

}  // namespace quillmar
