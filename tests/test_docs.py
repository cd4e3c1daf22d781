"""Runs every command that the README and the manual page show, in a scratch
directory, and checks that each works as shown. Paths under /srv/bbs, /tmp and
/var/log in the documents are moved under the scratch directory; `quillmar`
and /usr/bin/quillmar are the built binary. The build, install and package
commands are run by CI itself."""

import gzip
import os
import re
import shlex
import subprocess
import sys
import unittest
import zipfile

from e2e_util import BIN, ROOT, E2ETest

SAMPLE = os.path.join(ROOT, "sample")
# Run by CI itself; the benchmark script by its smoke test (bench_smoke).
BUILD_WORDS = ("cmake", "ctest", "cpack", "sudo", "(cd build", "python3 bench/run.py")


def readme_blocks():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    blocks = re.findall(r"```(sh|crontab)\n(.*?)```", text, flags=re.S)
    commands = []
    for kind, body in blocks:
        for line in body.strip().split("\n"):
            if kind == "crontab":
                line = line.split(None, 5)[5]  # drop the five time fields
            if not line.startswith(BUILD_WORDS):
                commands.append(line)
    return commands


def manual_examples():
    with open(os.path.join(ROOT, "doc", "quillmar.1"), encoding="utf-8") as f:
        text = f.read()
    commands = []
    for body in re.findall(r"^\.EX\n(.*?)^\.EE", text, flags=re.S | re.M):
        # roff escapes: \e is a backslash, \- a minus.
        commands.append(body.strip().replace("\\e", "\\").replace("\\-", "-"))
    return commands


class DocumentedCommandsTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.bindir = self.path("bin")
        os.makedirs(self.bindir)
        os.symlink(BIN, os.path.join(self.bindir, "quillmar"))
        # The file base copied from DOS: drive C: in /srv/bbs/c.
        self.srv = self.path("srv", "bbs")
        subprocess.run([sys.executable, os.path.join(SAMPLE, "make_sample.py"),
                        "--drive", os.path.join(self.srv, "c")], check=True)
        os.makedirs(os.path.join(self.srv, "logs"))
        os.makedirs(self.path("tmp"))
        os.makedirs(self.path("var", "log"))
        # The commands run where `sample/` stands, as in a checkout.
        os.symlink(SAMPLE, self.path("sample"))

    def localise(self, command):
        command = command.replace("/usr/bin/quillmar", "quillmar")
        return re.sub(r"(?<![\w/.-])(/srv/bbs|/tmp|/var/log)",
                      lambda m: self.dir + m.group(1), command)

    def sh(self, command):
        env = dict(os.environ, PATH=self.bindir + ":/usr/bin:/bin", TZ="UTC")
        env.pop("QUILLMAR_DRIVE_C", None)
        proc = subprocess.run(["sh", "-c", self.localise(command)], cwd=self.dir, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=120)
        self.assertEqual(proc.returncode, 0,
                         command + "\n" + proc.stdout.decode(errors="replace"))
        return proc.stdout.decode(errors="replace")

    def comment(self, *parts):
        with zipfile.ZipFile(os.path.join(self.dir, *parts)) as z:
            return z.comment

    def test_readme_commands(self):
        commands = readme_blocks()
        self.assertGreaterEqual(len(commands), 6)
        outputs = [self.sh(c) for c in commands]
        joined = "\n".join(outputs)
        self.assertIn("Files Processed:    3", joined)
        self.assertIn("ANSI file viewer with scroll-back", joined)
        # The walk-through lists the lower-case name on disk and shows its comment.
        self.assertIn("\ndiskcat.zip\n", joined)
        self.assertIn("Disk catalogue for floppy collections", joined)
        # The dry run said what the update then did.
        self.assertRegex(joined, r"\tbegin\t[^\n]*-n -u[^\n]*\tdry run: nothing written\n")
        self.assertRegex(joined, r"\tupdated\t[^\t]*/ANSIVIEW.ZIP\t15\t")
        self.assertIn(" Freeware; needs DOS 3.3.", joined)
        # The erase took the comments of the walk-through off again.
        self.assertEqual(self.comment("tmp", "area1", "ANSIVIEW.ZIP"), b"")
        # The nightly run described both areas of the master list.
        for area, name in (("AREA1", "QMODEM.ZIP"), ("AREA2", "CHESS.ZIP")):
            self.assertTrue(self.comment("tmp", "bbs-c", "SAMPLE", area, name)
                            .endswith(b"\xed"))
        with open(self.path("var", "log", "quillmar.txt"), encoding="utf-8") as f:
            self.assertIn("PCBoard (R) Quillmar v1.0a", f.read())

    def test_cron_job_mails_what_needs_attention(self):
        """The README's cron job with a report: silent when every archive was
        described, the failed ones listed from the report when not."""
        jobs = [c for c in readme_blocks() if " -r " in c and "awk" in c]
        self.assertEqual(len(jobs), 1)
        self.assertEqual(self.sh(jobs[0]), "")
        with open(self.path("srv", "bbs", "last.report"), encoding="utf-8") as f:
            rows = [line.split("\t") for line in f.read().splitlines()]
        self.assertEqual([r[1] for r in rows], ["begin"] + ["described"] * 5 + ["end"])
        self.assertEqual(rows[-1][-1], "exit 0")
        # One archive gone: the next night lists it, and only it.
        area2 = os.path.join(self.srv, "c", "SAMPLE", "AREA2")
        os.remove(os.path.join(area2, "CHESS.ZIP"))
        self.assertEqual(self.sh(jobs[0]), "notfound %s Can't open CHESS.ZIP\n"
                         % os.path.join(area2, "CHESS.ZIP"))

    def test_manual_examples(self):
        commands = manual_examples()
        self.assertEqual(len(commands), 6)
        for command in commands:
            self.sh(command)
        area1 = os.path.join(self.srv, "c", "SAMPLE", "AREA1")
        for name in os.listdir(area1):
            self.assertTrue(self.comment(area1, name).endswith(b"\xed"), name)
        for name in os.listdir(os.path.join(self.srv, "c", "SAMPLE", "AREA2")):
            self.assertEqual(self.comment(self.srv, "c", "SAMPLE", "AREA2", name), b"")
        with open(self.path("Quillmar.cfg"), "rb") as f:
            record = f.read()
        self.assertEqual(len(record), 414)
        self.assertEqual(record[244:254], b"\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00")
        log = (self.srv + "/logs/Quillmar.LOG").encode()
        self.assertEqual(record[334:334 + len(log) + 1], log + b"\x00")


