// Loading the configuration record and applying it to the run's options.
#include "quillmar/config.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "addzip/addzip.h"
#include "dos/dos_io.h"
#include "dos/dos_path.h"
#include "quillmar/config_record.h"
#include "report/run_report.h"
#include "runstate/error_log.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

constexpr const char* kPreamble = "\r\n PCBoard File Description:\r\n\r\n";

// Opens the configuration file; a name that holds no regular file, or one
// that is there but does not open, is said (and not looked for further: the
// search would find the same one first).
// `missing` tells whether no file of the name is there.
int OpenConfigAt(ErrorLog& errors, const char* path, bool* missing) {
  int handle = dos::open(errors.host(), path, dos::kReadText);
  const bool refused = handle < 0 && dos::NotRegularFile();
  *missing = handle < 0 && !refused && dos::NoSuchFile();
  if (handle >= 0 || *missing) return handle;
  // There, but of no use: the run goes on with the switches of the command
  // line, and says so.
  std::string reason = ReasonText(dos::LastError());
  if (refused) {
    errors.PrintErr("Not a regular file: %s", path);
    errors.report().ReportInputFailure(CommandInput::kConfig, path,
                                       std::string("Not a regular file: ") + path, reason);
  } else {
    errors.PrintErr("Can't open %s", path);
    errors.report().ReportInputFailure(CommandInput::kConfig, path,
                                       std::string("Can't open ") + path, reason);
  }
  return handle;
}

// The configuration file in the current directory, else the first one along
// PATH; -1 when there is none that opens. A directory is listed only when
// the exact name is absent from it, and once: after the open has looked in
// the current directory, the search looks along PATH alone, and only when
// the open found nothing here (a file here that does not open is the one the
// search would find first).
// `path` receives the name it opened.
int OpenConfigFile(ErrorLog& errors, std::string* path) {
  bool missing = false;
  *path = kConfigName;
  int handle = OpenConfigAt(errors, kConfigName, &missing);
  if (!missing) return handle;
  std::optional<std::string> found = dos::SearchAlongPath(errors.host(), kConfigName);
  if (!found) return -1;
  *path = *found;
  return OpenConfigAt(errors, found->c_str(), &missing);
}

// Name and extension of a path, without drive and directory.
void SetAdName(RunOptions& options, const char* path) {
  std::snprintf(options.AdName, sizeof options.AdName, "%s", dos::ShortName(path).c_str());
}

// Applies the record. Each switch is only ever set to 1. A failed
// advertisement load stops here, before -k, -t and the log.
int ApplyConfig(RunContext& run, const ConfigFileType& config) {
  RunOptions& options = run.options;
  if (config.MinusEOn) {
    options.Extra = 1;
    Print_E_Status(options.Extra);
  }
  if (config.MinusFOn) {
    options.Brag = 1;
    SetAdName(options, config.PathAndNameOfCommentFile);
    Print_F_Status(options.Brag, options.AdName);
    if (!GetCommentFromFile(run.errors, options, config.PathAndNameOfCommentFile)) {
      return kConfigAdFailed;
    }
  }
  if (config.MinusKOn) {
    options.Kill = KillMode::kRemove;
    Print_K_Status(1);
  }
  if (config.MinusTOn) {
    options.TodayOnly = 1;
    Print_T_Status(options.TodayOnly);
    GetTodaysDate(run);
  }
  if (config.KeepLog) {
    options.KeepLog = 1;
    run.errors.Open(config.PathAndNameOfErrorLog);
  }
  return kConfigApplied;
}

}  // namespace

int LoadConfiguration(RunContext& run) {
  std::snprintf(run.options.Preamble, sizeof run.options.Preamble, "%s", kPreamble);

  std::string path;
  dos::HandleGuard file(OpenConfigFile(run.errors, &path));
  if (file.get() < 0) return kConfigMissing;

  ConfigBytes bytes{};
  const int got = dos::read(file.get(), bytes.data(), ConfigFileType::kSize);
  if (got != ConfigFileType::kSize) {
    std::string reason =
        got < 0 ? ReasonText(dos::LastError())
                : std::to_string(got) + " bytes of " + std::to_string(ConfigFileType::kSize);
    run.errors.PrintErr("Cannot read config file");
    // The run goes on with the switches of the command line.
    run.report.ReportInputFailure(CommandInput::kConfig, path, "Cannot read config file " + path,
                                  reason);
    return kConfigMissing;
  }
  return ApplyConfig(run, UnpackConfig(bytes));  // the guard closes the file
}

}  // namespace quillmar
