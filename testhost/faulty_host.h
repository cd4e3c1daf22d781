// A host that forwards to another and makes chosen calls fail, for tests of
// the paths that handle host errors. Counting starts when a fault is armed:
// FailNth(kWrite, 2) fails the second write from then on, once.
#ifndef TESTHOST_FAULTY_HOST_H_
#define TESTHOST_FAULTY_HOST_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "testhost/forwarding_host.h"

namespace dos {

class FaultyHost : public ForwardingHost {
 public:
  // Kinds of calls. Open counts Open, CreateTempFile and CreateUnnamed;
  // Rename counts Rename and HostFile::LinkAs; Size counts HostFile::Size;
  // the others count the call of the same name.
  enum Op {
    kOpen,
    kRead,
    kWrite,
    kSeek,
    kTruncate,
    kGetTime,
    kSetTime,
    kClose,
    kListDir,
    kStat,
    kSize,
    kRename,
    kRemove,
    kLock,
    kSync,  // Sync, SyncData, SyncFileSystem and SyncDir
    kOpCount
  };

  // Forwards to `base`, which must outlive this host and its files.
  explicit FaultyHost(Host* base);

  // The n-th call of `op` from now (1-based) fails; n <= 0 disarms.
  void FailNth(Op op, int n);
  // Every call of `op` from the n-th one on fails.
  void FailFrom(Op op, int n);
  // The n-th write from now writes only its first `bytes` bytes (a short
  // write, reported as such).
  void ShortWriteNth(int n, int64_t bytes);
  // Disarms every fault; the counters stay.
  void Disarm();
  // Calls of `op` since construction or the last ResetCounts.
  int Calls(Op op) const { return calls_[op]; }
  void ResetCounts();
  // Faults that have fired since construction.
  int faults_fired() const { return faults_fired_; }

  // Counts a call of `op` and tells whether it must fail (used by the files
  // this host returns).
  bool ShouldFail(Op op);
  // The byte limit for the write being made, or -1 for none.
  int64_t WriteLimit();

  // The calls that can fail; every other call is forwarded unchanged.
  std::unique_ptr<HostFile> Open(const std::string& path, HostOpenMode mode,
                                 std::string* error) override;
  bool Stat(const std::string& path, HostFileInfo* info) override;
  bool ListDir(const std::string& path, std::vector<HostDirEntry>* entries) override;
  bool ListNames(const std::string& path, std::vector<std::string>* names) override;
  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override;  // a kListDir
  bool VisitEntries(
      const std::string& path,
      const std::function<void(std::string_view, HostEntryKind)>& visit) override;  // a kListDir
  bool DirTime(const std::string& path, HostTime* mtime) override;                  // a kStat
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool SyncDir(const std::string& path) override;
  std::unique_ptr<HostFile> CreateTempFile() override;
  std::unique_ptr<HostFile> CreateUnnamed(const std::string& dir, std::string* error) override;

 private:
  struct Arm {
    int countdown = 0;  // calls left until the one that fails; 0 idle
    bool from = false;  // once reached, every later call fails too
    bool firing = false;
  };

  std::array<int, kOpCount> calls_{};
  std::array<Arm, kOpCount> arms_{};
  int short_write_countdown_ = 0;
  int64_t short_write_bytes_ = 0;
  int faults_fired_ = 0;
};

}  // namespace dos

#endif  // TESTHOST_FAULTY_HOST_H_
