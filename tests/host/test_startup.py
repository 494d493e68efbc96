"""The process itself: exit statuses, host diagnostics and their program
name, the script globals, finalisers at exit, and the io library that
game scripts see."""
import errno
import os
import unittest

from harness import (DATAPATH, SHOW_GLOBALS, TarvoCase, make_game, needs_no_installed_game,
                     parse, write_files)

NO_DISPLAY = {"DISPLAY": None, "SDL_VIDEODRIVER": "x11"}


@needs_no_installed_game
class ProgramNameTest(TarvoCase):
    """Diagnostics start with the full argv[0] (or "tarvo" when it is empty);
    _EXEPATH is argv[0] up to its last slash or backslash."""

    def start(self, kind, env, display=True):
        """Run tarvo from a fresh game directory with `kind` of argv[0];
        returns (result, expected program name, expected _EXEPATH)."""
        run = self.run_tarvo
        root = os.path.join(self.dir, "case%d" % len(os.listdir(self.dir)))
        game = make_game(os.path.join(root, "game"), start=SHOW_GLOBALS)
        bindir = os.path.join(root, "bin")
        os.makedirs(bindir)
        if kind == "./tarvo":
            exe = self.local_tarvo(game)
            return run(argv0="./tarvo", exe=exe, cwd=game, env=env), "./tarvo", "./"
        if kind == "PATH":
            self.local_tarvo(bindir)
            env["PATH"] = bindir + os.pathsep + env.get("PATH", "")
            return run(argv0="tarvo", exe="tarvo", cwd=game, env=env), "tarvo", ""
        if kind == "absolute":
            exe = self.local_tarvo(bindir)
            return run(argv0=exe, exe=exe, cwd=game, env=env), exe, bindir + "/"
        # argv[0] is taken as it stands, whatever the executable's real name
        expected = {"": ("tarvo", ""), "odd/dir/": ("odd/dir/", "odd/dir/"),
                    "a\\b\\tarvo": ("a\\b\\tarvo", "a\\b\\")}[kind]
        return (run(argv0=kind, cwd=game, env=env),) + expected

    KINDS = ["./tarvo", "PATH", "absolute", "", "odd/dir/", "a\\b\\tarvo"]

    def test_no_display_fails_with_status_1(self):
        for kind in self.KINDS:
            with self.subTest(argv0=kind):
                r, prog, _ = self.start(kind, self.env(**NO_DISPLAY), display=False)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr, prog + ": Could not initialize SDL\n")
                self.assertEqual(r.stdout, "")

    def test_no_sound_device_still_starts_the_game(self):
        for kind in self.KINDS:
            with self.subTest(argv0=kind):
                r, prog, exepath = self.start(kind, self.env(SDL_AUDIODRIVER="no-such-driver"))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr.splitlines()[0], prog + ": Could not initialize sound")
                got = parse(r.stderr)
                self.assertEqual(got["SOUND"], "false")
                self.assertEqual(got["EXEPATH"], "[" + exepath + "]")
                self.assertEqual(got["DATAPATH"], DATAPATH)
                self.assertEqual(got["WIN32"], "false")
                self.assertEqual(got["DATA"], ".")
                self.assertEqual((got["ARG0"], got["NARG"]), ("nil", "0"))

    def test_sound_device_opens(self):
        game = make_game(os.path.join(self.dir, "game"), start=SHOW_GLOBALS)
        r = self.run_tarvo(argv0="tarvo", cwd=game)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("Could not initialize", r.stderr)
        self.assertEqual(parse(r.stderr)["SOUND"], "true")


@needs_no_installed_game
class ShutdownTest(TarvoCase):
    """Script objects are finalised at exit, whether start.lua returns or
    ends the process with os.exit."""

    START = r'''
local p = newproxy(true)
getmetatable(p).__gc = function() io.out("finalised\n") end
KEEP = p
io.out("script done\n")
'''

    def test_finalisers_run_at_exit(self):
        for n, (tail, status) in enumerate([("", 0), ("os.exit(0)", 0), ("os.exit(3)", 3)]):
            with self.subTest(tail=tail):
                game = make_game(os.path.join(self.dir, "game%d" % n), start=self.START + tail)
                r = self.run_tarvo(argv0="tarvo", cwd=game)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertTrue(r.stderr.endswith("script done\nfinalised\n"), r.stderr)
                self.assertEqual(r.stderr.count("finalised"), 1)


# show(label, ...) prints label=v1|v2|...; caught(pcall(...)) strips the position.
SHOW_LUA = r'''
local function show(label, ...)
  local t = {}
  for i = 1, select("#", ...) do t[i] = tostring((select(i, ...))) end
  io.out(label .. "=" .. table.concat(t, "|") .. "\n")
end
local function caught(ok, e) return ok, (tostring(e):gsub("^[^:]*:%d+: ", "")) end
'''

IO_START = SHOW_LUA + r'''
local function sorted(t, ...)
  if type(t) ~= "table" then return t, ... end
  table.sort(t)
  return unpack(t)
end
show("stat missing", io.stat("missing"))
show("stat dir", io.stat("adir"))
show("stat file", io.stat("five"))
show("stat empty", io.stat("empty"))
show("stat number", io.stat(42))
show("stat link", io.stat("link"))
show("stat device", io.stat("/dev/null"))
show("stat table", caught(pcall(function() return io.stat({}) end)))
show("dirent empty dir", sorted(io.dirent("emptydir")))
show("dirent dir", sorted(io.dirent("adir")))
show("dirent file", io.dirent("five"))
show("dirent missing", io.dirent("missing"))
io.out("<")
local a, b, c = io.out("abc"), io.out(""), io.out(12)
io.out(">\n")
show("out results", a, b, c)
'''

