#include "addzip/comment_rewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "addzip/own_block.h"
#include "addzip/zip_format.h"
#include "dos/dos_date.h"
#include "dos/dos_io.h"

namespace quillmar {

namespace {

namespace zf = zip_format;

bool SeekTo(int fd, long offset) { return dos::lseek(fd, offset, dos::kSeekStart) != -1; }

bool WriteAll(int fd, const void* data, size_t count) {
  return dos::write(fd, data, static_cast<unsigned>(count)) == static_cast<int>(count);
}

// The bytes of the archive's tail that a rewrite overwrites or cuts off, read
// before the first write, so that a failed rewrite can put them back.
class TailUndo {
 public:
  // The body is held already: it is the first range. The strings of `room`
  // (an earlier rewrite's saved bytes, or none) are filled again.
  TailUndo(int fd, const uint8_t* body, const TailPlan& plan, std::vector<std::string> room)
      : fd_(fd), plan_(plan), saved_(std::move(room)) {
    saved_.reserve(std::size(TouchedRanges{}.items));
    Keep(0).assign(reinterpret_cast<const char*>(body), zf::end::kBodySize);
  }

  // Keeps the bytes of every range the plan touches, taken from `held` where
  // the walk read them already; the room's strings left over are dropped.
  // false when they cannot be read.
  bool Save(const HeldBytes& held) {
    size_t count = 1;
    for (const ByteRange& touched : plan_.TouchedInPlace()) {
      if (touched == ByteRange{plan_.body_offset, zf::end::kBodySize}) continue;
      std::string& bytes = Keep(count++);
      const int64_t held_end = held.offset + static_cast<int64_t>(held.length);
      if (held.data != nullptr && touched.offset >= held.offset &&
          touched.offset + touched.length <= held_end) {
        bytes.assign(reinterpret_cast<const char*>(held.data) + (touched.offset - held.offset),
                     static_cast<size_t>(touched.length));
      } else if (!ReadArchiveBytes(fd_, static_cast<long>(touched.offset),
                                   static_cast<size_t>(touched.length), &bytes) ||
                 bytes.size() != static_cast<size_t>(touched.length)) {
        saved_.resize(count - 1);
        return false;
      }
    }
    saved_.resize(count);
    return true;
  }

  // The bytes of each range of the plan's Touched(), in its order (the body
  // comes first there too).
  const std::vector<std::string>& saved() const { return saved_; }
  // Hands the saved bytes over to the rewrite that keeps them.
  std::vector<std::string> TakeSaved() { return std::move(saved_); }

  // Puts back every range of `plan.Touched()` whose bytes `saved` holds
  // (in that order) that differs now, the body first, so that the comment
  // length it holds is true again at once, then the original length. Bytes
  // that are still as they were are not written again (a full disk may
  // refuse even those). true when the archive's bytes read back as they were.
  static bool Restore(int fd, const TailPlan& plan, const std::vector<std::string>& saved) {
    const TouchedRanges touched = plan.TouchedInPlace();
    std::string now;
    for (size_t i = 0; i < touched.size() && i < saved.size(); ++i) {
      const long offset = static_cast<long>(touched[i].offset);
      if (ReadArchiveBytes(fd, offset, saved[i].size(), &now) && now == saved[i]) continue;
      if (SeekTo(fd, offset)) WriteAll(fd, saved[i].data(), saved[i].size());
    }
    if (dos::filelength(fd) != plan.old_length) dos::chsize(fd, plan.old_length);
    if (dos::filelength(fd) != plan.old_length) return false;
    for (size_t i = 0; i < touched.size() && i < saved.size(); ++i) {
      if (!ReadArchiveBytes(fd, static_cast<long>(touched[i].offset), saved[i].size(), &now) ||
          now != saved[i]) {
        return false;
      }
    }
    return true;
  }

 private:
  // The string for range `i`, one a rewrite before left in the room where
  // there is one (its old bytes still in it).
  std::string& Keep(size_t i) {
    if (i >= saved_.size()) saved_.resize(i + 1);
    return saved_[i];
  }

