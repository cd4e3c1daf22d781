#include "dos/dos_io.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dos/dos_date.h"
#include "dos/dos_io_internal.h"
#include "dos/dos_path.h"
#include "dos/existing_open.h"
#include "dos/text_mode.h"
#include "host/host.h"

namespace dos {
namespace {

constexpr int kFirstHandle = 5;
constexpr int kLastHandle = 32767;

struct OpenFile {
  std::unique_ptr<HostFile> file;
  bool text = false;
  bool at_ctrl_z = false;  // text mode: the data ended at a Ctrl-Z
  bool append = false;     // every write goes to the end
  // The host position, so that tell and relative seeks need no host call;
  // -1 when unknown (after a failure, or a write in append mode).
  int64_t pos = 0;
  // The exact host time getftime or keepftime read last, and the stamp
  // getftime gave for it (none after keepftime).
  std::optional<HostTime> kept_time;
  std::optional<ftime> kept_stamp;
  std::string host_path;  // as opened, when open() opened it
};

// The open files by handle. A closed handle's entry is kept for the next
// open, so that opening and closing archive after archive allocates nothing
// for the table; entries never move.
class HandleTable {
 public:
  // The entry of an open handle, or null.
  OpenFile* Find(int handle) {
    if (handle < kFirstHandle) return nullptr;
    const size_t index = static_cast<size_t>(handle - kFirstHandle);
    if (index >= entries_.size() || entries_[index].file == nullptr) return nullptr;
    return &entries_[index];
  }
  // The lowest free handle, its entry holding `file`; -1 when none is left.
  int Add(std::unique_ptr<HostFile> file) {
    // Every entry below the first that may be free is taken: with a group
    // of archives open, the search does not walk them all for each one.
    size_t index = first_maybe_free_;
    while (index < entries_.size() && entries_[index].file != nullptr) ++index;
    if (index > static_cast<size_t>(kLastHandle - kFirstHandle)) return -1;
    if (index == entries_.size()) entries_.emplace_back();
    entries_[index].file = std::move(file);
    first_maybe_free_ = index + 1;
    return static_cast<int>(index) + kFirstHandle;
  }
  // Frees the entry of an open handle, handing its file to the caller.
  std::unique_ptr<HostFile> Remove(int handle) {
    const size_t index = static_cast<size_t>(handle - kFirstHandle);
    first_maybe_free_ = std::min(first_maybe_free_, index);
    OpenFile* entry = &entries_[index];
    std::unique_ptr<HostFile> file = std::move(entry->file);
    entry->text = entry->at_ctrl_z = entry->append = false;
    entry->pos = 0;
    entry->kept_time.reset();
    entry->kept_stamp.reset();
    entry->host_path.clear();
    return file;
  }

