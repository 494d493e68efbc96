-- The game's file system: files are looked up in the user directory first,
-- then in the data directory, then in the data pack tarvo.pak.
local FS = {}
_G[... or "FS"] = FS

local DATA, USER, writefile, mkdir, remove
local pack -- name -> { method, csize, usize, offset } of the data pack's entries
local packpath

local function u16(h, pos, n) return buf.unpack(h, pos, 13, n) end
local function u32(h, pos, n) return buf.unpack(h, pos, 14, n) end

-- Index the central directory of a ZIP archive without a comment.
local function index(path)
  local ok, h = pcall(SDL.RWFromFile, path)
  if not ok then return nil end
  local entries = {}
  buf.seek(h, "end", -22)
  local count = u16(h, nil, 6)[6]
  buf.seek(h, "set", u32(h, nil, 2)[2])
  for _ = 1, count do
    local fixed = u16(h, nil, 10)
    local sizes = u32(h, nil, 2)
    local lens = u16(h, nil, 5)
    local offset = u32(h, nil, 2)[2]
    local name = buf.readstr(h, nil, lens[1]):gsub("\\", "/")
    buf.seek(h, "cur", lens[2] + lens[3])
    if not entries[name] then
      entries[name] = { method = fixed[6], csize = sizes[1], usize = sizes[2], offset = offset }
    end
  end
  h:close()
  return entries
end

local function frompack(name)
  local e = pack and pack[name]
  if not e then return nil end
  local h = SDL.RWFromFile(packpath)
  local lh = u16(h, e.offset, 15)
  local raw = buf.readstr(h, e.offset + 30 + lh[14] + lh[15], e.csize)
  h:close()
  if e.method == 0 then return buf.fromstr(raw) end
  local b = buf.new(e.usize)
  zlib.uncompressZip(b, raw)
  return b
end

function FS.init(data, user, wf, md, rm)
  DATA, USER, writefile, mkdir, remove = data, user, wf, md, rm
  FS.DATA, FS.USER = data, user
  packpath = DATA .. "/tarvo.pak"
  if io.stat(packpath) then pack = index(packpath) end
end

-- A stream handle on the named game file.
function FS.load(name)
  for _, dir in ipairs({ USER, DATA }) do
    local path = dir .. "/" .. name
    local size, isfile = io.stat(path)
    if size and isfile then return SDL.RWFromFile(path) end
  end
  return frompack(name) or error("no such game file: " .. name, 2)
end

-- Write a file below the user directory, making the directory first.
function FS.save(name, text)
  assert(mkdir(USER))
  return writefile(USER .. "/" .. name, text)
end

function FS.remove(name)
  return remove(USER .. "/" .. name)
end

return FS