  int fd_;
  const TailPlan& plan_;
  std::vector<std::string> saved_;  // the bytes of each range touched
};

// The message the piece-by-piece writes would have given for a write of the
// whole block that stopped after `written` bytes: that of the piece holding
// the first byte not written.
const char* FailedPiece(const CommentBlock& block, size_t written) {
  for (int i = 0; i < block.piece_count; ++i) {
    if (written < block.pieces[i].offset + block.pieces[i].length) return block.pieces[i].failure;
  }
  return block.pieces[block.piece_count - 1].failure;
}

// The statistics line shows the year in two digits: 1980-1999 as 80-99,
// and from 2000 on as 00, 01, ... (not as years since 1900, which gave 100).
int DateYear(uint16_t date) { return (dos::DateYears(date) + 80) % 100; }

enum class MarkerCheck { kUnmarked, kMarked, kFailed };

// Step 2: whether the comment that is there ends in the marker. Its last byte
// comes from `held` when the walk read it already.
MarkerCheck CheckMarker(int fd, const HeldBytes& held, uint16_t old_length, ArchiveResult* result) {
  const long location = held.offset + static_cast<long>(zf::end::kBodySize);
  const size_t last_at = zf::end::kBodySize + old_length - 1;  // in held
  uint8_t last = 0;
  if (last_at < held.length) {
    last = held.data[last_at];
  } else if (!SeekTo(fd, location + old_length - 1)) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek to marker");
    return MarkerCheck::kFailed;
  } else if (dos::read(fd, &last, 1) != 1) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read last Character");
    return MarkerCheck::kFailed;
  }
  return last == Marker ? MarkerCheck::kMarked : MarkerCheck::kUnmarked;
}

// Step 3: where the block goes and how long the file ends up. `data_end` is
// where the archive's bytes end (before CP/M padding), `old_comment` the
// length of the comment there, bytes kept after it included. A removal takes
// the old comment to be the last old_comment bytes of the data, but never
// cuts into the end record when the length claims more bytes than follow it.
TailPlan PlanTail(const uint8_t* body, long body_offset, long file_length, long data_end,
                  long old_comment, KillMode kill, std::string block) {
  const long location = body_offset + static_cast<long>(zf::end::kBodySize);
  const long kept = kill == KillMode::kKeep ? old_comment : 0;
  TailPlan plan;
  plan.old_length = file_length;
  plan.body_offset = body_offset;
  plan.write_at = location + kept;
  const long write_end = plan.write_at + static_cast<long>(block.size());
  plan.final_length = std::max(data_end, write_end);
  if (kill != KillMode::kKeep) {
    plan.final_length = std::max({data_end - old_comment, location, write_end});
  }
  std::memcpy(plan.new_body, body, sizeof plan.new_body);
  zf::Put16(plan.new_body, zf::end::kZipfileCommentLength,
            static_cast<uint16_t>(kept + static_cast<long>(block.size())));
  plan.block = std::move(block);
  return plan;
}

// The block right behind the end record (no comment kept before it): the new
// length and the block are adjacent and go out in one write from the length
// field on. A stop inside that one call is what the run's journal covers; a
// short write is put back as any failed write is. nullptr when done, else
// the message of the failed part.
const char* WriteLengthAndBlock(int fd, const TailPlan& plan, const CommentBlock& block) {
  constexpr size_t kLengthSize = 2;
  constexpr size_t kLengthAt = zf::end::kZipfileCommentLength;
  // Kept across archives: its room is taken once.
  static std::string tail;
  tail.assign(reinterpret_cast<const char*>(plan.new_body) + kLengthAt, kLengthSize);
  tail.append(plan.block);
  if (!SeekTo(fd, plan.body_offset + static_cast<long>(kLengthAt))) return "Can't seek backwards";
  const int written = dos::write(fd, tail.data(), static_cast<unsigned>(tail.size()));
  if (written == static_cast<int>(tail.size())) return nullptr;
  // Nothing written is the block's first piece failing, as with two writes.
  if (written <= 0) return FailedPiece(block, 0);
  if (written < static_cast<int>(kLengthSize)) return "Can't write new ECDH";
  return FailedPiece(block, static_cast<size_t>(written) - kLengthSize);
}

// The bytes of the file from `from` to `file_length`, from `held` when it
// holds them. false when they cannot be read.
bool ReadTrailingBytes(int fd, const HeldBytes& held, long from, long file_length,
                       std::string* out) {
  const size_t count = static_cast<size_t>(file_length - from);
  const long held_end = held.offset + static_cast<long>(held.length);
  if (from >= held.offset && file_length <= held_end) {
    out->assign(reinterpret_cast<const char*>(held.data) + (from - held.offset), count);
    return true;
  }
  return ReadArchiveBytes(fd, from, count, out) && out->size() == count;
}

