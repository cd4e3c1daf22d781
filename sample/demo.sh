#!/bin/sh
# Describes a scratch copy of the sample file area with `quillmar -d` and shows
# one archive's comment before and after.
#   sample/demo.sh [path/to/quillmar]
set -e
bin=$(realpath "${1:-build/quillmar}")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 "$here/make_sample.py" "$work/AREA1"
echo "== ANSIVIEW.ZIP before =="
unzip -z "$work/AREA1/ANSIVIEW.ZIP"
echo "== quillmar -d AREA1.DIR AREA1/ =="
(cd "$work" && "$bin" -d "$here/AREA1.DIR" AREA1/)
echo "== ANSIVIEW.ZIP after =="
unzip -z "$work/AREA1/ANSIVIEW.ZIP"
unzip -tq "$work/AREA1/ANSIVIEW.ZIP"
