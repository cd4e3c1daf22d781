"""Whole-program tests of the ZIP comment engine: archives made by Python's
zipfile and Info-ZIP zip, with and without a comment, described through -d and
erased through -k, then checked with unzip, zipinfo and Python's zipfile."""

import os
import subprocess
import unittest
import zipfile

from e2e_util import E2ETest

DESCRIPTION = "A fine archive of test files"
MARKER = b"\xed"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def dir_line(name, description, size=1234):
    """A PCBoard DIR entry line: name, size, date, description."""
    return (name.ljust(13) + str(size).rjust(8) + "  03-01-91" + " " +
            description + "\r\n")


class AddZipTest(E2ETest):

    def archives(self):
        """Four archives: Python zipfile and Info-ZIP, each without and with
        an old comment. Returns (name, old comment) pairs."""
        self.make_zip("PY.ZIP", entries=(("a.txt", b"alpha\n" * 50),
                                         ("sub/b.txt", b"bravo")))
        self.make_zip("PYC.ZIP", comment=b"old python comment")
        self.make_infozip("INFO.ZIP", files=(("a.txt", b"alpha\n"),
                                            ("b.txt", b"b" * 4000)))
        self.make_infozip("INFOC.ZIP", comment=b"old zip comment")
        return [("PY.ZIP", b""), ("PYC.ZIP", b"old python comment"),
                ("INFO.ZIP", b""), ("INFOC.ZIP", b"old zip comment")]

    def write_dir(self, names):
        path = self.path("DIR1")
        with open(path, "w", newline="") as f:
            for name in names:
                f.write(dir_line(name, DESCRIPTION))
        return path

    def check_readers(self, path, comment):
        subprocess.run(["unzip", "-tq", path], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["zipinfo", path], check=True, stdout=subprocess.DEVNULL)
        listed = subprocess.run(["unzip", "-z", path], check=True,
                                stdout=subprocess.PIPE).stdout
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.comment, comment)
        if comment:
            self.assertIn(DESCRIPTION.encode(), listed)

    def stamp(self, path, when_ns):
        os.utime(path, ns=(when_ns, when_ns))

    def test_describe_keeps_old_comment_time_and_readers(self):
        archives = self.archives()
        when = 700000000 * 10**9 + 123456789
        for name, _ in archives:
            self.stamp(self.path(name), when)
        dirfile = self.write_dir([n for n, _ in archives])
        self.run_q("-d", dirfile, self.dir + "/")
        for name, old in archives:
            path = self.path(name)
            with zipfile.ZipFile(path) as z:
                comment = z.comment
            self.assertTrue(comment.startswith(old), name)
            self.assertTrue(comment.endswith(DESCRIPTION.encode() + b"\r\n" +
                                             MARKER), name)
            self.check_readers(path, comment)
            self.assertEqual(os.stat(path).st_mtime_ns, when, name)

    def test_second_run_leaves_archives_byte_identical(self):
        archives = self.archives()
        dirfile = self.write_dir([n for n, _ in archives])
        self.run_q("-d", dirfile, self.dir + "/")
        before = {n: read_bytes(self.path(n)) for n, _ in archives}
        result = self.run_q("-d", dirfile, self.dir + "/")
        self.assertIn("File already processed", result.text)
        for name, _ in archives:
            self.assertEqual(read_bytes(self.path(name)), before[name], name)

    def test_erase_only_removes_every_comment(self):
        archives = self.archives()
        dirfile = self.write_dir([n for n, _ in archives])
        self.run_q("-d", dirfile, self.dir + "/")
        self.run_q("-k", "*.ZIP")
        for name, _ in archives:
            self.check_readers(self.path(name), b"")

    def test_kill_replaces_old_comment(self):
        archives = self.archives()
        dirfile = self.write_dir([n for n, _ in archives])
        self.run_q("-k", "-d", dirfile, self.dir + "/")
        for name, old in archives:
            path = self.path(name)
            with zipfile.ZipFile(path) as z:
                comment = z.comment
            if old:
                self.assertNotIn(old, comment, name)
            self.assertTrue(comment.endswith(MARKER), name)
            self.check_readers(path, comment)

    def test_statistics_line(self):
        """-e: the dates with two-digit years in every century, and no dates
        for an archive without entries."""
        cases = [
            ("STATS.ZIP", (("a", b"1"), ("b", b"2")), (2001, 6, 15, 8, 30, 0),
             b" ( 2 File(s), Newest: 06/15/01, Oldest: 06/15/01 )\r\n"),
            ("LEAP.ZIP", (("a", b"1"),), (2024, 2, 29, 12, 0, 0),
             b" ( 1 File(s), Newest: 02/29/24, Oldest: 02/29/24 )\r\n"),
            ("OLD.ZIP", (("a", b"1"),), (1999, 12, 31, 12, 0, 0),
             b" ( 1 File(s), Newest: 12/31/99, Oldest: 12/31/99 )\r\n"),
            ("EMPTY.ZIP", (), (1991, 3, 1, 12, 0, 0), b" ( 0 File(s) )\r\n"),
        ]
        for name, entries, date, _ in cases:
            self.make_zip(name, entries=entries, date=date)
        dirfile = self.write_dir([name for name, _, _, _ in cases])
        self.run_q("-e", "-d", dirfile, self.dir + "/")
        for name, _, _, line in cases:
            with self.subTest(name=name):
                with zipfile.ZipFile(self.path(name)) as z:
                    comment = z.comment
                self.assertTrue(comment.endswith(line + MARKER), comment)
        self.assert_zip_ok(self.path("LEAP.ZIP"))

    def test_damaged_archive_is_left_alone(self):
        path = self.path("BAD.ZIP")
        data = read_bytes(self.make_zip("GOOD.ZIP"))
        # Bytes in front of the first record, and no end record.
        damaged = b"MZ" + data[:-22]
        with open(path, "wb") as f:
            f.write(damaged)
        dirfile = self.write_dir(["BAD.ZIP"])
        result = self.run_q("-d", dirfile, self.dir + "/")
        self.assertIn("Invalid Zipfile Header", result.text)
        self.assertEqual(read_bytes(path), damaged)


if __name__ == "__main__":
    unittest.main()
