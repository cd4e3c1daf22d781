#include "addzip/zip_walker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "addzip/addzip_test_util.h"
#include "addzip/zip_format.h"
#include "addzip/zip_test_builder.h"
#include "dos/dos_io.h"
#include "testhost/faulty_host.h"

namespace quillmar::testing {
namespace {

using Messages = std::vector<std::string>;

TestArchive ThreeEntries() {
  return Archive({Entry("A.TXT", "alpha\n", DosDate(1991, 3, 1)),
                  Entry("B.TXT", "bravo\n", DosDate(1990, 12, 31)),
                  Entry("C.TXT", "charlie\n", DosDate(1991, 3, 1))});
}

class WalkTest : public EngineTest {
 protected:
  // Runs the archive step with Extra as given and tells whether the archive
  // was rewritten.
  bool StepChanged(const std::string& zip, bool extra) {
    PutArchive(zip);
    world_.options().Extra = extra;
    Step();
    return ArchiveBytes() != zip;
  }
};

TEST_F(WalkTest, CountsEntriesAndDatesWithExtra) {
  EXPECT_TRUE(StepChanged(BuildZip(ThreeEntries()), true));
  EXPECT_EQ(Figures().files, 3);
  EXPECT_EQ(Figures().newest, DosDate(1991, 3, 1));
  EXPECT_EQ(Figures().oldest, DosDate(1990, 12, 31));
  EXPECT_TRUE(messages().empty());
}

TEST_F(WalkTest, CountsNothingWithoutExtra) {
  EXPECT_TRUE(StepChanged(BuildZip(ThreeEntries()), false));
  EXPECT_EQ(Figures().files, 0);
  EXPECT_EQ(Figures().newest, 0);
  EXPECT_EQ(Figures().oldest, 0xFFFF);
}

TEST_F(WalkTest, EntryDatedZeroIsOldest) {
  TestArchive archive = ThreeEntries();
  archive.entries[1].date = 0;
  StepChanged(BuildZip(archive), true);
  EXPECT_EQ(Figures().oldest, 0);
}

TEST_F(WalkTest, OnlyEndRecordGoesStraightToRewriter) {
  const std::string zip = BuildZip({});
  EXPECT_EQ(zip.size(), 22u);
  EXPECT_TRUE(StepChanged(zip, true));
  EXPECT_EQ(Figures().files, 0);
  EXPECT_EQ(Figures().newest, 0);
  EXPECT_EQ(Figures().oldest, 0xFFFF);
  // " ( 0 File(s) )\r\n": no dates without entries.
  EXPECT_EQ(Added(), 46 + 16);
}

TEST_F(WalkTest, PassesOverExtraFieldsAndFileComments) {
  TestArchive archive = ThreeEntries();
  archive.entries[0].local_extra = std::string(9, 'e');
  archive.entries[0].central_extra = std::string(13, 'x');
  archive.entries[1].file_comment = "a file comment";
  archive.entries[2].central_extra = std::string("UT\x05\x00\x03\x01\x02\x03\x04", 9);
  archive.entries[2].file_comment = std::string(300, 'c');
  const std::string zip = BuildZip(archive);
  EXPECT_TRUE(StepChanged(zip, true));
  EXPECT_EQ(
      ArchiveBytes(),
      WithTail(zip, 46 + 52,
               Block(kDescription, "", " ( 3 File(s), Newest: 03/01/91, Oldest: 12/31/90 )\r\n")));
  EXPECT_TRUE(messages().empty());
}

// Archives that the walk leaves alone, with what it reports.
struct UnwrittenCase {
  const char* name;
  std::string bytes;
  Messages messages;
};

void PrintTo(const UnwrittenCase& c, std::ostream* os) { *os << c.name; }

// The three entries, with bytes in front or a data descriptor, and an end
// record that counts them but names an empty central directory.
std::string WithoutDirectory(const std::string& prefix, bool data_descriptor) {
  TestArchive archive = ThreeEntries();
  archive.prefix = prefix;
  archive.central = false;
  archive.entries[1].data_descriptor = data_descriptor;
  return BuildZip(archive);
}

std::string NoEnd() {
  TestArchive archive = ThreeEntries();
  archive.end = false;
  return BuildZip(archive);
}

// The first entry's size damaged, in an archive whose end record names no
// central directory: nothing but the walk could find its end.
std::string WithCompressedSize(uint32_t size) {
  TestArchive archive = ThreeEntries();
  archive.central = false;
  std::string zip = BuildZip(archive);
  auto* body = reinterpret_cast<uint8_t*>(zip.data() + 4);
  zip_format::Put32(body, zip_format::local::kCompressedSize, size);
  return zip;
}

// The end record's central directory offset moved by `delta`.
std::string WithCentralOffsetMoved(int delta) {
  std::string zip = BuildZip(ThreeEntries());
  auto* body = reinterpret_cast<uint8_t*>(zip.data() + EndRecordOffset(zip) + 4);
  const uint32_t offset = zip_format::Get32(body, zip_format::end::kOffsetStartCentralDirectory);
  zip_format::Put32(body, zip_format::end::kOffsetStartCentralDirectory, offset + delta);
  return zip;
}

// A stored archive as the first entry's data, its sizes in a data
// descriptor: the walk passes over no data, meets the inner end record
// first, whose comment ends the (cut) file but whose central directory lies
// elsewhere.
std::string InnerEndRecordFirst() {
  const std::string inner = BuildZip(Archive({Entry("IN.TXT", "inner\n")}));
  TestArchive outer_archive = Archive({Entry("INNER.ZIP", inner)});
  outer_archive.entries[0].data_descriptor = true;
  const std::string outer = BuildZip(outer_archive);
  // Cut the outer archive just after the inner end record.
  const size_t inner_end = outer.find("PK\x05\x06");
  return outer.substr(0, inner_end + 22);
}

class UnwrittenTest : public WalkTest, public ::testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenTest, LeavesArchiveAlone) {
  const UnwrittenCase& c = GetParam();
  EXPECT_FALSE(StepChanged(c.bytes, true));
  EXPECT_EQ(messages(), c.messages);
  EXPECT_EQ(Added(), 0);
  EXPECT_EQ(world_.counters().TotalProcessed, 0);
  EXPECT_EQ(ArchiveTime(), kArchiveTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwrittenTest,
    ::testing::Values(
        UnwrittenCase{"Empty", "", {"Zipfile is empty"}},
        UnwrittenCase{"OneByte", "P", {"Zipfile cut short"}},
        UnwrittenCase{"ThreeBytes", "PK\x05", {"Zipfile cut short"}},
        UnwrittenCase{"TextFile", "This is no archive.\r\n", {"Invalid Zipfile Header"}},
        // Readers would not take these either: the end record's central
        // directory is not there.
        UnwrittenCase{"ProgramInFrontWithoutDirectory",
                      WithoutDirectory(std::string("MZ\x90\x00", 4), false),
                      {"Invalid Zipfile Header"}},
        UnwrittenCase{"DataDescriptorWithoutDirectory",
                      WithoutDirectory("", true),
                      {"Invalid Zipfile Header"}},
        UnwrittenCase{"NoEndRecord", NoEnd(), {"No end record in Zipfile"}},
        UnwrittenCase{"CutInCentralDirectory",
                      BuildZip(ThreeEntries()).substr(0, 150),
                      {"Zipfile cut short"}},
        // A size with the top bit set is a large forward move, past the end.
        UnwrittenCase{
            "CompressedSizeTopBitSet", WithCompressedSize(0x80000000u), {"Zipfile cut short"}},
        // As a signed value this would point back at the header itself.
        UnwrittenCase{
            "CompressedSizePointingBack", WithCompressedSize(0xFFFFFFE2u), {"Zipfile cut short"}},
        UnwrittenCase{
            "CompressedSizeZip64", WithCompressedSize(0xFFFFFFFFu), {"ZIP64 sizes in Zipfile"}},
        UnwrittenCase{"CompressedSizePastEnd", WithCompressedSize(100000), {"Zipfile cut short"}},
        // A record behind the end record: another archive follows.
        UnwrittenCase{"BytesAfterComment",
                      BuildZip(ThreeEntries()) + "PK\x03\x04trailing",
                      {"Bytes after Zipfile comment"}},
        UnwrittenCase{"EndRecordOfInnerArchiveInTheMiddle",
                      InnerEndRecordFirst() + "PK\x01\x02rest",
                      {"Bytes after Zipfile comment"}},
        UnwrittenCase{"CentralDirectoryOffsetPastItsPlace",
                      WithCentralOffsetMoved(1),
                      {"Central directory does not end at ECDH"}}),
    [](const ::testing::TestParamInfo<UnwrittenCase>& info) {
      return std::string(info.param.name);
    });

// Every truncated length of a good archive: the walk ends, nothing is
// written, and what is reported depends only on where the cut falls.
TEST_F(WalkTest, EveryTruncationLeavesArchiveAlone) {
  TestArchive archive = ThreeEntries();
  archive.comment = "a comment of the archive";
  const std::string zip = BuildZip(archive);
  const size_t end = EndRecordOffset(zip);
  std::set<size_t> record_starts = {end};
  for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
    for (size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 1)) {
      record_starts.insert(at);
    }
  }
  for (size_t length = 0; length < zip.size(); ++length) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
    collector_.messages.clear();
    const std::string cut = zip.substr(0, length);
    EXPECT_FALSE(StepChanged(cut, true)) << length;
    Messages expected;
    if (length >= end + 22) {
      expected = {"Zipfile comment cut short"};
    } else if (length >= end + 4) {
      expected = {"Can't read ECDH"};
    } else if (length == 0) {
      expected = {"Zipfile is empty"};
    } else if (record_starts.count(length) != 0) {
      expected = {"No end record in Zipfile"};
    } else {
      expected = {"Zipfile cut short"};
    }
    EXPECT_EQ(messages(), expected) << length;
    EXPECT_EQ(ArchiveTime(), kArchiveTime) << length;
  }
}

