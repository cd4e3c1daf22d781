#include "journal/run_journal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace quillmar {
namespace {

constexpr std::string_view kSuffix = ".journal";

bool IsJournalName(const std::string& name) {
  return name.size() > kSuffix.size() &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0;
}

// Appends up to `count` bytes from the file's position to `bytes` (fewer
// at its end). false when a read failed.
bool ReadOn(dos::HostFile& file, int64_t count, std::string* bytes) {
  const size_t start = bytes->size();
  bytes->resize(start + static_cast<size_t>(count));
  int64_t done = 0;
  bool ok = true;
  while (done < count) {
    int64_t n = file.Read(bytes->data() + start + done, count - done);
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += n;
  }
  bytes->resize(start + static_cast<size_t>(done));
  return ok;
}

// The bytes of the record the journal begins with, as far as its header
// tells their number (the rest of the file is room, not record). false when
// they could not be read.
bool ReadRecordBytes(dos::HostFile& file, std::string* bytes) {
  if (file.Seek(0, 0) != 0) return false;
  bytes->clear();
  if (!ReadOn(file, kRecordHeaderSize, bytes)) return false;
  const int64_t size = RecordSize(*bytes);
  if (size > static_cast<int64_t>(bytes->size())) {
    return ReadOn(file, size - static_cast<int64_t>(bytes->size()), bytes);
  }
  return true;
}

// The records a journal holds, one after another from its start up to the
// first that is none (the cleared record behind the last of a group), and
// the bytes of the first. false when they could not be read.
bool ReadRecords(dos::HostFile& file, std::string* first, std::vector<JournalRecord>* records) {
  records->clear();
  if (!ReadRecordBytes(file, first)) return false;
  std::optional<JournalRecord> record = DecodeJournalRecord(*first);
  int64_t at = 0;
  std::string bytes = *first;
  while (record) {
    records->push_back(std::move(*record));
    at += static_cast<int64_t>(bytes.size());
    bytes.clear();
    if (file.Seek(at, 0) != at || !ReadOn(file, kRecordHeaderSize, &bytes)) return false;
    const int64_t size = RecordSize(bytes);
    if (size > static_cast<int64_t>(bytes.size()) &&
        !ReadOn(file, size - static_cast<int64_t>(bytes.size()), &bytes)) {
      return false;
    }
    record = DecodeJournalRecord(bytes);
  }
  return true;
}

bool WriteCleared(dos::HostFile& file) {
  static constexpr char kZeros[kClearedRecordSize] = {};
  return file.Seek(0, 0) == 0 &&
         file.Write(kZeros, kClearedRecordSize) == static_cast<int64_t>(kClearedRecordSize);
}

// Clears a dead run's journal and removes it: the journal's last write
// point, after the put-back of its archive (which must be on the disk
// first). The caller holds its lock and has seen that `path` names it.
bool RetireJournal(dos::Host& host, dos::HostFile& journal, const std::string& path) {
  return WriteCleared(journal) && host.Remove(path);
}

// Where a damaged journal is set aside: a name no look takes for a journal.
std::string SetAsideName(const std::string& path) { return path + ".damaged"; }

// What became of one dead run's record.
struct Applied {
  std::optional<RecoveryEvent> event;
  bool keep = false;  // the journal must stay for a later look
};

// Puts one dead run's archive back through `archive`, which this run holds
// locked, if its state is one the record's rewrite can have left.
Applied Apply(dos::HostFile& archive, const JournalRecord& record, bool held) {
  Applied applied;
  auto event = [&](RecoveryOutcome outcome, std::string detail = {}) {
    applied.event = RecoveryEvent{outcome, record.path, held, std::move(detail)};
  };
  dos::HostFileId id;
  if (!archive.Identity(&id, nullptr)) {
    event(RecoveryOutcome::kFailed, archive.error());
    applied.keep = true;
    return applied;
  }
  if (!(id == record.id)) {
    event(RecoveryOutcome::kChanged);  // another file under the name now
    return applied;
  }
  const std::optional<ArchiveState> state = ClassifyArchive(archive, record);
  if (!state) {
    event(RecoveryOutcome::kFailed, archive.error());
    applied.keep = true;
    return applied;
  }
  switch (*state) {
    case ArchiveState::kOriginal: {
      // Nothing was written yet; only a time stamp may need putting back.
      dos::HostTime mtime;
      if (archive.GetTime(&mtime) && !(mtime == record.mtime) &&
          (!archive.SetTime(record.mtime) || !archive.Sync())) {
        event(RecoveryOutcome::kFailed, archive.error());
        applied.keep = true;
      }
      break;
    }
    case ArchiveState::kFinished:
      break;  // the rewrite was whole and stamped: nothing to undo
    case ArchiveState::kPassedThrough:
      // On the disk before the record goes: a power loss then finds either
      // the record or the archive put back.
      if (RollBack(archive, record) && archive.Sync()) {
        event(RecoveryOutcome::kRolledBack);
      } else {
        event(RecoveryOutcome::kFailed, archive.error());
        applied.keep = true;
      }
      break;
    case ArchiveState::kOther:
      event(RecoveryOutcome::kChanged);
      break;
  }
  // The holder reads it from the start next, by a position of its own.
  archive.Seek(0, 0);
  return applied;
}

// Opens the record's archive and tries its lock once: a journal is held
// here, and no archive is waited for while a journal is held. A busy
// archive is left to its holder, which meets this record itself.
Applied Recover(dos::Host& host, const JournalRecord& record) {
  Applied applied;
  std::string error;
  std::unique_ptr<dos::HostFile> archive =
      host.Open(record.path, dos::HostOpenMode::kReadWrite, &error);
  if (archive == nullptr) {
    // Gone for good: nothing is left to put back. Else a later run tries again.
    applied.keep = host.Stat(record.path, nullptr);
    applied.event = RecoveryEvent{RecoveryOutcome::kFailed, record.path, false, error};
    return applied;
  }
  switch (archive->Lock(0)) {
    case dos::HostLock::kLocked:
      break;
    case dos::HostLock::kBusy:
      applied.keep = true;  // for the run that holds it, which puts it back itself
      return applied;
    case dos::HostLock::kFailed:
      applied.keep = true;
      applied.event = RecoveryEvent{RecoveryOutcome::kFailed, record.path, false, archive->error()};
      return applied;
  }
  // The record goes while the archive is still locked (the caller retires
  // it next), so that no run can meet the archive put back with the record
  // still in force.
  return Apply(*archive, record, false);
}

}  // namespace

