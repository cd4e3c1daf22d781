// The option scanner: one option letter per call, with its position kept in
// a scan state the caller holds.
#ifndef GETOPT_GETOPT_H_
#define GETOPT_GETOPT_H_

#include <cstdint>

namespace quillmar {

constexpr int16_t kOptionError = '^';

// Where a scan of a command line stands.
struct OptionScan {
  int16_t optind = 1;      // the argument to look at next
  char* optarg = nullptr;  // the argument of the letter just returned, if any
  char* letP = nullptr;    // the next letter inside a group ("-ek"), or null
  char SW = '-';           // the switch character
};

// Returns the next option letter (0-255), -1 when no further option stands
// at scan.optind, or '^' for a letter not in `optionS`, ':' or a missing
// argument; moves `scan` on.
int16_t getopt(OptionScan& scan, int16_t argc, char* argv[], const char* optionS);

}  // namespace quillmar

#endif  // GETOPT_GETOPT_H_
