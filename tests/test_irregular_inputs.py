"""Whole-program tests of inputs that are no regular files and of inputs that
fail while they are read: a FIFO or a device named as an archive, a DIR file,
a master list, the configuration or the advertisement file is refused at
once with "Not a regular file: ..." and the run goes on; a read error in a
DIR file or a master list is said, and no archive gets a cut description.
Every run has a timeout, so that a run that blocks fails its test."""

import os
import shutil
import subprocess
import unittest

from e2e_util import BIN, E2ETest, config_record, dir_entry, dir_more, master_record

PREAMBLE = b"\r\n PCBoard File Description:\r\n\r\n"
TIMEOUT = 20


def dir_file(*lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def strace_works():
    if shutil.which("strace") is None:
        return False
    proc = subprocess.run(["strace", "-o", "/dev/null", "true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc.returncode == 0


class SpecialFileTest(E2ETest):

    def run_q(self, *args, **kwargs):
        kwargs.setdefault("timeout", TIMEOUT)
        return super().run_q(*args, **kwargs)

    def fifo(self, name):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.mkfifo(path)
        return path

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def assert_last_error(self, result, message):
        """The "Last Error" field shows `message` from column 15 on; a message
        longer than the field runs on over the labels after it."""
        self.assertEqual(result.lines[9][14:14 + len(message)], message, result.text)

    def counters(self, result):
        """Row 11: files processed, skipped and not found."""
        row = result.lines[10]
        return (row[2:23].split(":")[1].strip(), row[39:58].split(":")[1].strip(),
                row[63:77].split(":")[1].strip())

    def total_errors(self, result):
        return result.lines[9][39:58].split(":")[1].strip()

    def area(self):
        """An area with a FIFO, a directory and a good archive, in that order."""
        good = self.make_zip("AREA/GOOD.ZIP")
        self.fifo("AREA/FIFO.ZIP")
        os.makedirs(self.path("AREA", "DIR.ZIP"))
        self.write("AREA.DIR", dir_file(
            dir_entry("FIFO.ZIP", "1", "03-01-91", "A FIFO"),
            dir_entry("DIR.ZIP", "1", "03-01-91", "A directory"),
            dir_entry("GOOD.ZIP", "1", "03-01-91", "A good one")))
        return good

    def assert_good_described(self, good):
        self.assertEqual(self.comment_of(good), PREAMBLE + b"A good one\r\n\xed")
        self.assert_zip_ok(good)

    # Archives ---------------------------------------------------------------

    def test_archives_that_are_no_regular_files_are_refused(self):
        good = self.area()
        result = self.run_q("-d", "AREA.DIR", "AREA/")
        self.assert_good_described(good)
        self.assertIn("Not a regular file: DIR.ZIP", result.text)
        self.assertEqual(self.counters(result), ("1", "0", "0"))
        self.assertEqual(self.total_errors(result), "2")
        self.assertTrue(os.path.exists(self.path("AREA", "FIFO.ZIP")))

    def test_pattern_matching_a_fifo(self):
        good = self.area()
        result = self.run_q("-z", "AREA/*.ZIP", "AREA.DIR")
        self.assert_good_described(good)
        # DIR.ZIP, FIFO.ZIP, GOOD.ZIP in name order.
        self.assertEqual(self.counters(result), ("1", "0", "0"))
        self.assertEqual(self.total_errors(result), "2")
        self.assert_last_error(result, "Not a regular file: FIFO.ZIP")

        erased = self.run_q("-k", "AREA/FIFO.ZIP")
        self.assert_last_error(erased, "Not a regular file: FIFO.ZIP")

    # DIR files and master lists ---------------------------------------------

    def test_dir_files_that_are_no_regular_files(self):
        good = self.make_zip("AREA/GOOD.ZIP")
        before = self.read(good)
        self.fifo("FIFO.DIR")
        os.makedirs(self.path("SUB.DIR"))
        for command, dir_name, shown in (
                ("-d", "FIFO.DIR", "FIFO.DIR"),
                ("-d", "/dev/zero", "/dev/zero"),
                ("-d", "SUB.DIR", "SUB.DIR"),
                ("-z", "FIFO.DIR", "FIFO.DIR"),
                ("-z", "/dev/zero", "/dev/zero")):
            with self.subTest(command=command, dir_file=dir_name):
                args = [dir_name, "AREA/"] if command == "-d" else ["AREA/GOOD.ZIP", dir_name]
                result = self.run_q(command, *args)
                self.assert_last_error(result, "Not a regular file: " + shown)
                self.assertEqual(self.read(good), before)

    def test_master_lists_and_their_dir_files(self):
        good = self.make_zip("AREA/GOOD.ZIP")
        self.fifo("FIFO.DIR")
        self.write("GOOD.DIR", dir_file(dir_entry("GOOD.ZIP", "1", "03-01-91", "A good one")))
        # The record naming a FIFO does not stop the list.
        self.write("LIST.LST",
                   master_record("FIFO.DIR", "AREA/") + master_record("GOOD.DIR", "AREA/"))
        result = self.run_q("-l", "LIST.LST")
        self.assert_good_described(good)
        self.assertIn("Not a regular file: FIFO.DIR", result.text)
        self.assertEqual(self.total_errors(result), "1")

        self.fifo("FIFO.LST")
        for name in ("FIFO.LST", "/dev/zero"):
            with self.subTest(list=name):
                result = self.run_q("-l", name)
                self.assert_last_error(result, "Not a regular file: " + name)

    # Configuration, advertisement and log -----------------------------------

    def test_configuration_that_is_a_fifo(self):
        good = self.make_zip("GOOD.ZIP")
        self.write("DIR5", dir_file(dir_entry("GOOD.ZIP", "1", "03-01-91", "A good one")))
        self.fifo("Quillmar.cfg")
        result = self.run_q("-d", "DIR5")
        self.assert_last_error(result, "Not a regular file: Quillmar.cfg")
        self.assertEqual(self.total_errors(result), "1")
        self.assert_good_described(good)

    def test_advertisement_that_is_a_fifo(self):
        good = self.make_zip("GOOD.ZIP")
        before = self.read(good)
        self.fifo("AD.TXT")
        result = self.run_q("-f", "AD.TXT", "-d", "NOSUCH.DIR")
        self.assertIn("Not a regular file: AD.TXT", result.text)
        self.assertTrue(result.tone)
        self.assertEqual(self.read(good), before)

        # Named by the configuration: said, and the run goes on without it.
        self.write("Quillmar.cfg", config_record(f=1, ad=b"AD.TXT"))
        self.write("DIR5", dir_file(dir_entry("GOOD.ZIP", "1", "03-01-91", "A good one")))
        result = self.run_q("-d", "DIR5")
        self.assert_last_error(result, "Not a regular file: AD.TXT")

    def test_log_that_is_a_fifo(self):
        good = self.make_zip("GOOD.ZIP")
        self.fifo("logs/Quillmar.LOG")
        self.write("Quillmar.cfg", config_record(log=1, log_path=b"logs\\Quillmar.LOG"))
        self.write("DIR5", dir_file(dir_entry("GOOD.ZIP", "1", "03-01-91", "A good one")))
        result = self.run_q("-d", "DIR5")
        self.assert_last_error(result, "Can't open error log")
        self.assertEqual(self.comment_of(good), PREAMBLE + b"A good one\r\n\xed")

    # Read errors ------------------------------------------------------------

    @unittest.skipUnless(strace_works(), "needs strace with ptrace allowed")
    def test_read_error_in_a_dir_file(self):
        """A DIR file of 400 entries whose second read fails."""
        names = ["F%03d.ZIP" % i for i in range(400)]
        lines = []
        for i, name in enumerate(names):
            self.make_zip("AREA/" + name)
            lines.append(dir_entry(name, "1234", "03-01-91", "Archive %d" % i))
            lines.append(dir_more(" its second line"))
        self.write("DIR1", dir_file(*lines))
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMAR_")}
        env.update(PATH="/usr/bin:/bin", TZ="UTC")
        proc = subprocess.run(
            ["strace", "-f", "-o", "/dev/null", "-e", "inject=pread64,read:error=EIO:when=2",
             "-P", self.path("DIR1"), BIN, "-d", "DIR1", "AREA/"],
            cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=120)
        text = proc.stdout.replace(b"\x07", b"").decode()
        self.assertIn("Can't read DIR1", text)
        described = [bool(self.comment_of(self.path("AREA", name))) for name in names]
        count = described.count(True)
        # The entries the first read held whole, in order, and no other.
        self.assertGreater(count, 0)
        self.assertLess(count, len(names))
        self.assertEqual(described, [True] * count + [False] * (len(names) - count))
        for i, name in enumerate(names[:count]):
            path = self.path("AREA", name)
            self.assertEqual(self.comment_of(path),
                             PREAMBLE + b"Archive %d\r\n its second line\r\n\xed" % i)
            self.assert_zip_ok(path)


if __name__ == "__main__":
    unittest.main()
