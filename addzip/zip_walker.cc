#include "addzip/zip_walker.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "addzip/comment_rewriter.h"
#include "addzip/end_first_reader.h"
#include "addzip/zip_format.h"
#include "dos/dos_io.h"

namespace quillmar {

namespace {

namespace zf = zip_format;

// The next `count` bytes: with the buffered reader straight from its block
// where it holds them, else read into `copy`. nullptr after a failed read;
// `*got` is the number of bytes there.
template <class Reader>
const uint8_t* TakeBytes(Reader& reader, uint8_t* copy, unsigned count, int* got) {
  if constexpr (std::is_same_v<Reader, BufferedZipReader>) {
    if (const uint8_t* at = reader.Take(count)) {
      *got = static_cast<int>(count);
      return at;
    }
  }
  *got = reader.Read(copy, count);
  return *got == -1 ? nullptr : copy;
}

// Moves past a record's variable fields in one sum where the block holds the
// target (every single move would succeed then); false where the caller must
// move field by field, as its messages name them.
template <class Reader>
bool SkipInBlock(Reader& reader, long offset) {
  if constexpr (std::is_same_v<Reader, BufferedZipReader>) {
    return reader.SkipInBlock(offset);
  } else {
    (void)reader;
    (void)offset;
    return false;
  }
}

// The steps and the walk over a reader of type Reader: with the final
// BufferedZipReader, every read and move inside its block is inline, and a
// header is read where it lies in the block, not copied out of it.
template <class Reader>
StepResult LocalStep(Reader& reader, bool count, ArchiveResult* result) {
  uint8_t copy[zf::local::kBodySize];
  int got = 0;
  const uint8_t* lrec = TakeBytes(reader, copy, sizeof copy, &got);
  if (lrec == nullptr) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read local_file");
    return StepResult::kFailed;
  }
  // A body that the end of the file cuts short holds no date worth counting.
  if (got != static_cast<int>(sizeof copy)) return StepResult::kCutShort;

  if (count) {
    GetNewAndOld(&result->figures, zf::Get16(lrec, zf::local::kLastModFileDate));
    ++result->figures.files;
  }
  const long name_length = zf::Get16(lrec, zf::local::kFilenameLength);
  const long extra_length = zf::Get16(lrec, zf::local::kExtraFieldLength);
  if (!SkipInBlock(reader, name_length + extra_length)) {
    if (!reader.Skip(name_length)) {
      AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past filename");
      return StepResult::kFailed;
    }
    if (!reader.Skip(extra_length)) {
      AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past extra");
      return StepResult::kFailed;
    }
  }
  // The true size is in the ZIP64 extra field, which the walk does not read.
  const uint32_t size = zf::Get32(lrec, zf::local::kCompressedSize);
  if (size == zf::kZip64Size) return StepResult::kZip64Sizes;
  // Sizes are unsigned in the format: a top bit set is a large size, never a
  // move backwards, so every walk only moves forward and ends.
  if (!reader.Skip(static_cast<long>(size))) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past file");
    return StepResult::kFailed;
  }
  return StepResult::kDone;
}

template <class Reader>
StepResult CentralStep(Reader& reader, ArchiveResult* result) {
  uint8_t copy[zf::central::kBodySize];
  int got = 0;
  const uint8_t* body = TakeBytes(reader, copy, sizeof copy, &got);
  if (body == nullptr) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't read central FH");
    return StepResult::kFailed;
  }
  if (got != static_cast<int>(sizeof copy)) return StepResult::kCutShort;

  const long name_length = zf::Get16(body, zf::central::kFilenameLength);
  const long extra_length = zf::Get16(body, zf::central::kExtraFieldLength);
  const long comment_length = zf::Get16(body, zf::central::kFileCommentLength);
  if (SkipInBlock(reader, name_length + extra_length + comment_length)) return StepResult::kDone;
  if (!reader.Skip(name_length)) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past filename");
    return StepResult::kFailed;
  }
  if (!reader.Skip(extra_length)) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past rec.extra");
    return StepResult::kFailed;
  }
  if (!reader.Skip(comment_length)) {
    AddArchiveMessage(result, ArchiveOutcome::kFailed, "Can't seek past comment");
    return StepResult::kFailed;
  }
  return StepResult::kDone;
}

// Why the walk ended at `position` with the file's end: no end record behind
// the last record, or the file ends inside a record (or before a skip's
// target).
const char* WhyEndOfFile(int handle, long position) {
  const long length = dos::filelength(handle);
  if (length == 0) return kEmptyZipfile;
  return position == length ? kNoEndRecord : kZipfileCutShort;
}

