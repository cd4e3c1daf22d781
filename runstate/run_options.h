// What a run is asked to do (its switches, the advertisement and the heading)
// and what it counts as it goes.
#ifndef RUNSTATE_RUN_OPTIONS_H_
#define RUNSTATE_RUN_OPTIONS_H_

#include <cstdint>

#include "runstate/kill_mode.h"

namespace quillmar {

constexpr int kBBSBragSize = 4096;
constexpr int kPreambleSize = 512;
constexpr int kAdNameSize = 13;

struct RunOptions {
  // Switches: 0 off, 1 on.
  int16_t Brag = 0;
  int16_t Extra = 0;
  KillMode Kill = KillMode::kKeep;
  int16_t TodayOnly = 0;
  int16_t KeepLog = 0;
  // -u: a comment ending in the marker gets this program's block replaced
  // when it differs. -n: everything is read and judged, nothing written.
  int16_t Update = 0;
  int16_t DryRun = 0;

  // The advertisement (with Brag), its name as the screen shows it, and the
  // heading of every block.
  char BBSBrag[kBBSBragSize] = {};
  bool BBSBragCut = false;  // the text loaded lost bytes to the limit
  char AdName[kAdNameSize] = {};
  char Preamble[kPreambleSize] = {};
};

// The run's counters. They are wider than a DOS word so that a night's run
// over a large file base reports true counts past 32767.
struct RunCounters {
  int32_t NotFound = 0;
  int32_t FilesSkipped = 0;
  int32_t TotalProcessed = 0;
  int32_t TotalErrors = 0;
  int32_t TotalAdded = 0;
};

}  // namespace quillmar

#endif  // RUNSTATE_RUN_OPTIONS_H_
