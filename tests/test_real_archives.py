"""Whole-program tests on archives as modern tools make them: data
descriptors, ZIP64 records and sizes, bytes in front, joined and nested
archives, more than 65,535 entries. Each is described behind the end record
readers use, or left byte for byte as it was with a message; unzip and
Python's zipfile read the result."""

import io
import os
import shutil
import subprocess
import unittest
import zipfile

from e2e_util import E2ETest, dir_entry

DESCRIPTION = "A fine archive of test files"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class RealArchiveTest(E2ETest):

    def setUp(self):
        super().setUp()
        os.makedirs(self.path("area"))
        # Described through the walk from offset 0: its comment is the block
        # every other archive must get.
        self.make_zip("area/PLAIN.ZIP")

    def area(self, name):
        return self.path("area", name)

    def describe(self, *names, switches=()):
        """Describes PLAIN.ZIP and `names` with one DIR file."""
        lines = [dir_entry(n, "1", "03-01-91", DESCRIPTION) for n in ("PLAIN.ZIP",) + names]
        dirfile = self.path("DIR1")
        with open(dirfile, "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        return self.run_q(*switches, "-d", dirfile, self.path("area") + "/")

    def block(self):
        with zipfile.ZipFile(self.area("PLAIN.ZIP")) as z:
            comment = z.comment
        self.assertTrue(comment.endswith(DESCRIPTION.encode() + b"\r\n\xed"), comment)
        return comment

    def assert_described(self, name, old_comment=b""):
        """The archive's comment is exactly the old one and the block, and
        unzip -t, unzip -z and Python's zipfile all read it."""
        path = self.area(name)
        test = subprocess.run(["unzip", "-tq", path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        self.assertEqual(test.returncode, 0, name + ": " + test.stdout.decode(errors="replace"))
        listed = subprocess.run(["unzip", "-z", path], stdout=subprocess.PIPE).stdout
        self.assertIn(DESCRIPTION.encode(), listed, name)
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip(), name)
            self.assertEqual(z.comment, old_comment + self.block(), name)

    def pipe_zip(self, name, writer):
        """An archive Python's zipfile writes to a pipe (data descriptors)."""
        code = ("import sys, zipfile\n"
                "z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_STORED)\n" + writer +
                "z.close()\n")
        data = subprocess.run(["python3", "-c", code], stdout=subprocess.PIPE, check=True,
                              cwd=self.path("area")).stdout
        with open(self.area(name), "wb") as f:
            f.write(data)
        return self.area(name)

    def test_tools_that_the_walk_cannot_follow(self):
        # A stored archive inside one written to a pipe: the walk would meet
        # the inner end record first.
        self.make_zip("area/inner.zip", entries=(("readme.txt", b"inner\n"),))
        self.pipe_zip("NEST.ZIP", "z.write('inner.zip')\nz.writestr('other.txt', b'x' * 200)\n")
        os.remove(self.area("inner.zip"))
        # Info-ZIP from standard input: ZIP64 sizes and a data descriptor.
        stdin_zip = subprocess.run(["zip", "-q", "-", "-"], input=b"hello\n",
                                   stdout=subprocess.PIPE, check=True).stdout
        with open(self.area("STDIN.ZIP"), "wb") as f:
            f.write(stdin_zip)
        # Python's force_zip64: ZIP64 extra fields in the local headers.
        with zipfile.ZipFile(self.area("FORCE64.ZIP"), "w") as z:
            with z.open("big.txt", "w", force_zip64=True) as member:
                member.write(b"forced\n" * 10)
        # Info-ZIP's -fd: data descriptors on a file archive.
        work = self.path("work")
        os.makedirs(work)
        with open(os.path.join(work, "a.txt"), "wb") as f:
            f.write(b"alpha\n" * 30)
        subprocess.run(["zip", "-q", "-fd", self.area("FD.ZIP"), "a.txt"], cwd=work, check=True)
        # Info-ZIP's -A: a program in front, the offsets adjusted.
        stub = self.area("SFX.ZIP")
        plain = self.make_infozip("PLAINZ.ZIP")
        with open(stub, "wb") as f:
            f.write(b"MZ\x90\x00" + b"\x00" * 508 + read_bytes(plain))
        subprocess.run(["zip", "-q", "-A", stub], check=True)
        os.remove(plain)
        # Two archives joined: readers take the second one.
        first = read_bytes(self.make_zip("ONE.ZIP", entries=(("one.txt", b"1\n"),)))
        second = read_bytes(self.make_zip("TWO.ZIP", entries=(("two.txt", b"2\n"),)))
        with open(self.area("JOINED.ZIP"), "wb") as f:
            f.write(first + second)
        names = ["NEST.ZIP", "STDIN.ZIP", "FORCE64.ZIP", "FD.ZIP", "SFX.ZIP", "JOINED.ZIP"]
        if shutil.which("jar"):
            with open(os.path.join(work, "b.txt"), "wb") as f:
                f.write(b"bravo\n")
            subprocess.run(["jar", "cf", self.area("JAR.ZIP"), "b.txt"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            names.append("JAR.ZIP")
        before = {n: read_bytes(self.area(n)) for n in names}

        result = self.describe(*names)
        self.assertIn("Files Processed:    %d" % (len(names) + 1), result.text)
        self.assertIn("Total Errors:     0", result.text)
        for name in names:
            if name == "JOINED.ZIP":
                # unzip warns about the first archive's bytes; zipfile reads
                # the second one.
                with zipfile.ZipFile(self.area(name)) as z:
                    self.assertEqual(z.namelist(), ["two.txt"])
                    self.assertIsNone(z.testzip())
                    self.assertEqual(z.comment, self.block())
            else:
                self.assert_described(name)
            # Everything before the end record's comment is as it was, but
            # the comment length.
            after = read_bytes(self.area(name))
            end = before[name].rfind(b"PK\x05\x06")
            self.assertEqual(after[:end + 20], before[name][:end + 20], name)
            self.assertEqual(after[end + 22:], self.block(), name)

        # A second run writes nothing.
        described = {n: read_bytes(self.area(n)) for n in names}
        result = self.describe(*names)
        for name in names:
            self.assertEqual(read_bytes(self.area(name)), described[name], name)
        self.assertIn("File already processed", result.text)

    def test_zip64_archive_of_70000_entries(self):
        with zipfile.ZipFile(self.area("MANY.ZIP"), "w") as z:
            for i in range(70000):
                z.writestr(zipfile.ZipInfo("f%05d" % i, date_time=(1991, 3, 1, 12, 0, 0)), b"")
        result = self.describe("MANY.ZIP", switches=("-e",))
        self.assertIn("Total Errors:     0", result.text)
        with zipfile.ZipFile(self.area("MANY.ZIP")) as z:
            self.assertEqual(len(z.namelist()), 70000)
            self.assertTrue(z.comment.endswith(
                DESCRIPTION.encode() + b"\r\n ( 70000 File(s), Newest: 03/01/91, "
                b"Oldest: 03/01/91 )\r\n\xed"), z.comment[-80:])
        test = subprocess.run(["unzip", "-tq", self.area("MANY.ZIP")], stdout=subprocess.PIPE)
        self.assertEqual(test.returncode, 0)
        listed = subprocess.run(["unzip", "-z", self.area("MANY.ZIP")],
                                stdout=subprocess.PIPE).stdout
        self.assertIn(b"( 70000 File(s), Newest: 03/01/91, Oldest: 03/01/91 )", listed)
        # The comment is in the classic end record, behind the ZIP64 records.
        data = read_bytes(self.area("MANY.ZIP"))
        end = data.rfind(b"PK\x05\x06")
        self.assertEqual(data[end - 20:end - 16], b"PK\x06\x07")
        self.assertEqual(data[end + 22:], z.comment)

    def test_kill_and_erase_on_an_archive_from_a_pipe(self):
        self.pipe_zip("PIPE.ZIP", "z.writestr('a.txt', b'alpha\\n')\nz.comment = b'old words'\n")
        self.describe("PIPE.ZIP")
        self.assert_described("PIPE.ZIP", b"old words")
        self.describe("PIPE.ZIP", switches=("-k",))
        self.assert_described("PIPE.ZIP")
        self.run_q("-k", self.area("PIPE.ZIP"))
        with zipfile.ZipFile(self.area("PIPE.ZIP")) as z:
            self.assertEqual(z.comment, b"")
            self.assertIsNone(z.testzip())

    def test_archives_left_alone_with_a_message(self):
        good = read_bytes(self.make_zip("GOOD.ZIP", entries=(("a.txt", b"alpha\n" * 40),)))
        cases = {
            "EMPTY.ZIP": (b"", "Zipfile is empty"),
            # Cut inside the central directory: no end record anywhere.
            "CUT.ZIP": (good[:-30], "Zipfile cut short"),
            # A record of another archive behind a complete one.
            "TRAIL.ZIP": (good + b"PK\x03\x04 trailing junk", "Bytes after Zipfile comment"),
            # A block of ours whose length never reached the end record: a
            # rewrite of a run whose journal this run cannot see.
            "HALF.ZIP": (good + b"\r\n PCBoard File Description:\r\n\r\nAn upload\r\xed",
                         "Bytes after Zipfile comment"),
        }
        for name, (data, message) in cases.items():
            with open(self.area(name), "wb") as f:
                f.write(data)
            self.make_zip("area/PLAIN.ZIP")  # described afresh each run
            result = self.describe(name)
            self.assertEqual(read_bytes(self.area(name)), data, name)
            self.assertIn("Last Error: " + message, result.text, name)
            self.assertIn("Files Processed:    1 ", result.text, name)
            self.assertEqual(result.code, 3, name)  # an archive failed

    def test_self_extracting_program_is_passed_over(self):
        data = read_bytes(self.make_zip("area/GOOD.ZIP"))
        with open(self.area("SFX.EXE"), "wb") as f:
            f.write(b"MZ" + data)
        result = self.describe("SFX.EXE")
        self.assertIn("Skipping: SFX.EXE", result.text)
        self.assertEqual(read_bytes(self.area("SFX.EXE")), b"MZ" + data)


if __name__ == "__main__":
    unittest.main()
