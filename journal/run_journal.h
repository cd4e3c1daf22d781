// The run's rollback journal: one file per run, kept locked while the run
// lives, which holds the record of the archive in hand from before its first
// changed byte until its time stamp is back. A run that finds a journal whose
// lock it can take, and whose name still names the file it locked, knows
// that journal's run has died, and puts its archive back.
//
// The protocol, the same in every run:
// - a journal is made with no name, locked, and only then linked in, so no
//   run can see it unlocked;
// - locks are taken in one order, the archive before any journal: a run
//   that holds a journal never waits for an archive (it tries once, and
//   lets go); a run that holds an archive may wait for a journal whose
//   record names that archive, and puts the archive back itself;
// - after every wait the journal's name, its record and the archive are
//   read afresh;
// - a record is applied only to an archive in a state the rewrite it
//   describes can have left (see ClassifyArchive);
// - only regular files of the user, mode 0600, in a directory of the user
//   that no one else may write, are read or written as journals.
#ifndef JOURNAL_RUN_JOURNAL_H_
#define JOURNAL_RUN_JOURNAL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "journal/journal_record.h"

namespace quillmar {

// Seconds a run waits for an archive that another run holds, and for a
// journal whose record names the archive it holds.
constexpr double kArchiveLockWait = 5.0;

// Where journals live: $XDG_STATE_HOME/quillmar, else
// $HOME/.local/state/quillmar (each only when absolute). `root` is the
// directory the variable names, which is never made.
struct JournalPlace {
  std::string root;
  std::string dir;  // empty when neither variable names a place
};
JournalPlace JournalDirectory(dos::Host& host);

// Makes the missing directories between `place.root` (which must exist,
// save that an XDG_STATE_HOME whose parent exists is made) and
// `place.dir`, then checks that the journal directory is the user's own and
// no one else may write it. false with the reason in `error`.
bool PrepareJournalDirectory(dos::Host& host, const JournalPlace& place, std::string* error);

class RunJournal {
 public:
  // Makes this run's journal in `dir`, which PrepareJournalDirectory has
  // checked: unnamed, locked, its room taken, then linked in under a name of
  // its own. Null, with the reason in `error`, on failure.
  static std::unique_ptr<RunJournal> Create(dos::Host& host, const std::string& dir,
                                            std::string* error);
  // Removes the file (while its name still names it) and closes it.
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The first of the journal's two write points: puts `record` at the start
  // of the file, before the archive's first byte changes: stored into the
  // file's room as memory, or when longer (or the host gives no room) in one
  // write; then synced, so that it is on the storage before that byte
  // changes. false when the write or the sync failed or fell short.
  bool Write(const JournalRecord& record);
  // The same for a group of records, one after another, each for its own
  // archive: all on the disk before the first byte of any of them changes.
  // Their bytes are made in `*room` when given (room that journals of one
  // run share), else in the journal's own.
  bool WriteGroup(const std::vector<JournalRecord>& records, std::string* room = nullptr);
  // The second: clears the record put there last, once the archive is whole
  // and stamped (a store, or one write); true at once when there is none.
  // Not synced: the caller has committed the archive, which a record found
  // after a power loss puts back from a state its rewrite passes through.
  bool Clear();
  bool pending() const { return pending_; }
  const std::string& path() const { return path_; }
  // The absolute form of a host path, against the current directory of the
  // run's start.
  std::string Absolute(const std::string& host_path) const;
  // The same into `*path`, whose room is reused.
  void Absolute(std::string_view host_path, std::string* path) const;

 private:
  RunJournal(dos::Host& host, std::unique_ptr<dos::HostFile> file, char* view, std::string path,
             std::string cwd);
  bool Sync();

  // The room at the journal's start that records are stored into.
  static constexpr int64_t kRoom = 16 * 1024;

  dos::Host& host_;
  std::unique_ptr<dos::HostFile> file_;
  char* view_ = nullptr;  // the room as memory, when the host gives it
  std::string path_;
  std::string cwd_;
  bool pending_ = false;
  std::string group_bytes_;  // the bytes of the group written last; its room is reused
};

enum class RecoveryOutcome {
  kRolledBack,  // the archive was put back
  kInUse,       // the held archive's journal stayed busy for the whole wait
  kChanged,     // the archive is no longer in a state the record describes
  kFailed,      // it could not be opened or written
  kUntrusted,   // the journal is no private file of the user: not touched
  kDamaged,     // the journal holds no readable record: set aside
};

struct RecoveryEvent {
  RecoveryOutcome outcome;
  std::string archive;  // the record's path; the journal's for the last two
  bool held = false;    // it is the archive given as held
  std::string detail;   // why, for kUntrusted and kFailed; the new name for kDamaged
};

// An archive this run holds locked while it looks at the journals again;
// a put-back through `file` leaves its position at the start.
struct HeldArchive {
  dos::HostFile* file = nullptr;
  dos::HostFileId id;
};

struct Recovery {
  std::vector<RecoveryEvent> events;
  // Journals of other runs are still there after the look: live runs' (or
  // ones whose archive could not be put back yet), which may leave a record
  // behind if their run dies.
  bool others_left = false;
};

// Looks at every journal file in `dir` but the run's `own`. One whose lock can be
// taken belongs to a run that ended: its record's archive is tried once
// (never waited for while the journal is held), checked and put back, and
// the journal cleared and removed. A record for a busy archive stays for the
// run that holds it. `held`, when given, is used instead of opening its
// archive again; a busy journal whose record names `held` is waited for (up
// to `wait` seconds), then read afresh and put back through `held`.
Recovery RecoverJournals(dos::Host& host, const std::string& dir,
                         const std::vector<std::string>& own, double wait,
                         const HeldArchive* held = nullptr);

}  // namespace quillmar

#endif  // JOURNAL_RUN_JOURNAL_H_