// With Kill on too, a comment cut short is no end of the archive to write.
TEST_F(WalkTest, TruncatedCommentIsRefusedWithKill) {
  TestArchive archive = ThreeEntries();
  archive.comment = "a comment of the archive";
  const std::string zip = BuildZip(archive);
  const size_t end = EndRecordOffset(zip);
  for (size_t length = end + 22; length < zip.size(); ++length) {
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    SetDescription(kDescription);
    world_.options().Kill = KillMode::kRemove;
    PutArchive(zip.substr(0, length));
    Step();
    EXPECT_EQ(ArchiveBytes(), zip.substr(0, length)) << length;
  }
}

// The walk through both readers, on a copy each: the same counts, dates,
// messages, stopping point and resulting archive.
class ReaderDifferenceTest : public EngineTest {
 protected:
  struct Outcome {
    Messages messages;
    WalkEnd end;
    long position;
    long handle_position;
    int32_t files;
    uint16_t newest, oldest;
    int32_t added;
    std::string bytes;
  };

  template <typename Reader>
  Outcome Walk(const std::string& zip, const std::string& path) {
    PutArchive(zip, path);
    world_.ResetRun();
    std::strcpy(world_.options().Preamble, kPreamble);
    world_.options().Extra = 1;
    collector_.messages.clear();
    char comment[kCommentSize];
    std::strcpy(comment, kDescription);
    const int handle = dos::open(*world_.context().host, path.c_str(), dos::kReadWriteBinary);
    EXPECT_GE(handle, 1);
    Reader reader(handle);
    EngineOptions options;
    options.extra = true;
    options.preamble = world_.options().Preamble;
    const WalkResult result = WalkArchive(reader, handle, comment, options);
    const ArchiveResult& archive = result.archive;
    Outcome outcome{archive.messages,
                    result.end,
                    reader.Position(),
                    0,
                    archive.figures.files,
                    archive.figures.newest,
                    archive.figures.oldest,
                    archive.added,
                    ""};
    // Where the walk stopped inside a step, the handle stands there too after
    // a Sync.
    reader.Sync();
    outcome.handle_position = dos::tell(handle);
    dos::close(handle);
    outcome.bytes = ArchiveBytes(path);
    return outcome;
  }

