"""Whole-program tests of interrupted and overlapping runs: a kill at every
system call that changes a file, followed by a rerun; two runs of any two
commands side by side over the same area; a stop signal in the middle of a
run. The area must end byte for byte, and every time stamp to the
nanosecond, as uninterrupted runs one after the other leave it."""

import concurrent.futures
import itertools
import os
import re
import shutil
import signal
import subprocess
import time
import unittest
import zipfile

from e2e_util import BIN, E2ETest, area_state, dir_entry, dir_more

STRACE = shutil.which("strace")
# The calls by which the program changes a file.
# (openat is added for the calls that create a file; flock for the
# journal's lock before it is linked in.)
CHANGING_CALLS = ("pwrite64", "write", "ftruncate", "utimensat", "rename", "renameat",
                  "mkdir", "unlink", "unlinkat", "linkat", "fchmod", "fallocate", "flock")
OVERLAP_ARCHIVES = 300
OVERLAP_ROUNDS = 3
# Killed runs (each with its rerun) side by side over one state directory.
KILLS_AT_ONCE = 4


def commands(area):
    """The commands under test, by name, for the area folder."""
    dir_file = os.path.join(area, "DIR1")
    ad = os.path.join(area, "AD.TXT")
    where = area + "/"
    return {
        "-d": ["-d", dir_file, where],
        "-e -f -d": ["-e", "-f", ad, "-d", dir_file, where],
        "-k -d": ["-k", "-d", dir_file, where],
        "-z": ["-z", os.path.join(area, "*.ZIP"), dir_file],
        "-k": ["-k", os.path.join(area, "*.ZIP")],
    }


