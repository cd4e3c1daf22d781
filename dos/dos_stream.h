// Buffered DOS streams: text mode for the DIR file and the error log, and the
// temporary file that dates the run.
#ifndef DOS_DOS_STREAM_H_
#define DOS_DOS_STREAM_H_

#include <memory>

#include "host/host.h"

namespace dos {

class Stream;
// Closes and frees a stream (defined where Stream is complete).
struct StreamDeleter {
  void operator()(Stream* stream) const;
};
// An open stream; null while no file is open. Destruction closes it.
using StreamPtr = std::unique_ptr<Stream, StreamDeleter>;

// Opens a text stream: mode "r" (read) or "a" (append, created if missing),
// optionally with 'b' for binary, by a DOS or host path on `host`. Null on
// failure.
StreamPtr fopen(Host& host, const char* path, const char* mode);
// Reads up to size - 1 characters through the LF and adds a zero byte; at the
// end returns null and leaves the buffer untouched. Text mode drops CR bytes
// and ends the data at Ctrl-Z. The end-of-file indicator is set by the read
// that meets the end, even when that read returned characters. After a read
// error it returns null, also for the part of a line read before it.
char* fgets(char* buffer, int size, Stream* stream);
// Nonzero when the end-of-file indicator is set.
int feof(const Stream* stream);
// Nonzero when a read failed for another reason than the end of the data
// (the end-of-file indicator is then set as well, so reading loops end).
int ferror(const Stream* stream);
// Writes a string; in text mode each "\n" becomes CR LF. Nonnegative, or -1.
int fputs(const char* text, Stream* stream);
int fprintf(Stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Flushes and closes the stream and resets the pointer. 0, or -1.
int fclose(StreamPtr& stream);
// Moves a read stream to `offset` from the start of the file and clears its
// end-of-file and error indicators; what the stream has buffered stays in
// use when the offset lies in it (fpurge first when the file may have
// changed since). 0, or -1.
int fseek(Stream* stream, long offset);
// Drops what a read stream has buffered; its next read starts where the
// handle stands.
void fpurge(Stream* stream);
// Drops what a read stream has buffered and, when the file holds at most
// `max` bytes, reads all of it into the buffer, so that every fseek after
// lands in it (while the file stays as it is). 1 when it did, else 0.
int fload(Stream* stream, long max);
// The DOS handle under the stream.
int fileno(const Stream* stream);
// A new temporary file opened for update, removed when closed. Null on failure.
StreamPtr tmpfile(Host& host);

}  // namespace dos

#endif  // DOS_DOS_STREAM_H_
