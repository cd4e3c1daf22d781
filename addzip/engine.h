// What the comment engine is given and what it gives back: the options of a
// run that shape the block, the figures of the entries, the tail plan that a
// rewrite carries out, and the outcome of one archive with its messages. The
// engine prints nothing: the archive step reports what it gives back.
#ifndef ADDZIP_ENGINE_H_
#define ADDZIP_ENGINE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runstate/kill_mode.h"

namespace quillmar {

// The byte that ends every comment this program writes.
constexpr uint8_t Marker = 0xED;

// Bytes of the archive that a caller has read already: `length` bytes from
// file offset `offset` on.
struct HeldBytes {
  long offset = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
};

// The mode of the Kill switch: 0 keep, 127 erase only, any other value remove.
KillMode KillModeOf(int16_t Kill);

// A range of bytes of the archive as it was before the rewrite.
struct ByteRange {
  int64_t offset = 0;
  int64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

// The ranges of TailPlan::Touched(), at most three (the end record's body,
// the old bytes the block overwrites, the bytes cut off), held in place.
struct TouchedRanges {
  ByteRange items[3];
  size_t count = 0;
  size_t size() const { return count; }
  const ByteRange* begin() const { return items; }
  const ByteRange* end() const { return items + count; }
  const ByteRange& operator[](size_t i) const { return items[i]; }
};

// What a rewrite will do to the archive's tail, worked out before the first
// write. `Touched()` lists exactly the bytes of the old file that the apply
// overwrites or cuts off; saving them and the old length is enough to put
// the archive back.
struct TailPlan {
  int64_t old_length = 0;     // of the file before the rewrite
  int64_t final_length = 0;   // of the file after it
  int64_t body_offset = 0;    // of the end record's body
  uint8_t new_body[18] = {};  // the body with the new comment length
  int64_t write_at = 0;       // where the block goes
  std::string block;          // written at write_at; empty when erasing only
  std::vector<ByteRange> Touched() const;
  // The same ranges without a block of the heap, for the step of every archive.
  TouchedRanges TouchedInPlace() const;
};

// Run before the first write of a rewrite with the plan it carries out and
// the bytes each range of `plan.Touched()` holds now, in that order. false
// stops the rewrite with nothing written; the hook reports why itself.
using BeforeApplyHook =
    std::function<bool(int handle, const TailPlan& plan, const std::vector<std::string>& saved)>;

struct PendingRewrite;  // addzip/comment_rewriter.h

// Takes over a rewrite that is planned, its old bytes saved and the
// before-apply hook passed, to carry it out later (ApplyRewrite); it may
// move from it.
using HoldHook = std::function<void(PendingRewrite& rewrite)>;

// The inputs of one archive's rewrite.
struct EngineOptions {
  KillMode kill = KillMode::kKeep;
  bool extra = false;              // write the statistics line
  std::string_view advertisement;  // written first; empty when none
  std::string_view preamble;       // the heading
  BeforeApplyHook before_apply;    // may be empty
  // When set, the rewrite is handed to it instead of being applied: the
  // result then says kDescribed and `held`, with the bytes it will add.
  HoldHook hold;
  // Where the rewrite is built, when set: the strings a rewrite done before
  // left there are filled again, so that an archive takes no block of the
  // heap for them. The rewrite handed to `hold` is then this one.
  PendingRewrite* room = nullptr;
  // With kKeep: a comment ending in the marker has the block this program
  // wrote there replaced by the one it would write now, when they differ.
  bool update = false;
  // Everything is read and judged as for the real rewrite, and the outcome
  // is the one it would have; nothing is written and before_apply not run.
  bool dry_run = false;
};

// The entries' figures for the statistics line: the count and the newest and
// oldest DOS dates (unsigned, so later dates compare greater).
struct EntryFigures {
  int32_t files = 0;
  uint16_t newest = 0;
  uint16_t oldest = 0xFFFF;
};

// Widens the newest/oldest range (unsigned DOS dates) to include ZipDate.
inline void GetNewAndOld(EntryFigures* figures, uint16_t ZipDate) {
  if (figures->oldest > ZipDate) figures->oldest = ZipDate;
  if (figures->newest < ZipDate) figures->newest = ZipDate;
}

// How one archive ended.
enum class ArchiveOutcome {
  kDescribed,         // the new comment was written (or erased)
  kAlreadyProcessed,  // its comment ends in the marker; left alone
  kSkippedByRule,     // not a ZIP name, or not dated today with -t
  kFailed,            // a host call failed (open, read, seek, write)
  kRefused,           // the archive or the block is not fit to be written
  kUpdated,           // the block this program wrote was replaced (update)
};

// The result of the engine for one archive.
struct ArchiveResult {
  ArchiveOutcome outcome = ArchiveOutcome::kFailed;
  EntryFigures figures;
  int32_t added = 0;    // the change of the comment's size, in full
  std::string message;  // the last message reported for it; empty when none
  bool held = false;    // its rewrite went to EngineOptions::hold, not yet applied
  std::string note;     // what was done with bytes after its comment; no error
  // The messages of the walk and the rewriter not reported yet, in the order
  // they arose: the archive step reports them (and empties the list) as the
  // engine returns. Empty, with no room taken, when there were none.
  std::vector<std::string> messages;
};

// Keeps `message`, with `outcome`, in `result`: as its last message and at
// the end of its messages. Prints nothing.
void AddArchiveMessage(ArchiveResult* result, ArchiveOutcome outcome, std::string message);

}  // namespace quillmar

#endif  // ADDZIP_ENGINE_H_