 private:
  std::deque<OpenFile> entries_;
  size_t first_maybe_free_ = 0;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

std::string& ErrorText() {
  static std::string text;
  return text;
}

// Made before main, so that the table outlives the function-local statics
// made later: a stream such a static holds can still close at exit.
[[maybe_unused]] const bool table_made_early = (Table(), ErrorText(), true);

int Fail(std::string text) {
  ErrorText() = std::move(text);
  return -1;
}

OpenFile* Find(int handle) {
  OpenFile* entry = Table().Find(handle);
  if (entry == nullptr) ErrorText() = "Bad file handle";
  return entry;
}

// Reads from the host, keeping the position up to date.
int64_t HostRead(OpenFile& open_file, void* buffer, unsigned count) {
  int64_t n = open_file.file->Read(buffer, count);
  if (n < 0) {
    open_file.pos = -1;
  } else if (open_file.pos >= 0) {
    open_file.pos += n;
  }
  return n;
}

// The host position; asks the host only when the table does not know it.
int64_t Position(OpenFile& open_file) {
  if (open_file.pos < 0) open_file.pos = open_file.file->Seek(0, kSeekCurrent);
  return open_file.pos;
}

int RawRead(OpenFile& open_file, void* buffer, unsigned count) {
  int64_t n = HostRead(open_file, buffer, count);
  if (n < 0) return Fail(open_file.file->error());
  return static_cast<int>(n);
}

// Text mode: fills the buffer with the text of the file, up to the first
// Ctrl-Z, which ends the data for good (until the next seek).
int TextRead(OpenFile& open_file, void* buffer, unsigned count) {
  char* out = static_cast<char*>(buffer);
  unsigned filled = 0;
  std::vector<char> raw(std::min<unsigned>(count, 64 * 1024));
  while (filled < count && !open_file.at_ctrl_z) {
    unsigned want = std::min<unsigned>(count - filled, static_cast<unsigned>(raw.size()));
    int64_t n = HostRead(open_file, raw.data(), want);
    if (n < 0) return filled > 0 ? static_cast<int>(filled) : Fail(open_file.file->error());
    if (n == 0) break;
    // At most `want` bytes come in, so all of them fit as text.
    TextCopy text = CopyText(raw.data(), static_cast<size_t>(n), out + filled, want, false);
    filled += static_cast<unsigned>(text.kept);
    open_file.at_ctrl_z = text.ended;
  }
  return static_cast<int>(filled);
}

}  // namespace

int AdoptHostFile(std::unique_ptr<HostFile> file, bool text, bool append) {
  const int handle = Table().Add(std::move(file));
  if (handle < 0) return Fail("Too many open files");
  OpenFile& entry = *Table().Find(handle);
  entry.text = text;
  entry.append = append;
  return handle;
}

int open(Host& host, const char* path, int access) {
  HostOpenMode mode;
  switch (access) {
    case kReadText:
    case kReadBinary:
      mode = HostOpenMode::kRead;
      break;
    case kReadWriteBinary:
      mode = HostOpenMode::kReadWrite;
      break;
    default:
      return Fail("Invalid access code");
  }
  if (path == nullptr) return Fail("No such file or directory");
  std::string error, host_path;
  std::unique_ptr<HostFile> file = OpenExisting(host, path, mode, &error, &host_path);
  if (file == nullptr) return Fail(error);
  const int handle = AdoptHostFile(std::move(file), access == kReadText);
  if (handle >= 0) Table().Find(handle)->host_path = std::move(host_path);
  return handle;
}

int _creat(Host& host, const char* path, int /*attrib*/) {
  if (path == nullptr) return Fail("No such file or directory");
  std::optional<std::string> host_path = ResolvePath(host, path, /*for_create=*/true);
  if (!host_path) return Fail(UnmappedDrive(host, path).value_or("No such file or directory"));
  std::string error;
  std::unique_ptr<HostFile> file = host.Open(*host_path, HostOpenMode::kCreateTruncate, &error);
  if (file == nullptr) return Fail(error);
  return AdoptHostFile(std::move(file), false);
}

int read(int handle, void* buffer, unsigned count) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (open_file->text) return TextRead(*open_file, buffer, count);
  return RawRead(*open_file, buffer, count);
}

int _read(int handle, void* buffer, unsigned count) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  return RawRead(*open_file, buffer, count);
}

int write(int handle, const void* buffer, unsigned count) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  int64_t n = open_file->file->Write(buffer, count);
  if (n < 0 || open_file->append) {
    open_file->pos = -1;
  } else if (open_file->pos >= 0) {
    open_file->pos += n;
  }
  if (n < 0) return Fail(open_file->file->error());
  return static_cast<int>(n);
}

int close(int handle) {
  if (Table().Find(handle) == nullptr) return Fail("Bad file handle");
  std::unique_ptr<HostFile> file = Table().Remove(handle);
  if (!file->Close()) return Fail(file->error());
  return 0;
}

