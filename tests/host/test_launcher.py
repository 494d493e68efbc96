"""The boot: options, the choice of the data and user directories, where
core/FS.lua comes from, what FS is handed, how the game scripts run and
what they are left of the standard libraries."""
import os
import re
import unittest

from harness import (SHOW_GLOBALS, TarvoCase, fs_text, make_game, make_pack,
                     needs_no_installed_game, parse, write_files)

NOTICE_HOME = "notice: can't open directory '%s'"
NOTICE_USERDATA = "notice: couldn't find user's data dir, using ./userdata"
# Everything the game writes comes after this line, so what precedes it is
# what the launcher wrote.
GAME_BEGINS = "<game>\n"
BEGIN = 'io.out("<game>\\n")\n'

# A core/FS.lua that reads loose files only, so that a data pack beside it
# is there just to be found.
LOOSE_FS = r'''
FS = {}
function FS.init(data, user) FS.DATA, FS.USER = data, user end
function FS.load(name)
  for _, dir in ipairs({ FS.USER, FS.DATA }) do
    local size, isfile = io.stat(dir .. "/" .. name)
    if size and isfile then return SDL.RWFromFile(dir .. "/" .. name) end
  end
  error("no such game file: " .. name, 2)
end
'''


@needs_no_installed_game
class LauncherCase(TarvoCase):

    def game_here(self, start=SHOW_GLOBALS, root=None, **kw):
        """A game in root (default the scratch directory) with a copy of
        tarvo beside it, to be started there as ./tarvo."""
        root = root or self.dir
        make_game(root, start=BEGIN + start, **kw)
        self.local_tarvo(root)
        return root

    def tarvo(self, *args, root=None, **kw):
        """Run ./tarvo in root (default the scratch directory)."""
        root = root or self.dir
        return self.run_tarvo(*args, argv0="./tarvo", exe=os.path.join(root, "tarvo"),
                                   cwd=root, **kw)

    def booted(self, r):
        """(what the launcher wrote, key=value lines of the game) of a run
        that reached start.lua and ended with status 0."""
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(GAME_BEGINS, r.stderr)
        before, game = r.stderr.split(GAME_BEGINS, 1)
        return before, parse(game)


class OptionsTest(LauncherCase):
    """--datadir= and --userdir= are taken out of _ARG; all else is passed on."""

    def test_options_and_arguments(self):
        home_user = self.home + "/.tarvo"
        cases = [
            # command line, expected USER, expected game arguments
            (["a", "b"], home_user, ["a", "b"]),
            (["one", "--userdir=/u", "two"], "/u", ["one", "two"]),
            (["--userdir=/first", "x", "--userdir=/u=v w"], "/u=v w", ["x"]),
            (["--userdir="], "", []),
            (["--datadir=/nowhere", "--userdir=/u", "--datadir=" + self.dir], "/u", []),
            # no option without its "=", its exact case and its place at the start
            (["--userdir", "--datadir", "--USERDIR=/u", "x--userdir=/u", "-", ""],
             home_user, ["--userdir", "--datadir", "--USERDIR=/u", "x--userdir=/u", "-", ""]),
        ]
        self.game_here()
        for args, user, rest in cases:
            with self.subTest(args=args):
                before, got = self.booted(self.tarvo(*args))
                self.assertEqual(before, "")
                self.assertEqual(got["USER"], user)
                self.assertEqual(got["DATA"], ".")
                self.assertEqual(got["ARG0"], "nil")
                self.assertEqual(got["NARG"], str(len(rest)))
                self.assertEqual([got["ARG%d" % i] for i in range(1, len(rest) + 1)], rest)


