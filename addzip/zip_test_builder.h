// Builds ZIP archives in memory for the tests: stored entries with chosen
// names, data, dates, extra fields and file comments, an archive comment,
// and the damage the tests need (bytes in front, a data-descriptor entry).
#ifndef ADDZIP_ZIP_TEST_BUILDER_H_
#define ADDZIP_ZIP_TEST_BUILDER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos_date.h"

namespace quillmar::testing {

// The DOS date word of a day.
constexpr uint16_t DosDate(int year, int month, int day) { return dos::PackDate(year, month, day); }

struct TestEntry {
  std::string name = "A.TXT";
  std::string data = "alpha\n";
  uint16_t date = DosDate(1991, 3, 1);
  uint16_t time = 0x6000;  // 12:00:00
  std::string local_extra;
  std::string central_extra;
  std::string file_comment;
  // Bit 3 of the flags: sizes and CRC are 0 in the local header and follow
  // the data in a descriptor with its own signature.
  bool data_descriptor = false;
  // Sizes of 0xFFFFFFFF in both headers, the true ones in ZIP64 extra fields.
  bool zip64_sizes = false;
};

struct TestArchive {
  std::vector<TestEntry> entries;
  std::string comment;
  std::string prefix;   // bytes in front of the first record
  bool central = true;  // write the central directory
  bool end = true;      // write the end record and comment
  // A ZIP64 end record and its locator before the end record, whose counts,
  // size and offset are then saturated.
  bool zip64 = false;
};

// Shorthands for the common cases.
inline TestEntry Entry(std::string name, std::string data = "alpha\n",
                       uint16_t date = DosDate(1991, 3, 1)) {
  TestEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.date = date;
  return entry;
}
inline TestArchive Archive(std::vector<TestEntry> entries, std::string comment = "") {
  TestArchive archive;
  archive.entries = std::move(entries);
  archive.comment = std::move(comment);
  return archive;
}

// The archive's bytes.
std::string BuildZip(const TestArchive& archive);

// Offset of the end record's signature in `zip` (searched from the back).
size_t EndRecordOffset(const std::string& zip);

// The comment length field of the end record at `end_offset`.
uint16_t CommentLengthAt(const std::string& zip, size_t end_offset);

// `zip` with the end record's comment length set to `length` and the bytes
// after the end record replaced by `tail`.
std::string WithTail(const std::string& zip, uint16_t length, const std::string& tail);

}  // namespace quillmar::testing

#endif  // ADDZIP_ZIP_TEST_BUILDER_H_
