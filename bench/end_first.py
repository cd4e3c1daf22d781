#!/usr/bin/env python3
"""The cost of reading an archive from its end.

One archive of N entries (60,000 by default) is written twice with the same
entries: once to a file, which the walk from offset 0 handles, and once to a
pipe, which gives every entry a data descriptor so that only the reading from
the end reaches its end record. Each round describes a fresh copy of both
with -e -d (the copy is not timed); the medians and their ratio are printed.

Usage: bench/end_first.py --quillmar build/quillmar [--entries N] [--rounds R]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile


def write_entries(z, count):
    for i in range(count):
        info = zipfile.ZipInfo("F%05d.TXT" % i, date_time=(1990 + i % 10, 1 + i % 12, 1 + i % 28,
                                                           0, 0, 0))
        z.writestr(info, b"x" * (i % 50))


class Pipe:
    """A stream that cannot seek: zipfile then writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def make(folder, count):
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(folder, "WALK.ZIP"), "w", zipfile.ZIP_STORED) as z:
        write_entries(z, count)
    with open(os.path.join(folder, "ENDFIRST.ZIP"), "wb") as f:
        with zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_STORED) as z:
            write_entries(z, count)
    for name in ("WALK.ZIP", "ENDFIRST.ZIP"):
        with open(os.path.join(folder, name[:-4] + ".DIR"), "w", newline="") as f:
            f.write("%-13s%8s  %-8s %s\r\n" % (name, "1", "03-01-91", "Many entries"))


def timed(quillmar, folder, name, work):
    area = os.path.join(work, "area")
    shutil.rmtree(area, ignore_errors=True)
    os.makedirs(area)
    shutil.copy(os.path.join(folder, name), area)
    dirfile = os.path.join(folder, name[:-4] + ".DIR")
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC"}
    start = time.perf_counter()
    proc = subprocess.run([quillmar, "-e", "-d", dirfile, area + "/"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    text = proc.stdout.decode("utf-8", "replace")
    if "Total Errors:     0" not in text:
        sys.exit("%s was not described:\n%s" % (name, text))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillmar", required=True)
    parser.add_argument("--entries", type=int, default=60000)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()
    args.quillmar = os.path.abspath(args.quillmar)
    work = tempfile.mkdtemp(prefix="quillmar-endfirst-")
    try:
        folder = os.path.join(work, "src")
        make(folder, args.entries)
        times = {"WALK.ZIP": [], "ENDFIRST.ZIP": []}
        for _ in range(args.rounds):
            for name in times:
                times[name].append(timed(args.quillmar, folder, name, work))
        walk = statistics.median(times["WALK.ZIP"])
        end_first = statistics.median(times["ENDFIRST.ZIP"])
        print("%d entries, %d rounds, medians:" % (args.entries, args.rounds))
        print("  walk from offset 0 (no data descriptors): %7.1f ms" % (walk * 1000))
        print("  read from the end (data descriptors):     %7.1f ms" % (end_first * 1000))
        print("  ratio: %.2f" % (end_first / walk))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