class DataDirectoryTest(LauncherCase):
    """Candidates are <exe dir>/data, "." and the installed directory: the
    last one with the info file wins; failing that the --datadir= value;
    failing that the first one with the data pack."""

    def make(self, root, layout):
        """layout: {directory below root: "info" | "pack" | "plain" |
        "infodir"}; each holds a game (core/FS.lua, start.lua) and is marked
        as asked. A copy of tarvo goes into root."""
        for d, kind in layout.items():
            where = os.path.join(root, d)
            make_game(where, start=BEGIN + SHOW_GLOBALS, info=(kind == "info"), fs=False,
                      extra={"core/FS.lua": LOOSE_FS})
            if kind == "pack":
                make_pack(os.path.join(where, "tarvo.pak"), {"readme.txt": "a pack"})
            if kind == "infodir":
                os.makedirs(os.path.join(where, "tarvo.info"))
        self.local_tarvo(root)

    def test_choice(self):
        cases = [
            # layout, options, expected data directory
            ({"data": "pack", ".": "info"}, [], "."),
            ({"data": "info", ".": "pack"}, [], ".//data"),
            ({"data": "info", ".": "info"}, [], "."),
            ({"data": "pack", ".": "pack"}, [], ".//data"),
            ({".": "pack"}, [], "."),
            ({".": "infodir"}, [], "."),
            ({".": "pack", "g": "plain"}, ["--datadir=g"], "g"),
            ({".": "info", "g": "plain"}, ["--datadir=g"], "."),
            ({"data": "info", "g": "plain"}, ["--datadir=g"], ".//data"),
            ({"g": "plain"}, ["--datadir=./g/"], "./g/"),
            ({"g": "plain"}, ["--datadir=", "--datadir=g"], "g"),
        ]
        for n, (layout, args, expected) in enumerate(cases):
            with self.subTest(layout=layout, args=args):
                root = os.path.join(self.dir, "case%d" % n)
                self.make(root, layout)
                _, got = self.booted(self.tarvo("--userdir=" + self.home, *args, root=root))
                self.assertEqual(got["DATA"], expected)

    def test_nothing_found(self):
        """The message names the candidates as they were tried."""
        bindir = os.path.join(self.dir, "bin")
        os.makedirs(bindir)
        absolute = self.local_tarvo(bindir)
        self.local_tarvo()
        for argv0, exe, prog in [("./tarvo", "./tarvo", "./tarvo"),
                                 (absolute, absolute, absolute)]:
            with self.subTest(argv0=argv0):
                r = self.run_tarvo(argv0=argv0, exe=os.path.join(self.dir, exe),
                                        cwd=self.dir)
                exedir = argv0[:argv0.rindex("/") + 1]
                self.assertEqual(r.returncode, 1)
                self.assertRegex(r.stderr, "^" + re.escape(prog + ": launcher:") + r"\d+: "
                                 + re.escape("can't find tarvo.pak in %s/data, ., "
                                             "/usr/local/share/games/tarvo" % exedir) + "\n$")

    def test_datadir_value_is_used_even_if_empty(self):
        """With no info file anywhere, --datadir= is used as given, and the
        boot fails there when it holds neither core/FS.lua nor the pack."""
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        self.make(self.dir, {"g": "plain"})
        for args, missing in [(["--datadir=" + empty], empty + "/tarvo.pak"),
                              (["--datadir=g", "--datadir="], "/tarvo.pak")]:
            with self.subTest(args=args):
                r = self.tarvo("--userdir=" + self.home, *args)
                self.assertEqual(r.returncode, 1)
                self.assertRegex(r.stderr, r"^\./tarvo: launcher:\d+: .*" + re.escape(missing))
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)


class UserDirectoryTest(LauncherCase):
    """HOME gives <HOME>/.tarvo when the path exists; otherwise ./userdata,
    with notices. --userdir= skips all of it."""

    def test_choice(self):
        nohome = os.path.join(self.dir, "nohome")
        afile = os.path.join(self.dir, "afile")
        cases = [
            # HOME (None: unset), options, launcher's output, expected USER
            (None, [], NOTICE_USERDATA, "./userdata"),
            (nohome, [], NOTICE_HOME % nohome + NOTICE_USERDATA, "./userdata"),
            ("", [], NOTICE_HOME % "" + NOTICE_USERDATA, "./userdata"),
            (self.home, [], "", self.home + "/.tarvo"),
            (self.home + "/", [], "", self.home + "//.tarvo"),
            (afile, [], "", afile + "/.tarvo"),
            (None, ["--userdir=/u"], "", "/u"),
            (nohome, ["--userdir="], "", ""),
        ]
        self.game_here()
        write_files(self.dir, {"afile": "x"})
        for home, args, notices, user in cases:
            with self.subTest(home=home, args=args):
                before, got = self.booted(self.tarvo(*args, env=self.env(HOME=home)))
                self.assertEqual(before, notices)
                self.assertEqual(got["USER"], user)
                # the user directory is only chosen here, never made
                for made in ("userdata", "home/.tarvo", "nohome"):
                    self.assertFalse(os.path.exists(os.path.join(self.dir, made)), made)


