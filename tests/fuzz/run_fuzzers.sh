#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on every library) and runs each for a bounded
# time, starting from its seed corpus. Exits non-zero when a target finds a
# crash or a broken property; the input is left in the build directory.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target, default 60] [targets...]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH="${1:-60}"
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  # Every target of the one list, in tests/fuzz/CMakeLists.txt.
  read -r -a TARGETS <<<"$(sed -n 's/^set(QUILLMAR_FUZZ_TARGETS \(.*\))$/\1/p' tests/fuzz/CMakeLists.txt)"
  if [ ${#TARGETS[@]} -eq 0 ]; then
    echo "no fuzz targets listed in tests/fuzz/CMakeLists.txt" >&2
    exit 2
  fi
fi
BUILD="${QUILLMAR_FUZZ_BUILD:-build-fuzz-lf}"
CXX_BIN="${CXX:-clang++}"

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' |
    "$CXX_BIN" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "libFuzzer does not link with $CXX_BIN; install libclang-rt-14-dev (Debian)" >&2
  exit 2
fi

CXX="$CXX_BIN" cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_FUZZ=ON \
  -DQUILLMAR_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target $(printf '%s_fuzz ' "${TARGETS[@]}") >/dev/null

status=0
for target in "${TARGETS[@]}"; do
  bin="$(realpath "$(find "$BUILD" -name "${target}_fuzz" -type f -perm -u+x | head -1)")"
  work="$BUILD/fuzz-$target"
  mkdir -p "$work/corpus"
  cp -n tests/fuzz/corpus/"$target"/* "$work/corpus/" 2>/dev/null || true
  log="$work/log.txt"
  echo "=== $target: ${SECONDS_EACH}s"
  if (cd "$work" && "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=2048 -max_len=70000 -print_final_stats=1 corpus >log.txt 2>&1); then
    :
  else
    echo "$target FAILED; see $log" >&2
    grep -E "property failed|ERROR|SUMMARY" "$log" | head -5 >&2 || true
    status=1
  fi
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')"
  echo "$target: ${runs:-?} executions"
done
exit $status
