#include "dos/dos_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_io.h"
#include "dos/dos_io_internal.h"
#include "dos/dos_path.h"
#include "dos/existing_open.h"
#include "dos/text_mode.h"
#include "host/host.h"

namespace dos {

// A stream over a DOS handle. Reading fills a large buffer lazily, so a
// caller that reads the handle itself with _read (and never the stream)
// finds the handle where it left it. The buffer holds the file's bytes as
// they are; text mode applies as lines are taken out, so that a position in
// the file is a position in the buffer. Writes go to the handle at once, so
// nothing written is lost when the process ends without closing the stream.
class Stream {
 public:
  Stream(int handle, bool text) : handle_(handle), text_(text) {}
  ~Stream() {
    if (handle_ >= 0) dos::close(handle_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  int handle() const { return handle_; }
  bool eof() const { return eof_; }
  bool error() const { return error_; }

  char* Gets(char* buffer, int size) {
    if (size <= 0) return nullptr;
    size_t wanted = static_cast<size_t>(size) - 1;
    size_t got = 0;
    while (got < wanted) {
      if ((pos_ == data_.size() || at_ctrl_z_) && !Fill()) break;
      LineStep step = TakeLine(data_.data() + pos_, data_.size() - pos_, buffer, &got,
                               static_cast<size_t>(size), text_);
      pos_ += step.consumed;
      if (step.ended) at_ctrl_z_ = true;
      if (step.newline) break;
    }
    if (got == 0 && wanted > 0) return nullptr;
    // A line that a failed read cut short is not given out, as C's fgets
    // gives nothing after a read error.
    if (error_) return nullptr;
    buffer[got] = '\0';
    return buffer;
  }

  // To `offset` from the start of the file. Data already in the buffer stays
  // in use when the offset lies in it.
  int Seek(long offset) {
    eof_ = false;
    error_ = false;
    at_ctrl_z_ = false;
    if (buffer_start_ >= 0 && offset >= buffer_start_ &&
        offset - buffer_start_ <= static_cast<long>(data_.size())) {
      pos_ = static_cast<size_t>(offset - buffer_start_);
      return 0;
    }
    Purge();
    if (dos::lseek(handle_, offset, 0) == -1) return -1;
    buffer_start_ = offset;
    return 0;
  }

  // Drops the buffer, then reads the whole file into it when the file holds
  // at most `max` bytes.
  bool Load(long max) {
    Purge();
    long length = dos::filelength(handle_);
    if (length < 0 || length > max || dos::lseek(handle_, 0, 0) == -1) return false;
    data_.resize(static_cast<size_t>(length));
    int n = length > 0 ? dos::_read(handle_, data_.data(), static_cast<unsigned>(length)) : 0;
    if (n < 0) {
      Purge();
      return false;
    }
    data_.resize(static_cast<size_t>(n));
    buffer_start_ = 0;
    filled_ = true;
    return true;
  }

  // Forgets the buffered data; the next read starts where the handle stands.
  void Purge() {
    data_.clear();
    pos_ = 0;
    filled_ = false;
    buffer_start_ = -1;
  }

  int Puts(const char* text) {
    std::string bytes;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '\n' && text_) bytes += '\r';
      bytes += *p;
    }
    if (bytes.empty()) return 0;
    int written = dos::write(handle_, bytes.data(), static_cast<unsigned>(bytes.size()));
    if (written != static_cast<int>(bytes.size())) return -1;
    return static_cast<int>(std::strlen(text));
  }