class FsModuleTest(LauncherCase):
    """core/FS.lua: from the user directory, else the data directory, else
    the data pack; called with "FS"; FS.init gets the directories and the
    three functions; FS.load(name):text() gives each game script."""

    def test_where_core_fs_comes_from(self):
        def marked(where):
            return 'io.out("FS from %s\\n")\n' % where + LOOSE_FS
        cases = [
            # FS.lua in: user dir, data dir, pack; expected origin
            ((True, True, True), "user"),
            ((False, True, True), "data"),
            ((False, False, True), "pack"),
        ]
        for n, ((in_user, in_data, in_pack), origin) in enumerate(cases):
            with self.subTest(origin=origin):
                root = os.path.join(self.dir, "case%d" % n)
                make_game(root, start='io.out("started\\n")', fs=False)
                files = {}
                if in_user:
                    files["user/core/FS.lua"] = marked("user")
                if in_data:
                    files["core/FS.lua"] = marked("data")
                write_files(root, files)
                if in_pack:
                    make_pack(os.path.join(root, "tarvo.pak"),
                              {"core/FS.lua": marked("pack")})
                r = self.run_tarvo("--userdir=user", argv0="tarvo", cwd=root)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "FS from %s\nstarted\n" % origin)

    def test_contract_with_fs(self):
        """Started as ./tarvo without HOME or options beside a pack that holds
        only core/FS.lua: DATA is ".", USER ./userdata."""
        fs = r'''
io.out("chunk argument " .. tostring(...) .. "\n")
FS = {}
function FS.init(...)
  local a = { ... }
  io.out(("init %d [%s] [%s] %s %s %s\n"):format(select("#", ...), a[1], a[2],
    type(a[3]), type(a[4]), type(a[5])))
end
function FS.load(name)
  return { text = function() return ("io.out('ran %s\\n')"):format(name) end }
end
'''
        make_pack(os.path.join(self.dir, "tarvo.pak"), {"core/FS.lua": fs})
        self.local_tarvo()
        r = self.tarvo(env=self.env(HOME=None))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, NOTICE_USERDATA + "chunk argument FS\n"
                         "init 5 [.] [./userdata] function function function\n"
                         "ran userrc.lua\nran start.lua\n")

    def test_game_shipped_as_a_pack_alone(self):
        """The game's own FS reads its scripts out of the pack."""
        make_pack(os.path.join(self.dir, "tarvo.pak"), {
            "core/FS.lua": fs_text(), "userrc.lua": 'io.out("userrc from the pack\\n")',
            "start.lua": 'io.out("start from the pack\\n")'})
        self.local_tarvo()
        r = self.tarvo("--userdir=" + self.home)
        self.assertEqual((r.returncode, r.stderr),
                         (0, "userrc from the pack\nstart from the pack\n"))

    def test_failures_end_the_boot_with_status_1(self):
        load_fails = "FS = { init = function() end, load = function() error('no load', 0) end }"
        cases = [
            # files replaced in the game, expected stderr (a pattern)
            ({"core/FS.lua": "error({})"}, r"\./tarvo: \(error message is not a string\)\n"),
            ({"core/FS.lua": "error(nil)"}, r""),
            ({"core/FS.lua": "error(42, 0)"}, r"\./tarvo: 42\n"),
            ({"core/FS.lua": "error('boom')"}, r"\./tarvo: \./core/FS\.lua:1: boom\n"),
            ({"core/FS.lua": "x = = 1"},
             r"\./tarvo: launcher:\d+: \./core/FS\.lua:1: unexpected symbol near '='\n"),
            ({"core/FS.lua": "FS = { init = function() error('no init', 0) end }"},
             r"\./tarvo: no init\n"),
            ({"core/FS.lua": load_fails}, r"\./tarvo: no load\n"),
            ({"userrc.lua": "x = = 1", "start.lua": "io.out('started')"},
             r"\./tarvo: launcher:\d+: userrc\.lua:1: unexpected symbol near '='\n"),
            ({"start.lua": "x = = 1"},
             r"\./tarvo: launcher:\d+: start\.lua:1: unexpected symbol near '='\n"),
        ]
        for n, (files, expected) in enumerate(cases):
            with self.subTest(files=files):
                root = self.game_here(start="", root=os.path.join(self.dir, "case%d" % n))
                write_files(root, files)
                r = self.tarvo("--userdir=" + self.home, root=root)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertRegex(r.stderr, "^" + expected + "$")


