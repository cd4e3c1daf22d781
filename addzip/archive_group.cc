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

// Writes the group waiting: its records into the journal and synced, each
// archive's rewrite, screen lines and time stamp; then starts its commit,
// which EndGroup waits for. true when a stop signal came while it was
// written.
bool WriteGroup(ArchiveRun& run) {
  ErrorLog& errors = run.context.errors;
  CommittingGroup& group = run.group.committing;
  // Its own until its commit starts: a step that dies on the way closes
  // the group's archives with it.
  std::vector<WaitingArchive> waiting = std::move(run.group.waiting);
  // The room of the group before serves the next one.
  run.group.waiting = std::move(group.archives);
  run.group.waiting.clear();
  // The archive in hand (whose step called for this) keeps its messages: a
  // copy, as the account they are in is used for the group's archives below.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string in_hand = run.context.report.ShownForArchive();
  std::vector<JournalRecord>& records = group.records;
  records.clear();
  group.record_of.assign(waiting.size(), CommittingGroup::kNoRecord);
  for (size_t i = 0; i < waiting.size(); ++i) {
    WaitingArchive& archive = waiting[i];
    if (!archive.record) continue;
    archive.device = archive.record->id.device;
    group.record_of[i] = records.size();
    records.push_back(std::move(*archive.record));
  }
  const bool journaled = WriteRecords(run, records);
  std::vector<bool>& written = group.written;
  written.assign(waiting.size(), false);
  // A stop signal that comes while the group is written ends the run after
  // the archive in hand, as it does between archives: the ones after it are
  // left as they were, unreported. One that came before is the walk's.
  dos::Host& host = *run.context.host;
  const bool stopped_before = dos::StopSignal(host) != 0;
  size_t finished = waiting.size();
  for (size_t i = 0; i < finished; ++i) {
    WaitingArchive& archive = waiting[i];
    run.context.report.StartArchive();
    run.context.report.NoteShownMessage(archive.shown);
    if (!archive.name_shown) ShowName(host, archive.name);
    if (journaled) {
      ApplyRewrite(archive.rewrite, &archive.result);
      ReportEngineMessages(errors, &archive.result);
      written[i] = true;
    } else {
      archive.result.added = 0;
      ReportArchiveError(errors, &archive.result, ArchiveOutcome::kFailed, "Can't write journal");
    }
    ShowArchiveOutcome(run.context, archive.result);
    // After the last write, before the close: the archive keeps its time.
    if (dos::restoreftime(archive.handle.get()) != 0) {
      archive.reason = ReasonText(dos::LastError());
      ReportArchiveError(errors, &archive.result, ArchiveOutcome::kFailed,
                         "Can't set date of " + archive.name);
    }
    archive.shown = run.context.report.ShownForArchive();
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
    dos::HostFile* file = dos::hostfile(waiting[i].handle.get());
    if (!waiting[i].device) {
      // Its file system unknown (outside a run): committed alone.
      group.sync_of[i] = syncs.size();
      syncs.push_back({file, false});
      continue;
    }
    auto [device, first] = device_sync.try_emplace(*waiting[i].device, syncs.size());
    if (first) syncs.push_back({file, true});
    group.sync_of[i] = device->second;
  }
  group.archives = std::move(waiting);
  group.journaled = journaled;
  group.finished = finished;
  group.pending = true;
  group.commit.Start(host, std::move(syncs));
  run.context.report.StartArchive();
  run.context.report.NoteShownMessage(in_hand);
  return finished < group.archives.size() || (!stopped_before && dos::StopSignal(host) != 0);
}

// Ends the group whose commit is under way, if any: waits for the commit,
// clears the records, closes each archive and writes its report line.
void EndGroup(ArchiveRun& run) {
  CommittingGroup& group = run.group.committing;
  if (!group.pending) return;
  group.pending = false;
  group.commit.Wait();
  ErrorLog& errors = run.context.errors;
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string in_hand = run.context.report.ShownForArchive();
  std::vector<WaitingArchive>& waiting = group.archives;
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
    ArchivesDone(run, std::move(unconfirmed));
  }
  // Closed only now, with the records gone: no run meets a record of an
  // archive it can lock.
  for (size_t i = group.finished; i < waiting.size(); ++i) {
    dos::close(waiting[i].handle.release());
  }
  for (size_t i = 0; i < group.finished; ++i) {
    WaitingArchive& archive = waiting[i];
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
  for (WaitingArchive& archive : waiting) kept.spare_archives.push_back(std::move(archive));
  waiting.clear();
  run.context.report.StartArchive();
  run.context.report.NoteShownMessage(in_hand);
}

// Closes the archives of the group that is done: once the next group's
// commit is under way, so that the disk is at work meanwhile.
void CloseDoneArchives(ArchiveRun& run) {
  for (WaitingArchive& archive : run.group.spare_archives) archive.handle = OwnedHandle();
}

// What HoldOutput is given: the group before and its commit, the group,
// then the name of the archive in hand. While the group's commit is under
// way, what follows it is held again.
void Release(ArchiveRun& run) {
  ArchiveGroup& group = run.group;
  EndGroup(run);
  group.record_bytes = 0;
  if (!group.waiting.empty() && WriteGroup(run)) group.stopped = true;
  CloseDoneArchives(run);
  // The run ends with the archive the signal came in: the one in hand now
  // is not shown, and not written (AddToGroup).
  if (group.stopped) group.name_waits = false;
  if (group.committing.pending) {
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

WaitingArchive SpareArchive(ArchiveRun& run) {
  std::vector<WaitingArchive>& spare = run.group.spare_archives;
  if (spare.empty()) return WaitingArchive();
  WaitingArchive archive = std::move(spare.back());
  spare.pop_back();
  archive.name_shown = false;
  archive.device.reset();
  archive.out = nullptr;
  return archive;
}

std::optional<JournalRecord> SpareRecord(ArchiveRun& run) {
  std::vector<JournalRecord>& spare = run.group.spare_records;
  if (spare.empty()) return std::nullopt;
  std::optional<JournalRecord> record(std::move(spare.back()));
  spare.pop_back();
  return record;
}

void GiveBackArchive(ArchiveRun& run, WaitingArchive archive) {
  run.group.spare_archives.push_back(std::move(archive));
}

void GiveBackRecord(ArchiveRun& run, std::optional<JournalRecord> record) {
  if (record) run.group.spare_records.push_back(std::move(*record));
}

bool GroupWaiting(const ArchiveRun& run) {
  return !run.group.waiting.empty() || run.group.committing.pending;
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

void AddToGroup(ArchiveRun& run, WaitingArchive archive, bool at_once) {
  ArchiveGroup& group = run.group;
  if (group.stopped) {
    return;  // closed with it
  }
  archive.name_shown = !group.name_waits;
  group.name_waits = false;  // it goes with the archive
  if (archive.record) group.record_bytes += RecordBytes(*archive.record);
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
