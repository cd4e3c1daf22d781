#include "addzip/archive_group.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "addzip/archive_journal.h"
#include "addzip/archive_messages.h"
#include "dos/dos_io.h"
#include "dos/dos_signal.h"
#include "host/host.h"
#include "runstate/error_log.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

int16_t Saturate16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

void ShowName(dos::Host& host, const std::string& name) {
  PrintFileName(name.c_str());
  PrintElapsedTime(host);
}

// A rough measure of a record's size in the journal.
size_t RecordBytes(const JournalRecord& record) {
  size_t bytes = record.path.size() + 64;
  for (const SavedRange& range : record.ranges) bytes += range.bytes.size() + 16;
  for (const auto& write : record.writes) bytes += write.bytes.size() + 16;
  return bytes;
}

// Writes the group waiting into `group` (a room with no commit under
// way): its records into the journal `slot` and synced, each archive's
// rewrite and time stamp; then starts its commit, which EndGroup waits for.
// Nothing is said of it yet (ShowWritten). true when a stop signal came
// while it was written.
bool WriteGroup(ArchiveRun& run, CommittingGroup& group, JournalSlot slot) {
  // Its own until its commit starts: a step that dies on the way closes
  // the group's archives with it.
  std::vector<std::unique_ptr<WaitingArchive>> waiting = std::move(run.group.waiting);
  // The room of a group that is done serves the next one.
  run.group.waiting = std::move(group.archives);
  run.group.waiting.clear();
  std::vector<JournalRecord>& records = group.records;
  records.clear();
  group.record_of.assign(waiting.size(), CommittingGroup::kNoRecord);
  for (size_t i = 0; i < waiting.size(); ++i) {
    WaitingArchive& archive = *waiting[i];
    if (!archive.record) continue;
    archive.device = archive.record->id.device;
    group.record_of[i] = records.size();
    records.push_back(std::move(*archive.record));
  }
  const bool journaled = WriteRecords(run, records, slot);
  std::vector<bool>& written = group.written;
  written.assign(waiting.size(), false);
  group.date_failed.assign(waiting.size(), false);
  // A stop signal that comes while the group is written ends the run after
  // the archive in hand, as it does between archives: the ones after it are
  // left as they were, unreported. One that came before is the walk's.
  dos::Host& host = *run.context.host;
  const bool stopped_before = dos::StopSignal(host) != 0;
  size_t finished = waiting.size();
  for (size_t i = 0; i < finished; ++i) {
    WaitingArchive& archive = *waiting[i];
    if (journaled) {
      ApplyRewrite(archive.rewrite, &archive.result);
      written[i] = true;
    }
    // After the last write, before the close: the archive keeps its time.
    if (dos::restoreftime(archive.handle.get()) != 0) {
      archive.reason = ReasonText(dos::LastError());
      group.date_failed[i] = true;
    }
    if (!stopped_before && dos::StopSignal(host) != 0) finished = i + 1;
  }
  // Each archive's new bytes and time stamp on the disk before the records
  // go: one commit of each file system the group's archives are on, after
  // all their writes (an fsync of each may flush the disk's cache each time).
  std::vector<GroupCommit::Target> syncs;
  std::map<uint64_t, size_t> device_sync;
  group.sync_of.assign(waiting.size(), CommittingGroup::kNoSync);
  for (size_t i = 0; i < finished; ++i) {
    if (!written[i]) continue;
    dos::HostFile* file = dos::hostfile(waiting[i]->handle.get());
    if (!waiting[i]->device) {
      // Its file system unknown (outside a run): committed alone.
      group.sync_of[i] = syncs.size();
      syncs.push_back({file, false});
      continue;
    }
    auto [device, first] = device_sync.try_emplace(*waiting[i]->device, syncs.size());
    if (first) syncs.push_back({file, true});
    group.sync_of[i] = device->second;
  }
  group.archives = std::move(waiting);
  group.journaled = journaled;
  group.slot = slot;
  group.finished = finished;
  group.pending = true;
  group.commit.Start(host, std::move(syncs));
  return finished < group.archives.size() || (!stopped_before && dos::StopSignal(host) != 0);
}

// What the screen and the log say of a group WriteGroup wrote, each archive
// in turn: its name, its rewrite's messages and outcome, and whether it got
// its time stamp back.
void ShowWritten(ArchiveRun& run, CommittingGroup& group) {
  ErrorLog& errors = run.context.errors;
  dos::Host& host = *run.context.host;
  // The archive in hand (whose step called for this) keeps its messages: a
  // copy, as the account they are in is used for the group's archives below.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string in_hand = run.context.report.ShownForArchive();
  for (size_t i = 0; i < group.finished; ++i) {
    WaitingArchive& archive = *group.archives[i];
    run.context.report.StartArchive();
    run.context.report.NoteShownMessage(archive.shown);
    if (!archive.name_shown) ShowName(host, archive.name);
    if (group.journaled) {
      ReportEngineMessages(errors, &archive.result);
    } else {
      archive.result.added = 0;
      ReportArchiveError(errors, &archive.result, ArchiveOutcome::kFailed, "Can't write journal");
    }
    ShowArchiveOutcome(run.context, archive.result);
    if (group.date_failed[i]) {
      ReportArchiveError(errors, &archive.result, ArchiveOutcome::kFailed,
                         "Can't set date of " + archive.name);
    }
    archive.shown = run.context.report.ShownForArchive();
  }
  run.context.report.StartArchive();
  run.context.report.NoteShownMessage(in_hand);
}