  void ExpectSame(const std::string& zip, const std::string& label) {
    const Outcome direct = Walk<DirectZipReader>(zip, "/d/DIRECT.ZIP");
    const Outcome buffered = Walk<BufferedZipReader>(zip, "/b/BUFFERED.ZIP");
    EXPECT_EQ(direct.messages, buffered.messages) << label;
    EXPECT_EQ(direct.end, buffered.end) << label;
    EXPECT_EQ(direct.position, buffered.position) << label;
    EXPECT_EQ(direct.handle_position, buffered.handle_position) << label;
    EXPECT_EQ(direct.files, buffered.files) << label;
    EXPECT_EQ(direct.newest, buffered.newest) << label;
    EXPECT_EQ(direct.oldest, buffered.oldest) << label;
    EXPECT_EQ(direct.added, buffered.added) << label;
    EXPECT_TRUE(direct.bytes == buffered.bytes) << label;
  }
};

TestArchive Generated(int entries, size_t data_size) {
  TestArchive archive;
  for (int i = 0; i < entries; ++i) {
    TestEntry e;
    e.name = std::string("F") + std::to_string(i) + ".DAT";
    e.data =
        std::string(data_size + static_cast<size_t>(i % 7) * 13, static_cast<char>('a' + i % 26));
    e.date = DosDate(1985 + i % 30, 1 + i % 12, 1 + i % 28);
    if (i % 3 == 0) e.local_extra = std::string(static_cast<size_t>(i % 11), 'x');
    if (i % 4 == 1) e.file_comment = "comment " + std::to_string(i);
    archive.entries.push_back(e);
  }
  archive.comment = "old comment";
  return archive;
}

