#!/usr/bin/env python3
"""Makes the archives of the bundled sample file areas with Python's zipfile.

  make_sample.py DIR          the archives of AREA1.DIR, written into DIR:
                              quillmar -d sample/AREA1.DIR DIR/
  make_sample.py --drive DIR  a whole drive C: for sample/MASTER.LST: DIR/SAMPLE
                              holds MASTER.LST, AREA1.DIR, area2.dir (in lower
                              case, as a copy from DOS may have it) and their
                              areas AREA1\\ and AREA2\\, so that
                              QUILLMAR_DRIVE_C=DIR quillmar -l sample/MASTER.LST
                              describes every archive of both areas.
"""

import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

# The archives each area's DIR file lists: name on disk, then its entries.
# The DIR files give every name in upper case; one archive of each area has
# it in lower case on disk, as a file base copied from DOS may have.
AREAS = {
    "AREA1": {
        "ANSIVIEW.ZIP": [("ANSIVIEW.EXE", b"MZ ansi viewer\n"),
                         ("README.TXT", b"Views ANSI art.\r\n")],
        "diskcat.zip": [("DISKCAT.EXE", b"MZ disk catalogue\n")],
        "QMODEM.ZIP": [("QMODEM.EXE", b"MZ terminal\n"),
                       ("QMODEM.DOC", b"Manual.\r\n" * 40),
                       ("FILE_ID.DIZ", b"QModem terminal\r\n")],
    },
    "AREA2": {
        "CHESS.ZIP": [("CHESS.EXE", b"MZ chess\n")],
        "tetris.zip": [("TETRIS.EXE", b"MZ falling blocks\n"),
                       ("SCORES.DAT", bytes(range(256)))],
    },
}

# Entry dates, DOS-style: the newest first.
DATES = [(1991, 3, 14, 10, 30, 0), (1991, 2, 1, 8, 0, 0), (1990, 12, 31, 23, 59, 58)]


def make_area(area, directory):
    """Writes the archives of `area` into `directory`; returns their paths."""
    os.makedirs(directory, exist_ok=True)
    paths = []
    for name, entries in AREAS[area].items():
        path = os.path.join(directory, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            for i, (entry, data) in enumerate(entries):
                info = zipfile.ZipInfo(entry, date_time=DATES[i % len(DATES)])
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data)
        paths.append(path)
    return paths


def make_drive(root):
    """Lays out drive C: for MASTER.LST under `root`."""
    sample = os.path.join(root, "SAMPLE")
    os.makedirs(sample, exist_ok=True)
    for area, on_disk in (("AREA1", "AREA1.DIR"), ("AREA2", "area2.dir")):
        shutil.copyfile(os.path.join(HERE, area + ".DIR"), os.path.join(sample, on_disk))
        make_area(area, os.path.join(sample, area))
    shutil.copyfile(os.path.join(HERE, "MASTER.LST"),
                    os.path.join(sample, "MASTER.LST"))


def main(args):
    if len(args) == 1 and not args[0].startswith("-"):
        make_area("AREA1", args[0])
        return 0
    if len(args) == 2 and args[0] == "--drive":
        make_drive(args[1])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
