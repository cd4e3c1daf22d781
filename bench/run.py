#!/usr/bin/env python3
"""Quillmar's benchmark suite: one script, every benchmark, every peer.

Each tool describes the same file area (the archives of a DIR file): Quillmar
-d and -z, Info-ZIP `zip -z` and `zipnote -w` fed each description, Python's
zipfile in append mode, and the floor program (bench/floor.cc), the least work
that walking each archive from offset 0 allows. Rounds are interleaved: in each
round every tool gets a fresh copy of the area (the copy is not timed) and one
timed run. The table shows medians, ratios to the floor, peak memory, and
whether each tool kept the archives' time stamps and wrote exactly Quillmar's
bytes.

Benchmarks (--bench, comma-separated; default all):
  b1s  -d over 2,000 archives of 20 small entries   target <= 1.3x floor
  b1l  -d over 300 archives of 1 MiB                 target <= 1.5x floor
  b2   -z over N archives, DIR of N entries          target t(20000) <= 12 t(2000)
  b3   -d on one archive of 60,000 entries          target <= 1.5x floor, < unzip -l
  mem  -d over 100,000 small archives               target per-archive time <= 1.5x b1s
  tty  -d over the b1s area on a pseudo-terminal    target <= 1.10x the text form
  case -d, -z and erase-only -k over 2,000 and 20,000 archives whose names the
       disk holds in upper, lower and mixed case (the DIR file in upper case)
                                                    target lower <= 1.3x upper,
                                                    lower t(20000) <= 12 t(2000)
  cold -d, -z and erase-only -k over 20,000 and 100,000 archives, every file
       of the copy dropped from the page cache before each timed run
                                                    target (20,000) <= 0.5x floor
  lcold -l over a master list of 2,048 areas of 50 archives, cold
                                                    target <= 0.5x floor
  mem6 -z, erase-only -k and -d over one directory of 1,000,000 empty archives
       (-z and -d with -t, so nothing is written; -z with the DIR file of them
       all, and with a short one)                   target -z (short DIR), -k
                                                    peak <= 48 MB, -d <= 8 MiB
  warm -d, -z and erase-only -k beside the floor over 20,000 small archives,
       warm, at least 9 rounds, the copies left alone a few seconds before the
       runs (an area is not rewritten just before a nightly run); -d and the
       floor also without syncs (bench/no_sync.cc preloaded: every fsync,
       fdatasync and syncfs returns at once); then one run of each over 2,000
       archives with its system calls counted (perf stat where it may, else
       strace -c), and of -d, -z and -k over 2,000 and 20,000 archives whose
       names the disk holds in upper and in lower case: the calls between
       the two sizes, per archive between them, are the program's own
                                                    target -d <= 1.15x floor,
                                                    -z, -k <= 1.15x -d; -d <=
                                                    2x -d without syncs;
                                                    system calls per added
                                                    archive: -d <= 7, -z, -k
                                                    <= 8
The floor forces the disk as Quillmar does (a synced journal record per group
of 512 archives, a sync of their file system after the group's rewrites, which
goes on while the next group is walked), so
that every ratio to it measures the program's own work.
Every row also shows the user time per archive; the rows of counted runs show
the system calls per archive.
Every other Quillmar run: peak RSS <= 8 MiB.

Run from anywhere:  python3 bench/run.py            (full, ~15-30 minutes)
                    python3 bench/run.py --quick    (tiny areas, a smoke run)
"""

import argparse
import hashlib
import json
import os
import pickle
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import gen_area  # noqa: E402

PREAMBLE = b"\r\n PCBoard File Description:\r\n\r\n"
MARKER = 0xED
RSS_LIMIT_KIB = 8 * 1024
CONFIG_SIZE = 414
GEN_VERSION = "1"  # bump when gen_area.py changes what it writes

FULL = {"b1s": 2000, "b1l": 300, "b3": 60000, "mem": 100000,
        "b2": [2000, 5000, 10000, 20000], "case": [2000, 20000],
        "cold": [20000, 100000], "lcold": (2048, 50), "mem6": 1000000,
        "warm": 20000, "syscalls": 2000}
QUICK = {"b1s": 20, "b1l": 3, "b3": 500, "mem": 200, "b2": [20, 50, 200],
         "case": [20, 200], "cold": [200], "lcold": (8, 5), "mem6": 500,
         "warm": 20, "syscalls": 20}
WARM_ROUNDS = 9  # at least, for the warm benchmark
WARM_SETTLE = 3.0  # seconds the copies of a round are left alone before its runs
AREA_KIND = {"b1s": "small", "b1l": "large", "b3": "many", "mem": "small",
             "tty": "small", "b2": "zscale"}
MEM6_LIMIT_KIB = 48 * 1000  # 40 bytes per name and the program's own 8 MiB


# The DIR file, read as Quillmar reads it -------------------------------------

def dir_entries(dir_path):
    """(name field, description) per entry, in file order, as the walk of the
    DIR file builds them: pieces of 48 characters at most joined by CR LF."""
    data = open(dir_path, "rb").read()
    data = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    lines = []
    for raw in data.split(b"\n"):
        raw += b"\n"
        while len(raw) > 180:  # fgets hands on a long line in parts
            lines.append(raw[:180])
            raw = raw[180:]
        lines.append(raw)
    if data.endswith(b"\n") or not data:
        lines.pop()  # no line after the last line break
    else:
        lines[-1] = lines[-1][:-1]  # the last line had no line break
    out = []
    for line in lines:
        cont = len(line) > 31 and line[31:32] == b"|" and line[:31] == b" " * 31
        entry = len(line) > 28 and line[25:26] == b"-" and line[28:29] == b"-"
        if not cont and not entry:
            continue
        piece = line[32:32 + 48]
        if out and line[31:32] == b"|":
            name, text = out[-1]
            text = (text[:-1] + b"\r" if text else b"") + b"\n" + piece
            out[-1] = (name, text)
        else:
            out.append((line[:12], piece))
    return out


def block_for(description):
    """The bytes Quillmar appends to an archive comment for a description."""
    text = description[:-1] + b"\r" if description else b""
    return PREAMBLE + text + b"\n" + bytes([MARKER])


def archive_of(name_field):
    return name_field.decode("latin-1").rstrip(" ")


# Areas ------------------------------------------------------------------------

def generated_once(area, make):
    """Runs make() into a new area.dir unless that holds an area of this
    generator's version already; returns the area."""
    stamp = os.path.join(area.dir, "done")
    if os.path.exists(stamp) and open(stamp).read() == GEN_VERSION:
        return area
    shutil.rmtree(area.dir, ignore_errors=True)
    os.makedirs(area.dir)
    t0 = time.time()
    make()
    with open(stamp, "w") as f:
        f.write(GEN_VERSION)
    print("  generated %s in %.1f s" % (area.label, time.time() - t0), flush=True)
    return area