class GameScriptsTest(LauncherCase):
    """userrc.lua and start.lua run protected; their errors go to _REPORT,
    which writes a traceback, and the boot carries on."""

    def test_errors_are_reported_and_the_boot_goes_on(self):
        self.game_here(userrc='error("rc broke")',
                       start='local function f() error("start broke") end\nf()\n')
        r = self.tarvo("--userdir=" + self.home)
        self.assertEqual(r.returncode, 0, r.stderr)
        before, after = r.stderr.split(GAME_BEGINS)
        # The traceback starts at the frame that raised: none of _REPORT,
        # its handler or debug.traceback is shown.
        self.assertTrue(before.startswith("userrc.lua:1: rc broke\nstack traceback:\n"
                                          "\t[C]: in function 'error'\n"
                                          "\tuserrc.lua:1: in main chunk\n"), before)
        self.assertTrue(after.startswith("start.lua:2: start broke\nstack traceback:\n"
                                         "\t[C]: in function 'error'\n"
                                         "\tstart.lua:2: in function 'f'\n"
                                         "\tstart.lua:3: in main chunk\n"), after)
        self.assertNotIn("_REPORT", r.stderr)
        self.assertTrue(before.endswith("\n") and after.endswith("\n"))

    def test_replaced_report(self):
        mine = '_REPORT = function(e, ...) io.out("mine(" .. select("#", ...) .. "): " .. e .. "\\n") end\n'
        cases = [
            # userrc.lua, start.lua
            (mine, 'error("late")'),
            ("", mine + 'error("late")'),
        ]
        for n, (userrc, start) in enumerate(cases):
            with self.subTest(userrc=userrc, start=start):
                root = os.path.join(self.dir, "case%d" % n)
                make_game(root, userrc=userrc, start=start)
                r = self.run_tarvo("--userdir=" + self.home, argv0="tarvo", cwd=root)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertRegex(r.stderr, r"^mine\(0\): start\.lua:\d+: late\n$")


class RestrictedLibrariesTest(LauncherCase):
    """Game scripts keep only a part of io, debug, os and package; the
    functions that write reach them only through FS."""

    START = r'''
local function keys(t)
  local k = {}
  for name in pairs(t) do k[#k + 1] = name end
  table.sort(k)
  return table.concat(k, ",")
end
local function show(k, ...)
  local t = {}
  for i = 1, select("#", ...) do t[i] = tostring((select(i, ...))) end
  io.out(k .. "=" .. table.concat(t, "|") .. "\n")
end
show("io", keys(io))
show("debug", keys(debug))
show("gone", io.writefile, io.mkdir, os.remove, os.rename, os.execute)
show("os kept", type(os.getenv), type(os.time), type(os.exit), type(os.clock))
show("loaders", #package.loaders)
local ok, e = pcall(require, "onfile")
show("require file", ok, e:find("module 'onfile' not found", 1, true) ~= nil)
package.preload.mine = function(name) return "preloaded " .. name end
show("require preloaded", pcall(require, "mine"))
show("save", FS.save("kept.txt", "kept text"), FS.save("dropped.txt", "x"))
show("remove", FS.remove("dropped.txt"))
'''

    def test_what_game_scripts_see(self):
        self.game_here(start=self.START, extra={"onfile.lua": "return 1"})
        user = os.path.join(self.dir, "user")
        _, got = self.booted(self.tarvo("--userdir=" + user,
                                        env=self.env(LUA_PATH="./?.lua", LUA_CPATH="./?.so")))
        expected = {
            "io": "dirent,out,stat",
            "debug": "debug,gethook,getinfo,sethook,traceback",
            "gone": "nil|nil|nil|nil|nil",
            "os kept": "function|function|function|function",
            "loaders": "1",
            "require file": "false|true",
            "require preloaded": "true|preloaded mine",
            "save": "true|true",
            "remove": "true",
        }
        for k, v in expected.items():
            with self.subTest(k):
                self.assertEqual(got.get(k), v)
        self.assertEqual(sorted(os.listdir(user)), ["kept.txt"])
        with open(os.path.join(user, "kept.txt")) as f:
            self.assertEqual(f.read(), "kept text")


if __name__ == "__main__":
    unittest.main()
