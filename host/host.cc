/*
 * Supplies the fallback behaviour of Host and HostFile for hosts that don't override it. Some
 * fallbacks are built on other virtual calls, so overriding a lower one also serves those above:
 * VisitEntries asks VisitNames, which asks ListNames, which asks ListDir. Others give a fixed
 * answer, such as success for a sync or a refusal for mapping and linking. Serial numbers come
 * from one counter shared by the whole process.
 */
#include "host/host.h"

#include <atomic>
#include <utility>

#include "host/signal_free_thread.h"

namespace dos {
namespace {

std::atomic<uint64_t> last_serial{0};

}  // namespace

// fetch_add returns the old value, so the first host gets 1 and 0 is not handed out at the start.
// Relaxed order is enough, as only uniqueness matters.
uint64_t Host::NextSerial() { return last_serial.fetch_add(1, std::memory_order_relaxed) + 1; }

bool HostFile::Restat(int64_t* size, HostTime* mtime) {
  *size = Size();
  // A negative size skips GetTime; *size has been overwritten even when the result is false.
  return *size >= 0 && GetTime(mtime);
}

bool Host::ListNames(const std::string& path, std::vector<std::string>* names) {
  std::vector<HostDirEntry> entries;
  names->clear();
  if (!ListDir(path, &entries)) return false;
  for (HostDirEntry& entry : entries) names->push_back(std::move(entry.name));
  return true;
}

bool Host::VisitEntries(const std::string& path,
                        const std::function<void(std::string_view, HostEntryKind)>& visit) {
  return VisitNames(path,
                    [&visit](std::string_view name) { visit(name, HostEntryKind::kUnknown); });
}

bool Host::VisitNames(const std::string& path, const std::function<void(std::string_view)>& visit) {
  std::vector<std::string> names;
  if (!ListNames(path, &names)) return false;
  for (const std::string& name : names) visit(name);
  return true;
}

bool Host::DirTime(const std::string& path, HostTime* mtime) {
  HostFileInfo info;
  // On failure *mtime keeps its old value.
  if (!Stat(path, &info) || !info.is_dir) return false;
  *mtime = info.mtime;
  return true;
}

std::unique_ptr<HostFile> Host::OpenLocked(const std::string& path, double wait_seconds,
                                           HostLock* lock, std::string* error) {
  std::unique_ptr<HostFile> file = Open(path, HostOpenMode::kReadWrite, error);
  if (file == nullptr) return nullptr;
  *lock = file->Lock(wait_seconds);
  // Returning null destroys the handle just opened. The error text isn't set here, so callers tell
  // this case by *lock, which is written only after a successful open.
  if (*lock == HostLock::kBusy) return nullptr;
  return file;
}

HostLock HostFile::Lock(double /*wait_seconds*/) { return HostLock::kLocked; }

bool HostFile::Identity(HostFileId* /*id*/, HostTime* /*changed*/) { return false; }

char* HostFile::MapStart(int64_t /*length*/) { return nullptr; }

bool HostFile::Sync() { return true; }

bool HostFile::SyncData() { return true; }

// A virtual call, so a file that overrides Sync alone gets its own version here too.
bool HostFile::SyncFileSystem() { return Sync(); }

void Host::CloseAll(std::vector<std::unique_ptr<HostFile>>& files) {
  for (std::unique_ptr<HostFile>& file : files) file->Close();
  files.clear();
}

bool HostFile::LinkAs(const std::string& /*path*/) { return false; }

std::unique_ptr<HostFile> Host::CreateUnnamed(const std::string& /*dir*/, std::string* error) {
  if (error != nullptr) *error = "Operation not supported";
  return nullptr;
}

bool Host::Names(const std::string& /*path*/, const HostFileId& /*id*/) { return false; }

bool Host::PrivateDir(const std::string& /*path*/, std::string* /*why*/) { return true; }

bool Host::StartThread(std::thread* thread, std::function<void()> body) {
  return StartWithoutSignals([&] { return StartStdThread(thread, std::move(body)); });
}

bool Host::MakeDir(const std::string& /*path*/) { return false; }

bool Host::SyncDir(const std::string& /*path*/) { return true; }

std::string Host::CurrentDirectory() { return ""; }

int64_t Host::ProcessId() { return 0; }

void Host::InstallStopHandlers() {}

int Host::StopSignal() { return 0; }

}  // namespace dos
