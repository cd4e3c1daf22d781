/*
 * Keeps freed blocks of one size on a stack under a mutex, so the last given back is the first
 * taken; heap calls run outside the lock.
 */
#include "host/recycled_blocks.h"

#include <new>

namespace dos {

void* RecycledBlocks::Take(size_t size) {
  if (size == size_) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > 0) return kept_[--count_];
  }
  return ::operator new(size);
}

void RecycledBlocks::Give(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  if (size == size_) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ < kKept) {
      kept_[count_++] = block;
      return;
    }
  }
  ::operator delete(block);
}

}  // namespace dos