// Ends the group before, if its commit is under way: waits for the commit,
// clears the records, closes each archive and writes its report line.
void EndGroup(ArchiveRun& run) {
  CommittingGroup& group = run.group.Before();
  if (!group.pending) return;
  group.pending = false;
  group.commit.Wait();
  ErrorLog& errors = run.context.errors;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string in_hand = run.context.report.ShownForArchive();
  std::vector<std::unique_ptr<WaitingArchive>>& waiting = group.archives;
  const std::vector<std::string>& failures = group.commit.failures();
  auto commit_failed = [&](size_t i) {
    const size_t sync = group.sync_of[i];
    return sync != CommittingGroup::kNoSync && !failures[sync].empty();
  };
  if (group.journaled) {
    // An archive whose commit failed keeps its record: its bytes may not
    // be on the disk.
    std::vector<JournalRecord> unconfirmed;
    for (size_t i = 0; i < group.finished; ++i) {
      if (commit_failed(i) && group.record_of[i] != CommittingGroup::kNoRecord) {
        unconfirmed.push_back(std::move(group.records[group.record_of[i]]));
      }
    }
    ArchivesDone(run, std::move(unconfirmed), group.slot);
  }
  // Closed only now, with the records gone: no run meets a record of an
  // archive it can lock.
  for (size_t i = group.finished; i < waiting.size(); ++i) {
    dos::close(waiting[i]->handle.release());
  }
  for (size_t i = 0; i < group.finished; ++i) {
    WaitingArchive& archive = *waiting[i];
    run.context.report.StartArchive();
    run.context.report.NoteShownMessage(archive.shown);
    if (commit_failed(i)) {
      archive.reason = ReasonText(failures[group.sync_of[i]]);
      ReportArchiveError(errors, &archive.result, ArchiveOutcome::kFailed,
                         "Can't write to disk: " + archive.name);
    }
    run.context.report.ReportArchive(ReportedOutcome(archive.result.outcome), archive.report_path,
                                     archive.result.added, archive.reason, archive.host_path);
    if (archive.out != nullptr) *archive.out = archive.result;
  }
  // What the group held serves the archives that come next. The archives
  // it got to stay open (their records gone) until CloseDoneArchives.
  ArchiveGroup& kept = run.group;
  for (JournalRecord& record : group.records) kept.spare_records.push_back(std::move(record));
  group.records.clear();
  for (std::unique_ptr<WaitingArchive>& archive : waiting) {
    kept.spare_archives.push_back(std::move(archive));
  }
  waiting.clear();
  run.context.report.StartArchive();
  run.context.report.NoteShownMessage(in_hand);
}

// Closes the archives of the group that is done: once the next group's
// commit is under way, so that the disk is at work meanwhile.
void CloseDoneArchives(ArchiveRun& run) {
  std::vector<int>& handles = run.group.closing;
  for (std::unique_ptr<WaitingArchive>& archive : run.group.spare_archives) {
    if (archive->handle.get() >= 0) handles.push_back(archive->handle.release());
  }
  dos::closeall(*run.context.host, &handles);
}

// What HoldOutput is given: the group before and its commit, the group,
// then the name of the archive in hand. The group is written while the
// commit of the one before goes on, when the run has a second journal for
// its records; what is said of it waits for that commit. While the group's
// commit is under way, what follows it is held again.
void Release(ArchiveRun& run) {
  ArchiveGroup& group = run.group;
  group.record_bytes = 0;
  if (group.waiting.empty()) {
    EndGroup(run);
  } else {
    JournalSlot slot = JournalSlot::kFirst;
    if (group.Before().pending && group.Before().slot == JournalSlot::kFirst) {
      // The first journal holds the records of the group before until its
      // commit ends.
      if (HaveSecondJournal(run)) {
        slot = JournalSlot::kSecond;
      } else {
        EndGroup(run);
      }
    }
    if (WriteGroup(run, group.After(), slot)) group.stopped = true;
    EndGroup(run);
    group.before = 1 - group.before;
    ShowWritten(run, group.Before());
  }
  CloseDoneArchives(run);
  // The run ends with the archive the signal came in: the one in hand now
  // is not shown, and not written (AddToGroup).
  if (group.stopped) group.name_waits = false;
  if (group.Before().pending) {
    run.context.report.HoldOutput([&run] { Release(run); });
    return;
  }
  if (group.name_waits) {
    group.name_waits = false;
    ShowName(*run.context.host, group.name);
  }
}

}  // namespace

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) dos::close(handle_);
    handle_ = other.release();
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  if (handle_ >= 0) dos::close(handle_);
}

