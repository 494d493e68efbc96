// Process-wide services of the host and the openers of its native modules.
#pragma once

#include <lua.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H

// Write "progname: message" to standard error and flush it.
void diag(const char *message);

// Raise a plain Lua error with the message, behind the caller's position.
[[noreturn]] void raise_error(lua_State *L, const char *message);

// The FreeType library handle of the run; null before start-up reached
// FreeType and after it was closed.
FT_Library get_ft_library();

int luaopen_bit(lua_State *L);
int luaopen_sdlua(lua_State *L);
int luaopen_extio(lua_State *L);
int luaopen_zlib(lua_State *L);
int luaopen_buf(lua_State *L);
