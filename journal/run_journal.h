// The run's rollback journal: one file per run, kept locked while the run
// lives, which holds the record of the archive in hand from before its first
// changed byte until its time stamp is back. A run that finds a journal whose
// lock it can take knows that journal's run has died, and puts its archive
// back.
#ifndef JOURNAL_RUN_JOURNAL_H_
#define JOURNAL_RUN_JOURNAL_H_

#include <memory>
#include <string>
#include <vector>

#include "journal/journal_record.h"
#include "platform/host.h"

namespace quillmar {

// Seconds a run waits for an archive that another run holds.
constexpr double kArchiveLockWait = 5.0;

// Where journals live: $XDG_STATE_HOME/quillmar, else
// $HOME/.local/state/quillmar; empty when neither variable is set.
std::string JournalDirectory(dos::Host& host);

class RunJournal {
 public:
  // Creates this run's journal file in `dir` (made, with its parents, when
  // missing) and takes its lock. Null, with the reason in `error`, on failure.
  static std::unique_ptr<RunJournal> Create(dos::Host& host, const std::string& dir,
                                            std::string* error);
  // Closes and removes the file.
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // Puts `record` at the start of the file: stored into the file's room as
  // memory, or when longer (or the host gives no room) in one write; then
  // synced, so that it is on the storage before the archive's first byte
  // changes. false when the write or the sync failed or fell short.
  bool Write(const JournalRecord& record);
  // Clears the record put there last (a store, or one write); true at once
  // when there is none. Not synced: the caller has synced the archive, which
  // a record found after a power loss then puts back the same way.
  bool Clear();
  bool pending() const { return pending_; }
  const std::string& path() const { return path_; }
  // The absolute form of a host path, against the current directory of the
  // run's start.
  std::string Absolute(const std::string& host_path) const;

 private:
  RunJournal(dos::Host& host, std::unique_ptr<dos::HostFile> file, std::string path,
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
};

enum class RecoveryOutcome {
  kRolledBack,  // the archive was put back
  kInUse,       // another run held the archive for the whole wait
  kChanged,     // the archive is no longer what the record saved
  kFailed,      // it could not be opened or written
};

struct RecoveryEvent {
  RecoveryOutcome outcome;
  std::string archive;  // the record's path
  bool held = false;    // it is the archive given as held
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

// Looks at every journal file in `dir` but `own`. One whose lock can be
// taken belongs to a run that ended: its record's archive is locked
// (waiting up to `wait` seconds), checked and put back, and the journal is
// cleared and removed. `held`, when given, is used instead of opening its
// archive again; a busy journal whose record names `held` gives a kInUse
// event for it, as its run has died and another run is putting it back.
Recovery RecoverJournals(dos::Host& host, const std::string& dir, const std::string& own,
                         double wait, const HeldArchive* held = nullptr);

}  // namespace quillmar

#endif  // JOURNAL_RUN_JOURNAL_H_
