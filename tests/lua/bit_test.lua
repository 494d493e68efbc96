local t = ...

t.case("cast and bnot", function()
  local cases = {
    { bit.cast, 4294967295, -1 }, { bit.cast, 2147483648, -2147483648 },
    { bit.cast, 4294967301, 5 }, { bit.cast, 1.9, 1 }, { bit.cast, -1.7, -1 },
    { bit.cast, 0 / 0, 0 }, { bit.cast, 2 ^ 64, 0 }, { bit.cast, 1 / 0, 0 }, { bit.cast, -1 / 0, 0 },
    { bit.cast, "  42 ", 42 }, { bit.cast, -2 ^ 63, 0 }, { bit.cast, 2 ^ 63, 0 },
    { bit.bnot, 0, -1 }, { bit.bnot, -1, 0 }, { bit.bnot, 2147483647, -2147483648 },
  }
  for i, c in ipairs(cases) do t.eq(c[1](c[2]), c[3], "case " .. i) end
end)

t.case("folds over any number of operands", function()
  t.eq(bit.band(-1, 255), 255)
  t.eq(bit.bor(1, 2, 4), 7)
  t.eq(bit.bxor(5), 5)
  t.eq(bit.band("12", 4), 4)
  t.eq(bit.bxor(1, 3, 7, 15), 10)
  t.eq(bit.bor(0x80000000), -2147483648)
  t.eq(select("#", bit.band(1, 2)), 1)
end)

t.case("shifts use the low five bits of the count", function()
  local cases = {
    { bit.lshift, 1, 31, -2147483648 }, { bit.lshift, 1, 32, 1 }, { bit.lshift, 1, 33, 2 },
    { bit.lshift, 1, -1, -2147483648 },
    { bit.rshift, -1, 28, 15 }, { bit.rshift, -1, 0, -1 }, { bit.rshift, -2147483648, 31, 1 },
    { bit.arshift, -16, 2, -4 }, { bit.arshift, -1, 31, -1 }, { bit.arshift, 1073741824, 30, 1 },
  }
  for i, c in ipairs(cases) do t.eq(c[1](c[2], c[3]), c[4], "case " .. i) end
  t.eq(bit.cast(1, "extra", {}), 1)
end)

t.case("argument errors name the position", function()
  t.raises("bad argument #1 ", bit.band)
  t.raises("bad argument #2 ", bit.bor, 1, nil, 2)
  t.raises("bad argument #2 ", bit.lshift, 1)
  t.raises("bad argument #1 ", bit.rshift, {}, 1)
  t.raises("bad argument #1 ", bit.cast, "x")
end)
