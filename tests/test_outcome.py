"""Whole-program tests of what a run tells a script: the exit status of every
outcome, and the per-archive report that -r writes (one tab-separated line per
archive, between a line with the command line and one with the totals)."""

import os
import shutil
import subprocess
import unittest

from e2e_util import BIN, E2ETest, dir_entry, master_record

WORDS = ("described", "already", "skipped", "nodesc", "notfound", "failed", "refused")


def totals(**counts):
    return " ".join("%s %d" % (w, counts.get(w, 0)) for w in WORDS)


class OutcomeTest(E2ETest):

    def dir_file(self, name, *lines):
        return self.write(name, ("\r\n".join(lines) + "\r\n").encode("latin-1"))

    def area(self):
        """An area with two archives, a DIR file that lists them and more."""
        a = self.make_zip("area/A.ZIP")
        self.make_infozip("area/b.zip")
        dir_path = self.dir_file("DIR1",
                                 dir_entry("A.ZIP", "1", "03-01-91", "First"),
                                 dir_entry("B.ZIP", "1", "03-01-91", "Second"))
        return a, dir_path

    def test_every_archive_described_then_already(self):
        _, dir_path = self.area()
        area = self.path("area") + "/"
        res = self.run_q("-r", "run.txt", "-d", dir_path, area)
        self.assertEqual(res.code, 0)
        rows = self.report()
        self.assertEqual(rows[0], ["begin", " ".join([BIN, "-r", "run.txt", "-d", dir_path, area])])
        self.assertEqual([r[:2] for r in rows[1:3]],
                         [["described", self.path("area", "A.ZIP")],
                          ["described", self.path("area", "b.zip")]])
        added = [int(r[2]) for r in rows[1:3]]
        self.assertTrue(all(n > 0 for n in added))
        self.assertEqual([r[3] for r in rows[1:3]], ["", ""])
        self.assertEqual(rows[3], ["end", totals(described=2), str(sum(added)), "exit 0"])
        # A second run finds both described already: nothing failed. The
        # report is appended to.
        res = self.run_q("-r", "run.txt", "-d", dir_path, area)
        self.assertEqual(res.code, 0)
        rows = self.report()[4:]
        self.assertEqual(rows[1], ["already", self.path("area", "A.ZIP"), "0",
                                   "File already processed"])
        self.assertEqual(rows[3], ["end", totals(already=2), "0", "exit 0"])

    def test_passed_over_by_rule_is_no_failure(self):
        self.make_zip("area/A.ZIP")
        self.make_zip("area/OLD.ZIP")
        os.utime(self.path("area", "OLD.ZIP"), (0, 86400 * 365 * 20))
        self.write("area/README.TXT", b"text")
        dir_path = self.dir_file("DIR1",
                                 dir_entry("README.TXT", "1", "03-01-91", "Not a ZIP"),
                                 dir_entry("OLD.ZIP", "1", "03-01-91", "Not today's"))
        res = self.run_q("-r", "run.txt", "-t", "-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 0)
        rows = self.report()
        self.assertEqual(rows[1], ["skipped", self.path("area", "README.TXT"), "0",
                                   "Skipping: README.TXT"])
        self.assertEqual(rows[2][:3], ["skipped", self.path("area", "OLD.ZIP"), "0"])
        # -z: an archive the DIR file does not describe.
        res = self.run_q("-r", "z.txt", "-z", self.path("area", "*.ZIP"), dir_path)
        self.assertEqual(res.code, 0)
        rows = self.report("z.txt")
        self.assertIn(["nodesc", self.path("area", "A.ZIP"), "0", "No Desc.: A.ZIP"], rows)
        self.assertEqual(rows[-1][0:2], ["end", totals(nodesc=1, described=1)])

    def test_archive_failures_exit_3(self):
        _, dir_path = self.area()
        self.write("area/BAD.ZIP", b"this is no archive at all")
        os.makedirs(self.path("area", "DIRZ.ZIP"))
        lines = [dir_entry(n, "1", "03-01-91", "x")
                 for n in ("A.ZIP", "GONE.ZIP", "BAD.ZIP", "DIRZ.ZIP")]
        dir_path = self.dir_file("DIR2", *lines)
        res = self.run_q("-r", "run.txt", "-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 3)
        rows = self.report()
        self.assertEqual(rows[1][0], "described")
        self.assertEqual(rows[2], ["notfound", self.path("area", "GONE.ZIP"), "0",
                                   "Can't open GONE.ZIP"])
        self.assertEqual(rows[3][:3], ["refused", self.path("area", "BAD.ZIP"), "0"])
        self.assertEqual(rows[4][:3], ["failed", self.path("area", "DIRZ.ZIP"), "0"])
        self.assertIn("Not a regular file", rows[4][3])
        self.assertEqual(rows[5][0], "end")
        self.assertEqual(rows[5][3], "exit 3")
        self.assertEqual(rows[5][1], totals(described=1, notfound=1, refused=1, failed=1))

    def run_as_other_user(self, *args):
        """Runs the binary as a user that owns nothing here (root runs it as
        nobody; anyone else is another user than root already)."""
        os.chmod(self.dir, 0o777)
        cmd = [BIN, *args]
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            if setpriv is None:
                self.skipTest("running as root without setpriv")
            cmd = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"] + cmd
        return subprocess.run(cmd, cwd="/", env={"PATH": "/usr/bin:/bin", "TZ": "UTC"},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def test_permission_denied_is_no_missing_file(self):
        archive = self.make_zip("area/RO.ZIP")
        os.chmod(archive, 0o444)
        dir_path = self.dir_file("DIRR", dir_entry("RO.ZIP", "1", "03-01-91", "read only"))
        proc = self.run_as_other_user("-r", self.path("run.txt"), "-d", dir_path,
                                      self.path("area") + "/")
        self.assertEqual(proc.returncode, 3, proc.stderr)
        rows = self.report()
        self.assertEqual(rows[1], ["failed", archive, "0", "Can't open RO.ZIP; permission denied"])

    def test_archive_whose_date_cannot_be_kept_is_reported(self):
        if os.geteuid() != 0:
            self.skipTest("needs an archive another user may write but not re-date")
        archive = self.make_zip("area/OTHER.ZIP")
        os.chmod(archive, 0o666)
        with open(archive, "rb") as f:
            before = f.read()
        self.make_zip("area/A.ZIP")
        os.chmod(self.path("area", "A.ZIP"), 0o666)
        dir_path = self.dir_file("DIRO", dir_entry("OTHER.ZIP", "1", "03-01-91", "theirs"),
                                 dir_entry("A.ZIP", "1", "03-01-91", "also theirs"))
        proc = self.run_as_other_user("-r", self.path("run.txt"), "-d", dir_path,
                                      self.path("area") + "/")
        self.assertEqual(proc.returncode, 3, proc.stderr)
        rows = self.report()
        self.assertEqual(rows[1:3], [
            ["refused", archive, "0", "Can't keep date of OTHER.ZIP"],
            ["refused", self.path("area", "A.ZIP"), "0", "Can't keep date of A.ZIP"]])
        self.assertEqual(rows[3], ["end", totals(refused=2), "0", "exit 3"])
        with open(archive, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_command_that_cannot_run_exits_2(self):
        self.make_zip("area/A.ZIP")
        dir_path = self.dir_file("DIR1", dir_entry("A.ZIP", "1", "03-01-91", "First"))
        area = self.path("area") + "/"
        cases = [
            (("-d", "NOSUCH.DIR", area), None),
            (("-d", "Q:\\PCB\\DIR1", area), "quillmar: Can't open Q:\\PCB\\DIR1: "
                                             "Drive Q: not mapped (QUILLMAR_DRIVE_Q)\n"),
            (("-d", dir_path, "Q:\\FILES\\"), "quillmar: Q:\\FILES\\: "
                                               "Drive Q: not mapped (QUILLMAR_DRIVE_Q)\n"),
            (("-l", "NOSUCH.LST"), None),
            (("-z", "Q:\\FILES\\*.ZIP", dir_path), "quillmar: Q:\\FILES\\*.ZIP: "
                                                    "Drive Q: not mapped (QUILLMAR_DRIVE_Q)\n"),
            (("-z", self.path("area", "*.ZIP"), "NOSUCH.DIR"), None),
            (("-f", "NOSUCH.TXT", "-d", dir_path, area), None),
            (("-k", "Q:\\*.ZIP"), "quillmar: Q:\\*.ZIP: Drive Q: not mapped (QUILLMAR_DRIVE_Q)\n"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                res = self.run_q("-r", "run.txt", *args)
                self.assertEqual(res.code, 2)
                self.assertEqual(self.report()[-1][-1], "exit 2")
                if said is not None:
                    self.assertEqual(res.stderr.decode(), said)
                os.remove(self.path("run.txt"))
        self.assertEqual(self.comment_of(self.path("area", "A.ZIP")), b"")

    def test_area_of_a_master_list_that_fails_exits_3(self):
        self.make_zip("files/A.ZIP")
        self.dir_file("DIR1", dir_entry("A.ZIP", "1", "03-01-91", "First"))

        lst = self.write("LIST.LST", master_record("C:\\DIR1", "C:\\FILES\\", area="") +
                         master_record("C:\\NODIR", "C:\\FILES\\", area=""))
        res = self.run_q("-r", "run.txt", "-l", lst, env={"QUILLMAR_DRIVE_C": self.dir})
        self.assertEqual(res.code, 3)
        rows = self.report()
        self.assertEqual(rows[1][:2], ["described", self.path("files", "A.ZIP")])
        self.assertEqual(rows[2], ["failed", self.path("NODIR"), "0",
                                   "Can't open C:\\\\NODIR; no such file or directory"])
        self.assertEqual(rows[3], ["end", totals(described=1, failed=1), rows[1][2], "exit 3"])
        self.assertEqual(res.stderr.decode(),
                         "quillmar: Can't open C:\\NODIR: no such file or directory\n")

    def test_other_exit_codes(self):
        self.assertEqual(self.run_q("-r", "run.txt", "-x").code, 1)
        self.assertEqual(self.report()[-1][-1], "exit 1")
        for args in (("-h",), ()):
            self.assertEqual(self.run_q(*args).code, 0, args)
        # Arguments, but no command: nothing was done.
        self.assertEqual(self.run_q("-r", "run.txt").code, 1)
        self.assertEqual(self.report()[-1][-1], "exit 1")
        # A pattern that finds nothing is no failure.
        self.assertEqual(self.run_q("-z", self.path("*.ZIP"), "DIR").code, 0)

    def test_run_ended_by_a_signal(self):
        """The archive in hand is finished and reported, the rest have no line,
        and the last line gives 128 plus the signal's number."""
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("no strace to send the signal at a chosen call")
        names = ["%s.ZIP" % n for n in "ABCD"]
        for name in names:
            self.make_zip("area/" + name)
        dir_path = self.dir_file("DIR1", *[dir_entry(n, "1", "03-01-91", n) for n in names])
        # One write per archive without a comment (new length and block): the
        # second is the second one's rewrite.
        cmd = [strace, "-qq", "-o", os.devnull, "-e", "inject=pwrite64:signal=SIGTERM:when=2",
               BIN, "-r", self.path("run.txt"), "-d", dir_path, self.path("area") + "/"]
        env = dict(os.environ, PATH="/usr/bin:/bin", TZ="UTC")  # the test's own state directory
        # The leak check of a sanitizer build cannot run under ptrace.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        proc = subprocess.run(cmd, cwd=self.dir, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(proc.returncode, 128 + 15, proc.stderr)
        rows = self.report()
        self.assertEqual([r[:2] for r in rows[1:-1]],
                         [["described", self.path("area", n)] for n in names[:2]])
        self.assertEqual(rows[-1][0:2], ["end", totals(described=2)])
        self.assertEqual(rows[-1][-1], "exit 143")

    def test_report_that_cannot_be_opened(self):
        res = self.run_q("-r", self.path("no", "such", "run.txt"), "-d", "DIR", ".")
        self.assertEqual(res.code, 2)
        self.assertIn("Can't open report", res.text)
        self.assertNotIn("PCBoard (R) Quillmar", res.text)  # no command ran

    def test_report_on_standard_error(self):
        _, dir_path = self.area()
        res = self.run_q("-r", "-", "-d", dir_path, self.path("area") + "/")
        self.assertEqual(res.code, 0)
        lines = res.stderr.decode().split("\n")
        self.assertEqual([l.split("\t")[1] for l in lines[:-1]],
                         ["begin", "described", "described", "end"])
        self.assertEqual(lines[-1], "")
        self.assertNotIn("\t", res.text)

    def test_awk_lists_what_needs_attention(self):
        _, dir_path = self.area()
        dir_path = self.dir_file("DIR2", dir_entry("A.ZIP", "1", "03-01-91", "x"),
                                 dir_entry("GONE.ZIP", "1", "03-01-91", "y"))
        self.write("area/BAD.ZIP", b"PK\x03\x04 cut short")
        self.dir_file("DIR3", dir_entry("BAD.ZIP", "1", "03-01-91", "z"))
        self.run_q("-r", "run.txt", "-d", dir_path, self.path("area") + "/")
        self.run_q("-r", "run.txt", "-d", self.path("DIR3"), self.path("area") + "/")
        out = subprocess.run(["awk", "-F\t", '$2~/^(notfound|failed|refused)$/ {print $3}',
                              self.path("run.txt")], stdout=subprocess.PIPE,
                             check=True).stdout.decode()
        self.assertEqual(out, self.path("area", "GONE.ZIP") + "\n" +
                         self.path("area", "BAD.ZIP") + "\n")


if __name__ == "__main__":
    unittest.main()