std::unique_ptr<WaitingArchive> SpareArchive(ArchiveRun& run) {
  std::vector<std::unique_ptr<WaitingArchive>>& spare = run.group.spare_archives;
  if (spare.empty()) return std::make_unique<WaitingArchive>();
  std::unique_ptr<WaitingArchive> archive = std::move(spare.back());
  spare.pop_back();
  archive->name_shown = false;
  archive->device.reset();
  archive->out = nullptr;
  return archive;
}

std::optional<JournalRecord> SpareRecord(ArchiveRun& run) {
  std::vector<JournalRecord>& spare = run.group.spare_records;
  if (spare.empty()) return std::nullopt;
  std::optional<JournalRecord> record(std::move(spare.back()));
  spare.pop_back();
  return record;
}

void GiveBackArchive(ArchiveRun& run, std::unique_ptr<WaitingArchive> archive) {
  run.group.spare_archives.push_back(std::move(archive));
}

void GiveBackRecord(ArchiveRun& run, std::optional<JournalRecord> record) {
  if (record) run.group.spare_records.push_back(std::move(*record));
}

void ReserveGroupFiles(ArchiveRun& run) {
  // Two groups' archives, and a few files for all else (the host keeps to
  // the process's limit).
  run.context.host->ReserveFiles(2 * static_cast<int64_t>(kGroupArchives) + 64);
}

bool GroupWaiting(const ArchiveRun& run) {
  return !run.group.waiting.empty() || run.group.Before().pending;
}

void ShowArchiveName(ArchiveRun& run, const char* name) {
  ArchiveGroup& group = run.group;
  if (group.stopped) return;  // the run ends before this archive
  if (!GroupWaiting(run)) {
    ShowName(*run.context.host, name);
    return;
  }
  group.name = name;
  group.name_waits = true;
  run.context.report.HoldOutput([&run] { Release(run); });
}

void AddToGroup(ArchiveRun& run, std::unique_ptr<WaitingArchive> archive, bool at_once) {
  ArchiveGroup& group = run.group;
  if (group.stopped) {
    return;  // closed with it
  }
  archive->name_shown = !group.name_waits;
  group.name_waits = false;  // it goes with the archive
  if (archive->record) group.record_bytes += RecordBytes(*archive->record);
  dos::Host& host = *run.context.host;
  if (group.waiting.empty()) {
    group.started = host.MonotonicSeconds();
    // Half the files this process may open, the other half for all else;
    // asked once a run.
    if (group.most == 0) {
      group.most = std::clamp<size_t>(
          static_cast<size_t>(std::max<int64_t>(host.OpenFileLimit() / 2 - 16, 1)), 1,
          kGroupArchives);
    }
  }
  group.waiting.push_back(std::move(archive));
  run.context.report.HoldOutput([&run] { Release(run); });
  if (at_once || group.waiting.size() >= group.most || group.record_bytes >= kGroupRecordBytes ||
      host.MonotonicSeconds() - group.started >= kGroupSeconds) {
    if (at_once) {
      // A caller that wants the outcome has it when the step returns.
      run.context.report.ReleaseOutput();
    } else {
      // The group is written; the run reads on while its commit goes on.
      run.context.report.TakeHeldOutput();
      Release(run);
    }
  }
}

void FinishArchives(ArchiveRun& run) {
  if (GroupWaiting(run) || run.group.name_waits) run.context.report.ReleaseOutput();
  run.group.stopped = false;
}

void ShowArchiveOutcome(RunContext& context, const ArchiveResult& result) {
  RunCounters& counters = context.counters;
  PrintElapsedTime(*context.host);
  PrintBytesAdded(Saturate16(result.added));
  // The full change, not the 16-bit Added, so that large removals count truly.
  counters.TotalAdded += result.added;
  PrintTotalBytesAdded(counters.TotalAdded);
  // Only an archive that got its block, or had it already, counts as
  // processed; every other one has been reported as an error.
  if (result.outcome == ArchiveOutcome::kDescribed || result.outcome == ArchiveOutcome::kUpdated ||
      result.outcome == ArchiveOutcome::kAlreadyProcessed) {
    ++counters.TotalProcessed;
    PrintFilesProcessed(counters.TotalProcessed);
  }
}

Outcome ReportedOutcome(ArchiveOutcome outcome) {
  switch (outcome) {
    case ArchiveOutcome::kDescribed:
      return Outcome::kDescribed;
    case ArchiveOutcome::kAlreadyProcessed:
      return Outcome::kAlready;
    case ArchiveOutcome::kSkippedByRule:
      return Outcome::kSkipped;
    case ArchiveOutcome::kRefused:
      return Outcome::kRefused;
    case ArchiveOutcome::kUpdated:
      return Outcome::kUpdated;
    case ArchiveOutcome::kFailed:
      break;
  }
  return Outcome::kFailed;
}

}  // namespace quillmar
