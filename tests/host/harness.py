"""Helpers for process-level tests: scratch games, scratch homes, and runs
of the real tarvo executable with a chosen argv[0] and environment."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("TARVO_SOURCE") or os.path.abspath(os.path.join(HERE, "..", ".."))
TARVO = os.path.abspath(os.environ.get("TARVO") or os.path.join(SOURCE, "build", "tarvo"))
FS_LUA = os.path.join(SOURCE, "data", "core", "FS.lua")
# The installed data directory, last of the launcher's candidates.
DATAPATH = "/usr/local/share/games/tarvo"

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


def fs_text():
    """The game's own core/FS.lua."""
    with open(FS_LUA) as f:
        return f.read()


def make_pack(path, files):
    """A data pack: a ZIP archive (no archive comment) of {name: text}."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)
    return path


def datapath_holds_game():
    """An installed game would take part in the data-directory choice."""
    return any(os.path.exists(os.path.join(DATAPATH, n)) for n in ("tarvo.info", "tarvo.pak"))


# For tests whose outcome depends on which data directory is chosen.
needs_no_installed_game = unittest.skipIf(
    datapath_holds_game(), "a game is installed in " + DATAPATH)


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


# --- Generated games: one tarvo run computes a batch of results. ---

def lua_literal(v):
    """A Lua expression that yields exactly v: a str or bytes becomes a string
    (every byte escaped but letters, digits, blank, dot, plus and minus); a
    number becomes the double nearest to it, NaN, the infinities and -0
    included."""
    import math
    if isinstance(v, (str, bytes)):
        data = v.encode("latin-1") if isinstance(v, str) else v
        keep = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .+-"
        return '"' + "".join(chr(c) if c in keep else "\\%03d" % c for c in data) + '"'
    v = float(v)
    if math.isnan(v):
        return "(0/0)"
    if math.isinf(v):
        return "(1/0)" if v > 0 else "(-1/0)"
    if v == 0 and math.copysign(1.0, v) < 0:
        return '(-tonumber("0"))'  # a literal -0 would share the constant 0
    return "%.17g" % v


def run_lua_game(start, timeout=60):
    """Run tarvo once on a scratch game (loose files, scratch HOME) whose
    start.lua is `start`. Returns the CompletedProcess; what the game writes
    with io.out is on its stderr."""
    with tempfile.TemporaryDirectory(prefix="tarvo-game-") as d:
        game = make_game(os.path.join(d, "game"), start=start)
        home = os.path.join(d, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        # No directory in argv[0]: the game in the current directory is chosen.
        return subprocess.run(["tarvo"], executable=TARVO, cwd=game, env=env, capture_output=True,
                              text=True, errors="replace", timeout=timeout)


def game_lines(test, proc, end="END"):
    """The lines a generated game wrote before its closing `end` line; fails
    `test` when the run did not reach that line."""
    lines = proc.stderr.splitlines()
    test.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
    test.assertIn(end, lines, "the game did not finish:\n" + proc.stderr[-2000:])
    return lines[:lines.index(end)]

