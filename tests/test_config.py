"""Whole-program tests of the configuration: 'quillmar -c' saves the answers
piped into it, and a later 'quillmar -d' in the same directory applies them:
advertisement, removal of old comments, statistics line, today's archives
only, and the error log that every run appends to."""

import os
import time
import unittest

from e2e_util import E2ETest, config_record, dir_entry, golden_lines

PREAMBLE = b"\r\n PCBoard File Description:\r\n\r\n"
STAR_ROW = "*" * 60
DASH_ROW = "-" * 60

SUMMARY_ALL_YES = [
    "[Yes/No] ? What is the desired location of the error log. [Quillmar.log]",
    "'-e' is on by default, '-e' on command line turns it off",
    "'-f' is on by default, '-f' on the command line turns it off",
    "Text file to be added is - BBS_ADD.TXT",
    "'-k' is on by default, '-k' on the command line turns it off.",
    "'-t' is on by default, '-t' on the command line turns it off.",
    "Error Log is Being Kept as: logs\\Quillmar.LOG",
    "",
]


class ConfigDialogTest(E2ETest):
    def test_all_no_saves_zero_bytes_and_shows_the_whole_dialogue(self):
        result = self.run_q("-c", stdin=b"n\nn\nn\nn\nn\n")
        self.assertEqual(result.code, 0)
        self.assertFalse(result.tone)
        self.assertEqual(result.lines, golden_lines("dialogue.txt") + [""])
        with open(self.path("Quillmar.cfg"), "rb") as f:
            self.assertEqual(f.read(), b"\0" * 414)

    def test_answers_are_saved_as_the_record(self):
        result = self.run_q("-c", stdin=b"yes YES BBS_ADD.TXT y Y y logs\\x.txt\n")
        self.assertEqual(result.code, 0)
        self.assertEqual(result.lines[-len(SUMMARY_ALL_YES):], SUMMARY_ALL_YES)
        with open(self.path("Quillmar.cfg"), "rb") as f:
            self.assertEqual(f.read(), config_record(1, 1, 1, 1, 1, b"BBS_ADD.TXT",
                                                     b"logs\\Quillmar.LOG"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["Quillmar.cfg"])

    def test_input_ending_early_keeps_the_old_configuration(self):
        old = config_record(k=1)
        self.write("Quillmar.cfg", old)
        result = self.run_q("-c", stdin=b"y n y\n")
        self.assertEqual(result.code, 0)
        # On a row of its own, below the question it left unanswered.
        self.assertEqual(result.lines[-4:], ["[Yes/No] ?", "Input ended: Quillmar.cfg not saved",
                                             "Error Log is NOT Being Kept", ""])
        with open(self.path("Quillmar.cfg"), "rb") as f:
            self.assertEqual(f.read(), old)
        self.assertEqual(sorted(os.listdir(self.dir)), ["Quillmar.cfg"])

    def test_too_long_path_keeps_the_old_configuration(self):
        old = config_record(e=1)
        self.write("Quillmar.cfg", old)
        result = self.run_q("-c", stdin=b"n y " + b"a" * 80 + b" n n n\n")
        self.assertIn("Path over 79 chars: Quillmar.cfg not saved",
                      result.text)
        with open(self.path("Quillmar.cfg"), "rb") as f:
            self.assertEqual(f.read(), old)


class ConfiguredRunTest(E2ETest):
    def setUp(self):
        super().setUp()
        self.write("BBS_ADD.TXT", b"Call our BBS\n")
        os.makedirs(self.path("logs"))
        configure = self.run_q("-c", stdin=b"y\ny BBS_ADD.TXT\ny\ny\ny logs\\\n")
        self.assertEqual(configure.code, 0)
        self.make_zip("NEW.ZIP", comment=b"old comment")
        self.make_zip("OLD.ZIP", comment=b"old comment")
        # OLD.ZIP was last changed long ago, NEW.ZIP today.
        long_ago = time.mktime((2020, 1, 15, 12, 0, 0, 0, 0, -1))
        os.utime(self.path("OLD.ZIP"), (long_ago, long_ago))
        self.write("DIR5", ("\r\n".join([
            dir_entry("NEW.ZIP", "1234", "03-01-91", "Fresh upload"),
            dir_entry("OLD.ZIP", "999", "01-15-20", "Old upload"),
        ]) + "\r\n").encode())

    def log_lines(self):
        with open(self.path("logs", "Quillmar.LOG"), "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        return data.decode().split("\r\n")[:-1]

    def check_run_block(self, lines, processed, skipped):
        """One run's part of the log: opening block, switch summary, one line
        per error, closing block."""
        self.assertEqual(lines[0:2], [STAR_ROW, STAR_ROW])
        self.assertRegex(lines[2], r"^Begin Quillmar Error Log --- Date: \d+/\d+/\d{4}$")
        self.assertRegex(lines[3], r"^ {29}Time: \d\d:\d\d$")
        self.assertEqual(lines[4], DASH_ROW)
        self.assertEqual(lines[5:10], [
            "Extra String Is Being Added",
            "Existing Zip Comments are Being killed!",
            "Only Processing Today's Files",
            "Adding ADVERTISEMENT File to Zip Comment",
            "%" * 33,
        ])
        errors = lines[10:-9]
        self.assertEqual(len(errors), skipped)
        for line in errors:
            self.assertRegex(line, r"^Skipping: .*OLD\.ZIP")
        closing = lines[-9:]
        self.assertEqual(closing[0:2], [DASH_ROW, DASH_ROW])
        self.assertRegex(closing[2], r"^Close Quillmar Error Log --- Date: \d+/\d+/\d{4}$")
        self.assertRegex(closing[3], r"^ {29}Time: \d\d:\d\d$")
        self.assertEqual(closing[4], "Files Skipped:               %d" % skipped)
        self.assertEqual(closing[5], "Files Processed:             %d" % processed)
        self.assertEqual(closing[6], "Total Number Of Errors:      %d" % len(errors))
        self.assertRegex(closing[7], r"^Total Number Of Bytes Added: \d+$")
        self.assertEqual(closing[8], STAR_ROW)

    def test_saved_configuration_is_applied_by_a_later_run(self):
        result = self.run_q("-d", "DIR5")
        self.assertEqual(result.code, 0)
        self.assertFalse(result.tone)

        stats = b" ( 1 File(s), Newest: 03/01/91, Oldest: 03/01/91 )\r\n"
        self.assertEqual(self.comment_of(self.path("NEW.ZIP")),
                         b"\r\nCall our BBS\r\n" + PREAMBLE + b"Fresh upload\r\n"
                         + stats + b"\xed")
        self.assert_zip_ok(self.path("NEW.ZIP"))
        # Not today's: left as it was.
        self.assertEqual(self.comment_of(self.path("OLD.ZIP")), b"old comment")

        lines = self.log_lines()
        self.check_run_block(lines, processed=1, skipped=1)

    def test_every_run_appends_to_the_log(self):
        self.run_q("-d", "DIR5")
        first = self.log_lines()
        self.run_q("-d", "DIR5")
        both = self.log_lines()
        self.assertEqual(both[:len(first)], first)
        self.check_run_block(both[len(first):], processed=1, skipped=1)
        # The old comment, marker and all, was removed again before the new one.
        self.assertTrue(self.comment_of(self.path("NEW.ZIP")).startswith(
            b"\r\nCall our BBS\r\n" + PREAMBLE))
        self.assertEqual(self.comment_of(self.path("NEW.ZIP")).count(PREAMBLE), 1)


if __name__ == "__main__":
    unittest.main()
