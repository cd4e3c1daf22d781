"""Whole-program tests of the listing readers: -d over a DIR file, -l over a
master list, -z looking archives up, on real archives made with Python's
zipfile and Info-ZIP zip."""

import importlib.util
import os
import subprocess
import unittest

from e2e_util import E2ETest, ROOT, dir_entry, dir_more, master_record

PREAMBLE = b"\r\n PCBoard File Description:\r\n\r\n"
MARKER = b"\xed"

_spec = importlib.util.spec_from_file_location(
    "make_sample", os.path.join(ROOT, "sample", "make_sample.py"))
make_sample = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(make_sample)


def block(*lines):
    """The block the program appends for a description of these lines."""
    return PREAMBLE + b"\r\n".join(line.encode("ascii") for line in lines) + b"\r\n" + MARKER


def dir_file(*lines, last_break=True):
    text = "\r\n".join(lines) + ("\r\n" if last_break else "")
    return text.encode("ascii") + b"\x1a"


class ListingsTest(E2ETest):

    def assert_described(self, path, old, *lines):
        """The archive's comment is `old` followed by the block for `lines`,
        byte for byte, as zipfile and unzip -z read it; the archive tests good."""
        expected = old + block(*lines)
        self.assertEqual(self.comment_of(path), expected)
        shown = subprocess.run(["unzip", "-z", path], stdout=subprocess.PIPE,
                               check=True).stdout
        self.assertEqual(shown, b"Archive:  " + path.encode() + b"\n"
                         + expected.replace(b"\r\n", b"\n") + b"\n")
        self.assert_zip_ok(path)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def last_error(self, result):
        """The "Last Error" field: row 10, columns 15 to 39."""
        return result.lines[9][14:39].rstrip()

    def counters(self, result):
        """Row 11: files processed, skipped and not found."""
        row = result.lines[10]
        return (row[2:23].split(":")[1].strip(), row[39:58].split(":")[1].strip(),
                row[63:77].split(":")[1].strip())

    # -d -------------------------------------------------------------------

    def test_d_describes_every_archive_zipfile_and_infozip(self):
        py = self.make_zip("AREA/PYZIP.ZIP")
        info = self.make_infozip("AREA/INFOZIP.ZIP")
        old = self.make_infozip("AREA/OLDCMT.ZIP", comment=b"An old comment")
        old_comment = self.comment_of(old)
        self.write("AREA.DIR", dir_file(
            "  Area header",
            "",
            dir_entry("PYZIP.ZIP", "123", "03-01-91", "Made with zipfile"),
            dir_more(" second line"),
            "",
            dir_more(" third line after a blank"),
            dir_entry("infozip.zip", "456", "03-02-91", "Made with Info-ZIP, lower case"),
            dir_entry("OLDCMT.ZIP", "789", "03-03-91", "Had a comment"),
            dir_more(" keeps it in front")))
        stamps = {p: os.stat(p).st_mtime_ns for p in (py, info, old)}
        result = self.run_q("-d", "AREA.DIR", "AREA/")
        self.assertEqual(result.code, 0, result.text)
        self.assert_described(py, b"", "Made with zipfile", " second line",
                              " third line after a blank")
        self.assert_described(info, b"", "Made with Info-ZIP, lower case")
        self.assert_described(old, old_comment, "Had a comment", " keeps it in front")
        for path, stamp in stamps.items():
            self.assertEqual(os.stat(path).st_mtime_ns, stamp, path)
        self.assertEqual(self.counters(result), ("3", "0", "0"))

    def test_d_keeps_modification_time_to_the_nanosecond(self):
        path = self.make_zip("AREA/STAMP.ZIP")
        stamp = 670_000_000_123_456_789  # 1991-03-26, odd seconds and nanoseconds
        os.utime(path, ns=(stamp, stamp))
        self.write("AREA.DIR", dir_file(dir_entry("STAMP.ZIP", "1", "03-26-91", "Stamped")))
        self.run_q("-d", "AREA.DIR", "AREA/")
        self.assert_described(path, b"", "Stamped")
        self.assertEqual(os.stat(path).st_mtime_ns, stamp)

    def test_d_sample_area(self):
        paths = make_sample.make_area("AREA1", self.path("AREA1"))
        sample_dir = os.path.join(ROOT, "sample", "AREA1.DIR")
        result = self.run_q("-d", sample_dir, "AREA1/")
        self.assertEqual(result.code, 0, result.text)
        by_name = {os.path.basename(p): p for p in paths}
        self.assert_described(by_name["ANSIVIEW.ZIP"], b"",
                              "ANSI file viewer with scroll-back",
                              " and search; shows CP437 art as drawn.", " Freeware.")
        self.assert_described(by_name["diskcat.zip"], b"",
                              "Disk catalogue for floppy collections")
        self.assert_described(by_name["QMODEM.ZIP"], b"",
                              "QModem terminal program, with ZModem",
                              " and a host mode for a small BBS.")
        self.assertEqual(self.counters(result), ("3", "0", "0"))

    def test_d_without_path_uses_current_directory(self):
        path = self.make_zip("A.ZIP")
        self.write("HERE.DIR", dir_file(dir_entry("A.ZIP", "1", "03-01-91", "Right here")))
        result = self.run_q("-d", "HERE.DIR")
        self.assertEqual(result.code, 0, result.text)
        self.assert_described(path, b"", "Right here")

    def test_d_last_line_without_line_break_keeps_its_last_character(self):
        a = self.make_zip("AREA/A.ZIP")
        b = self.make_zip("AREA/B.ZIP")
        self.write("AREA.DIR", dir_file(dir_entry("A.ZIP", "1", "03-01-91", "Alpha"),
                                        dir_entry("B.ZIP", "1", "03-01-91", "Bravo"),
                                        last_break=False))
        self.run_q("-d", "AREA.DIR", "AREA/")
        self.assert_described(a, b"", "Alpha")
        self.assert_described(b, b"", "Bravo")

    def test_d_dir_file_that_cannot_be_opened(self):
        path = self.make_zip("AREA/A.ZIP")
        before = self.read(path)
        result = self.run_q("-d", "NOSUCH.DIR", "AREA/")
        self.assertEqual(result.code, 2)
        self.assertEqual(self.last_error(result), "Can't open NOSUCH.DIR", result.text)
        self.assertEqual(self.read(path), before)

    def test_d_archive_listed_but_missing(self):
        a = self.make_zip("AREA/A.ZIP")
        self.write("AREA.DIR", dir_file(dir_entry("A.ZIP", "1", "03-01-91", "Present"),
                                        dir_entry("GONE.ZIP", "1", "03-01-91", "Missing")))
        result = self.run_q("-d", "AREA.DIR", "AREA/")
        self.assert_described(a, b"", "Present")
        self.assertEqual(self.last_error(result), "Can't open GONE.ZIP", result.text)
        self.assertEqual(self.counters(result), ("1", "0", "1"))
        self.assertEqual(sorted(os.listdir(self.path("AREA"))), ["A.ZIP"])

    # -l -------------------------------------------------------------------

    def test_l_sample_master_list_on_mapped_drive(self):
        drive = self.path("c")
        make_sample.make_drive(drive)
        result = self.run_q("-l", os.path.join(ROOT, "sample", "MASTER.LST"),
                            env={"QUILLMAR_DRIVE_C": drive})
        self.assertEqual(result.code, 0, result.text)
        area1 = os.path.join(drive, "SAMPLE", "AREA1")
        area2 = os.path.join(drive, "SAMPLE", "AREA2")
        self.assert_described(os.path.join(area1, "diskcat.zip"), b"",
                              "Disk catalogue for floppy collections")
        self.assert_described(os.path.join(area2, "CHESS.ZIP"), b"",
                              "Chess against the computer, 8 levels")
        self.assert_described(os.path.join(area2, "tetris.zip"), b"",
                              "Falling blocks; keeps a high score list",
                              " of the ten best players.")
        self.assertEqual(self.counters(result), ("5", "0", "0"))

    def test_l_paths_padded_with_blanks_and_lower_case_directories(self):
        drive = self.path("c")
        a = self.make_zip("c/pcb/files/A.ZIP")
        self.write("c/pcb/dir5", dir_file(dir_entry("A.ZIP", "1", "03-01-91", "Padded")))
        self.write("LIST.LST", master_record("C:\\PCB\\DIR5        ", "C:\\PCB\\FILES\\    "))
        result = self.run_q("-l", "LIST.LST", env={"QUILLMAR_DRIVE_C": drive})
        self.assertEqual(result.code, 0, result.text)
        self.assert_described(a, b"", "Padded")

    def test_l_invalid_second_record_ends_the_list(self):
        a = self.make_zip("c/AREA1/A.ZIP")
        b = self.make_zip("c/AREA2/B.ZIP")
        b_before = self.read(b)
        self.write("c/AREA1.DIR", dir_file(dir_entry("A.ZIP", "1", "03-01-91", "First area")))
        self.write("c/AREA2.DIR", dir_file(dir_entry("B.ZIP", "1", "03-01-91", "Never")))
        self.write("LIST.LST", master_record("C:\\AREA1.DIR", "C:\\AREA1\\")
                   + master_record("AREA2.DIR", "C:\\AREA2\\", end=0)
                   + master_record("C:\\AREA2.DIR", "C:\\AREA2\\"))
        result = self.run_q("-l", "LIST.LST", env={"QUILLMAR_DRIVE_C": self.path("c")})
        self.assert_described(a, b"", "First area")
        self.assertEqual(self.read(b), b_before)
        self.assertEqual(self.last_error(result), "Invalid Record, ListFile")

    def test_l_record_whose_dir_file_is_missing_does_not_stop_the_list(self):
        b = self.make_zip("c/AREA2/B.ZIP")
        self.write("c/AREA2.DIR", dir_file(dir_entry("B.ZIP", "1", "03-01-91", "Second area")))
        self.write("LIST.LST", master_record("C:\\NOSUCH.DIR", "C:\\AREA1\\")
                   + master_record("C:\\AREA2.DIR", "C:\\AREA2\\"))
        result = self.run_q("-l", "LIST.LST", env={"QUILLMAR_DRIVE_C": self.path("c")})
        self.assert_described(b, b"", "Second area")
        self.assertEqual(self.last_error(result), "Can't open C:\\NOSUCH.DIR")
        self.assertEqual(result.lines[9][39:58].split(":")[1].strip(), "1")

    def test_l_unmapped_drive_fails_like_a_missing_file(self):
        self.write("LIST.LST", master_record("Q:\\AREA1.DIR", "Q:\\AREA1\\"))
        result = self.run_q("-l", "LIST.LST")
        self.assertEqual(self.last_error(result), "Can't open Q:\\AREA1.DIR", result.text)

    # -z -------------------------------------------------------------------

    def test_z_looks_each_archive_up(self):
        paths = [self.make_zip("AREA/%s.ZIP" % n) for n in ("ARC1", "ARC10", "OTHER")]
        self.write("AREA.DIR", dir_file(
            dir_entry("arc1.zip", "1", "03-01-91", "First ARC1, lower case"),
            dir_more(" its second line"),
            dir_entry("ARC1.ZIP", "1", "03-01-91", "Second ARC1, never used"),
            dir_entry("ARC10.ZIP", "1", "03-01-91", "Ten"),
            last_break=False))
        result = self.run_q("-z", "AREA/*.ZIP", "AREA.DIR")
        self.assertEqual(result.code, 0, result.text)
        self.assert_described(paths[0], b"", "First ARC1, lower case", " its second line")
        self.assert_described(paths[1], b"", "Ten")
        self.assertEqual(self.comment_of(paths[2]), b"")
        self.assertEqual(self.last_error(result), "No Desc.: OTHER.ZIP")
        self.assertEqual(self.counters(result), ("2", "0", "1"))


if __name__ == "__main__":
    unittest.main()
