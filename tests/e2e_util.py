"""Shared helpers for the whole-program tests: a scratch directory, archives
made with real tools, and runs of the built binary with its text output."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BIN = os.environ.get("QUILLMAR_BIN", os.path.join(ROOT, "build", "quillmar"))
FIXTURES = os.path.join(HERE, "fixtures")
GOLDEN = os.path.join(HERE, "golden")
BEL = b"\x07"

# The rows of the help text as the screen shows them.
HELP_LINES = [
    "Quillmar <<switches>> <<command>> file1 [file|path]",
    "Where <<switches>> are:",
    " -f  file, where file = Text file to put BEFORE all descriptions",
    " -r  file, where file = Report file, one line per archive (- = stderr)",
    "",
    " -e  Put string of following form AFTER all descriptions",
    "       ( n file(s) Oldest: mm/dd/yy Newest: mm/dd/yy )",
    " -k  REMOVE entire comment from Zip file, before processing",
    " -u  UPDATE descriptions that changed    -n  DRY RUN: report all, write nothing",
    "",
    "And <<commands>> are:",
    " -h  Displays this message",
    " -c  Configure Quillmar",
    " -k  File Spec = Erase ANY COMMENT in ZIP File, DO NOT PROCESS!",
    "",
    " -d file path",
    "    file = Full path name for a PCBoard dir file",
    "         path = Full path where files listed above are stored,",
    "",
    " -l file, where file = Full path name for PCBoard Master List File",
    "",
    " -z file file",
    "    file = Zip file to have a description added to",
    "         file = Full path name for PCBoard dir file",
]


def golden_lines(name):
    """The lines of a golden file in tests/golden/: what the program shows,
    one line of the text form a line (the unit tests read the same files)."""
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        return f.read().split("\n")[:-1]


class Result:
    def __init__(self, proc):
        self.code = proc.returncode
        self.raw = proc.stdout  # bytes as written, BEL bytes included
        self.stderr = proc.stderr
        self.text = proc.stdout.replace(BEL, b"").decode("utf-8")
        self.lines = self.text.split("\n")
        self.tone = BEL in proc.stdout


# The local date and time that opens every report line.
REPORT_STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")


class E2ETest(unittest.TestCase):
    """Runs each test in a fresh temporary directory."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillmar-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # Every run of a test keeps its journal in a state directory of the
        # test's own, never in the user's, so that tests run side by side
        # stay apart. Set in the environment, so that runs started outside
        # run_q get it too.
        self.state_home = tempfile.mkdtemp(prefix="quillmar-state-")
        self.addCleanup(shutil.rmtree, self.state_home, True)
        previous = os.environ.get("XDG_STATE_HOME")
        os.environ["XDG_STATE_HOME"] = self.state_home
        self.addCleanup(self._restore_state_home, previous)

    @staticmethod
    def _restore_state_home(previous):
        if previous is None:
            os.environ.pop("XDG_STATE_HOME", None)
        else:
            os.environ["XDG_STATE_HOME"] = previous

    def journal_dir(self):
        return os.path.join(self.state_home, "quillmar")

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def report(self, path="run.txt"):
        """The report's lines as lists of fields, the time stamp checked and
        dropped; bytes that are not UTF-8 kept as surrogates."""
        with open(self.path(path), "rb") as f:
            text = f.read().decode("utf-8", "surrogateescape")
        self.assertTrue(text.endswith("\n"))
        rows = []
        for line in text[:-1].split("\n"):
            fields = line.split("\t")
            self.assertRegex(fields[0], REPORT_STAMP)
            rows.append(fields[1:])
        return rows

    def run_q(self, *args, env=None, stdin=b"", cwd=None, timeout=120):
        full_env = {k: v for k, v in os.environ.items()
                    if not k.startswith("QUILLMAR_DRIVE_")}
        full_env.pop("NO_COLOR", None)
        full_env["TZ"] = full_env.get("TZ", "UTC")
        # No configuration file along PATH unless a test puts one there.
        full_env["PATH"] = "/usr/bin:/bin"
        if env:
            full_env.update(env)
        proc = subprocess.run([BIN, *args], cwd=cwd or self.dir, env=full_env,
                              input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        return Result(proc)

    # Archives -----------------------------------------------------------

    def make_zip(self, name, entries=(("A.TXT", b"alpha\n"),), comment=b"",
                 date=(1991, 3, 1, 12, 0, 0)):
        """An archive made with Python's zipfile."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w") as z:
            for ename, data in entries:
                info = zipfile.ZipInfo(ename, date_time=date)
                z.writestr(info, data)
            z.comment = comment
        return path

    def make_infozip(self, name, files=(("a.txt", b"alpha\n"),), comment=None):
        """An archive made with Info-ZIP zip."""
        path = self.path(name)
        work = tempfile.mkdtemp(dir=self.dir)
        for fname, data in files:
            with open(os.path.join(work, fname), "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-q", "-X", path, *[f for f, _ in files]],
                       cwd=work, check=True)
        if comment is not None:
            subprocess.run(["zip", "-q", "-z", path], input=comment,
                           check=True)
        shutil.rmtree(work)
        return path

    def comment_of(self, path):
        with zipfile.ZipFile(path) as z:
            return z.comment

    def assert_zip_ok(self, path):
        proc = subprocess.run(["unzip", "-tq", path], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode(errors="replace"))
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path


def dir_entry(name, size, date, text):
    """One entry line of a DIR file: name in 13 columns, size in 8, date in 10,
    a blank, then the description."""
    return "%-13s%8s  %-8s %s" % (name, size, date, text)


def dir_more(text):
    """One continuation line: 31 blanks, '|', then the text."""
    return " " * 31 + "|" + text


def master_record(dir_path, files, area="An area", end=1):
    """One 96-byte record of a Master List File: the DIR file's path at 0, the
    files' path at 30, the area's name at 60 (text or bytes; what is not
    given stays zero), and the end byte."""
    rec = bytearray(96)
    for offset, text in ((0, dir_path), (30, files), (60, area)):
        data = text if isinstance(text, bytes) else text.encode("ascii")
        rec[offset:offset + len(data)] = data
    rec[95] = end
    return bytes(rec)


def config_record(e=0, f=0, k=0, t=0, log=0, ad=b"", log_path=b""):
    """The 414 bytes of Quillmar.cfg: the five switches as little-endian
    words from offset 244, then the advertisement's and the log's paths in
    80 bytes each."""
    def word(v):
        return v.to_bytes(2, "little", signed=True)

    def path(p):
        return p + b"\0" * (80 - len(p))

    return (b"\0" * 244 + word(e) + word(f) + word(k) + word(t) + word(log)
            + path(ad) + path(log_path))


def area_state(folder):
    """Every file of the folder: name to bytes and modification time in ns."""
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            out[name] = (f.read(), os.stat(path).st_mtime_ns)
    return out
