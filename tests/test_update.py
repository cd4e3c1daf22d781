"""Whole-program tests of keeping archives in step with a DIR file that
changes: -u replaces the block this program wrote when it is no longer the
one the run would write, and -n runs any command without writing a byte."""

import os
import re
import shutil
import subprocess
import unittest
import zipfile

from e2e_util import E2ETest, area_state, config_record, dir_entry, dir_more, master_record
from test_journal import STRACE, JournalTest

MARKER = b"\xed"
AD = b"Call the Quillmar BBS at 555-0199\r\n"
# Archive, tool, the comment its author gave it, description lines.
ARCHIVES = [
    ("ALPHA.ZIP", "infozip", b"Alpha 2.1 by J. Author\r\nRegister for $5", ["Alpha utility",
                                                                            " for DOS 3.3"]),
    ("BRAVO.ZIP", "zipfile", b"", ["Bravo game of chess against the machine"]),
    ("CHARLIE.ZIP", "zipfile", b"Other board's note", ["Charlie editor", " with macros"]),
    ("DELTA.ZIP", "infozip", None, ["Delta disk tools"]),
]
# The descriptions after the sysop's edit: one longer, one shorter.
EDITED = {
    "ALPHA.ZIP": ["Alpha utility", " for DOS 3.3 and later, with a manual"],
    "BRAVO.ZIP": ["Bravo chess"],
}
STAMP = 803219696 * 10**9 + 123456789


def report_rows(path):
    with open(path, encoding="utf-8") as f:
        return [line.split("\t") for line in f.read().splitlines()]


def without_time(rows):
    return [row[1:] for row in rows]


def screen(result):
    """The screen's text, the elapsed time made 00:00."""
    return [re.sub(r"(│.{71})\d\d:\d\d", r"\g<1>00:00", line) for line in result.lines]


class AreaTest(E2ETest):
    """An area of archives made by zip and zipfile, some with their author's
    comment, time stamps to the nanosecond, and its DIR file."""

    def setUp(self):
        super().setUp()
        self.area = self.path("area")
        os.makedirs(self.area)
        for i, (name, tool, comment, _) in enumerate(ARCHIVES):
            if tool == "infozip":
                path = self.make_infozip(os.path.join("area", name),
                                         files=(("readme.txt", b"read me %d\n" % i),
                                                ("prog.exe", b"MZ" + bytes(range(200)))),
                                         comment=comment)
            else:
                path = self.make_zip(os.path.join("area", name),
                                     entries=(("A.TXT", b"alpha %d\n" % i),), comment=comment)
            os.utime(path, ns=(STAMP + i, STAMP + i))
        self.write_dir({})
        self.write("AD.TXT", AD)
        self.pristine = area_state(self.area)
        self.authors = {name: self.comment_of(self.archive(name)) for name, *_ in ARCHIVES}

    def write_dir(self, edited):
        lines = []
        for name, _, _, text in ARCHIVES:
            text = edited.get(name, text)
            lines.append(dir_entry(name, "1234", "03-01-91", text[0]))
            lines += [dir_more(t) for t in text[1:]]
        self.write("DIR1", ("\r\n".join(lines) + "\r\n").encode("ascii"))

    def run_d(self, *switches, report=None):
        args = list(switches)
        if report:
            args += ["-r", self.path(report)]
        return self.run_q(*args, "-d", self.path("DIR1"), self.area + "/")

    def archive(self, name):
        return os.path.join(self.area, name)

    def assert_all_ok(self):
        for name, *_ in ARCHIVES:
            self.assert_zip_ok(self.archive(name))