JournalPlace JournalDirectory(dos::Host& host) {
  std::optional<std::string> state = host.GetEnv("XDG_STATE_HOME");
  // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
  if (state && !state->empty() && (*state)[0] == '/') return {*state, *state + "/quillmar"};
  std::optional<std::string> home = host.GetEnv("HOME");
  if (home && !home->empty() && (*home)[0] == '/') {
    return {*home, *home + "/.local/state/quillmar"};
  }
  return {};
}

bool PrepareJournalDirectory(dos::Host& host, const JournalPlace& place, std::string* error) {
  if (place.dir.empty()) {
    *error = "neither XDG_STATE_HOME nor HOME names a directory";
    return false;
  }
  dos::HostFileInfo info;
  const bool xdg = place.dir == place.root + "/quillmar";
  // The root is not made (a HOME that is not there stays so); an
  // XDG_STATE_HOME is, as one level, when its parent is there.
  if (!host.Stat(place.root, &info) &&
      !(xdg && host.MakeDir(place.root) &&
        host.SyncDir(place.root.substr(0, std::max<size_t>(place.root.rfind('/'), 1))))) {
    *error = place.root + " does not exist";
    return false;
  }
  std::string at = place.root;
  for (size_t from = place.root.size() + 1; from <= place.dir.size();) {
    size_t slash = place.dir.find('/', from);
    if (slash == std::string::npos) slash = place.dir.size();
    const std::string parent = at;
    at = place.dir.substr(0, slash);
    // A directory made now has its name synced into its parent: a power
    // loss cannot take the journals' directory away with their names.
    const bool there = host.Stat(at, nullptr);
    if (!host.MakeDir(at) || (!there && !host.SyncDir(parent))) {
      *error = "can't make " + at;
      return false;
    }
    from = slash + 1;
  }
  std::string why;
  if (!host.PrivateDir(place.dir, &why)) {
    *error = place.dir + ": " + why;
    return false;
  }
  return true;
}

RunJournal::RunJournal(dos::Host& host, std::unique_ptr<dos::HostFile> file, char* view,
                       std::string path, std::string cwd)
    : host_(host),
      file_(std::move(file)),
      view_(view),
      path_(std::move(path)),
      cwd_(std::move(cwd)) {}

std::unique_ptr<RunJournal> RunJournal::Create(dos::Host& host, const std::string& dir,
                                               std::string* error) {
  std::unique_ptr<dos::HostFile> file = host.CreateUnnamed(dir, error);
  if (file == nullptr) return nullptr;
  // No one can open it yet, so the lock is free.
  if (file->Lock(0) != dos::HostLock::kLocked) {
    *error = file->error();
    return nullptr;
  }
  // Records are stored into the journal's first bytes as memory: no system
  // call for each. A record longer than the room is written. Either way the
  // journal is never seen empty: it holds a cleared record from the start.
  char* view = file->MapStart(kRoom);
  // Its room and cleared record on the disk before it has a name, and the
  // name once it is linked in: a record synced later is found after a
  // power loss.
  if ((view == nullptr && !WriteCleared(*file)) || !file->SyncData()) {
    *error = file->error();
    return nullptr;
  }
  dos::HostFileId id;
  const bool known = file->Identity(&id, nullptr);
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
    if (file->LinkAs(path)) {
      if (known && !host.Names(path, id)) continue;
      if (!host.SyncDir(dir)) {
        *error = "can't sync " + dir;
        return nullptr;
      }
      return std::unique_ptr<RunJournal>(
          new RunJournal(host, std::move(file), view, std::move(path), host.CurrentDirectory()));
    }
    if (host.Stat(path, nullptr)) continue;  // the name is taken
    *error = file->error();
    return nullptr;
  }
  *error = "no free journal name in " + dir;
  return nullptr;
}

