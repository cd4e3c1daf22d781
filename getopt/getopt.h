// The option scanner: one option letter per call, with its position kept in
// the run state (optind, optarg, letP).
#ifndef GETOPT_GETOPT_H_
#define GETOPT_GETOPT_H_

#include <cstdint>

namespace quillmar {

constexpr int16_t kOptionError = '^';

// Returns the next option letter (0-255), -1 when no further option stands
// at optind, or '^' for a letter not in `optionS`, ':' or a missing argument.
int16_t getopt(int16_t argc, char* argv[], const char* optionS);

}  // namespace quillmar

#endif  // GETOPT_GETOPT_H_
