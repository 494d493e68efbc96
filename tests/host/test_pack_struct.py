"""buf.pack and buf.unpack against Python's struct, for every element kind in
every byte-order form of the type code. One tarvo run packs and unpacks all
cases; the tests compare its output with struct."""
import math
import random
import struct
import unittest

from harness import game_lines, lua_literal, run_lua_game

FORMAT = "bhifBHId"  # struct's letter for each kind, code & 7
# The byte-order field, code & 24, and the order it names.
FORMS = [(0, "<"), (8, "<"), (16, ">"), (24, "<")]
CODES = [(form + kind, order, FORMAT[kind]) for kind in range(8) for form, order in FORMS]
PAD = 3  # guard bytes on each side of what buf.pack writes
GUARD = 0xAA
I64 = 1 << 63


def in_range(rng, fmt):
    """Values that the kind holds (floats: in the single range, where struct
    rounds them the way a C cast does)."""
    if fmt == "f":
        vals = [0.0, -0.0, 1.0, -2.5, 1e-45, -1e-40, 1.1754943508222875e-38,
                3.4028234663852886e38, -3.4028234663852886e38, float("inf"), float("-inf"),
                1 + 2 ** -24, 1 + 3 * 2 ** -24, 0.1, -1 / 3]  # halfway and inexact cases
        while len(vals) < 40:
            x = struct.unpack("<f", rng.randbytes(4))[0]
            if not math.isnan(x):
                vals += [x, rng.uniform(-1e30, 1e30)]
        return vals
    if fmt == "d":
        vals = [0.0, -0.0, 5e-324, -1.7976931348623157e308, float("inf"), float("-inf"), 0.1]
        while len(vals) < 40:
            x = struct.unpack("<d", rng.randbytes(8))[0]
            if not math.isnan(x):
                vals.append(x)
        return vals
    bits = 8 * struct.calcsize(fmt)
    lo, hi = (0, 2 ** bits - 1) if fmt.isupper() else (-2 ** (bits - 1), 2 ** (bits - 1) - 1)
    vals = [v for v in (lo, lo + 1, -1, 0, 1, hi - 1, hi) if lo <= v <= hi]
    return vals + [rng.randint(lo, hi) for _ in range(30)]


# Integers outside a kind's range, fractions, NaN and infinities.
WRAPPING = [200, -56, 3.9, -3.9, 0.999, -0.999, 255.5, 256, -129, 1000, -1000, 32768, -32769,
            65535, -1, 65536, 70000, -40000, 2 ** 31, -2 ** 31 - 1, 2 ** 32 - 1, 2 ** 32 + 5,
            -2 ** 32 - 7, 2 ** 40 + 7.5, -2 ** 40 - 0.5, 2 ** 53 + 8, -2 ** 62, 2 ** 63 - 1024,
            -2 ** 63, float("nan"), float("inf"), float("-inf")]


def low_bits(x, width):
    """The low bits of x's integer part; NaN and infinities give 0."""
    if math.isnan(x) or math.isinf(x):
        return 0
    t = math.trunc(x)
    assert -I64 <= t < I64
    return t % (1 << 8 * width)


def special_bytes(fmt, order):
    """Byte patterns worth reading back: NaNs, infinities, -0, subnormals."""
    if fmt == "f":
        words = [0x7FC00000, 0xFFC00001, 0x7F800001, 0x7F800000, 0xFF800000, 0x80000000, 0x00000001,
                 0x807FFFFF, 0x7F7FFFFF]
        return b"".join(struct.pack(order + "I", w) for w in words)
    if fmt == "d":
        words = [0x7FF8000000000000, 0xFFF0000000000001, 0x7FF0000000000000, 0x8000000000000000,
                 0x0000000000000001, 0x7FEFFFFFFFFFFFFF]
        return b"".join(struct.pack(order + "Q", w) for w in words)
    return b""


SCRIPT = r'''
local function hex(s)
  return (s:gsub(".", function(c) return string.format("%%02x", c:byte()) end))
end
local P = { %s }
local U = { %s }
for i, p in ipairs(P) do
  local h = buf.fromstr(string.rep("\170", p[2] + 2 * %d))
  buf.pack(h, %d, p[1], p[3])
  io.out(string.format("P %%d %%d %%s\n", i, buf.seek(h), hex(buf.readstr(h, 0))))
end
for i, u in ipairs(U) do
  local h = buf.fromstr(u[2])
  local t = buf.unpack(h, u[3], u[1], u[4])
  local vals = {}
  for j = 1, #t do vals[j] = string.format("%%.17g", t[j]) end
  io.out(string.format("U %%d %%d %%d %%s\n", i, buf.seek(h), #t, table.concat(vals, " ")))
end
io.out("END\n")
'''


