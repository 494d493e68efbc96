-- Test runner: runs the test files named on the command line, or every
-- *_test.lua of this directory, and reports "N passed, N failed".
local t = {}
local passed, failed = 0, 0
local current

local function fmt(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

-- Raise unless a and b are equal (NaN equals NaN; tables compare shallowly).
function t.eq(a, b, what)
  if a == b or (a ~= a and b ~= b) then return end
  if type(a) == "table" and type(b) == "table" then
    local same = #a == #b
    for k, v in pairs(a) do if b[k] ~= v then same = false end end
    for k, v in pairs(b) do if a[k] ~= v then same = false end end
    if same then return end
    local sa, sb = {}, {}
    for i = 1, #a do sa[i] = fmt(a[i]) end
    for i = 1, #b do sb[i] = fmt(b[i]) end
    a, b = "{" .. table.concat(sa, ", ") .. "}", "{" .. table.concat(sb, ", ") .. "}"
  else
    a, b = fmt(a), fmt(b)
  end
  error((what and what .. ": " or "") .. "expected " .. b .. ", got " .. a, 2)
end

function t.ok(v, what)
  if not v then error((what or "expected a true value"), 2) end
end

-- Call f(...) and require it to raise an error whose text contains `text`
-- (a plain substring); returns the message.
function t.raises(text, f, ...)
  local ok, msg = pcall(f, ...)
  if ok then error("expected an error containing " .. fmt(text) .. ", got none", 2) end
  msg = tostring(msg)
  if not msg:find(text, 1, true) then
    error("expected an error containing " .. fmt(text) .. ", got " .. fmt(msg), 2)
  end
  return msg
end

-- Bytes as a hex string: "01 0a ff".
function t.hex(s)
  return (s:gsub(".", function(c) return string.format("%02x ", c:byte()) end):gsub(" $", ""))
end

-- Write a fixture file below the user directory; returns its path.
function t.fixture(name, content)
  assert(FS.save(name, content))
  return FS.USER .. "/" .. name
end

function t.case(name, f)
  local ok, err = xpcall(f, function(e) return debug.traceback(tostring(e), 2) end)
  if ok then
    passed = passed + 1
  else
    failed = failed + 1
    io.out(string.format("FAIL %s: %s\n%s\n", current, name, err))
  end
end

local files = {}
for i = 1, #_ARG do files[#files + 1] = _ARG[i] end
if #files == 0 then
  for _, name in ipairs(io.dirent(FS.DATA)) do
    if name:match("_test%.lua$") then files[#files + 1] = name end
  end
  table.sort(files)
end

for _, name in ipairs(files) do
  current = name
  local chunk = assert(loadstring(FS.load(name):text(), "@" .. name))
  local ok, err = pcall(chunk, t)
  if not ok then
    failed = failed + 1
    io.out(string.format("FAIL %s: %s\n", name, tostring(err)))
  end
  collectgarbage()
end

io.out(string.format("%d passed, %d failed\n", passed, failed))
os.exit(failed == 0 and 0 or 1)