class UpdateTest(AreaTest):
    def check_update_cycle(self, switches):
        first = self.run_d(*switches)
        self.assertEqual(first.code, 0, first.text)
        described = area_state(self.area)
        before = {name: self.comment_of(self.archive(name)) for name, *_ in ARCHIVES}
        self.write_dir(EDITED)

        r = self.run_d("-u", *switches, report="update.txt")
        self.assertEqual(r.code, 0, r.text)
        rows = report_rows(self.path("update.txt"))
        outcomes = {os.path.basename(row[2]): (row[1], int(row[3])) for row in rows[1:-1]}
        after = area_state(self.area)
        for name, *_ in ARCHIVES:
            path = self.archive(name)
            if name in EDITED:
                # The comment from before the first run, then the new block.
                comment = self.comment_of(path)
                author = self.authors[name]
                old_block_at = len(author)
                self.assertEqual(comment[:old_block_at], author)
                self.assertTrue(comment.endswith(MARKER))
                self.assertIn(EDITED[name][-1].encode(), comment)
                self.assertEqual(comment.count(b"PCBoard File Description:"), 1)
                if "-f" in switches:
                    self.assertEqual(comment.count(AD), 1)
                    # The loader puts a line break before it.
                    self.assertEqual(comment.index(AD), old_block_at + 2)
                difference = len(comment) - len(before[name])
                self.assertEqual(outcomes[name], ("updated", difference))
                self.assertEqual(len(after[name][0]) - len(described[name][0]), difference)
            else:
                self.assertEqual(after[name], described[name], name)
                self.assertEqual(outcomes[name], ("already", 0))
            # The time stamp from before the first run, to the nanosecond.
            self.assertEqual(after[name][1], self.pristine[name][1], name)
        self.assertEqual(rows[-1][2], "described 0 already 2 skipped 0 nodesc 0 notfound 0 "
                                      "failed 0 refused 0 updated 2")
        # The shorter description leaves a shorter archive.
        self.assertLess(len(after["BRAVO.ZIP"][0]), len(described["BRAVO.ZIP"][0]))
        self.assertGreater(len(after["ALPHA.ZIP"][0]), len(described["ALPHA.ZIP"][0]))
        self.assert_all_ok()

        again = self.run_d("-u", *switches, report="again.txt")
        self.assertEqual(again.code, 0)
        self.assertEqual(area_state(self.area), after)
        self.assertEqual({row[1] for row in report_rows(self.path("again.txt"))[1:-1]},
                         {"already"})
        return after

    def test_update_replaces_only_changed_blocks(self):
        self.check_update_cycle([])

    def test_update_with_advertisement_keeps_it_once(self):
        self.check_update_cycle(["-f", self.path("AD.TXT")])

    def test_update_with_statistics_line(self):
        self.check_update_cycle(["-e"])

    def test_update_through_z_and_l(self):
        self.run_d()
        self.write_dir(EDITED)
        r = self.run_q("-u", "-r", self.path("z.txt"), "-z", os.path.join(self.area, "*.ZIP"),
                       self.path("DIR1"))
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(sorted(row[1] for row in report_rows(self.path("z.txt"))[1:-1]),
                         ["already", "already", "updated", "updated"])
        self.assertIn(b"Bravo chess\r\n", self.comment_of(self.archive("BRAVO.ZIP")))
        self.write("MASTER.LST", master_record("C:\\DIR1", "C:\\AREA\\"))
        self.write_dir({})
        r = self.run_q("-u", "-r", self.path("l.txt"), "-l", self.path("MASTER.LST"),
                       env={"QUILLMAR_DRIVE_C": self.dir})
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(sorted(row[1] for row in report_rows(self.path("l.txt"))[1:-1]),
                         ["already", "already", "updated", "updated"])
        self.assertIn(b"Bravo game of chess", self.comment_of(self.archive("BRAVO.ZIP")))
        self.assert_all_ok()

    def test_kill_with_update_rewrites_everything(self):
        self.run_d()
        self.write_dir(EDITED)
        r = self.run_d("-k", "-u")
        self.assertEqual(r.code, 0)
        comment = self.comment_of(self.archive("ALPHA.ZIP"))
        self.assertTrue(comment.startswith(b"\r\n PCBoard File Description:"))
        self.assertNotIn(b"Register for $5", comment)

    def test_marked_comment_not_ours_is_left_alone(self):
        foreign = self.make_zip(os.path.join("area", "ECHO.ZIP"),
                                comment=b"Described by another program" + MARKER)
        os.utime(foreign, ns=(STAMP, STAMP))
        appended = self.archive("DELTA.ZIP")
        self.run_d()
        # Something marked appended behind our block.
        with zipfile.ZipFile(appended, "a") as z:
            z.comment = z.comment + b"\r\nAppended by hand" + MARKER
        os.utime(appended, ns=(STAMP, STAMP))
        with open(self.path("DIR1"), "ab") as f:
            f.write((dir_entry("ECHO.ZIP", "1", "03-01-91", "Echo") + "\r\n").encode())
        before = area_state(self.area)
        r = self.run_d("-u", report="rep.txt")
        self.assertEqual(r.code, 3)
        self.assertEqual(area_state(self.area)["ECHO.ZIP"], before["ECHO.ZIP"])
        self.assertEqual(area_state(self.area)["DELTA.ZIP"], before["DELTA.ZIP"])
        rows = {os.path.basename(row[2]): row for row in report_rows(self.path("rep.txt"))[1:-1]}
        self.assertEqual(rows["ECHO.ZIP"][1], "refused")
        self.assertEqual(rows["ECHO.ZIP"][4], "Can't update: no heading of ours in comment")
        self.assertEqual(rows["DELTA.ZIP"][1], "refused")
        self.assertEqual(rows["DELTA.ZIP"][4], "Can't update: bytes after marker in comment")
        self.assertIn("Can't update:", r.text)


