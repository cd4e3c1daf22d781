#!/bin/sh
# Checks the layers of the code:
# - no module but host/ includes a POSIX or Linux header;
# - each folder includes only its own headers and those of the folders below
#   it in the table, and the table is what its CMakeLists.txt links.
# (bench/ holds standalone measuring programs and tests/ the whole-program
# tests, the reliability tests, the fuzz targets and the test world; both sit
# on top and may include any module. The unit tests of a folder may include the test world besides.)
cd "$(dirname "$0")/.." || exit 2
status=0
failures=$(mktemp) || exit 2
trap 'rm -f "$failures"' EXIT

# folder: the folders whose headers it may include, as its library links them
# (libraries: the folder's name, quillmar_driver for quillmar/; the tests of a
# folder may also use testhost, the hosts made for tests).
table='
host:
testhost: host
dos: host
dirline:
console: host
filmatch:
getopt:
screen: console
report: dos host
wildfile: filmatch dos host
runstate: dirline report screen console dos host
journal: host
addzip: journal report runstate screen console dos host
quillmar: addzip wildfile getopt report runstate dirline screen console dos host
'

pattern='#include <(unistd|fcntl|dirent|termios|pwd|grp|dlfcn|poll|signal|syslog|utime|glob|fnmatch|libgen|sys/[a-z_]+|linux/[a-z_]+)\.h>'
found=$(grep -rEn "$pattern" --include='*.h' --include='*.cc' \
  $(echo "$table" | sed -n 's/^\([a-z_]*\):.*/\1/p' | grep -v '^host$') tests 2>/dev/null)
if [ -n "$found" ]; then
  echo "POSIX headers outside host/:"
  echo "$found"
  status=1
fi

# Every folder that builds a library is a module and stands in the table.
for cmake_file in */CMakeLists.txt; do
  folder=${cmake_file%%/*}
  case "$folder" in bench | tests | build*) continue ;; esac
  grep -q 'add_library' "$cmake_file" || continue
  if ! echo "$table" | grep -q "^$folder:"; then
    echo "$folder/ builds a library but has no row in the layer table"
    status=1
  fi
done

folder_library() {
  if [ "$1" = quillmar ]; then echo quillmar_driver; else echo "$1"; fi
}

echo "$table" | while IFS=: read -r folder below; do
  [ -n "$folder" ] || continue
  # The libraries the folder's own library links, as folder names.
  library=$(folder_library "$folder")
  linked=$(tr '\n' ' ' <"$folder/CMakeLists.txt" |
    sed -n "s/.*target_link_libraries( *$library PUBLIC \([^)]*\)).*/\1/p" |
    sed 's/quillmar_driver/quillmar/g' | tr -s ' ' '\n' | grep -v '^$' | sort | tr '\n' ' ')
  wanted=$(echo "$below" | tr -s ' ' '\n' | grep -v '^$' | sort | tr '\n' ' ')
  if [ "$linked" != "$wanted" ]; then
    echo "$folder/CMakeLists.txt links \"$linked\", the layer table says \"$wanted\""
    echo fail >>"$failures"
  fi
  allowed=" $folder $below "
  grep -rEn '^#include "[a-z_]+/' --include='*.h' --include='*.cc' "$folder" |
    while IFS= read -r line; do
      target=$(echo "$line" | sed -E 's/.*#include "([a-z_]+)\/.*/\1/')
      file=${line%%:*}
      # Tests run in the one test world of tests/, which sits on top.
      case "$file" in
        *_test.cc | *_test_util.h) [ "$target" = tests ] || [ "$target" = testhost ] && continue ;;
      esac
      case "$allowed" in
        *" $target "*) ;;
        *)
          echo "$line: $folder/ may not include $target/"
          echo fail >>"$failures"
          ;;
      esac
    done
done

# Inside a folder, a file, its header and its private header (_internal.h,
# _data.h) are one unit, and the units include one another without a circle
# (tests aside).
echo "$table" | sed -n 's/^\([a-z_]*\):.*/\1/p' | while read -r folder; do
  loops=$(grep -En "^#include \"$folder/[a-z_0-9]+\\.h\"" "$folder"/*.cc "$folder"/*.h 2>/dev/null |
    grep -Ev '_test\.cc:|_test_util\.h:' |
    sed -E "s#^$folder/([a-z_0-9]+)\\.(cc|h):[0-9]+:\#include \"$folder/([a-z_0-9]+)\\.h\".*#\\1 \\3#" |
    sed -E 's/_(internal|data)( |$)/\2/g' | awk '$1 != $2' | sort -u |
    tsort 2>&1 >/dev/null | grep -v 'input contains a loop:$')
  if [ -n "$loops" ]; then
    echo "$folder/: its files include one another in a circle:"
    echo "$loops"
    echo fail >>"$failures"
  fi
done

if [ -s "$failures" ]; then status=1; fi
if [ "$status" -eq 0 ]; then echo "layering ok"; fi
exit "$status"
