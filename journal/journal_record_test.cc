#include "journal/journal_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "testhost/memory_host.h"

namespace quillmar {
namespace {

JournalRecord Sample() {
  JournalRecord record;
  record.path = "/srv/files/A.ZIP";
  record.id = {7, 123456789};
  record.length = 833;
  record.mtime = {803219696, 123456789};
  record.final_length = 900;
  record.ranges = {{91, std::string("\x00\x00\x01\x00", 4)}, {113, std::string(720, 'c')}};
  record.writes = {{113, std::string(787, 'n')}, {91, std::string("\x00\x00\x13\x03", 4)}};
  return record;
}

TEST(JournalRecordTest, RoundTrips) {
  const JournalRecord record = Sample();
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(record)), record);
  // Bytes of an older, longer record behind it do not matter.
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(record) + std::string(50, 'x')), record);
  JournalRecord empty_ranges = record;
  empty_ranges.ranges.clear();
  empty_ranges.writes.clear();
  EXPECT_EQ(DecodeJournalRecord(EncodeJournalRecord(empty_ranges)), empty_ranges);
}

// A group's records go one after another into one buffer: each, a shorter
// one after a longer, has exactly its own bytes and check sum there.
TEST(JournalRecordTest, RecordsAppendedIntoOneBufferEachStandAlone) {
  JournalRecord longer = Sample();
  JournalRecord shorter;
  shorter.path = "/B.ZIP";
  shorter.id = {7, 9};
  shorter.length = 20;
  shorter.final_length = 22;
  shorter.writes = {{20, "CC"}};
  std::string bytes = "left";
  for (const JournalRecord* record : {&longer, &shorter, &longer, &shorter}) {
    const size_t at = bytes.size();
    AppendJournalRecord(*record, &bytes);
    EXPECT_EQ(bytes.substr(at), EncodeJournalRecord(*record));
    EXPECT_EQ(DecodeJournalRecord(std::string_view(bytes).substr(at)), *record);
  }
  EXPECT_EQ(bytes.substr(0, 4), "left");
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
  record.final_length = 22;
  record.ranges = {{18, "PK"}};
  record.writes = {{20, "CC"}};
  const std::string expected = "QJR2" + le(102, 4) + le(0x8D381EAF, 4) + le(7, 8) + le(9, 8) +
                               le(20, 8) + le(803219696, 8) + le(5, 4) + le(22, 8) + le(6, 4) +
                               "/A.ZIP" + le(1, 4) + le(18, 8) + le(2, 4) + "PK" + le(1, 4) +
                               le(20, 8) + le(2, 4) + "CC";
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

  // The record of a rewrite that appends "newb", overwrites bytes 4-5 with
  // "xx" and then cuts from 12 on.
  JournalRecord RecordOf(dos::HostFile& file) {
    JournalRecord record;
    record.path = "/A.ZIP";
    EXPECT_TRUE(file.Identity(&record.id, nullptr));
    record.length = 16;
    record.mtime = stamp_;
    record.final_length = 12;
    record.ranges = {{4, "45"}, {12, "CDEF"}};
    record.writes = {{16, "newb"}, {4, "xx"}};
    return record;
  }

  // The archive with `state` as its bytes and `mtime` as its time stamp.
  void Become(dos::HostFile& file, const std::string& state, dos::HostTime mtime) {
    file.Seek(0, 0);
    file.Write(state.data(), static_cast<int64_t>(state.size()));
    file.Truncate(static_cast<int64_t>(state.size()));
    file.SetTime(mtime);
  }
};

TEST_F(RollBackTest, TellsTheStatesTheRewriteCanLeaveFromAnyOther) {
  const dos::HostTime later{803219999, 1};
  const struct {
    std::string bytes;
    dos::HostTime mtime;
    ArchiveState state;
  } cases[] = {
      {original_, stamp_, ArchiveState::kOriginal},
      {original_, later, ArchiveState::kOriginal},
      // Each write begun or done, in any mix (a put-back stopped part way
      // mixes them too), at any length it passes through.
      {"0123456789ABCDEFne", later, ArchiveState::kPassedThrough},
      {"0123456789ABCDEFnewb", later, ArchiveState::kPassedThrough},
      {"0123xx6789ABCDEFnewb", later, ArchiveState::kPassedThrough},
      {"0123x56789ABCDEF", later, ArchiveState::kPassedThrough},
      {"0123xx6789AB", later, ArchiveState::kPassedThrough},
      {"0123456789AB", later, ArchiveState::kPassedThrough},
      // Done and stamped back: nothing to undo.
      {"0123xx6789AB", stamp_, ArchiveState::kFinished},
      // Replaced, or changed since: other bytes where the record knows
      // them, or a length the rewrite never gives.
      {"0123yy6789AB", later, ArchiveState::kOther},
      {"0123xx6789ABCDEFnewX", later, ArchiveState::kOther},
      {"0123xx6789A", later, ArchiveState::kOther},
      {"0123xx6789ABCDEFnewbZ", later, ArchiveState::kOther},
      {"0123456789ABCDEFnZ", later, ArchiveState::kOther},
      {"0123456789ABCDEG", stamp_, ArchiveState::kOther},
  };
  for (const auto& c : cases) {
    host_.AddFile("/A.ZIP", original_, stamp_);
    auto file = OpenArchive();
    const JournalRecord record = RecordOf(*file);
    Become(*file, c.bytes, c.mtime);
    EXPECT_EQ(ClassifyArchive(*file, record), c.state) << c.bytes;
  }
}

TEST_F(RollBackTest, PutsBytesLengthAndTimeBack) {
  // The states a kill can leave: before any write, mid-way, at the end.
  const std::string states[] = {original_, "0123xx6789ABCDEF", "0123xx6789ABCDEFnewb",
                                "0123xx6789AB"};
  for (const std::string& state : states) {
    host_.AddFile("/A.ZIP", original_, stamp_);
    auto file = OpenArchive();
    const JournalRecord record = RecordOf(*file);
    Become(*file, state, {803219999, 1});
    ASSERT_NE(ClassifyArchive(*file, record), ArchiveState::kOther) << state;
    ASSERT_TRUE(RollBack(*file, record)) << state;
    file->Close();
    EXPECT_EQ(host_.FileBytes("/A.ZIP"), original_) << state;
    EXPECT_EQ(host_.FileTime("/A.ZIP"), stamp_) << state;
  }
}

}  // namespace
}  // namespace quillmar
