// Readers of an open archive for the walks over its records: one call on the
// handle per read or move, or reads in large blocks that serve most reads
// and moves with no call at all.
#ifndef ADDZIP_ZIP_READER_H_
#define ADDZIP_ZIP_READER_H_

#include <array>
#include <cstdint>
#include <cstring>

#include "addzip/engine.h"

namespace quillmar {

// The walk's view of the archive: reads and relative moves.
class ZipReader {
 public:
  virtual ~ZipReader() = default;
  // Reads up to `count` bytes at the position. Returns the bytes read (fewer
  // only at the end of the file, 0 there), or -1 with the position unchanged.
  virtual int Read(void* buffer, unsigned count) = 0;
  // Moves the position by `offset` (past the end is allowed). false, with the
  // position unchanged, when the handle refuses the move.
  virtual bool Skip(long offset) = 0;
  // The position, counted from where the reader started.
  virtual long Position() const = 0;
  // Moves the handle's own position to the reader's, for code that uses the
  // handle directly afterwards. false when that seek fails.
  virtual bool Sync() = 0;
  // Hands the handle to code that uses it directly from here on. When the
  // reader holds at least `wanted` bytes from its position on, they go to
  // `held` and the handle is not touched; else `held` is left empty and the
  // handle is moved as by Sync (false when that fails).
  virtual bool HandOver(unsigned wanted, HeldBytes* held) {
    (void)wanted;
    *held = {};
    return Sync();
  }
};

// One read or seek call on the handle per call of the walk.
class DirectZipReader final : public ZipReader {
 public:
  explicit DirectZipReader(int handle) : handle_(handle) {}
  int Read(void* buffer, unsigned count) override;
  bool Skip(long offset) override;
  long Position() const override { return position_; }
  bool Sync() override { return true; }

 private:
  int handle_;
  long position_ = 0;
};

// Reads the handle in large blocks; a move that stays inside the block costs
// no call on the handle. After a move past the block (over file data) it
// reads a small block, and a large one only when the walk runs on past that.
// Results are the same as DirectZipReader's.
class BufferedZipReader final : public ZipReader {
 public:
  static constexpr unsigned kBufferSize = 64 * 1024;
  static constexpr unsigned kSmallBlockSize = 4 * 1024;

  // `origin` is the handle's file offset where the reader starts, or -1 when
  // unknown (then nothing is handed over from the block).
  explicit BufferedZipReader(int handle, long origin = -1) : handle_(handle), origin_(origin) {}
  // Inside the block a read is a copy and a move is a sum, with no call.
  int Read(void* buffer, unsigned count) override {
    if (position_ >= block_start_ &&
        position_ + static_cast<long>(count) <= block_start_ + static_cast<long>(block_length_)) {
      std::memcpy(buffer, block_.data() + (position_ - block_start_), count);
      position_ += static_cast<long>(count);
      return static_cast<int>(count);
    }
    return ReadThroughBlock(buffer, count);
  }
  bool Skip(long offset) override {
    const long target = position_ + offset;
    if (target >= block_start_ && target <= block_start_ + static_cast<long>(block_length_)) {
      position_ = target;
      return true;
    }
    return SkipPastBlock(target);
  }
  long Position() const override { return position_; }
  bool Sync() override;
  bool HandOver(unsigned wanted, HeldBytes* held) override;

  // The next `count` bytes where the block holds them all, the position moved
  // past them; nullptr (nothing moved) where it does not: then Read.
  const uint8_t* Take(unsigned count) {
    if (position_ < block_start_ ||
        position_ + static_cast<long>(count) > block_start_ + static_cast<long>(block_length_)) {
      return nullptr;
    }
    const uint8_t* at = block_.data() + (position_ - block_start_);
    position_ += static_cast<long>(count);
    return at;
  }
  // Moves by `offset` where the target is inside the block; false (nothing
  // moved) where it is not: then Skip.
  bool SkipInBlock(long offset) {
    const long target = position_ + offset;
    if (target < block_start_ || target > block_start_ + static_cast<long>(block_length_)) {
      return false;
    }
    position_ = target;
    return true;
  }

 private:
  // Moves the handle to `position_`; false when the seek fails.
  bool SeekHandle();
  // Read and Skip where the block does not hold what they need.
  int ReadThroughBlock(void* buffer, unsigned count);
  bool SkipPastBlock(long target);

  int handle_;
  long origin_;
  long position_ = 0;         // where the walk stands
  long handle_position_ = 0;  // where the handle stands
  long block_start_ = 0;      // file position of block_[0]
  unsigned block_length_ = 0;
  bool jumped_ = false;  // the last move left the block: the next fill is small
  std::array<uint8_t, kBufferSize> block_;
};

}  // namespace quillmar

#endif  // ADDZIP_ZIP_READER_H_
