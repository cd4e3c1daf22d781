// The comment rewriter: rewrites an archive's end record and the comment
// behind it in place, in four steps: build the block (advertisement, heading,
// description, line feed, statistics line, marker), check the marker of the
// comment that is there, plan the tail, apply the plan. Every write is
// ordered so that the end record never counts more comment bytes than the
// file holds; a block right behind the end record goes out with the new
// length in one write, which the run's journal covers. A failed write, seek
// or cut puts the original tail and length back.
#ifndef ADDZIP_COMMENT_REWRITER_H_
#define ADDZIP_COMMENT_REWRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "addzip/engine.h"

namespace quillmar {

// Size of the buffer the statistics line is built in.
constexpr size_t kExtraStringSize = 80;

// A part of the block, with the message that reports a write failing in it.
struct BlockPiece {
  size_t offset = 0;
  size_t length = 0;
  const char* failure = nullptr;
};

// The text a rewrite appends, built whole before anything is written.
struct CommentBlock {
  std::string bytes;
  BlockPiece pieces[6];
  int piece_count = 0;
};

// A rewrite planned and its old bytes saved, not yet applied. The archive's
// handle must stay open, and nothing else written to it, until it is
// applied or dropped.
struct PendingRewrite {
  int handle = -1;
  TailPlan plan;
  CommentBlock block;              // its pieces, for the messages of a failed write
  std::vector<std::string> saved;  // the bytes of each range of plan.Touched()
  int32_t added = 0;               // what the comment's size changes by once applied
  ArchiveOutcome outcome = ArchiveOutcome::kDescribed;  // once applied
};

// Step 4: carries out the rewrite: the new bytes, the length that counts
// them, the cut; a failure puts the old tail back and is kept in `result`'s
// messages. The
// outcome and the change of the comment's size go into `result`.
void ApplyRewrite(const PendingRewrite& rewrite, ArchiveResult* result);

// Step 1: the block for `options`, the description `Comment` (its last byte
// becomes CR in the block) and the entries' figures, built in `room` (whose
// bytes go). Empty when erasing only.
CommentBlock BuildBlock(const EngineOptions& options, const char* Comment,
                        const EntryFigures& figures, std::string room = {});

// What stands between the end of the comment that an end record states and
// the end of the file.
enum class TrailingBytes {
  kNone,     // the comment ends the file
  kPadding,  // CP/M record padding: dropped, the file ends with the new comment
  kKept,     // other bytes that hold no record: part of the old comment
  kForeign,  // a record signature (an archive nested or joined behind), a
             // block of ours left by an unfinished rewrite (bytes ending in the
             // marker), or more bytes than a comment can hold: the record is
             // not the last
};

// Classifies the bytes after the comment (`bytes`, not empty) of a file of
// `file_length` bytes. Padding: every byte 0x1A or NUL, or fewer bytes than
// a 128-byte CP/M record in a file of whole records.
TrailingBytes ClassifyTrailingBytes(std::string_view bytes, long file_length);

// Why an end record is not the archive's last record, or nullptr when it is:
// the comment it states must fit in the file, the bytes after it must not be
// `kForeign` and, unless `central_checked`, the central directory it names
// must end where the record begins. `body` is the record's body at file
// offset `body_offset`.
const char* EndRecordNotLast(const uint8_t* body, long body_offset, long file_length,
                             TrailingBytes trailing, bool central_checked);

// Rewrites the end record of the archive open in `handle`, whose body (at
// least its 18 bytes), and perhaps the comment behind it, are in `held`.
// `Comment` is the NUL-terminated description; its last byte is replaced by
// CR when the block is written. The figures are taken from `result`; the
// outcome, the change of the comment's size (0 when nothing was changed) and
// the messages go there (every failure has one); what was done with
// bytes after the comment goes to the result's note. false, with nothing
// written and no message, when the record is not the archive's last one
// (EndRecordNotLast); `*not_last` then says why.
bool process_end_central_dir(int handle, char* Comment, const EngineOptions& options,
                             const HeldBytes& held, ArchiveResult* result, const char** not_last,
                             bool central_checked = false);

// Reads up to `count` bytes of the archive at file offset `offset` into
// `out` (fewer at the end of the file). false when a seek or read fails.
bool ReadArchiveBytes(int handle, long offset, size_t count, std::string* out);

// Formats the statistics line from the figures into `Ex` (`size` bytes,
// NUL-terminated, cut to fit): " ( n File(s), Newest: mm/dd/yy, Oldest:
// mm/dd/yy )" and CR LF, the year in two digits (2024 as 24); " ( 0 File(s) )"
// and CR LF for an archive without entries.
void BuildExtraString(const EntryFigures& figures, char* Ex, size_t size = kExtraStringSize);

}  // namespace quillmar

#endif  // ADDZIP_COMMENT_REWRITER_H_
