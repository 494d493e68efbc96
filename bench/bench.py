#!/usr/bin/env python3
"""Benchmarks of tarvo against reference implementations.

    bench.py --build DIR [--quick] [bit] [startup] [buf] [zlib]

With no benchmark named, all four run. Needs the programs of DIR: tarvo,
bench_startup_ref and bench_zlib_ref (bench/run.sh builds them), and a
display (bench/run.sh starts Xvfb through scripts/with-display.sh when
there is none).

  bit      ns per call of bit.band / bit.bor / bit.lshift, tarvo's against
           LuaBitOp's loaded into the same Lua state (same loop, best of
           interleaved rounds). Target: tarvo/bitop <= 1.0.
  startup  time from exec to the first line on stderr: tarvo running the
           demo game of data/ against bench_startup_ref (same libraries
           brought up, one line printed). Interleaved runs, median and min.
           Target: median ratio <= 1.2.
  buf      buf.unpack / buf.pack of 1,000,000 unsigned 16-bit values against
           plain Lua with string.byte / string.char + table.concat.
           Target: speed-up >= 5.
  zlib     zlib.compress / zlib.uncompress of 16 MiB of mixed data against
           zlib's compress() / uncompress() called from C.
           Target: tarvo/C throughput >= 0.97.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BITOP = "/usr/lib/x86_64-linux-gnu/lua/5.1/bit.so"

ZLIB_SIZE = 16 * 1024 * 1024


def log(msg):
    print(msg, file=sys.stderr, flush=True)


class Bench:
    def __init__(self, build, scratch, quick):
        self.build = build
        self.scratch = scratch
        self.quick = quick
        self.tarvo = os.path.join(build, "tarvo")
        self.startup_ref = os.path.join(build, "bench_startup_ref")
        self.zlib_ref = os.path.join(build, "bench_zlib_ref")
        self.env = dict(os.environ, HOME=os.path.join(scratch, "home"), SDL_AUDIODRIVER="dummy")
        os.makedirs(self.env["HOME"], exist_ok=True)
        self.rows = []  # (group, what, tarvo, reference, ratio, target text, passed)
        self.notes = []

    # ---- running a Lua script as the game ----

    def game_dir(self, script):
        """A scratch game whose start.lua is the benchmark script."""
        name = os.path.splitext(os.path.basename(script))[0]
        d = os.path.join(self.scratch, "game-" + name)
        if not os.path.isdir(d):
            os.makedirs(os.path.join(d, "core"))
            os.makedirs(os.path.join(d, "user"))
            shutil.copy(os.path.join(SOURCE, "data", "core", "FS.lua"), os.path.join(d, "core", "FS.lua"))
            open(os.path.join(d, "tarvo.info"), "w").close()
            open(os.path.join(d, "userrc.lua"), "w").close()
            shutil.copy(script, os.path.join(d, "start.lua"))
        return d

    def run_script(self, script, *args):
        """Runs a benchmark script inside tarvo; returns its BENCH values."""
        d = self.game_dir(os.path.join(HERE, script))
        # argv[0] without a directory: the game in the current directory is
        # the only candidate with an info file.
        argv = ["tarvo", "--userdir=" + os.path.join(d, "user")] + list(args)
        p = subprocess.run(argv, executable=self.tarvo, cwd=d, env=self.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
        values = parse(p.stderr)
        if p.returncode != 0 or not values or "traceback" in p.stderr:
            sys.stderr.write(p.stdout + p.stderr)
            raise SystemExit("%s failed (exit %d)" % (script, p.returncode))
        return values

    def row(self, group, what, tarvo, ref, ratio, target, passed):
        self.rows.append((group, what, tarvo, ref, ratio, target, passed))

    # ---- 1. bit ----

    def bench_bit(self):
        rounds = 3 if self.quick else 7
        target = 0.2 if self.quick else 0.5
        log("bit: %d interleaved rounds of ~%.1f s per measurement" % (rounds, target))
        v = self.run_script("bit_bench.lua", "bitop=" + BITOP, "rounds=%d" % rounds, "target=%g" % target)
        loop = float(v["bit_loop_ns"])
        for name in ("band", "bor", "lshift"):
            t = float(v["bit_%s_tarvo_ns" % name])
            b = float(v["bit_%s_bitop_ns" % name])
            ratio = t / b
            self.row("bit", "bit.%s ns/call (min)" % name, "%.2f" % t, "%.2f" % b,
                     "%.3fx" % ratio, "<= 1.00x", ratio <= 1.0)
            # The same figures without the empty loop's own cost.
            self.row("bit", "  less empty loop (%.2f ns)" % loop, "%.2f" % (t - loop),
                     "%.2f" % (b - loop), "%.3fx" % ((t - loop) / (b - loop)), "(info)", None)
        self.notes.append("bit: N = %s calls per measurement" % v["bit_n"])

    # ---- 2. start-up ----

    def time_to_line(self, argv0, executable, marker):
        """Seconds from just before exec to the arrival of the marker line on
        stderr, the lines before it, and the seconds to exit; for a run that
        failed: None, the lines, and the exit status."""
        cwd = os.path.join(self.scratch, "startup-cwd")
        os.makedirs(cwd, exist_ok=True)
        t0 = time.perf_counter()
        p = subprocess.Popen([argv0], executable=executable, cwd=cwd, env=self.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        first = None
        before = []
        for line in p.stderr:
            if marker in line:
                first = time.perf_counter() - t0
                break
            before.append(line.decode(errors="replace").rstrip())
        p.stderr.read()
        rc = p.wait()
        total = time.perf_counter() - t0
        p.stderr.close()
        if first is None or rc != 0:
            return None, before, rc
        return first, before, total

    def startup_run(self, argv0, executable, marker):
        # A run that could not start at all (say, the X server refused the
        # connection) is tried again, and counted.
        for _ in range(3):
            first, before, total = self.time_to_line(argv0, executable, marker)
            if first is not None:
                return first, before, total
            self.startup_failures.append("%s: exit %d: %s" % (os.path.basename(executable), total, before))
        raise SystemExit("%s: no %r line in 3 tries: %s" % (executable, marker, self.startup_failures[-3:]))

    def bench_startup(self):
        runs = 10 if self.quick else 25
        log("startup: %d interleaved runs of each program" % runs)
        # argv[0] is the full path, so tarvo takes data/ beside the executable
        # (the demo game); the current directory is an empty scratch one.
        tarvo = (self.tarvo, self.tarvo, b"the game is running")
        ref = (self.startup_ref, self.startup_ref, b"reference is up")
        self.startup_failures = []
        for prog in (tarvo, ref):  # warm the page cache and the X server
            self.startup_run(*prog)
        times = {"tarvo": [], "ref": []}
        totals = {"tarvo": [], "ref": []}
        extra = set()
        for i in range(runs):
            order = [("tarvo", tarvo), ("ref", ref)]
            if i % 2:
                order.reverse()
            for key, prog in order:
                first, before, total = self.startup_run(*prog)
                times[key].append(first)
                totals[key].append(total)
                extra.update(before)
        for label, f in (("median", statistics.median), ("min", min)):
            t, r = f(times["tarvo"]) * 1e3, f(times["ref"]) * 1e3
            ratio = t / r
            self.row("startup", "exec -> first line, ms (%s)" % label, "%.1f" % t, "%.1f" % r,
                     "%.3fx" % ratio, "<= 1.20x" if label == "median" else "(info)",
                     ratio <= 1.2 if label == "median" else None)
        t, r = statistics.median(totals["tarvo"]) * 1e3, statistics.median(totals["ref"]) * 1e3
        self.row("startup", "exec -> exit, ms (median)", "%.1f" % t, "%.1f" % r, "%.3fx" % (t / r), "(info)", None)
        if self.startup_failures:
            self.notes.append("startup: %d runs failed and were repeated: %s"
                              % (len(self.startup_failures), self.startup_failures))
        if extra:
            self.notes.append("startup: lines before the first expected one: %s" % sorted(extra))

    # ---- 3. buf ----

    def bench_buf(self):
        rounds = 3 if self.quick else 9
        log("buf: %d interleaved rounds" % rounds)
        v = self.run_script("buf_bench.lua", "count=1000000", "rounds=%d" % rounds)
        for op, what in (("unpack", "buf.unpack 1e6 x u16 (code 13)"), ("pack", "buf.pack 1e6 x u16 (code 13)")):
            b = float(v["buf_%s_buf_min_ms" % op])
            l = float(v["buf_%s_lua_min_ms" % op])
            self.row("buf", what + ", ms (min)", "%.2f" % b, "%.2f" % l, "%.2fx faster" % (l / b),
                     ">= 5x faster", l / b >= 5)
            bm = float(v["buf_%s_buf_med_ms" % op])
            lm = float(v["buf_%s_lua_med_ms" % op])
            self.row("buf", "  the same, ms (median)", "%.2f" % bm, "%.2f" % lm, "%.2fx faster" % (lm / bm),
                     "(info)", None)
        self.notes.append("buf: reference column = plain Lua in the same host (string.byte; string.char + table.concat)")

    # ---- 4. zlib ----

    def zlib_data(self):
        """16 MiB of mixed data: log-like text lines, repetitive but with
        varying fields, broken up every few KiB by a run of pseudo-random
        bytes (about a tenth of the whole)."""
        path = os.path.join(self.scratch, "zlib-input.bin")
        if os.path.exists(path):
            return path
        rnd = random.Random(20240607)
        words = ("player enemy bullet sprite texture frame sound music level score "
                 "update draw load save event key mouse window font glyph").split()
        parts, size, frame = [], 0, 0
        while size < ZLIB_SIZE:
            for _ in range(rnd.randint(40, 120)):
                frame += 1
                line = "frame %07d: %s %s at (%d, %d) -> %s\n" % (
                    frame, rnd.choice(words), rnd.choice(words),
                    rnd.randint(0, 63), rnd.randint(0, 47), rnd.choice(("ok", "ok", "ok", "skipped", "late")))
                parts.append(line.encode())
                size += len(line)
            junk = rnd.randbytes(rnd.randint(64, 1024))
            parts.append(junk)
            size += len(junk)
        data = b"".join(parts)[:ZLIB_SIZE]
        with open(path, "wb") as f:
            f.write(data)
        return path

    def bench_zlib(self):
        rounds = 2 if self.quick else 9
        creps, ureps = (1, 4) if self.quick else (3, 20)
        path = self.zlib_data()
        log("zlib: %d interleaved rounds of %d compress / %d uncompress each" % (rounds, creps, ureps))
        best = {"tarvo": {}, "ref": {}}
        csize = {}
        for i in range(rounds):
            order = ["tarvo", "ref"] if i % 2 == 0 else ["ref", "tarvo"]
            for side in order:
                if side == "tarvo":
                    v = self.run_script("zlib_bench.lua", "file=" + path, "creps=%d" % creps, "ureps=%d" % ureps)
                else:
                    p = subprocess.run([self.zlib_ref, path, str(creps), str(ureps)], env=self.env,
                                       stdout=subprocess.PIPE, text=True, check=True)
                    v = parse(p.stdout)
                    self.zlib_version = v.get("zlib_version")
                csize[side] = int(v["zlib_csize"])
                for k in ("compress", "uncompress"):
                    t = float(v["zlib_%s_s" % k])
                    best[side][k] = min(best[side].get(k, t), t)
        if csize["tarvo"] != csize["ref"]:
            self.notes.append("zlib: compressed sizes differ: tarvo %d, C %d" % (csize["tarvo"], csize["ref"]))
        mib = ZLIB_SIZE / (1024 * 1024)
        for k in ("compress", "uncompress"):
            t = mib / best["tarvo"][k]
            r = mib / best["ref"][k]
            self.row("zlib", "zlib.%s 16 MiB, MiB/s (best)" % k, "%.1f" % t, "%.1f" % r,
                     "%.3fx" % (t / r), ">= 0.97x", t / r >= 0.97)
        self.notes.append("zlib: %d -> %d bytes (ratio %.3f), zlib %s; reference column = C calling zlib directly"
                          % (ZLIB_SIZE, csize["ref"], csize["ref"] / ZLIB_SIZE, getattr(self, "zlib_version", "?")))

    # ---- report ----

    def table(self):
        head = ("bench", "measure", "tarvo", "reference", "ratio", "target", "result")
        body = []
        for g, what, t, r, ratio, target, passed in self.rows:
            res = "" if passed is None else ("PASS" if passed else "MISS")
            body.append((g, what, t, r, ratio, target, res))
        widths = [max(len(x[i]) for x in [head] + body) for i in range(len(head))]
        line = "  ".join("-" * w for w in widths)
        out = ["  ".join(h.ljust(w) for h, w in zip(head, widths)), line]
        for b in body:
            out.append("  ".join(
                c.ljust(w) if i < 2 or i == 6 else c.rjust(w) for i, (c, w) in enumerate(zip(b, widths))))
        out.append(line)
        misses = sum(1 for x in self.rows if x[6] is False)
        checked = sum(1 for x in self.rows if x[6] is not None)
        out.append("%d of %d targets met" % (checked - misses, checked))
        for n in self.notes:
            out.append("note: " + n)
        return "\n".join(out)


def parse(text):
    return dict(m.groups() for m in re.finditer(r"^BENCH (\S+) (.*)$", text, re.M))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True, help="build directory holding tarvo and the reference programs")
    ap.add_argument("--quick", action="store_true", help="fewer rounds, for a smoke run")
    ap.add_argument("benches", nargs="*", metavar="bit|startup|buf|zlib")
    a = ap.parse_args()
    known = ["bit", "startup", "buf", "zlib"]
    for name in a.benches:
        if name not in known:
            ap.error("unknown benchmark %r (known: %s)" % (name, ", ".join(known)))
    benches = a.benches or known
    build = os.path.abspath(a.build)
    with tempfile.TemporaryDirectory(prefix="tarvo-bench-") as scratch:
        b = Bench(build, scratch, a.quick)
        for name in ("bit", "startup", "buf", "zlib"):
            if name in benches:
                getattr(b, "bench_" + name)()
        print(b.table())
    return 0


if __name__ == "__main__":
    sys.exit(main())
