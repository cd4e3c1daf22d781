// DOS file handles and time stamps on top of the host seam.
#ifndef DOS_DOS_IO_H_
#define DOS_DOS_IO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/seek_origin.h"

namespace dos {

class Folder;  // dos/dos_path.h

// Access values of open().
constexpr int kReadText = 1;         // read only, text mode
constexpr int kReadBinary = 0x8001;  // read only, binary
constexpr int kReadWriteBinary = 0x8004;

// A DOS file date and time packed into 32 bits: low half the time (bits 0-4
// seconds/2, 5-10 minutes, 11-15 hours), high half the date (bits 0-4 day,
// 5-8 month, 9-15 years since 1980).
using ftime = uint32_t;

// The calls that reach the host (not only the file a handle holds) take it
// as their first parameter; the handle calls work on the handle's own file.

// Opens a path (DOS or host form) with one of the access values above.
// Returns a handle of 5 or more, or -1.
int open(Host& host, const char* path, int access);
// Creates or empties a file (attribute 0x20 expected); handle or -1.
int _creat(Host& host, const char* path, int attrib);
// Byte transfer; count or -1. read() applies text mode when the handle was
// opened in it (every CR dropped, data ends at Ctrl-Z); _read never does.
int read(int handle, void* buffer, unsigned count);
int _read(int handle, void* buffer, unsigned count);
int write(int handle, const void* buffer, unsigned count);
// 0, or -1.
int close(int handle);
// Closes every handle of `handles` (each one open) in as few host calls as
// the host can, and empties the list; for files whose writes are synced,
// as what each close says is lost.
void closeall(Host& host, std::vector<int>* handles);
// origin kSeekStart, kSeekCurrent or kSeekEnd. New position, or -1.
long lseek(int handle, long offset, int origin);
long tell(int handle);
long filelength(int handle);
// Sets the file length (cut, or zero-extended); the position stays. 0 or -1.
int chsize(int handle, long length);
// The file's DOS date and time, in the host's local time. 0, or -1.
int getftime(Host& host, int handle, ftime* stamp);
// Sets the DOS date and time. A value that getftime gave on this handle
// restores the exact host time it was read from. 0, or -1.
int setftime(Host& host, int handle, const ftime* stamp);
// Reads the file's exact time stamp and keeps it with the handle, as getftime
// does, without working out the DOS date and time. 0, or -1.
int keepftime(int handle);
// Puts back the exact time stamp that keepftime or getftime read last on the
// handle. 0, or -1 (also when none was read).
int restoreftime(int handle);
// Commits the file to the storage (DOS's commit-file service): its bytes,
// length and time stamp stay through a power loss once it returns. 0, or -1.
int commit(int handle);
// Commits every file of the file system that the handle's file is on, as
// commit does each one: one call for a group of archives. 0, or -1.
int commitall(int handle);
// Whether setftime may put back a time on this handle's file: this process
// owns it or may set the times of any file.
bool MaySetFtime(int handle);

// What tells one state of a file from another: its length and its exact
// host modification time (finer than the two seconds of a DOS time).
struct FileState {
  int64_t length = -1;
  HostTime mtime;
  bool operator==(const FileState&) const = default;
};
// The state of the file under the handle, asked of the host afresh (one
// fstat), for a file kept open while others may rewrite it. 0, or -1.
int getfstate(int handle, FileState* state);

// Opens a path read-write in binary with the file's exclusive lock, taken
// before anything is read of it and held until the close (a host without
// locks opens it unlocked). Waits up to `wait_seconds` for another holder.
// Handle, or -1; `busy` tells whether another holder kept the lock.
int openlocked(Host& host, const char* path, double wait_seconds, bool* busy);
// The same for folder.PathOf(name), the folder's directory worked out once
// (on the folder's host).
int openlocked(const Folder& folder, std::string_view name, double wait_seconds, bool* busy);

// What the rollback journal needs of an open file.
struct FileFacts {
  std::string host_path;  // as opened by open(); empty for other handles
  HostFileId id;
  HostTime changed;  // the last change of any kind
  bool mtime_known = false;
  HostTime mtime;            // exact, as getftime or keepftime on the handle read it last
  HostFile* file = nullptr;  // the host file itself, owned by the handle
};
// Fills `facts` for the handle. 0, or -1.
int filefacts(int handle, FileFacts* facts);
// The host path that open() or openlocked() opened the handle's file by (the
// name as the path rule found it); empty for another handle or none. Asks
// nothing of the host and leaves LastError alone.
std::string hostpath(int handle);
// The same into `*path` (its room reused).
void hostpath(int handle, std::string* path);
// The host file the handle holds; null for none. Asks nothing of the host.
HostFile* hostfile(int handle);

// Renames a file (DOS or host paths); an existing file named `to` is
// replaced. `to` keeps its spelling unless an entry of another case exists.
// 0, or -1.
int rename(Host& host, const char* from, const char* to);
// Removes a file. 0, or -1.
int unlink(Host& host, const char* path);

// The host's error text of the last failed call on any handle, or of the
// last failed open or fopen.
std::string LastError();
// True when the last failed open or fopen found no regular file (a
// directory, FIFO, device or socket) and refused it before reading.
bool NotRegularFile();
// True when the last failed open or fopen found nothing under the name, in
// any case.
bool NoSuchFile();

// Packs a host time (the host's local time) into an ftime, and back.
ftime PackTime(Host& host, int64_t host_sec);
int64_t UnpackTime(Host& host, ftime stamp);

// Closes the handle at scope end unless released (for callers that must not
// leak a handle on an early return).
class HandleGuard {
 public:
  explicit HandleGuard(int handle) : handle_(handle) {}
  ~HandleGuard() {
    if (handle_ >= 0) close(handle_);
  }
  HandleGuard(const HandleGuard&) = delete;
  HandleGuard& operator=(const HandleGuard&) = delete;
  int get() const { return handle_; }
  int release() {
    int h = handle_;
    handle_ = -1;
    return h;
  }

 private:
  int handle_;
};

}  // namespace dos

#endif  // DOS_DOS_IO_H_