TEST_F(ReaderDifferenceTest, SameOnGeneratedArchives) {
  const struct {
    int entries;
    size_t data_size;
  } shapes[] = {{0, 0}, {1, 0}, {5, 10}, {400, 100}, {3, 70000}, {2000, 3}};
  for (const auto& shape : shapes) {
    const std::string zip = BuildZip(Generated(shape.entries, shape.data_size));
    ExpectSame(zip, "entries " + std::to_string(shape.entries));
  }
}

TEST_F(ReaderDifferenceTest, SameOnEveryTruncation) {
  const std::string zip = BuildZip(Generated(6, 20));
  for (size_t length = 0; length <= zip.size(); ++length) {
    ExpectSame(zip.substr(0, length), "length " + std::to_string(length));
  }
}

TEST_F(ReaderDifferenceTest, SameOnEveryFlippedByte) {
  const std::string zip = BuildZip(Generated(4, 9));
  for (size_t i = 0; i < zip.size(); ++i) {
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::string damaged = zip;
      damaged[i] = static_cast<char>(damaged[i] ^ mask);
      ExpectSame(damaged, "byte " + std::to_string(i) + " mask " + std::to_string(mask));
    }
  }
}

TEST_F(ReaderDifferenceTest, SameWhenSizesCrossTheBuffer) {
  // Sizes that end just before, at and after the buffer's edge.
  for (long delta : {-31L, -30L, -29L, -1L, 0L, 1L, 4000L}) {
    TestArchive archive = Generated(3, 0);
    archive.entries[0].data =
        std::string(static_cast<size_t>(BufferedZipReader::kBufferSize + delta), 'z');
    ExpectSame(BuildZip(archive), "delta " + std::to_string(delta));
  }
}