# Runs with --userdir= naming `user`: what FS.save (mkdir of the user
# directory, then writefile below it) gives back.
SAVE_START = SHOW_LUA


@needs_no_installed_game
class IoLibraryTest(TarvoCase):

    def game(self, start, extra=None):
        return make_game(os.path.join(self.dir, "game"), start=start, extra=extra)

    def results(self, r):
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("stack traceback", r.stderr)
        return parse(r.stderr)

    def test_stat_dirent_out(self):
        game = self.game(IO_START, extra={"five": "hello", "empty": "", "42": "abc",
                                          "adir/a": "", "adir/b": ""})
        os.makedirs(os.path.join(game, "emptydir"))
        os.symlink("five", os.path.join(game, "link"))
        dirsize = os.stat(os.path.join(game, "adir")).st_size
        r = self.run_tarvo("--userdir=" + self.home, argv0="tarvo", cwd=game)
        got = self.results(r)
        enoent, enotdir = os.strerror(errno.ENOENT), os.strerror(errno.ENOTDIR)
        expected = {
            "stat missing": "nil|stat: missing: %s|%d" % (enoent, errno.ENOENT),
            "stat dir": "%d|false|true" % dirsize,
            "stat file": "5|true|false",
            "stat empty": "0|true|false",
            "stat number": "3|true|false",
            "stat link": "5|true|false",
            "stat device": "0|false|false",
            "stat table": "false|bad argument #1 to 'stat' (string expected, got table)",
            "dirent empty dir": ".|..",
            "dirent dir": ".|..|a|b",
            "dirent file": "nil|opendir: five: %s|%d" % (enotdir, errno.ENOTDIR),
            "dirent missing": "nil|opendir: missing: %s|%d" % (enoent, errno.ENOENT),
            "out results": "true|true|true",
        }
        for label, value in expected.items():
            with self.subTest(label):
                self.assertEqual(got.get(label), value)
        # io.out writes its bytes and nothing else: no prefix, no line break
        self.assertIn("\n<abc12>\n", r.stderr)

    def test_save_through_fs(self):
        """FS.save(name, text) is mkdir(USER) then writefile(USER/name);
        FS.remove(name) removes USER/name."""
        enoent = "%s|%d" % (os.strerror(errno.ENOENT), errno.ENOENT)
        cases = [
            # user dir, files made first, start.lua, expected results, files after (None: absent)
            ("user", {"user/gone.txt": "x"},
             'show("new", FS.save("n.txt", "hi")) show("empty", FS.save("e.txt", ""))'
             ' show("again", FS.save("n.txt", "replaced"))'
             ' show("no parent", FS.save("nodir/x", "y")) show("remove", FS.remove("gone.txt"))',
             {"new": "true", "empty": "true", "again": "true", "remove": "true",
              "no parent": "nil|fopen: {user}/nodir/x: " + enoent},
             {"user/n.txt": "replaced", "user/e.txt": "", "user/gone.txt": None}),
            # mkdir of an existing regular file succeeds and leaves the file alone
            ("ufile", {"ufile": "keep"}, 'show("in a file", FS.save("x", "y"))',
             {"in a file": "nil|fopen: {user}/x: %s|%d"
              % (os.strerror(errno.ENOTDIR), errno.ENOTDIR)},
             {"ufile": "keep"}),
            ("user", {"user/sub/f": ""}, 'show("onto a dir", FS.save("sub", "x"))',
             {"onto a dir": "nil|fopen: {user}/sub: %s|%d"
              % (os.strerror(errno.EISDIR), errno.EISDIR)},
             {"user/sub/f": ""}),
            # only the last component is made
            ("a/b/c", {}, 'show("deep", caught(pcall(FS.save, "x", "y")))',
             {"deep": "false|mkdir: {user}: " + os.strerror(errno.ENOENT)},
             {"a": None}),
        ]
        for n, (udir, before, lines, expected, after) in enumerate(cases):
            with self.subTest(user=udir, before=sorted(before)):
                root = os.path.join(self.dir, "case%d" % n)
                write_files(root, before)
                user = os.path.join(root, udir)
                game = make_game(os.path.join(root, "game"), start=SAVE_START + lines)
                r = self.run_tarvo("--userdir=" + user, argv0="tarvo", cwd=game)
                got = self.results(r)
                for label, value in expected.items():
                    self.assertEqual(got.get(label), value.replace("{user}", user), label)
                for rel, content in after.items():
                    path = os.path.join(root, rel)
                    if content is None:
                        self.assertFalse(os.path.exists(path), rel)
                    else:
                        self.assertEqual(read(path), content, rel)

    def test_save_makes_the_user_directory(self):
        user = os.path.join(self.dir, "fresh")
        game = self.game(SAVE_START + 'show("saved", FS.save("n.txt", "hi"))')
        mask = os.umask(0o022)
        os.umask(mask)
        r = self.run_tarvo("--userdir=" + user, argv0="tarvo", cwd=game)
        self.assertEqual(self.results(r)["saved"], "true")
        self.assertEqual(os.stat(user).st_mode & 0o777, 0o755 & ~mask)
        self.assertEqual(read(user, "n.txt"), "hi")


def read(*parts):
    with open(os.path.join(*parts)) as f:
        return f.read()


if __name__ == "__main__":
    unittest.main()
