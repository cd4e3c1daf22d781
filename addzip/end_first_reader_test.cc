// Archives the walk from offset 0 cannot reach the end of, read from their
// end as readers do: described when the records agree, else left alone with
// the walk's message.
#include "addzip/end_first_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_format.h"
#include "addzip/zip_test_builder.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

constexpr char kStub[] = "MZ\x90\x00 a program in front of the archive";

TestArchive Three(const std::string& comment = "") {
  return Archive({Entry("A.TXT", "alpha\n", DosDate(1991, 3, 1)),
                  Entry("B.TXT", "bravo\n", DosDate(1990, 12, 31)),
                  Entry("C.TXT", "charlie\n", DosDate(1991, 3, 1))},
                 comment);
}

const char kThreeLine[] = " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n";

std::string DataDescriptors(const std::string& comment = "") {
  TestArchive archive = Three(comment);
  for (TestEntry& e : archive.entries) e.data_descriptor = true;
  return BuildZip(archive);
}

std::string Zip64Records() {
  TestArchive archive = Three();
  archive.zip64 = true;
  return BuildZip(archive);
}

std::string Zip64Sizes() {
  TestArchive archive = Three();
  archive.entries[0].zip64_sizes = true;
  archive.entries[2].zip64_sizes = true;
  archive.zip64 = true;
  return BuildZip(archive);
}

// zip -A: the offsets count the bytes in front.
std::string AdjustedPrefix() {
  TestArchive archive = Three();
  archive.prefix = kStub;
  return BuildZip(archive);
}

// A stub put in front as it is: the offsets do not count it.
std::string PlainPrefix() { return kStub + BuildZip(Three()); }

// cat a.zip b.zip: readers take the second archive.
std::string Joined() {
  return BuildZip(Archive({Entry("FIRST.TXT", "one\n", DosDate(2001, 6, 15))})) + BuildZip(Three());
}

// Python's zipfile writing to a pipe: a stored archive inside, data
// descriptors, so that the walk passes over no data and meets the inner end
// record first.
std::string Nested() {
  const std::string inner = BuildZip(Archive({Entry("README.TXT", "inner\n")}));
  TestArchive outer = Archive({Entry("INNER.ZIP", inner, DosDate(1990, 12, 31)),
                               Entry("OTHER.TXT", std::string(200, 'x'), DosDate(1991, 3, 1))});
  for (TestEntry& e : outer.entries) e.data_descriptor = true;
  return BuildZip(outer);
}

struct DescribedCase {
  const char* name;
  std::string zip;
  std::string line;  // the statistics line
};

class EndFirstTest : public EngineTest, public ::testing::WithParamInterface<DescribedCase> {};

