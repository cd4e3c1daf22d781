#!/bin/sh
# Fails when a module other than platform/ includes a POSIX or Linux header.
# (bench/ holds standalone measuring programs, not modules, and is not checked.)
cd "$(dirname "$0")/.." || exit 2
pattern='#include <(unistd|fcntl|dirent|termios|pwd|grp|dlfcn|poll|signal|syslog|utime|glob|fnmatch|libgen|sys/[a-z_]+|linux/[a-z_]+)\.h>'
found=$(grep -rEn "$pattern" --include='*.h' --include='*.cc' \
  quillmar getopt addzip filmatch wildfile screen tests 2>/dev/null)
if [ -n "$found" ]; then
  echo "POSIX headers outside platform/:"
  echo "$found"
  exit 1
fi
echo "layering ok"
