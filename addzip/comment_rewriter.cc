#include "addzip/comment_rewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "addzip/zip_format.h"
#include "platform/dos_io.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"

namespace quillmar {

namespace {

namespace zf = zip_format;

constexpr int kSeekStart = 0;
constexpr int16_t kEraseOnly = 127;

bool SeekTo(int fd, long offset) { return dos::lseek(fd, offset, kSeekStart) != -1; }

bool WriteAll(int fd, const void* data, size_t count) {
  return dos::write(fd, data, static_cast<unsigned>(count)) == static_cast<int>(count);
}

// The bytes of the archive's tail that a rewrite may overwrite or cut off,
// read before the first write, so that a failed rewrite can put them back.
class TailUndo {
 public:
  TailUndo(int fd, long body_offset, const uint8_t* body, long length)
      : fd_(fd), body_offset_(body_offset), length_(length) {
    std::memcpy(body_, body, sizeof body_);
  }

  // Keeps the file's bytes [from, to) that exist. false when they cannot be
  // read.
  bool Save(long from, long to) {
    Range& range = ranges_[count_];
    range.offset = from;
    to = std::min(to, length_);
    if (from >= to) return true;
    range.bytes.resize(static_cast<size_t>(to - from));
    if (!SeekTo(fd_, from)) return false;
    size_t done = 0;
    while (done < range.bytes.size()) {
      int got = dos::read(fd_, range.bytes.data() + done,
                          static_cast<unsigned>(range.bytes.size() - done));
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    ++count_;
    return true;
  }

  // Writes back the original body first, so that the comment length it holds
  // is true again at once, then the saved bytes, then the original length.
  bool Restore() {
    bool ok = SeekTo(fd_, body_offset_) && WriteAll(fd_, body_, sizeof body_);
    for (int i = 0; i < count_; ++i) {
      const Range& range = ranges_[i];
      ok = SeekTo(fd_, range.offset) && WriteAll(fd_, range.bytes.data(), range.bytes.size()) && ok;
    }
    if (dos::filelength(fd_) != length_) ok = dos::chsize(fd_, length_) == 0 && ok;
    return ok;
  }

 private:
  struct Range {
    long offset = 0;
    std::string bytes;
  };

  int fd_;
  long body_offset_;
  long length_;
  uint8_t body_[zf::end::kBodySize];
  Range ranges_[2];
  int count_ = 0;
};

// A part of the block, with the message that reports a write failing in it.
struct Piece {
  size_t offset;
  size_t length;
  const char* failure;
};

// The message the piece-by-piece writes would have given for a write of the
// whole block that stopped after `written` bytes: that of the piece holding
// the first byte not written.
const char* FailedPiece(const Piece* pieces, int count, size_t written) {
  for (int i = 0; i < count; ++i) {
    if (written < pieces[i].offset + pieces[i].length) return pieces[i].failure;
  }
  return pieces[count - 1].failure;
}

int16_t Saturate16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

int DateMonth(uint16_t date) { return (date >> 5) & 0x0F; }
int DateDay(uint16_t date) { return date & 0x1F; }
int DateYear(uint16_t date) { return (date >> 9) + 80; }

}  // namespace

void BuildExtraString(char* Ex, size_t size) {
  std::snprintf(Ex, size, " ( %ld File(s), Newest: %02d/%02d/%02d, Oldest: %02d/%02d/%02d )\r\n",
                static_cast<long>(rs.TotalFiles), DateMonth(rs.Newest), DateDay(rs.Newest),
                DateYear(rs.Newest), DateMonth(rs.Oldest), DateDay(rs.Oldest), DateYear(rs.Oldest));
}

int32_t process_end_central_dir(char* Comment) {
  uint8_t body[zf::end::kBodySize];
  const long body_offset = dos::tell(rs.zipfd);
  // A body cut short by the end of the file is as unusable as a failed read.
  if (body_offset == -1 ||
      dos::read(rs.zipfd, body, sizeof body) != static_cast<int>(sizeof body)) {
    PrintErr("Can't read ECDH");
    return 0;
  }
  return process_end_central_dir(Comment, HeldBytes{body_offset, body, sizeof body});
}

int32_t process_end_central_dir(char* Comment, const HeldBytes& held) {
  const int fd = rs.zipfd;
  const size_t comment_length = std::strlen(Comment);
  const size_t preamble_length = strnlen(rs.Preamble, sizeof rs.Preamble);
  const size_t brag_length = strnlen(rs.BBSBrag, sizeof rs.BBSBrag);

  uint8_t body[zf::end::kBodySize];
  std::memcpy(body, held.data, sizeof body);
  const long body_offset = held.offset;
  const long location = body_offset + static_cast<long>(sizeof body);
  const long file_length = dos::filelength(fd);
  if (file_length == -1) {
    PrintErr("Can't read ECDH");
    return 0;
  }
  const uint16_t old_length = zf::Get16(body, zf::end::kZipfileCommentLength);

  if (rs.Kill == 0 && old_length > 0) {
    const size_t last_at = sizeof body + old_length - 1;  // in held
    uint8_t last = 0;
    if (last_at < held.length) {
      last = held.data[last_at];
    } else if (!SeekTo(fd, location + old_length - 1)) {
      PrintErr("Can't seek to marker");
      return 0;
    } else if (dos::read(fd, &last, 1) != 1) {
      PrintErr("Can't read last Character");
      return 0;
    }
    if (last == Marker) {
      PrintErr("File already processed");
      return 0;
    }
  }

  // The new block is built whole first, so that it can be refused before a
  // single byte is written.
  const bool erase_only = rs.Kill == kEraseOnly;
  const long kept = rs.Kill ? 0 : old_length;
  std::string block;
  Piece pieces[6];
  int piece_count = 0;
  auto add = [&](const char* data, size_t length, const char* failure) {
    pieces[piece_count++] = {block.size(), length, failure};
    block.append(data, length);
  };
  if (!erase_only) {
    if (rs.Brag) add(rs.BBSBrag, brag_length, "Can't write Ad File");
    add(rs.Preamble, preamble_length, "Can't write Preamble");
    add(Comment, comment_length, "Can't write new comment");
    if (comment_length > 0) block.back() = '\r';
    add("\n", 1, "Can't write Return Char");
    if (rs.Extra) {
      char extra[kExtraStringSize];
      BuildExtraString(extra, sizeof extra);
      add(extra, std::strlen(extra), "Can't write Extra Stuff");
    }
    const char marker = static_cast<char>(Marker);
    add(&marker, 1, "Can't write marker");

    if (kept + static_cast<long>(block.size()) > static_cast<long>(zf::end::kMaxCommentLength)) {
      PrintErr("Comment would pass 65535 bytes");
      return 0;
    }
    // A reader that looks for the end record from the back of the file would
    // take these bytes for the real record.
    if (block.find(std::string_view(zf::kEndCentralDirSignatureBytes, 4)) != std::string::npos) {
      PrintErr("Comment text holds a ZIP end record signature");
      return 0;
    }
  }

  // Where the new bytes go and how long the file ends up. A removal takes the
  // old comment to be the last old_length bytes of the file, but never cuts
  // into the end record when the length claims more bytes than follow it.
  const long write_at = location + kept;
  const long write_end = write_at + static_cast<long>(block.size());
  long final_length = std::max(file_length, write_end);
  if (rs.Kill) final_length = std::max({file_length - old_length, location, write_end});

  TailUndo undo(fd, body_offset, body, file_length);
  if (!undo.Save(write_at, write_end) || !undo.Save(final_length, file_length)) {
    PrintErr("Can't read old comment");
    return 0;
  }

  uint8_t new_body[zf::end::kBodySize];
  std::memcpy(new_body, body, sizeof new_body);
  zf::Put16(new_body, zf::end::kZipfileCommentLength,
            static_cast<uint16_t>(kept + static_cast<long>(block.size())));

  // The new comment bytes first, the length that counts them next, the cut of
  // a shorter file last: stopped anywhere, the end record never counts more
  // bytes than the file holds.
  const char* failure = nullptr;
  if (!erase_only) {
    if (!SeekTo(fd, write_at)) failure = "Can't seek past comment";
    if (comment_length > 0) Comment[comment_length - 1] = '\r';
    if (failure == nullptr) {
      const int written = dos::write(fd, block.data(), static_cast<unsigned>(block.size()));
      if (written != static_cast<int>(block.size())) {
        failure = FailedPiece(pieces, piece_count, static_cast<size_t>(std::max(written, 0)));
      }
    }
  }
  if (failure == nullptr && !SeekTo(fd, body_offset)) failure = "Can't seek backwards";
  if (failure == nullptr && !WriteAll(fd, new_body, sizeof new_body)) {
    failure = "Can't write new ECDH";
  }
  if (failure == nullptr && final_length < std::max(file_length, write_end) &&
      dos::chsize(fd, final_length) != 0) {
    failure = "Can't cut old comment";
  }
  if (failure != nullptr) {
    PrintErr("%s", failure);
    if (!undo.Restore()) PrintErr("Can't restore archive tail");
    rs.Added = 0;
    return 0;
  }

  const int32_t change = erase_only ? -static_cast<int32_t>(file_length - final_length)
                                    : static_cast<int32_t>(block.size());
  rs.Added = Saturate16(change);
  return change;
}

}  // namespace quillmar
