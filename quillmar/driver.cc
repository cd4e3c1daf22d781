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
#include "quillmar/config.h"
#include "quillmar/dir_processing.h"
#include "quillmar/help.h"
#include "quillmar/master_list.h"
#include "quillmar/status_screen.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"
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

int ExitCode(Command command) {
  // A run that a stop signal ended early: 128 plus the signal's number.
  if (const int signal_number = dos::StopSignal(); signal_number != 0) return 128 + signal_number;
  const RunTally& tally = Tally();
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
  if (cannot_run || tally.failed(CommandInput::kLocation) || JournalRefusedArchives()) {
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
[[noreturn]] void ExitSequence(int16_t status, Command command) {
  if (rs.KeepLog) CloseLog();
  if (status == 0) {
    dos::sound(500);
    dos::sleep(1);
    dos::nosound();
  }
  throw ProgramExit{ExitCode(command)};
}

[[noreturn]] void BadOption(int argc, char* argv[]) {
  PrintGraphicStuff();
  LoadConfiguration();
  PrintBadOption(argc, argv);
  throw ProgramExit{kExitBadOption};
}

// The first steps of -d, -l and -z; returns the run status.
int16_t StartProcessing() {
  PrintGraphicStuff();
  int16_t status = static_cast<int16_t>(LoadConfiguration());
  PrintErrorLogSubHeader();
  WriteReportBegin();
  // Archives that a run which died left half rewritten are put back first.
  // A dry run writes nothing: it keeps no journal and puts nothing back.
  if (rs.DryRun == 0) StartRunJournal();
  return status;
}

// Hands every archive that matches `pattern` to the look-up in `dir_file`.
void PatternLoop(const char* pattern, const char* dir_file) {
  if (std::strlen(pattern) > kMaxPattern) {
    PrintErr("File spec too long (more than %zu characters)", kMaxPattern);
    ReportInputFailure(
        CommandInput::kLocation, pattern,
        "File spec too long (more than " + std::to_string(kMaxPattern) + " characters)");
    return;
  }
  file_info_struct ff;
  std::strcpy(ff.file_pattern, pattern);
  ff.file_attributes = kAllEntries;
  ff.names_only = true;  // each archive's path is built from its name alone
  if (!find_firstfile(&ff)) {
    PrintErr("No Files Found.");
    if (std::optional<std::string> unmapped = dos::UnmappedDrive(pattern)) {
      ReportInputFailure(CommandInput::kLocation, pattern, pattern, *unmapped);
    }
    return;
  }
  // The pattern's directory, worked out once for every archive it names.
  const dos::Folder folder(ff.file_path);
  const DirFileKeptForWalk kept_for_walk;
  // On a cold cache the archives matched after the one in hand are read
  // ahead, in the order they come.
  dos::ReadAhead ahead(dos::CurrentHost(), dos::PathList{MatchedPaths(ff)});
  do {
    CheckExtOnZip(ff.file.ff_name);
    // The look-up rewrites the path in place to its name and extension.
    std::string buffer = folder.PathOf(ff.file.ff_name);
    buffer.push_back('\0');
    ProcessSingleZipFileIn(buffer.data(), dir_file, folder);
    ahead.HandedOn();
  } while (dos::StopSignal() == 0 && find_nextfile(&ff));
  ResetDirFileIndex();
}

void ToggleSwitch(int16_t& value) { value = value ? 0 : 1; }

[[noreturn]] void EraseOnly(int argc, char* argv[]) {
  PrintGraphicStuff();
  rs.Kill = static_cast<int16_t>(KillMode::kEraseOnly);
  rs.TodayOnly = 0;
  Print_T_Status(0);
  rs.Brag = 0;
  Print_F_Status(0, "");
  rs.Extra = 0;
  Print_E_Status(0);
  Print_K_Status(rs.Kill);
  WriteReportBegin();
  if (rs.DryRun == 0) StartRunJournal();
  // The pattern is the last argument; the DIR file argument becomes the empty
  // argument 0, which the look-up never opens in erase-only mode.
  rs.scan.optarg = argv[argc - 1];
  rs.scan.optind = 0;
  argv[0][0] = '\0';
  PatternLoop(rs.scan.optarg, argv[rs.scan.optind]);
  FinishArchives();
  dos::cputs("\r\n\r\n");
  ExitSequence(1, Command::kEraseOnly);
}

[[noreturn]] void RunCommands(int16_t argc, char* argv[]) {
  rs.TotalAdded = 0;
  for (;;) {
    int16_t letter = getopt(rs.scan, argc, argv, kOptions);
    switch (letter) {
      case -1:
        PrintHelp();
        // Only the bare program name asks for the help screen this way.
        ExitSequence(1, argc > 1 ? Command::kNoCommand : Command::kHelp);
      case 'h':
      case 'H':
      case '?':
        PrintHelp();
        ExitSequence(1, Command::kHelp);
      case 'c':
      case 'C':
        DoConfig();
        ExitSequence(1, Command::kConfigure);
      case 'd':
      case 'D': {
        const char* dir_file = rs.scan.optarg;
        int16_t status = StartProcessing();
        const char* path = rs.scan.optind <= argc - 1 ? argv[rs.scan.optind] : ".";
        if (std::optional<std::string> unmapped = dos::UnmappedDrive(path)) {
          ReportInputFailure(CommandInput::kLocation, path, path, *unmapped);
        }
        OpenAndProcessDirFile(dir_file, path);
        FinishArchives();
        dos::cputs("\r\n");
        ExitSequence(status, Command::kDirFile);
      }
      case 'l':
      case 'L': {
        const char* list = rs.scan.optarg;
        int16_t status = StartProcessing();
        ProcessMasterListFile(list);
        FinishArchives();
        dos::cputs("\r\n");
        ExitSequence(status, Command::kMasterList);
      }
      case 'z':
      case 'Z': {
        const char* pattern = rs.scan.optarg;
        if (rs.scan.optind >= argc) {
          // The pattern needs a DIR file behind it to look its archives up in.
          PrintGraphicStuff();
          LoadConfiguration();
          PrintErr("-z needs a DIR file after the file spec");
          PrintBadOption(argc, argv);
          throw ProgramExit{kExitBadOption};
        }
        int16_t status = StartProcessing();
        PatternLoop(pattern, argv[rs.scan.optind]);
        FinishArchives();
        dos::cputs("\r\n\r\n");
        ExitSequence(status, Command::kPattern);
      }
      case 'k':
      case 'K':
        if (rs.scan.optind == argc - 1) EraseOnly(argc, argv);
        ToggleSwitch(rs.Kill);
        Print_K_Status(rs.Kill);
        break;
      case 'u':
      case 'U':
        ToggleSwitch(rs.Update);
        SetReportKind(rs.DryRun != 0, rs.Update != 0);
        break;
      case 'n':
      case 'N':
        ToggleSwitch(rs.DryRun);
        SetReportKind(rs.DryRun != 0, rs.Update != 0);
        break;
      case 'e':
      case 'E':
        ToggleSwitch(rs.Extra);
        Print_E_Status(rs.Extra);
        break;
      case 't':
      case 'T':
        if (rs.TodayOnly) {
          rs.TodayOnly = 0;
          Print_T_Status(0);
        } else {
          rs.TodayOnly = 1;
          Print_T_Status(1);
          GetTodaysDate();
        }
        break;
      case 'f':
      case 'F':
        if (rs.Brag) {
          // A second -f turns the advertisement off; the argument it took as
          // its file name is scanned again.
          rs.Brag = 0;
          --rs.scan.optind;
          Print_F_Status(0, "");
          break;
        }
        if (!GetCommentFromFile(rs.scan.optarg)) ExitSequence(0, Command::kNone);
        rs.Brag = 1;
        std::snprintf(rs.AdName, sizeof rs.AdName, "%s", dos::ShortName(rs.scan.optarg).c_str());
        Print_F_Status(1, rs.AdName);
        break;
      case 'r':
      case 'R': {
        std::string reason;
        if (!OpenRunReport(rs.scan.optarg, argc, argv, &reason)) {
          PrintErr("Can't open report %s", rs.scan.optarg);
          NoteInputFailure(CommandInput::kReport,
                           std::string("Can't open report ") + rs.scan.optarg, reason);
          ExitSequence(0, Command::kNone);
        }
        break;
      }
      default:
        BadOption(argc, argv);
    }
  }
}

}  // namespace

void CheckExtOnZip(const char* ZipName) {
  if (dos::fnsplit(ZipName, nullptr, nullptr, nullptr, nullptr) & dos::WILDCARDS) {
    PrintErr("No wildcards allowed.");
    throw ProgramExit{kExitBadOption};
  }
}

int RunDriver(int argc, char* argv[]) {
  // The argument count is a DOS word; a longer command line is cut there.
  int16_t count = argc > 32767 ? 32767 : static_cast<int16_t>(argc);
  ResetRunReport();
  try {
    RunCommands(count, argv);
  } catch (const ProgramExit& exit) {
    EndRunReport(exit.code);
    EndRunJournal();
    return exit.code;
  }
}

int RunMain(int argc, char* argv[]) {
  int code = 1;
  dos::AttachConsole();
  // A stop signal ends the run after the archive in hand, through the exit
  // sequence, so that the screen, the log and the terminal are left whole.
  dos::InstallStopHandlers();
  try {
    code = RunDriver(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "quillmar: " << error.what() << '\n';
    EndRunReport(code);
  }
  EndRunJournal();
  if (rs.ErrorLog != nullptr) dos::fclose(rs.ErrorLog);
  ResetDirFileIndex();
  dos::FinishConsole();
  FlushStandardError();
  return code;
}

}  // namespace quillmar
