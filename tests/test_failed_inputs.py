"""Whole-program tests of the inputs of a command that could not be used, as a
run from cron meets them: each has its report line (outcome failed, its path,
the reason), counts in the end line and, unless the report goes there, has a
line on standard error; the exit status tells whether the command could run
at all (2) or went on without it (3). Also the escaping of the report's
fields, the cuts the limits make, and a command line without a command."""

import os
import subprocess
import unittest

from e2e_util import (BIN, E2ETest, HELP_LINES, config_record, dir_entry, dir_more,
                      master_record)

WORDS = ("described", "already", "skipped", "nodesc", "notfound", "failed", "refused")
MISSING = "no such file or directory"


def totals(**counts):
    return " ".join("%s %d" % (w, counts.get(w, 0)) for w in WORDS)


def unescape(field):
    """A report field read back: \\t, \\r, \\n, \\\\ and \\xHH."""
    out = bytearray()
    i = 0
    data = field.encode("utf-8", "surrogateescape")
    while i < len(data):
        c = data[i:i + 1]
        if c != b"\\":
            out += c
            i += 1
            continue
        code = data[i + 1:i + 2]
        if code == b"x":
            out.append(int(data[i + 2:i + 4], 16))
            i += 4
        else:
            out += {b"t": b"\t", b"r": b"\r", b"n": b"\n", b"\\": b"\\"}[code]
            i += 2
    return bytes(out)


