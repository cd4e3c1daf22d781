"""The program on a terminal: run under tmux in an 80x25 pane, the screen is
read back with its colours and compared with what the PC screen shows."""

import itertools
import os
import shutil
import subprocess
import time
import unittest

from e2e_util import BIN, HELP_LINES, E2ETest, dir_entry, golden_lines

# ANSI colour numbers to PC colours (the PC counts blue, green, cyan, red...).
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
_sockets = itertools.count()



def read_text(path):
    """The file's text, or "" while it does not exist."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Pane:
    """What a tmux pane showed when the program had ended: rows of cells
    (character, PC text colour, PC background; None for the terminal's own
    colour) and the cursor, all 1-based."""

    def __init__(self, captured, cursor):
        self._fg = self._bg = None
        self.rows = [self._parse(line) for line in captured]
        self.cursor = cursor

    def _parse(self, line):
        cells = []
        fg, bg = self._fg, self._bg
        i = 0
        while i < len(line):
            if line.startswith("\x1b[", i):
                end = i + 2
                while not line[end].isalpha():
                    end += 1
                if line[end] == "m":
                    fg, bg = self._sgr(line[i + 2:end], fg, bg)
                i = end + 1
                continue
            cells.append((line[i], fg, bg))
            i += 1
        # tmux carries the colours on from one line to the next.
        self._fg, self._bg = fg, bg
        return cells

    @staticmethod
    def _sgr(params, fg, bg):
        codes = [int(p) if p else 0 for p in params.split(";")]
        it = iter(codes)
        for code in it:
            if code == 0:
                fg = bg = None
            elif 30 <= code <= 37:
                fg = PC_OF_ANSI[code - 30]
            elif 90 <= code <= 97:
                fg = 8 + PC_OF_ANSI[code - 90]
            elif code == 39:
                fg = None
            elif 40 <= code <= 47:
                bg = PC_OF_ANSI[code - 40]
            elif code == 49:
                bg = None
            elif code in (38, 48):
                kind, value = next(it), next(it)
                colour = None
                if kind == 5 and value < 8:
                    colour = PC_OF_ANSI[value]
                elif kind == 5 and value < 16:
                    colour = 8 + PC_OF_ANSI[value - 8]
                if code == 38:
                    fg = colour
                else:
                    bg = colour
        return fg, bg

    def text(self, row):
        if row > len(self.rows):
            return ""
        return "".join(c for c, _, _ in self.rows[row - 1]).rstrip()

    def cell(self, column, row):
        cells = self.rows[row - 1]
        return cells[column - 1] if column <= len(cells) else (" ", None, None)

    def colours(self, column, row, length):
        """The set of (text colour, background) over a run of cells."""
        return {self.cell(column + i, row)[1:] for i in range(length)}


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
@unittest.skipUnless(os.path.exists(BIN), "the program is not built")
class TerminalTest(E2ETest):
    def run_in_pane(self, *args, env=None, prefix=(), after=""):
        """Runs the program in a fresh pane (under `prefix`, a command that
        starts it), then has the shell write `after` behind it."""
        socket = "quillmar-test-%d-%d" % (os.getpid(), next(_sockets))
        tmux = ["tmux", "-L", socket, "-f", "/dev/null"]
        rc_file = self.path("rc")
        settings = {"TZ": "UTC", "PATH": "/usr/bin:/bin", "XDG_STATE_HOME": self.state_home}
        settings.update(env or {})
        # The pane's own TERM stays; NO_COLOR only when a test sets it.
        exports = " ".join("%s='%s'" % item for item in settings.items())
        quoted = " ".join("'%s'" % a for a in [*prefix, BIN, *args])
        command = "cd '%s' && env -u NO_COLOR %s %s; echo $? > '%s'; printf '%s'; sleep 60" % (
            self.dir, exports, quoted, rc_file, after)
        subprocess.run([*tmux, "new-session", "-d", "-x", "80", "-y", "25", command],
                       check=True)
        self.addCleanup(subprocess.run, [*tmux, "kill-server"],
                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not read_text(rc_file).strip():
            self.assertLess(time.monotonic(), deadline, "the program did not end")
            time.sleep(0.1)
        captured = subprocess.run([*tmux, "capture-pane", "-e", "-p"], check=True,
                                  stdout=subprocess.PIPE).stdout.decode("utf-8")
        cursor = subprocess.run([*tmux, "display", "-p", "#{cursor_x} #{cursor_y}"],
                                check=True, stdout=subprocess.PIPE).stdout.split()
        cursor_shown = subprocess.run([*tmux, "display", "-p", "#{cursor_flag}"], check=True,
                                      stdout=subprocess.PIPE).stdout.strip()
        self.cursor_shown = cursor_shown == b"1"
        self.exit_code = int(read_text(rc_file))
        return Pane(captured.split("\n"), (int(cursor[0]) + 1, int(cursor[1]) + 1))

    def test_help_screen(self):
        pane = self.run_in_pane()
        self.assertEqual(self.exit_code, 0)
        # The help fills the screen down to row 25 and scrolls it; the cursor
        # then goes to a fresh line below, which scrolls the pane once more.
        top = next(r for r in range(1, 26) if pane.text(r).startswith("Quillmar <<"))
        self.assertEqual(top, 1)
        self.assertEqual([pane.text(top + i) for i in range(len(HELP_LINES))], HELP_LINES)
        self.assertEqual(pane.cursor, (1, 25))
        # White on black, the bare line feeds leaving empty rows.
        self.assertEqual(pane.colours(1, top, len(HELP_LINES[0])), {(15, 0)})
        self.assertEqual(pane.colours(8, top + 5, 44), {(15, 0)})

    def test_status_screen(self):
        pane = self.run_in_pane("-d", "missing.dir", self.dir)
        self.assertEqual(self.exit_code, 2)
        # The fresh screen but for the last error and the time on row 10.
        golden = golden_lines("status_screen.txt")
        for row in (1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12):
            self.assertEqual(pane.text(row), golden[row - 1], row)
        for row in range(2, 13):
            self.assertEqual(pane.colours(1, row, 1), {(4, 0)}, row)
            self.assertEqual(pane.colours(79, row, 1), {(4, 0)}, row)
        self.assertEqual(pane.text(3)[19:45], "PCBoard (R) Quillmar v1.0a")
        self.assertEqual(pane.colours(20, 3, 26), {(14, 0)})
        self.assertEqual(pane.text(7)[2:17], "No Ad Specified")
        self.assertEqual(pane.colours(3, 7, 15), {(14, 0)})
        self.assertEqual(pane.text(9)[2:23], "Currently Processing:")
        self.assertEqual(pane.colours(3, 9, 21), {(5, 0)})
        self.assertEqual(pane.text(10)[2:13], "Last Error:")
        self.assertNotEqual(pane.text(10)[14:39].strip(), "")  # the missing DIR file
        self.assertEqual(pane.colours(15, 10, 4), {(13, 0)})
        self.assertRegex(pane.text(10)[72:77], r"^00:0\d$")
        self.assertEqual(pane.colours(73, 10, 5), {(13, 0)})
        self.assertEqual(pane.text(11)[22], "0")
        self.assertEqual(pane.colours(23, 11, 1), {(13, 0)})
        self.assertEqual(pane.cursor, (1, 13))  # below the last used row

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_stop_signal_leaves_the_terminal_as_it_found_it(self):
        """Ctrl-C (SIGINT) in the middle of a run: the run ends after the
        archive in hand with 130, and what the shell writes next has the
        terminal's own colours and a visible cursor."""
        lines = []
        for i in range(4):
            self.make_zip("F%d.ZIP" % i)
            lines.append(dir_entry("F%d.ZIP" % i, "1", "03-01-91", "Archive %d" % i))
        with open(self.path("DIR1"), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        # One write per archive without a comment (new length and block):
        # the second is the second archive's.
        inject = "inject=pwrite64:signal=SIGINT:when=2"
        pane = self.run_in_pane("-d", "DIR1", self.dir + "/", after="PROMPT",
                                prefix=("strace", "-qq", "-o", "/dev/null", "-e", inject),
                                env={"ASAN_OPTIONS": "detect_leaks=0"})
        self.assertEqual(self.exit_code, 130)
        row = next(r for r in range(1, 26) if "PROMPT" in pane.text(r))
        column = pane.text(row).index("PROMPT") + 1
        self.assertEqual(pane.colours(column, row, 6), {(None, None)})
        self.assertTrue(self.cursor_shown)
        self.assertTrue(any("Files Processed:    2" in pane.text(r) for r in range(1, 26)))

    def test_no_color(self):
        pane = self.run_in_pane("-d", "missing.dir", self.dir, env={"NO_COLOR": "1"})
        golden = golden_lines("status_screen.txt")
        self.assertEqual(pane.text(2), golden[1])
        self.assertEqual(pane.text(3), golden[2])
        for row in range(1, 14):
            self.assertEqual(pane.colours(1, row, 80), {(None, None)}, row)


if __name__ == "__main__":
    unittest.main()
