/*
 * Counts calls by kind and makes armed ones fail, on the host and on the files it hands out. An
 * override that can fail asks ShouldFail first and normally reaches the inner object only if told
 * to go on. Opened files come back wrapped in FaultyFile, which asks the same host, so one set of
 * counters and arms covers all files together. A count therefore depends on the order of calls
 * across files, not within one.
 */
#include "testhost/faulty_host.h"

#include <algorithm>

namespace dos {
namespace {

constexpr char kInjected[] = "Injected fault";

// Keeps a plain pointer to the host that made it, so that host must outlive the file. Restat,
// Identity and MaySetTime are not overridden here, so they are neither counted nor failed.
class FaultyFile : public ForwardingFile {
 public:
  FaultyFile(std::unique_ptr<HostFile> base, FaultyHost* host)
      : ForwardingFile(std::move(base)), host_(host) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (host_->ShouldFail(FaultyHost::kRead)) return Fail();
    return Forward(inner().Read(buffer, count));
  }

  int64_t Write(const void* buffer, int64_t count) override {
    // A write that fails here returns before WriteLimit, so it does not use up the short-write
    // countdown. With FailNth(kWrite, 1) and ShortWriteNth(1, 4) armed, the first write fails and
    // the second is cut to 4 bytes.
    if (host_->ShouldFail(FaultyHost::kWrite)) return Fail();
    int64_t limit = host_->WriteLimit();
    // A limit of 0 is a real limit and passes on an empty write; only a negative one means no
    // limit. A limit above `count` changes nothing, though it still counts as a fired fault.
    if (limit >= 0) count = std::min(count, limit);
    return Forward(inner().Write(buffer, count));
  }

  int64_t Seek(int64_t offset, int whence) override {
    if (host_->ShouldFail(FaultyHost::kSeek)) return Fail();
    return Forward(inner().Seek(offset, whence));
  }

  bool Truncate(int64_t length) override {
    // Fail returns -1, so the comparison gives false and the error text is set on the way. The
    // other bool calls use the same form.
    if (host_->ShouldFail(FaultyHost::kTruncate)) return Fail() == 0;
    return Forward(inner().Truncate(length) ? 0 : -1) == 0;
  }

  int64_t Size() override {
    if (host_->ShouldFail(FaultyHost::kSize)) return Fail();
    return Forward(inner().Size());
  }

  bool GetTime(HostTime* mtime) override {
    if (host_->ShouldFail(FaultyHost::kGetTime)) return Fail() == 0;
    return Forward(inner().GetTime(mtime) ? 0 : -1) == 0;
  }

  bool SetTime(const HostTime& mtime) override {
    if (host_->ShouldFail(FaultyHost::kSetTime)) return Fail() == 0;
    return Forward(inner().SetTime(mtime) ? 0 : -1) == 0;
  }

  HostLock Lock(double wait_seconds) override {
    if (host_->ShouldFail(FaultyHost::kLock)) {
      Fail();
      return HostLock::kFailed;
    }
    HostLock result = inner().Lock(wait_seconds);
    // Only kFailed copies the inner error; any other result is returned with error_ left as it
    // was.
    if (result == HostLock::kFailed) Forward(-1);
    return result;
  }

  bool Sync() override {
    if (host_->ShouldFail(FaultyHost::kSync)) return Fail() == 0;
    return Forward(inner().Sync() ? 0 : -1) == 0;
  }

  bool SyncData() override {
    if (host_->ShouldFail(FaultyHost::kSync)) return Fail() == 0;
    return Forward(inner().SyncData() ? 0 : -1) == 0;
  }

  bool SyncFileSystem() override {
    if (host_->ShouldFail(FaultyHost::kSync)) return Fail() == 0;
    return Forward(inner().SyncFileSystem() ? 0 : -1) == 0;
  }

  bool LinkAs(const std::string& path) override {
    if (host_->ShouldFail(FaultyHost::kRename)) return Fail() == 0;
    return Forward(inner().LinkAs(path) ? 0 : -1) == 0;
  }

  // No view: every change goes through Write, where the faults are.
  char* MapStart(int64_t /*length*/) override { return nullptr; }

  // A failed close still releases the file, as close(2) does.
  bool Close() override {
    bool fail = host_->ShouldFail(FaultyHost::kClose);
    // The inner file is closed even when a fault is due, so an injected failure changes only what
    // the caller is told.
    bool closed = inner().Close();
    if (fail) return Fail() == 0;
    return Forward(closed ? 0 : -1) == 0;
  }

  // Text of the last failure that went through Fail or Forward; a later success does not clear it.
  std::string error() const override { return error_; }

 private:
  int64_t Fail() {
    error_ = kInjected;
    return -1;
  }
  // Copies the inner error on a negative result, because error() here answers from error_ and not
  // from the inner file. Bool calls are mapped to 0 or -1 to share this path.
  int64_t Forward(int64_t result) {
    if (result < 0) error_ = inner().error();
    return result;
  }