// The note of the report on what became of the bytes after the comment.
const char* TrailingNote(TrailingBytes trailing, KillMode kill) {
  switch (trailing) {
    case TrailingBytes::kPadding:
      return "CP/M padding dropped";
    case TrailingBytes::kKept:
      return kill == KillMode::kKeep ? "trailing bytes kept in comment"
                                     : "trailing bytes removed with comment";
    case TrailingBytes::kNone:
    case TrailingBytes::kForeign:
      break;
  }
  return "";
}

// Step 4: the new comment bytes first, the length that counts them next, the
// cut of a shorter file last: stopped anywhere, the end record never counts
// more bytes than the file holds. nullptr when done, else the message of the
// failed call.
const char* ApplyTail(int fd, const TailPlan& plan, const CommentBlock& block) {
  const bool adjacent =
      plan.write_at == plan.body_offset + static_cast<int64_t>(zf::end::kBodySize);
  if (!plan.block.empty() && adjacent) {
    if (const char* failure = WriteLengthAndBlock(fd, plan, block)) return failure;
  } else if (!plan.block.empty()) {
    if (!SeekTo(fd, plan.write_at)) return "Can't seek past comment";
    const int written = dos::write(fd, plan.block.data(), static_cast<unsigned>(plan.block.size()));
    if (written != static_cast<int>(plan.block.size())) {
      return FailedPiece(block, static_cast<size_t>(std::max(written, 0)));
    }
  }
  if (plan.block.empty() || !adjacent) {
    if (!SeekTo(fd, plan.body_offset)) return "Can't seek backwards";
    if (!WriteAll(fd, plan.new_body, sizeof plan.new_body)) return "Can't write new ECDH";
  }
  const long write_end = plan.write_at + static_cast<long>(plan.block.size());
  if (plan.final_length < std::max<int64_t>(plan.old_length, write_end) &&
      dos::chsize(fd, plan.final_length) != 0) {
    return "Can't cut old comment";
  }
  return nullptr;
}

// The string the block is built in: the one the room's last rewrite wrote.
std::string BlockRoom(const EngineOptions& options) {
  return options.room != nullptr ? std::move(options.room->plan.block) : std::string();
}

// Why a block of this size and these bytes must not be written behind the
// `kept` bytes of the old comment, or nullptr.
const char* RefuseBlock(long kept, const CommentBlock& block) {
  if (kept + static_cast<long>(block.bytes.size()) >
      static_cast<long>(zf::end::kMaxCommentLength)) {
    return "Comment would pass 65535 bytes";
  }
  // A reader that looks for the end record from the back of the file would
  // take these bytes for the real record.
  if (block.bytes.find(std::string_view(zf::kEndCentralDirSignatureBytes, 4)) !=
      std::string::npos) {
    return "Comment text holds a ZIP end record signature";
  }
  return nullptr;
}

// Saves what the plan touches, has the hook record it, then carries the
// plan out (or hands it to options.hold), putting the tail back when a call
// fails. `outcome` and `added` go into `result` when the archive has its new
// tail, or will have once the held rewrite is applied; else the failure is
// kept there. A dry run stops after the reads: the outcome is the one
// the writes would have had.
void CarryOut(int fd, char* Comment, const EngineOptions& options, const HeldBytes& held,
              TailPlan&& plan, const CommentBlock& block, ArchiveOutcome outcome, int32_t added,
              ArchiveResult* result) {
  PendingRewrite* room = options.room;
  TailUndo undo(fd, held.data, plan,
                room != nullptr ? std::move(room->saved) : std::vector<std::string>());
  // A rewrite that stops here leaves its strings to the next one.
  auto give_back = [&] {
    if (room == nullptr) return;
    room->plan.block = std::move(plan.block);
    room->saved = undo.TakeSaved();
  };
  if (!undo.Save(held)) {
    give_back();
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read old comment");
    return;
  }
  const size_t comment_length = std::strlen(Comment);
  if (options.dry_run) {
    if (!plan.block.empty() && comment_length > 0) Comment[comment_length - 1] = '\r';
    give_back();
    result->outcome = outcome;
    result->added = added;
    return;
  }
  if (options.before_apply && !options.before_apply(fd, plan, undo.saved())) {
    give_back();
    result->outcome = ArchiveOutcome::kFailed;
    return;
  }

  if (!plan.block.empty() && comment_length > 0) Comment[comment_length - 1] = '\r';
  // The rewrite takes over the plan and the saved bytes, which it keeps
  // while it waits.
  PendingRewrite own;
  PendingRewrite& rewrite = room != nullptr ? *room : own;
  rewrite.handle = fd;
  rewrite.plan = std::move(plan);
  rewrite.block = block;
  rewrite.saved = undo.TakeSaved();
  rewrite.added = added;
  rewrite.outcome = outcome;
  if (options.hold) {
    result->outcome = outcome;
    result->added = added;
    result->held = true;
    options.hold(rewrite);
    return;
  }
  ApplyRewrite(rewrite, result);
}

