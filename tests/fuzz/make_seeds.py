#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

The seeds are small hand-made inputs that reach the interesting paths of each
target; libFuzzer grows its own corpus from them. Run again after changing
this script; the files are checked in so that ctest replays them."""

import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def make_zip(entries, comment=b"", date=(1991, 3, 1, 12, 0, 0)):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=date), data)
        z.comment = comment
    return out.getvalue()


class _Pipe(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def pipe_zip(entries):
    pipe = _Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_STORED) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(1991, 3, 1, 12, 0, 0)), data)
    return bytes(pipe.data)


def matcher():
    for i, (p, t) in enumerate([
            (b"*.ZIP", b"A.ZIP"), (b"[!A-C]*", b"B1"), (b"[a-\xe9]", b"\xf0"),
            (b"A**", b"A"), (b"[\\]]", b"]"), (b"C:\\ZIPS\\*.ZIP", b"C:\\ZIPS\\FOO.ZIP"),
            (b"[AB-]", b"A"), (b"*?*?[0-9]*", b"X12.ZIP"), (b"*" * 300 + b"A", b"B" * 300)]):
        write("matcher", "seed%d" % i, p + b"\0" + t)


def ad_text():
    write("ad_text", "crlf", b"Call our BBS\r\n300-9600 baud\r\n")
    write("ad_text", "lone_ends", b"\nLF only\nCR only\rLF CR\n\rend\r")
    write("ad_text", "zero_inside", b"before\0after")
    write("ad_text", "too_long", b"\n" * 2100)


def config_record(e=0, f=0, k=0, t=0, log=0, ad=b"", logpath=b""):
    rec = bytearray(414)
    struct.pack_into("<hhhhh", rec, 244, e, f, k, t, log)
    rec[254:254 + len(ad)] = ad
    rec[334:334 + len(logpath)] = logpath
    return bytes(rec)


def config():
    write("config", "all_off", config_record())
    write("config", "all_on", config_record(1, 1, 1, 1, 1, b"AD.TXT", b"/logs/QUILLMAR.LOG"))
    write("config", "ad_missing", config_record(2, -1, 1, 1, 1, b"C:\\PCB\\NOAD.TXT"))
    write("config", "short", config_record(1)[:413])
    write("config", "with_cr", config_record(1, 0, 1, 0, 0, b"A\rB"))


def archive(description, brag, zip_bytes):
    return description + b"\0" + brag + b"\0" + zip_bytes


def archives():
    plain = make_zip([("A.TXT", b"alpha\n"), ("B.TXT", b"beta\n")])
    write("archive", "plain", archive(b"A fine file\n", b"\r\nOur BBS\r\n", plain))
    write("archive", "comment", archive(b"Text\n", b"", make_zip([("A.TXT", b"a")], b"old")))
    write("archive", "marked", archive(b"Text\n", b"", make_zip([("A.TXT", b"a")], b"old\xed")))
    write("archive", "empty_desc", archive(b"", b"", make_zip([])))
    write("archive", "signature", archive(b"holds PK\x05\x06 inside\n", b"", plain))
    write("archive", "not_zip", archive(b"x\n", b"", b"This is no archive at all\r\n"))
    write("archive", "cut", archive(b"x\n", b"", plain[:-30]))
    big = make_zip([("A.TXT", b"a")], b"c" * 65535)
    write("archive", "full_comment", archive(b"x\n", b"", big))
    # A length field that claims more comment bytes than the file holds.
    lying = bytearray(make_zip([("A.TXT", b"a")], b"abc"))
    lying[-5:-3] = struct.pack("<H", 500)
    write("archive", "lying_length", archive(b"x\n", b"", bytes(lying)))
    # Bytes after the comment: CP/M padding, sector bytes in a file of whole
    # 128-byte records, a publisher's tag, and padding after an archive only
    # the reading from the end describes.
    write("archive", "cpm_padding", archive(b"Padded\n", b"", plain + b"\x1a" * 100 + b"\0" * 5))
    sectors = make_zip([("A.TXT", b"a")], b"old")
    sectors += b"\xe5" * (128 - len(sectors) % 128)
    write("archive", "sector_bytes", archive(b"Sectors\n", b"", sectors))
    write("archive", "tag", archive(b"Tagged\n", b"", plain + b"_TAF5_ARSENAL_CDROM_"))
    piped_padded = pipe_zip([("A.TXT", b"alpha\n")]) + b"\x1a" * 20
    write("archive", "pipe_padding", archive(b"Piped\n", b"", piped_padded))
    # Archives only the reading from the end describes.
    piped = pipe_zip([("INNER.ZIP", make_zip([("R.TXT", b"inner\n")])), ("B.TXT", b"x" * 40)])
    write("archive", "nested_pipe", archive(b"Nested\n", b"", piped))
    write("archive", "joined", archive(b"Joined\n", b"", plain + make_zip([("B.TXT", b"b")])))
    write("archive", "prefix", archive(b"Prefix\n", b"", b"MZ\x90\x00stub" + plain))
    forced = io.BytesIO()
    with zipfile.ZipFile(forced, "w") as z:
        with z.open("F.TXT", "w", force_zip64=True) as member:
            member.write(b"forced\n")
    write("archive", "zip64_sizes", archive(b"Forced\n", b"", forced.getvalue()))
    # A ZIP64 end record and its locator, as zipfile writes them for more
    # entries than the classic record counts; here for two entries.
    limit = zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP_FILECOUNT_LIMIT = 1
    try:
        records = make_zip([("A.TXT", b"a"), ("B.TXT", b"b")], b"old")
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = limit
    write("archive", "zip64_records", archive(b"Records\n", b"", records))


def dir_entry(name, text):
    return b"%-13s%8s  %-8s %s" % (name, b"1234", b"03-01-91", text)


def dir_more(text):
    return b" " * 31 + b"|" + text


def dir_files():
    lines = [dir_entry(b"A.ZIP", b"First archive"), dir_more(b" more about it"),
             b"", b"header line", dir_more(b" still A"),
             dir_entry(b"b.zip", b"Second"), dir_entry(b"NOTZIP.ARC", b"skipped"),
             dir_entry(b"MISSING.ZIP", b"gone"), dir_entry(b"X1.ZIP", b"last, no line break")]
    write("dir_file", "area", b"\r\n".join(lines))
    write("dir_file", "lf_only", b"\n".join(lines) + b"\n")
    long_desc = [dir_entry(b"LONGNAME.ZIP", b"D" * 60)] + [dir_more(b"M" * 60)] * 30
    write("dir_file", "overflow", b"\n".join(long_desc) + b"\n")
    write("dir_file", "first_is_more", b"\n".join([dir_more(b" orphan"), lines[0]]))
    write("dir_file", "ctrl_z", b"\n".join(lines[:2]) + b"\n\x1a" + lines[5])
    write("dir_file", "long_line", dir_entry(b"A.ZIP", b"L" * 400) + b"\n")


def master_record(dir_path, files, area=b"Area", end=1):
    rec = bytearray(96)
    rec[0:len(dir_path)] = dir_path
    rec[30:30 + len(files)] = files
    rec[60:60 + len(area)] = area
    rec[95] = end
    return bytes(rec)


def master_lists():
    good = master_record(b"C:\\PCB\\DIR1", b"C:\\FILES\\")
    write("master_list", "two", good + master_record(b"/pcb/dir2", b"/area/"))
    write("master_list", "invalid", good + master_record(b"DIR2", b"FILES", end=0) + good)
    write("master_list", "drive_ok", master_record(b"C:\\DIR3", b"D:\\", end=0))
    write("master_list", "tail95", good + master_record(b"Z:\\X", b"Z:\\", end=7)[:95])
    write("master_list", "full_field", master_record(b"P" * 30, b"Q" * 30, b"S" * 35))


if __name__ == "__main__":
    matcher()
    ad_text()
    config()
    archives()
    dir_files()
    master_lists()