class Area:
    """An area of one kind; `case` says how the disk spells the names that
    the DIR file lists in upper case."""

    def __init__(self, workdir, kind, n, case="upper"):
        self.kind, self.n, self.case = kind, n, case
        self.label = "%s-%d" % (kind, n) if case == "upper" else "%s-%s-%d" % (kind, case, n)
        self.dir = os.path.join(workdir, "pristine", self.label)
        self.archives = os.path.join(self.dir, "AREA")
        self.dir_file = os.path.join(self.dir, "AREA.DIR")
        self.prep = os.path.join(self.dir, "prep")
        self.copied = [self.archives, self.dir_file]

    def ensure(self):
        def make():
            gen_area.make_area(self.kind, self.n, self.archives, case=self.case)
            self._prepare_peers()
        return generated_once(self, make)

    def _prepare_peers(self):
        """The descriptions in DIR order, made once and never timed."""
        os.makedirs(self.prep)
        blocks = [(gen_area.disk_name(archive_of(name_field), self.case), block_for(description))
                  for name_field, description in dir_entries(self.dir_file)]
        with open(os.path.join(self.prep, "blocks.pickle"), "wb") as f:
            pickle.dump(blocks, f)
        with open(os.path.join(self.prep, "order.txt"), "w") as f:
            f.write("\n".join(name for name, _ in blocks))

    def ensure_peer_inputs(self):
        """Inputs of the Info-ZIP peers: zip -z reads the comment as text
        lines (it writes CR LF for each LF), zipnote -w a notes file that
        names every entry. Made once, never timed."""
        import zipfile
        stamp = os.path.join(self.prep, "peers-done")
        if os.path.exists(stamp):
            return
        for sub in ("zipz", "zipnote"):
            os.makedirs(os.path.join(self.prep, sub), exist_ok=True)
        with open(os.path.join(self.prep, "blocks.pickle"), "rb") as f:
            blocks = pickle.load(f)
        for name, block in blocks:
            as_text = block.replace(b"\r\n", b"\n")
            with open(os.path.join(self.prep, "zipz", name), "wb") as f:
                f.write(as_text)
            with zipfile.ZipFile(os.path.join(self.archives, name)) as z:
                names = z.namelist()
            with open(os.path.join(self.prep, "zipnote", name), "wb") as f:
                for entry in names:
                    f.write(b"@ %s\n@ (comment above this line)\n" % entry.encode())
                f.write(b"@ (zip file comment below this line)\n" + as_text)
        open(stamp, "w").close()

    def order(self):
        return open(os.path.join(self.prep, "order.txt")).read().split("\n")


class MasterArea:
    """A master list of `areas` areas of n small archives: L/MASTER.LST, the
    DIR files L/A0000.DIR... and the areas L/A0000/..."""

    def __init__(self, workdir, areas, n):
        self.areas, self.n = areas, n
        self.label = "master-%dx%d" % (areas, n)
        self.dir = os.path.join(workdir, "pristine", self.label)
        self.copied = [os.path.join(self.dir, "L")]
        self.master = "L/MASTER.LST"
        self.floor_args = []
        for a in range(areas):
            self.floor_args += ["L/A%04d.DIR" % a, "L/A%04d/" % a]

    def ensure(self):
        return generated_once(self, lambda: gen_area.make_master(self.areas, self.n, self.copied[0]))


def fresh_copy(area, workdir, tool):
    """A copy of the area for one run: the archives (time stamps kept), the
    DIR file and a configuration with every switch off, so that no tone
    sounds and no log is written."""
    run_dir = os.path.join(workdir, "run", tool)
    if os.path.exists(run_dir):
        subprocess.run(["rm", "-rf", run_dir], check=True)
    os.makedirs(run_dir)
    subprocess.run(["cp", "-a"] + area.copied + [run_dir], check=True)
    with open(os.path.join(run_dir, "Quillmar.cfg"), "wb") as f:
        f.write(b"\0" * CONFIG_SIZE)
    os.sync()  # the copy's write-back must not land in the timed run
    return run_dir


# Tools ------------------------------------------------------------------------

def tool_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUILLMAR_DRIVE_")}
    env.pop("NO_COLOR", None)
    # TZ is left as the caller has it: unset, the C library looks at
    # /etc/localtime for each conversion of a time stamp, as on most hosts.
    env["TERM"] = "dumb"
    return env


class Run:
    def __init__(self, seconds, rss_kib, ok, note="", user=None, syscalls=None):
        self.seconds, self.rss_kib, self.ok, self.note = seconds, rss_kib, ok, note
        self.user = user  # user CPU seconds of the tool's processes
        self.syscalls = syscalls  # system calls, under strace -c only


TIME = "/usr/bin/time"  # GNU time: %M is the peak RSS of the process it runs


STRACE = shutil.which("strace")
PERF = shutil.which("perf")


