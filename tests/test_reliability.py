"""Whole-program reliability tests: runs killed at random moments and run
again, and hostile input of every kind the program meets (DIR entries that
try to leave the area, control bytes in names, garbage and giant DIR files,
master lists naming what is not there, giant patterns, full comments, end
record signatures in the text, sparse archives past 4 GiB, archives that
cannot be written or vanish). Every archive is checked with unzip -tq."""

import os
import random
import shutil
import signal
import struct
import subprocess
import time
import unittest
import zipfile

from e2e_util import BIN, E2ETest, area_state, dir_entry, dir_more, master_record

SEED = 19910301
KILLS = 10
ARCHIVES = 300


def unzip_ok(path):
    proc = subprocess.run(["unzip", "-tq", path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    return proc.returncode == 0


class InterruptedRunTest(E2ETest):
    """A -d run over a few hundred archives, killed with SIGKILL at random
    moments and then run again, ends exactly as a run that was never
    interrupted."""

    def make_area(self, folder):
        os.makedirs(folder)
        rng = random.Random(SEED)
        lines = []
        for i in range(ARCHIVES):
            name = "F%05d.ZIP" % i
            path = os.path.join(folder, name)
            comment = b"" if i % 3 else b"an older comment %d" % i
            with zipfile.ZipFile(path, "w") as z:
                for j in range(1 + i % 4):
                    info = zipfile.ZipInfo("E%d.TXT" % j, date_time=(1990 + j, 1 + i % 12, 1 + j, 0, 0, 0))
                    z.writestr(info, bytes(rng.randrange(256) for _ in range(64 + i % 200)))
                z.comment = comment
            os.utime(path, ns=(700000000 * 10**9 + i, 700000000 * 10**9 + i))
            lines.append(dir_entry(name, "1234", "03-01-91", "Archive number %d" % i))
            for k in range(i % 3):
                lines.append(dir_more(" continuation %d of %d" % (k, i)))
        with open(os.path.join(folder, "DIR1"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def command(self, folder):
        return [BIN, "-e", "-d", os.path.join(folder, "DIR1"), folder + "/"]

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMAR_")}
        env["PATH"] = "/usr/bin:/bin"
        env["TZ"] = "UTC"
        return env

    def run_to_end(self, folder):
        subprocess.run(self.command(folder), cwd=self.dir, env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True, timeout=300)

    def test_killed_runs_resume_to_the_same_area(self):
        pristine = self.path("pristine")
        self.make_area(pristine)
        reference = self.path("reference")
        shutil.copytree(pristine, reference)
        started = time.monotonic()
        self.run_to_end(reference)
        duration = time.monotonic() - started
        expected = area_state(reference)
        for name, (data, _) in expected.items():
            if name.endswith(".ZIP"):
                self.assertTrue(unzip_ok(os.path.join(reference, name)), name)
                self.assertTrue(data.endswith(b"\xed"), name)

        rng = random.Random(SEED)
        checked = 0
        stamps_lost = 0
        for attempt in range(KILLS):
            area = self.path("run%d" % attempt)
            shutil.copytree(pristine, area)
            proc = subprocess.Popen(self.command(area), cwd=self.dir, env=self.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, duration))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            self.run_to_end(area)
            got = area_state(area)
            self.assertEqual(sorted(got), sorted(expected))
            # The journal puts back the archive a kill left half done, time
            # stamp and all: not one stamp may differ.
            restamped = [n for n in expected if got[n][1] != expected[n][1]]
            self.assertEqual(restamped, [])
            stamps_lost += len(restamped)
            for name in expected:
                self.assertEqual(got[name][0], expected[name][0],
                                 "%s differs after kill %d" % (name, attempt))
                if name.endswith(".ZIP"):
                    self.assertTrue(unzip_ok(os.path.join(area, name)), name)
                    checked += 1
            shutil.rmtree(area)
        print("\ninterrupted runs: %d, archives checked: %d, time stamps lost to a kill: %d"
              " (run of %.2fs)" % (KILLS, checked, stamps_lost, duration))


class HostileInputTest(E2ETest):

    def dir_file(self, name, lines, end="\r\n"):
        data = end.join(lines) + end
        return self.write(name, data.encode("latin-1"))

    def assert_untouched(self, path, before):
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before, path)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_names_that_try_to_leave_the_area(self):
        outside = self.make_zip("VICTIM.ZIP")
        sub = self.make_zip("area/SUB/VICTIM.ZIP")
        other = self.make_zip("other/VICTIM.ZIP")
        inside = self.make_zip("area/VICTIM.ZIP")
        before = {p: self.read(p) for p in (outside, sub, other)}
        names = ["..\\VICTIM.ZIP", "../VICTIM.ZIP", "SUB\\VICTIM.ZIP", "SUB/VICTIM.ZIP",
                 "C:VICTIM.ZIP", "C:\\VICTIM.ZIP", "/VICTIM.ZIP", "..\\..\\..\\VICTIM.ZIP"]
        lines = [dir_entry(n[:12], "1", "03-01-91", "escape %d" % i) for i, n in enumerate(names)]
        dir_path = self.dir_file("DIRX", lines)
        env = {"QUILLMAR_DRIVE_C": self.path("other")}
        res = self.run_q("-d", dir_path, self.path("area") + "/", env=env)
        self.assertEqual(res.code, 0)
        for path, data in before.items():
            self.assert_untouched(path, data)
        # Each name can only name the archive in the area's own directory.
        self.assertTrue(self.comment_of(inside).endswith(b"\xed"))
        self.assert_zip_ok(inside)

    def test_control_bytes_in_names_and_messages_are_glyphs(self):
        self.make_zip("area/GOOD.ZIP")
        # The last report of the run names the ESC entry, so that it stays in
        # the "Last Error" field.
        lines = [dir_entry("GOOD.ZIP", "1", "03-01-91", "fine \x1b[31m red"),
                 dir_entry("A\x1b]0;X\x07.Z", "1", "03-01-91", "title"),
                 dir_entry("\x08\x0c\x0e\x7f.TXT", "1", "03-01-91", "controls"),
                 dir_entry("\x1b[2J\x07.ARC", "1", "03-01-91", "escape sequence")]
        dir_path = self.dir_file("DIRC", lines)
        res = self.run_q("-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 0)
        # Piped output is text: no control byte but the line feeds (and BEL,
        # the tone, which this run does not sound as it has no error status).
        for byte in res.raw.replace(b"\x07", b""):
            self.assertTrue(byte == 0x0A or byte >= 0x20, "control byte %#x on output" % byte)
        self.assertIn("\u2190", res.text)  # ESC shows as its CP437 glyph
        # Under a terminal the only ESC bytes are the program's own sequences.
        import pty
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(BIN, [BIN, "-d", dir_path, self.path("area") + "/"],
                      {"PATH": "/usr/bin:/bin", "TERM": "xterm", "TZ": "UTC"})
        out = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        os.waitpid(pid, 0)
        self.assertNotIn(b"\x1b[2J\x07", out)
        self.assertNotIn(b"\x1b]0;", out)

    def test_garbage_and_giant_dir_files(self):
        archive = self.make_zip("area/A.ZIP")
        before = self.read(archive)
        rng = random.Random(SEED)
        garbage = self.write("GARBAGE", bytes(rng.randrange(256) for _ in range(200000)))
        giant = self.write("GIANT", b"A.ZIP" + b"x" * (10 * 1024 * 1024) + b"\r\n")
        for dir_path in (garbage, giant):
            res = self.run_q("-d", dir_path, self.path("area") + "/", timeout=120)
            self.assertEqual(res.code, 0)
        self.assertTrue(unzip_ok(archive))
        # The giant line holds no entry or continuation line past its first
        # 180 characters unless a piece of it qualifies; either way the
        # archive is untouched or described once.
        after = self.read(archive)
        self.assertTrue(after == before or after.endswith(b"\xed"))

    def test_master_list_naming_what_is_not_there(self):
        archive = self.make_zip("files/A.ZIP")
        before = self.read(archive)
        data = (master_record(b"Q:\\PCB\\DIR1", b"Q:\\FILES\\", area=b"") +
                master_record(b"C:\\NO\\SUCH\\DIR", b"C:\\NOWHERE\\", area=b"") +
                master_record(self.path("missing", "DIR").encode()[:29], b"/no/such/dir/",
                              area=b""))
        lst = self.write("DLIST.LST", data)
        res = self.run_q("-l", lst, env={"QUILLMAR_DRIVE_C": self.path("files")})
        self.assertEqual(res.code, 3)
        self.assertIn("Can't open", res.text)
        self.assert_untouched(archive, before)

    def test_patterns_of_thousands_of_characters(self):
        self.make_zip("area/A.ZIP")
        dir_path = self.dir_file("DIRP", [dir_entry("A.ZIP", "1", "03-01-91", "x")])
        for pattern in ("*" * 5000 + ".ZIP", "[" * 3000, "?" * 4000, "[A-Z]" * 1000 + "*",
                        self.path("area") + "/" + "*?" * 2000):
            res = self.run_q("-z", pattern, dir_path, timeout=120)
            self.assertEqual(res.code, 2)  # too long to use
        self.assert_zip_ok(self.path("area", "A.ZIP"))

    def test_full_comment_is_refused_and_kept(self):
        archive = self.make_zip("area/FULL.ZIP", comment=b"c" * 65535)
        before = self.read(archive)
        dir_path = self.dir_file("DIRF", [dir_entry("FULL.ZIP", "1", "03-01-91", "more")])
        res = self.run_q("-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 3)
        self.assert_untouched(archive, before)
        self.assertIn("65535", res.text)
        # With -k the old comment goes and the new one fits.
        res = self.run_q("-k", "-d", dir_path, self.path("area") + "/")
        self.assertTrue(self.comment_of(archive).endswith(b"\xed"))
        self.assertLess(len(self.comment_of(archive)), 200)
        self.assert_zip_ok(archive)

    def test_end_record_signature_in_the_text_is_refused(self):
        archive = self.make_zip("area/SIG.ZIP")
        before = self.read(archive)
        dir_path = self.dir_file("DIRS", [dir_entry("SIG.ZIP", "1", "03-01-91",
                                                    "holds PK\x05\x06 inside")])
        res = self.run_q("-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 3)
        self.assert_untouched(archive, before)
        self.assertIn("end record", res.text)
        # The same bytes in the advertisement.
        ad = self.write("AD.TXT", b"Call us PK\x05\x06 now\r\n")
        ok_dir = self.dir_file("DIRO", [dir_entry("SIG.ZIP", "1", "03-01-91", "clean")])
        res = self.run_q("-f", ad, "-d", ok_dir, self.path("area") + "/")
        self.assert_untouched(archive, before)
        self.assertIn("end record", res.text)
        self.assert_zip_ok(archive)

    def test_sparse_archives_past_4_gib(self):
        area = self.path("area")
        os.makedirs(area)
        # Zeros past 4 GiB: no record at all.
        zeros = os.path.join(area, "ZEROS.ZIP")
        with open(zeros, "wb") as f:
            f.truncate(5 * 2**30)
        # A real archive whose tail of zeros reaches past 4 GiB.
        tail = os.path.join(area, "TAIL.ZIP")
        shutil.copy(self.make_zip("TAIL.ZIP"), tail)
        good = self.read(tail)
        with open(tail, "r+b") as f:
            f.truncate(5 * 2**30)
        # Entries whose sizes carry the walk past 4 GiB to an end record there.
        far = os.path.join(area, "FAR.ZIP")
        step = 0x7FFFFFF0
        offsets = []
        with open(far, "wb") as f:
            pos = 0
            for i in range(3):
                offsets.append(pos)
                f.seek(pos)
                f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x1661, 0,
                                    step, step, 1, 0) + b"A")
                pos += 30 + 1 + step
            end_at = pos
            f.seek(end_at)
            f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0))
        self.assertGreater(end_at, 2**32)
        lines = [dir_entry(n, "1", "03-01-91", "big one") for n in ("ZEROS.ZIP", "TAIL.ZIP", "FAR.ZIP")]
        dir_path = self.dir_file("DIRB", lines)
        res = self.run_q("-d", dir_path, area + "/", timeout=300)
        self.assertEqual(res.code, 3)  # ZEROS.ZIP holds no record: refused
        self.assertEqual(os.path.getsize(zeros), 5 * 2**30)
        with open(tail, "rb") as f:
            head = f.read(len(good))
        # The walk stops at the real end record; the bytes before the old
        # comment's end are as they were but the comment length.
        self.assertEqual(head[:-2], good[:-2])
        with open(far, "rb") as f:
            for pos in offsets:
                f.seek(pos)
                self.assertEqual(f.read(4), b"PK\x03\x04")
            f.seek(end_at)
            record = f.read(22)
            rest = f.read()
        # The walk reaches the end record past 4 GiB, whose central directory
        # (offset 0, size 0) does not end there: nothing is written.
        self.assertEqual(record, struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0))
        self.assertEqual(rest, b"")
        self.assertIn("Central directory does not end at ECDH", res.text)

    def test_archive_that_cannot_be_written(self):
        archive = self.make_zip("area/RO.ZIP")
        before = self.read(archive)
        os.chmod(archive, 0o444)
        dir_path = self.dir_file("DIRR", [dir_entry("RO.ZIP", "1", "03-01-91", "read only")])
        os.chmod(self.dir, 0o755)
        cmd = [BIN, "-d", dir_path, self.path("area") + "/"]
        if os.geteuid() == 0:
            # Root may write any file: run as nobody, who may not.
            setpriv = shutil.which("setpriv")
            if setpriv is None:
                self.skipTest("running as root without setpriv")
            cmd = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"] + cmd
        proc = subprocess.run(cmd, cwd="/", env={"PATH": "/usr/bin:/bin", "TZ": "UTC"},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(proc.returncode, 3, proc.stderr)
        self.assertIn(b"Can't open RO.ZIP", proc.stdout)
        self.assert_untouched(archive, before)


if __name__ == "__main__":
    unittest.main()