  int Close() {
    int handle = handle_;
    handle_ = -1;
    return dos::close(handle);
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  static constexpr size_t kFirstChunk = 4 * 1024;

  // Reads the next chunk of the file into the buffer. False, with the
  // end-of-file indicator set, at the end of the data; the buffer then keeps
  // what it held, for a seek back into it.
  bool Fill() {
    if (at_ctrl_z_) {
      eof_ = true;
      return false;
    }
    // A look-up often needs only a few lines after an open or a seek: the
    // first read is small, the rest large.
    size_t chunk = filled_ ? kChunk : kFirstChunk;
    filled_ = true;
    spare_.resize(chunk);
    int n = dos::_read(handle_, spare_.data(), static_cast<unsigned>(chunk));
    if (n <= 0) {
      if (n < 0) error_ = true;
      eof_ = true;
      return false;
    }
    spare_.resize(static_cast<size_t>(n));
    if (buffer_start_ >= 0) buffer_start_ += static_cast<long>(data_.size());
    if (buffer_start_ < 0) buffer_start_ = dos::tell(handle_) - n;
    data_.swap(spare_);
    pos_ = 0;
    return true;
  }

  int handle_;
  bool text_;
  bool eof_ = false;
  bool error_ = false;
  bool filled_ = false;
  bool at_ctrl_z_ = false;
  std::vector<char> data_;
  std::vector<char> spare_;  // the next chunk, until it proves not empty
  size_t pos_ = 0;
  long buffer_start_ = 0;  // file offset of data_[0]; -1 when not known
};

void StreamDeleter::operator()(Stream* stream) const { delete stream; }

StreamPtr fopen(Host& host, const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  bool text = true;
  char kind = mode[0];
  for (const char* p = mode + 1; *p != '\0'; ++p) {
    if (*p == 'b') {
      text = false;
    } else if (*p != 't') {
      return nullptr;
    }
  }
  HostOpenMode host_mode;
  bool for_create;
  switch (kind) {
    case 'r':
      host_mode = HostOpenMode::kRead;
      for_create = false;
      break;
    case 'a':
      host_mode = HostOpenMode::kAppend;
      for_create = true;
      break;
    case 'w':
      host_mode = HostOpenMode::kCreateTruncate;
      for_create = true;
      break;
    default:
      return nullptr;
  }
  std::unique_ptr<HostFile> file;
  std::string error = "No such file or directory";
  if (for_create) {
    std::optional<std::string> host_path = ResolvePath(host, path, /*for_create=*/true);
    if (host_path) {
      file = host.Open(*host_path, host_mode, &error);
    } else {
      error = UnmappedDrive(host, path).value_or(error);
    }
  } else {
    file = OpenExisting(host, path, host_mode, &error);
  }
  if (file == nullptr) {
    SetLastError(std::move(error));
    return nullptr;
  }
  int handle = AdoptHostFile(std::move(file), text && kind == 'r', kind == 'a');
  if (handle < 0) return nullptr;
  return StreamPtr(new Stream(handle, text));
}

char* fgets(char* buffer, int size, Stream* stream) {
  if (stream == nullptr || buffer == nullptr) return nullptr;
  return stream->Gets(buffer, size);
}

int feof(const Stream* stream) { return stream == nullptr || stream->eof() ? 1 : 0; }

int ferror(const Stream* stream) { return stream != nullptr && stream->error() ? 1 : 0; }

int fputs(const char* text, Stream* stream) {
  if (stream == nullptr || text == nullptr) return -1;
  return stream->Puts(text);
}

int fprintf(Stream* stream, const char* format, ...) {
  if (stream == nullptr || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return -1;
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(length));
  if (stream->Puts(text.c_str()) < 0) return -1;
  return length;
}

int fclose(StreamPtr& stream) {
  if (stream == nullptr) return -1;
  int result = stream->Close();
  stream.reset();
  return result;
}

int fseek(Stream* stream, long offset) { return stream == nullptr ? -1 : stream->Seek(offset); }

int fload(Stream* stream, long max) { return stream != nullptr && stream->Load(max) ? 1 : 0; }

void fpurge(Stream* stream) {
  if (stream != nullptr) stream->Purge();
}

int fileno(const Stream* stream) { return stream == nullptr ? -1 : stream->handle(); }

StreamPtr tmpfile(Host& host) {
  std::unique_ptr<HostFile> file = host.CreateTempFile();
  if (file == nullptr) return nullptr;
  int handle = AdoptHostFile(std::move(file), false);
  if (handle < 0) return nullptr;
  return StreamPtr(new Stream(handle, false));
}

}  // namespace dos
