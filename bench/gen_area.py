#!/usr/bin/env python3
"""Generates the file areas that the benchmarks run on.

An area is a directory of ZIP archives (Python's zipfile, stored entries) and
a PCBoard DIR file, AREA.DIR, beside it that lists every archive with an entry
line and continuation lines. The same arguments always give the same bytes
and the same time stamps, so runs on different days compare.

Kinds:
  small  N archives of 20 small entries (B1, and the 100,000-archive run)
  large  N archives of 1 MiB each, 16 entries of 64 KiB (B1)
  many   one archive of N entries (B3; N = 60,000 in the full run)
  zscale N archives of 4 small entries, for the -z scaling (B2)
  empty  N archives without entries (22 bytes each), for the memory of 10^6 names

The DIR file always lists upper-case names; with a CASE other than upper the
disk holds them as a DOS file base copied to Linux may: all in lower case
(lower), or one in three each upper, lower and capitalized (mixed).

A master list (make_master) is AREAS areas of N small archives each, DEST/A0000
... with DEST/A0000.DIR ..., and DEST/MASTER.LST naming them by paths relative
to DEST's parent.

Usage: gen_area.py [--case CASE] KIND N DEST   (DEST/ holds the archives, DEST.DIR the list)
"""

import argparse
import multiprocessing
import os
import random
import sys
import zipfile

# Every archive gets this modification time, with a nanosecond part, so that a
# tool that keeps the time stamp is told apart from one that keeps it only to
# the second.
ARCHIVE_MTIME_NS = 802_612_345_123_456_789  # 1995-06-06, .123456789 s

WORDS = (
    "ANSI BBS door game utility shareware registered version update fix "
    "modem terminal program graphics editor text files list archive tool "
    "fast small DOS network mail reader offline QWK packer patch docs "
    "source code demo music player viewer GIF PCX sysop menu "
    "configurable"
).split()


def archive_name(kind, index):
    """An 8.3 name, upper case, unique within the area."""
    prefix = {"small": "S", "large": "L", "many": "M", "zscale": "Z", "empty": "E"}[kind]
    return "%s%07d.ZIP" % (prefix, index)


CASES = ("upper", "lower", "mixed")


def disk_name(name, case, index=None):
    """How the disk spells the upper-case `name` of archive `index`."""
    if index is None:
        index = int(name[1:8]) if name[1:8].isdigit() else 0
    if case == "lower" or (case == "mixed" and index % 3 == 1):
        return name.lower()
    if case == "mixed" and index % 3 == 2:
        stem, ext = name.split(".")
        return stem[0] + stem[1:].lower() + "." + ext[0] + ext[1:].lower()
    return name


def describe(rng, limit=45):
    """A description line of at most `limit` characters."""
    words = []
    length = 0
    while True:
        word = rng.choice(WORDS)
        if length + len(word) + (1 if words else 0) > limit:
            break
        words.append(word)
        length += len(word) + (1 if len(words) > 1 else 0)
        if length > limit - 8 and rng.random() < 0.5:
            break
    return " ".join(words)


def entry_date(rng):
    return (1990 + rng.randrange(10), 1 + rng.randrange(12),
            1 + rng.randrange(28), rng.randrange(24), rng.randrange(60),
            2 * rng.randrange(30))


