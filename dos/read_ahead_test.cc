#include "dos/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host.h"
#include "testhost/memory_host.h"

namespace dos {
namespace {

// A memory host whose reads can be made to look slow, which records what it
// is asked to read ahead, and which can be made to give no thread.
class ColdHost : public MemoryHost {
 public:
  bool ReadsWaitForStorage() override { return cold.load(); }
  bool StartThread(std::thread* thread, std::function<void()> body) override {
    ++thread_starts;
    return !no_threads && MemoryHost::StartThread(thread, std::move(body));
  }
  bool Prefetch(const std::string& path, int64_t* size) override {
    if (!Exists(path)) return false;
    *size = static_cast<int64_t>(FileBytes(path).value_or("").size());
    std::lock_guard<std::mutex> lock(mutex);
    asked.push_back(path);
    return true;
  }
  std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> lock(mutex);
    return asked;
  }
  // Waits (at most 10 s) until `count` paths were asked for.
  std::vector<std::string> AwaitAsked(size_t count) {
    for (int i = 0; i < 10000 && Asked().size() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Asked();
  }

  std::atomic<bool> cold{false};
  bool no_threads = false;
  int thread_starts = 0;
  std::mutex mutex;
  std::vector<std::string> asked;
};

// An entry line: the name field, a size, a date, a description.
std::string Entry(const char* name) {
  std::string line = name;
  line.resize(13, ' ');
  return line + "    1234  03-01-91 Text\r\n";
}

// The lines of the DIR files below as the walk reads them: fgets's lines of
// up to 180 bytes, and an archive for each line that names a .ZIP file.
// Every line given is kept, to show how the DIR file was split.
struct TestLines {
  std::shared_ptr<std::vector<std::string>> seen = std::make_shared<std::vector<std::string>>();
  DirFileLines operator()() const {
    return DirFileLines{181, [seen = seen](const char* line) -> std::optional<std::string> {
                          seen->push_back(line);
                          if (std::strstr(line, ".ZIP") == nullptr) return std::nullopt;
                          return std::string(line, 12);
                        }};
  }
};

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    host_.AddFile("/pcb/DIR1", "   Header line\r\n" + Entry("A.ZIP") + Entry("B.ZIP") +
                                   std::string(31, ' ') + "| more text\r\n" + Entry("GONE.ZIP") +
                                   Entry("C.ZIP") + Entry("D.ZIP") + Entry("E.ZIP") + "\x1A" +
                                   Entry("AFTER.ZIP"));
    for (const char* name : {"A.ZIP", "b.zip", "C.ZIP", "D.ZIP", "E.ZIP", "AFTER.ZIP"}) {
      host_.AddFile(std::string("/area/") + name, "PK");
    }
  }
  ColdHost host_;
  TestLines lines_;
};

TEST_F(ReadAheadTest, AWarmCacheReadsNothingAhead) {
  {
    ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 2);
    for (int i = 0; i < 6; ++i) ahead.HandedOn();
    EXPECT_FALSE(ahead.reading());
  }
  EXPECT_TRUE(host_.Asked().empty());
}

TEST_F(ReadAheadTest, AColdCacheAsksForTheNextArchivesInDirOrder) {
  ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 2);
  ahead.HandedOn();  // A.ZIP, read while the cache looked warm
  host_.cold = true;
  ahead.HandedOn();  // B.ZIP: the reader starts after the two handed on
  ASSERT_TRUE(ahead.reading());
  // Two ahead of the walk: GONE.ZIP (not on disk, so not asked for) and C.ZIP.
  EXPECT_EQ(host_.AwaitAsked(1), (std::vector<std::string>{"/area/C.ZIP"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(host_.Asked().size(), 1u);  // no further than that
  ahead.HandedOn();
  ahead.HandedOn();
  ahead.HandedOn();
  // The data of the DIR file ends at Ctrl-Z.
  EXPECT_EQ(host_.AwaitAsked(3),
            (std::vector<std::string>{"/area/C.ZIP", "/area/D.ZIP", "/area/E.ZIP"}));
}

TEST_F(ReadAheadTest, ACacheColdAtTheStartAsksFromTheFirstArchive) {
  host_.cold = true;
  ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 2);
  EXPECT_TRUE(ahead.reading());
  EXPECT_EQ(host_.AwaitAsked(2), (std::vector<std::string>{"/area/A.ZIP", "/area/b.zip"}));
}

// An area spelled in another case than the disk's: found once, then each
// name asked for there as spelled, or looked for when spelled otherwise.
TEST_F(ReadAheadTest, AnAreaSpelledInAnotherCaseIsFound) {
  host_.cold = true;
  ReadAhead ahead(host_, "/pcb/DIR1", "/AREA/", lines_(), 4);  // GONE.ZIP is third
  EXPECT_EQ(host_.AwaitAsked(3),
            (std::vector<std::string>{"/area/A.ZIP", "/area/b.zip", "/area/C.ZIP"}));
}

TEST_F(ReadAheadTest, LowerCaseNamesAreFoundAndAStopEndsTheReader) {
  host_.cold = true;
  {
    ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 1);
    EXPECT_EQ(host_.AwaitAsked(1), (std::vector<std::string>{"/area/A.ZIP"}));
    ahead.HandedOn();  // A.ZIP
    EXPECT_EQ(host_.AwaitAsked(2), (std::vector<std::string>{"/area/A.ZIP", "/area/b.zip"}));
  }  // the reader waits for room and is stopped
  EXPECT_EQ(host_.Asked().size(), 2u);
  ReadAhead missing(host_, "/pcb/NODIR", "/area/", lines_(), 1);
  missing.HandedOn();
}

