// The ZIP record walker: moves through an open archive from its current
// position, record by record, to its end record, counting the entries and
// their newest and oldest dates on the way, and hands the end record to the
// comment rewriter.
#ifndef ADDZIP_ZIP_WALKER_H_
#define ADDZIP_ZIP_WALKER_H_

#include <array>
#include <cstdint>
#include <cstring>

#include "addzip/comment_rewriter.h"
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
  static constexpr unsigned kBufferSize = 32 * 1024;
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

// How a walk ended.
enum class WalkEnd {
  kEndRecord,   // the archive's last end record was met and handed to the rewriter
  kStepFailed,  // a host call of a step failed (reported); nothing written
  kUnreached,   // the walk did not reach the archive's last end record
};

// Why a walk did not reach the archive's last end record, as reported.
constexpr char kInvalidHeader[] = "Invalid Zipfile Header";
constexpr char kEmptyZipfile[] = "Zipfile is empty";
constexpr char kNoEndRecord[] = "No end record in Zipfile";
constexpr char kZipfileCutShort[] = "Zipfile cut short";
constexpr char kZip64Sizes[] = "ZIP64 sizes in Zipfile";

struct WalkResult {
  WalkEnd end = WalkEnd::kUnreached;
  // The figures, the outcome, the change of the comment's size and the
  // message of the rewriter.
  ArchiveResult archive;
  // With kUnreached: why, not reported yet.
  const char* unreached = nullptr;
};

// Outcome of one header step.
enum class StepResult { kDone, kFailed, kCutShort, kZip64Sizes };

// Describes the archive open in `handle` from its current position: walks it
// through a buffered reader and rewrites its end record, or reports why the
// walk could not reach it (the archive is then left alone).
WalkResult process_headers(int handle, char* Comment, const EngineOptions& options);
// The walk over any reader of `handle`; what kUnreached names is not
// reported.
WalkResult WalkArchive(ZipReader& reader, int handle, char* Comment, const EngineOptions& options);

// One local header step, with the reader just after the header's signature:
// reads the body, counts the entry into `figures` when `count` is set, and
// passes over name, extra field and data. kFailed after a reported failure,
// kCutShort when the file ends inside the body (the entry is not counted),
// kZip64Sizes when the data's size is in a ZIP64 field.
StepResult process_local_file_header(ZipReader& reader, bool count, ArchiveResult* result);
// One central header step: reads the body and passes over name, extra field
// and file comment. Results as above.
StepResult process_central_file_header(ZipReader& reader, ArchiveResult* result);
// Widens the newest/oldest range (unsigned DOS dates) to include ZipDate.
void GetNewAndOld(EntryFigures* figures, uint16_t ZipDate);

}  // namespace quillmar

#endif  // ADDZIP_ZIP_WALKER_H_
