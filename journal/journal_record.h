// One record of the rollback journal: all that puts an archive back exactly
// as it was before a rewrite began (which file, its length, its time stamp
// to the nanosecond and the original bytes of every range the rewrite
// overwrites or cuts), and the byte form the record has in a journal file.
#ifndef JOURNAL_JOURNAL_RECORD_H_
#define JOURNAL_JOURNAL_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace quillmar {

// `bytes` as they stood at file offset `offset`.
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
  // The shortest and the longest the file can be while the rewrite is under
  // way, its start and its end included.
  int64_t shortest = 0;
  int64_t longest = 0;
  std::vector<SavedRange> ranges;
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
// The record that `bytes` begin with; nothing when they hold none (empty,
// cleared, cut short by a kill during its write, or damaged).
std::optional<JournalRecord> DecodeJournalRecord(std::string_view bytes);

// Whether the open `file` is the one `record` names, in a state that the
// rewrite can have left it in (same device and inode, a length the rewrite
// can have given it).
bool RecordMatches(dos::HostFile& file, const JournalRecord& record);
// Puts the saved ranges back, then the length, then the time stamp. false
// when a step failed (the file's error() says why).
bool RollBack(dos::HostFile& file, const JournalRecord& record);

}  // namespace quillmar

#endif  // JOURNAL_JOURNAL_RECORD_H_
