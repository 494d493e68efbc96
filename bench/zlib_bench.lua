-- zlib.compress / zlib.uncompress of a file's bytes, between memory buffers,
-- best of a few repetitions (processor time, os.clock).
--
-- Arguments (in _ARG): file=<path>, creps=<n>, ureps=<n>. Prints "BENCH
-- <key> <value>" lines for the driver.

local clock, out, fmt = os.clock, io.out, string.format

local opts = { creps = "3", ureps = "5" }
for _, a in ipairs(_ARG) do
  local k, v = a:match("^(%w+)=(.*)$")
  if k then opts[k] = v end
end
assert(opts.file, "file= missing")
local creps = math.max(1, tonumber(opts.creps))
local ureps = math.max(1, tonumber(opts.ureps))

local s
do
  local h = SDL.RWFromFile(opts.file)
  s = buf.readstr(h, 0)
  h:close()
end
local n = #s

local src = buf.fromstr(s)
local comp = buf.new(zlib.compressBound(n))
local back = buf.new(n)

local best_c, best_u, clen = math.huge, math.huge, nil
for _ = 1, creps do
  local t0 = clock()
  local got = zlib.compress(comp, src)
  local t1 = clock()
  clen = got
  if t1 - t0 < best_c then best_c = t1 - t0 end
end

-- Uncompress from a buffer holding exactly the compressed stream.
local cbuf = buf.fromstr(buf.readstr(comp, 0, clen))
for _ = 1, ureps do
  local t0 = clock()
  local got = zlib.uncompress(back, cbuf)
  local t1 = clock()
  assert(got == n, "uncompress gave " .. got .. " bytes, not " .. n)
  if t1 - t0 < best_u then best_u = t1 - t0 end
end
assert(buf.readstr(back, 0) == s, "round trip differs")

out(fmt("BENCH zlib_size %d\n", n))
out(fmt("BENCH zlib_csize %d\n", clen))
out(fmt("BENCH zlib_compress_s %.6f\n", best_c))
out(fmt("BENCH zlib_uncompress_s %.6f\n", best_u))
