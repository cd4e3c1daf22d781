#include "quillmar/driver.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "addzip/addzip.h"
#include "addzip/archive_group.h"
#include "addzip/archive_journal.h"
#include "addzip/engine.h"
#include "console/console.h"
#include "dos/dos_path.h"
#include "dos/dos_signal.h"
#include "dos/read_ahead.h"
#include "getopt/getopt.h"
#include "quillmar/command_run.h"
#include "quillmar/config.h"
#include "quillmar/dir_processing.h"
#include "quillmar/help.h"
#include "quillmar/master_list.h"
#include "quillmar/status_screen.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "screen/screen.h"
#include "wildfile/wildfile.h"

namespace quillmar {
namespace {

constexpr const char* kOptions = "HhCc?L:l:Z:z:D:d:EeKkTtF:f:R:r:UuNn";
// Every mask bit: plain files and entries marked read-only, hidden, system,
// directory or archive all qualify.
constexpr int8_t kAllEntries = 0x77;
constexpr size_t kMaxPattern = sizeof(file_info_struct::file_pattern) - 1;

// What the run did, for its exit code.
enum class Command {
  kHelp,
  kNoCommand,  // arguments, but none of them a command: the help screen
  kConfigure,
  kDirFile,     // -d
  kMasterList,  // -l
  kPattern,     // -z
  kEraseOnly,   // -k with a file spec
  kNone,        // a switch's file failed to load: no command ran
};

// Exit codes, the one place that decides them.
constexpr int kExitOk = 0;
constexpr int kExitBadOption = 1;
constexpr int kExitCannotRun = 2;      // an input of the command failed
constexpr int kExitArchiveFailed = 3;  // at least one archive failed

int ExitCode(const CommandRun& run, Command command) {
  // A run that a stop signal ended early: 128 plus the signal's number.
  if (const int signal_number = dos::StopSignal(*run.context.host); signal_number != 0)
    return 128 + signal_number;
  const RunTally& tally = run.context.report.Tally();
  bool cannot_run = false;
  switch (command) {
    case Command::kHelp:
    case Command::kConfigure:
      return kExitOk;
    case Command::kNoCommand:
      // A crontab line whose command is misspelt did nothing: no success.
      return kExitBadOption;
    case Command::kNone:
      return kExitCannotRun;
    case Command::kDirFile:
    case Command::kPattern:
      cannot_run = tally.failed(CommandInput::kDirFile);
      break;
    case Command::kMasterList:
      cannot_run = tally.failed(CommandInput::kMasterList);
      break;
    case Command::kEraseOnly:
      break;
  }
  // No archive is changed without a journal: a run that had to refuse one
  // for want of it could not do what it was asked.
  if (cannot_run || tally.failed(CommandInput::kLocation) || JournalRefusedArchives(run.archives)) {
    return kExitCannotRun;
  }
  // An input the run went on without (a file area of the master list, a
  // record of it, the configured advertisement, the configuration, the log)
  // counts among the failures, as does every archive that failed.
  if (tally.failures() > 0) return kExitArchiveFailed;
  return kExitOk;
}

// The exit sequence: the log's closing block, the tone when the run status
// says something went wrong, the exit code of what the run did.
[[noreturn]] void ExitSequence(CommandRun& run, int16_t status, Command command) {
  if (run.context.options.KeepLog) run.context.errors.Close();
  if (status == 0) {
    dos::sound(500);
    dos::sleep(*run.context.host, 1);
    dos::nosound();
  }
  throw ProgramExit{ExitCode(run, command)};
}

[[noreturn]] void BadOption(CommandRun& run, int argc, char* argv[]) {
  PrintGraphicStuff(run.context);
  LoadConfiguration(run.context);
  PrintBadOption(argc, argv);
  throw ProgramExit{kExitBadOption};
}

// The start of a run that writes archives: those that a run which died left
// half rewritten are put back, and room is made for the files its groups
// hold, before any thread of the run starts.
void StartWritingRun(CommandRun& run) {
  StartRunJournal(run.archives);
  ReserveGroupFiles(run.archives);
}

// The first steps of -d, -l and -z; returns the run status.
int16_t StartProcessing(CommandRun& run) {
  PrintGraphicStuff(run.context);
  int16_t status = static_cast<int16_t>(LoadConfiguration(run.context));
  run.context.errors.PrintSubHeader();
  run.context.report.WriteReportBegin();
  // Archives that a run which died left half rewritten are put back first.
  // A dry run writes nothing: it keeps no journal and puts nothing back.
  if (run.context.options.DryRun == 0) StartWritingRun(run);
  return status;
}

// Hands every archive that matches `pattern` to the look-up in `dir_file`.
void PatternLoop(CommandRun& run, const char* pattern, const char* dir_file) {
  ErrorLog& errors = run.context.errors;
  if (std::strlen(pattern) > kMaxPattern) {
    errors.PrintErr("File spec too long (more than %zu characters)", kMaxPattern);
    run.context.report.ReportInputFailure(
        CommandInput::kLocation, pattern,
        "File spec too long (more than " + std::to_string(kMaxPattern) + " characters)");
    return;
  }
  file_info_struct ff;
  std::strcpy(ff.file_pattern, pattern);
  ff.file_attributes = kAllEntries;
  ff.names_only = true;  // each archive's path is built from its name alone
  dos::Host& host = *run.context.host;
  if (!find_firstfile(host, &ff)) {
    errors.PrintErr("No Files Found.");
    if (std::optional<std::string> unmapped = dos::UnmappedDrive(host, pattern)) {
      run.context.report.ReportInputFailure(CommandInput::kLocation, pattern, pattern, *unmapped);
    }
    return;
  }
  // The pattern's directory, worked out once for every archive it names.
  const dos::Folder folder(host, ff.file_path);
  const DirFileKeptForWalk kept_for_walk(run.lookup);
  // On a cold cache the archives matched after the one in hand are read
  // ahead, in the order they come.
  dos::ReadAhead ahead(host, dos::PathList{MatchedPaths(ff)});
  // The look-up rewrites the path in place to its name and extension; the
  // buffer is built afresh for each archive, in the same room.
  std::string buffer;
  do {
    CheckExtOnZip(errors, ff.file.ff_name);
    folder.PathOf(ff.file.ff_name, &buffer);
    buffer.push_back('\0');
    ProcessSingleZipFileIn(run, buffer.data(), dir_file, folder);
    ahead.HandedOn();
  } while (dos::StopSignal(host) == 0 && find_nextfile(&ff));
  ResetDirFileIndex(run.lookup);
}

void ToggleSwitch(int16_t& value) { value = value ? 0 : 1; }

// -k toggles between keeping the comments and removing them.
void ToggleKill(KillMode& kill) {
  kill = kill != KillMode::kKeep ? KillMode::kKeep : KillMode::kRemove;
}

// The kill mode's cell on the screen: any mode but keeping says "Kill".
int16_t KillCell(KillMode kill) { return kill != KillMode::kKeep ? 1 : 0; }

[[noreturn]] void EraseOnly(CommandRun& run, int argc, char* argv[]) {
  RunOptions& options = run.context.options;
  PrintGraphicStuff(run.context);
  options.Kill = KillMode::kEraseOnly;
  options.TodayOnly = 0;
  Print_T_Status(0);
  options.Brag = 0;
  Print_F_Status(0, "");
  options.Extra = 0;
  Print_E_Status(0);
  Print_K_Status(KillCell(options.Kill));
  run.context.report.WriteReportBegin();
  if (options.DryRun == 0) StartWritingRun(run);
  // The pattern is the last argument; the DIR file argument becomes the empty
  // argument 0, which the look-up never opens in erase-only mode.
  argv[0][0] = '\0';
  PatternLoop(run, argv[argc - 1], argv[0]);
  FinishArchives(run.archives);
  dos::cputs("\r\n\r\n");
  ExitSequence(run, 1, Command::kEraseOnly);
}

[[noreturn]] void RunCommands(CommandRun& run, int16_t argc, char* argv[]) {
  RunOptions& options = run.context.options;
  ErrorLog& errors = run.context.errors;
  // Where the scan of the command line stands.
  OptionScan scan;
  run.context.counters.TotalAdded = 0;
  for (;;) {
    int16_t letter = getopt(scan, argc, argv, kOptions);
    switch (letter) {
      case -1:
        PrintHelp();
        // Only the bare program name asks for the help screen this way.
        ExitSequence(run, 1, argc > 1 ? Command::kNoCommand : Command::kHelp);
      case 'h':
      case 'H':
      case '?':
        PrintHelp();
        ExitSequence(run, 1, Command::kHelp);
      case 'c':
      case 'C':
        DoConfig(run.context);
        ExitSequence(run, 1, Command::kConfigure);
      case 'd':
      case 'D': {
        const char* dir_file = scan.optarg;
        int16_t status = StartProcessing(run);
        const char* path = scan.optind <= argc - 1 ? argv[scan.optind] : ".";
        if (std::optional<std::string> unmapped = dos::UnmappedDrive(*run.context.host, path)) {
          run.context.report.ReportInputFailure(CommandInput::kLocation, path, path, *unmapped);
        }
        OpenAndProcessDirFile(run, dir_file, path);
        FinishArchives(run.archives);
        dos::cputs("\r\n");
        ExitSequence(run, status, Command::kDirFile);
      }
      case 'l':
      case 'L': {
        const char* list = scan.optarg;
        int16_t status = StartProcessing(run);
        ProcessMasterListFile(run, list);
        FinishArchives(run.archives);
        dos::cputs("\r\n");
        ExitSequence(run, status, Command::kMasterList);
      }
      case 'z':
      case 'Z': {
        const char* pattern = scan.optarg;
        if (scan.optind >= argc) {
          // The pattern needs a DIR file behind it to look its archives up in.
          PrintGraphicStuff(run.context);
          LoadConfiguration(run.context);
          errors.PrintErr("-z needs a DIR file after the file spec");
          PrintBadOption(argc, argv);
          throw ProgramExit{kExitBadOption};
        }
        int16_t status = StartProcessing(run);
        PatternLoop(run, pattern, argv[scan.optind]);
        FinishArchives(run.archives);
        dos::cputs("\r\n\r\n");
        ExitSequence(run, status, Command::kPattern);
      }
      case 'k':
      case 'K':
        if (scan.optind == argc - 1) EraseOnly(run, argc, argv);
        ToggleKill(options.Kill);
        Print_K_Status(KillCell(options.Kill));
        break;
      case 'u':
      case 'U':
        ToggleSwitch(options.Update);
        run.context.report.SetReportKind(options.DryRun != 0, options.Update != 0);
        break;
      case 'n':
      case 'N':
        ToggleSwitch(options.DryRun);
        run.context.report.SetReportKind(options.DryRun != 0, options.Update != 0);
        break;
      case 'e':
      case 'E':
        ToggleSwitch(options.Extra);
        Print_E_Status(options.Extra);
        break;
      case 't':
      case 'T':
        if (options.TodayOnly) {
          options.TodayOnly = 0;
          Print_T_Status(0);
        } else {
          options.TodayOnly = 1;
          Print_T_Status(1);
          GetTodaysDate(run.context);
        }
        break;
      case 'f':
      case 'F':
        if (options.Brag) {
          // A second -f turns the advertisement off; the argument it took as
          // its file name is scanned again.
          options.Brag = 0;
          --scan.optind;
          Print_F_Status(0, "");
          break;
        }
        if (!GetCommentFromFile(errors, options, scan.optarg)) ExitSequence(run, 0, Command::kNone);
        options.Brag = 1;
        std::snprintf(options.AdName, sizeof options.AdName, "%s",
                      dos::ShortName(scan.optarg).c_str());
        Print_F_Status(1, options.AdName);
        break;
      case 'r':
      case 'R': {
        std::string reason;
        if (!run.context.report.OpenRunReport(scan.optarg, argc, argv, &reason)) {
          errors.PrintErr("Can't open report %s", scan.optarg);
          run.context.report.NoteInputFailure(
              CommandInput::kReport, std::string("Can't open report ") + scan.optarg, reason);
          ExitSequence(run, 0, Command::kNone);
        }
        break;
      }
      default:
        BadOption(run, argc, argv);
    }
  }
}

}  // namespace

void CheckExtOnZip(ErrorLog& errors, const char* ZipName) {
  if (dos::fnsplit(ZipName, nullptr, nullptr, nullptr, nullptr) & dos::WILDCARDS) {
    errors.PrintErr("No wildcards allowed.");
    throw ProgramExit{kExitBadOption};
  }
}

int RunDriver(CommandRun& run, int argc, char* argv[]) {
  // The argument count is a DOS word; a longer command line is cut there.
  int16_t count = argc > 32767 ? 32767 : static_cast<int16_t>(argc);
  run.context.report.ResetRunReport();
  try {
    RunCommands(run, count, argv);
  } catch (const ProgramExit& exit) {
    run.context.report.EndRunReport(exit.code);
    EndRunJournal(run.archives);
    return exit.code;
  }
}

int RunMain(dos::Host& host, int argc, char* argv[]) {
  int code = 1;
  dos::AttachConsole(host);
  // A stop signal ends the run after the archive in hand, through the exit
  // sequence, so that the screen, the log and the terminal are left whole.
  dos::InstallStopHandlers(host);
  // The one run of the process, on the host it is given.
  CommandRun run(host);
  try {
    code = RunDriver(run, argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "quillmar: " << error.what() << '\n';
    run.context.report.EndRunReport(code);
  }
  EndRunJournal(run.archives);
  run.context.errors.Abandon();
  ResetDirFileIndex(run.lookup);
  dos::FinishConsole();
  run.context.report.FlushStandardError();
  return code;
}

}  // namespace quillmar
