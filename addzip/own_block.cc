#include "addzip/own_block.h"

#include "addzip/engine.h"

namespace quillmar {

OwnBlock FindOwnBlock(std::string_view comment, std::string_view preamble,
                      std::string_view advertisement) {
  OwnBlock block;
  if (preamble.empty() || comment.size() < preamble.size() + 2) {
    block.unclear = kNoOwnHeading;
    return block;
  }
  // The last heading: a comment the author wrote before ours may quote one,
  // ours never stands before the author's text.
  const std::string_view before_marker = comment.substr(0, comment.size() - 1);
  const size_t heading = before_marker.rfind(preamble);
  if (heading == std::string_view::npos) {
    block.unclear = kNoOwnHeading;
    return block;
  }
  // Description, line feed and statistics line: no marker among them, so a
  // marked text that another program appended behind our block is not taken
  // for part of it.
  const std::string_view rest = before_marker.substr(heading + preamble.size());
  if (rest.empty() || rest.back() != '\n' ||
      rest.find(static_cast<char>(Marker)) != std::string_view::npos) {
    block.unclear = kBytesAfterMarker;
    return block;
  }
  block.start = heading;
  if (!advertisement.empty() && heading >= advertisement.size() &&
      comment.substr(heading - advertisement.size(), advertisement.size()) == advertisement) {
    block.start = heading - advertisement.size();
  }
  return block;
}

}  // namespace quillmar