def same_number(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return struct.pack("<d", a) == struct.pack("<d", b)


class PackStruct(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        rng = random.Random(2718)
        # (code, order, format, values, expected bytes or None for NaNs, group)
        cls.packs = []
        for code, order, fmt in CODES:
            vals = in_range(rng, fmt)
            cls.packs.append((code, order, fmt, vals, struct.pack(order + fmt * len(vals), *vals),
                              "in range"))
            if fmt in "fd":
                cls.packs.append((code, order, fmt, [float("nan")] * 2, None, "NaN"))
            else:
                width = struct.calcsize(fmt)
                want = b"".join(struct.pack(order + fmt.upper(), low_bits(x, width)) for x in WRAPPING)
                cls.packs.append((code, order, fmt, WRAPPING, want, "out of range"))
        # (code, bytes, position, count, expected values)
        cls.unpacks = []
        for code, order, fmt in CODES:
            width = struct.calcsize(fmt)
            body = special_bytes(fmt, order) + rng.randbytes(48 * width)
            count = len(body) // width
            pos = rng.randrange(4)
            data = rng.randbytes(pos) + body + rng.randbytes(rng.randrange(3))
            cls.unpacks.append((code, data, pos, count, struct.unpack(order + fmt * count, body)))
        script = SCRIPT % (
            ", ".join("{%d, %d, {%s}}" % (c, len(v) * struct.calcsize(f),
                                          ", ".join(lua_literal(x) for x in v))
                      for c, _, f, v, _, _ in cls.packs),
            ", ".join("{%d, %s, %d, %d}" % (c, lua_literal(d), p, n) for c, d, p, n, _ in cls.unpacks),
            PAD, PAD)
        cls.proc = run_lua_game(script)

    def setUp(self):
        self.lines = game_lines(self, self.proc)

    def results(self, tag):
        """{case number: the fields after it} of the game's lines for tag."""
        return {int(f[1]): f[2:] for f in map(str.split, self.lines) if f[0] == tag}

    def check_packs(self, group):
        got = self.results("P")
        wrong = []
        for i, (code, order, fmt, vals, want, g) in enumerate(self.packs, 1):
            if g != group:
                continue
            pos, data = int(got[i][0]), bytes.fromhex(got[i][1])
            head, body, tail = data[:PAD], data[PAD:-PAD], data[-PAD:]
            if want is None:  # each element reads back as a NaN of its width
                ok = len(body) == len(vals) * struct.calcsize(fmt) and all(
                    map(math.isnan, struct.unpack(order + fmt * len(vals), body)))
            else:
                ok = body == want
            if not ok or head + tail != bytes([GUARD] * 2 * PAD) or pos != PAD + len(body):
                wrong.append("code %d: pack(%s) at %d wrote %s, position now %d; want %s"
                             % (code, vals, PAD, data.hex(), pos, want.hex() if want else "NaNs"))
        return wrong

    def test_pack_in_range_gives_struct_bytes(self):
        self.assertEqual(self.check_packs("in range"), [])

    def test_pack_stores_low_bits_of_integer_part(self):
        # 8-bit kinds store the low 8 bits (200 and -56 both give 200, -3.9 gives 253),
        # uint16 the low 16 (70000 gives 4464), uint32 the low 32 (-1 gives 4294967295);
        # NaN and infinities store 0; a NaN packed as a float stays a NaN.
        self.assertEqual(self.check_packs("out of range") + self.check_packs("NaN"), [])

    def test_unpack_gives_struct_values(self):
        got = self.results("U")
        wrong = []
        for i, (code, data, pos, count, want) in enumerate(self.unpacks, 1):
            end, n, vals = int(got[i][0]), int(got[i][1]), [float(t) for t in got[i][2:]]
            bad = [(j, v, w) for j, (v, w) in enumerate(zip(vals, want)) if not same_number(v, w)]
            if n != count or len(vals) != count or bad or \
                    end != pos + count * struct.calcsize(FORMAT[code & 7]):
                wrong.append("code %d: unpack of %s from %d: %d elements, position %d, "
                             "first differences (index, got, want) %s"
                             % (code, data.hex(), pos, n, end, bad[:4]))
        self.assertEqual(wrong, [])

if __name__ == "__main__":
    unittest.main()