RunJournal::~RunJournal() {
  // Removed before its lock goes, so that no run takes it for a dead one's;
  // and only while the name is still this run's.
  dos::HostFileId id;
  if (!pending_ && file_->Identity(&id, nullptr) && host_.Names(path_, id)) host_.Remove(path_);
  file_->Close();
}

bool RunJournal::Write(const JournalRecord& record) { return WriteGroup({record}); }

bool RunJournal::WriteGroup(const std::vector<JournalRecord>& records, std::string* room) {
  std::string& bytes = room != nullptr ? *room : group_bytes_;
  bytes.clear();
  for (const JournalRecord& record : records) AppendJournalRecord(record, &bytes);
  // Behind the last record, one that is none: whatever an earlier group
  // left further on is never read as this one's.
  bytes.append(kClearedRecordSize, '\0');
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
  std::string path;
  Absolute(host_path, &path);
  return path;
}

void RunJournal::Absolute(std::string_view host_path, std::string* absolute) const {
  std::string& path = *absolute;
  path.clear();
  if (host_path.empty() || host_path[0] != '/') {
    if (cwd_.empty()) {
      path.assign(host_path);
      return;
    }
    path.reserve(cwd_.size() + 1 + host_path.size());
    if (cwd_ != "/") path.append(cwd_);
    path.push_back('/');
  }
  path.append(host_path);
  // "." components and repeated separators say nothing: they go, so that the
  // path reads as the archive's own.
  for (size_t at; (at = path.find("/./")) != std::string::npos;) path.erase(at, 2);
  for (size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
}

Recovery RecoverJournals(dos::Host& host, const std::string& dir,
                         const std::vector<std::string>& own, double wait,
                         const HeldArchive* held) {
  Recovery recovery;
  std::vector<std::string> names;
  if (dir.empty() || !host.ListNames(dir, &names)) return recovery;
  for (const std::string& name : names) {
    std::string path = dir;
    path.append("/").append(name);
    if (!IsJournalName(name) || std::find(own.begin(), own.end(), path) != own.end()) continue;
    std::string error;
    std::unique_ptr<dos::HostFile> journal =
        host.Open(path, dos::HostOpenMode::kOwnPrivate, &error);
    if (journal == nullptr) {
      // Not the user's own: never read or written. Gone meanwhile: nothing.
      if (error.rfind(dos::kNotOwnPrivate, 0) == 0) {
        recovery.events.push_back({RecoveryOutcome::kUntrusted, path, false, error});
      }
      continue;
    }
    std::string bytes;
    dos::HostLock lock = journal->Lock(0);
    if (lock == dos::HostLock::kBusy && held != nullptr) {
      // A live run's, or one another run holds for a moment while it tries
      // the archive of its record. Its record can name the archive this run
      // holds only in the second case (a live run writes a record only while
      // it holds the archive): then this run waits for it, as it may, holding
      // an archive and waiting for a journal.
      std::vector<JournalRecord> records;
      ReadRecords(*journal, &bytes, &records);
      for (const JournalRecord& record : records) {
        if (record.id != held->id) continue;
        lock = journal->Lock(wait);
        if (lock == dos::HostLock::kBusy) {
          recovery.events.push_back({RecoveryOutcome::kInUse, record.path, true, {}});
        }
        break;
      }
    }
    if (lock != dos::HostLock::kLocked) {
      recovery.others_left = true;
      continue;
    }
    // After the lock (and any wait), all is read afresh: the name must still
    // name the file locked, or another run retired it meanwhile.
    dos::HostFileId id;
    if (!journal->Identity(&id, nullptr) || !host.Names(path, id)) {
      if (host.Stat(path, nullptr)) recovery.others_left = true;
      continue;
    }
    std::vector<JournalRecord> records;
    if (!ReadRecords(*journal, &bytes, &records)) {
      recovery.others_left = true;
      continue;
    }
    if (records.empty() && !IsClearedRecord(bytes)) {
      // Empty, cut, or of no known form: kept for a look, not wiped.
      const std::string aside = SetAsideName(path);
      if (host.Rename(path, aside)) {
        recovery.events.push_back({RecoveryOutcome::kDamaged, path, false, aside});
      } else {
        recovery.others_left = true;
      }
      continue;
    }
    // A group's records, each archive on its own; the journal goes only
    // when none of them must stay.
    bool keep = false;
    for (const JournalRecord& record : records) {
      const Applied applied = held != nullptr && record.id == held->id
                                  ? Apply(*held->file, record, true)
                                  : Recover(host, record);
      if (applied.event) recovery.events.push_back(*applied.event);
      keep = keep || applied.keep;
    }
    if (keep || !RetireJournal(host, *journal, path)) recovery.others_left = true;
  }
  return recovery;
}

}  // namespace quillmar
