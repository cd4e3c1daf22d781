#include "addzip/zip_reader.h"

#include <algorithm>

#include "dos/dos_io.h"

namespace quillmar {

int DirectZipReader::Read(void* buffer, unsigned count) {
  int got = dos::read(handle_, buffer, count);
  if (got > 0) position_ += got;
  return got;
}

bool DirectZipReader::Skip(long offset) {
  if (dos::lseek(handle_, offset, dos::kSeekCurrent) == -1) return false;
  position_ += offset;
  return true;
}

bool BufferedZipReader::SeekHandle() {
  if (handle_position_ == position_) return true;
  if (dos::lseek(handle_, position_ - handle_position_, dos::kSeekCurrent) == -1) return false;
  handle_position_ = position_;
  return true;
}

int BufferedZipReader::ReadThroughBlock(void* buffer, unsigned count) {
  auto* out = static_cast<uint8_t*>(buffer);
  const long start = position_;
  unsigned copied = 0;
  while (copied < count) {
    const long block_end = block_start_ + static_cast<long>(block_length_);
    if (position_ >= block_start_ && position_ < block_end) {
      unsigned n = std::min<unsigned>(count - copied, static_cast<unsigned>(block_end - position_));
      std::memcpy(out + copied, block_.data() + (position_ - block_start_), n);
      copied += n;
      position_ += n;
      continue;
    }
    // Refill the block at the position.
    if (!SeekHandle()) {
      position_ = start;
      return -1;
    }
    // Past a jump over file data the next header is all that is needed.
    const unsigned size = jumped_ ? kSmallBlockSize : kBufferSize;
    jumped_ = false;
    int got = dos::read(handle_, block_.data(), size);
    if (got < 0) {
      position_ = start;
      return -1;
    }
    handle_position_ += got;
    block_start_ = position_;
    block_length_ = static_cast<unsigned>(got);
    if (got == 0) break;  // end of file
  }
  return static_cast<int>(copied);
}

bool BufferedZipReader::SkipPastBlock(long target) {
  // Outside the block: move the handle now, so that a refused seek fails here
  // as it does without the buffer.
  if (dos::lseek(handle_, target - handle_position_, dos::kSeekCurrent) == -1) return false;
  // A target just past the block's end is the walk running on over small
  // entries: the next fill is a full one. Only a jump over file data larger
  // than a small block makes the next fill small.
  const long block_end = block_start_ + static_cast<long>(block_length_);
  const bool far = target < block_start_ || target - block_end > static_cast<long>(kSmallBlockSize);
  jumped_ = far || (block_length_ == 0 && jumped_);  // moves between two fills add up
  handle_position_ = target;
  position_ = target;
  block_start_ = target;
  block_length_ = 0;
  return true;
}

bool BufferedZipReader::Sync() { return SeekHandle(); }

bool BufferedZipReader::HandOver(unsigned wanted, HeldBytes* held) {
  const long block_end = block_start_ + static_cast<long>(block_length_);
  if (origin_ < 0 || position_ < block_start_ ||
      block_end - position_ < static_cast<long>(wanted)) {
    *held = {};
    return Sync();
  }
  *held = {origin_ + position_, block_.data() + (position_ - block_start_),
           static_cast<size_t>(block_end - position_)};
  // The caller moves the handle from here on: a later Sync leaves it there.
  handle_position_ = position_;
  return true;
}

}  // namespace quillmar
