local t = ...

local function bytes(...) return buf.fromstr(string.char(...)) end

t.case("unpack by type code", function()
  local cases = {
    -- bytes, code, count, expected
    { { 1, 0, 2, 0 }, 13, 2, { 1, 2 } },
    { { 1, 0, 2, 0 }, 21, 2, { 256, 512 } },
    { { 1, 0, 2, 0 }, 5, 2, { 1, 2 } },
    { { 1, 0, 2, 0 }, 29, 2, { 1, 2 } }, -- 24 + kind reads little-endian
    { { 1, 0, 2, 0 }, 32 + 13, 2, { 1, 2 } }, -- bits above the fifth are ignored
    { { 255, 255, 255, 255 }, 14, 1, { 4294967295 } },
    { { 255, 255, 255, 255 }, 2, 1, { -1 } },
    { { 255, 255, 255, 255 }, 0, 4, { -1, -1, -1, -1 } },
    { { 255, 255, 255, 255 }, 4, 4, { 255, 255, 255, 255 } },
    { { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 }, 23, 1, { 1 } },
    { { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }, 7, 1, { 1 } },
    { { 0x3F, 0xC0, 0, 0 }, 19, 1, { 1.5 } },
    { { 0x80, 0x00 }, 17, 1, { -32768 } },
  }
  for i, c in ipairs(cases) do
    local h = bytes(unpack(c[1]))
    t.eq(buf.unpack(h, nil, c[2], c[3]), c[4], "case " .. i)
  end
end)

t.case("unpack counts and space", function()
  local h = buf.fromstr(("\0"):rep(11))
  buf.seek(h, "set", 5)
  t.eq(buf.unpack(h, 3, 13, 0), {})
  t.eq(buf.seek(h), 3)
  t.eq(buf.unpack(h, nil, 13, -4), {})
  t.eq(buf.seek(h), 3)
  t.raises("not enough space in RWops", buf.unpack, h, 0, 14, 3)
  t.eq(buf.seek(h), 0)
  t.eq(#buf.unpack(h, 0, 12, 11), 11)
  -- a count so large that count * width wraps in 32 or 64 bits
  for _, n in ipairs({ 2 ^ 30, 2 ^ 31, 2 ^ 62, 2 ^ 63 - 1024 }) do
    t.raises("not enough space in RWops", buf.unpack, h, 0, 15, n)
  end
  -- argument checks: count, code, then the handle
  t.raises("bad argument #4", buf.unpack, h, 0, 13)
  t.raises("bad argument #3", buf.unpack, h, 0, nil, 1)
  t.raises("bad argument #1", buf.unpack, {}, 0, 13, 1)
end)

t.case("unpack from a file stream", function()
  local f = SDL.rw_file(t.fixture("u16.bin", string.char(1, 0, 2, 0, 3)))
  t.eq(buf.unpack(f, nil, 13, 2), { 1, 2 })
  t.eq(buf.seek(f), 4)
  t.raises("not enough space in RWops", buf.unpack, f, nil, 13, 1)
  t.eq(buf.unpack(f, 1, 21, 2), { 2, 3 })
end)

t.case("pack conversions", function()
  local cases = {
    -- code, values, bytes written
    { 23, { 1 }, { 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 } },
    { 7, { 1 }, { 0, 0, 0, 0, 0, 0, 0xF0, 0x3F } },
    { 5, { 70000 }, { 0x70, 0x11 } },
    { 5, { 65535, -1, 65536 }, { 255, 255, 255, 255, 0, 0 } },
    { 12, { 200, -56, 3.9, -3.9 }, { 200, 200, 3, 253 } },
    { 0, { 200, -56 }, { 200, 200 } },
    { 14, { 4294967295, -1 }, { 255, 255, 255, 255, 255, 255, 255, 255 } },
    { 22, { 0x01020304 }, { 1, 2, 3, 4 } },
    { 18, { -2 }, { 255, 255, 255, 254 } },
    { 13, { "12" }, { 12, 0 } },
    { 19, { 1.5 }, { 0x3F, 0xC0, 0, 0 } },
    -- outside the range of the element: the low bits of the integer part
    { 1, { 70000 }, { 0x70, 0x11 } },
    { 2, { 2 ^ 32 + 5 }, { 5, 0, 0, 0 } },
    { 6, { 0 / 0, 1 / 0, -1 / 0 }, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
  }
  for i, c in ipairs(cases) do
    local h = buf.new(#c[3])
    buf.pack(h, 0, c[1], c[2])
    t.eq(buf.seek(h), #c[3], "position " .. i)
    t.eq(t.hex(h:text()), t.hex(string.char(unpack(c[3]))), "case " .. i)
  end
end)

t.case("pack errors and space", function()
  local h = buf.new(4)
  t.raises("expected array of numbers", buf.pack, h, 0, 4, { 1, true, 3 })
  t.eq({ buf.seek(h), buf.readstr(h, 0) }, { 1, "\1\0\0\0" })
  buf.seek(h, "end")
  buf.pack(h, nil, 7, {})
  t.eq(buf.seek(h), 4)
  t.raises("not enough space in RWops", buf.pack, h, 2, 13, { 1, 2 })
  t.eq(buf.readstr(h, 0), "\1\0\0\0")
  t.raises("bad argument #4", buf.pack, h, 0, 13, "x")
  t.raises("bad argument #3", buf.pack, h, 0, nil, { 1 })
  -- pack only overwrites: a file opened for reading refuses the write
  local f = SDL.rw_file(t.fixture("p.bin", "abcd"))
  t.raises("error writing RWops", buf.pack, f, 0, 4, { 1 })
  t.raises("not enough space in RWops", buf.pack, f, 2, 6, { 1 })
end)

t.case("swap", function()
  local function eight() return bytes(1, 2, 3, 4, 5, 6, 7, 8) end
  local h = eight()
  buf.swap(h, 0, false, 4, 2)
  t.eq({ t.hex(buf.readstr(h, 0)) }, { "04 03 02 01 08 07 06 05" })
  h = eight()
  buf.swap(h, 0, false, 4, 2)
  t.eq(buf.seek(h), 0)
  local cases = {
    { 0, nil, 2, 4, "02 01 04 03 06 05 08 07" },
    { 0, false, 8, 1, "08 07 06 05 04 03 02 01" },
    { 2, false, 2, 3, "01 02 04 03 06 05 08 07" },
    { 0, true, 4, 2, "01 02 03 04 05 06 07 08" },
    { 0, false, 4, -3, "01 02 03 04 05 06 07 08" },
  }
  for i, c in ipairs(cases) do
    h = eight()
    buf.swap(h, c[1], c[2], c[3], c[4])
    t.eq(t.hex(buf.readstr(h, 0)), c[5], "case " .. i)
  end
  t.raises("expected supported size (2|4|8)", buf.swap, eight(), 0, true, 3, 1)
  t.raises("not enough space in RWops", buf.swap, eight(), 4, false, 4, 2)
  t.raises("not enough space in RWops", buf.swap, eight(), 0, false, 8, 2 ^ 61)
  t.raises("expected memory buffer RWops", buf.swap, SDL.rw_file(t.fixture("sw.bin", "ab")), 0, false, 2, 1)
end)
