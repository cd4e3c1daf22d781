// Blocks of one size that are given back and handed out again: an object
// made and dropped by the thousand in a run (an open file, one for each
// archive) takes no block of the heap once the first ones are made.
#ifndef HOST_RECYCLED_BLOCKS_H_
#define HOST_RECYCLED_BLOCKS_H_

#include <cstddef>
#include <mutex>
#include <type_traits>

namespace dos {

class RecycledBlocks {
 public:
  // Serves blocks of `size` bytes; other sizes go to the heap as they come.
  explicit constexpr RecycledBlocks(size_t size) : size_(size) {}
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;

  // A block of `size` bytes: one given back, or a new one.
  void* Take(size_t size);
  // Keeps `block` (from Take, of `size` bytes) for the next Take; past the
  // number kept it goes back to the heap.
  void Give(void* block, size_t size) noexcept;

  // How many a group of open archives and the one committing before it
  // hold at most, with room to spare.
  static constexpr size_t kKept = 2048;

 private:
  const size_t size_;
  std::mutex mutex_;  // blocks are given back by any thread
  void* kept_[kKept] = {};
  size_t count_ = 0;
};

// Held in a static that is never destroyed, so that an object dropped late
// in the program's exit still finds it.
static_assert(std::is_trivially_destructible_v<RecycledBlocks>);

}  // namespace dos

#endif  // HOST_RECYCLED_BLOCKS_H_
