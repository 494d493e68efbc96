-- bit: tarvo's bit.band / bit.bor / bit.lshift against LuaBitOp's, loaded
-- into this same Lua state under the name `bitop`.
--
-- Arguments (in _ARG): bitop=<path of bit.so>, rounds=<n>, target=<seconds
-- per measurement>. Prints "BENCH <key> <value>" lines for the driver.

local clock, out, fmt = os.clock, io.out, string.format

local opts = { bitop = "/usr/lib/x86_64-linux-gnu/lua/5.1/bit.so", rounds = "7", target = "0.5" }
for _, a in ipairs(_ARG) do
  local k, v = a:match("^(%w+)=(.*)$")
  if k then opts[k] = v end
end
local rounds, target = tonumber(opts.rounds), tonumber(opts.target)

-- LuaBitOp registers the global `bit` (and package.loaded.bit) when opened:
-- move ours aside, open it, take its table as `bitop`, and put ours back.
local ours = bit
package.loaded.bit, bit = nil, nil
local open, err = package.loadlib(opts.bitop, "luaopen_bit")
if not open then
  bit, package.loaded.bit = ours, ours
  error("cannot load LuaBitOp from " .. opts.bitop .. ": " .. tostring(err))
end
open()
local bitop = bit
bit, package.loaded.bit = ours, ours
assert(type(bitop) == "table" and bitop ~= ours, "LuaBitOp did not register its own table")
-- LuaBitOp has tohex, ours has cast: each table is the one it should be.
assert(bitop.tohex and not bitop.cast and ours.cast and not ours.tohex, "bit tables mixed up")

local names = { "band", "bor", "lshift" }
local args = { band = 0xff, bor = 0x1000, lshift = 3 }
for _, name in ipairs(names) do
  local a, b = ours[name], bitop[name]
  assert(type(a) == "function" and type(b) == "function", name .. " missing")
  assert(a ~= b, name .. ": both names reach the same function")
  -- Same answers on the range the loop covers, including past 2^31.
  for _, x in ipairs({ 0, 1, 255, 65535, 123456789, 2147483647, 2147483648, 4294967295, -1, -123456 }) do
    assert(a(x, args[name]) == b(x, args[name]), name .. " differs at " .. x)
  end
end

-- One loop shape for every function under test; the second operand is a
-- constant, the first the loop counter.
local function run(f, k, n)
  local x
  local t0 = clock()
  for i = 1, n do x = f(i, k) end
  local t1 = clock()
  return t1 - t0, x
end

local function empty(n)
  local x
  local t0 = clock()
  for i = 1, n do x = i end
  local t1 = clock()
  return t1 - t0, x
end

-- Size N so that one measurement of LuaBitOp's band takes about `target` s.
local n = 1000000
while true do
  local t = run(bitop.band, 0xff, n)
  if t >= 0.05 then
    n = math.floor(n * target / t)
    break
  end
  n = n * 4
end
out(fmt("BENCH bit_n %d\n", n))

local best = {}
for _, name in ipairs(names) do best[name] = { tarvo = math.huge, bitop = math.huge } end
local best_empty = math.huge

for r = 1, rounds do
  for _, name in ipairs(names) do
    -- Alternate which side goes first from round to round.
    local order = (r % 2 == 1) and { "tarvo", "bitop" } or { "bitop", "tarvo" }
    for _, side in ipairs(order) do
      local f = side == "tarvo" and ours[name] or bitop[name]
      local t = run(f, args[name], n)
      if t < best[name][side] then best[name][side] = t end
    end
  end
  local t = empty(n)
  if t < best_empty then best_empty = t end
end

for _, name in ipairs(names) do
  out(fmt("BENCH bit_%s_tarvo_ns %.3f\n", name, best[name].tarvo / n * 1e9))
  out(fmt("BENCH bit_%s_bitop_ns %.3f\n", name, best[name].bitop / n * 1e9))
end
out(fmt("BENCH bit_loop_ns %.3f\n", best_empty / n * 1e9))