class FailedInputTest(E2ETest):

    def dir_file(self, name, *lines):
        return self.write(name, ("\r\n".join(lines) + "\r\n").encode("latin-1"))

    def drive(self):
        return {"QUILLMAR_DRIVE_C": self.path("c")}

    def area(self, *names):
        """Archives in c/FILES and c/DIR1 describing them."""
        for name in names:
            self.make_zip("c/FILES/" + name)
        return self.dir_file("c/DIR1", *[dir_entry(n, "1", "03-01-91", "About " + n)
                                         for n in names])

    def test_inputs_that_could_not_be_used(self):
        """Each reproduction: the report line, the stderr line, the exit
        status."""
        self.area("A.ZIP")
        os.makedirs(self.path("c", "EMPTY"))
        self.write("c/GOOD.LST", master_record("C:\\DIR1", "C:\\FILES\\"))
        self.write("c/NODIR.LST", master_record("C:\\DIR1", "C:\\FILES\\") +
                   master_record("C:\\NODIR", "C:\\FILES\\"))
        # Neither end byte 1 nor drive letters: the list ends at it.
        self.write("c/BADREC.LST", master_record("DIR1", "FILES\\", end=0) +
                   master_record("C:\\DIR1", "C:\\FILES\\"))
        cases = [
            # args, exit status, failed path, message
            (("-l", "C:\\PCB\\NOSUCH.LST"), 2, self.path("c", "PCB", "NOSUCH.LST"),
             "Can't open C:\\PCB\\NOSUCH.LST", MISSING),
            (("-l", "C:\\NODIR.LST"), 3, self.path("c", "NODIR"),
             "Can't open C:\\NODIR", MISSING),
            (("-l", "C:\\BADREC.LST"), 3, self.path("c", "BADREC.LST"),
             "Invalid Record, ListFile",
             "record 1 at byte 0: end byte not 1 and a path without a drive letter; "
             "the list ends here"),
            (("-d", "C:\\NOSUCH.DIR", "C:\\FILES\\"), 2, self.path("c", "NOSUCH.DIR"),
             "Can't open C:\\NOSUCH.DIR", MISSING),
            (("-d", "C:\\EMPTY", "C:\\FILES\\"), 2, self.path("c", "EMPTY"),
             "Can't open C:\\EMPTY", "not a regular file"),
        ]
        for args, code, path, what, reason in cases:
            with self.subTest(args=args):
                res = self.run_q("-r", "run.txt", *args, env=self.drive())
                self.assertEqual(res.code, code)
                rows = self.report()
                failed = [r for r in rows if r[0] == "failed"]
                self.assertEqual(failed, [["failed", path, "0",
                                           (what + "; " + reason).replace("\\", "\\\\")]])
                self.assertEqual(rows[-1][0], "end")
                self.assertIn("failed 1 ", rows[-1][1])
                self.assertEqual(rows[-1][3], "exit %d" % code)
                self.assertEqual(res.stderr.decode(), "quillmar: %s: %s\n" % (what, reason))
                os.remove(self.path("run.txt"))
        # The good list describes its area: nothing failed.
        res = self.run_q("-r", "run.txt", "-l", "C:\\GOOD.LST", env=self.drive())
        self.assertEqual((res.code, res.stderr), (0, b""))

    def test_unmapped_drive_has_its_line(self):
        res = self.run_q("-r", "run.txt", "-l", "C:\\PCB\\NOSUCH.LST")
        self.assertEqual(res.code, 2)
        self.assertEqual(self.report()[1],
                         ["failed", "C:\\\\PCB\\\\NOSUCH.LST", "0",
                          "Can't open C:\\\\PCB\\\\NOSUCH.LST; "
                          "Drive C: not mapped (QUILLMAR_DRIVE_C)"])
        self.assertEqual(res.stderr.decode(), "quillmar: Can't open C:\\PCB\\NOSUCH.LST: "
                                              "Drive C: not mapped (QUILLMAR_DRIVE_C)\n")

    def test_dir_file_of_z_is_said_once(self):
        self.area("A.ZIP", "B.ZIP")
        res = self.run_q("-r", "run.txt", "-z", "C:\\FILES\\*.ZIP", "C:\\NOSUCH.DIR",
                         env=self.drive())
        self.assertEqual(res.code, 2)
        rows = self.report()
        self.assertEqual([r[:2] for r in rows[1:-1]],
                         [["failed", self.path("c", "NOSUCH.DIR")],
                          ["failed", self.path("c", "FILES", "A.ZIP")],
                          ["failed", self.path("c", "FILES", "B.ZIP")]])
        self.assertEqual(rows[-1][1], totals(failed=3))
        self.assertEqual(res.stderr.decode(),
                         "quillmar: Can't open C:\\NOSUCH.DIR: %s\n" % MISSING)

    def test_report_on_standard_error_is_not_said_twice(self):
        res = self.run_q("-r", "-", "-l", "NOSUCH.LST")
        self.assertEqual(res.code, 2)
        lines = res.stderr.decode().split("\n")[:-1]
        self.assertEqual([l.split("\t")[1:] for l in lines[1:]], [
            ["failed", "NOSUCH.LST", "0", "Can't open NOSUCH.LST; " + MISSING],
            ["end", totals(failed=1), "0", "exit 2"]])

    def test_run_that_went_on_without_a_configured_input_exits_3(self):
        """A configured advertisement that is missing, a configuration that
        cannot be read, an error log that cannot be opened: the archives are
        described all the same, the input has its line, the exit is 3."""
        dir_path = self.area("A.ZIP", "B.ZIP")
        cases = [
            ("advertisement", config_record(f=1, ad=b"C:\\NOAD.TXT"), self.path("c", "NOAD.TXT"),
             "Can't open C:\\NOAD.TXT; " + MISSING),
            ("short configuration", b"\0" * 100, "Quillmar.cfg",
             "Cannot read config file Quillmar.cfg; 100 bytes of 414"),
            ("error log", config_record(log=1, log_path=b"C:\\NODIR\\Quillmar.LOG"),
             self.path("c", "NODIR", "Quillmar.LOG"),
             "Can't open error log C:\\NODIR\\Quillmar.LOG; " + MISSING),
        ]
        for label, config, path, message in cases:
            with self.subTest(label):
                for name in ("A.ZIP", "B.ZIP"):
                    self.make_zip("c/FILES/" + name)
                self.write("Quillmar.cfg", config)
                res = self.run_q("-r", "run.txt", "-d", dir_path, "C:\\FILES\\",
                                 env=self.drive())
                self.assertEqual(res.code, 3)
                rows = self.report()
                self.assertIn(["failed", path, "0", message.replace("\\", "\\\\")], rows)
                self.assertEqual([r[0] for r in rows if r[0] == "described"],
                                 ["described", "described"])
                self.assertEqual(rows[-1][1], totals(described=2, failed=1))
                self.assertEqual(rows[-1][3], "exit 3")
                self.assertEqual(len(res.stderr.decode().splitlines()), 1)
                self.assertTrue(res.stderr.decode().startswith("quillmar: "))
                os.remove(self.path("run.txt"))

    def test_cron_recipe_mails_a_line(self):
        """The README's recipe, run as its shell line: what cron would mail
        (standard output and standard error) names the input that failed."""
        self.area("A.ZIP")
        self.write("c/NODIR.LST", master_record("C:\\NODIR", "C:\\FILES\\"))
        recipe = ("rm -f last.report && QUILLMAR_DRIVE_C=%s %s -r last.report -l '%s' "
                  ">/dev/null || awk -F'\\t' '$2 ~ /^(notfound|failed|refused)$/ "
                  "{ print $2, $3, $5 }' last.report")
        cases = [
            ("C:\\NOSUCH.LST", {}, self.path("c", "NOSUCH.LST")),
            ("C:\\NODIR.LST", {}, self.path("c", "NODIR")),
            ("C:\\GOOD.LST", {"ad": b"C:\\NOAD.TXT"}, self.path("c", "NOAD.TXT")),
        ]
        self.write("c/GOOD.LST", master_record("C:\\DIR1", "C:\\FILES\\"))
        for listing, config, named in cases:
            with self.subTest(listing):
                if config:
                    self.write("Quillmar.cfg", config_record(f=1, ad=config["ad"]))
                proc = subprocess.run(
                    ["sh", "-c", recipe % (self.path("c"), BIN, listing)], cwd=self.dir,
                    env={"PATH": "/usr/bin:/bin", "TZ": "UTC",
                         "XDG_STATE_HOME": self.state_home},
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertNotEqual(proc.stderr, b"")
                self.assertIn(named, proc.stdout.decode())
                self.assertIn(named.rsplit("/", 1)[1], proc.stderr.decode())

    def test_names_with_odd_bytes_are_escaped(self):
        """A TAB or ESC in a name, and a lone CR in a master list's DIR path,
        read back from the report as they are."""
        self.make_zip("c/FILES/A.ZIP")
        dir_path = self.dir_file("c/DIR1", dir_entry("A\tB.ZIP", "1", "03-01-91", "tab"),
                                 dir_entry("A\x1bC.ZIP", "1", "03-01-91", "esc"),
                                 dir_entry("A.ZIP", "1", "03-01-91", "ok"))
        res = self.run_q("-r", "run.txt", "-d", dir_path, "C:\\FILES\\", env=self.drive())
        self.assertEqual(res.code, 3)
        rows = self.report()
        self.assertEqual([r[:2] for r in rows[1:4]],
                         [["notfound", self.path("c", "FILES", "A\\tB.ZIP")],
                          ["notfound", self.path("c", "FILES", "A\\x1BC.ZIP")],
                          ["described", self.path("c", "FILES", "A.ZIP")]])
        self.assertEqual(unescape(rows[1][1]), self.path("c", "FILES", "A\tB.ZIP").encode())
        self.assertEqual(rows[1][3], "Can't open A\\tB.ZIP")

        self.write("c/CR.LST", master_record(b"C:\\DIR\r1", "C:\\FILES\\"))
        os.remove(self.path("run.txt"))
        res = self.run_q("-r", "run.txt", "-l", "C:\\CR.LST", env=self.drive())
        self.assertEqual(res.code, 3)
        rows = self.report()
        self.assertEqual(rows[1][:2], ["failed", self.path("c") + "/DIR\\r1"])
        self.assertEqual(unescape(rows[1][1]), (self.path("c") + "/DIR\r1").encode())
        self.assertEqual(rows[2][1], totals(failed=1))
        self.assertEqual(res.stderr.decode(), "quillmar: Can't open C:\\DIR\\r1: %s\n" % MISSING)

    def test_cuts_are_noted(self):
        """A piece past 48 characters, a description past 1023 characters and
        an advertisement past 4096 bytes: each archive's line says so."""
        for name in ("LONG.ZIP", "WIDE.ZIP", "SHORT.ZIP"):
            self.make_zip("c/FILES/" + name)
        long_lines = [dir_entry("LONG.ZIP", "1", "03-01-91", "x" * 40)]
        long_lines += [dir_more(" " + "y" * 46) for _ in range(25)]
        dir_path = self.dir_file("c/DIR1", *long_lines,
                                 dir_entry("WIDE.ZIP", "1", "03-01-91", "w" * 60),
                                 dir_more(" " + "v" * 50),
                                 dir_entry("SHORT.ZIP", "1", "03-01-91", "short"))
        res = self.run_q("-r", "run.txt", "-d", dir_path, "C:\\FILES\\", env=self.drive())
        self.assertEqual(res.code, 0)
        rows = self.report()
        self.assertEqual(rows[1][0], "described")
        self.assertEqual(rows[1][3], "description cut at 1023 characters")
        self.assertEqual(rows[2][3], "2 description pieces cut at 48 characters")
        self.assertEqual(rows[3][3], "")
        self.assert_zip_ok(self.path("c", "FILES", "LONG.ZIP"))
        # An update that writes the text anew says its cuts as well.
        self.dir_file("c/DIR1", dir_entry("WIDE.ZIP", "1", "03-01-91", "u" * 60))
        os.remove(self.path("run.txt"))
        res = self.run_q("-r", "run.txt", "-u", "-d", dir_path, "C:\\FILES\\", env=self.drive())
        self.assertEqual(res.code, 0)
        self.assertEqual(self.report()[1][::3], ["updated", "description piece cut at 48 characters"])

        for name in ("LONG.ZIP", "WIDE.ZIP", "SHORT.ZIP"):
            self.make_zip("c/FILES/" + name)
        self.write("AD.TXT", b"a" * 5000)
        self.dir_file("c/DIR2", dir_entry("SHORT.ZIP", "1", "03-01-91", "short"))
        os.remove(self.path("run.txt"))
        res = self.run_q("-r", "run.txt", "-f", "AD.TXT", "-d", self.path("c", "DIR2"),
                         "C:\\FILES\\", env=self.drive())
        self.assertEqual(res.code, 0)
        self.assertEqual(self.report()[1][3], "advertisement cut at 4096 bytes")
        # An advertisement that fits is no cut.
        self.make_zip("c/FILES/SHORT.ZIP")
        self.write("AD.TXT", b"a" * 4000)
        os.remove(self.path("run.txt"))
        self.run_q("-r", "run.txt", "-f", "AD.TXT", "-d", self.path("c", "DIR2"),
                   "C:\\FILES\\", env=self.drive())
        self.assertEqual(self.report()[1][3], "")


class NoCommandTest(E2ETest):

    def test_misplaced_switch_is_no_success(self):
        """A command line with arguments but no command shows the help screen
        and exits 1; the program alone, -h and -? exit 0."""
        cases = [
            (("-k", "-r", "-", "C:\\FILES\\UTIL\\*.ZIP"), 1),
            (("-e",), 1),
            (("-t", "-e"), 1),
            ((), 0),
            (("-h",), 0),
            (("-?",), 0),
        ]
        for args, code in cases:
            with self.subTest(args=args):
                res = self.run_q(*args)
                self.assertEqual(res.code, code)
                self.assertEqual(res.lines[-2], HELP_LINES[-1])
                self.assertFalse(res.tone)


if __name__ == "__main__":
    unittest.main()
