// The archive step, the one adapter between the run context and the engine:
// checks the name's extension, opens the archive, skips it by date when only
// today's files are wanted, runs the engine with the run's options, counts
// its result into the run's counters, the screen and the report, and gives
// the archive back its time stamp.
#include "addzip/addzip.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "addzip/archive_group.h"
#include "addzip/archive_journal.h"
#include "addzip/archive_messages.h"
#include "addzip/comment_rewriter.h"
#include "addzip/engine.h"
#include "addzip/zip_walker.h"
#include "dos/dos_chars.h"
#include "dos/dos_path.h"
#include "dos/dos_stream.h"
#include "journal/run_journal.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "screen/screen.h"

namespace quillmar {

namespace {

// The extension is at most a '.' and 3 characters, so this is
// strnicmp(ext, ".ZIP", 4).
bool IsZipExtension(const std::string& ext) { return dos::SameIgnoringCase(ext, ".ZIP"); }

void CountSkipped(RunContext& context, const char* ZipFile, ArchiveResult* result) {
  context.report.ReleaseOutput();
  ++context.counters.FilesSkipped;
  PrintFilesSkipped(context.counters.FilesSkipped);
  ReportArchiveError(context.errors, result, ArchiveOutcome::kSkippedByRule,
                     std::string("Skipping: ") + ZipFile);
}

// Why an archive did not open, for the report: missing (perhaps on an
// unmapped drive), or there but refused by the host, with its word on it.
struct OpenFailure {
  Outcome outcome = Outcome::kNotFound;
  std::string reason;
  bool in_use = false;  // another run held it for the whole wait
};

OpenFailure WhyNotOpened(dos::Host& host, const std::string& FileAndPath,
                         const std::string& host_error) {
  if (std::optional<std::string> unmapped = dos::UnmappedDrive(host, FileAndPath)) {
    return {Outcome::kNotFound, *unmapped};
  }
  if (!dos::ResolvePath(host, FileAndPath)) return {Outcome::kNotFound, ""};
  return {Outcome::kFailed, ReasonText(host_error)};
}

// `FileAndPath`: the path the archive is opened by, the folder's drive and
// directory and the name's own name and extension (held whole: the directory
// may be as long as a host path).
// The archive's handle goes to `*zipfd`.
int OpenArchive(ArchiveRun& run, const dos::Folder& folder, const char* zipfn,
                const std::string& FileAndPath, OpenFailure* failure, int* zipfd) {
  RunContext& context = run.context;
  // Locked before its end record is read, until its time stamp is back: a
  // run beside this one waits for it, up to a bound.
  bool busy = false;
  int handle = -1;
  // An archive the group holds (named twice, or by another name) is busy
  // for this run too: the group is finished first, then it is waited for.
  if (GroupWaiting(run)) {
    handle = dos::openlocked(folder, zipfn, 0, &busy);
    if (handle < 1 && busy) context.report.ReleaseOutput();
  }
  if (handle < 1 && (busy || !GroupWaiting(run))) {
    busy = false;
    handle = dos::openlocked(folder, zipfn, kArchiveLockWait, &busy);
  }
  if (handle >= 1) {
    *zipfd = handle;
    return 0;
  }
  if (busy) {
    if (failure != nullptr) *failure = {Outcome::kFailed, "in use by another run", true};
    context.errors.PrintErr("Archive in use: %s", zipfn);
    return 1;
  }
  const bool not_regular = dos::NotRegularFile();
  if (failure != nullptr) *failure = WhyNotOpened(*context.host, FileAndPath, dos::LastError());
  if (not_regular) {
    if (failure != nullptr) failure->reason.clear();  // the message says it
    context.errors.PrintErr("Not a regular file: %s", zipfn);
    return 1;
  }
  context.errors.PrintErr("Can't open %s\n", zipfn);
  ++context.counters.NotFound;
  PrintNotFound(context.counters.NotFound);
  return 1;
}

// The archive's line of the run's report, written when the step ends,
// however it ends: from the step's result, unless the open failed. Its
// paths are written into the run's room for them, reused from one archive
// to the next.
class ReportLine {
 public:
  ReportLine(RunReport& report, const ArchiveResult& result, ArchivePaths& paths)
      : report_(report), result_(result), path_(paths.report_path), host_path_(paths.host_path) {
    host_path_.clear();
  }
  ~ReportLine() {
    if (detached_) return;
    Outcome outcome = open_failure_ ? open_failure_->outcome : ReportedOutcome(result_.outcome);
    const std::string& reason = open_failure_ ? open_failure_->reason : reason_;
    report_.ReportArchive(outcome, path_, result_.added, reason, host_path_);
  }
  ReportLine(const ReportLine&) = delete;
  ReportLine& operator=(const ReportLine&) = delete;

