#include "host/recycled_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace dos {
namespace {

// What is given back is handed out again, the last first; a block of
// another size is never kept, so it cannot be handed out as one too small.
TEST(RecycledBlocksTest, BlocksOfTheSizeComeBackAndOthersGoToTheHeap) {
  static RecycledBlocks blocks(64);
  void* first = blocks.Take(64);
  void* second = blocks.Take(64);
  ASSERT_NE(first, second);
  blocks.Give(first, 64);
  blocks.Give(second, 64);
  EXPECT_EQ(blocks.Take(64), second);
  EXPECT_EQ(blocks.Take(64), first);

  void* other = blocks.Take(16);
  blocks.Give(other, 16);
  void* again = blocks.Take(64);
  EXPECT_NE(again, other);
  blocks.Give(again, 64);
  blocks.Give(first, 64);
  blocks.Give(second, 64);
}

// More given back than are kept: the rest go to the heap (the sanitizer
// build sees none lost), and blocks given back by other threads are all
// handed out again.
TEST(RecycledBlocksTest, BeyondWhatIsKeptAndFromOtherThreads) {
  static RecycledBlocks blocks(32);
  std::vector<void*> taken;
  for (size_t i = 0; i < RecycledBlocks::kKept + 10; ++i) taken.push_back(blocks.Take(32));
  std::vector<std::thread> givers;
  for (size_t part = 0; part < 4; ++part) {
    givers.emplace_back([&, part] {
      for (size_t i = part; i < taken.size(); i += 4) blocks.Give(taken[i], 32);
    });
  }
  for (std::thread& giver : givers) giver.join();
  std::vector<void*> again;
  for (size_t i = 0; i < RecycledBlocks::kKept; ++i) again.push_back(blocks.Take(32));
  std::sort(taken.begin(), taken.end());
  for (void* block : again) EXPECT_TRUE(std::binary_search(taken.begin(), taken.end(), block));
  for (void* block : again) blocks.Give(block, 32);
}

}  // namespace
}  // namespace dos