template <class Reader>
WalkResult Walk(Reader& reader, int handle, char* Comment, const EngineOptions& options) {
  WalkResult result;
  ArchiveResult* archive = &result.archive;
  for (;;) {
    const long record_at = reader.Position();
    uint8_t copy[zf::kSignatureSize];
    int got = 0;
    const uint8_t* raw = TakeBytes(reader, copy, sizeof copy, &got);
    if (raw == nullptr) {
      // Not the end of the archive: a failed read would otherwise pass for an
      // archive without end record, processed without a word.
      AddArchiveMessage(archive, ArchiveOutcome::kFailed, "Can't read Zipfile Header");
      result.end = WalkEnd::kStepFailed;
      return result;
    }
    if (got != static_cast<int>(sizeof copy)) {
      result.unreached = got == 0 ? WhyEndOfFile(handle, record_at) : kZipfileCutShort;
      return result;
    }
    const auto signature = static_cast<signature_type>(zf::Get32(raw, 0));
    StepResult step;
    if (signature == zf::kLocalFileHeaderSignature) {
      step = LocalStep(reader, options.extra, archive);
    } else if (signature == zf::kCentralFileHeaderSignature) {
      step = CentralStep(reader, archive);
    } else if (signature == zf::kEndCentralDirSignature) {
      // The block mostly holds the body already: no seek, tell or read for it.
      HeldBytes held;
      if (!reader.HandOver(zf::end::kBodySize, &held)) {
        AddArchiveMessage(archive, ArchiveOutcome::kFailed, "Can't read ECDH");
        result.end = WalkEnd::kStepFailed;
        return result;
      }
      uint8_t body[zf::end::kBodySize];
      if (held.data == nullptr) {
        // A body cut short by the end of the file is as unusable as a failed
        // read.
        held.offset = dos::tell(handle);
        if (held.offset == -1 ||
            dos::read(handle, body, sizeof body) != static_cast<int>(sizeof body)) {
          AddArchiveMessage(archive, ArchiveOutcome::kFailed, "Can't read ECDH");
          result.end = WalkEnd::kStepFailed;
          return result;
        }
        held.data = body;
        held.length = sizeof body;
      }
      const char* not_last = nullptr;
      if (!process_end_central_dir(handle, Comment, options, held, archive, &not_last)) {
        result.unreached = not_last;
        return result;
      }
      result.end = WalkEnd::kEndRecord;
      return result;
    } else {
      result.unreached = kInvalidHeader;
      return result;
    }
    // After a failed step the position is no record boundary any more, and an
    // end record found from there could not be trusted: stop the walk.
    if (step == StepResult::kFailed) {
      result.end = WalkEnd::kStepFailed;
      return result;
    }
    if (step == StepResult::kCutShort) {
      result.unreached = kZipfileCutShort;
      return result;
    }
    if (step == StepResult::kZip64Sizes) {
      result.unreached = kZip64Sizes;
      return result;
    }
  }
}

}  // namespace

StepResult process_local_file_header(ZipReader& reader, bool count, ArchiveResult* result) {
  return LocalStep(reader, count, result);
}

StepResult process_central_file_header(ZipReader& reader, ArchiveResult* result) {
  return CentralStep(reader, result);
}

WalkResult WalkArchive(ZipReader& reader, int handle, char* Comment, const EngineOptions& options) {
  // The buffered reader takes the walk that process_headers takes.
  if (auto* buffered = dynamic_cast<BufferedZipReader*>(&reader)) {
    return Walk(*buffered, handle, Comment, options);
  }
  return Walk(reader, handle, Comment, options);
}

WalkResult process_headers(int handle, char* Comment, const EngineOptions& options) {
  BufferedZipReader reader(handle, dos::tell(handle));
  WalkResult result = Walk(reader, handle, Comment, options);
  if (result.end != WalkEnd::kUnreached) return result;
  // The walk could not reach the end record that readers use: read the
  // archive from its end as they do. Only when that holds together is the
  // archive described; else the walk's reason is the message.
  if (result.unreached != kEmptyZipfile) {
    EndFirstFinding found;
    ArchiveResult archive;
    const EndFirstResult read = ReadArchiveFromEnd(handle, options.extra, &found, &archive);
    if (read == EndFirstResult::kFailed) {
      result.archive = archive;
      result.end = WalkEnd::kStepFailed;
      return result;
    }
    if (read == EndFirstResult::kConsistent) {
      archive.figures = found.figures;
      const HeldBytes held{found.body_offset, reinterpret_cast<const uint8_t*>(found.tail.data()),
                           found.tail.size()};
      const char* not_last = nullptr;
      if (process_end_central_dir(handle, Comment, options, held, &archive, &not_last,
                                  /*central_checked=*/true)) {
        result.archive = archive;
        result.end = WalkEnd::kEndRecord;
        return result;
      }
    }
  }
  AddArchiveMessage(&result.archive, ArchiveOutcome::kRefused, result.unreached);
  return result;
}

}  // namespace quillmar
