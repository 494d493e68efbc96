local t = ...

t.case("constants", function()
  local cases = {
    K_a = 97, K_WORLD_5 = 165, K_WORLD_6 = nil, K_ESCAPE = 27, K_KP_ENTER = 271,
    K_UNKNOWN = 0, K_FIRST = 0, K_LAST = 323, K_EURO = 321, K_UNDO = 322, K_z = 122,
    KMOD_CTRL = 192, KMOD_NONE = 0, KMOD_SHIFT = 3, KMOD_ALT = 0x300, KMOD_META = 0xC00,
    KMOD_RESERVED = 0x8000, QUIT = 12, ACTIVEEVENT = 1, USEREVENT = 24, NUMEVENTS = 32,
    APPACTIVE = 4, BUTTON_WHEELDOWN = 5, GL_RED_SIZE = 0, GL_DOUBLEBUFFER = 5,
    GL_SWAP_CONTROL = 16,
  }
  for name, value in pairs(cases) do t.eq(SDL[name], value, name) end
  local keys = 0
  for name in pairs(SDL) do
    if name:match("^K_") then keys = keys + 1 end
  end
  t.eq(keys, 144, "key names")
  t.eq(SDL.rw_file, SDL.RWFromFile)
end)

t.case("metatables are their own __index", function()
  local h = SDL.rw_file(t.fixture("mt.txt", "x"))
  local mt = getmetatable(h)
  t.eq(mt.__index, mt)
  t.eq(h.close, h.__gc)
  t.eq(type(h.text), "function")
  h:close()
end)

t.case("text reads the whole file once", function()
  local path = t.fixture("hello.txt", "hello\0world")
  local h = SDL.rw_file(path)
  t.eq(h:text(), "hello\0world")
  t.raises("RWops already used", h.text, h)
  t.raises("RWops already used", buf.readstr, h)
  h:close()
  h:close()
  -- a file of 0 bytes, and a stream whose position is in the middle
  t.eq(SDL.rw_file(t.fixture("empty.txt", "")):text(), "")
  h = SDL.rw_file(path)
  t.eq(buf.readstr(h, 3, 2), "lo")
  t.eq(h:text(), "hello\0world")
end)

t.case("close empties the handle", function()
  local h = SDL.RWFromFile(t.fixture("c.txt", "abc"))
  h:close()
  h:close()
  t.raises("RWops already used", h.text, h)
  t.raises("RWops already used", buf.seek, h)
  h:__gc()
end)

t.case("sound is not implemented and leaves the handle", function()
  local h = SDL.rw_file(t.fixture("s.txt", "sound"))
  t.raises("not implemented", h.sound, h)
  t.raises("not implemented", h.sound)
  t.eq(h:text(), "sound")
end)

t.case("text of a memory buffer is its whole block", function()
  local b = buf.new(8)
  buf.writestr(b, nil, "abc")
  t.eq(b:text(), "abc\0\0\0\0\0")
  b = buf.fromstr("0123456789")
  buf.seek(b, "set", 7)
  t.eq(b:text(), "0123456789")
  t.eq(buf.new(0):text(), "")
end)

t.case("bad handles and missing files", function()
  local msg = t.raises("SDLUA_RWops expected", getmetatable(SDL.rw_file(t.fixture("m.txt", ""))).text, {})
  t.ok(msg:find("bad argument #1", 1, true), msg)
  t.raises("SDLUA_RWops expected", buf.readstr, "a string")
  local ok, err = pcall(SDL.rw_file, FS.USER .. "/does-not-exist")
  t.eq(ok, false)
  t.ok(err:find("Couldn't open", 1, true), err)
  t.eq(select("#", pcall(SDL.rw_file, FS.USER .. "/does-not-exist")), 2)
end)

t.case("a handle is closed when collected", function()
  -- a collected buffer frees its block; a collected file handle closes its file
  for _ = 1, 200 do
    SDL.rw_file(t.fixture("gc.txt", "x"))
    buf.new(1024 * 1024)
  end
  collectgarbage()
  collectgarbage()
  t.eq(SDL.rw_file(FS.USER .. "/gc.txt"):text(), "x")
end)
