// The comment rewriter: rewrites an archive's end record and the comment
// behind it in place. It removes the old comment when Kill is on, refuses an
// archive whose comment ends in the marker, and appends the advertisement,
// the heading, the description, a line feed, the statistics line and the
// marker. Every write is ordered so that the end record never counts more
// comment bytes than the file holds, and a failed write, seek or cut puts the
// original tail and length back.
#ifndef ADDZIP_COMMENT_REWRITER_H_
#define ADDZIP_COMMENT_REWRITER_H_

#include <cstddef>
#include <cstdint>

namespace quillmar {

// The byte that ends every comment this program writes.
constexpr uint8_t Marker = 0xED;
// Size of the buffer the statistics line is built in.
constexpr size_t kExtraStringSize = 80;

// Bytes of the archive that a caller has read already: `length` bytes from
// file offset `offset` on.
struct HeldBytes {
  long offset = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
};

// Rewrites the end record of the archive in zipfd, whose position is at the
// first byte of the record's body. `Comment` is the NUL-terminated
// description; its last byte is replaced by CR when the block is written.
// Sets Added (saturated to 16 bits) and returns the change of the comment's
// size in full; 0 when nothing was changed. Every failure is reported.
int32_t process_end_central_dir(char* Comment);
// The same with the end record's body (at least its 18 bytes), and perhaps
// the comment behind it, already in `held`; the handle's position does not
// matter.
int32_t process_end_central_dir(char* Comment, const HeldBytes& held);

// Formats the statistics line from TotalFiles, Newest and Oldest into `Ex`
// (`size` bytes, NUL-terminated, cut to fit).
void BuildExtraString(char* Ex, size_t size = kExtraStringSize);

}  // namespace quillmar

#endif  // ADDZIP_COMMENT_REWRITER_H_
