-- buf.unpack / buf.pack of unsigned 16-bit little-endian values (code 13)
-- against the same work done in plain Lua with string.byte / string.char.
--
-- Arguments (in _ARG): count=<values>, rounds=<n>. Prints "BENCH <key>
-- <value>" lines for the driver.

local clock, out, fmt = os.clock, io.out, string.format
local byte, char, concat, floor = string.byte, string.char, table.concat, math.floor

local opts = { count = "1000000", rounds = "7" }
for _, a in ipairs(_ARG) do
  local k, v = a:match("^(%w+)=(.*)$")
  if k then opts[k] = v end
end
local N, rounds = tonumber(opts.count), tonumber(opts.rounds)

-- The values: a cheap linear congruential sequence over the whole range.
local values = {}
do
  local s = 12345
  for i = 1, N do
    s = (s * 1103515245 + 12345) % 2147483648
    values[i] = floor(s / 32768) % 65536
  end
  values[1], values[2], values[3] = 0, 65535, 256
end

-- Plain Lua: one string.byte call per value.
local function lua_unpack(s, n)
  local t = {}
  for i = 1, n do
    local lo, hi = byte(s, 2 * i - 1, 2 * i)
    t[i] = lo + hi * 256
  end
  return t
end

-- Plain Lua: one two-byte string per value, joined at the end.
local function lua_pack(t, n)
  local parts = {}
  for i = 1, n do
    local v = t[i]
    parts[i] = char(v % 256, floor(v / 256))
  end
  return concat(parts)
end

local function same(a, b, n)
  for i = 1, n do
    if a[i] ~= b[i] then return false, i end
  end
  return #a == #b
end

-- Both sides must produce the same bytes and the same tables.
local bytes = lua_pack(values, N)
assert(#bytes == 2 * N)
do
  local h = buf.new(2 * N)
  buf.pack(h, 0, 13, values)
  assert(buf.readstr(h, 0) == bytes, "buf.pack and the plain Lua pack differ")
  assert(same(buf.unpack(buf.fromstr(bytes), 0, 13, N), values, N), "buf.unpack gives other values")
  assert(same(lua_unpack(bytes, N), values, N), "the plain Lua unpack gives other values")
end

local src = buf.fromstr(bytes)   -- the memory buffer that buf.unpack reads
local dst = buf.new(2 * N)       -- the memory buffer that buf.pack writes

-- Each measurement starts from a collected heap, so garbage of the previous
-- one is not charged to it; its own allocation and collection work is.
local function timed(f)
  collectgarbage("collect")
  local t0 = clock()
  local r = f()
  local t1 = clock()
  return t1 - t0, r
end

local cases = {
  unpack_buf = function() return buf.unpack(src, 0, 13, N) end,
  unpack_lua = function() return lua_unpack(bytes, N) end,
  pack_buf = function() return buf.pack(dst, 0, 13, values) end,
  pack_lua = function() return lua_pack(values, N) end,
}
local order = { "unpack_buf", "unpack_lua", "pack_buf", "pack_lua" }
local best, all = {}, {}
for _, k in ipairs(order) do best[k], all[k] = math.huge, {} end

for r = 1, rounds do
  -- Reverse the order every other round.
  for j = 1, #order do
    local k = (r % 2 == 1) and order[j] or order[#order + 1 - j]
    local t = timed(cases[k])
    all[k][#all[k] + 1] = t
    if t < best[k] then best[k] = t end
  end
end

local function median(t)
  table.sort(t)
  local m = #t
  return m % 2 == 1 and t[(m + 1) / 2] or (t[m / 2] + t[m / 2 + 1]) / 2
end

out(fmt("BENCH buf_count %d\n", N))
for _, k in ipairs(order) do
  out(fmt("BENCH buf_%s_min_ms %.3f\n", k, best[k] * 1e3))
  out(fmt("BENCH buf_%s_med_ms %.3f\n", k, median(all[k]) * 1e3))
end
