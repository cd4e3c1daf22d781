"""Whole-program tests of the command driver, the help and bad-option
screens, the status screen and the exit sequence, read from the text that the
program writes when standard output is not a terminal."""

import re
import unittest

from e2e_util import BIN, HELP_LINES, E2ETest, golden_lines

HELP_SCREEN = [
    # Rows 1 to 5 scroll off the top while the help text is written.
    "", "", "", "", "",
    "",
    "",
] + HELP_LINES

USAGE = ["Usage: Quillmar [-f|-r file|-k|-t|-e|-u|-n|-h|-?] [-c|-k|-l|-d|-z]",
         "                [file] [file|Path]"]


# Where each counter ends: row index (0-based) and last column (1-based).
COUNT_FIELDS = {"added": (8, 58), "total": (8, 77), "errors": (9, 58),
                "processed": (10, 23), "skipped": (10, 58), "notfound": (10, 77)}


def place(row, column, text):
    """Writes `text` into the row (a list of characters) from a 1-based
    column."""
    for i, ch in enumerate(text):
        row[column - 1 + i] = ch


def status_screen(cells=None, last_error=None, counts=None):
    """Rows 1 to 12 of the status screen as the text form shows them: the
    fresh screen of the golden file with the run's own cells and fields."""
    rows = [list(line.ljust(79)) for line in golden_lines("status_screen.txt")]
    for column, cell in zip((3, 22, 44, 63), cells or ()):
        place(rows[6], column, cell)
    if last_error:
        place(rows[9], 15, last_error)

    def number(row, end, value):
        text = str(value)
        place(rows[row], end + 1 - len(text), text)

    for key, value in (counts or {}).items():
        row, end = COUNT_FIELDS[key]
        number(row, end, value)
    return ["".join(r).rstrip() for r in rows]


def normalise_time(lines):
    """The elapsed time may read 00:00 or 00:01."""
    return [re.sub(r"(│.{71})00:0[0-9]", r"\g<1>00:00", line) for line in lines]


class HelpTest(E2ETest):
    def test_no_arguments_shows_help_without_tone(self):
        r = self.run_q()
        self.assertEqual(r.code, 0)
        self.assertFalse(r.tone)
        self.assertEqual(r.text, "\n".join(HELP_SCREEN) + "\n")

    def test_help_letters_and_operands_show_help(self):
        for args in (["-h"], ["-H"], ["-?"], ["x", "-d", "D"], ["--", "-d", "D"]):
            with self.subTest(args=args):
                r = self.run_q(*args)
                self.assertEqual(r.code, 0)
                self.assertFalse(r.tone)
                self.assertEqual(r.text, "\n".join(HELP_SCREEN) + "\n")

    def test_switches_alone_redraw_their_cells_then_help(self):
        r = self.run_q("-e", "-t")
        self.assertEqual(r.code, 0)
        self.assertFalse(r.tone)
        # The cells stand on row 7; the help text that follows scrolls the
        # screen, so row 7 is among the rows written as they scroll off.
        self.assertIn(" " * 21 + "Todays Files Only" + " " * 24 + "Add Extra Info",
                      r.lines)
        self.assertEqual(r.lines[-2], "         file = Full path name for PCBoard dir file")


class BadOptionTest(E2ETest):
    def expect_bad_option(self, args, cells=None):
        r = self.run_q(*args)
        self.assertEqual(r.code, 1)
        self.assertFalse(r.tone)
        expected = status_screen(cells) + [
            "",
            "Huh?",
            " ".join([BIN, *args]),
            *USAGE,
        ]
        self.assertEqual(normalise_time(r.lines[:-1]), expected)
        self.assertEqual(r.lines[-1], "")
        return r

    def test_unknown_letter(self):
        self.expect_bad_option(["-x"])

    def test_echoes_every_argument(self):
        cells = ("No Ad Specified", "    All Files    ", "Leave Comments",
                 "Add Extra Info ")
        self.expect_bad_option(["-e", "-x"], cells)

    def test_command_without_its_argument(self):
        for letter in ("-d", "-l", "-z", "-f"):
            with self.subTest(letter=letter):
                self.expect_bad_option([letter])

    def test_f_twice_with_nothing_behind(self):
        ad = self.write("AD.TXT", b"Call us!\r\n")
        r = self.run_q("-f", ad, "-f")
        self.assertEqual(r.code, 1)
        self.assertIn("Huh?", r.lines)

    def test_z_without_dir_file(self):
        r = self.run_q("-z", "*.ZIP")
        self.assertEqual(r.code, 1)
        self.assertIn("Huh?", r.lines)
        self.assertIn("-z needs a DIR file after the file spec", r.lines[9])


class ProcessingTest(E2ETest):
    def test_missing_configuration_ends_with_tone(self):
        r = self.run_q("-d", "MISSING.DIR", self.dir + "/")
        self.assertEqual(r.code, 2)
        self.assertTrue(r.tone)
        self.assertEqual(r.raw.count(b"\x07"), 1)
        expected = status_screen(last_error="Can't open MISSING.DIR",
                                 counts={"errors": 1})
        self.assertEqual(normalise_time(r.lines[:12]), expected)
        self.assertEqual(r.lines[12:], [""])

    def test_switches_before_command_show_in_cells(self):
        r = self.run_q("-e", "-k", "-t", "-d", "MISSING.DIR")
        cells = ("No Ad Specified", "Todays Files Only", "Kill Comments ",
                 "Add Extra Info ")
        expected = status_screen(cells=cells, last_error="Can't open MISSING.DIR",
                                 counts={"errors": 1})
        self.assertEqual(normalise_time(r.lines[:12]), expected)

    def test_switch_given_twice_is_off(self):
        r = self.run_q("-e", "-e", "-d", "MISSING.DIR")
        self.assertIn(" No Extra Info ", r.lines[6])

    def test_failed_advertisement_ends_run_with_tone(self):
        r = self.run_q("-f", "NOSUCH.TXT", "-d", "MISSING.DIR")
        self.assertEqual(r.code, 2)
        self.assertTrue(r.tone)
        # No command ran: no status screen, only the report in its field.
        self.assertNotIn("PCBoard (R) Quillmar v1.0a", r.text)
        self.assertIn("Can't Open Ad file", r.text)

    def test_erase_only_with_nothing_matching(self):
        r = self.run_q("-k", self.dir + "/*.ZIP")
        self.assertEqual(r.code, 0)
        self.assertFalse(r.tone)
        cells = ("No Ad Specified", "    All Files    ", "Kill Comments ",
                 " No Extra Info ")
        expected = status_screen(cells=cells, last_error="No Files Found.",
                                 counts={"errors": 1})
        self.assertEqual(normalise_time(r.lines[:12]), expected)

    def test_grouped_kill_as_only_argument_is_erase_only(self):
        r = self.run_q("-kt")
        self.assertEqual(r.code, 0)
        self.assertIn("No Files Found.", r.lines[9])



if __name__ == "__main__":
    unittest.main()
