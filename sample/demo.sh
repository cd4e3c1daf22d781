#!/bin/sh
# Describes a scratch copy of the sample file area with `quillmar -d` and shows
# its archives (DOS names, some in lower case as a copy from DOS may have them)
# and their comments before and after.
#   demo.sh [path/to/quillmar]
# Without an argument: in a checkout the program built in build/, else the
# quillmar installed with this sample (PREFIX/bin beside
# PREFIX/share/doc/quillmar/sample), else the one on PATH.
set -e
here=$(dirname "$(realpath "$0")")
if [ $# -ge 1 ]; then
  bin=$(realpath "$1")
elif [ -f "$here/../CMakeLists.txt" ]; then
  bin="$here/../build/quillmar"
elif [ -x "$here/../../../../bin/quillmar" ]; then
  bin=$(realpath "$here/../../../../bin/quillmar")
else
  bin=$(command -v quillmar) || { echo "demo.sh: no quillmar found; name it: $0 path/to/quillmar" >&2; exit 2; }
fi
[ -x "$bin" ] || { echo "demo.sh: $bin is no program" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/make_sample.py" "$work/AREA1"
echo "== using $bin =="
echo "== AREA1.DIR lists ANSIVIEW.ZIP, DISKCAT.ZIP, QMODEM.ZIP; AREA1/ holds =="
(cd "$work/AREA1" && ls)
echo "== ANSIVIEW.ZIP before =="
unzip -z "$work/AREA1/ANSIVIEW.ZIP"
echo "== quillmar -d AREA1.DIR AREA1/ =="
(cd "$work" && "$bin" -d "$here/AREA1.DIR" AREA1/)
for name in ANSIVIEW.ZIP diskcat.zip; do
  echo "== $name after =="
  unzip -z "$work/AREA1/$name"
  unzip -tq "$work/AREA1/$name"
done