TEST_P(EndFirstTest, DescribesBehindTheRealEndRecord) {
  const DescribedCase& c = GetParam();
  PutArchive(c.zip);
  world_.options().Extra = 1;
  ArchiveResult result;
  EXPECT_EQ(AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result), 1);
  const std::string block = Block(kDescription, "", c.line);
  EXPECT_EQ(ArchiveBytes(), WithTail(c.zip, static_cast<uint16_t>(block.size()), block));
  EXPECT_TRUE(messages().empty()) << messages()[0];
  EXPECT_EQ(result.outcome, ArchiveOutcome::kDescribed);
  EXPECT_EQ(AddedOf(result), static_cast<int16_t>(block.size()));
  EXPECT_EQ(world_.counters().TotalProcessed, 1);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);

  // A second run finds the marker behind the same end record.
  collector_.messages.clear();
  SetDescription(kDescription);
  const std::string described = ArchiveBytes();
  AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
  EXPECT_EQ(ArchiveBytes(), described);
  EXPECT_EQ(messages(), Messages{"File already processed"});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EndFirstTest,
    ::testing::Values(DescribedCase{"DataDescriptors", DataDescriptors(), kThreeLine},
                      DescribedCase{"Zip64Records", Zip64Records(), kThreeLine},
                      DescribedCase{"Zip64Sizes", Zip64Sizes(), kThreeLine},
                      DescribedCase{"AdjustedPrefix", AdjustedPrefix(), kThreeLine},
                      DescribedCase{"PlainPrefix", PlainPrefix(), kThreeLine},
                      DescribedCase{"Joined", Joined(), kThreeLine},
                      DescribedCase{"Nested", Nested(),
                                    " ( 2 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n"}),
    [](const ::testing::TestParamInfo<DescribedCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(EngineTest, EndFirstKeepsKillAndEraseRules) {
  const std::string old = "an old comment";
  const std::string zip = DataDescriptors(old);
  struct Case {
    int16_t kill;
    std::string tail;
    int16_t added;
  } cases[] = {
      {0, old + Block(kDescription), 46},
      {1, Block(kDescription), 46},
      {127, "", static_cast<int16_t>(-old.size())},
  };
  for (const Case& c : cases) {
    PutArchive(zip);
    world_.options().Kill = KillModeOf(c.kill);
    SetDescription(kDescription);
    Step();
    EXPECT_EQ(ArchiveBytes(), WithTail(zip, static_cast<uint16_t>(c.tail.size()), c.tail))
        << c.kill;
    EXPECT_EQ(Added(), c.added) << c.kill;
  }
  EXPECT_TRUE(messages().empty());
}

// Bytes after the comment of an archive only the end-first reading ends are
// read as behind a record the walk reaches: padding dropped, other bytes
// kept, a record behind refused as before.
TEST_F(EngineTest, EndFirstReadsBytesAfterTheComment) {
  const std::string old = "an old comment";
  const std::string zip = DataDescriptors(old);
  const struct {
    const char* name;
    std::string behind;
    std::string tail;  // after the end record; empty: unchanged
    std::string note;
  } cases[] = {
      {"CpmFill", std::string(300, '\x1A'), old + Block(kDescription), "CP/M padding dropped"},
      {"NulFill", std::string(3, '\0'), old + Block(kDescription), "CP/M padding dropped"},
      {"Tag", "_TAF5_ARSENAL_CDROM_", old + "_TAF5_ARSENAL_CDROM_" + Block(kDescription),
       "trailing bytes kept in comment"},
      {"RecordBehind", "PK\x03\x04 another archive", "", ""},
      {"EndRecordBehind", std::string("PK\x05\x06", 4) + std::string(18, '\0'), "", ""},
  };
  for (const auto& c : cases) {
    collector_.messages.clear();
    PutArchive(zip + c.behind);
    SetDescription(kDescription);
    ArchiveResult result;
    AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
    if (c.tail.empty()) {
      EXPECT_EQ(ArchiveBytes(), zip + c.behind) << c.name;
      EXPECT_EQ(messages(), Messages{"Invalid Zipfile Header"}) << c.name;
      continue;
    }
    EXPECT_EQ(ArchiveBytes(), WithTail(zip, static_cast<uint16_t>(c.tail.size()), c.tail))
        << c.name;
    EXPECT_TRUE(messages().empty()) << c.name;
    EXPECT_EQ(result.note, c.note) << c.name;
    EXPECT_EQ(ArchiveTime(), kArchiveTime) << c.name;
  }
}

// Records that do not agree: nothing is written and the walk's message
// stands.
TEST_F(EngineTest, InconsistentEndIsLeftAlone) {
  auto damaged = [](std::string zip, size_t from_end, uint32_t value, int width) {
    auto* at = reinterpret_cast<uint8_t*>(zip.data() + zip.size() - from_end);
    if (width == 2) {
      zip_format::Put16(at, 0, static_cast<uint16_t>(value));
    } else {
      zip_format::Put32(at, 0, value);
    }
    return zip;
  };
  const std::string zip = DataDescriptors();
  const std::string zip64 = Zip64Records();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"EntryCountTooHigh", damaged(zip, 22 - 10, 4, 2)},
      {"DirectorySizeTooLong", damaged(zip, 22 - 12, 500, 4)},
      {"DirectoryOffsetPastTheEnd", damaged(zip, 22 - 16, 0x7FFFFFFF, 4)},
      {"SecondDisk", damaged(zip, 22 - 4, 1, 2)},
      {"Zip64RecordMissing", damaged(zip64, 22 + 20 + 56, 0, 4)},
      {"Zip64LocatorPointingElsewhere", damaged(zip64, 22 + 20 - 8, 12345, 4)},
      {"Zip64EntryCountTooHigh", damaged(zip64, 22 + 20 + 56 - 32, 4, 4)},
      {"CentralHeaderSignature",
       [&] {
         std::string bad = zip;
         bad[bad.rfind("PK\x01\x02") + 3] = 9;
         return bad;
       }()},
      {"FirstLocalHeaderSignature",
       [&] {
         std::string bad = zip;
         bad[3] = 9;
         return bad;
       }()},
      // Nothing confirms that the bytes in front are no archive of their own.
      {"EmptyDirectoryBehindBytes", "junk" + BuildZip(Archive({}))},
  };
  for (const auto& c : cases) {
    collector_.messages.clear();
    PutArchive(c.bytes);
    SetDescription(kDescription);
    Step();
    EXPECT_EQ(ArchiveBytes(), c.bytes) << c.name;
    EXPECT_EQ(messages(), Messages{"Invalid Zipfile Header"}) << c.name;
  }
}

// Every damaged byte and every cut of archives only the end-first reading
// describes: the archive is byte-identical, or carries exactly the block
// behind its last end record.
TEST_F(EngineTest, DamagedEndFirstArchivesAreIdenticalOrDescribed) {
  for (const std::string& zip : {DataDescriptors("old"), Zip64Sizes(), PlainPrefix()}) {
    std::vector<std::string> inputs;
    for (size_t length = 0; length < zip.size(); ++length) inputs.push_back(zip.substr(0, length));
    for (size_t i = 0; i < zip.size(); ++i) {
      std::string flipped = zip;
      flipped[i] = static_cast<char>(flipped[i] ^ 0x41);
      inputs.push_back(flipped);
    }
    for (const std::string& before : inputs) {
      collector_.messages.clear();
      PutArchive(before);
      SetDescription(kDescription);
      Step();
      const std::string after = ArchiveBytes();
      if (after == before) {
        EXPECT_FALSE(messages().empty());
        continue;
      }
      const size_t end = EndRecordOffset(before);
      ASSERT_NE(end, std::string::npos);
      const uint16_t old_length = CommentLengthAt(before, end);
      ASSERT_EQ(end + 22 + old_length, before.size());
      const std::string tail = before.substr(end + 22) + Block(kDescription);
      EXPECT_EQ(after, WithTail(before, static_cast<uint16_t>(tail.size()), tail));
    }
  }
}

TEST_F(EngineTest, EndFirstReadFailureIsReported) {
  PutArchive(DataDescriptors());
  dos::FaultyHost faulty(&host_);
  ScopedRunHost scope(world_, &faulty);
  // The walk's reads come from its first block; the next read is the end
  // first reading's.
  faulty.FailNth(dos::FaultyHost::kRead, 2);
  ArchiveResult result;
  AddCmtToZip(world_.archives(), "TEST.ZIP", kArchiveDir, comment_, &result);
  EXPECT_EQ(messages(), Messages{"Can't read Zipfile"});
  EXPECT_EQ(result.outcome, ArchiveOutcome::kFailed);
  EXPECT_EQ(ArchiveBytes(), DataDescriptors());
}

}  // namespace
}  // namespace quillmar::testing
