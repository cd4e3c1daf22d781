// The ZIP records the comment engine reads and rewrites: their signatures,
// body sizes and field offsets, and little-endian access to the fields. The
// walker and the rewriter both take the byte layout from here.
#ifndef ADDZIP_ZIP_FORMAT_H_
#define ADDZIP_ZIP_FORMAT_H_

#include <cstdint>
#include <string_view>

namespace quillmar {

// A record's 4-byte signature, read as one little-endian 32-bit value.
using signature_type = int32_t;

namespace zip_format {

constexpr signature_type kLocalFileHeaderSignature = 0x04034B50;    // "PK\3\4"
constexpr signature_type kCentralFileHeaderSignature = 0x02014B50;  // "PK\1\2"
constexpr signature_type kEndCentralDirSignature = 0x06054B50;      // "PK\5\6"
constexpr unsigned kSignatureSize = 4;
// A 32-bit size or offset whose value is in the ZIP64 extra field instead.
constexpr uint32_t kZip64Size = 0xFFFFFFFF;

// The end record's signature as it stands in a file.
constexpr char kEndCentralDirSignatureBytes[] = "PK\x05\x06";

// Whether `bytes` hold the signature of a record of an archive: a local or
// central header, an end record, a ZIP64 end record or its locator, a data
// descriptor.
inline bool HoldsRecordSignature(std::string_view bytes) {
  constexpr std::string_view kSecondHalves[] = {"\x03\x04", "\x01\x02", "\x05\x06",
                                                "\x06\x06", "\x06\x07", "\x07\x08"};
  for (size_t at = bytes.find("PK"); at != std::string_view::npos; at = bytes.find("PK", at + 1)) {
    for (std::string_view half : kSecondHalves) {
      if (bytes.substr(at + 2, 2) == half) return true;
    }
  }
  return false;
}

// Local_File_Header: the body after the signature. Offsets are body offsets.
namespace local {
constexpr unsigned kBodySize = 26;
constexpr unsigned kVersionNeededToExtract = 0;
constexpr unsigned kGeneralPurposeBitFlag = 2;
constexpr unsigned kCompressionMethod = 4;
constexpr unsigned kLastModFileTime = 6;
constexpr unsigned kLastModFileDate = 8;
constexpr unsigned kCrc32 = 10;
constexpr unsigned kCompressedSize = 14;
constexpr unsigned kUncompressedSize = 18;
constexpr unsigned kFilenameLength = 22;
constexpr unsigned kExtraFieldLength = 24;
}  // namespace local

// Central_Directory_File_Header: the body after the signature.
namespace central {
constexpr unsigned kBodySize = 42;
constexpr unsigned kVersionMadeBy = 0;
constexpr unsigned kVersionNeededToExtract = 2;
constexpr unsigned kGeneralPurposeBitFlag = 4;
constexpr unsigned kCompressionMethod = 6;
constexpr unsigned kLastModFileTime = 8;
constexpr unsigned kLastModFileDate = 10;
constexpr unsigned kCrc32 = 12;
constexpr unsigned kCompressedSize = 16;
constexpr unsigned kUncompressedSize = 20;
constexpr unsigned kFilenameLength = 24;
constexpr unsigned kExtraFieldLength = 26;
constexpr unsigned kFileCommentLength = 28;
constexpr unsigned kDiskNumberStart = 30;
constexpr unsigned kInternalFileAttributes = 32;
constexpr unsigned kExternalFileAttributes = 34;
constexpr unsigned kRelativeOffsetLocalHeader = 38;
}  // namespace central

// End_Central_Dir_Record: the body after the signature; the archive comment
// of Zipfile_Comment_Length bytes follows it.
namespace end {
constexpr unsigned kBodySize = 18;
constexpr unsigned kNumberThisDisk = 0;
constexpr unsigned kNumberDiskWithStartCentralDir = 2;
constexpr unsigned kTotalEntriesCentralDirOnThisDisk = 4;
constexpr unsigned kTotalEntriesCentralDir = 6;
constexpr unsigned kSizeCentralDirectory = 8;
constexpr unsigned kOffsetStartCentralDirectory = 12;
constexpr unsigned kZipfileCommentLength = 16;
constexpr unsigned kMaxCommentLength = 0xFFFF;
}  // namespace end

// The ZIP64 end record's locator, which stands just before the end record.
namespace zip64_locator {
constexpr signature_type kSignature = 0x07064B50;  // "PK\6\7"
constexpr unsigned kRecordSize = 20;               // signature included
constexpr unsigned kDiskWithEndRecord = 4;         // record offsets from here on
constexpr unsigned kEndRecordOffset = 8;
constexpr unsigned kTotalDisks = 16;
}  // namespace zip64_locator

// The ZIP64 end record: 64-bit counts, size and offset of the central
// directory.
namespace zip64_end {
constexpr signature_type kSignature = 0x06064B50;  // "PK\6\6"
constexpr unsigned kFixedSize = 56;                // signature included
constexpr unsigned kRecordSize = 4;                // what follows this field
constexpr unsigned kNumberThisDisk = 16;
constexpr unsigned kNumberDiskWithStartCentralDir = 20;
constexpr unsigned kTotalEntriesCentralDir = 32;
constexpr unsigned kSizeCentralDirectory = 40;
constexpr unsigned kOffsetStartCentralDirectory = 48;
}  // namespace zip64_end

// The ZIP64 extra field of a central header: the 64-bit values of the
// saturated fields, in this order: uncompressed size, compressed size,
// local header offset.
constexpr uint16_t kZip64ExtraTag = 0x0001;

// Little-endian field access by offset into a record body.
inline uint16_t Get16(const uint8_t* body, unsigned offset) {
  return static_cast<uint16_t>(body[offset] | (body[offset + 1] << 8));
}
inline uint32_t Get32(const uint8_t* body, unsigned offset) {
  return static_cast<uint32_t>(body[offset]) | (static_cast<uint32_t>(body[offset + 1]) << 8) |
         (static_cast<uint32_t>(body[offset + 2]) << 16) |
         (static_cast<uint32_t>(body[offset + 3]) << 24);
}
inline uint64_t Get64(const uint8_t* body, unsigned offset) {
  return Get32(body, offset) | (uint64_t{Get32(body, offset + 4)} << 32);
}
inline void Put16(uint8_t* body, unsigned offset, uint16_t value) {
  body[offset] = static_cast<uint8_t>(value);
  body[offset + 1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(uint8_t* body, unsigned offset, uint32_t value) {
  Put16(body, offset, static_cast<uint16_t>(value));
  Put16(body, offset + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace zip_format
}  // namespace quillmar

#endif  // ADDZIP_ZIP_FORMAT_H_