class DryRunTest(AreaTest):
    """-n reads and judges as the real run, and writes nothing anywhere."""

    def everything(self):
        """Every file the runs could write: the area, the folder of the
        configuration and the log, the journals."""
        state = {}
        for top in (self.dir, self.state_home):
            for folder, _, files in os.walk(top):
                for name in files:
                    path = os.path.join(folder, name)
                    if "report" in name:
                        continue
                    with open(path, "rb") as f:
                        state[path] = (f.read(), os.stat(path).st_mtime_ns)
        return state

    def compare_dry_and_real(self, run):
        """`run(dry, report)` runs the command; the dry run first."""
        before = self.everything()
        dry = run(True, "dry.report")
        self.assertEqual(self.everything(), before)
        self.assertEqual(os.listdir(os.path.join(self.state_home, "quillmar"))
                         if os.path.isdir(os.path.join(self.state_home, "quillmar")) else [], [])
        real = run(False, "real.report")
        self.assertEqual(dry.code, real.code)
        self.assertEqual(screen(dry), screen(real))
        dry_rows = report_rows(self.path("dry.report"))
        real_rows = report_rows(self.path("real.report"))
        self.assertEqual(dry_rows[0][3:], ["dry run: nothing written"])
        self.assertEqual(len(real_rows[0]), 3)
        self.assertEqual(without_time(dry_rows[1:]), without_time(real_rows[1:]))
        return real_rows

    def test_dry_run_of_every_command(self):
        # A configuration that keeps a log: the dry run writes none.
        self.write("Quillmar.cfg", config_record(log=1, log_path=self.path("Q.LOG").encode()))
        env = {"PATH": self.dir + ":/usr/bin:/bin"}
        dir_file, where = self.path("DIR1"), self.area + "/"
        pattern = os.path.join(self.area, "*.ZIP")
        commands = [
            ["-d", dir_file, where],
            ["-e", "-f", self.path("AD.TXT"), "-z", pattern, dir_file],
            ["-u", "-d", dir_file, where],
            ["-k", "-d", dir_file, where],
            ["-k", pattern],
        ]
        for args in commands:
            with self.subTest(args=args):
                def run(dry, report, args=args):
                    extra = ["-n"] if dry else []
                    return self.run_q(*extra, "-r", self.path(report), *args, env=env)
                self.compare_dry_and_real(run)
                os.remove(self.path("dry.report"))
                os.remove(self.path("real.report"))

    def test_dry_update_reports_updated_and_writes_nothing(self):
        self.run_d()
        self.write_dir(EDITED)

        def run(dry, report):
            return self.run_d(*(["-n", "-u"] if dry else ["-u"]), report=report)
        rows = self.compare_dry_and_real(run)
        self.assertEqual(sorted(row[1] for row in rows[1:-1]),
                         ["already", "already", "updated", "updated"])

    def test_dry_run_of_failures_gives_the_same_exit_status(self):
        os.chmod(self.archive("CHARLIE.ZIP"), 0o444)
        os.remove(self.archive("DELTA.ZIP"))

        def run(dry, report):
            return self.run_d(*(["-n"] if dry else []), report=report)
        rows = self.compare_dry_and_real(run)
        self.assertEqual(rows[-1][-1], "exit 3")


@unittest.skipUnless(STRACE, "strace is not installed")
class KilledUpdateTest(JournalTest):
    """A -u run killed at every call that changes a file, then run again:
    every archive as after one uninterrupted -u run."""

    def test_kill_at_every_changing_call_of_update_then_rerun(self):
        from test_journal import KilledRunTest
        pristine = self.path("pristine")
        self.make_area(pristine, 3)
        dir_file = os.path.join(pristine, "DIR1")
        kills = 0
        for switches in ([], ["-e", "-f", os.path.join(pristine, "AD.TXT")]):
            first = switches + ["-d", dir_file, pristine + "/"]
            self.run_cmd(first)
            with open(dir_file, "rb") as f:
                text = f.read()
            # One description longer, one shorter.
            edited = text.replace(b"Archive number 0", b"Archive number 0, now with more")
            edited = edited.replace(b"Archive number 1", b"Arc 1")
            with open(dir_file, "wb") as f:
                f.write(edited)
            prepared = self.path("prepared")
            shutil.copytree(pristine, prepared)
            update = lambda folder: ["-u", *[a.replace(pristine, folder) for a in first]]
            reference = self.path("reference")
            shutil.copytree(prepared, reference)
            self.run_cmd(update(reference))
            expected = area_state(reference)
            self.assertNotEqual(expected, area_state(prepared))
            probe = self.path("probe")
            shutil.copytree(prepared, probe)
            calls = KilledRunTest.changing_calls(self, probe, update(probe))
            shutil.rmtree(probe)
            self.assertGreater(len(calls), 3, calls)
            for call, n in calls:
                with self.subTest(switches=switches, call=call, n=n):
                    area = self.path("area")
                    shutil.rmtree(area, ignore_errors=True)
                    shutil.copytree(prepared, area)
                    inject = "inject=%s:signal=SIGKILL:when=%d" % (call, n)
                    killed = self.run_cmd(update(area), check=False,
                                          prefix=(STRACE, "-qq", "-o", os.devnull, "-e", inject))
                    self.assertNotEqual(killed.returncode, 0)
                    self.run_cmd(update(area))
                    self.assertEqual(area_state(area), expected)
                    self.assert_no_records_left()
                    self.assert_archives_ok(area)
                    kills += 1
            for folder in (prepared, reference, self.path("area")):
                shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(pristine)
            self.make_area(pristine, 3)
        print("\nkilled -u runs: %d" % kills)


if __name__ == "__main__":
    unittest.main()
