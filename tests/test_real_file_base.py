"""Whole-program tests on real file bases that nobody on this project made: the
CP/M CD-ROM that Walnut Creek shipped for PCBoard sysops in 1994, described
through its own Master List File, and 1990s archives with BBS comments,
described with -d. Every archive reads afterwards as it read before (unzip -t
and Python's zipfile), keeps its old comment byte for byte at the front of the
new one and its time stamp, and a second run changes nothing.

The data is found from QUILLMAR_REALDATA, or in shared/realdata beside the
checkout or beside one of the folders above it; without it the tests are
skipped."""

import os
import shutil
import subprocess
import unittest
import zipfile

from e2e_util import ROOT, E2ETest, dir_entry



def find_data():
    """The folder of real file-base data: QUILLMAR_REALDATA, else the first
    shared/realdata found going up from the checkout."""
    if "QUILLMAR_REALDATA" in os.environ:
        return os.environ["QUILLMAR_REALDATA"]
    folder = os.path.dirname(ROOT)
    while True:
        candidate = os.path.join(folder, "shared", "realdata")
        if os.path.isdir(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return candidate
        folder = parent


DATA = find_data()
CD = os.path.join(DATA, "walnut-cpm-1994")
BBS = os.path.join(DATA, "bbs-zips")
END_RECORD = b"PK\x05\x06"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def zip_files(top):
    """The paths of every ZIP archive under `top`, relative to it."""
    found = []
    for dirpath, _, names in os.walk(top):
        for name in names:
            if name.upper().endswith(".ZIP"):
                found.append(os.path.relpath(os.path.join(dirpath, name), top))
    return sorted(found)


def verdict(path):
    """What unzip -t and Python's zipfile say of an archive, its comment
    aside: unzip's exit status, and zipfile's entries with whether each one
    it can expand reads back with its CRC (Shrink, Reduce and Implode it
    cannot)."""
    unzip = subprocess.run(["unzip", "-tq", path], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL).returncode
    try:
        with zipfile.ZipFile(path) as z:
            entries = []
            for info in z.infolist():
                read = None
                if info.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                    try:
                        z.read(info)
                        read = "ok"
                    except (zipfile.BadZipFile, OSError, RuntimeError) as error:
                        read = type(error).__name__
                entries.append((info.filename, info.CRC, info.file_size, read))
            return unzip, entries
    except (zipfile.BadZipFile, OSError, NotImplementedError) as error:
        return unzip, type(error).__name__


def tail_of(data):
    """The end record's offset, the comment it states and the bytes behind
    that comment."""
    end = data.rfind(END_RECORD)
    length = int.from_bytes(data[end + 20:end + 22], "little")
    return end, data[end + 22:end + 22 + length], data[end + 22 + length:]


def report_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n").split("\t") for line in f]


@unittest.skipUnless(os.path.isdir(CD) and os.path.isdir(BBS),
                     "real file-base data not found (set QUILLMAR_REALDATA to the folder "
                     "holding walnut-cpm-1994/ and bbs-zips/)")
class RealFileBaseTest(E2ETest):

    def snapshot(self, top, names):
        return {n: (read_bytes(os.path.join(top, n)), os.stat(os.path.join(top, n)).st_mtime_ns)
                for n in names}

    def assert_described_as_before(self, top, names, before, verdicts):
        """Each archive reads as it did, keeps its time stamp and everything
        up to its old comment, which stands whole at the front of the new
        one; the file ends with the new comment. Returns, per archive, the
        bytes that stood after the old comment and were kept in the new one
        (None when there were none or they were dropped)."""
        kept = {}
        for name in names:
            path = os.path.join(top, name)
            old, mtime = before[name]
            new = read_bytes(path)
            self.assertEqual(os.stat(path).st_mtime_ns, mtime, name)
            self.assertEqual(verdict(path), verdicts[name], name)
            end, old_comment, behind = tail_of(old)
            new_end, new_comment, new_behind = tail_of(new)
            self.assertEqual(new_end, end, name)
            self.assertEqual(new[:end + 20], old[:end + 20], name)
            self.assertEqual(new_behind, b"", name)
            self.assertTrue(new_comment.startswith(old_comment), name)
            self.assertTrue(new_comment.endswith(b"\r\n\xed"), name)
            with zipfile.ZipFile(path) as z:
                self.assertEqual(z.comment, new_comment, name)
            rest = new_comment[len(old_comment):]
            if behind and rest.startswith(behind):
                kept[name] = behind
            else:
                kept[name] = None
        return kept

    def test_cd_rom_through_its_master_list(self):
        cd = self.path("cd")
        shutil.copytree(CD, cd, symlinks=True)
        names = zip_files(cd)
        before = self.snapshot(cd, names)
        verdicts = {n: verdict(os.path.join(cd, n)) for n in names}
        env = {"QUILLMAR_DRIVE_N": cd}
        listing = "N:\\_BBS\\PCBTOOL\\DIR.LST"

        result = self.run_q("-r", "cd.rep", "-l", listing, env=env, timeout=600)
        lines = report_lines(self.path("cd.rep"))
        by_outcome = {}
        for line in lines[1:-1]:
            by_outcome.setdefault(line[1], []).append(line)
        # Every listed archive that is on the copy is described (one is
        # listed twice and found described the second time); the others are
        # the large archives the copy leaves out.
        described = sorted(os.path.relpath(line[2], cd) for line in by_outcome["described"])
        self.assertEqual(described, names)
        self.assertEqual([os.path.relpath(l[2], cd) for l in by_outcome.get("already", [])],
                         ["STARLET/TDISK.ZIP"])
        self.assertNotIn("refused", by_outcome)
        self.assertNotIn("failed", by_outcome)
        for line in by_outcome["notfound"]:
            self.assertFalse(os.path.exists(line[2]), line)
            self.assertTrue(line[2].upper().endswith(".ZIP"), line)
        # The rule of dashes under each DIR file's column titles is no entry.
        self.assertFalse([l for l in lines if "------------" in "\t".join(l)])
        self.assertNotIn("------------", result.text)

        kept = self.assert_described_as_before(cd, names, before, verdicts)
        notes = {os.path.relpath(line[2], cd): line[4] for line in by_outcome["described"]}
        # A line feed after an ANSI comment is kept in the comment; CP/M
        # record padding is dropped, the new comment written where the old
        # one ends.
        self.assertEqual(kept["ENTERPRS/CPM/TERMS/ZMODEM.ZIP"], b"\n")
        self.assertEqual(notes["ENTERPRS/CPM/TERMS/ZMODEM.ZIP"], "trailing bytes kept in comment")
        for name in ("ZSYS/ZNODE-12/S/ZC200.ZIP", "EMULATOR/OS2/OS2CPM.ZIP",
                     "ENTERPRS/CPM/UTILS/A/EDIR.ZIP"):
            self.assertIsNone(kept[name], name)
            self.assertEqual(notes[name], "CP/M padding dropped", name)
            self.assertLess(len(read_bytes(os.path.join(cd, name))),
                            len(before[name][0]) + 120, name)
        self.assertEqual(sum(1 for n in notes.values() if n == "CP/M padding dropped"), 35)
        self.assertEqual(sum(1 for k in kept.values() if k is not None), 4)

        # A second run describes nothing and changes no byte or time stamp.
        described_once = self.snapshot(cd, names)
        self.run_q("-r", "again.rep", "-l", listing, env=env, timeout=600)
        self.assertEqual(self.snapshot(cd, names), described_once)
        outcomes = [line[1] for line in report_lines(self.path("again.rep"))[1:-1]]
        self.assertNotIn("described", outcomes)
        self.assertEqual(outcomes.count("already"), len(names) + 1)

    def test_bbs_archives_with_a_dir_file(self):
        area = self.path("area")
        os.makedirs(area)
        sources = sorted(os.listdir(BBS))
        names = []
        for i, source in enumerate(sources):
            name = "BBS%02d.ZIP" % i
            shutil.copy2(os.path.join(BBS, source), os.path.join(area, name))
            names.append(name)
        lines = [dir_entry(n, "1", "03-01-91", "A real archive of a 1990s BBS") for n in names]
        with open(self.path("DIR1"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        before = self.snapshot(area, names)
        verdicts = {n: verdict(os.path.join(area, n)) for n in names}

        # The directory given as on Linux, without a trailing separator.
        result = self.run_q("-r", "bbs.rep", "-d", "DIR1", "area")
        self.assertEqual(result.code, 0, result.text)
        outcomes = [line[1] for line in report_lines(self.path("bbs.rep"))[1:-1]]
        self.assertEqual(outcomes, ["described"] * len(names))
        kept = self.assert_described_as_before(area, names, before, verdicts)
        tagged = names[sources.index("pcbirc__pcball__Md5_07-17-95.zip")]
        self.assertEqual(kept[tagged], b"_TAF5_ARSENAL_CDROM_")
        self.assertEqual([n for n in names if kept[n] is not None], [tagged])

        described_once = self.snapshot(area, names)
        self.run_q("-r", "again.rep", "-d", "DIR1", "area")
        self.assertEqual(self.snapshot(area, names), described_once)
        outcomes = [line[1] for line in report_lines(self.path("again.rep"))[1:-1]]
        self.assertEqual(outcomes, ["already"] * len(names))


if __name__ == "__main__":
    unittest.main()