class JournalTest(E2ETest):
    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMAR_")}
        env.pop("NO_COLOR", None)
        env["PATH"] = "/usr/bin:/bin"
        env["TZ"] = "UTC"
        return env

    def make_area(self, folder, count, reverse_dir=False):
        """`count` archives with time stamps to the nanosecond, old comments
        on some (one of 720 bytes), a DIR file and an advertisement."""
        os.makedirs(folder)
        lines = []
        for i in range(count):
            name = "F%05d.ZIP" % i
            path = os.path.join(folder, name)
            comment = [b"", b"c" * 720, b"an older comment %d" % i][i % 3]
            with zipfile.ZipFile(path, "w") as z:
                for j in range(1 + i % 3):
                    info = zipfile.ZipInfo("E%d.TXT" % j,
                                           date_time=(1990 + j, 1 + i % 12, 1 + j, 0, 0, 0))
                    z.writestr(info, b"entry %d of %d\n" % (j, i) * (1 + i % 5))
                z.comment = comment
            stamp = 803219696 * 10**9 + 123456789 + i
            os.utime(path, ns=(stamp, stamp))
            entry = [dir_entry(name, "1234", "03-01-91", "Archive number %d" % i)]
            entry += [dir_more(" continuation %d of %d" % (k, i)) for k in range(i % 2)]
            lines.append(entry)
        if reverse_dir:
            lines.reverse()
        with open(os.path.join(folder, "DIR1"), "w", newline="") as f:
            f.write("\r\n".join(itertools.chain(*lines)) + "\r\n")
        with open(os.path.join(folder, "AD.TXT"), "wb") as f:
            f.write(b"Call the Quillmar BBS\r\n")

    def area_and_expected(self, count, command):
        """A fresh area of `count` archives (folder "area", copied from
        "pristine") and the state that `command` leaves it in uninterrupted."""
        pristine = self.path("pristine")
        self.make_area(pristine, count)
        reference = self.path("reference")
        shutil.copytree(pristine, reference)
        self.run_cmd(commands(reference)[command])
        area = self.path("area")
        shutil.copytree(pristine, area)
        return area, area_state(reference)

    def run_cmd(self, args, prefix=(), check=True):
        env = self.env()
        if prefix:
            # The leak check of a sanitizer build cannot run under ptrace.
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        proc = subprocess.run([*prefix, BIN, *args], cwd=self.dir, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if check:
            self.assertIn(proc.returncode, (0, 3), proc.stderr)
        return proc

    def assert_no_records_left(self):
        """After a run that ended normally, no journal is left behind."""
        left = os.listdir(self.journal_dir()) if os.path.isdir(self.journal_dir()) else []
        self.assertEqual(left, [])

    def assert_archives_ok(self, folder):
        proc = subprocess.run(["unzip", "-tqq", os.path.join(folder, "*.ZIP")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace"))
        for name in os.listdir(folder):
            if name.endswith(".ZIP"):
                with zipfile.ZipFile(os.path.join(folder, name)) as z:
                    self.assertIsNone(z.testzip(), name)


@unittest.skipUnless(STRACE, "strace is not installed")
class KilledRunTest(JournalTest):
    """A kill (SIGKILL, by strace's fault injection) at every call that
    changes a file, then a rerun of the same command: the area is exactly
    that of a run never interrupted."""

    def changing_calls(self, area, args):
        """(call, n) for each call of a run that changes a file: the n-th
        call of that name (an openat only when it creates the file)."""
        log = self.path("calls.log")
        env = self.env()
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        traced = CHANGING_CALLS + ("openat",)
        subprocess.run([STRACE, "-qq", "-o", log, "-e", "trace=" + ",".join(traced),
                        BIN, *args], cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False, timeout=120)
        seen = {}
        calls = []
        with open(log) as f:
            for line in f:
                match = re.match(r"(\w+)\(", line)
                if not match or match.group(1) not in traced:
                    continue
                call = match.group(1)
                seen[call] = seen.get(call, 0) + 1
                if call != "openat" or "O_CREAT" in line or "O_TMPFILE" in line:
                    calls.append((call, seen[call]))
        return calls

    def test_kill_at_every_changing_call_then_rerun(self):
        pristine = self.path("pristine")
        self.make_area(pristine, 3)
        kills = checked = stamps_lost = 0
        for name in commands(pristine):
            with self.subTest(command=name):
                reference = self.path("reference")
                shutil.copytree(pristine, reference)
                self.run_cmd(commands(reference)[name])
                expected = area_state(reference)
                self.assertNotEqual(expected, area_state(pristine))
                probe = self.path("probe")
                shutil.copytree(pristine, probe)
                calls = self.changing_calls(probe, commands(probe)[name])
                shutil.rmtree(probe)
                self.assertGreater(len(calls), 3, calls)
                # Several killed runs and their reruns at once, over one
                # state directory: each rerun may meet the others' journals.
                def kill_and_rerun(case):
                    index, (call, n) = case
                    area = self.path("area%d" % index)
                    shutil.copytree(pristine, area)
                    args = commands(area)[name]
                    inject = "inject=%s:signal=SIGKILL:when=%d" % (call, n)
                    killed = self.run_cmd(args, prefix=(STRACE, "-qq", "-o", os.devnull,
                                                        "-e", inject), check=False)
                    rerun = self.run_cmd(args, check=False)
                    got = area_state(area)
                    shutil.rmtree(area)
                    return call, n, killed.returncode, rerun, got

                with concurrent.futures.ThreadPoolExecutor(KILLS_AT_ONCE) as pool:
                    results = list(pool.map(kill_and_rerun, enumerate(calls)))
                for call, n, killed_code, rerun, got in results:
                    self.assertNotEqual(killed_code, 0, "%s %d" % (call, n))
                    self.assertIn(rerun.returncode, (0, 3), rerun.stderr)
                    kills += 1
                    self.assertEqual(sorted(got), sorted(expected))
                    for file_name, (data, stamp) in expected.items():
                        where = "%s after a kill at %s call %d" % (file_name, call, n)
                        self.assertEqual(got[file_name][0], data, where)
                        if got[file_name][1] != stamp:
                            stamps_lost += 1
                        self.assertEqual(got[file_name][1], stamp, where)
                        checked += file_name.endswith(".ZIP")
                self.assert_no_records_left()
                shutil.rmtree(reference)
        print("\nkilled runs: %d, archives checked: %d, time stamps lost: %d"
              % (kills, checked, stamps_lost))

    def test_killed_put_back_then_rerun(self):
        """The rerun that puts a killed run's archive back is itself killed
        at each of its changing calls; the run after it still ends the area
        as an uninterrupted run does."""
        pristine = self.path("pristine")
        self.make_area(pristine, 3)
        name = "-k -d"
        reference = self.path("reference")
        shutil.copytree(pristine, reference)
        self.run_cmd(commands(reference)[name])
        expected = area_state(reference)
        kills = 0
        # The first run dies with the second archive (the one with the old
        # comment of 720 bytes) half rewritten: its one write made, the rest of
        # the old comment not yet cut; or cut, its time stamp not yet back.
        for first in (("ftruncate", 1), ("utimensat", 2)):
            with self.subTest(first=first):
                def killed_first(area):
                    shutil.copytree(pristine, area)
                    inject = "inject=%s:signal=SIGKILL:when=%d" % first
                    proc = self.run_cmd(commands(area)[name], check=False,
                                        prefix=(STRACE, "-qq", "-o", os.devnull, "-e", inject))
                    self.assertEqual(proc.returncode, -signal.SIGKILL)

                probe = self.path("probe")
                killed_first(probe)
                self.assertNotEqual(area_state(probe), expected)
                calls = self.changing_calls(probe, commands(probe)[name])
                shutil.rmtree(probe)
                self.assertGreater(len(calls), 3, calls)

                def kill_put_back(case):
                    index, (call, n) = case
                    area = self.path("area%d" % index)
                    killed_first(area)
                    inject = "inject=%s:signal=SIGKILL:when=%d" % (call, n)
                    self.run_cmd(commands(area)[name], check=False,
                                 prefix=(STRACE, "-qq", "-o", os.devnull, "-e", inject))
                    last = self.run_cmd(commands(area)[name], check=False)
                    got = area_state(area)
                    shutil.rmtree(area)
                    return call, n, last, got

                # One at a time: each case has a dead run of its own to put back.
                for call, n, last, got in map(kill_put_back, enumerate(calls)):
                    where = "put-back killed at %s call %d" % (call, n)
                    self.assertIn(last.returncode, (0, 3), where)
                    self.assertEqual(got, expected, where)
                    kills += 1
                self.assert_no_records_left()
        print("\nkilled put-backs: %d" % kills)

    def test_interrupted_erase_is_put_back_and_finished(self):
        """The erase killed at its cut: the rerun ends at the length of an
        erase never interrupted, not at the end record's old length."""
        area = self.path("area")
        self.make_area(area, 2)
        archive = os.path.join(area, "F00001.ZIP")  # the 720-byte comment
        reference = self.path("reference")
        shutil.copytree(area, reference)
        self.run_cmd(["-k", os.path.join(reference, "F00001.ZIP")])
        killed = self.run_cmd(["-k", archive], check=False,
                              prefix=(STRACE, "-qq", "-o", os.devnull,
                                      "-e", "inject=ftruncate:signal=SIGKILL:when=1"))
        self.assertEqual(killed.returncode, -signal.SIGKILL)
        rerun = self.run_cmd(["-k", archive])
        # The field shows the start of the message; the whole path is longer.
        self.assertIn("Last Error: Rolled back " + area[:20], rerun.stdout.decode())
        self.assertEqual(area_state(area)["F00001.ZIP"], area_state(reference)["F00001.ZIP"])


    def test_kill_while_cp_m_padding_is_cut_then_rerun(self):
        """Archives with bytes after their comment: CP/M padding longer than
        the block (cut) and shorter (written over), and a publisher's tag
        (kept). Killed at every changing call, the rerun leaves them as a run
        never interrupted does."""
        pristine = self.path("pristine")
        os.makedirs(pristine)
        behind = {"PAD.ZIP": b"\x1a" * 300, "NUL.ZIP": b"\0" * 5,
                  "TAG.ZIP": b"_TAF5_ARSENAL_CDROM_"}
        lines = []
        for i, (name, tail) in enumerate(sorted(behind.items())):
            path = os.path.join(pristine, name)
            with zipfile.ZipFile(path, "w") as z:
                z.writestr(zipfile.ZipInfo("A.TXT", date_time=(1991, 3, 1, 0, 0, 0)), b"a\n")
                z.comment = b"old words" if i else b""
            with open(path, "ab") as f:
                f.write(tail)
            stamp = 803219696 * 10**9 + 123456789 + i
            os.utime(path, ns=(stamp, stamp))
            lines.append(dir_entry(name, "1234", "03-01-91", "Archive %s" % name))
        with open(os.path.join(pristine, "DIR1"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        for switches in ((), ("-k",)):
            def args(area):
                return [*switches, "-d", os.path.join(area, "DIR1"), area + "/"]
            reference = self.path("reference")
            shutil.copytree(pristine, reference)
            self.run_cmd(args(reference))
            expected = area_state(reference)
            self.assertLess(len(expected["PAD.ZIP"][0]), len(area_state(pristine)["PAD.ZIP"][0]))
            probe = self.path("probe")
            shutil.copytree(pristine, probe)
            calls = self.changing_calls(probe, args(probe))
            shutil.rmtree(probe)
            self.assertIn("ftruncate", [call for call, _ in calls])
            for call, n in calls:
                where = "%s: kill at %s call %d" % (" ".join(switches), call, n)
                area = self.path("area")
                shutil.copytree(pristine, area)
                killed = self.run_cmd(args(area), check=False,
                                      prefix=(STRACE, "-qq", "-o", os.devnull, "-e",
                                              "inject=%s:signal=SIGKILL:when=%d" % (call, n)))
                self.assertNotEqual(killed.returncode, 0, where)
                self.run_cmd(args(area))
                self.assertEqual(area_state(area), expected, where)
                self.assert_no_records_left()
                shutil.rmtree(area)
            shutil.rmtree(reference)

@unittest.skipUnless(STRACE, "strace is not installed")
class RunDyingBesideTest(JournalTest):
    """A run dies in the middle of an archive while another run waits for
    that archive: the waiting run puts the archive back before it describes
    it, though the archive changed before the waiting run started."""

    def journals(self):
        folder = self.journal_dir()
        return [n for n in os.listdir(folder) if n.endswith(".journal")] \
            if os.path.isdir(folder) else []

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + 20
        while not predicate():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.02)

    def test_waiting_run_puts_back_what_the_dead_run_left(self):
        area, expected = self.area_and_expected(3, "-d")
        env = self.env()
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        # The first run stops (SIGSTOP) after its one write to the first
        # archive (new length and block), its record in the journal and the
        # archive's lock held. (A delay of strace's would hold off the kill,
        # too.)
        dying = subprocess.Popen(
            [STRACE, "-qq", "-o", os.devnull, "-e",
             "inject=pwrite64:signal=SIGSTOP:when=1", BIN, *commands(area)["-k -d"]],
            cwd=self.dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(dying.kill)

        def record_written():
            names = self.journals()
            if len(names) != 1:
                return False
            with open(os.path.join(self.journal_dir(), names[0]), "rb") as f:
                return f.read(4) == b"QJR2"

        self.wait_for(record_written, "the first run wrote no record")
        dying_pid = int(self.journals()[0].split(".")[0])
        time.sleep(0.3)  # the archive's change is well before the second run
        waiting = subprocess.Popen([BIN, *commands(area)["-d"]], cwd=self.dir, env=self.env(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_for(lambda: len(self.journals()) == 2, "the second run kept no journal")
        time.sleep(0.3)  # it waits for the first archive now
        os.kill(dying_pid, signal.SIGKILL)
        dying.wait(timeout=60)
        out, err = waiting.communicate(timeout=60)
        self.assertEqual(waiting.returncode, 0, out.decode(errors="replace"))
        self.assertIn(b"Rolled back", out)
        self.assertNotIn(b"Archive in use", out)
        self.assertEqual(area_state(area), expected)
        self.assertEqual(self.journals(), [])
        self.assert_archives_ok(area)


class OverlappingRunsTest(JournalTest):
    """Two runs of any two of the commands side by side over the same area
    end, archive by archive, as one of the two serial orders leaves it; a
    third run over another area beside them, over the same state directory,
    ends as it does alone."""

    def test_every_pair_side_by_side(self):
        pristine = self.path("pristine")
        self.make_area(pristine, OVERLAP_ARCHIVES, reverse_dir=True)
        originals = {n: s for n, (d, s) in area_state(pristine).items()}
        rounds = checked = 0
        names = list(commands(pristine))
        alone = self.path("alone")
        shutil.copytree(pristine, alone)
        self.run_cmd(commands(alone)["-d"])
        alone_state = area_state(alone)
        shutil.rmtree(alone)
        for first, second in itertools.combinations(names, 2):
            with self.subTest(pair=(first, second)):
                serial = []
                for order in ((first, second), (second, first)):
                    folder = self.path("serial")
                    shutil.copytree(pristine, folder)
                    for name in order:
                        self.run_cmd(commands(folder)[name])
                    self.assert_archives_ok(folder)
                    serial.append(area_state(folder))
                    shutil.rmtree(folder)
                for _ in range(OVERLAP_ROUNDS):
                    area = self.path("area")
                    shutil.copytree(pristine, area)
                    beside = self.path("beside")
                    shutil.copytree(pristine, beside)
                    runs = [commands(area)[first], commands(area)[second],
                            commands(beside)["-d"]]
                    procs = [subprocess.Popen([BIN, *args], cwd=self.dir, env=self.env(),
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                             for args in runs]
                    outputs = [proc.communicate(timeout=120) for proc in procs]
                    for proc, (out, err) in zip(procs, outputs):
                        self.assertIn(proc.returncode, (0, 3), err)
                        self.assertNotIn(b"Archive in use", out)
                    got = area_state(area)
                    for file_name, (data, stamp) in got.items():
                        one_of = (serial[0][file_name][0], serial[1][file_name][0])
                        self.assertIn(data, one_of, "%s after %s beside %s"
                                      % (file_name, first, second))
                        self.assertEqual(stamp, originals[file_name], file_name)
                        checked += file_name.endswith(".ZIP")
                    self.assert_archives_ok(area)
                    self.assertEqual(area_state(beside), alone_state)
                    self.assert_no_records_left()
                    rounds += 1
                    shutil.rmtree(area)
                    shutil.rmtree(beside)
        print("\noverlapping rounds: %d (pairs: %d), archives checked: %d"
              % (rounds, len(list(itertools.combinations(names, 2))), checked))


class JournalTrustTest(JournalTest):
    """A run that cannot keep its journal changes no archive; journals that
    are not the user's own private files are never read or written; a
    damaged one is set aside."""

    def report_lines(self, report):
        with open(report) as f:
            return [line.split("\t") for line in f.read().splitlines()]

    def test_no_journal_no_write(self):
        pristine = self.path("pristine")
        self.make_area(pristine, 3)
        blocked = self.path("blocked")
        with open(blocked, "w") as f:
            f.write("a file where the state directory would be\n")
        open_dir = self.path("open_state")
        os.makedirs(os.path.join(open_dir, "quillmar"))
        os.chmod(os.path.join(open_dir, "quillmar"), 0o777)
        cases = {
            "no HOME": {},
            "relative HOME": {"HOME": "home"},
            "missing HOME": {"HOME": self.path("nonexistent")},
            "no directory to be made": {"XDG_STATE_HOME": blocked},
            "state directory others may write": {"XDG_STATE_HOME": open_dir},
        }
        for case, variables in cases.items():
            with self.subTest(case=case):
                area = self.path("area")
                shutil.copytree(pristine, area)
                env = {k: v for k, v in self.env().items() if k not in ("HOME", "XDG_STATE_HOME")}
                env.update(variables)
                report = self.path("report.txt")
                proc = subprocess.run([BIN, "-r", report, *commands(area)["-d"]], cwd=self.dir,
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      timeout=120)
                self.assertEqual(proc.returncode, 2, proc.stdout.decode(errors="replace"))
                self.assertEqual(area_state(area), area_state(pristine))
                lines = self.report_lines(report)
                archives = [line for line in lines if line[1] not in ("begin", "end")]
                self.assertEqual(len(archives), 3, lines)
                for line in archives:
                    self.assertEqual(line[1], "refused", line)
                    self.assertIn("Can't keep journal: ", line[4])
                self.assertTrue(lines[-1][-1].endswith("exit 2"), lines[-1])
                self.assertFalse(os.path.exists(self.path("nonexistent")))
                self.assertFalse(os.path.exists(self.path("home")))
                os.remove(report)
                shutil.rmtree(area)

    def dead_journal(self, area):
        """A run killed in the middle of the second archive's rewrite (the
        one with the old comment of 720 bytes, kept: its block written behind
        it, its end record not): its journal's path."""
        killed = self.run_cmd(commands(area)["-d"], check=False,
                              prefix=(STRACE, "-qq", "-o", os.devnull,
                                      "-e", "inject=pwrite64:signal=SIGKILL:when=3"))
        self.assertEqual(killed.returncode, -signal.SIGKILL)
        names = os.listdir(self.journal_dir())
        self.assertEqual(len(names), 1)
        return os.path.join(self.journal_dir(), names[0])

    @unittest.skipUnless(STRACE, "strace is not installed")
    def test_journal_not_private_is_never_read_nor_written(self):
        area, expected = self.area_and_expected(2, "-d")
        journal = self.dead_journal(area)
        half_written = area_state(area)["F00001.ZIP"]
        self.assertNotEqual(half_written, area_state(self.path("pristine"))["F00001.ZIP"])
        self.assertNotEqual(half_written, expected["F00001.ZIP"])
        os.chmod(journal, 0o644)
        target = self.path("target.txt")
        with open(target, "wb") as f:
            f.write(b"not a journal\n")
        os.utime(target, ns=(10**18, 10**18))
        os.symlink(target, os.path.join(self.journal_dir(), "link.journal"))
        log = self.configure_log()
        journal_bytes = open(journal, "rb").read()
        # A run over another area: the record is not read, so its archive is
        # not put back.
        other = self.path("other")
        self.make_area(other, 1)
        self.run_cmd(commands(other)["-d"])
        with open(log, "rb") as f:
            said = f.read().decode()
        self.assertNotIn("Rolled back", said)
        self.assertEqual(open(journal, "rb").read(), journal_bytes)
        self.assertIn("Journal not trusted: %s: not a private file of this user (not mode 0600)"
                      % journal, said)
        self.assertIn("link.journal: not a private file of this user (a symbolic link)", said)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"not a journal\n")
        self.assertEqual(os.stat(target).st_mtime_ns, 10**18)
        self.assertEqual(area_state(area)["F00001.ZIP"], half_written)
        os.remove(os.path.join(self.journal_dir(), "link.journal"))
        os.chmod(journal, 0o600)  # the user's own again: put back, then described
        self.run_cmd(commands(area)["-d"])
        self.assertEqual(area_state(area), expected)
        self.assert_no_records_left()

    def configure_log(self):
        """An error log, the messages of the runs' looks at the journals
        included."""
        res = self.run_q("-c", stdin=b"n\nn\nn\nn\ny logs\\\n")
        self.assertEqual(res.code, 0)
        os.makedirs(self.path("logs"))
        return self.path("logs", "Quillmar.LOG")

    def test_damaged_journal_is_named_and_set_aside(self):
        area, expected = self.area_and_expected(2, "-d")
        os.makedirs(self.journal_dir(), mode=0o700, exist_ok=True)
        damaged = os.path.join(self.journal_dir(), "77.journal")
        with open(damaged, "wb") as f:
            f.write(b"QJR2 but nothing after it")
        os.chmod(damaged, 0o600)
        log = self.configure_log()
        self.run_cmd(commands(area)["-d"])
        with open(log, "rb") as f:
            self.assertIn("Damaged journal set aside: %s.damaged" % damaged, f.read().decode())
        self.assertEqual(area_state(area), expected)
        self.assertEqual(os.listdir(self.journal_dir()), ["77.journal.damaged"])
        with open(damaged + ".damaged", "rb") as f:
            self.assertEqual(f.read(), b"QJR2 but nothing after it")


@unittest.skipUnless(STRACE, "strace is not installed")
class StopSignalTest(JournalTest):
    """SIGINT, SIGTERM and SIGHUP (sent by strace at a chosen call) end the
    run after the archive in hand, through the exit sequence: the screen is
    written, the log gets its closing block, the exit code is 128 plus the
    signal's number. A second signal ends the run at once."""

    def configure_log(self):
        # No statistics line, no advertisement, no kill, all files, a log.
        res = self.run_q("-c", stdin=b"n\nn\nn\nn\ny logs\\\n")
        self.assertEqual(res.code, 0)
        os.makedirs(self.path("logs"))
        return self.path("logs", "Quillmar.LOG")

    def test_signal_ends_the_run_through_the_exit_sequence(self):
        log = self.configure_log()
        pristine = self.path("pristine")
        self.make_area(pristine, 6)
        reference = self.path("reference")
        shutil.copytree(pristine, reference)
        self.run_cmd(commands(reference)["-d"])
        expected = area_state(reference)
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                area = self.path("area")
                shutil.rmtree(area, ignore_errors=True)
                shutil.copytree(pristine, area)
                if os.path.exists(log):
                    os.remove(log)
                # One write for an archive without a comment (new length and
                # block), two for one with a comment kept (block, end record;
                # the journal's record is stored, not written): the third is
                # inside the second archive's rewrite.
                inject = "inject=pwrite64:signal=%s:when=3" % signum.name
                proc = self.run_cmd(commands(area)["-d"], check=False,
                                    prefix=(STRACE, "-qq", "-o", os.devnull, "-e", inject))
                self.assertEqual(proc.returncode, 128 + signum, proc.stderr)
                text = proc.stdout.decode()
                self.assertIn("Files Processed:    2", text)
                self.assertIn("Currently Processing: F00001.ZIP", text)
                with open(log, "rb") as f:
                    lines = f.read().decode().split("\r\n")
                self.assertRegex(lines[-8], r"^Close Quillmar Error Log --- Date: ")
                self.assertEqual(lines[-5], "Files Processed:             2")
                # The archive in hand was finished; the rest are untouched.
                got = area_state(area)
                pristine_state = area_state(pristine)
                for name in ("F00000.ZIP", "F00001.ZIP"):
                    self.assertEqual(got[name], expected[name], name)
                for name in ("F00002.ZIP", "F00003.ZIP", "F00004.ZIP", "F00005.ZIP"):
                    self.assertEqual(got[name], pristine_state[name], name)
                self.assert_no_records_left()
                shutil.rmtree(area)

    def test_second_signal_ends_at_once_and_the_journal_covers_it(self):
        area, expected = self.area_and_expected(4, "-k -d")
        # Both inside the second archive's rewrite: SIGTERM at its one write
        # (new length and block over the old comment), SIGINT at the cut of
        # the rest of that comment: a second stop, which ends the run at
        # once. (The first archive had one write and no cut.)
        injects = ("-e", "inject=pwrite64:signal=SIGTERM:when=2",
                   "-e", "inject=ftruncate:signal=SIGINT:when=1")
        proc = self.run_cmd(commands(area)["-k -d"], check=False,
                            prefix=(STRACE, "-qq", "-o", os.devnull, *injects))
        self.assertEqual(proc.returncode, -signal.SIGINT)
        self.assertNotEqual(area_state(area), expected)
        rerun = self.run_cmd(commands(area)["-k -d"])
        self.assertIn(b"Rolled back", rerun.stdout)
        self.assertEqual(area_state(area), expected)
        self.assert_no_records_left()

    def test_the_same_signal_again_at_once_is_the_same_stop(self):
        """timeout(1) sends its signal to the run and then to the run's
        group: the two are one stop, and the run ends through its exit
        sequence after the archive in hand."""
        area, expected = self.area_and_expected(4, "-d")
        pristine_state = area_state(self.path("pristine"))
        report = self.path("report.txt")
        proc = self.run_cmd(["-r", report] + commands(area)["-d"], check=False,
                            prefix=(STRACE, "-qq", "-o", os.devnull,
                                    "-e", "inject=pwrite64:signal=SIGTERM:when=1..2"))
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, proc.stderr)
        got = area_state(area)
        self.assertEqual(got["F00000.ZIP"], expected["F00000.ZIP"])
        for name in ("F00001.ZIP", "F00002.ZIP", "F00003.ZIP"):
            self.assertEqual(got[name], pristine_state[name], name)
        with open(report) as f:
            self.assertRegex(f.read().splitlines()[-1], r"\tend\t.*\texit 143$")
        self.assert_no_records_left()


if __name__ == "__main__":
    unittest.main()
