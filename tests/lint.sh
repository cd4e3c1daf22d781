#!/usr/bin/env bash
# Static checks over the code: clang-tidy with the root .clang-tidy (using
# the compile commands of a build directory) and cppcheck. Exits non-zero
# when either reports a finding.
#
#   tests/lint.sh [build directory, default build]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
if [ ! -f "$BUILD/compile_commands.json" ]; then
  echo "no $BUILD/compile_commands.json: configure with cmake -S . -B $BUILD first" >&2
  exit 2
fi
TIDY="$(command -v clang-tidy || command -v clang-tidy-14 || true)"
if [ -z "$TIDY" ] || ! command -v cppcheck >/dev/null; then
  echo "clang-tidy and cppcheck are needed (apt-get install clang-tidy cppcheck)" >&2
  exit 2
fi

SOURCES=$(git ls-files '*.cc' 2>/dev/null | grep -Ev '^(bench|build)' ||
          find addzip console dos filmatch getopt host journal quillmar report runstate screen testhost wildfile tests -name '*.cc')
status=0

echo "=== clang-tidy"
tidy_log="$(mktemp)"
printf '%s\n' $SOURCES | xargs -P "$(nproc)" -n 4 "$TIDY" -p "$BUILD" --quiet \
  >"$tidy_log" 2>/dev/null
if grep -E ': (warning|error):' "$tidy_log" >/dev/null; then
  grep -E ': (warning|error):' "$tidy_log" | sort -u
  status=1
fi
rm -f "$tidy_log"

echo "=== cppcheck"
# Findings only (no style notes); the system's fixed layouts and C-style
# buffers are as designed.
if ! cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
    --enable=warning,performance,portability --inline-suppr \
    --library=googletest --suppress=missingIncludeSystem -I . $SOURCES; then
  status=1
fi

[ $status -eq 0 ] && echo "lint clean"
exit $status