  FaultyHost* host_;
  std::string error_;
};

}  // namespace

FaultyHost::FaultyHost(Host* base) : ForwardingHost(base) {}

// Replaces whatever was armed for `op`, including a FailFrom that is already firing.
void FaultyHost::FailNth(Op op, int n) { arms_[op] = Arm{n > 0 ? n : 0, false, false}; }

void FaultyHost::FailFrom(Op op, int n) { arms_[op] = Arm{n > 0 ? n : 0, n > 0, false}; }

// Negative `bytes` becomes 0, since WriteLimit uses -1 for no limit. Only one short write can be
// armed at a time.
void FaultyHost::ShortWriteNth(int n, int64_t bytes) {
  short_write_countdown_ = n > 0 ? n : 0;
  short_write_bytes_ = bytes < 0 ? 0 : bytes;
}

void FaultyHost::Disarm() {
  arms_ = {};
  // The byte limit may stay, as it is not read while the countdown is 0.
  short_write_countdown_ = 0;
}

void FaultyHost::ResetCounts() { calls_ = {}; }

// After FailNth(kRead, 2) the first read takes countdown from 2 to 1 and passes, the second takes
// it to 0 and fails, and the third finds 0 and passes. After FailFrom the second read also sets
// `firing`, so later reads fail without a countdown.
bool FaultyHost::ShouldFail(Op op) {
  ++calls_[op];
  Arm& arm = arms_[op];
  if (arm.firing) {
    ++faults_fired_;
    return true;
  }
  if (arm.countdown == 0) return false;
  if (--arm.countdown != 0) return false;
  arm.firing = arm.from;
  ++faults_fired_;
  return true;
}

int64_t FaultyHost::WriteLimit() {
  if (short_write_countdown_ == 0) return -1;
  if (--short_write_countdown_ != 0) return -1;
  ++faults_fired_;
  return short_write_bytes_;
}

std::unique_ptr<HostFile> FaultyHost::Open(const std::string& path, HostOpenMode mode,
                                           std::string* error) {
  // The inner host is not asked on an injected failure, so nothing is opened or created.
  if (ShouldFail(kOpen)) {
    if (error != nullptr) *error = kInjected;
    return nullptr;
  }
  std::unique_ptr<HostFile> file = inner().Open(path, mode, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), this);
}

bool FaultyHost::Stat(const std::string& path, HostFileInfo* info) {
  if (ShouldFail(kStat)) return false;
  return inner().Stat(path, info);
}

bool FaultyHost::ListDir(const std::string& path, std::vector<HostDirEntry>* entries) {
  if (ShouldFail(kListDir)) return false;
  return inner().ListDir(path, entries);
}

// Shares one countdown with ListDir and the Visit calls: after FailNth(kListDir, 2), a ListDir
// followed by a ListNames fails the ListNames.
bool FaultyHost::ListNames(const std::string& path, std::vector<std::string>* names) {
  if (ShouldFail(kListDir)) return false;
  return inner().ListNames(path, names);
}

bool FaultyHost::VisitNames(const std::string& path,
                            const std::function<void(std::string_view)>& visit) {
  // On an injected failure `visit` is never called, so there is no partial listing.
  if (ShouldFail(kListDir)) return false;
  return inner().VisitNames(path, visit);
}

bool FaultyHost::VisitEntries(const std::string& path,
                              const std::function<void(std::string_view, HostEntryKind)>& visit) {
  if (ShouldFail(kListDir)) return false;
  return inner().VisitEntries(path, visit);
}

bool FaultyHost::DirTime(const std::string& path, HostTime* mtime) {
  if (ShouldFail(kStat)) return false;
  return inner().DirTime(path, mtime);
}

bool FaultyHost::Rename(const std::string& from, const std::string& to) {
  // Fails before anything moves, so both names stay as they were.
  if (ShouldFail(kRename)) return false;
  return inner().Rename(from, to);
}

bool FaultyHost::Remove(const std::string& path) {
  if (ShouldFail(kRemove)) return false;
  return inner().Remove(path);
}

bool FaultyHost::SyncDir(const std::string& path) {
  if (ShouldFail(kSync)) return false;
  return inner().SyncDir(path);
}

std::unique_ptr<HostFile> FaultyHost::CreateUnnamed(const std::string& dir, std::string* error) {
  if (ShouldFail(kOpen)) {
    if (error != nullptr) *error = kInjected;
    return nullptr;
  }
  std::unique_ptr<HostFile> file = inner().CreateUnnamed(dir, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), this);
}

std::unique_ptr<HostFile> FaultyHost::CreateTempFile() {
  // There is no error parameter here, so the null result is the only sign of the fault.
  if (ShouldFail(kOpen)) return nullptr;
  std::unique_ptr<HostFile> file = inner().CreateTempFile();
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), this);
}

}  // namespace dos
