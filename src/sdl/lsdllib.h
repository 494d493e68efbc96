// The SDL module's object boxes, for the other modules.
#pragma once

#include <SDL.h>

#include "host/box.h"

void close_rwops(SDL_RWops *rw);

// Stream handles (SDLUA_RWops): one SDL stream, or null once closed or taken.
inline constexpr Box<SDL_RWops> rwops_box{"SDLUA_RWops", "RWops already used", close_rwops};

// A new handle owning `rw` (not null), left on top of the stack.
inline SDL_RWops **wrap_rwops(lua_State *L, SDL_RWops *rw) { return rwops_box.wrap(L, rw); }
// The handle's stream; the handle keeps it.
inline SDL_RWops *checkrwops(lua_State *L, int idx) { return rwops_box.check(L, idx); }
// The handle's stream; the handle is empty from then on and the caller owns it.
inline SDL_RWops *use_rwops(lua_State *L, int idx) { return rwops_box.take(L, idx); }