// A list of paths, as a pattern's walk gives them: asked for in order, as
// far ahead as the window goes, and only once the cache is cold.
TEST_F(ReadAheadTest, APathListIsReadAheadInItsOrder) {
  for (int i = 0; i < 4; ++i) host_.AddFile("/area/P" + std::to_string(i) + ".ZIP", "PK");
  auto list = [] {
    auto index = std::make_shared<int>(0);
    return PathList{[index](std::string* path) {
      if (*index == 4) return false;
      *path = "/area/P" + std::to_string((*index)++) + ".ZIP";
      return true;
    }};
  };
  {
    ReadAhead warm(host_, list(), 2);
    warm.HandedOn();
    EXPECT_FALSE(warm.reading());
  }
  EXPECT_TRUE(host_.Asked().empty());
  ReadAhead ahead(host_, list(), 2);
  ahead.HandedOn();  // P0, read while the cache looked warm
  host_.cold = true;
  ahead.HandedOn();  // P1: the reader starts after the two handed on
  EXPECT_EQ(host_.AwaitAsked(2), (std::vector<std::string>{"/area/P2.ZIP", "/area/P3.ZIP"}));
}

// A reader that has filled its window waits for a quarter of it to come
// free before it asks for more: a run of archives for each wake-up, never
// further ahead than the window.
TEST_F(ReadAheadTest, AFullWindowIsRefilledByAQuarterAtATime) {
  for (int i = 0; i < 20; ++i) host_.AddFile("/area/P" + std::to_string(i) + ".ZIP", "PK");
  auto index = std::make_shared<int>(0);
  PathList list{[index](std::string* path) {
    if (*index == 20) return false;
    *path = "/area/P" + std::to_string((*index)++) + ".ZIP";
    return true;
  }};
  host_.cold = true;
  ReadAhead ahead(host_, std::move(list), 8);
  EXPECT_EQ(host_.AwaitAsked(8).size(), 8u);
  ahead.HandedOn();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host_.Asked().size(), 8u);  // one free place is not yet a quarter
  ahead.HandedOn();
  const std::vector<std::string> asked = host_.AwaitAsked(10);
  ASSERT_EQ(asked.size(), 10u);
  EXPECT_EQ(asked.back(), "/area/P9.ZIP");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(host_.Asked().size(), 10u);  // two handed on, eight ahead of them
}

// Large archives: no more than the bytes the window may hold are asked for
// ahead of the walk, and once they are, a quarter of them handed on makes
// room again; an archive larger than them all is asked for alone.
TEST_F(ReadAheadTest, TheWindowHoldsNoMoreThanItsBytes) {
  const int64_t sizes[] = {30, 30, 30, 10, 10, 10, 10, 200, 10, 10};
  auto index = std::make_shared<int>(0);
  for (int i = 0; i < 10; ++i) {
    host_.AddFile("/area/L" + std::to_string(i) + ".ZIP", std::string(sizes[i], 'x'));
  }
  PathList list{[index](std::string* path) {
    if (*index == 10) return false;
    *path = "/area/L" + std::to_string((*index)++) + ".ZIP";
    return true;
  }};
  host_.cold = true;
  ReadAhead ahead(host_, std::move(list), 8, 100);
  auto settled = [&](size_t count) {
    host_.AwaitAsked(count);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return host_.Asked().size();
  };
  EXPECT_EQ(settled(4), 4u);  // 30 + 30 + 30 + 10: the bound
  ahead.HandedOn();           // 70 left, within three quarters of it
  EXPECT_EQ(settled(7), 7u);  // 70 + 10 + 10 + 10
  ahead.HandedOn();
  ahead.HandedOn();  // 40 left: L7's 200 comes, alone over the bound
  EXPECT_EQ(settled(8), 8u);
  for (int i = 0; i < 4; ++i) ahead.HandedOn();  // up to L7
  EXPECT_EQ(settled(8), 8u);
  ahead.HandedOn();  // L7 handed on
  EXPECT_EQ(settled(10), 10u);
}

