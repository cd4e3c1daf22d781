/*
 * Hands out option letters one per call, keeping its place in the caller's scan. A null letP makes
 * getopt open the argument at optind; finishing a group or taking an argument nulls it again. End
 * clears that position, whereas after an unknown letter Error leaves letP just behind it, so the
 * next call goes on from there.
 */
#include "getopt/getopt.h"

#include <cerrno>
#include <cstring>

namespace quillmar {
namespace {

// The DOS run time's code for an invalid argument.
constexpr int kInvalidArgument = 19;

int16_t End(OptionScan& scan) {
  scan.letP = nullptr;
  scan.optarg = nullptr;
  return -1;
}

int16_t Error(OptionScan& scan) {
  scan.optarg = nullptr;
  errno = kInvalidArgument;
  return kOptionError;
}

}  // namespace

int16_t getopt(OptionScan& scan, int16_t argc, char* argv[], const char* optionS) {
  if (scan.optind >= argc) return End(scan);
  if (scan.letP == nullptr) {
    char* arg = argv[scan.optind];
    if (arg == nullptr || arg[0] != scan.SW) return End(scan);
    if (arg[1] == scan.SW) {
      ++scan.optind;
      return End(scan);
    }
    scan.letP = arg + 1;
  }

  unsigned char letter = static_cast<unsigned char>(*scan.letP++);
  if (letter == '\0') {
    // A lone switch character.
    ++scan.optind;
    return End(scan);
  }
  // strchr would find the ':' markers of optionS, so a ':' letter is refused first.
  const char* spec = letter == ':' ? nullptr : std::strchr(optionS, letter);
  if (spec == nullptr) return Error(scan);

  if (spec[1] == ':') {
    ++scan.optind;
    if (*scan.letP != '\0') {
      scan.optarg = scan.letP;
    } else if (scan.optind < argc) {
      scan.optarg = argv[scan.optind];
      ++scan.optind;
    } else {
      return Error(scan);
    }
    scan.letP = nullptr;
    return letter;
  }

  if (*scan.letP == '\0') {
    ++scan.optind;
    scan.letP = nullptr;
  }
  scan.optarg = nullptr;
  return letter;
}

}  // namespace quillmar
