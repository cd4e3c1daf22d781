#include "journal/journal_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/memory_host.h"

namespace quillmar {
namespace {

JournalRecord Sample() {
  JournalRecord record;
  record.path = "/srv/files/A.ZIP";
  record.id = {7, 123456789};
  record.length = 833;
  record.mtime = {803219696, 123456789};
  record.shortest = 113;
  record.longest = 900;
  record.ranges = {{91, std::string("\x00\x00\x01\x00", 4)}, {113, std::string(720, 'c')}};
  return record;
}

TEST(JournalRecordTest, RoundTrips) {
  const JournalRecord record = Sample();
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(record)), record);
  // Bytes of an older, longer record behind it do not matter.
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(record) + std::string(50, 'x')), record);
  JournalRecord empty_ranges = record;
  empty_ranges.ranges.clear();
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(empty_ranges)), empty_ranges);
}

// The bytes of a record, as journals already on disk hold them: fields in
// little-endian order after the magic, the size and the FNV-1a sum of the body.
TEST(JournalRecordTest, BytesStayAsWritten) {
  auto le = [](uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return out;
  };
  JournalRecord record;
  record.path = "/A.ZIP";
  record.id = {7, 9};
  record.length = 20;
  record.mtime = {803219696, 5};
  record.shortest = 20;
  record.longest = 22;
  record.ranges = {{18, "PK"}};
  const std::string expected = "QJR1" + le(92, 4) + le(0xCFEBEF7A, 4) + le(7, 8) + le(9, 8) +
                               le(20, 8) + le(803219696, 8) + le(5, 4) + le(20, 8) + le(22, 8) +
                               le(6, 4) + "/A.ZIP" + le(1, 4) + le(18, 8) + le(2, 4) + "PK";
  EXPECT_EQ(EncodeJournalRecord(record), expected);
}

TEST(JournalRecordTest, CutShortDamagedOrClearedHoldsNone) {
  const std::string bytes = EncodeJournalRecord(Sample());
  // A kill during the write leaves any prefix.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(DecodeJournalRecord(bytes.substr(0, length))) << length;
  }
  for (size_t at = 0; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(DecodeJournalRecord(damaged)) << at;
  }
  std::string cleared = bytes;
  cleared.replace(0, kClearedRecordSize, kClearedRecordSize, '\0');
  EXPECT_FALSE(DecodeJournalRecord(cleared));
}

class RollBackTest : public ::testing::Test {
 protected:
  dos::MemoryHost host_;
  const std::string original_ = "0123456789ABCDEF";
  const dos::HostTime stamp_{803219696, 987654321};

  std::unique_ptr<dos::HostFile> OpenArchive() {
    auto file = host_.Open("/A.ZIP", dos::HostOpenMode::kReadWrite, nullptr);
    EXPECT_NE(file, nullptr);
    return file;
  }

  // The record of a rewrite that overwrites bytes 4-5 and cuts from 12 on.
  JournalRecord RecordOf(dos::HostFile& file) {
    JournalRecord record;
    record.path = "/A.ZIP";
    EXPECT_TRUE(file.Identity(&record.id, nullptr));
    record.length = 16;
    record.mtime = stamp_;
    record.shortest = 12;
    record.longest = 20;
    record.ranges = {{4, "45"}, {12, "CDEF"}};
    return record;
  }
};

TEST_F(RollBackTest, PutsBytesLengthAndTimeBack) {
  // The states a kill can leave: before any write, mid-way, at the end.
  const std::string states[] = {original_, "0123xx6789ABCDEF", "0123xx6789ABCDEFnewb",
                                "0123xx6789AB"};
  for (const std::string& state : states) {
    host_.AddFile("/A.ZIP", original_, stamp_);
    auto file = OpenArchive();
    const JournalRecord record = RecordOf(*file);
    file->Seek(0, 0);
    file->Write(state.data(), static_cast<int64_t>(state.size()));
    file->Truncate(static_cast<int64_t>(state.size()));
    ASSERT_TRUE(RecordMatches(*file, record)) << state;
    ASSERT_TRUE(RollBack(*file, record)) << state;
    file->Close();
    EXPECT_EQ(host_.FileBytes("/A.ZIP"), original_) << state;
    EXPECT_EQ(host_.FileTime("/A.ZIP"), stamp_) << state;
  }
}

TEST_F(RollBackTest, OtherFileOrImpossibleLengthDoesNotMatch) {
  host_.AddFile("/A.ZIP", original_, stamp_);
  auto file = OpenArchive();
  JournalRecord record = RecordOf(*file);
  EXPECT_TRUE(RecordMatches(*file, record));
  JournalRecord other = record;
  other.id.inode += 1;
  EXPECT_FALSE(RecordMatches(*file, other));
  file->Truncate(11);
  EXPECT_FALSE(RecordMatches(*file, record));
  file->Truncate(21);
  EXPECT_FALSE(RecordMatches(*file, record));
}

}  // namespace
}  // namespace quillmar