// The walk's own reading: an area given without its trailing separator is
// that directory, and the rule of dashes under a DIR file's column titles is
// no entry, so it takes no place among the archives read ahead.
TEST_F(ReadAheadTest, AnAreaWithoutSeparatorAndAHeaderRule) {
  host_.AddFile("/pcb/DIR2",
                "Name           Size      Date    Description\r\n"
                "------------ --------  --------  -----\r\n" +
                    Entry("A.ZIP") + Entry("B.ZIP"));
  host_.cold = true;
  ReadAhead ahead(host_, "/pcb/DIR2", "/area", lines_(), 2);
  EXPECT_EQ(host_.AwaitAsked(2), (std::vector<std::string>{"/area/A.ZIP", "/area/b.zip"}));
}

// A list of DIR files: records of 8 bytes, "DIRFILE" and an area digit; a
// record starting with '-' ends the list.
bool AreaOfTestRecord(std::string_view record, std::string* dir_file, std::string* area) {
  if (record[0] == '-') return false;
  *dir_file = "/pcb/" + std::string(record.substr(0, 4));
  *area = "/area" + std::string(record.substr(4, 1)) + "/";
  return true;
}

TEST_F(ReadAheadTest, AListIsReadAheadAcrossItsDirFilesAndStopsWhereItsWalkStops) {
  host_.AddFile("/pcb/DIRA", Entry("X.ZIP") + Entry("Y.ZIP"));
  host_.AddFile("/pcb/DIRB", Entry("Z.ZIP"));
  host_.AddFile("/pcb/LIST",
                std::string("DIRA1   ") + "NONE1   " + "DIRB2   " + "--------" + "DIRA1   ");
  for (const char* path : {"/area1/X.ZIP", "/area1/y.zip", "/area2/Z.ZIP"}) {
    host_.AddFile(path, "PK");
  }
  host_.cold = true;
  ReadAhead ahead(host_, AreaList{"/pcb/LIST", 8, AreaOfTestRecord}, lines_(), 2);
  // A DIR file that cannot be opened lists nothing: the window of two spans
  // the first DIR file only.
  EXPECT_EQ(host_.AwaitAsked(2), (std::vector<std::string>{"/area1/X.ZIP", "/area1/y.zip"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(host_.Asked().size(), 2u);
  ahead.HandedOn();  // X.ZIP: the next DIR file's first archive is in the window
  EXPECT_EQ(host_.AwaitAsked(3),
            (std::vector<std::string>{"/area1/X.ZIP", "/area1/y.zip", "/area2/Z.ZIP"}));
  ahead.HandedOn();
  ahead.HandedOn();
  // The record after the end is never read ahead.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(host_.Asked().size(), 3u);
}

// A reader thread that cannot start (the process limit reached) is no
// error: the walk goes on without it and asks for none again.
TEST_F(ReadAheadTest, AReaderThatCannotStartIsGoneWithout) {
  host_.no_threads = true;
  {
    ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 2);
    host_.cold = true;
    for (int i = 0; i < 6; ++i) ahead.HandedOn();
    EXPECT_FALSE(ahead.reading());
    EXPECT_EQ(host_.thread_starts, 1);
  }
  EXPECT_TRUE(host_.Asked().empty());
}

// The reader is the host's thread, which takes no signal; it reads the DIR
// file in fgets's lines, the CRs dropped, up to the Ctrl-Z.
TEST_F(ReadAheadTest, TheReaderIsTheHostsThreadAndReadsTheWalksLines) {
  host_.cold = true;
  {
    ReadAhead ahead(host_, "/pcb/DIR1", "/area/", lines_(), 8);
    ASSERT_TRUE(ahead.reading());
    EXPECT_EQ(host_.thread_starts, 1);
    EXPECT_EQ(host_.AwaitAsked(5).size(), 5u);
  }  // joined: the reader has read to the Ctrl-Z
  auto text = [](std::string line) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    return line;
  };
  EXPECT_EQ(*lines_.seen,
            (std::vector<std::string>{"   Header line\n", text(Entry("A.ZIP")),
                                      text(Entry("B.ZIP")), std::string(31, ' ') + "| more text\n",
                                      text(Entry("GONE.ZIP")), text(Entry("C.ZIP")),
                                      text(Entry("D.ZIP")), text(Entry("E.ZIP")), ""}));
}

}  // namespace
}  // namespace dos
