"""Whole-program tests of the commands that take a file pattern: -z looking
each matching archive up in a DIR file, and the erase-only -k."""

import os
import unittest

from e2e_util import E2ETest, dir_entry

PREAMBLE = b"\r\n PCBoard File Description:\r\n\r\n"


def dir_file(*lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii") + b"\x1a"


class PatternCommandsTest(E2ETest):
    def snapshot(self, *names):
        out = {}
        for name in names:
            path = self.path(name)
            with open(path, "rb") as f:
                out[name] = (f.read(), os.stat(path).st_mtime_ns)
        return out

    def test_z_describes_exactly_the_matching_archives(self):
        for name in ("AREA/ALPHA.ZIP", "AREA/BRAVO.ZIP", "AREA/CHARLIE.ZIP"):
            self.make_zip(name)
        self.make_zip("AREA/delta.zip")  # a lower-case name on disk
        self.write("AREA/NOTES.TXT", b"not an archive")
        self.write("AREA.DIR", dir_file(
            dir_entry("ALPHA.ZIP", "1", "03-01-91", "Alpha"),
            dir_entry("BRAVO.ZIP", "1", "03-01-91", "Bravo"),
            dir_entry("CHARLIE.ZIP", "1", "03-01-91", "Charlie"),
            dir_entry("DELTA.ZIP", "1", "03-01-91", "Delta")))
        untouched = self.snapshot("AREA/CHARLIE.ZIP", "AREA/NOTES.TXT")

        r = self.run_q("-z", "AREA/[A-B]*.ZIP", "AREA.DIR")
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(self.comment_of(self.path("AREA/ALPHA.ZIP")),
                         PREAMBLE + b"Alpha\r\n\xed")
        self.assertEqual(self.comment_of(self.path("AREA/BRAVO.ZIP")),
                         PREAMBLE + b"Bravo\r\n\xed")
        self.assertEqual(self.snapshot("AREA/CHARLIE.ZIP", "AREA/NOTES.TXT"), untouched)
        self.assertIn("Files Processed:    2", r.text)

        # The directory search lists the lower-case archive in upper case, and
        # the look-up opens it whatever its case.
        r = self.run_q("-z", "area/d*.zip", "AREA.DIR")
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(self.comment_of(self.path("AREA/delta.zip")),
                         PREAMBLE + b"Delta\r\n\xed")
        for name in ("ALPHA.ZIP", "BRAVO.ZIP", "delta.zip"):
            self.assert_zip_ok(self.path("AREA", name))

    def test_k_erases_matching_comments_and_nothing_else(self):
        comment = bytes(range(32, 132))  # 100 bytes
        paths = [self.make_zip("AREA/%s.ZIP" % n, comment=comment) for n in ("ONE", "TWO")]
        self.make_infozip("AREA/THREE.ZIP", comment=comment)
        self.make_zip("AREA/KEEP.ARC", comment=comment)
        self.make_zip("OTHER/FOUR.ZIP", comment=comment)
        sizes = {p: os.path.getsize(p) for p in paths}
        mtimes = {p: os.stat(p).st_mtime_ns for p in paths}
        untouched = self.snapshot("AREA/KEEP.ARC", "OTHER/FOUR.ZIP")

        r = self.run_q("-k", "AREA/*.ZIP")
        self.assertEqual(r.code, 0, r.text)
        self.assertFalse(r.tone)
        for p in paths:
            self.assertEqual(os.path.getsize(p), sizes[p] - 100)
            self.assertEqual(os.stat(p).st_mtime_ns, mtimes[p])
            self.assertEqual(self.comment_of(p), b"")
            self.assert_zip_ok(p)
        self.assertEqual(self.comment_of(self.path("AREA/THREE.ZIP")), b"")
        self.assertEqual(self.snapshot("AREA/KEEP.ARC", "OTHER/FOUR.ZIP"), untouched)
        self.assertIn("Total:    -300", r.lines[8])
        self.assertIn("Kill Comments", r.lines[6])

    def test_no_match_reports_no_files_found(self):
        os.makedirs(self.path("AREA"))
        for args in (["-z", "AREA/*.ZIP", "AREA.DIR"], ["-k", "AREA/*.ZIP"],
                     ["-z", "NOSUCH/*.ZIP", "AREA.DIR"], ["-z", "AREA/[A-", "AREA.DIR"]):
            with self.subTest(args=args):
                r = self.run_q(*args)
                self.assertEqual(r.code, 0)
                self.assertEqual(r.lines[9][14:39].rstrip(), "No Files Found.")

    def test_kill_switch_before_z_replaces_old_comments(self):
        path = self.make_zip("AREA/ONE.ZIP", comment=b"an old comment\xed")
        self.write("AREA.DIR", dir_file(dir_entry("ONE.ZIP", "1", "03-01-91", "Fresh")))
        r = self.run_q("-k", "-z", "AREA/*.ZIP", "AREA.DIR")
        self.assertEqual(r.code, 0, r.text)
        self.assertEqual(self.comment_of(path), PREAMBLE + b"Fresh\r\n\xed")
        self.assertIn("Kill Comments", r.lines[6])
        self.assert_zip_ok(path)


if __name__ == "__main__":
    unittest.main()