def markdown_links(text):
    """The targets of the links and images of a Markdown text."""
    return re.findall(r"\]\(([^)\s]+)\)", text)


class InstalledDocumentsTest(E2ETest):
    """Installs the build into a scratch prefix, as the README says, and reads
    what the installed documents point at."""

    def setUp(self):
        super().setUp()
        build = os.path.dirname(BIN)
        if not os.path.exists(os.path.join(build, "cmake_install.cmake")):
            self.skipTest("no build directory beside " + BIN)
        self.prefix = self.path("prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", self.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.docdir = os.path.join(self.prefix, "share", "doc", "quillmar")

    def test_readme_links_only_installed_files(self):
        with open(os.path.join(self.docdir, "README.md"), encoding="utf-8") as f:
            links = [l for l in markdown_links(f.read()) if "://" not in l]
        self.assertTrue(links)  # the plot, at least
        for link in links:
            self.assertTrue(os.path.isfile(os.path.join(self.docdir, link.split("#")[0])), link)

    def test_demo_without_argument_uses_the_installed_program(self):
        # No quillmar on PATH: the demo must find the installed one itself.
        # (A HOME for the journal: a run without one changes no archive.)
        env = {"PATH": "/usr/bin:/bin", "TMPDIR": self.dir, "TZ": "UTC", "HOME": self.dir}
        proc = subprocess.run([os.path.join(self.docdir, "sample", "demo.sh")], cwd=self.dir,
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=120)
        out = proc.stdout.decode(errors="replace")
        self.assertEqual(proc.returncode, 0, out)
        self.assertIn("== using %s ==" % os.path.join(self.prefix, "bin", "quillmar"), out)
        self.assertIn("Disk catalogue for floppy collections", out)

    def test_compressed_manual_page_and_package_documents(self):
        with gzip.open(os.path.join(self.prefix, "share", "man", "man1", "quillmar.1.gz")) as f:
            self.assertIn(b".SH EXAMPLES", f.read())
        with gzip.open(os.path.join(self.docdir, "changelog.gz")) as f:
            self.assertRegex(f.readline(), rb"^quillmar \(1\.0\) ")
        self.assertTrue(os.path.isfile(os.path.join(self.docdir, "copyright")))


if __name__ == "__main__":
    unittest.main()
