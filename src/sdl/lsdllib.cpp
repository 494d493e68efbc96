// The `SDL` module: its table of functions and constants, the object
// metatables, and stream handles.
#include <memory>

#include "data/lbuflib.h"
#include "host/host.h"
#include "sdl/lsdllib.h"

// Deleter shared by rwops_box and rwops_text; it hands the stream to SDL_RWclose.
void close_rwops(SDL_RWops *rw) { SDL_RWclose(rw); }

namespace {

// One integer constant, stored on the module table as a field with this name.
struct IntConst {
    const char *name;
    int value;
};

// Drops the SDL_ prefix from the Lua name, so C(QUIT) gives the field QUIT holding SDL_QUIT.
#define C(n) {#n, SDL_##n}
const IntConst sdl_consts[] = {
    C(ACTIVEEVENT), C(KEYDOWN), C(KEYUP), C(MOUSEMOTION), C(MOUSEBUTTONDOWN),
    C(MOUSEBUTTONUP), C(QUIT), C(SYSWMEVENT), C(VIDEORESIZE), C(VIDEOEXPOSE),
    C(USEREVENT), C(NUMEVENTS),
    C(APPMOUSEFOCUS), C(APPINPUTFOCUS), C(APPACTIVE),
    C(BUTTON_LEFT), C(BUTTON_MIDDLE), C(BUTTON_RIGHT), C(BUTTON_WHEELUP), C(BUTTON_WHEELDOWN),
    C(GL_RED_SIZE), C(GL_GREEN_SIZE), C(GL_BLUE_SIZE), C(GL_ALPHA_SIZE), C(GL_BUFFER_SIZE),
    C(GL_DOUBLEBUFFER), C(GL_DEPTH_SIZE), C(GL_STENCIL_SIZE), C(GL_ACCUM_RED_SIZE),
    C(GL_ACCUM_GREEN_SIZE), C(GL_ACCUM_BLUE_SIZE), C(GL_ACCUM_ALPHA_SIZE), C(GL_STEREO),
    C(GL_MULTISAMPLEBUFFERS), C(GL_MULTISAMPLESAMPLES), C(GL_ACCELERATED_VISUAL),
    C(GL_SWAP_CONTROL),
};
#undef C

// Unlike C, keeps the full name, so the field is KMOD_SHIFT.
#define M(n) {#n, n}
const IntConst kmod_consts[] = {
    M(KMOD_NONE), M(KMOD_LSHIFT), M(KMOD_RSHIFT), M(KMOD_LCTRL), M(KMOD_RCTRL),
    M(KMOD_LALT), M(KMOD_RALT), M(KMOD_LMETA), M(KMOD_RMETA), M(KMOD_NUM),
    M(KMOD_CAPS), M(KMOD_MODE), M(KMOD_RESERVED), M(KMOD_SHIFT), M(KMOD_CTRL),
    M(KMOD_ALT), M(KMOD_META),
};
#undef M

// The comma is inside the macro, so each K(x) line in keys.def becomes {"K_x", SDLK_x} without
// one.
#define K(n) {"K_" #n, SDLK_##n},
const IntConst key_consts[] = {
#include "sdl/keys.def"
};
#undef K

// Expects the target table on top of the stack; each push and setfield pair leaves the stack as it
// found it.
template <size_t N>
void set_consts(lua_State *L, const IntConst (&list)[N]) {
    for (const IntConst &c : list) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
}

// Opens the file for binary reading and leaves one new handle as the result; on failure it raises
// SDL's error message.
int sdl_rw_file(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    SDL_RWops *rw = SDL_RWFromFile(path, "rb");
    if (!rw) raise_error(L, SDL_GetError());
    wrap_rwops(L, rw);
    return 1;
}

// Also registered as close, so an explicit close and collection go through the same call.
int rwops_gc(lua_State *L) { return rwops_box.gc(L); }

// The whole contents of the stream as a string; the handle is consumed
// and the stream closed, whatever happens.
int rwops_text(lua_State *L) {
    std::unique_ptr<SDL_RWops, void (*)(SDL_RWops *)> rw(use_rwops(L, 1), close_rwops);
    // A memory stream's bytes are copied straight from base to stop, which is the whole buffer
    // whatever the current read position.
    if (is_memrwops(rw.get())) {
        const auto &m = rw->hidden.mem;
        lua_pushlstring(L, reinterpret_cast<const char *>(m.base), m.stop - m.base);
        return 1;
    }
    // The size is found by seeking to the end and then rewinding; for an empty file it is 0, so
    // the read is skipped and an empty string is pushed.
    int size = SDL_RWseek(rw.get(), 0, RW_SEEK_END);
    SDL_RWseek(rw.get(), 0, RW_SEEK_SET);
    TempBlock block = temp_block(L, size);  // a negative size is "out of memory" too
    if (size > 0 && SDL_RWread(rw.get(), block.get(), size, 1) == 0) raise_error(L, SDL_GetError());
    lua_pushlstring(L, block.get(), size);
    return 1;
}

int rwops_sound(lua_State *L) { return luaL_error(L, "not implemented"); }

const luaL_Reg sdl_funcs[] = {
    {"rw_file", sdl_rw_file},
    {"RWFromFile", sdl_rw_file},
    {nullptr, nullptr},
};

const luaL_Reg surface_methods[] = {
    {nullptr, nullptr},
};

const luaL_Reg music_methods[] = {
    {nullptr, nullptr},
};

const luaL_Reg rwops_methods[] = {
    {"text", rwops_text},
    {"sound", rwops_sound},
    {"__gc", rwops_gc},
    {"close", rwops_gc},
    {nullptr, nullptr},
};

}  // namespace

// Clearing the stack puts the SDL table at index 1, and settop(1) later drops whatever the
// registration calls left above it, so the constants go onto that table, which is also returned.
int luaopen_sdlua(lua_State *L) {
    lua_settop(L, 0);
    static const luaL_Reg none[] = {{nullptr, nullptr}};
    luaL_register(L, "SDL", none);
    set_funcs(L, sdl_funcs);
    open_metatable(L, "SDLUA_Surface", surface_methods);
    open_metatable(L, "SDLUA_Music", music_methods);
    open_metatable(L, rwops_box.tname, rwops_methods);
    lua_settop(L, 1);
    set_consts(L, sdl_consts);
    set_consts(L, kmod_consts);
    set_consts(L, key_consts);
    return 1;
}