void closeall(Host& host, std::vector<int>* handles) {
  std::vector<std::unique_ptr<HostFile>> files;
  files.reserve(handles->size());
  for (const int handle : *handles) {
    if (Table().Find(handle) != nullptr) files.push_back(Table().Remove(handle));
  }
  handles->clear();
  host.CloseAll(files);
}

long lseek(int handle, long offset, int origin) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  HostFile& file = *open_file->file;
  int64_t from;
  switch (origin) {
    case kSeekStart:
      from = 0;
      break;
    case kSeekCurrent:
      from = Position(*open_file);
      break;
    case kSeekEnd:
      from = file.Size();
      break;
    default:
      return Fail("Invalid seek origin");
  }
  if (from < 0) return Fail(file.error());
  if (offset > 0 && from > std::numeric_limits<int64_t>::max() - offset) {
    return Fail("Invalid seek position");
  }
  int64_t target = from + offset;
  if (target < 0) return Fail("Invalid seek position");
  // A seek to where the file already stands moves nothing: no host call.
  if (target != open_file->pos) {
    open_file->pos = file.Seek(target, kSeekStart);
    if (open_file->pos < 0) return Fail(file.error());
  }
  open_file->at_ctrl_z = false;
  return static_cast<long>(open_file->pos);
}

long tell(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  int64_t pos = Position(*open_file);
  if (pos < 0) return Fail(open_file->file->error());
  return static_cast<long>(pos);
}

long filelength(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  int64_t size = open_file->file->Size();
  if (size < 0) return Fail(open_file->file->error());
  return static_cast<long>(size);
}

int chsize(int handle, long length) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (length < 0) return Fail("Invalid length");
  if (!open_file->file->Truncate(length)) return Fail(open_file->file->error());
  return 0;
}

int keepftime(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  HostTime mtime;
  if (!open_file->file->GetTime(&mtime)) return Fail(open_file->file->error());
  open_file->kept_time = mtime;
  open_file->kept_stamp.reset();
  return 0;
}

int getftime(Host& host, int handle, ftime* stamp) {
  if (keepftime(handle) != 0) return -1;
  OpenFile& open_file = *Find(handle);
  *stamp = PackTime(host, open_file.kept_time->sec);
  open_file.kept_stamp = *stamp;
  return 0;
}

int restoreftime(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (!open_file->kept_time) return Fail("No time stamp read");
  if (!open_file->file->SetTime(*open_file->kept_time)) return Fail(open_file->file->error());
  return 0;
}

int commit(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (!open_file->file->Sync()) return Fail(open_file->file->error());
  return 0;
}

int commitall(int handle) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (!open_file->file->SyncFileSystem()) return Fail(open_file->file->error());
  return 0;
}

int setftime(Host& host, int handle, const ftime* stamp) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  // The stamp read on this handle puts back the exact time it came from
  // (and needs no conversion).
  bool exact = open_file->kept_stamp && *open_file->kept_stamp == *stamp;
  HostTime mtime = exact ? *open_file->kept_time : HostTime{UnpackTime(host, *stamp), 0};
  if (!open_file->file->SetTime(mtime)) return Fail(open_file->file->error());
  return 0;
}

bool MaySetFtime(int handle) {
  OpenFile* open_file = Find(handle);
  return open_file != nullptr && open_file->file->MaySetTime();
}

int getfstate(int handle, FileState* state) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (!open_file->file->Restat(&state->length, &state->mtime)) {
    return Fail(open_file->file->error());
  }
  return 0;
}

