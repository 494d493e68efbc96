"""^C with a real SIGINT: the first one interrupts the running script with
"interrupted!", any later one ends the process by the default action."""
import os
import re
import select
import signal
import subprocess
import time
import unittest

from harness import TarvoCase, make_game, needs_no_installed_game

SIGINT_LINE = "./tarvo: got SIGINT, raising exception (use ^C again if it gets stuck)\n"
LOOP = 'io.out("ready\\n")\nwhile true do end\n'
WAIT = 20  # seconds for anything to happen


class Running:
    """A tarvo process whose stderr is read as it comes."""

    def __init__(self, test, cwd):
        self.test = test
        self.proc = subprocess.Popen(["./tarvo", "--userdir=" + test.home],
                                     executable=os.path.join(cwd, "tarvo"), cwd=cwd,
                                     env=test.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        test.addCleanup(self.stop)
        self.err = b""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(WAIT)
        self.proc.stderr.close()

    def read(self, deadline):
        """Read what is there; False once stderr is closed."""
        left = deadline - time.monotonic()
        if left <= 0:
            self.test.fail("timed out; stderr so far: %r" % self.stderr)
        ready, _, _ = select.select([self.proc.stderr], [], [], left)
        if not ready:
            return True
        chunk = os.read(self.proc.stderr.fileno(), 4096)
        self.err += chunk
        return bool(chunk)

    @property
    def stderr(self):
        return self.err.decode(errors="replace")

    def wait_for(self, text):
        """Read until text has appeared on stderr; False if the process
        closed stderr first."""
        deadline = time.monotonic() + WAIT
        while text.encode() not in self.err:
            if not self.read(deadline):
                return False
        return True

    def finish(self):
        """Read to the end; returns the exit status."""
        deadline = time.monotonic() + WAIT
        while self.read(deadline):
            pass
        return self.proc.wait(max(deadline - time.monotonic(), 1))


@needs_no_installed_game
class SigintTest(TarvoCase):

    def start(self, files, ready="ready\n"):
        """Start ./tarvo on a game of these files and wait for `ready`."""
        cwd = make_game(os.path.join(self.dir, "game%d" % len(os.listdir(self.dir))),
                        extra=files)
        self.local_tarvo(cwd)
        run = Running(self, cwd)
        if run.wait_for(ready):
            return run
        status = run.finish()
        self.fail("%r never came; status %s, stderr %r" % (ready, status, run.stderr))

    def test_first_sigint_interrupts_the_game_script(self):
        cases = [
            # the looping script, what runs after it
            ({"start.lua": LOOP}, None),
            ({"userrc.lua": LOOP, "start.lua": 'io.out("start ran\\n")'}, "start ran\n"),
        ]
        for files, after in cases:
            with self.subTest(files=sorted(files)):
                run = self.start(files)
                run.proc.send_signal(signal.SIGINT)
                self.assertEqual(run.finish(), 0, run.stderr)
                err = run.stderr
                self.assertIn(SIGINT_LINE, err)
                self.assertEqual(err.count("got SIGINT"), 1)
                # reported by _REPORT with a traceback, then the boot goes on
                report = err.split(SIGINT_LINE, 1)[1]
                self.assertRegex(report, r"^(\S+: )?interrupted!\nstack traceback:\n")
                # the signal may land in the loop or still in io.out
                looping = "start" if after is None else "userrc"
                self.assertRegex(report, r"\n\t%s\.lua:[12]: in main chunk\n" % looping)
                if after:
                    self.assertTrue(report.endswith("\n" + after), report)

    def test_second_sigint_kills(self):
        """The handler is gone after the first ^C: the next one takes the
        default action, even while a script could catch the error."""
        run = self.start({"start.lua": r'''
local ok, e = pcall(function() io.out("ready\n") while true do end end)
io.out("caught " .. tostring(ok) .. " " .. e .. "\n")
pcall(function() io.out("looping\n") while true do end end)
io.out("caught again\n")
'''})
        run.proc.send_signal(signal.SIGINT)
        self.assertTrue(run.wait_for("looping\n"), run.stderr)
        self.assertRegex(run.stderr, r"\ncaught false (\S+: )?interrupted!\nlooping\n$")
        run.proc.send_signal(signal.SIGINT)
        self.assertEqual(run.finish(), -signal.SIGINT, run.stderr)
        self.assertEqual(run.stderr.count("got SIGINT"), 1)
        self.assertNotIn("caught again", run.stderr)

    def test_sigint_in_core_fs_ends_the_boot(self):
        """core/FS.lua runs outside the protected game scripts."""
        run = self.start({"core/FS.lua": LOOP})
        run.proc.send_signal(signal.SIGINT)
        self.assertEqual(run.finish(), 1, run.stderr)
        self.assertRegex(run.stderr, "^ready\n" + re.escape(SIGINT_LINE)
                         + r"\./tarvo: (\S+: )?interrupted!\n$")


if __name__ == "__main__":
    unittest.main()
