// Reading ahead on a cold cache: while the program works on one archive of a
// DIR file, the archives listed after it (in this DIR file and, for a list of
// DIR files, the next ones) are asked into the page cache, so that their reads
// do not wait for the disk one after another. Nothing of it is observable but
// the time: the archives are still opened, read and rewritten by the caller
// alone, in the order of the DIR files.
#ifndef DOS_READ_AHEAD_H_
#define DOS_READ_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host.h"

namespace dos {

// Archives asked for ahead of the one in hand: enough to span the commit of
// a group of archives, during which the disk answers reads late; and at
// most as many bytes of them.
constexpr uint64_t kArchivesAhead = 1024;
constexpr int64_t kBytesAhead = int64_t{64} << 20;

// A file of fixed-size records that names DIR files one after another:
// `area_of` gives the DIR file and the directory of its archives of a record,
// or false where the walk of the list stops. It may be called on any thread.
struct AreaList {
  std::string path;
  size_t record_size = 0;
  std::function<bool(std::string_view record, std::string* dir_file, std::string* area)> area_of;
};

// How the walk reads a DIR file: its lines as fgets takes them into a buffer
// of `line_size` bytes, and of each line the name of the archive it starts
// (the name the walk looks for in the area), or nothing for a line that
// starts none. `archive_of` is called on the reader thread only.
struct DirFileLines {
  size_t line_size = 0;
  std::function<std::optional<std::string>(const char* line)> archive_of;
};

// Host paths given one after another, in the order the walk hands them on:
// `next` puts the next one in `path`, or says false at the end. It is called
// on the reader thread only.
struct PathList {
  std::function<bool(std::string* path)> next;
};

// The walk of a DIR file, or of every DIR file of a list, or of the archives
// of a list of paths. A reader thread
// starts as soon as the host says that its reads wait for the storage, at the
// start of the walk or after an entry (a warm cache never does, so there it
// costs no system call at all); it reads the DIR files on its own and asks for
// each listed archive (found in its area as the walk finds it), keeping
// `ahead` archives, and no more than `bytes_ahead` bytes of them, before the
// walk, which counts its entries over all the DIR files.
class ReadAhead {
 public:
  // The reader asks `host` for the files and archives; `lines` says how a
  // DIR file's lines are read and which archive each names.
  ReadAhead(Host& host, std::string dir_file, std::string area, DirFileLines lines,
            uint64_t ahead = kArchivesAhead, int64_t bytes_ahead = kBytesAhead);
  ReadAhead(Host& host, AreaList list, DirFileLines lines, uint64_t ahead = kArchivesAhead,
            int64_t bytes_ahead = kBytesAhead);
  ReadAhead(Host& host, PathList paths, uint64_t ahead = kArchivesAhead,
            int64_t bytes_ahead = kBytesAhead);
  ~ReadAhead();  // stops and joins the reader
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The walk handed one more entry on.
  void HandedOn();
  bool reading() const { return reader_.joinable(); }

 private:
  void StartIfCold();
  void StartReader();
  void Read();
  // Asks for the archives of one DIR file, counting its entries on from
  // `index`; false when the reader is to stop.
  bool ReadDirFile(const std::string& dir_file, const std::string& area, uint64_t* index);
  // Waits until the reader may ask for entry `index`; false when it is to stop.
  bool WaitForRoom(uint64_t index);
  // Asks the host for entry `index` at `path`, and keeps its size in the
  // account of what is ahead; false when `path` is no regular file.
  bool Ask(uint64_t index, const std::string& path);
  // The bytes of the entries handed on leave the account.
  void ForgetHandedOn();

  Host& host_;
  const std::string dir_file_;
  const std::string area_;
  const AreaList list_;  // no list: the one DIR file above
  const DirFileLines lines_;
  const PathList paths_;  // given: these paths, and no DIR file
  const uint64_t ahead_;
  const int64_t bytes_ahead_;
  // The reader's account of what it asked for and the walk has not handed
  // on yet, oldest first, in a ring of room for the window.
  struct Asked {
    uint64_t index = 0;
    int64_t bytes = 0;
  };
  std::vector<Asked> asked_;
  size_t asked_first_ = 0;
  size_t asked_count_ = 0;
  int64_t bytes_asked_ = 0;
  std::atomic<uint64_t> handed_{0};
  std::atomic<bool> waiting_{false};
  // While the reader waits: the number handed on that gives it room again.
  std::atomic<uint64_t> resume_at_{0};
  std::atomic<bool> stop_{false};
  bool no_thread_ = false;  // a reader could not be started
  std::mutex mutex_;
  std::condition_variable room_;
  std::thread reader_;
};

}  // namespace dos

#endif  // DOS_READ_AHEAD_H_
