#include "journal/run_journal.h"

#include <cstring>
#include <string_view>

namespace quillmar {
namespace {

constexpr std::string_view kSuffix = ".journal";

bool IsJournalName(const std::string& name) {
  return name.size() > kSuffix.size() &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

std::string ParentOf(const std::string& dir) {
  const size_t slash = dir.find_last_of('/');
  return slash == 0 ? "/" : dir.substr(0, slash);
}

// Makes `dir` and its missing parents, each one's name synced into its
// parent, so that a power loss cannot take the journal's directory away.
bool MakeDirs(dos::Host& host, const std::string& dir) {
  if (host.MakeDir(dir)) return host.SyncDir(ParentOf(dir));
  size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  return MakeDirs(host, dir.substr(0, slash)) && host.MakeDir(dir) && host.SyncDir(ParentOf(dir));
}

// Appends up to `count` bytes from the file's position to `bytes`.
void ReadOn(dos::HostFile& file, int64_t count, std::string* bytes) {
  const size_t start = bytes->size();
  bytes->resize(start + static_cast<size_t>(count));
  int64_t done = 0;
  while (done < count) {
    int64_t n = file.Read(bytes->data() + start + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  bytes->resize(start + static_cast<size_t>(done));
}

// The bytes of the record the journal begins with, as far as its header
// tells their number (the rest of the file is room, not record).
bool ReadRecordBytes(dos::HostFile& file, std::string* bytes) {
  if (file.Seek(0, 0) != 0) return false;
  bytes->clear();
  ReadOn(file, kRecordHeaderSize, bytes);
  const int64_t size = RecordSize(*bytes);
  if (size > static_cast<int64_t>(bytes->size())) ReadOn(file, size - bytes->size(), bytes);
  return true;
}

bool WriteCleared(dos::HostFile& file) {
  static constexpr char kZeros[kClearedRecordSize] = {};
  return file.Seek(0, 0) == 0 &&
         file.Write(kZeros, kClearedRecordSize) == static_cast<int64_t>(kClearedRecordSize);
}

// Puts one dead run's record back. Returns the event, or nothing when the
// record asked for nothing; `keep` says whether the journal must stay for
// a later run.
std::optional<RecoveryEvent> Recover(dos::Host& host, const JournalRecord& record, double wait,
                                     const HeldArchive* held, bool* keep) {
  *keep = false;
  auto event = [&](RecoveryOutcome outcome) {
    return RecoveryEvent{outcome, record.path, held != nullptr && held->id == record.id};
  };
  if (held != nullptr && held->id == record.id) {
    if (!RecordMatches(*held->file, record)) return event(RecoveryOutcome::kChanged);
    const bool rolled_back = RollBack(*held->file, record) && held->file->Sync();
    // The holder reads it from the start next, by a position of its own.
    held->file->Seek(0, 0);
    if (!rolled_back) {
      *keep = true;
      return event(RecoveryOutcome::kFailed);
    }
    return event(RecoveryOutcome::kRolledBack);
  }
  std::unique_ptr<dos::HostFile> archive =
      host.Open(record.path, dos::HostOpenMode::kReadWrite, nullptr);
  if (archive == nullptr) {
    // Gone for good: nothing is left to put back. Else a later run tries again.
    *keep = host.Stat(record.path, nullptr);
    return event(RecoveryOutcome::kFailed);
  }
  switch (archive->Lock(wait)) {
    case dos::HostLock::kLocked:
      break;
    case dos::HostLock::kBusy:
      *keep = true;
      return event(RecoveryOutcome::kInUse);
    case dos::HostLock::kFailed:
      *keep = true;
      return event(RecoveryOutcome::kFailed);
  }
  if (!RecordMatches(*archive, record)) return event(RecoveryOutcome::kChanged);
  // On the storage before the record goes: a power loss then finds either
  // the record or the archive put back.
  if (!RollBack(*archive, record) || !archive->Sync()) {
    *keep = true;
    return event(RecoveryOutcome::kFailed);
  }
  // The record goes while the archive is still locked (the caller clears
  // it next), so that no run can meet the archive put back with the record
  // still in force.
  return event(RecoveryOutcome::kRolledBack);
}

}  // namespace

std::string JournalDirectory(dos::Host& host) {
  std::optional<std::string> state = host.GetEnv("XDG_STATE_HOME");
  // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
  if (state && !state->empty() && (*state)[0] == '/') return *state + "/quillmar";
  std::optional<std::string> home = host.GetEnv("HOME");
  if (home && !home->empty() && (*home)[0] == '/') return *home + "/.local/state/quillmar";
  return "";
}

RunJournal::RunJournal(dos::Host& host, std::unique_ptr<dos::HostFile> file, std::string path,
                       std::string cwd)
    : host_(host), file_(std::move(file)), path_(std::move(path)), cwd_(std::move(cwd)) {
  // Records are stored into the journal's first bytes as memory: no system
  // call for each. A record longer than the room is written.
  view_ = file_->MapStart(kRoom);
}

std::unique_ptr<RunJournal> RunJournal::Create(dos::Host& host, const std::string& dir,
                                               std::string* error) {
  if (dir.empty()) {
    *error = "neither XDG_STATE_HOME nor HOME is set";
    return nullptr;
  }
  if (!MakeDirs(host, dir)) {
    *error = "can't make " + dir;
    return nullptr;
  }
  const std::string base = dir + "/" + std::to_string(host.ProcessId());
  // A journal of the same number that is still there belongs to a run of
  // another process name space, or to a dead run not yet put back.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base;
    if (attempt > 0) {
      path += '-';
      path += std::to_string(attempt);
    }
    path += kSuffix;
    std::unique_ptr<dos::HostFile> file = host.Open(path, dos::HostOpenMode::kCreateNew, error);
    if (file == nullptr) continue;
    if (file->Lock(0) != dos::HostLock::kLocked) {
      *error = file->error();
      file.reset();
      host.Remove(path);
      return nullptr;
    }
    std::unique_ptr<RunJournal> journal(
        new RunJournal(host, std::move(file), std::move(path), host.CurrentDirectory()));
    // Its room and its name on the storage once, before any record: a
    // record synced later is then found after a power loss.
    if (!journal->file_->SyncData() || !host.SyncDir(dir)) {
      *error = "can't sync " + journal->path_ + ": " + journal->file_->error();
      return nullptr;
    }
    return journal;
  }
  return nullptr;
}

RunJournal::~RunJournal() {
  // Removed before its lock goes, so that no run takes it for a dead one's.
  if (!pending_) host_.Remove(path_);
  file_->Close();
}

bool RunJournal::Write(const JournalRecord& record) {
  const std::string bytes = EncodeJournalRecord(record);
  pending_ = true;  // whatever the write did, a record may now be there
  if (view_ != nullptr && static_cast<int64_t>(bytes.size()) <= kRoom) {
    // The magic goes last: a record cut off by a kill is no record.
    std::memcpy(view_ + kClearedRecordSize, bytes.data() + kClearedRecordSize,
                bytes.size() - kClearedRecordSize);
    std::memcpy(view_, bytes.data(), kClearedRecordSize);
    return Sync();
  }
  const bool written =
      file_->Seek(0, 0) == 0 && file_->Write(bytes.data(), static_cast<int64_t>(bytes.size())) ==
                                    static_cast<int64_t>(bytes.size());
  // The file may have grown: the room is asked for again.
  if (view_ != nullptr) view_ = file_->MapStart(kRoom);
  return written && Sync();
}

bool RunJournal::Sync() { return file_->SyncData(); }

bool RunJournal::Clear() {
  if (!pending_) return true;
  if (view_ != nullptr) {
    std::memset(view_, 0, kClearedRecordSize);
  } else if (!WriteCleared(*file_)) {
    return false;
  }
  pending_ = false;
  return true;
}

std::string RunJournal::Absolute(const std::string& host_path) const {
  std::string path = host_path;
  if (path.empty() || path[0] != '/') {
    if (cwd_.empty()) return path;
    path = (cwd_ == "/" ? "" : cwd_) + "/" + path;
  }
  // "." components and repeated separators say nothing: they go, so that the
  // path reads as the archive's own.
  for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
  return path;
}

Recovery RecoverJournals(dos::Host& host, const std::string& dir, const std::string& own,
                         double wait, const HeldArchive* held) {
  Recovery recovery;
  std::vector<std::string> names;
  if (dir.empty() || !host.ListNames(dir, &names)) return recovery;
  for (const std::string& name : names) {
    std::string path = dir;
    path.append("/").append(name);
    if (!IsJournalName(name) || path == own) continue;
    std::unique_ptr<dos::HostFile> journal =
        host.Open(path, dos::HostOpenMode::kReadWrite, nullptr);
    if (journal == nullptr) continue;
    recovery.others_left = true;  // until it is known to be gone
    std::string bytes;
    const dos::HostLock lock = journal->Lock(0);
    if (lock == dos::HostLock::kFailed || !ReadRecordBytes(*journal, &bytes)) continue;
    std::optional<JournalRecord> record = DecodeJournalRecord(bytes);
    if (lock == dos::HostLock::kBusy) {
      // A live run's, or one that another run is putting back. Its record
      // can name the archive this run holds only in the second case: a live
      // run writes a record only while it holds the archive.
      if (held != nullptr && record && record->id == held->id) {
        recovery.events.push_back({RecoveryOutcome::kInUse, record->path, true});
      }
      continue;
    }
    bool keep = false;
    if (record) {
      std::optional<RecoveryEvent> event = Recover(host, *record, wait, held, &keep);
      if (event) recovery.events.push_back(*event);
    }
    if (keep) continue;
    // Cleared first: a run that opened the journal before it is removed
    // finds nothing to put back.
    if (WriteCleared(*journal) && host.Remove(path)) recovery.others_left = false;
  }
  return recovery;
}

}  // namespace quillmar
