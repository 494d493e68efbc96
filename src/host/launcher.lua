-- The launcher: restrict the libraries, read the options, find the game's
-- data and the user's directory, load the game's file-system module and
-- run the game scripts.

local writefile, mkdir = io.writefile, io.mkdir
local remove = os.remove

local _PAK = "/tarvo.pak"
local _APPDIR = "Tarvo"
local _INFO = (_PAK:gsub("%.pak", ".info"))

-- Scripts keep only what is safe for game data to use.
do
  local d, x = debug, io
  debug = {
    traceback = d.traceback, getinfo = d.getinfo, debug = d.debug,
    sethook = d.sethook, gethook = d.gethook,
  }
  io = { dirent = x.dirent, stat = x.stat, out = x.out }
  os.execute, os.rename, os.remove = nil, nil, nil
  package.loaders = { package.loaders[1] }
end

local stat, out, traceback = io.stat, io.out, debug.traceback

-- Options; every other argument goes on to the game.
local Arg = _ARG
local DATA, USER
do
  local rest = {}
  for i = 1, #Arg do
    local a = Arg[i]
    local prefix = a:sub(1, 10)
    if prefix == "--datadir=" then
      DATA = a:sub(11)
    elseif prefix == "--userdir=" then
      USER = a:sub(11)
    else
      rest[#rest + 1] = a
    end
  end
  _ARG = rest
end

-- The data directory: the last candidate with the info file; failing that
-- the --datadir= value; failing that the first candidate with the data pack.
local findDATA = { _EXEPATH .. "/data", ".", _DATAPATH }
for _, d in ipairs(findDATA) do
  if stat(d .. _INFO) then
    DATA = d
  elseif DATA == nil and stat(d .. _PAK) then
    DATA = d
  end
end
assert(DATA, "can't find " .. _PAK:gsub("^/", "") .. " in " .. table.concat(findDATA, ", "))

if USER == nil then
  local home = os.getenv("HOME")
  if home then
    if stat(home) then
      USER = home .. "/." .. _APPDIR:lower()
    else
      out("notice: can't open directory '" .. home .. "'")
    end
  end
  if USER == nil then
    USER = "./userdata"
    out("notice: couldn't find user's data dir, using ./userdata")
  end
end

-- Walk the ZIP central directory of the data pack for core/FS.lua.
local function readpak(path)
  local h = SDL.RWFromFile(path)
  buf.seek(h, "end", -18)
  assert(buf.readstr(h, nil, 4) == "\0\0\0\0", "unsupported PAK file " .. path)
  local n = buf.unpack(h, nil, 13, 2)[2]
  buf.seek(h, "set", buf.unpack(h, nil, 14, 2)[2])
  for _ = 1, n do
    local method = buf.unpack(h, nil, 13, 10)[6]
    local sizes = buf.unpack(h, nil, 14, 2)
    local lens = buf.unpack(h, nil, 13, 5)
    local offset = buf.unpack(h, nil, 14, 2)[2]
    local name = buf.readstr(h, nil, lens[1]):gsub("\\", "/")
    if name == "core/FS.lua" then
      local lh = buf.unpack(h, offset, 13, 15)
      local data = offset + 30 + lh[14] + lh[15]
      if method == 0 then
        return buf.readstr(h, data, sizes[1])
      end
      local text = buf.new(sizes[2])
      local got = zlib.uncompressZip(text, buf.readstr(h, data, sizes[1]))
      return buf.readstr(text, 0, got)
    end
    buf.seek(h, "cur", lens[2] + lens[3])
  end
  assert(false, "core/FS.lua not found in " .. path)
end

local fs
if stat(USER .. "/core/FS.lua") then
  fs = assert(loadfile(USER .. "/core/FS.lua"))
elseif stat(DATA .. "/core/FS.lua") then
  fs = assert(loadfile(DATA .. "/core/FS.lua"))
else
  fs = assert(loadstring(readpak(DATA .. _PAK), "@core/FS.lua"))
end
fs("FS")
FS.init(DATA, USER, writefile, mkdir, remove)

function _REPORT(e)
  -- a table or nil raised by a game script is still reported
  if type(e) ~= "string" and type(e) ~= "number" then e = tostring(e) end
  out(traceback(e, 3) .. "\n")
end

-- Looked up at the time of the error, so a game may replace _REPORT.
local function handler(...)
  _REPORT(...)
end

for _, name in ipairs({ "userrc.lua", "start.lua" }) do
  local chunk = assert(loadstring(FS.load(name):text(), "@" .. name))
  xpcall(chunk, handler)
end
