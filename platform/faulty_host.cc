/*
 * Wraps a host so that chosen operations fail on demand while the rest pass through to the base. A
 * fault is armed by operation and call number; the faultable calls ask ShouldFail first, which
 * counts the call and decides. Files from Open and CreateTempFile are wrapped in FaultyFile, which
 * asks the same host, so counts run across its files together rather than per file. The
 * environment, clock, terminal and standard stream calls forward without a fault check.
 */
#include "platform/faulty_host.h"

#include <algorithm>

namespace dos {
namespace {

constexpr char kInjected[] = "Injected fault";

class FaultyFile : public HostFile {
 public:
  FaultyFile(std::unique_ptr<HostFile> base, FaultyHost* host)
      : base_(std::move(base)), host_(host) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (host_->ShouldFail(FaultyHost::kRead)) return Fail();
    return Forward(base_->Read(buffer, count));
  }

  int64_t Write(const void* buffer, int64_t count) override {
    if (host_->ShouldFail(FaultyHost::kWrite)) return Fail();
    // Asked only when the write isn't failing outright, so an injected failure uses up no step of
    // the short-write countdown.
    int64_t limit = host_->WriteLimit();
    // The base gets only the first `limit` bytes and its result is returned, so the caller sees a
    // partial count, not an error.
    if (limit >= 0) count = std::min(count, limit);
    return Forward(base_->Write(buffer, count));
  }

  int64_t Seek(int64_t offset, int whence) override {
    if (host_->ShouldFail(FaultyHost::kSeek)) return Fail();
    return Forward(base_->Seek(offset, whence));
  }

  bool Truncate(int64_t length) override {
    // Fail() returns -1, so the comparison yields false while the error text is still recorded.
    if (host_->ShouldFail(FaultyHost::kTruncate)) return Fail() == 0;
    return Forward(base_->Truncate(length) ? 0 : -1) == 0;
  }

  int64_t Size() override {
    if (host_->ShouldFail(FaultyHost::kSize)) return Fail();
    return Forward(base_->Size());
  }

  bool GetTime(HostTime* mtime) override {
    if (host_->ShouldFail(FaultyHost::kGetTime)) return Fail() == 0;
    return Forward(base_->GetTime(mtime) ? 0 : -1) == 0;
  }

  bool SetTime(const HostTime& mtime) override {
    if (host_->ShouldFail(FaultyHost::kSetTime)) return Fail() == 0;
    return Forward(base_->SetTime(mtime) ? 0 : -1) == 0;
  }

  // A failed close still releases the file, as close(2) does.
  bool Close() override {
    bool fail = host_->ShouldFail(FaultyHost::kClose);
    bool closed = base_->Close();
    // Tested after the base has closed; when both fail, the injected text is the one reported.
    if (fail) return Fail() == 0;
    return Forward(closed ? 0 : -1) == 0;
  }

  std::string error() const override { return error_; }

 private:
  int64_t Fail() {
    error_ = kInjected;
    return -1;
  }
  int64_t Forward(int64_t result) {
    // Success leaves earlier text in place, so error() tells of the last failure, not the last
    // call.
    if (result < 0) error_ = base_->error();
    return result;
  }

  std::unique_ptr<HostFile> base_;
  // Borrowed: the host must outlive the use of its files.
  FaultyHost* host_;
  std::string error_;
};

}  // namespace

FaultyHost::FaultyHost(Host* base) : base_(base) {}

// Replaces the operation's earlier arm. n counts calls from now on, whatever calls_ holds, and
// zero or less disarms the operation.
void FaultyHost::FailNth(Op op, int n) { arms_[op] = Arm{n > 0 ? n : 0, false, false}; }

void FaultyHost::FailFrom(Op op, int n) { arms_[op] = Arm{n > 0 ? n : 0, n > 0, false}; }

void FaultyHost::ShortWriteNth(int n, int64_t bytes) {
  short_write_countdown_ = n > 0 ? n : 0;
  short_write_bytes_ = bytes < 0 ? 0 : bytes;
}

void FaultyHost::Disarm() {
  arms_ = {};
  short_write_countdown_ = 0;
}

// Clears the call counts only; armed countdowns run on.
void FaultyHost::ResetCounts() { calls_ = {}; }

bool FaultyHost::ShouldFail(Op op) {
  ++calls_[op];
  Arm& arm = arms_[op];
  if (arm.firing) {
    ++faults_fired_;
    return true;
  }
  if (arm.countdown == 0) return false;
  // With n = 2 the first call takes the countdown to 1 and passes, the second takes it to 0 and
  // fails. After FailFrom, firing is then set, so later calls fail too until the operation is
  // re-armed or Disarm runs.
  if (--arm.countdown != 0) return false;
  arm.firing = arm.from;
  ++faults_fired_;
  return true;
}

// Returns -1 for no limit, because 0 is a real one: a write that takes nothing.
int64_t FaultyHost::WriteLimit() {
  if (short_write_countdown_ == 0) return -1;
  if (--short_write_countdown_ != 0) return -1;
  ++faults_fired_;
  return short_write_bytes_;
}

std::unique_ptr<HostFile> FaultyHost::Open(const std::string& path, HostOpenMode mode,
                                           std::string* error) {
  if (ShouldFail(kOpen)) {
    if (error != nullptr) *error = kInjected;
    return nullptr;
  }
  std::unique_ptr<HostFile> file = base_->Open(path, mode, error);
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), this);
}

bool FaultyHost::Stat(const std::string& path, HostFileInfo* info) {
  if (ShouldFail(kStat)) return false;
  return base_->Stat(path, info);
}

bool FaultyHost::ListDir(const std::string& path, std::vector<HostDirEntry>* entries) {
  if (ShouldFail(kListDir)) return false;
  return base_->ListDir(path, entries);
}

bool FaultyHost::ListNames(const std::string& path, std::vector<std::string>* names) {
  // Shares one count and one arm with ListDir.
  if (ShouldFail(kListDir)) return false;
  return base_->ListNames(path, names);
}

bool FaultyHost::Rename(const std::string& from, const std::string& to) {
  if (ShouldFail(kRename)) return false;
  return base_->Rename(from, to);
}

bool FaultyHost::Remove(const std::string& path) {
  if (ShouldFail(kRemove)) return false;
  return base_->Remove(path);
}

std::unique_ptr<HostFile> FaultyHost::CreateTempFile() {
  // Counts as an open, so temporary files and Open use up the same countdown.
  if (ShouldFail(kOpen)) return nullptr;
  std::unique_ptr<HostFile> file = base_->CreateTempFile();
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), this);
}

std::optional<std::string> FaultyHost::GetEnv(const std::string& name) {
  return base_->GetEnv(name);
}
HostTime FaultyHost::Now() { return base_->Now(); }
double FaultyHost::MonotonicSeconds() { return base_->MonotonicSeconds(); }
std::tm FaultyHost::LocalTime(int64_t sec) { return base_->LocalTime(sec); }
int64_t FaultyHost::FromLocalTime(const std::tm& local) { return base_->FromLocalTime(local); }
void FaultyHost::Sleep(unsigned seconds) { base_->Sleep(seconds); }
bool FaultyHost::StdoutIsTerminal() { return base_->StdoutIsTerminal(); }
bool FaultyHost::StdinIsTerminal() { return base_->StdinIsTerminal(); }
void FaultyHost::WriteStdout(std::string_view bytes) { base_->WriteStdout(bytes); }
int64_t FaultyHost::ReadStdin(char* buffer, int64_t count) {
  return base_->ReadStdin(buffer, count);
}

}  // namespace dos
