// The memory host's record of one file, shared by its own files and its
// crash model; nothing outside the memory host uses it.
#ifndef TESTHOST_MEMORY_HOST_DATA_H_
#define TESTHOST_MEMORY_HOST_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "testhost/memory_host.h"

namespace dos {

struct MemoryHost::FileData {
  std::string bytes;
  HostTime mtime;
  bool writable = true;
  bool regular = true;  // false: a FIFO, device or socket
  bool time_settable = true;
  uint64_t inode = 0;
  std::string untrusted;                  // why it is not the user's own private file
  HostTime changed;                       // the last change of any kind
  const HostFile* lock_holder = nullptr;  // the handle holding the lock

  // The crash model: the state last synced and the changes since, in order.
  struct Change {
    enum Kind { kWrite, kCut, kTime } kind = kWrite;
    int64_t offset = 0;  // kWrite: where `bytes` go
    std::string bytes;   // kWrite
    int64_t length = 0;  // kCut: the new length
    HostTime mtime;      // the time stamp the change leaves
  };
  bool tracked = false;  // the crash model is on for this file
  std::string synced_bytes;
  HostTime synced_mtime;
  std::vector<Change> unsynced;
  // MapStart's memory: its length (0: none) and its bytes as the changes
  // left them, so that stores into it show as a difference.
  int64_t mapped = 0;
  std::string shadow;

  // Notes `change`, already made to `bytes` and `mtime`, when tracked.
  void Track(Change change) {
    if (!tracked) return;
    unsynced.push_back(std::move(change));
    if (mapped > 0) shadow = bytes.substr(0, static_cast<size_t>(mapped));
  }
};

}  // namespace dos

#endif  // TESTHOST_MEMORY_HOST_DATA_H_
