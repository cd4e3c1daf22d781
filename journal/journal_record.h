// One record of the rollback journal: all that puts an archive back exactly
// as it was before a rewrite began (which file, its length, its time stamp
// to the nanosecond and the original bytes of every range the rewrite
// overwrites or cuts), what the rewrite writes (so that the states it passes
// through can be told from any other), and the byte form the record has in a
// journal file.
#ifndef JOURNAL_JOURNAL_RECORD_H_
#define JOURNAL_JOURNAL_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace quillmar {

// `bytes` as they stood (or will stand) at file offset `offset`.
struct SavedRange {
  int64_t offset = 0;
  std::string bytes;
  bool operator==(const SavedRange&) const = default;
};

struct JournalRecord {
  std::string path;  // absolute host path of the archive
  dos::HostFileId id;
  int64_t length = 0;  // before the rewrite
  dos::HostTime mtime;
  int64_t final_length = 0;        // after it
  std::vector<SavedRange> ranges;  // the original bytes the rewrite changes
  std::vector<SavedRange> writes;  // what it writes, in its order
  bool operator==(const JournalRecord&) const = default;
};

// Size of the bytes that clear a record (they overwrite its first bytes).
constexpr size_t kClearedRecordSize = 4;

// The size of a record's header, which tells the size of the whole record.
constexpr size_t kRecordHeaderSize = 12;
// The size of the record that `bytes` begin with, from its header; 0 when
// they begin with no record header.
int64_t RecordSize(std::string_view bytes);

// The record as it is written to the journal, with a check sum over it.
std::string EncodeJournalRecord(const JournalRecord& record);
// The same bytes appended to `*out`, whose room is reused (a group's records
// go one after another into one buffer).
void AppendJournalRecord(const JournalRecord& record, std::string* out);
// The record that `bytes` begin with; nothing when they hold none (empty,
// cleared, cut short by a kill during its write, or damaged).
std::optional<JournalRecord> DecodeJournalRecord(std::string_view bytes);
// Whether `bytes` are those of a cleared journal: at least the cleared
// record's size, beginning with its zero bytes.
bool IsClearedRecord(std::string_view bytes);

// What the archive's current bytes are, against its record.
enum class ArchiveState {
  kOriginal,       // as before the rewrite (its time stamp aside)
  kPassedThrough,  // a state the rewrite, or a put-back of it, passes through
  kFinished,       // as the rewrite leaves it, time stamp back
  kOther,          // anything else: replaced or changed since
};
// Reads the open `file` afresh (its size, time and the bytes of every range
// of the record) and tells its state. Nothing when a read failed (the
// file's error() says why).
std::optional<ArchiveState> ClassifyArchive(dos::HostFile& file, const JournalRecord& record);
// Puts the saved ranges back, then the length, then the time stamp. false
// when a step failed (the file's error() says why).
bool RollBack(dos::HostFile& file, const JournalRecord& record);

}  // namespace quillmar

#endif  // JOURNAL_JOURNAL_RECORD_H_
