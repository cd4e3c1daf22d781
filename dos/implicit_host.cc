// Transitional: the DOS calls without a host, on the current host. Callers
// that are not yet given a host call these; each passes the same arguments,
// behind the current host, to the call that takes the host first. This file
// is the only one of the DOS runtime that asks for CurrentHost(), and goes
// once every caller passes its host.
#include "dos/dos_dir.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "dos/dos_signal.h"
#include "dos/dos_stream.h"
#include "dos/dos_time.h"
#include "host/host.h"

namespace dos {

// dos_io.h
int open(const char* path, int access) { return open(CurrentHost(), path, access); }
int _creat(const char* path, int attrib) { return _creat(CurrentHost(), path, attrib); }
int getftime(int handle, ftime* stamp) { return getftime(CurrentHost(), handle, stamp); }
int setftime(int handle, const ftime* stamp) { return setftime(CurrentHost(), handle, stamp); }
int openlocked(const char* path, double wait_seconds, bool* busy) {
  return openlocked(CurrentHost(), path, wait_seconds, busy);
}
int rename(const char* from, const char* to) { return rename(CurrentHost(), from, to); }
int unlink(const char* path) { return unlink(CurrentHost(), path); }
ftime PackTime(int64_t host_sec) { return PackTime(CurrentHost(), host_sec); }
int64_t UnpackTime(ftime stamp) { return UnpackTime(CurrentHost(), stamp); }

// dos_path.h
std::optional<std::string> ResolvePath(std::string_view path, bool for_create) {
  return ResolvePath(CurrentHost(), path, for_create);
}
std::optional<std::string> UnmappedDrive(std::string_view path) {
  return UnmappedDrive(CurrentHost(), path);
}
std::string HostPathOf(std::string_view path) { return HostPathOf(CurrentHost(), path); }
void LocationParts(std::string_view location, std::string* drive, std::string* dir) {
  LocationParts(CurrentHost(), location, drive, dir);
}
Folder::Folder(std::string_view location) : Folder(CurrentHost(), location) {}
std::optional<std::string> searchpath(std::string_view name) {
  return searchpath(CurrentHost(), name);
}
std::optional<std::string> SearchAlongPath(std::string_view name) {
  return SearchAlongPath(CurrentHost(), name);
}

// dos_stream.h
StreamPtr fopen(const char* path, const char* mode) { return fopen(CurrentHost(), path, mode); }
StreamPtr tmpfile() { return tmpfile(CurrentHost()); }

// dos_dir.h
int findfirst(const char* pattern, ffblk* block, int attrib, FindDetail detail) {
  return findfirst(CurrentHost(), pattern, block, attrib, detail);
}
uint16_t ffblk::ff_ftime() const { return ff_ftime(CurrentHost()); }
uint16_t ffblk::ff_fdate() const { return ff_fdate(CurrentHost()); }

// dos_time.h
void getdate(date* d) { getdate(CurrentHost(), d); }
void gettime(time* t) { gettime(CurrentHost(), t); }

// dos_signal.h
void InstallStopHandlers() { InstallStopHandlers(CurrentHost()); }
int StopSignal() { return StopSignal(CurrentHost()); }

}  // namespace dos