  void OpenFailed(OpenFailure failure) { open_failure_ = std::move(failure); }
  const std::string& path() const { return path_; }
  // The host path the archive was opened by, for the line.
  void Opened(int handle) { dos::hostpath(handle, &host_path_); }
  const std::string& host_path() const { return host_path_; }
  // The host's word on the failure that the step reports next.
  void SetReason(std::string reason) { reason_ = std::move(reason); }
  // The line is written by whoever finishes the archive, not at scope end.
  void Detach() { detached_ = true; }

 private:
  RunReport& report_;
  const ArchiveResult& result_;
  const std::string& path_;
  std::string& host_path_;
  std::optional<OpenFailure> open_failure_;
  std::string reason_;
  bool detached_ = false;
};

}  // namespace

int SameDate(dos::ftime One, dos::ftime Two) { return (One >> 16) == (Two >> 16) ? 1 : 0; }

int GetTodaysDate(RunContext& run) {
  dos::StreamPtr temp = dos::tmpfile(*run.host);
  if (!temp) return 0;
  dos::getftime(*run.host, dos::fileno(temp.get()), &run.today);
  return dos::fclose(temp) == -1 ? 0 : 1;
}

int open_input_file(ArchiveRun& run, const char* LocationOfFile, const char* zipfn, int* zipfd) {
  const dos::Folder folder(*run.context.host, LocationOfFile);
  return OpenArchive(run, folder, zipfn, folder.PathOf(zipfn), nullptr, zipfd);
}

int AddCmtToZip(ArchiveRun& run, const char* ZipFile, const char* LocationOfFiles, char* Comment,
                ArchiveResult* result) {
  return AddCmtToZip(run, ZipFile, dos::Folder(*run.context.host, LocationOfFiles), Comment,
                     result);
}

int AddCmtToZip(ArchiveRun& run, const char* ZipFile, const dos::Folder& folder, char* Comment,
                ArchiveResult* result) {
  RunContext& context = run.context;
  const RunOptions& run_options = context.options;
  ArchiveResult local;
  ArchiveResult& outcome = result != nullptr ? *result : local;
  outcome = ArchiveResult{};
  context.report.StartArchive();
  folder.PathOf(ZipFile, &run.paths.report_path);
  ReportLine report(context.report, outcome, run.paths);
  std::string ext;
  dos::fnsplit(ZipFile, nullptr, nullptr, nullptr, &ext);
  if (!IsZipExtension(ext)) {
    CountSkipped(context, ZipFile, &outcome);
    return 1;
  }
  OpenFailure failure;
  int zipfd = 0;
  if (OpenArchive(run, folder, ZipFile, report.path(), &failure, &zipfd) != 0) {
    outcome.message = failure.in_use ? std::string("Archive in use: ") + ZipFile
                                     : std::string("Can't open ") + ZipFile + "\n";
    report.OpenFailed(std::move(failure));
    return 0;
  }
  dos::HandleGuard archive(zipfd);
  report.Opened(archive.get());
  if (!CheckArchive(run, archive.get(), ZipFile, &outcome)) {
    report.OpenFailed({Outcome::kFailed, "in use by another run", true});
    return 1;  // the guard closes the archive unchanged
  }

  // The exact time stamp, to be put back; its DOS date (in local time) only
  // for the rule of today's files.
  dos::ftime OldTime = 0;
  if ((run_options.TodayOnly ? dos::getftime(*context.host, archive.get(), &OldTime)
                             : dos::keepftime(archive.get())) != 0) {
    // Without the time it had, the archive could not be given it back.
    report.SetReason(ReasonText(dos::LastError()));
    ReportArchiveError(context.errors, &outcome, ArchiveOutcome::kFailed,
                       std::string("Can't read date of ") + ZipFile);
    return 1;  // the guard closes the archive unchanged
  }
  if (run_options.TodayOnly && !SameDate(context.today, OldTime)) {
    CountSkipped(context, ZipFile, &outcome);
    return 1;  // the guard closes the archive unchanged
  }
  // An archive whose time stamp could not be put back is not written at all:
  // a group-writable archive of another owner, for one.
  if (!dos::MaySetFtime(archive.get())) {
    ReportArchiveError(context.errors, &outcome, ArchiveOutcome::kRefused,
                       std::string("Can't keep date of ") + ZipFile);
    return 1;  // the guard closes the archive unchanged
  }

  ShowArchiveName(run, ZipFile);
  EngineOptions options;
  options.kill = run_options.Kill;
  options.extra = run_options.Extra != 0;
  if (run_options.Brag)
    options.advertisement = std::string_view(
        run_options.BBSBrag, strnlen(run_options.BBSBrag, sizeof run_options.BBSBrag));
  options.preamble = std::string_view(run_options.Preamble,
                                      strnlen(run_options.Preamble, sizeof run_options.Preamble));
  // What the hook records into, reached through one reference: a hook that
  // small is held in place, without a block of the heap.
  struct Journaling {
    ArchiveRun& run;
    JournalFailure failure;
    std::optional<JournalRecord> record;
  } journaling{run, JournalFailure(), std::nullopt};
  journaling.record = SpareRecord(run);
  JournalFailure& journal_failure = journaling.failure;
  std::optional<JournalRecord>& record = journaling.record;
  options.before_apply = [&journaling](int handle, const TailPlan& plan,
                                       const std::vector<std::string>& saved) {
    return BuildRecord(journaling.run, handle, plan, saved, &journaling.failure,
                       &journaling.record);
  };
  // The rewrite is built in the room of an archive of a group that is done,
  // and held there for the group.
  std::unique_ptr<WaitingArchive> waiting = SpareArchive(run);
  bool held = false;
  options.room = &waiting->rewrite;
  options.hold = [&held](PendingRewrite&) { held = true; };
  options.update = run_options.Update != 0;
  options.dry_run = run_options.DryRun != 0;
  WalkResult walk = process_headers(archive.get(), Comment, options);
  outcome = std::move(walk.archive);
  ReportEngineMessages(context.errors, &outcome);
  if (!journal_failure.message.empty()) {
    outcome.outcome = journal_failure.outcome;
    outcome.message = journal_failure.message;
  }
  if (held) {
    // Written with its group: a run's archives wait for the group's one
    // sync of the journal; a caller that wants the outcome does not.
    // Every field set anew: the archive may be one of a group that is done.
    waiting->handle = OwnedHandle(archive.release());
    waiting->name.assign(ZipFile);
    waiting->report_path.assign(report.path());
    waiting->host_path.assign(report.host_path());
    waiting->shown.assign(context.report.ShownForArchive());
    waiting->result = outcome;
    // Said in the report only: what became of bytes after the comment is
    // no error.
    waiting->reason.assign(outcome.note);
    waiting->record = std::move(record);
    waiting->out = result;
    report.Detach();
    AddToGroup(run, std::move(waiting), result != nullptr || !RunJournalStarted(run));
    return 1;
  }
  GiveBackArchive(run, std::move(waiting));
  GiveBackRecord(run, std::move(record));
  context.report.ReleaseOutput();  // the archives before it, and its name
  if (!outcome.note.empty()) report.SetReason(outcome.note);
  ShowArchiveOutcome(context, outcome);
  // Nothing was written; the time stamp is put back all the same (a dry
  // run leaves it alone).
  if (run_options.DryRun == 0 && dos::restoreftime(archive.get()) != 0) {
    report.SetReason(ReasonText(dos::LastError()));
    ReportArchiveError(context.errors, &outcome, ArchiveOutcome::kFailed,
                       std::string("Can't set date of ") + ZipFile);
  }
  dos::close(archive.release());
  return 1;
}

}  // namespace quillmar