// The plan of an update: the first `kept` bytes of the comment stay, the
// block replaces the rest, and the file ends with the block (shorter or
// longer than before).
TailPlan PlanReplace(const uint8_t* body, long body_offset, long kept, std::string block) {
  TailPlan plan;
  plan.old_length = body_offset + static_cast<long>(zf::end::kBodySize) +
                    zf::Get16(body, zf::end::kZipfileCommentLength);
  plan.body_offset = body_offset;
  plan.write_at = body_offset + static_cast<long>(zf::end::kBodySize) + kept;
  plan.final_length = plan.write_at + static_cast<int64_t>(block.size());
  std::memcpy(plan.new_body, body, sizeof plan.new_body);
  zf::Put16(plan.new_body, zf::end::kZipfileCommentLength,
            static_cast<uint16_t>(kept + static_cast<long>(block.size())));
  plan.block = std::move(block);
  return plan;
}

// The update of a comment that ends in the marker (the end record is the
// file's last record): the block this program wrote there is found and, when
// it is not the block this run would write, replaced by that one; every byte
// before it stays. Nothing is written when the block cannot be told.
void UpdateOwnBlock(int fd, char* Comment, const EngineOptions& options, const HeldBytes& held,
                    long file_length, ArchiveResult* result) {
  const uint16_t old_length = zf::Get16(held.data, zf::end::kZipfileCommentLength);
  const long location = held.offset + static_cast<long>(zf::end::kBodySize);
  // The replacement ends the file: bytes behind the comment would be lost.
  if (location + old_length != file_length) {
    AddArchiveMessage(result, ArchiveOutcome::kRefused, "Bytes after Zipfile comment");
    return;
  }
  std::string comment;
  if (held.length >= zf::end::kBodySize + old_length) {
    comment.assign(reinterpret_cast<const char*>(held.data) + zf::end::kBodySize, old_length);
  } else if (!ReadArchiveBytes(fd, location, old_length, &comment) ||
             comment.size() != old_length) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read old comment");
    return;
  }
  CommentBlock block = BuildBlock(options, Comment, result->figures, BlockRoom(options));
  // Ending in this run's block is enough to leave the archive alone, also
  // when the block could not be told from its bytes alone (a description
  // holding the marker byte).
  if (std::string_view(comment).ends_with(block.bytes)) {
    AddArchiveMessage(result, ArchiveOutcome::kAlreadyProcessed, "File already processed");
    return;
  }
  const OwnBlock own = FindOwnBlock(comment, options.preamble, options.advertisement);
  if (own.unclear != nullptr) {
    AddArchiveMessage(result, ArchiveOutcome::kRefused, own.unclear);
    return;
  }
  const long kept = static_cast<long>(own.start);
  if (const char* refusal = RefuseBlock(kept, block)) {
    AddArchiveMessage(result, ArchiveOutcome::kRefused, refusal);
    return;
  }
  // The plan takes the block's bytes; the pieces stay for the messages.
  TailPlan plan = PlanReplace(held.data, held.offset, kept, std::move(block.bytes));
  const auto added = static_cast<int32_t>(plan.final_length - plan.old_length);
  CarryOut(fd, Comment, options, held, std::move(plan), block, ArchiveOutcome::kUpdated, added,
           result);
}

}  // namespace