namespace {

// openlocked, by `open` given the lock.
// Room for the host path of the next openlocked, kept from one open to the
// next (on the thread that owns the handle table, as every handle call is).
std::string& OpenedPathRoom() {
  static std::string room;
  return room;
}

template <typename Open>
int OpenLockedBy(double wait_seconds, bool* busy, Open open) {
  *busy = false;
  std::string error;
  // The path is built in the room above, then traded with the handle's
  // entry for the room that entry kept: an archive opened after others
  // takes no new block for its path.
  std::string& host_path = OpenedPathRoom();
  HostLock state = HostLock::kFailed;
  ExistingLock lock{wait_seconds, &state};
  std::unique_ptr<HostFile> file = open(&error, &host_path, &lock);
  if (file == nullptr) {
    *busy = state == HostLock::kBusy;
    return Fail(*busy ? "File is locked" : error);
  }
  const int handle = AdoptHostFile(std::move(file), false);
  if (handle >= 0) std::swap(Table().Find(handle)->host_path, host_path);
  return handle;
}

}  // namespace

int openlocked(Host& host, const char* path, double wait_seconds, bool* busy) {
  *busy = false;
  if (path == nullptr) return Fail("No such file or directory");
  return OpenLockedBy(wait_seconds, busy,
                      [&](std::string* error, std::string* host_path, const ExistingLock* lock) {
                        return OpenExisting(host, path, HostOpenMode::kReadWrite, error, host_path,
                                            lock);
                      });
}

int openlocked(const Folder& folder, std::string_view name, double wait_seconds, bool* busy) {
  return OpenLockedBy(wait_seconds, busy,
                      [&](std::string* error, std::string* host_path, const ExistingLock* lock) {
                        return OpenInFolder(folder, name, HostOpenMode::kReadWrite, error,
                                            host_path, lock);
                      });
}

int filefacts(int handle, FileFacts* facts) {
  OpenFile* open_file = Find(handle);
  if (open_file == nullptr) return -1;
  if (!open_file->file->Identity(&facts->id, &facts->changed)) {
    return Fail(open_file->file->error());
  }
  facts->host_path = open_file->host_path;
  facts->file = open_file->file.get();
  facts->mtime_known = open_file->kept_time.has_value();
  if (facts->mtime_known) facts->mtime = *open_file->kept_time;
  return 0;
}

HostFile* hostfile(int handle) {
  const OpenFile* open_file = Table().Find(handle);
  return open_file != nullptr ? open_file->file.get() : nullptr;
}

std::string hostpath(int handle) {
  std::string path;
  hostpath(handle, &path);
  return path;
}

void hostpath(int handle, std::string* path) {
  const OpenFile* open_file = Table().Find(handle);
  if (open_file != nullptr) {
    *path = open_file->host_path;
  } else {
    path->clear();
  }
}

std::string LastError() { return ErrorText(); }

bool NotRegularFile() { return ErrorText() == kNotRegularFile; }

bool NoSuchFile() { return ErrorText() == "No such file or directory"; }

void SetLastError(std::string text) { ErrorText() = std::move(text); }

ftime PackTime(Host& host, int64_t host_sec) {
  std::tm local = host.LocalTime(host_sec);
  int year = local.tm_year + 1900;
  // DOS dates run from 1980 to 2107; a time outside is held at the nearest end.
  if (year < 1980) return static_cast<ftime>(PackDate(1980, 1, 1)) << 16;
  if (year > 2107) {
    return (static_cast<ftime>(PackDate(2107, 12, 31)) << 16) | PackClockTime(23, 59, 58);
  }
  ftime date = PackDate(year, local.tm_mon + 1, local.tm_mday);
  return (date << 16) | PackClockTime(local.tm_hour, local.tm_min, local.tm_sec);
}

int64_t UnpackTime(Host& host, ftime stamp) {
  std::tm local{};
  const auto date = static_cast<uint16_t>(stamp >> 16);
  const auto time = static_cast<uint16_t>(stamp & 0xFFFF);
  local.tm_year = DateYears(date) + 80;
  local.tm_mon = DateMonth(date) - 1;
  local.tm_mday = DateDay(date);
  local.tm_hour = TimeHour(time);
  local.tm_min = TimeMinute(time);
  local.tm_sec = TimeSecond(time);
  local.tm_isdst = -1;
  return host.FromLocalTime(local);
}

}  // namespace dos
