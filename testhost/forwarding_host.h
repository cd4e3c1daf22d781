// A host and a host file that pass every call on to an inner one. Hosts that
// change a few calls (fault injection, scripted input) derive from these and
// override only those calls; a call added to Host or HostFile is forwarded
// here once and reaches every such host unchanged.
#ifndef TESTHOST_FORWARDING_HOST_H_
#define TESTHOST_FORWARDING_HOST_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/host.h"

namespace dos {

// Base for file wrappers. Each method makes the same call on the inner file and returns its result
// as is, so a derived class overrides just what it changes and reaches the real file through
// inner(). Calls the inner file makes on itself do not come back through the wrapper, so
// overriding one method does not affect another that the inner file builds on it.
class ForwardingFile : public HostFile {
 public:
  // Owns `inner`, which must not be null.
  explicit ForwardingFile(std::unique_ptr<HostFile> inner) : inner_(std::move(inner)) {}

  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_->Write(buffer, count); }
  int64_t Seek(int64_t offset, int whence) override { return inner_->Seek(offset, whence); }
  bool Truncate(int64_t length) override { return inner_->Truncate(length); }
  int64_t Size() override { return inner_->Size(); }
  bool GetTime(HostTime* mtime) override { return inner_->GetTime(mtime); }
  bool SetTime(const HostTime& mtime) override { return inner_->SetTime(mtime); }
  bool MaySetTime() override { return inner_->MaySetTime(); }
  // Returns size and time in one call without going through Size or GetTime here, so a wrapper
  // that changes those two must override this as well.
  bool Restat(int64_t* size, HostTime* mtime) override { return inner_->Restat(size, mtime); }
  HostLock Lock(double wait_seconds) override { return inner_->Lock(wait_seconds); }
  bool Identity(HostFileId* id, HostTime* changed) override {
    return inner_->Identity(id, changed);
  }
  // Hands out the inner file's own view. A wrapper that must see every change in Write has to
  // override this, as changes made through the view do not pass through Write.
  char* MapStart(int64_t length) override { return inner_->MapStart(length); }
  bool Sync() override { return inner_->Sync(); }
  bool SyncData() override { return inner_->SyncData(); }
  bool SyncFileSystem() override { return inner_->SyncFileSystem(); }
  bool LinkAs(const std::string& path) override { return inner_->LinkAs(path); }
  // Closes the inner file but keeps the object, so error() can still be asked afterwards; the
  // object goes away with the wrapper.
  bool Close() override { return inner_->Close(); }
  // A derived class that fails a call without asking the inner file must override this too, or the
  // caller gets the inner file's text, which knows nothing of that failure.
  std::string error() const override { return inner_->error(); }

 protected:
  // Gives access without giving up ownership; the reference is good as long as the wrapper lives.
  HostFile& inner() { return *inner_; }
  const HostFile& inner() const { return *inner_; }

 private:
  std::unique_ptr<HostFile> inner_;
};

// Base for host wrappers. Unlike ForwardingFile it does not own the inner object, so several
// wrappers can be stacked or share one host, provided the innermost is destroyed last.
class ForwardingHost : public Host {
 public:
  // Forwards to `inner`, which must outlive this host and its files.
  explicit ForwardingHost(Host* inner) : inner_(inner) {}

  std::unique_ptr<HostFile> Open(const std::string& path, HostOpenMode mode,
                                 std::string* error) override {
    // The file returned is the inner host's own, not a wrapper. A derived host that wants to
    // change file calls must wrap it here and likewise in CreateTempFile and CreateUnnamed, or
    // files from those calls escape it.
    return inner_->Open(path, mode, error);
  }
  bool Stat(const std::string& path, HostFileInfo* info) override {
    return inner_->Stat(path, info);
  }
  bool ListDir(const std::string& path, std::vector<HostDirEntry>* entries) override {
    return inner_->ListDir(path, entries);
  }
  bool ListNames(const std::string& path, std::vector<std::string>* names) override {
    return inner_->ListNames(path, names);
  }
  bool VisitNames(const std::string& path,
                  const std::function<void(std::string_view)>& visit) override {
    // The inner host calls `visit` directly, so a derived host that wants to filter names must
    // pass on a callback of its own.
    return inner_->VisitNames(path, visit);
  }
  bool VisitEntries(const std::string& path,
                    const std::function<void(std::string_view, HostEntryKind)>& visit) override {
    return inner_->VisitEntries(path, visit);
  }
  bool DirTime(const std::string& path, HostTime* mtime) override {
    return inner_->DirTime(path, mtime);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return inner_->Rename(from, to);
  }
  bool Remove(const std::string& path) override { return inner_->Remove(path); }
  bool ReadsWaitForStorage() override { return inner_->ReadsWaitForStorage(); }
  bool Prefetch(const std::string& path, int64_t* size) override {
    return inner_->Prefetch(path, size);
  }
  bool StartThread(std::thread* thread, std::function<void()> body) override {
    // `body` is taken by value and moved on, so its captured state is not copied again here.
    return inner_->StartThread(thread, std::move(body));
  }
  bool MakeDir(const std::string& path) override { return inner_->MakeDir(path); }
  bool SyncDir(const std::string& path) override { return inner_->SyncDir(path); }
  std::string CurrentDirectory() override { return inner_->CurrentDirectory(); }
  int64_t ProcessId() override { return inner_->ProcessId(); }
  int64_t OpenFileLimit() override { return inner_->OpenFileLimit(); }
  void ReserveFiles(int64_t count) override { inner_->ReserveFiles(count); }
  std::unique_ptr<HostFile> CreateTempFile() override { return inner_->CreateTempFile(); }
  std::unique_ptr<HostFile> CreateUnnamed(const std::string& dir, std::string* error) override {
    return inner_->CreateUnnamed(dir, error);
  }
  bool Names(const std::string& path, const HostFileId& id) override {
    return inner_->Names(path, id);
  }
  bool PrivateDir(const std::string& path, std::string* why) override {
    return inner_->PrivateDir(path, why);
  }
  std::optional<std::string> GetEnv(const std::string& name) override {
    return inner_->GetEnv(name);
  }
  // Now, MonotonicSeconds and Sleep all go to the same inner host, so its clock stays consistent.
  // A derived host that replaces one of them should consider the others.
  HostTime Now() override { return inner_->Now(); }
  double MonotonicSeconds() override { return inner_->MonotonicSeconds(); }
  std::tm LocalTime(int64_t sec) override { return inner_->LocalTime(sec); }
  int64_t FromLocalTime(const std::tm& local) override { return inner_->FromLocalTime(local); }
  void Sleep(unsigned seconds) override { inner_->Sleep(seconds); }
  bool StdoutIsTerminal() override { return inner_->StdoutIsTerminal(); }
  bool StdinIsTerminal() override { return inner_->StdinIsTerminal(); }
  void WriteStdout(std::string_view bytes) override { inner_->WriteStdout(bytes); }
  // Scripted input overrides this; StdinIsTerminal still answers for the inner host unless it is
  // overridden too.
  int64_t ReadStdin(char* buffer, int64_t count) override {
    return inner_->ReadStdin(buffer, count);
  }
  void InstallStopHandlers() override { inner_->InstallStopHandlers(); }
  // Asks the same host that InstallStopHandlers was passed to, so override the two together.
  int StopSignal() override { return inner_->StopSignal(); }

 protected:
  Host& inner() { return *inner_; }

 private:
  // Not owned and not checked for null; every call goes through it.
  Host* inner_;
};

}  // namespace dos

#endif  // TESTHOST_FORWARDING_HOST_H_
