// Reading ahead on a cold cache: while the program works on one archive of a
// DIR file, the archives listed after it are asked into the page cache, so
// that their reads do not wait for the disk one after another. Nothing of it
// is observable but the time: the archives are still opened, read and
// rewritten by the caller alone, in the order of the DIR file.
#ifndef PLATFORM_READ_AHEAD_H_
#define PLATFORM_READ_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host.h"

namespace dos {

// Archives asked for ahead of the one in hand.
constexpr uint64_t kArchivesAhead = 64;

// One walk of a DIR file. A reader thread starts as soon as the host says that
// its reads wait for the storage, at the start of the walk or after an entry
// (a warm cache never does, so there it costs no system call at all); it reads
// the DIR file on its own and asks for each listed archive (found in `area` as
// the walk finds it), keeping `ahead` archives before the walk.
class ReadAhead {
 public:
  ReadAhead(std::string dir_file, std::string area, uint64_t ahead = kArchivesAhead);
  ~ReadAhead();  // stops and joins the reader
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The walk handed one more entry on.
  void HandedOn();
  bool reading() const { return reader_.joinable(); }

 private:
  void Read();
  // Waits until the reader may ask for entry `index`; false when it is to stop.
  bool WaitForRoom(uint64_t index);

  Host& host_;
  const std::string dir_file_;
  const std::string area_;
  const uint64_t ahead_;
  std::atomic<uint64_t> handed_{0};
  std::atomic<bool> waiting_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable room_;
  std::thread reader_;
};

}  // namespace dos

#endif  // PLATFORM_READ_AHEAD_H_
