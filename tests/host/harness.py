"""Helpers for process-level tests: scratch games, scratch homes, and runs
of the real tarvo executable with a chosen argv[0] and environment."""
import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TARVO_SOURCE") or os.path.abspath(os.path.join(HERE, "..", ".."))
TARVO = os.path.abspath(os.environ.get("TARVO") or os.path.join(SOURCE, "build", "tarvo"))
FS_LUA = os.path.join(SOURCE, "data", "core", "FS.lua")

# A start.lua that prints what the game sees, one "key=value" line each.
SHOW_GLOBALS = r'''
local function show(k, v) io.out(k .. "=" .. tostring(v) .. "\n") end
show("DATAPATH", _DATAPATH) show("SOUND", _SOUND) show("EXEPATH", "[" .. _EXEPATH .. "]")
show("WIN32", _WIN32) show("ARG0", _ARG[0]) show("NARG", #_ARG)
for i = 1, #_ARG do show("ARG" .. i, _ARG[i]) end
show("DATA", FS.DATA) show("USER", FS.USER)
'''


def write_files(root, files):
    """Write {relative path: text or bytes} below root."""
    for rel, content in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)


def make_game(root, start="", userrc="", info=True, fs=True, extra=None):
    """A loose game in root: tarvo.info, core/FS.lua, userrc.lua, start.lua."""
    files = {"start.lua": start, "userrc.lua": userrc}
    if info:
        files["tarvo.info"] = ""
    if fs:
        with open(FS_LUA) as f:
            files["core/FS.lua"] = f.read()
    files.update(extra or {})
    write_files(root, files)
    return root


def parse(out):
    """key=value lines into a dict (other lines are ignored)."""
    d = {}
    for line in out.splitlines():
        if "=" in line:
            k, v = line.split("=", 1)
            d.setdefault(k, v)
    return d


class TarvoCase(unittest.TestCase):
    """Each test gets a scratch directory (self.dir) with a HOME inside it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tarvo-test-")
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def env(self, **extra):
        env = dict(os.environ)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env["HOME"] = self.home
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def run_tarvo(self, *args, argv0=None, cwd=None, env=None, timeout=60, exe=None):
        """Run tarvo; argv0 defaults to its absolute path. Returns CompletedProcess
        with text stdout/stderr."""
        exe = exe or TARVO
        argv = [exe if argv0 is None else argv0] + list(args)
        return subprocess.run(argv, executable=exe, cwd=cwd or self.dir, env=env or self.env(),
                              capture_output=True, text=True, timeout=timeout)

    def local_tarvo(self, where=None):
        """A copy of the executable in `where` (default the scratch dir), so it
        can be started as ./tarvo; returns its path."""
        where = where or self.dir
        path = os.path.join(where, "tarvo")
        shutil.copy(TARVO, path)
        return path
