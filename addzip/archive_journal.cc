#include "addzip/archive_journal.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "addzip/archive_messages.h"
#include "dos/dos_io.h"
#include "report/run_report.h"
#include "runstate/error_log.h"

namespace quillmar {
namespace {

// Whether an archive that last changed at `changed` (by the file system's
// clock) changed before `start` (by the wall clock). The file system's clock
// runs up to a tick (10 ms at most) behind; one that keeps whole seconds (a
// change time with no fraction) up to its grain of two seconds more.
bool ChangedBefore(const dos::HostTime& changed, const dos::HostTime& start) {
  constexpr int64_t kNanos = 1000000000;
  const int64_t behind = changed.nsec == 0 ? 3 * kNanos : kNanos / 50;
  const int64_t start_ns = start.sec * kNanos + start.nsec - behind;
  return changed.sec * kNanos + changed.nsec < start_ns;
}

RunJournal* SlotJournal(JournalState& state, JournalSlot slot) {
  return slot == JournalSlot::kFirst ? state.journal.get() : state.second.get();
}

// Reports every event; true when one says the held archive is in use.
bool Report(JournalRun& run, const std::vector<RecoveryEvent>& events) {
  ErrorLog& errors = run.context.errors;
  bool held_in_use = false;
  for (const RecoveryEvent& event : events) {
    const char* path = event.archive.c_str();
    switch (event.outcome) {
      case RecoveryOutcome::kRolledBack:
        errors.PrintErr("Rolled back %s", path);
        break;
      case RecoveryOutcome::kInUse:
        if (event.held) {
          held_in_use = true;
        } else {
          errors.PrintErr("Archive in use: %s", path);
        }
        break;
      case RecoveryOutcome::kChanged:
        errors.PrintErr("Not rolled back: %s changed since", path);
        break;
      case RecoveryOutcome::kFailed:
        errors.PrintErr("Can't roll back %s", path);
        break;
      case RecoveryOutcome::kUntrusted:
        // Said once a run: it stays, and each look meets it again.
        if (run.journal.untrusted.insert(event.archive).second) {
          errors.PrintErr("Journal not trusted: %s: %s", path, event.detail.c_str());
        }
        break;
      case RecoveryOutcome::kDamaged:
        errors.PrintErr("Damaged journal set aside: %s", event.detail.c_str());
        break;
    }
  }
  return held_in_use;
}

}  // namespace

void StartRunJournal(JournalRun& run) {
  JournalState& state = run.journal;
  if (state.started) return;
  state.started = true;
  dos::Host& host = *run.context.host;
  state.start = host.Now();
  const JournalPlace place = JournalDirectory(host);
  // Journals are looked at, and this run's kept, only in a directory of the
  // user's own; without one, no archive is changed.
  if (!PrepareJournalDirectory(host, place, &state.missing)) return;
  state.dir = place.dir;
  const Recovery recovery = RecoverJournals(host, state.dir, {}, kArchiveLockWait);
  Report(run, recovery.events);
  state.others = recovery.others_left;
  std::string error;
  state.journal = RunJournal::Create(host, state.dir, &error);
  if (state.journal == nullptr) state.missing = error.empty() ? "can't make journal" : error;
}

void EndRunJournal(JournalRun& run) {
  // Archives still waiting for their group are finished first.
  run.context.report.ReleaseOutput();
  run.journal = JournalState{};
}

bool JournalRefusedArchives(const JournalRun& run) { return run.journal.refused; }

bool CheckArchive(JournalRun& run, int handle, const char* ZipFile, ArchiveResult* result) {
  JournalState& state = run.journal;
  dos::FileFacts& facts = state.facts;
  // The common case, a run alone on archives that no run changed since it
  // started, costs no look at the journals.
  if (state.dir.empty() || dos::filefacts(handle, &facts) != 0 ||
      (!state.others && ChangedBefore(facts.changed, state.start))) {
    return true;
  }
  // The look may need archives the group holds: it is finished first.
  run.context.report.ReleaseOutput();
  HeldArchive held{facts.file, facts.id};
  std::vector<std::string> own;
  for (const RunJournal* journal : {state.journal.get(), state.second.get()}) {
    if (journal != nullptr) own.push_back(journal->path());
  }
  const Recovery recovery =
      RecoverJournals(*run.context.host, state.dir, own, kArchiveLockWait, &held);
  state.others = recovery.others_left;
  if (!Report(run, recovery.events)) return true;
  ReportArchiveError(run.context.errors, result, ArchiveOutcome::kFailed,
                     std::string("Archive in use: ") + ZipFile);
  return false;
}

bool RunJournalStarted(const JournalRun& run) { return run.journal.started; }

bool BuildRecord(JournalRun& run, int handle, const TailPlan& plan,
                 const std::vector<std::string>& saved, JournalFailure* failure,
                 std::optional<JournalRecord>* record) {
  JournalState& state = run.journal;
  RunJournal* journal = state.journal.get();
  if (!state.started) {
    record->reset();
    return true;  // the engine alone, outside a run
  }
  if (journal == nullptr) {
    // No journal, no write.
    record->reset();
    state.refused = true;
    failure->outcome = ArchiveOutcome::kRefused;
    failure->message = "Can't keep journal: " + state.missing;
    run.context.errors.PrintErr("%s", failure->message.c_str());
    return false;
  }
  dos::FileFacts& facts = state.facts;
  const TouchedRanges touched = plan.TouchedInPlace();
  if (dos::filefacts(handle, &facts) == 0 && facts.mtime_known && touched.size() == saved.size()) {
    // The record waits with its archive's group. A record given (one of an
    // earlier group's) is filled in place, in the room it has.
    JournalRecord& made = record->has_value() ? **record : record->emplace();
    journal->Absolute(facts.host_path, &made.path);
    made.id = facts.id;
    made.length = plan.old_length;
    made.mtime = facts.mtime;
    made.final_length = plan.final_length;
    made.ranges.resize(touched.size());
    for (size_t i = 0; i < touched.size(); ++i) {
      made.ranges[i].offset = touched[i].offset;
      made.ranges[i].bytes.assign(saved[i]);
    }
    // In the order the rewrite writes them.
    made.writes.resize(plan.block.empty() ? 1 : 2);
    if (!plan.block.empty()) {
      made.writes.front().offset = plan.write_at;
      made.writes.front().bytes.assign(plan.block);
    }
    made.writes.back().offset = plan.body_offset;
    made.writes.back().bytes.assign(reinterpret_cast<const char*>(plan.new_body),
                                    sizeof plan.new_body);
    return true;
  }
  record->reset();
  failure->outcome = ArchiveOutcome::kFailed;
  failure->message = "Can't write journal";
  run.context.errors.PrintErr("%s", failure->message.c_str());
  return false;
}

bool HaveSecondJournal(JournalRun& run) {
  JournalState& state = run.journal;
  if (state.second != nullptr) return true;
  if (state.journal == nullptr || state.no_second) return false;
  std::string error;
  state.second = RunJournal::Create(*run.context.host, state.dir, &error);
  state.no_second = state.second == nullptr;
  return !state.no_second;
}

bool WriteRecords(JournalRun& run, const std::vector<JournalRecord>& records, JournalSlot slot) {
  JournalState& state = run.journal;
  RunJournal* journal = SlotJournal(state, slot);
  if (journal == nullptr || records.empty()) return true;
  if (state.unconfirmed.empty()) return journal->WriteGroup(records, &state.group_bytes);
  // The unconfirmed records lead, as they did when the journal was last
  // written: a write cut short leaves them as they were.
  std::vector<JournalRecord> all = state.unconfirmed;
  all.insert(all.end(), records.begin(), records.end());
  return journal->WriteGroup(all, &state.group_bytes);
}

void ArchivesDone(JournalRun& run, std::vector<JournalRecord> unconfirmed, JournalSlot slot) {
  JournalState& state = run.journal;
  RunJournal* journal = SlotJournal(state, slot);
  if (journal == nullptr) return;
  for (JournalRecord& record : unconfirmed) state.unconfirmed.push_back(std::move(record));
  const bool cleared = state.unconfirmed.empty()
                           ? journal->Clear()
                           : journal->WriteGroup(state.unconfirmed, &state.group_bytes);
  if (!cleared) run.context.errors.PrintErr("Can't clear journal");
}

}  // namespace quillmar
