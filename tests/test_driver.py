"""Whole-program tests of the command driver, the help and bad-option
screens, the status screen and the exit sequence, read from the text that the
program writes when standard output is not a terminal."""

import re
import unittest

from e2e_util import BIN, HELP_LINES, E2ETest

HELP_SCREEN = [
    # Rows 1 to 5 scroll off the top while the help text is written.
    "", "", "", "", "",
    "",
    "",
] + HELP_LINES

USAGE = ("Usage: Quillmar [-f|-r file|-k|-t|-e|-h|-?] [-c|-k|-l|-d|-z] "
         "[file] [file|Path]")


def place(row, column, text):
    """Writes `text` into the row (a list of characters) from a 1-based
    column."""
    for i, ch in enumerate(text):
        row[column - 1 + i] = ch


def status_screen(cells=("No Ad Specified", "    All Files    ",
                         "Leave Comments", " No Extra Info "),
                  processing=" ", last_error=" ", counts=None):
    """Rows 1 to 12 of the status screen as the text form shows them."""
    counts = counts or {}
    rows = [[" "] * 79 for _ in range(12)]
    rows[1] = list("┌" + "─" * 77 + "┐")
    for r in (2, 3, 4, 6, 8, 9, 10):
        rows[r][0] = rows[r][78] = "│"
    rows[5] = list("├" + "─" * 77 + "┤")
    rows[7] = list("├" + "─" * 77 + "┤")
    for c in (20, 40, 60):
        rows[5][c - 1] = "┬"
        rows[6][c - 1] = "│"
        rows[7][c - 1] = "┴"
    rows[11] = list("└" + "─" * 77 + "┘")
    place(rows[2], 20, "PCBoard (R) Quillmar v1.0a")
    place(rows[8], 3, "Currently Processing:                Bytes added:"
                      "            Total:        ")
    place(rows[9], 3, "Last Error:                          Total Errors:"
                      "           Time:         ")
    place(rows[10], 3, "Files Processed:                     Files Skipped:"
                       "          Not Found:    ")
    place(rows[6], 3, cells[0])
    place(rows[6], 22, cells[1])
    place(rows[6], 44, cells[2])
    place(rows[6], 63, cells[3])
    place(rows[8], 25, processing)
    place(rows[9], 15, last_error)
    place(rows[9], 73, "00:00")

    def number(row, end, value):
        text = str(value)
        place(rows[row], end + 1 - len(text), text)

    number(8, 58, counts.get("added", 0))
    number(8, 77, counts.get("total", 0))
    number(9, 58, counts.get("errors", 0))
    number(10, 23, counts.get("processed", 0))
    number(10, 58, counts.get("skipped", 0))
    number(10, 77, counts.get("notfound", 0))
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
        expected = (status_screen(cells) if cells else status_screen()) + [
            "",
            "Huh?",
            " ".join([BIN, *args]),
            USAGE,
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
