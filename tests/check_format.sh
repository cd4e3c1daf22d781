#!/bin/sh
# Checks that every tracked C++ file is laid out as .clang-format says;
# lists the files that clang-format would change. Mend with
#   git ls-files -z '*.cc' '*.h' | xargs -0 clang-format -i
cd "$(dirname "$0")/.." || exit 2
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
  echo "$CLANG_FORMAT not found; install clang-format (Debian)" >&2
  exit 2
fi
files=$(git ls-files '*.cc' '*.h') || exit 2
if [ -z "$files" ]; then
  echo "no tracked C++ files found" >&2
  exit 2
fi
status=0
for file in $files; do
  if ! "$CLANG_FORMAT" --dry-run --Werror "$file" 2>/dev/null; then
    echo "$file: not as .clang-format lays it out"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then echo "format ok: $(echo "$files" | wc -l) files"; fi
exit "$status"
