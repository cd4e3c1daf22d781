// The block this program wrote into a comment that ends in the marker: where
// it begins, or why it cannot be told, so that an update replaces exactly
// those bytes and never one that another program wrote.
#ifndef ADDZIP_OWN_BLOCK_H_
#define ADDZIP_OWN_BLOCK_H_

#include <cstddef>
#include <string_view>

namespace quillmar {

// Why the block of a marked comment cannot be told, as reported.
constexpr char kNoOwnHeading[] = "Can't update: no heading of ours in comment";
constexpr char kBytesAfterMarker[] = "Can't update: bytes after marker in comment";

struct OwnBlock {
  size_t start = 0;               // offset of the block's first byte in the comment
  const char* unclear = nullptr;  // why the block cannot be told; nullptr when found
};

// Finds the block in `comment`, whose last byte is the marker. It begins at
// the last `preamble` (the heading), or at `advertisement` when that is not
// empty and stands right before the heading, and runs to the end. Between
// the heading and the final marker it holds no other marker byte, and its
// byte before the marker is the line feed every block has there; else the
// block cannot be told (kBytesAfterMarker). No heading, or an empty one:
// kNoOwnHeading.
OwnBlock FindOwnBlock(std::string_view comment, std::string_view preamble,
                      std::string_view advertisement);

}  // namespace quillmar

#endif  // ADDZIP_OWN_BLOCK_H_