TEST_F(ReaderDifferenceTest, SameWhenSmallEntriesRunOnPastTheBlock) {
  // Headers straddle block fills many times over, and a skip over data lands
  // just past the block's end (a full fill follows) or a small block beyond
  // it (a small fill follows).
  for (size_t data_size : {0, 1, 29, 30, 31, 45, 200, 4095, 4096, 4097}) {
    const int entries = static_cast<int>(3 * BufferedZipReader::kBufferSize / (data_size + 60));
    ExpectSame(BuildZip(Generated(entries, data_size)), "size " + std::to_string(data_size));
  }
}

TEST_F(ReaderDifferenceTest, SameWhenRecordsCrossTheSmallBlock) {
  // After the jump over the first entry's data the block is small: a name, a
  // central directory, an end record and an old comment that end around its
  // edge.
  const unsigned small = BufferedZipReader::kSmallBlockSize;
  for (unsigned delta = 0; delta < 60; ++delta) {
    TestArchive archive = Generated(3, 0);
    archive.entries[0].data = std::string(BufferedZipReader::kBufferSize * 2, 'z');
    archive.entries[1].name = std::string(small - 60 + delta, 'N');
    ExpectSame(BuildZip(archive), "name " + std::to_string(delta));

    archive = Generated(3, 0);
    archive.entries[2].data = std::string(BufferedZipReader::kBufferSize, 'z');
    archive.entries[1].file_comment = std::string(small - 200 + delta, 'c');
    ExpectSame(BuildZip(archive), "central " + std::to_string(delta));
    archive.entries[1].file_comment.clear();
    archive.comment = std::string(small - 240 + delta, 'o');
    ExpectSame(BuildZip(archive), "comment " + std::to_string(delta));
  }
}

// A small archive is read once: the end record's body and the old comment's
// last byte come from the walk's block.
TEST_F(WalkTest, EndRecordIsTakenFromTheBlock) {
  struct Case {
    const char* name;
    std::string zip;
    int writes;
  } cases[] = {
      // The new length and the block right behind it: one write.
      {"NoComment", BuildZip(ThreeEntries()), 1},
      // The block behind the comment kept, then the length: two.
      {"OldComment", BuildZip(Archive(ThreeEntries().entries, "an old comment")), 2},
      {"AlreadyProcessed", BuildZip(Archive(ThreeEntries().entries, "described\r\n\xED")), 0},
  };
  for (const Case& c : cases) {
    PutArchive(c.zip);
    dos::FaultyHost counting(&host_);
    ScopedRunHost scope(world_, &counting);
    Step();
    EXPECT_EQ(counting.Calls(dos::FaultyHost::kRead), 1) << c.name;
    EXPECT_EQ(counting.Calls(dos::FaultyHost::kWrite), c.writes) << c.name;
  }
}

// A large archive is walked in few calls on the handle, with true counts.
TEST_F(EngineTest, LargeArchiveIsWalkedInBlocks) {
  TestArchive archive;
  for (int i = 0; i < 60000; ++i) {
    std::string name(1, 'F');
    name.append(std::to_string(i));
    archive.entries.push_back(Entry(name, "x", DosDate(1990 + i % 20, 1 + i % 12, 1 + i % 28)));
  }
  PutArchive(BuildZip(archive));
  dos::FaultyHost counting(&host_);
  ScopedRunHost scope(world_, &counting);
  world_.options().Extra = 1;
  Step();
  EXPECT_EQ(Figures().files, 60000);
  EXPECT_EQ(Figures().newest, DosDate(2009, 12, 28));
  EXPECT_EQ(Figures().oldest, DosDate(1990, 1, 1));
  EXPECT_TRUE(messages().empty());
  // 120,000 records, read in blocks of 64 KiB rather than call by call.
  EXPECT_LT(counting.Calls(dos::FaultyHost::kRead), 1000);
  EXPECT_LT(counting.Calls(dos::FaultyHost::kSeek), 1000);
}

}  // namespace
}  // namespace quillmar::testing