bool ReadArchiveBytes(int handle, long offset, size_t count, std::string* out) {
  out->assign(count, '\0');
  if (!SeekTo(handle, offset)) return false;
  size_t done = 0;
  while (done < count) {
    const int got = dos::read(handle, out->data() + done, static_cast<unsigned>(count - done));
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  out->resize(done);
  return true;
}

TouchedRanges TailPlan::TouchedInPlace() const {
  TouchedRanges ranges;
  auto add = [&](int64_t from, int64_t to) {
    to = std::min(to, old_length);
    if (from < to) ranges.items[ranges.count++] = {from, to - from};
  };
  add(body_offset, body_offset + static_cast<int64_t>(sizeof new_body));
  add(write_at, write_at + static_cast<int64_t>(block.size()));
  add(final_length, old_length);
  return ranges;
}

std::vector<ByteRange> TailPlan::Touched() const {
  const TouchedRanges ranges = TouchedInPlace();
  return std::vector<ByteRange>(ranges.begin(), ranges.end());
}

KillMode KillModeOf(int16_t Kill) {
  if (Kill == 0) return KillMode::kKeep;
  return Kill == static_cast<int16_t>(KillMode::kEraseOnly) ? KillMode::kEraseOnly
                                                            : KillMode::kRemove;
}

void AddArchiveMessage(ArchiveResult* result, ArchiveOutcome outcome, std::string message) {
  result->outcome = outcome;
  result->message = message;
  result->messages.push_back(std::move(message));
}

void BuildExtraString(const EntryFigures& figures, char* Ex, size_t size) {
  // Without entries there is no newest or oldest date to tell.
  if (figures.files == 0) {
    std::snprintf(Ex, size, " ( 0 File(s) )\r\n");
    return;
  }
  std::snprintf(Ex, size, " ( %ld File(s), Newest: %02d/%02d/%02d, Oldest: %02d/%02d/%02d )\r\n",
                static_cast<long>(figures.files), dos::DateMonth(figures.newest),
                dos::DateDay(figures.newest), DateYear(figures.newest),
                dos::DateMonth(figures.oldest), dos::DateDay(figures.oldest),
                DateYear(figures.oldest));
}

CommentBlock BuildBlock(const EngineOptions& options, const char* Comment,
                        const EntryFigures& figures, std::string room) {
  CommentBlock block;
  block.bytes = std::move(room);
  block.bytes.clear();
  if (options.kill == KillMode::kEraseOnly) return block;
  auto add = [&](const char* data, size_t length, const char* failure) {
    block.pieces[block.piece_count++] = {block.bytes.size(), length, failure};
    block.bytes.append(data, length);
  };
  const size_t comment_length = std::strlen(Comment);
  // Room for every piece at once: the statistics line is shorter than its
  // buffer.
  block.bytes.reserve(options.advertisement.size() + options.preamble.size() + comment_length + 2 +
                      (options.extra ? kExtraStringSize : 0));
  if (!options.advertisement.empty()) {
    add(options.advertisement.data(), options.advertisement.size(), "Can't write Ad File");
  }
  add(options.preamble.data(), options.preamble.size(), "Can't write Preamble");
  add(Comment, comment_length, "Can't write new comment");
  if (comment_length > 0) block.bytes.back() = '\r';
  add("\n", 1, "Can't write Return Char");
  if (options.extra) {
    char extra[kExtraStringSize];
    BuildExtraString(figures, extra, sizeof extra);
    add(extra, std::strlen(extra), "Can't write Extra Stuff");
  }
  const char marker = static_cast<char>(Marker);
  add(&marker, 1, "Can't write marker");
  return block;
}

TrailingBytes ClassifyTrailingBytes(std::string_view bytes, long file_length) {
  // CP/M keeps files in records of 128 bytes and fills the last one.
  constexpr long kCpmRecordSize = 128;
  if (bytes.empty()) return TrailingBytes::kNone;
  if (bytes.size() > zf::end::kMaxCommentLength || zf::HoldsRecordSignature(bytes)) {
    return TrailingBytes::kForeign;
  }
  // A block of ours ends in the marker: behind the comment it is a rewrite
  // that stopped before the new length was written, by a run whose journal
  // this run cannot see. Describing the archive would bury it for good.
  if (static_cast<uint8_t>(bytes.back()) == Marker) return TrailingBytes::kForeign;
  const bool fill_only =
      bytes.find_first_not_of(std::string_view("\x1A\0", 2)) == std::string_view::npos;
  // Leftover sector bytes fill less than the last record; more of them are
  // no padding but something a sysop may want, and are kept.
  const bool last_record =
      file_length % kCpmRecordSize == 0 && static_cast<long>(bytes.size()) < kCpmRecordSize;
  return fill_only || last_record ? TrailingBytes::kPadding : TrailingBytes::kKept;
}

const char* EndRecordNotLast(const uint8_t* body, long body_offset, long file_length,
                             TrailingBytes trailing, bool central_checked) {
  const int64_t comment_end = body_offset + static_cast<int64_t>(zf::end::kBodySize) +
                              zf::Get16(body, zf::end::kZipfileCommentLength);
  if (comment_end > file_length) return "Zipfile comment cut short";
  if (trailing == TrailingBytes::kForeign) return "Bytes after Zipfile comment";
  const int64_t central_end = int64_t{zf::Get32(body, zf::end::kOffsetStartCentralDirectory)} +
                              zf::Get32(body, zf::end::kSizeCentralDirectory);
  if (!central_checked && central_end != body_offset - static_cast<int64_t>(zf::kSignatureSize)) {
    return "Central directory does not end at ECDH";
  }
  return nullptr;
}

bool process_end_central_dir(int handle, char* Comment, const EngineOptions& options,
                             const HeldBytes& held, ArchiveResult* result, const char** not_last,
                             bool central_checked) {
  const int fd = handle;
  result->added = 0;
  const uint8_t* body = held.data;
  const long file_length = dos::filelength(fd);
  if (file_length == -1) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read ECDH");
    return true;
  }
  const uint16_t old_length = zf::Get16(body, zf::end::kZipfileCommentLength);
  // Bytes after the comment: CP/M padding, a line feed or a publisher's tag
  // (part of the comment to every reader), or another archive behind this
  // record (nested or joined).
  const long comment_end = held.offset + static_cast<long>(zf::end::kBodySize) + old_length;
  TrailingBytes trailing = TrailingBytes::kNone;
  if (comment_end < file_length) {
    std::string bytes;
    if (file_length - comment_end > static_cast<long>(zf::end::kMaxCommentLength)) {
      trailing = TrailingBytes::kForeign;
    } else if (!ReadTrailingBytes(fd, held, comment_end, file_length, &bytes)) {
      AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read Zipfile");
      return true;
    } else {
      trailing = ClassifyTrailingBytes(bytes, file_length);
    }
  }
  // Only the record every reader finds is rewritten; records behind it
  // belong to something else (another archive, the end of an outer one).
  *not_last = EndRecordNotLast(body, held.offset, file_length, trailing, central_checked);
  if (*not_last != nullptr) return false;
  const long data_end = trailing == TrailingBytes::kPadding ? comment_end : file_length;
  const long old_comment = data_end - comment_end + old_length;

  if (options.kill == KillMode::kKeep && old_length > 0) {
    const MarkerCheck marker = CheckMarker(fd, held, old_length, result);
    if (marker == MarkerCheck::kFailed) return true;
    if (marker == MarkerCheck::kMarked && options.update) {
      UpdateOwnBlock(fd, Comment, options, held, file_length, result);
      return true;
    }
    if (marker == MarkerCheck::kMarked) {
      AddArchiveMessage(result, ArchiveOutcome::kAlreadyProcessed, "File already processed");
      return true;
    }
  }

  // The block is built whole first, so that it can be refused before a
  // single byte is written.
  CommentBlock block = BuildBlock(options, Comment, result->figures, BlockRoom(options));
  if (options.kill != KillMode::kEraseOnly) {
    const long kept = options.kill == KillMode::kKeep ? old_comment : 0;
    if (const char* refusal = RefuseBlock(kept, block)) {
      AddArchiveMessage(result, ArchiveOutcome::kRefused, refusal);
      return true;
    }
  }

  // The plan takes the block's bytes; the pieces stay for the messages.
  TailPlan plan = PlanTail(body, held.offset, file_length, data_end, old_comment, options.kill,
                           std::move(block.bytes));
  // Padding dropped with an erased comment is no part of it.
  const int32_t added = options.kill == KillMode::kEraseOnly
                            ? -static_cast<int32_t>(data_end - plan.final_length)
                            : static_cast<int32_t>(plan.block.size());
  CarryOut(fd, Comment, options, held, std::move(plan), block, ArchiveOutcome::kDescribed, added,
           result);
  if (result->outcome == ArchiveOutcome::kDescribed) {
    result->note = TrailingNote(trailing, options.kill);
  }
  return true;
}

void ApplyRewrite(const PendingRewrite& rewrite, ArchiveResult* result) {
  result->held = false;
  result->added = 0;
  if (const char* failure = ApplyTail(rewrite.handle, rewrite.plan, rewrite.block)) {
    // Said only once it is known whether the archive is as it was.
    if (TailUndo::Restore(rewrite.handle, rewrite.plan, rewrite.saved)) {
      AddArchiveMessage(result, ArchiveOutcome::kFailed,
                        std::string(failure) + "; archive left unchanged");
    } else {
      AddArchiveMessage(result, ArchiveOutcome::kFailed, failure);
      AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't restore archive tail");
    }
    return;
  }
  result->outcome = rewrite.outcome;
  result->added = rewrite.added;
}

}  // namespace quillmar
