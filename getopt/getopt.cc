#include "getopt/getopt.h"

#include <cerrno>
#include <cstring>

#include "runstate/run_state.h"

namespace quillmar {
namespace {

// The DOS run time's code for an invalid argument.
constexpr int kInvalidArgument = 19;

int16_t End() {
  rs.letP = nullptr;
  rs.optarg = nullptr;
  return -1;
}

int16_t Error() {
  rs.optarg = nullptr;
  errno = kInvalidArgument;
  return kOptionError;
}

}  // namespace

int16_t getopt(int16_t argc, char* argv[], const char* optionS) {
  if (rs.optind >= argc) return End();
  if (rs.letP == nullptr) {
    char* arg = argv[rs.optind];
    if (arg == nullptr || arg[0] != rs.SW) return End();
    if (arg[1] == rs.SW) {
      ++rs.optind;
      return End();
    }
    rs.letP = arg + 1;
  }

  unsigned char letter = static_cast<unsigned char>(*rs.letP++);
  if (letter == '\0') {
    // A lone switch character.
    ++rs.optind;
    return End();
  }
  const char* spec = letter == ':' ? nullptr : std::strchr(optionS, letter);
  if (spec == nullptr) return Error();

  if (spec[1] == ':') {
    ++rs.optind;
    if (*rs.letP != '\0') {
      rs.optarg = rs.letP;
    } else if (rs.optind < argc) {
      rs.optarg = argv[rs.optind];
      ++rs.optind;
    } else {
      return Error();
    }
    rs.letP = nullptr;
    return letter;
  }

  if (*rs.letP == '\0') {
    ++rs.optind;
    rs.letP = nullptr;
  }
  rs.optarg = nullptr;
  return letter;
}

}  // namespace quillmar
