#!/usr/bin/env python3
"""Run Lua test files of tests/lua inside the real host, from a scratch
directory with a scratch HOME and user directory. Passes when tarvo exits 0
and its last line reports "N passed, 0 failed" with N > 0.

    run_lua_test.py [name_test.lua ...]   (no name: every test file)
"""
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
tarvo = os.path.abspath(os.environ.get("TARVO") or os.path.join(here, "..", "build", "tarvo"))

with tempfile.TemporaryDirectory() as scratch:
    env = dict(os.environ, HOME=scratch)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    # argv[0] without a directory, so no "data" beside the executable competes
    # with the test game for the data directory.
    args = ["tarvo", "--datadir=" + os.path.join(here, "lua"), "--userdir=" + os.path.join(scratch, "user")]
    p = subprocess.run(args + sys.argv[1:], executable=tarvo, cwd=scratch, env=env,
                       stderr=subprocess.PIPE, text=True)
    sys.stderr.write(p.stderr)
    lines = p.stderr.strip().splitlines()
    m = re.fullmatch(r"(\d+) passed, (\d+) failed", lines[-1]) if lines else None
    if p.returncode != 0 or not m or m.group(2) != "0" or int(m.group(1)) == 0:
        sys.exit(p.returncode or 1)