def write_archive(path, entries):
    """entries: (name, date_time, data) tuples, stored uncompressed."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, date_time, data in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_STORED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.utime(path, ns=(ARCHIVE_MTIME_NS, ARCHIVE_MTIME_NS))


def entries_for(kind, index, n):
    rng = random.Random("%s-%d-%d" % (kind, n, index))
    if kind in ("small", "zscale"):
        count = 20 if kind == "small" else 4
        out = []
        for e in range(count):
            text = (describe(rng, 70) + "\r\n").encode("ascii")
            out.append(("FILE%04d.TXT" % e, entry_date(rng), text * (1 + e % 3)))
        return out
    if kind == "empty":
        return []
    if kind == "large":
        return [("PART%04d.BIN" % e, entry_date(rng), rng.randbytes(64 * 1024))
                for e in range(16)]
    # many: one archive of n entries, names like a real software tree.
    return [("DIR%03d/F%05d.TXT" % (e // 1000, e), entry_date(rng),
             b"x" * (e % 50)) for e in range(n)]


def _make_one(job):
    kind, n, index, dest, case = job
    name = archive_name(kind, index)
    write_archive(os.path.join(dest, disk_name(name, case, index)), entries_for(kind, index, n))
    return name


def dir_lines(kind, n, names):
    """The DIR file's lines (CR LF), entries in a shuffled upload order."""
    rng = random.Random("dir-%s-%d" % (kind, n))
    order = list(range(len(names)))
    rng.shuffle(order)
    lines = [
        "",
        "   Quillmar benchmark area (%s, %d)" % (kind, n),
        "   Filename      Size     Date    Description",
        "   ============ ======== ======== =================================",
        "",
    ]
    for i in order:
        name = names[i]
        size = os.path.getsize(name[1]) if kind != "empty" else 22
        month, day, year = 1 + i % 12, 1 + i % 28, 90 + i % 10
        # Name in 13 columns, size in 8, two blanks, MM-DD-YY (offsets 25 and
        # 28 are '-'), a blank at offset 31, the description from offset 32.
        line = "%-13s%8d  %02d-%02d-%02d %s" % (name[0], size, month, day,
                                               year, describe(rng))
        assert line[25] == "-" and line[28] == "-" and line[31] == " "
        lines.append(line)
        for _ in range(rng.randrange(4)):
            lines.append(" " * 31 + "| " + describe(rng, 44))
        if rng.random() < 0.02:
            lines.append("")  # a skipped line inside an entry
    return "".join(line + "\r\n" for line in lines)


def _make_all(work, jobs):
    if len(work) > 64:
        with multiprocessing.Pool(jobs or os.cpu_count()) as pool:
            return pool.map(_make_one, work, chunksize=64)
    return [_make_one(job) for job in work]


def _write_dir(kind, n, dest, names, case):
    dir_path = dest.rstrip("/") + ".DIR"
    listed = [(name, os.path.join(dest, disk_name(name, case))) for name in names]
    with open(dir_path, "wb") as f:
        f.write(dir_lines(kind, n, listed).encode("ascii"))
    return dir_path


def make_area(kind, n, dest, jobs=None, case="upper"):
    """Creates dest/ with the archives and dest + '.DIR'. Returns the DIR path."""
    os.makedirs(dest, exist_ok=True)
    if kind == "many":
        work = [(kind, n, 0, dest, case)]
    else:
        work = [(kind, n, i, dest, case) for i in range(n)]
    return _write_dir(kind, n, dest, _make_all(work, jobs), case)


def master_record(dir_path, files, area):
    """One 96-byte master list record, marked valid by its end byte."""
    rec = bytearray(96)
    for offset, text in ((0, dir_path), (30, files), (60, area)):
        data = text.encode("ascii")
        assert len(data) <= 29
        rec[offset:offset + len(data)] = data
    rec[95] = 1
    return bytes(rec)


def make_master(areas, n, dest, jobs=None):
    """Creates `areas` areas of n small archives under dest/ and dest/MASTER.LST.
    Returns the master list's path."""
    top = os.path.basename(dest.rstrip("/"))
    labels = ["A%04d" % a for a in range(areas)]
    work = []
    for label in labels:
        os.makedirs(os.path.join(dest, label), exist_ok=True)
        work += [("small", n, i, os.path.join(dest, label), "upper") for i in range(n)]
    names = _make_all(work, jobs)
    records = []
    for a, label in enumerate(labels):
        area_dir = os.path.join(dest, label)
        _write_dir("small", n, area_dir, names[a * n:(a + 1) * n], "upper")
        records.append(master_record("%s/%s.DIR" % (top, label), "%s/%s/" % (top, label),
                                     "Benchmark area %d" % a))
    path = os.path.join(dest, "MASTER.LST")
    with open(path, "wb") as f:
        f.write(b"".join(records))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--case", choices=CASES, default="upper")
    parser.add_argument("kind", choices=("small", "large", "many", "zscale", "empty"))
    parser.add_argument("n", type=int)
    parser.add_argument("dest")
    args = parser.parse_args()
    print(make_area(args.kind, args.n, args.dest, case=args.case))


if __name__ == "__main__":
    sys.exit(main())
