local t = ...

local text = ("The quick brown fox jumps over the lazy dog. "):rep(40) .. "end"

-- zlib's stream format wraps raw deflate data in a 2-byte header and a
-- 4-byte trailer, so the raw data of a zlib stream is its middle.
local function deflate(s)
  local out = buf.new(zlib.compressBound(#tostring(s)))
  local n = zlib.compress(out, s)
  return buf.readstr(out, 0, n)
end
local function raw(s)
  local z = deflate(s)
  return z:sub(3, -5)
end

t.case("compress and uncompress round trip", function()
  for _, s in ipairs({ text, "", "x", string.char(0, 255, 0, 1) }) do
    local z = deflate(s)
    t.eq(z:byte(1), 0x78, "zlib header")
    local back = buf.new(#s)
    t.eq(zlib.uncompress(back, z), #s)
    t.eq(back:text(), s)
  end
  -- a memory buffer as the source, whatever its position
  local src = buf.fromstr(text)
  buf.seek(src, "set", 100)
  local out = buf.new(zlib.compressBound(#text))
  local n = zlib.compress(out, src)
  t.eq(buf.seek(src), 100)
  local back = buf.new(#text)
  t.eq(zlib.uncompress(back, buf.fromstr(buf.readstr(out, 0, n))), #text)
  t.eq(back:text(), text)
  -- a number as the source stands for its string form
  t.eq(deflate(12), deflate("12"))
end)

t.case("errors", function()
  t.raises("too small output buffer", zlib.compress, buf.new(1), text)
  local z = deflate(text)
  t.raises("too small output buffer", zlib.uncompress, buf.new(#text - 1), z)
  t.raises("malformed data", zlib.uncompress, buf.new(#text), "not zlib data")
  t.raises("bad argument #1", zlib.compress, "a string", text)
  t.raises("bad argument #2", zlib.compress, buf.new(10), {})
  t.raises("expected memory buffer RWops", zlib.uncompress, SDL.rw_file(t.fixture("z.bin", z)), z)
  t.raises("expected memory buffer RWops", zlib.compress, buf.new(100), SDL.rw_file(t.fixture("z.bin", z)))
  t.eq(zlib.compressBound(0) > 0, true)
  t.ok(zlib.compressBound(1000) >= 1000)
end)

t.case("uncompressZip of raw deflate data", function()
  local r = raw(text)
  t.eq(zlib.uncompressZip(buf.new(#text), r), #text)
  t.raises("too small output buffer", zlib.uncompressZip, buf.new(#text - 1), r)
  t.raises("malformed data", zlib.uncompressZip, buf.new(#text), r:sub(1, math.floor(#r / 2)))
end)

t.case("uncompressZip writes from the first byte and keeps the rest", function()
  local r = raw("hello hello hello")
  local dest = buf.fromstr(("#"):rep(30))
  buf.seek(dest, "set", 12)
  t.eq(zlib.uncompressZip(dest, buf.fromstr(r .. "trailing bytes are ignored")), 17)
  t.eq({ buf.seek(dest), dest:text() }, { 12, "hello hello hello" .. ("#"):rep(13) })
  t.raises("malformed data", zlib.uncompressZip, buf.new(10), "\255\255\255")
  t.raises("malformed data", zlib.uncompressZip, buf.new(10), "")
  t.eq(zlib.uncompressZip(buf.new(0), raw("")), 0)
end)
