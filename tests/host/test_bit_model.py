"""The bit module against a model in Python integers: one tarvo run computes
every function on a few thousand operands, and each result is compared with
the model's."""
import math
import random
import unittest

from harness import game_lines, lua_literal, run_lua_game

I64 = 1 << 63


def s32(n):
    n &= 0xFFFFFFFF
    return n - (1 << 32) if n & 0x80000000 else n


def conv(x):
    """The 32-bit conversion: truncate toward zero to a signed 64-bit integer
    (NaN, infinities and everything outside that range give 0), then keep the
    low 32 bits as a signed number."""
    if math.isnan(x) or math.isinf(x):
        return 0
    t = math.trunc(x)
    return s32(t) if -I64 <= t < I64 else 0


def fold(op):
    def f(*xs):
        r = conv(xs[0])
        for x in xs[1:]:
            r = op(r, conv(x))
        return s32(r)
    return f


MODEL = {
    "cast": lambda a: conv(a),
    "bnot": lambda a: s32(~conv(a)),
    "band": fold(lambda a, b: a & b),
    "bor": fold(lambda a, b: a | b),
    "bxor": fold(lambda a, b: a ^ b),
    "lshift": lambda a, n: s32(conv(a) << (conv(n) & 31)),
    "rshift": lambda a, n: s32((conv(a) & 0xFFFFFFFF) >> (conv(n) & 31)),
    "arshift": lambda a, n: s32(conv(a) >> (conv(n) & 31)),
}

# Strings that scripts may pass for numbers, with the value each stands for.
NUMERIC_STRINGS = [
    ("12", 12.0), ("  42 ", 42.0), ("-7", -7.0), ("1e3", 1000.0), ("-3.75", -3.75),
    ("0x10", 16.0), ("0xffffffff", 4294967295.0), ("4294967301", 4294967301.0),
    ("-2147483649", -2147483649.0), ("9007199254740993", 9007199254740992.0),
    ("2.5e-3", 0.0025), ("1e20", 1e20),
]
JUNK = "junk"  # an extra argument that cast, bnot and the shifts ignore


def operands(rng):
    """(value passed to Lua, the number it stands for)."""
    nums = {0.0, 1.0, -1.0, 0.5, -0.5, 0.999, -0.999, 1.5, -1.5, 2.9, -2.9, 31.0, 32.0, 33.0,
            255.0, 65535.0, 1e300, -1e300, 5e-324, -5e-324, 1.7976931348623157e308,
            float("nan"), float("inf"), float("-inf"),
            float(2 ** 63 - 1024), float(-2 ** 63), -float(2 ** 63 + 2048), float(2 ** 63),
            float(2 ** 63 + 2048), 2.0 ** 64 + 4096, 2.0 ** 70 + 2.0 ** 31}
    for b in (31, 32, 52, 53, 54, 62):
        for d in (-1, 0, 1):
            for sign in (1, -1):
                nums.add(float(sign * (2 ** b + d)))
                nums.add(sign * (2.0 ** b + d + 0.5))
    for _ in range(150):
        nums.add(float(rng.randint(-2 ** 31, 2 ** 31 - 1)))
        nums.add(float(rng.randint(-2 ** 40, 2 ** 40)))
        nums.add(rng.uniform(-2 ** 34, 2 ** 34))
        nums.add(float(rng.randint(-2 ** 62, 2 ** 62)))
    vals = [(x, x) for x in sorted(nums, key=repr)]
    return vals + NUMERIC_STRINGS


def cases(rng, vals):
    """(function name, operand indexes into vals, or -1 for the junk argument)."""
    n = len(vals)
    idx = range(n)
    counts = [i for i, (_, x) in enumerate(vals)
              if math.isnan(x) or math.isinf(x) or abs(x) < 70 or x in (2.0 ** 32 + 1, -2.0 ** 32 + 3)]
    out = []
    for i in idx:
        out += [("cast", (i,)), ("bnot", (i,)), ("cast", (i, -1)), ("bnot", (i, -1))]
        out += [(f, (i,)) for f in ("band", "bor", "bxor")]
    for f in ("band", "bor", "bxor"):
        out += [(f, (rng.randrange(n), rng.randrange(n))) for _ in range(1200)]
        out += [(f, (rng.randrange(n), rng.randrange(n), rng.randrange(n))) for _ in range(400)]
    for f in ("lshift", "rshift", "arshift"):
        out += [(f, (i, c)) for i in idx for c in rng.sample(counts, 6)]
        out += [(f, (i, c)) for i in rng.sample(list(idx), 40) for c in counts]
        out += [(f, (i, c, -1)) for i, c in zip(idx, counts)]
    return out


SCRIPT = r'''
local V = { %s }
V[-1] = "%s"
local C = { %s }
local function count(...) return select("#", ...), (...) end
local lines = {}
for i = 1, #C do
  local c = C[i]
  local args = {}
  for j = 2, #c do args[j - 1] = V[c[j]] end
  local n, r = count(bit[c[1]](unpack(args, 1, #c - 1)))
  lines[i] = string.format("%%d %%.17g", n, r)
end
io.out(table.concat(lines, "\n") .. "\nEND\n")
'''


class BitModel(unittest.TestCase):
    maxDiff = None

    def test_every_function_matches_the_model(self):
        rng = random.Random(1951)
        vals = operands(rng)
        todo = cases(rng, vals)
        self.assertGreater(len(todo), 5000)
        script = SCRIPT % (
            ", ".join(lua_literal(v) for v, _ in vals), JUNK,
            ", ".join("{%s}" % ", ".join(['"%s"' % f] + [str(i + 1 if i >= 0 else -1) for i in ix])
                      for f, ix in todo))
        lines = game_lines(self, run_lua_game(script))
        self.assertEqual(len(lines), len(todo))
        wrong = []
        for (f, ix), line in zip(todo, lines):
            args = [vals[i][1] for i in ix if i >= 0]
            want = MODEL[f](*args)
            shown = ", ".join(repr(vals[i][0]) if i >= 0 else repr(JUNK) for i in ix)
            if line != "1 %d" % want:
                wrong.append("bit.%s(%s): got [%s], want [1 %d]" % (f, shown, line, want))
        self.assertEqual(wrong[:25], [], "%d of %d results differ" % (len(wrong), len(todo)))


if __name__ == "__main__":
    unittest.main()