def call_counter():
    """How system calls are counted: "perf" (perf stat on the syscall
    tracepoint) where it may, for it leaves the program's timing alone; else
    "strace" (-c -f), which slows every call enough that a slow-read
    heuristic may take a warm cache for a cold one; None without either."""
    if PERF and subprocess.call([PERF, "stat", "-e", "raw_syscalls:sys_enter", "-x,", "-o",
                                 os.devnull, "true"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL) == 0:
        return "perf"
    return "strace" if STRACE else None


def spawn(argv, cwd, stdin=None, stdout=None, rss=False, count_calls=None, env=None):
    """Runs one process; returns (exit code, peak RSS in KiB or None, user
    CPU seconds, system calls or None).

    The peak RSS comes from GNU time, which forks the tool from a small
    process: a child that Python itself starts inherits Python's high-water
    mark across exec, so wait4() cannot give it. count_calls ("perf" or
    "strace", see call_counter) counts the system calls of every thread."""
    rss_file = calls_file = None
    if rss:
        rss_file = os.path.join(cwd, ".rss")
        argv = [TIME, "-f", "%M", "-o", rss_file] + argv
    if count_calls:
        calls_file = os.path.join(cwd, ".calls")
        argv = ([PERF, "stat", "-e", "raw_syscalls:sys_enter", "-x,", "-o", calls_file]
                if count_calls == "perf" else [STRACE, "-f", "-c", "-o", calls_file]) + argv
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as fin, \
            open(stdout or os.devnull, "ab") as fout:
        proc = subprocess.Popen(argv, cwd=cwd, stdin=fin, stdout=fout,
                                stderr=subprocess.STDOUT, env=env or tool_env())
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = code = os.waitstatus_to_exitcode(status)
    peak = calls = None
    if rss_file:
        with open(rss_file) as f:
            peak = int(f.read().split()[-1])
        os.unlink(rss_file)
    if calls_file:
        calls = calls_total(calls_file)
        os.unlink(calls_file)
    return code, peak, usage.ru_utime, calls


def calls_total(path):
    """The count of a perf stat -x, file, or the total of the calls column of
    a strace -c summary."""
    for line in open(path):
        if "raw_syscalls:sys_enter" in line:
            return int(line.split(",")[0])
        fields = line.split()
        if fields and fields[-1] == "total":
            return int(fields[3])
    return None


RSS_SAMPLE = 50  # archives of a per-archive peer that the memory pass runs


def run_tool(tool, area, run_dir, opts, rss=False, count_calls=None):
    """One run of a tool over the copy of the area in run_dir. With rss, the
    run is the memory pass: each process under GNU time, a per-archive peer
    over the first RSS_SAMPLE archives only (each process sees one archive).
    count_calls (a program of COMMANDS only) counts its system calls."""
    log = os.path.join(run_dir, "tool.out")
    env = None
    if tool.endswith(NO_SYNC):
        # The same program with every sync made a no-op.
        tool = tool[:-len(NO_SYNC)]
        env = dict(tool_env(), LD_PRELOAD=opts.no_sync)
    if tool in COMMANDS:
        if opts.cold:
            evict(run_dir)
        argv = {"quillmar -d": [opts.quillmar, "-d", "AREA.DIR", "AREA/"],
                "quillmar -z": [opts.quillmar, "-z", "AREA/*.ZIP", "AREA.DIR"],
                "quillmar -k": [opts.quillmar, "-k", "AREA/*.ZIP"],
                "quillmar -t -d": [opts.quillmar, "-t", "-d", "AREA.DIR", "AREA/"],
                "quillmar -t -z": [opts.quillmar, "-t", "-z", "AREA/*.ZIP", "AREA.DIR"],
                "quillmar -t -z, short DIR": [opts.quillmar, "-t", "-z", "AREA/*.ZIP", "SHORT.DIR"],
                "quillmar -l": [opts.quillmar, "-l", getattr(area, "master", "")],
                "floor": [opts.floor] + getattr(area, "floor_args", ["AREA.DIR", "AREA/"]),
                "python zipfile": [sys.executable, os.path.abspath(__file__), "--zipfile-peer",
                                   os.path.join(getattr(area, "prep", ""), "blocks.pickle"), "AREA"]}[tool]
        t0 = time.perf_counter()
        code, peak, user, calls = spawn(argv, run_dir, stdout=log, rss=rss,
                                        count_calls=count_calls, env=env)
        return Run(time.perf_counter() - t0, peak, code == 0, "" if code == 0 else "exit %d" % code,
                   user=user, syscalls=calls)
    order = area.order()
    if rss:
        order = order[:RSS_SAMPLE]
    t0 = time.perf_counter()
    peak, failed, user = 0, 0, 0.0
    for name in order:
        if tool == "unzip -l":
            code, one, used, _ = spawn(["unzip", "-l", name], os.path.join(run_dir, "AREA"),
                                       rss=rss)
        else:
            sub = "zipz" if tool == "zip -z" else "zipnote"
            argv = ["zip", "-z", "-q", name] if tool == "zip -z" else ["zipnote", "-w", name]
            code, one, used, _ = spawn(argv, os.path.join(run_dir, "AREA"),
                                       stdin=os.path.join(area.prep, sub, name), stdout=log,
                                       rss=rss)
        peak, failed, user = max(peak, one or 0), failed + (code != 0), user + used
    return Run(time.perf_counter() - t0, peak if rss else None, failed == 0,
               "" if not failed else "%d runs failed" % failed, user=user)


COMMANDS = ("quillmar -d", "quillmar -z", "quillmar -k", "quillmar -t -d", "quillmar -t -z",
            "quillmar -t -z, short DIR",
            "quillmar -l", "floor", "python zipfile")


def evict(run_dir):
    """Drops every file under run_dir from the page cache, as a nightly run
    finds them: the copy was synced, so its pages are clean and go."""
    for top, _, files in os.walk(run_dir):
        for name in files:
            fd = os.open(os.path.join(top, name), os.O_RDONLY)
            try:
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            finally:
                os.close(fd)


def zipfile_peer(blocks_path, archives):
    """Python's zipfile: append mode, set the comment, close."""
    import zipfile
    with open(blocks_path, "rb") as f:
        blocks = pickle.load(f)
    for name, block in blocks:
        with zipfile.ZipFile(os.path.join(archives, name), "a") as z:
            z.comment = block


# Checks -----------------------------------------------------------------------

def digest_area(run_dir, area, names=None):
    """Per archive (all, or those named): (sha1 of the bytes, modification time in ns)."""
    out = {}
    for name in names or area.order():
        path = os.path.join(run_dir, "AREA", name)
        with open(path, "rb") as f:
            out[name] = (hashlib.sha1(f.read()).hexdigest(), os.stat(path).st_mtime_ns)
    return out


def described_by_quillmar(run_dir, area, blocks):
    """Count of archives whose comment ends with the block Quillmar writes."""
    good = 0
    for name, block in blocks:
        with open(os.path.join(run_dir, "AREA", name), "rb") as f:
            f.seek(-len(block), os.SEEK_END)
            good += f.read() == block
    return good


def quillmar_errors(run_dir):
    """The "Total Errors" count of the screen that a Quillmar run left."""
    import re
    text = open(os.path.join(run_dir, "tool.out"), "rb").read().decode("utf-8", "replace")
    counts = re.findall(r"Total Errors:\s*(\d+)", text)
    return int(counts[-1]) if counts else 0


# Pseudo-terminal --------------------------------------------------------------

def drain(fd):
    """Reads fd until the other side closes it; returns the byte count."""
    total = 0
    while True:
        select.select([fd], [], [])
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the slave side of a pty closed
            break
        if not chunk:
            break
        total += len(chunk)
    return total


def run_screen(opts, run_dir, terminal):
    """quillmar -d with its output read from a pty (terminal) or a pipe."""
    import fcntl
    import termios
    env = tool_env()
    if terminal:
        env["TERM"] = "xterm"
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    else:
        master, slave = os.pipe()
    t0 = time.perf_counter()
    proc = subprocess.Popen([opts.quillmar, "-d", "AREA.DIR", "AREA/"], cwd=run_dir,
                            stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env)
    os.close(slave)
    written = drain(master)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - t0
    os.close(master)
    return Run(seconds, None, os.waitstatus_to_exitcode(status) == 0,
               "%d bytes out" % written, user=usage.ru_utime)


# The benchmarks ---------------------------------------------------------------

class Result:
    """All runs of one tool on one benchmark."""

    def __init__(self, bench, tool, label):
        self.bench, self.tool, self.label = bench, tool, label
        self.runs = []
        self.rss = []  # peak RSS of each memory pass, KiB
        self.mtime_kept = None
        self.same_bytes = None
        self.notes = []
        self.archives = None  # archives per run, for the per-archive columns
        self.syscalls = None  # system calls of the run under strace

    def median(self):
        return statistics.median(r.seconds for r in self.runs) if self.runs else None

    def user_per_archive(self):
        """Median user CPU time per archive, in microseconds."""
        users = [r.user for r in self.runs if r.user is not None]
        if not users or not self.archives:
            return None
        return statistics.median(users) / self.archives * 1e6

    def calls_per_archive(self):
        return self.syscalls / self.archives if self.syscalls and self.archives else None

    def peak(self):
        return max(self.rss) if self.rss else None

    def ok(self):
        return all(r.ok for r in self.runs)


def interleaved(bench, area, tools, opts, results, check_bytes=True):
    """Runs every tool on the area for opts.rounds rounds, interleaved."""
    if any(t in ("zip -z", "zipnote -w") for t in tools):
        area.ensure_peer_inputs()
    by_tool = {t: results.setdefault((bench, t, area.label), Result(bench, t, area.label))
               for t in tools}
    for res in by_tool.values():
        res.archives = area_size(area)
    blocks = None
    if check_bytes:
        with open(os.path.join(area.prep, "blocks.pickle"), "rb") as f:
            blocks = pickle.load(f)
    pristine = digest_area(os.path.join(area.dir), area) if check_bytes else None
    reference = None
    for rnd in range(opts.rounds):
        for tool in tools:
            res = by_tool[tool]
            run_dir = fresh_copy(area, opts.workdir, tool.replace(" ", "_"))
            run = run_tool(tool, area, run_dir, opts)
            res.runs.append(run)
            if run.note and run.note not in res.notes:
                res.notes.append(run.note)
            errors = quillmar_errors(run_dir) if tool.startswith("quillmar") else 0
            if errors:
                note = "%d errors shown" % errors
                if note not in res.notes:
                    res.notes.append(note)
            if rnd == 0 and check_bytes and tool != "unzip -l":
                got = digest_area(run_dir, area)
                res.mtime_kept = all(got[n][1] == pristine[n][1] for n in got)
                res.digests = got
                if tool == "quillmar -d":
                    good = described_by_quillmar(run_dir, area, blocks)
                    if good != len(blocks):
                        res.notes.append("%d of %d archives described" % (good, len(blocks)))
            if rnd == 0 and opts.rss:
                run_dir = fresh_copy(area, opts.workdir, tool.replace(" ", "_"))
                mem = run_tool(tool, area, run_dir, opts, rss=True)
                res.rss.append(mem.rss_kib)
            print("  round %d %-16s %-14s %8.3f s%s" % (
                rnd + 1, area.label, tool, run.seconds,
                "" if run.ok else "  FAILED " + run.note), flush=True)
    ref_tool = "quillmar -d" if "quillmar -d" in by_tool else "quillmar -z"
    if check_bytes and ref_tool in by_tool:
        reference = by_tool[ref_tool].digests
        for tool, res in by_tool.items():
            if tool in (ref_tool, "unzip -l", "quillmar -k"):
                continue  # erasing writes no description
            res.same_bytes = all(res.digests[n][0] == reference[n][0] for n in reference)
    return by_tool


def bench_b1(name, opts, results):
    area = Area(opts.workdir, AREA_KIND[name], opts.sizes[name]).ensure()
    tools = ["floor", "quillmar -d", "quillmar -z"] + opts.peers
    return interleaved(name, area, tools, opts, results)


def bench_b3(opts, results):
    area = Area(opts.workdir, "many", opts.sizes["b3"]).ensure()
    tools = ["floor", "quillmar -d", "quillmar -z", "unzip -l"] + opts.peers
    return interleaved("b3", area, tools, opts, results)


def bench_mem(opts, results):
    area = Area(opts.workdir, "small", opts.sizes["mem"]).ensure()
    return interleaved("mem", area, ["floor", "quillmar -d"], opts, results)


def bench_b2(opts, results):
    for n in opts.sizes["b2"]:
        Area(opts.workdir, "zscale", n).ensure()
    # One round at a time over every size, so that a drift of the machine
    # spreads over all sizes alike.
    rounds, opts.rounds = opts.rounds, 1
    try:
        for rnd in range(rounds):
            for n in opts.sizes["b2"]:
                area = Area(opts.workdir, "zscale", n)
                interleaved("b2", area, ["floor", "quillmar -z"], opts, results,
                            check_bytes=(rnd == 0))
    finally:
        opts.rounds = rounds


def bench_tty(opts, results):
    area = Area(opts.workdir, "small", opts.sizes["b1s"]).ensure()
    text = results.setdefault(("tty", "quillmar -d, pipe", area.label),
                              Result("tty", "quillmar -d, pipe", area.label))
    term = results.setdefault(("tty", "quillmar -d, pty", area.label),
                              Result("tty", "quillmar -d, pty", area.label))
    for rnd in range(opts.rounds):
        for res, terminal in ((text, False), (term, True)):
            run_dir = fresh_copy(area, opts.workdir, "tty")
            run = run_screen(opts, run_dir, terminal)
            res.runs.append(run)
            res.notes = [run.note]
            print("  round %d %-16s %-18s %8.3f s" % (
                rnd + 1, area.label, res.tool, run.seconds), flush=True)


CASE_TOOLS = ["quillmar -d", "quillmar -z", "quillmar -k"]


def upper_label(label):
    """The label of the upper-case area beside a lower- or mixed-case one."""
    for case in gen_area.CASES[1:]:
        label = label.replace("-%s-" % case, "-")
    return label


def bench_case(opts, results):
    """Each tool on the areas of every case in turn, size by size, round by
    round: the ratios compare runs made side by side."""
    sizes = opts.sizes["case"]
    areas = {(n, case): Area(opts.workdir, "small", n, case).ensure()
             for n in sizes for case in gen_area.CASES}
    rounds, rss = opts.rounds, opts.rss
    opts.rounds = 1
    try:
        for rnd in range(rounds):
            opts.rss = rss and rnd == 0
            for n in sizes:
                for tool in CASE_TOOLS:
                    for case in gen_area.CASES:
                        interleaved("case", areas[(n, case)], [tool], opts, results,
                                    check_bytes=(rnd == 0))
    finally:
        opts.rounds, opts.rss = rounds, rss
    # The same archives in another case end up with the same bytes.
    for (bench, tool, label), res in results.items():
        if bench != "case" or label == upper_label(label):
            continue
        upper = results[(bench, tool, upper_label(label))].digests
        res.same_bytes = all(upper[name.upper()][0] == digest[0]
                             for name, digest in res.digests.items())


COLD_TOOLS = ["floor", "quillmar -d", "quillmar -z", "quillmar -k"]


def bench_cold(opts, results):
    """-d, -z, erase-only -k and the floor, every file dropped from the page
    cache before each run."""
    opts.cold = True
    try:
        for n in opts.sizes["cold"]:
            area = Area(opts.workdir, "small", n).ensure()
            interleaved("cold", area, COLD_TOOLS, opts, results)
    finally:
        opts.cold = False


def bench_lcold(opts, results):
    """-l over many small areas and the floor over the same, cold."""
    area = MasterArea(opts.workdir, *opts.sizes["lcold"]).ensure()
    opts.cold = True
    try:
        interleaved("lcold", area, ["floor", "quillmar -l"], opts, results, check_bytes=False)
    finally:
        opts.cold = False


MEM6_TOOLS = ["quillmar -t -d", "quillmar -t -z", "quillmar -t -z, short DIR", "quillmar -k"]
SHORT_DIR_ENTRIES = 1000


def bench_mem6(opts, results):
    """Peak memory over one directory of very many archives, one run of each
    in the area itself: with -t nothing is written (the archives are not of
    today), and the archives have no comment for -k to erase. -z runs with the
    DIR file of every archive, whose index it holds too, and with one of the
    first SHORT_DIR_ENTRIES entries, which leaves the listing's memory alone."""
    area = Area(opts.workdir, "empty", opts.sizes["mem6"]).ensure()
    with open(os.path.join(area.dir, "Quillmar.cfg"), "wb") as f:
        f.write(b"\0" * CONFIG_SIZE)
    with open(area.dir_file, "rb") as f:
        lines = f.read().split(b"\r\n")
    starts = [i for i, line in enumerate(lines) if line[25:26] == b"-" and line[28:29] == b"-"]
    cut = starts[SHORT_DIR_ENTRIES] if len(starts) > SHORT_DIR_ENTRIES else len(lines)
    with open(os.path.join(area.dir, "SHORT.DIR"), "wb") as f:
        f.write(b"\r\n".join(lines[:cut]) + b"\r\n")
    sample = area.order()[:1000]
    before = digest_area(area.dir, area, sample)
    for tool in MEM6_TOOLS:
        res = results.setdefault(("mem6", tool, area.label), Result("mem6", tool, area.label))
        res.archives = area.n
        run = run_tool(tool, area, area.dir, opts, rss=opts.rss)
        res.runs.append(run)
        res.rss.append(run.rss_kib)
        if run.note:
            res.notes.append(run.note)
        print("  %-16s %-14s %8.3f s  %s KiB" % (area.label, tool, run.seconds, run.rss_kib),
              flush=True)
    after = digest_area(area.dir, area, sample)
    if before != after:
        for tool in MEM6_TOOLS:
            results[("mem6", tool, area.label)].notes.append("archives changed")


NO_SYNC = ", no sync"  # a tool's name with this: run with bench/no_sync.cc preloaded
COUNTED_TOOLS = ["quillmar -d", "quillmar -z", "quillmar -k"]
WARM_TOOLS = ["floor", "quillmar -d", "quillmar -z", "quillmar -k", "floor" + NO_SYNC,
              "quillmar -d" + NO_SYNC]


def area_size(area):
    """The archives of one run over the area, when it is one area."""
    return area.n if isinstance(area, Area) else None


def bench_warm(opts, results):
    """-d, -z, -k and the floor over small archives, warm and interleaved; then
    the system calls of one run of each over a smaller area."""
    area = Area(opts.workdir, "small", opts.sizes["warm"]).ensure()
    by_tool = {t: results.setdefault(("warm", t, area.label), Result("warm", t, area.label))
               for t in WARM_TOOLS}
    for res in by_tool.values():
        res.archives = area.n
    # A smoke run only shows that the benchmark works: one round, no wait.
    rounds = opts.rounds if opts.quick else max(opts.rounds, WARM_ROUNDS)
    settle = 0 if opts.quick else WARM_SETTLE
    for rnd in range(rounds):
        # Every copy of the round made first and left alone for a while: the
        # copy is what changed the archives last, and a run treats archives
        # changed since it began (or just before) with more care.
        dirs = {t: fresh_copy(area, opts.workdir, "warm_" + t.replace(" ", "_"))
                for t in WARM_TOOLS}
        time.sleep(settle)
        for tool in WARM_TOOLS:
            warm_up(dirs[tool])
            run = run_tool(tool, area, dirs[tool], opts)
            res = by_tool[tool]
            res.runs.append(run)
            if run.note and run.note not in res.notes:
                res.notes.append(run.note)
            print("  round %d %-16s %-14s %8.3f s  user %.2f us/archive" % (
                rnd + 1, area.label, tool, run.seconds, run.user / area.n * 1e6), flush=True)
    counter = call_counter()
    if counter is None:
        print("note: neither perf (linux-perf) nor strace is there: no system call counts",
              flush=True)
        return
    # Counted over a tenth of the area and over the whole of it, the names
    # on the disk in upper and in lower case: the calls between the two, per
    # archive between them, are the program's own per archive (a run's fixed
    # start-up, some 200 calls, drops out).
    for case in ("upper", "lower"):
        counts = {}
        for n in sorted({opts.sizes["syscalls"], opts.sizes["warm"]}):
            counted = Area(opts.workdir, "small", n, case=case).ensure()
            tools = [t for t in WARM_TOOLS if n == opts.sizes["syscalls"] and case == "upper"
                     or t in COUNTED_TOOLS]
            dirs = {t: fresh_copy(counted, opts.workdir, "calls_" + t.replace(" ", "_"))
                    for t in tools}
            time.sleep(settle)
            for tool in tools:
                warm_up(dirs[tool])
                run = run_tool(tool, counted, dirs[tool], opts, count_calls=counter)
                run.user = None  # counted, the times say little
                label = "%s, %s" % (tool, counter)
                res = results.setdefault(("warm", label, counted.label),
                                         Result("warm", label, counted.label))
                res.archives, res.syscalls = counted.n, run.syscalls
                res.runs.append(run)
                counts.setdefault(tool, []).append((counted.n, run.syscalls or 0, run))
                print("  %-7s %-16s %-14s %d calls, %.2f per archive" % (
                    counter, counted.label, tool, run.syscalls or 0, res.calls_per_archive() or 0),
                    flush=True)
        for tool in COUNTED_TOOLS:
            if len(counts[tool]) < 2:
                continue  # one size only (a smoke run)
            (n0, c0, _), (n1, c1, run) = counts[tool]
            label = "%s, %s, per added archive" % (tool, counter)
            area_label = "small-%d-%d" % (n0, n1) if case == "upper" else \
                "small-%s-%d-%d" % (case, n0, n1)
            res = results.setdefault(("warm", label, area_label), Result("warm", label, area_label))
            res.archives, res.syscalls = n1 - n0, c1 - c0
            res.runs.append(run)
            print("  %-7s %-16s %-14s %.2f calls per added archive" % (
                counter, area_label, tool, res.calls_per_archive() or 0), flush=True)


def warm_up(run_dir):
    """Reads every file of the copy once, so that the run finds it cached."""
    for top, _, files in os.walk(run_dir):
        for name in files:
            with open(os.path.join(top, name), "rb") as f:
                while f.read(1 << 20):
                    pass


# Report -----------------------------------------------------------------------

def yes_no(value):
    return "-" if value is None else ("yes" if value else "no")


def table(results):
    rows = []
    floors = {(r.bench, r.label): r.median() for r in results.values() if r.tool == "floor"}
    # A lower- or mixed-case row is divided by the upper-case row of its tool.
    for r in results.values():
        if r.bench == "case" and r.label != upper_label(r.label):
            upper = results.get((r.bench, r.tool, upper_label(r.label)))
            floors[(r.bench, r.label, r.tool)] = upper.median() if upper else None
    header = ("benchmark", "area", "tool", "median s", "x floor", "user us/archive",
              "calls/archive", "peak RSS KiB", "mtime kept", "Quillmar's bytes", "notes")
    for r in results.values():
        floor = floors.get((r.bench, r.label, r.tool), floors.get((r.bench, r.label)))
        ratio = "%.2f" % (r.median() / floor) \
            if floor and r.tool != "floor" and r.syscalls is None else "-"
        ref = "quillmar -z" if r.bench == "b2" else "quillmar -d"
        same = "ref" if r.tool == ref and r.bench not in ("tty", "case", "mem6", "lcold") \
            else yes_no(r.same_bytes)
        if r.bench == "case" and r.label == upper_label(r.label):
            same = "ref"
        if r.same_bytes is False and r.tool in ("zip -z", "zipnote -w"):
            same = "differs"
        notes = "; ".join(r.notes + ([] if r.ok() else ["FAILED"]))
        peak = "-" if r.peak() is None else str(r.peak())
        user = r.user_per_archive()
        calls = r.calls_per_archive()
        rows.append((r.bench, r.label, r.tool, "%.4f" % r.median(), ratio,
                     "-" if user is None else "%.2f" % user,
                     "-" if calls is None else "%.2f" % calls, peak,
                     yes_no(r.mtime_kept), same, notes))
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    fmt = lambda row: "| " + " | ".join(str(x).ljust(w) for x, w in zip(row, widths)) + " |"
    lines = [fmt(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    lines += [fmt(row) for row in rows]
    return "\n".join(lines)


def targets(results, opts):
    """(target, measured, met) for every target the runs allow judging."""
    def med(bench, tool, label=None):
        for r in results.values():
            if r.bench == bench and r.tool == tool and (label is None or r.label == label):
                return r.median()
        return None
    out = []
    for bench, limit in (("b1s", 1.3), ("b1l", 1.5), ("b3", 1.5)):
        q, f = med(bench, "quillmar -d"), med(bench, "floor")
        if q and f:
            out.append(("%s: quillmar -d <= %.1fx floor" % (bench, limit), "%.2fx" % (q / f),
                        q / f <= limit))
    q, u = med("b3", "quillmar -d"), med("b3", "unzip -l")
    if q and u:
        out.append(("b3: quillmar -d faster than unzip -l", "%.4f s vs %.4f s" % (q, u), q < u))
    sizes = opts.sizes["b2"]
    lo, hi = med("b2", "quillmar -z", "zscale-%d" % sizes[0]), \
        med("b2", "quillmar -z", "zscale-%d" % sizes[-1])
    if lo and hi:
        factor = sizes[-1] / sizes[0]
        limit = 1.2 * factor
        out.append(("b2: t(N=%d) <= %.0fx t(N=%d)" % (sizes[-1], limit, sizes[0]),
                    "%.1fx" % (hi / lo), hi / lo <= limit))
    m, s = med("mem", "quillmar -d"), med("b1s", "quillmar -d")
    if m and s:
        per_m, per_s = m / opts.sizes["mem"], s / opts.sizes["b1s"]
        out.append(("mem: time per archive (%d) <= 1.5x that of b1s (%d)" % (
            opts.sizes["mem"], opts.sizes["b1s"]),
            "%.1f us vs %.1f us (%.2fx)" % (per_m * 1e6, per_s * 1e6, per_m / per_s),
            per_m / per_s <= 1.5))
    for n in opts.sizes["case"]:
        for tool in CASE_TOOLS:
            lower, upper = med("case", tool, "small-lower-%d" % n), med("case", tool, "small-%d" % n)
            if lower and upper:
                out.append(("case: %s, lower case <= 1.3x upper case (%d)" % (tool, n),
                            "%.2fx" % (lower / upper), lower / upper <= 1.3))
    sizes = opts.sizes["case"]
    for tool in CASE_TOOLS:
        lo = med("case", tool, "small-lower-%d" % sizes[0])
        hi = med("case", tool, "small-lower-%d" % sizes[-1])
        if lo and hi:
            limit = 1.2 * sizes[-1] / sizes[0]
            out.append(("case: %s, lower case t(%d) <= %.0fx t(%d)" % (tool, sizes[-1], limit,
                                                                      sizes[0]),
                        "%.1fx" % (hi / lo), hi / lo <= limit))
    f = med("cold", "floor", "small-%d" % opts.sizes["cold"][0])
    for tool in COLD_TOOLS[1:]:
        q = med("cold", tool, "small-%d" % opts.sizes["cold"][0])
        if q and f:
            out.append(("cold: %s (%d) <= 0.5x floor" % (tool, opts.sizes["cold"][0]),
                        "%.2fx" % (q / f), q / f <= 0.5))
    q, f = med("lcold", "quillmar -l"), med("lcold", "floor")
    if q and f:
        out.append(("lcold: quillmar -l <= 0.5x floor", "%.2fx" % (q / f), q / f <= 0.5))
    for r in results.values():
        if r.bench == "mem6" and r.peak() is not None:
            if r.tool == "quillmar -t -z":
                continue  # the index of a DIR file of 10^6 entries comes on top
            limit = RSS_LIMIT_KIB if r.tool == "quillmar -t -d" else MEM6_LIMIT_KIB
            out.append(("mem6: %s peak RSS <= %d KiB" % (r.tool, limit), "%d KiB" % r.peak(),
                        r.peak() <= limit))
    peaks = [r.peak() for r in results.values()
             if r.tool.startswith("quillmar") and r.peak() is not None and r.bench != "mem6"]
    if peaks:
        out.append(("every other quillmar run: peak RSS <= 8 MiB", "max %d KiB" % max(peaks),
                    max(peaks) <= RSS_LIMIT_KIB))
    d, f = med("warm", "quillmar -d"), med("warm", "floor")
    if d and f:
        out.append(("warm: quillmar -d <= 1.15x floor", "%.2fx" % (d / f), d / f <= 1.15))
    for tool in ("quillmar -z", "quillmar -k"):
        q = med("warm", tool)
        if q and d:
            out.append(("warm: %s <= 1.15x quillmar -d" % tool, "%.2fx" % (q / d), q / d <= 1.15))
    n = med("warm", "quillmar -d" + NO_SYNC)
    if d and n:
        out.append(("warm: quillmar -d <= 2x quillmar -d without syncs", "%.2fx" % (d / n),
                    d / n <= 2))
    for tool, limit in (("quillmar -d", 7), ("quillmar -z", 8), ("quillmar -k", 8)):
        for r in results.values():
            if r.bench == "warm" and r.tool.startswith(tool + ", ") and \
                    r.tool.endswith("per added archive") and r.calls_per_archive():
                out.append(("warm: %s system calls per archive <= %d (%s)" % (tool, limit, r.label),
                            "%.2f" % r.calls_per_archive(), r.calls_per_archive() <= limit))
    t, p = med("tty", "quillmar -d, pipe"), med("tty", "quillmar -d, pty")
    if t and p:
        out.append(("tty: pty <= 1.10x text form", "%.2fx" % (p / t), p / t <= 1.10))
    return out


def plot_b2(results, opts):
    rows = sorted((int(r.label.split("-")[1]), r.tool, r.median())
                  for r in results.values() if r.bench == "b2")
    if not rows:
        return None
    data = os.path.join(opts.out, "b2_scaling.dat")
    with open(data, "w") as f:
        f.write("# N quillmar_-z_s floor_s\n")
        for n in sorted({n for n, _, _ in rows}):
            q = [s for m, t, s in rows if m == n and t == "quillmar -z"]
            fl = [s for m, t, s in rows if m == n and t == "floor"]
            f.write("%d %.6f %.6f\n" % (n, q[0] if q else float("nan"),
                                        fl[0] if fl else float("nan")))
    if not shutil.which("gnuplot"):
        return "note: gnuplot is not installed (apt-get install gnuplot-nox); plot skipped, data in " + data
    png = os.path.join(opts.out, "b2_scaling.png")
    n0 = rows[0][0]
    q0 = [s for m, t, s in rows if m == n0 and t == "quillmar -z"][0]
    script = """
set terminal pngcairo size 900,600 noenhanced
set output '%s'
set title 'quillmar -z over N archives, DIR file of N entries (median of %d)'
set xlabel 'N (archives, DIR entries)'
set ylabel 'seconds'
set logscale xy
set grid
set key top left
plot '%s' using 1:2 with linespoints lw 2 title 'quillmar -z', \\
     '%s' using 1:3 with linespoints lw 2 title 'floor (one walk, -d order)', \\
     %g*(x/%d) with lines dt 2 title 'linear from the first point', \\
     %g*(x/%d)**2 with lines dt 3 title 'quadratic from the first point'
""" % (png, opts.rounds, data, data, q0, n0, q0, n0)
    return gnuplot(script, "B2 plot: " + png)


def gnuplot(script, done):
    """Runs a gnuplot script, with the plain png terminal where pngcairo is
    missing; returns `done`, or a note of the failure."""
    proc = subprocess.run(["gnuplot"], input=script.encode(), capture_output=True)
    if proc.returncode != 0:
        script = script.replace("pngcairo", "png")
        proc = subprocess.run(["gnuplot"], input=script.encode(), capture_output=True)
    if proc.returncode != 0:
        return "note: gnuplot failed: " + proc.stderr.decode(errors="replace").strip()
    return done


def plot_case_cold(results, opts):
    """Time against the number of archives: -d, -z and -k on upper- and
    lower-case areas (warm), and -d beside the floor on areas read cold."""
    series = [("case", tool, case) for tool in CASE_TOOLS for case in ("upper", "lower")]
    series += [("cold", tool, "upper") for tool in COLD_TOOLS]
    points = {}
    for r in results.values():
        if r.bench not in ("case", "cold") or not r.runs:
            continue
        case = "upper" if r.label == upper_label(r.label) else r.label.split("-")[1]
        key = (r.bench, r.tool, case)
        if key in series:
            points.setdefault(key, []).append((int(r.label.rsplit("-", 1)[1]), r.median()))
    if not points:
        return None
    data = os.path.join(opts.out, "case_cold.dat")
    plots = []
    with open(data, "w") as f:
        for key in series:
            if key not in points:
                continue
            bench, tool, case = key
            title = "%s, %s case, warm" % (tool, case) if bench == "case" else "%s, cold" % tool
            f.write("# %s\n" % title)
            for n, seconds in sorted(points[key]):
                f.write("%d %.6f\n" % (n, seconds))
            f.write("\n\n")
            style = "dt 1" if case == "upper" else "dt 2"
            plots.append("'%s' index %d using 1:2 with linespoints lw 2 %s title '%s'"
                         % (data, len(plots), style, title))
    if not shutil.which("gnuplot"):
        return "note: gnuplot is not installed; plot skipped, data in " + data
    png = os.path.join(opts.out, "case_cold.png")
    script = """
set terminal pngcairo size 900,600 noenhanced
set output '%s'
set title 'Warm areas with upper- and lower-case names on disk, and -d on areas read cold (medians)'
set xlabel 'archives'
set ylabel 'seconds'
set logscale xy
set grid
set key top left
plot %s
""" % (png, ", \\\n     ".join(plots))
    return gnuplot(script, "case and cold plot: " + png)


def load_results(path):
    """The results of an earlier run, from its results.json, for the plots."""
    results = {}
    for row in json.load(open(path)):
        res = Result(row["bench"], row["tool"], row["area"])
        res.runs = [Run(seconds, None, row["ok"]) for seconds in row["seconds"]]
        results[(row["bench"], row["tool"], row["area"])] = res
    return results


# Main -------------------------------------------------------------------------

PEERS = ["zip -z", "zipnote -w", "python zipfile"]
PER_ARCHIVE = ("zip -z", "zipnote -w", "unzip -l")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bench", default="b1s,b1l,b3,b2,mem,tty,case,cold,lcold,mem6,warm",
                   help="comma-separated benchmarks (default: all)")
    p.add_argument("--rounds", type=int, help="timed runs per tool (default 5; 1 in --quick)")
    p.add_argument("--quick", action="store_true", help="tiny areas: a smoke run")
    p.add_argument("--check", action="store_true",
                   help="exit 1 unless every run succeeded and the floor wrote Quillmar's bytes")
    p.add_argument("--no-peers", action="store_true", help="only Quillmar and the floor")
    p.add_argument("--b2-sizes", help="comma-separated N for b2, smallest first")
    p.add_argument("--cold-sizes", help="comma-separated N for cold, the first one judged")
    p.add_argument("--quillmar", default=os.path.join(ROOT, "build", "quillmar"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build", "bench", "floor"))
    p.add_argument("--no-sync", default=os.path.join(ROOT, "build", "bench", "libno_sync.so"),
                   help="the library preloaded for the runs without syncs")
    p.add_argument("--workdir", default="/tmp/quillmar-bench",
                   help="where areas and copies live (default /tmp/quillmar-bench)")
    p.add_argument("--out", help="table, JSON, plot (default bench/out; with --quick, "
                                  "WORKDIR/quick/out, so a smoke run leaves bench/out alone)")
    p.add_argument("--replot", action="store_true",
                   help="draw the plots again from OUT/results.json, running nothing")
    p.add_argument("--zipfile-peer", nargs=2, metavar=("BLOCKS", "AREA"), help=argparse.SUPPRESS)
    opts = p.parse_args(argv)
    if opts.rounds is None:
        opts.rounds = 1 if opts.quick else 5
    opts.sizes = dict(QUICK if opts.quick else FULL)
    if opts.b2_sizes:
        opts.sizes["b2"] = [int(x) for x in opts.b2_sizes.split(",")]
    if opts.cold_sizes:
        opts.sizes["cold"] = [int(x) for x in opts.cold_sizes.split(",")]
    opts.peers = [] if opts.no_peers else [t for t in PEERS
                                           if t == "python zipfile" or shutil.which(t.split()[0])]
    if opts.quick:
        opts.workdir = os.path.join(opts.workdir, "quick")
    if opts.out is None:
        opts.out = os.path.join(opts.workdir, "out") if opts.quick else os.path.join(HERE, "out")
    opts.rss = os.access(TIME, os.X_OK)
    opts.cold = False  # set while a benchmark drops the copies from the page cache
    opts.quillmar = os.path.abspath(opts.quillmar)
    opts.floor = os.path.abspath(opts.floor)
    opts.no_sync = os.path.abspath(opts.no_sync)
    return opts


def machine():
    cpu = "?"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return "%d cores, %s, Python %s" % (os.cpu_count(), cpu, sys.version.split()[0])


def main(argv):
    opts = parse_args(argv)
    if opts.zipfile_peer:
        zipfile_peer(*opts.zipfile_peer)
        return 0
    if opts.replot:
        results = load_results(os.path.join(opts.out, "results.json"))
        for line in (plot_b2(results, opts), plot_case_cold(results, opts)):
            print(line or "nothing to plot")
        return 0
    for path in (opts.quillmar, opts.floor):
        if not os.access(path, os.X_OK):
            sys.exit("run.py: %s is not built (cmake -DQUILLMAR_BENCH=ON, target quillmar and floor)" % path)
    os.makedirs(opts.out, exist_ok=True)
    os.makedirs(opts.workdir, exist_ok=True)
    chosen = [b for b in opts.bench.split(",") if b]
    results = {}
    print("Quillmar benchmarks, %d round(s), %s" % (opts.rounds, machine()), flush=True)
    if not opts.rss:
        print("note: %s (Debian package time) is missing: no peak RSS" % TIME, flush=True)
    runners = {"b1s": lambda: bench_b1("b1s", opts, results),
               "b1l": lambda: bench_b1("b1l", opts, results)}
    for name, bench in (("b3", bench_b3), ("b2", bench_b2), ("mem", bench_mem),
                        ("tty", bench_tty), ("case", bench_case), ("cold", bench_cold),
                        ("lcold", bench_lcold), ("mem6", bench_mem6), ("warm", bench_warm)):
        runners[name] = lambda bench=bench: bench(opts, results)
    for name in chosen:
        if name not in runners:
            sys.exit("run.py: unknown benchmark %r" % name)
    for name in chosen:
        print("== %s" % name, flush=True)
        runners[name]()

    report = ["Quillmar benchmarks: %d round(s) interleaved, medians; %s" % (opts.rounds, machine()),
              "", table(results), ""]
    if opts.quick:
        report.append("quick mode: tiny areas prove the script works; the targets below "
                      "hold only for the full sizes")
    for target, measured, met in targets(results, opts):
        report.append("%-4s %s: %s" % ("MET" if met else "MISS", target, measured))
    if "b2" in chosen:
        report.append(plot_b2(results, opts) or "")
    if "case" in chosen or "cold" in chosen:
        report.append(plot_case_cold(results, opts) or "")
    text = "\n".join(report)
    print("\n" + text)
    with open(os.path.join(opts.out, "results.md"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(opts.out, "results.json"), "w") as f:
        json.dump([{"bench": r.bench, "area": r.label, "tool": r.tool,
                    "seconds": [x.seconds for x in r.runs], "rss_kib": r.rss,
                    "user_seconds": [x.user for x in r.runs], "archives": r.archives,
                    "syscalls": r.syscalls,
                    "ok": r.ok(), "mtime_kept": r.mtime_kept, "same_bytes": r.same_bytes,
                    "notes": r.notes} for r in results.values()], f, indent=1)

    if opts.check:
        bad = [r for r in results.values() if not r.ok() and r.tool != "unzip -l"]
        bad += [r for r in results.values() if r.tool == "floor" and r.same_bytes is False]
        bad += [r for r in results.values()
                if r.tool.startswith("quillmar") and r.mtime_kept is False]
        bad += [r for r in results.values() if r.tool == "quillmar -d" and r.notes
                and r.bench != "tty"]
        for r in bad:
            print("check failed: %s %s %s %s" % (r.bench, r.label, r.tool, "; ".join(r.notes)))
        if bad:
            return 1
        print("check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
