// Loading the configuration record and applying it to the run state.
#include "quillmar/config.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "addzip/addzip.h"
#include "platform/dos_io.h"
#include "platform/dos_path.h"
#include "quillmar/config_record.h"
#include "runstate/error_log.h"
#include "runstate/run_state.h"
#include "screen/screen.h"

namespace quillmar {
namespace {

constexpr const char* kPreamble = "\r\n PCBoard File Description:\r\n\r\n";

// Opens the configuration file; a name that holds no regular file is said
// (and not looked for further: the search would find the same one first).
int OpenConfigAt(const char* path, bool* refused) {
  int handle = dos::open(path, dos::kReadText);
  *refused = handle < 0 && dos::NotRegularFile();
  if (*refused) PrintErr("Not a regular file: %s", path);
  return handle;
}

// The configuration file in the current directory, else the first one along
// PATH; -1 when there is none that opens. A directory is listed only when
// the exact name is absent from it, and once: after the open has looked in
// the current directory, the search looks along PATH alone, and only when
// the open found nothing here (a file here that does not open is the one the
// search would find first).
int OpenConfigFile() {
  bool refused = false;
  int handle = OpenConfigAt(kConfigName, &refused);
  if (handle >= 0 || refused || !dos::NoSuchFile()) return handle;
  std::optional<std::string> found = dos::SearchAlongPath(kConfigName);
  if (!found) return -1;
  return OpenConfigAt(found->c_str(), &refused);
}

// Name and extension of a path, without drive and directory.
void SetAdName(const char* path) {
  std::snprintf(rs.AdName, sizeof rs.AdName, "%s", dos::ShortName(path).c_str());
}

// Applies the record. Each switch is only ever set to 1. A failed
// advertisement load stops here, before -k, -t and the log.
int ApplyConfig(const ConfigFileType& config) {
  if (config.MinusEOn) {
    rs.Extra = 1;
    Print_E_Status(rs.Extra);
  }
  if (config.MinusFOn) {
    rs.Brag = 1;
    SetAdName(config.PathAndNameOfCommentFile);
    Print_F_Status(rs.Brag, rs.AdName);
    if (!GetCommentFromFile(config.PathAndNameOfCommentFile)) return kConfigAdFailed;
  }
  if (config.MinusKOn) {
    rs.Kill = 1;
    Print_K_Status(rs.Kill);
  }
  if (config.MinusTOn) {
    rs.TodayOnly = 1;
    Print_T_Status(rs.TodayOnly);
    GetTodaysDate();
  }
  if (config.KeepLog) {
    rs.KeepLog = 1;
    OpenLog(config.PathAndNameOfErrorLog);
  }
  return kConfigApplied;
}

}  // namespace

int LoadConfiguration() {
  std::snprintf(rs.Preamble, sizeof rs.Preamble, "%s", kPreamble);

  dos::HandleGuard file(OpenConfigFile());
  if (file.get() < 0) return kConfigMissing;

  ConfigBytes bytes{};
  if (dos::read(file.get(), bytes.data(), ConfigFileType::kSize) != ConfigFileType::kSize) {
    PrintErr("Cannot read config file");
    return kConfigMissing;
  }
  return ApplyConfig(UnpackConfig(bytes));  // the guard closes the file
}

}  // namespace quillmar
