/*
 * Writes ZIP records byte by byte into strings, so that tests control each field, including ones
 * that contradict each other. BuildZip goes through the entries once, appending local records to
 * the output while the matching central headers gather in a second string, which follows once its
 * offset is known. The helpers at the end find and alter the end record of an archive already
 * built.
 */
#include "addzip/zip_test_builder.h"

#include "addzip/zip_format.h"

namespace quillmar::testing {

namespace {

namespace zf = zip_format;

// Works bit by bit with the reflected polynomial: 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the XOR applies without a branch. The unsigned char loop variable
// keeps bytes above 0x7F from being sign-extended into the register.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Low byte first, whatever the host's byte order. Higher bits are dropped, so a length of 65536
// would be written as 0.
void Add16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Add32(std::string* out, uint32_t value) {
  Add16(out, value & 0xFFFF);
  Add16(out, value >> 16);
}

void Add64(std::string* out, uint64_t value) {
  Add32(out, static_cast<uint32_t>(value));
  Add32(out, static_cast<uint32_t>(value >> 32));
}

// The ZIP64 extra field with both sizes.
std::string Zip64Sizes(uint64_t size) {
  std::string extra;
  Add16(&extra, 0x0001);
  // The payload length leaves out the four bytes of ID and length: two 8-byte sizes make 16, the
  // whole field 20.
  Add16(&extra, 16);
  Add64(&extra, size);
  Add64(&extra, size);
  return extra;
}

}  // namespace

std::string BuildZip(const TestArchive& archive) {
  std::string out = archive.prefix;
  std::string central;
  for (const TestEntry& e : archive.entries) {
    // Taken before the local header is appended, and counts the prefix too. Without a prefix,
    // A.TXT holding 6 bytes takes 30 + 5 + 6 = 41 bytes, so the next entry's offset is 41.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t crc = Crc32(e.data);
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint16_t flags = e.data_descriptor ? 0x0008 : 0;
    const std::string local_extra =
        e.zip64_sizes ? Zip64Sizes(size) + e.local_extra : e.local_extra;
    const std::string central_extra =
        e.zip64_sizes ? Zip64Sizes(size) + e.central_extra : e.central_extra;
    const uint32_t stated = e.zip64_sizes ? 0xFFFFFFFFu : size;
    Add32(&out, static_cast<uint32_t>(zf::kLocalFileHeaderSignature));
    Add16(&out, 10);  // version needed
    Add16(&out, flags);
    Add16(&out, 0);  // stored
    Add16(&out, e.time);
    Add16(&out, e.date);
    // The descriptor wins over zip64_sizes here: the local sizes are then 0, not 0xFFFFFFFF,
    // though the ZIP64 extra field is still written.
    Add32(&out, e.data_descriptor ? 0 : crc);
    Add32(&out, e.data_descriptor ? 0 : stated);
    Add32(&out, e.data_descriptor ? 0 : stated);
    Add16(&out, static_cast<uint32_t>(e.name.size()));
    Add16(&out, static_cast<uint32_t>(local_extra.size()));
    out += e.name;
    out += local_extra;
    out += e.data;
    if (e.data_descriptor) {
      Add32(&out, 0x08074B50);
      Add32(&out, crc);
      Add32(&out, size);
      Add32(&out, size);
    }

    Add32(&central, static_cast<uint32_t>(zf::kCentralFileHeaderSignature));
    Add16(&central, 20);  // made by
    Add16(&central, 10);  // needed
    Add16(&central, flags);
    Add16(&central, 0);
    Add16(&central, e.time);
    Add16(&central, e.date);
    Add32(&central, crc);
    Add32(&central, stated);
    Add32(&central, stated);
    Add16(&central, static_cast<uint32_t>(e.name.size()));
    Add16(&central, static_cast<uint32_t>(central_extra.size()));
    Add16(&central, static_cast<uint32_t>(e.file_comment.size()));
    Add16(&central, 0);  // disk
    Add16(&central, 0);  // internal attributes
    Add32(&central, 0);  // external attributes
    Add32(&central, offset);
    central += e.name;
    central += central_extra;
    central += e.file_comment;
  }
  // Must be taken before the directory is appended. Without a directory it still names the place
  // where one would start, with a size of 0 and the full entry count.
  const uint32_t central_offset = static_cast<uint32_t>(out.size());
  if (archive.central) out += central;
  if (archive.end) {
    const auto count = static_cast<uint32_t>(archive.entries.size());
    const uint32_t central_size = archive.central ? static_cast<uint32_t>(central.size()) : 0;
    if (archive.zip64) {
      const auto zip64_at = static_cast<uint64_t>(out.size());
      Add32(&out, static_cast<uint32_t>(zf::zip64_end::kSignature));
      // The record's size field does not count the signature and itself, 4 + 8 = 12 bytes.
      Add64(&out, zf::zip64_end::kFixedSize - 12);
      Add16(&out, 45);
      Add16(&out, 45);
      Add32(&out, 0);
      Add32(&out, 0);
      Add64(&out, count);
      Add64(&out, count);
      Add64(&out, central_size);
      Add64(&out, central_offset);
      Add32(&out, static_cast<uint32_t>(zf::zip64_locator::kSignature));
      Add32(&out, 0);
      Add64(&out, zip64_at);
      Add32(&out, 1);
    }
    Add32(&out, static_cast<uint32_t>(zf::kEndCentralDirSignature));
    Add16(&out, 0);
    Add16(&out, 0);
    Add16(&out, archive.zip64 ? 0xFFFF : count);
    Add16(&out, archive.zip64 ? 0xFFFF : count);
    Add32(&out, archive.zip64 ? 0xFFFFFFFFu : central_size);
    Add32(&out, archive.zip64 ? 0xFFFFFFFFu : central_offset);
    Add16(&out, static_cast<uint32_t>(archive.comment.size()));
    out += archive.comment;
  }
  return out;
}

// A comment that contains the signature would be found instead of the record; without any
// signature the result is npos.
size_t EndRecordOffset(const std::string& zip) { return zip.rfind("PK\x05\x06"); }

uint16_t CommentLengthAt(const std::string& zip, size_t end_offset) {
  const auto* body = reinterpret_cast<const uint8_t*>(zip.data() + end_offset + 4);
  return zf::Get16(body, zf::end::kZipfileCommentLength);
}

std::string WithTail(const std::string& zip, uint16_t length, const std::string& tail) {
  const size_t end = EndRecordOffset(zip);
  // Keeps signature and fixed body, dropping the old comment. The length is written as given, not
  // derived from the tail, so the two may disagree.
  std::string out = zip.substr(0, end + 4 + zf::end::kBodySize);
  auto* body = reinterpret_cast<uint8_t*>(out.data() + end + 4);
  zf::Put16(body, zf::end::kZipfileCommentLength, length);
  return out + tail;
}

}  // namespace quillmar::testing
