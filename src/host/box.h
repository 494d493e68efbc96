// Userdata boxes of one native pointer.
//
// Every script object of the host (stream handles, surfaces, music, GLU
// objects) is a full userdata that holds exactly one pointer and carries a
// metatable kept in the Lua registry under the type's name. A box owns its
// object; releasing it empties the box, so a second release does nothing.
#pragma once

#include <lua.hpp>

// Set the functions of `l` into the table on top of the stack. Names that
// share one C function share one Lua function value, so `SDL.ticks ==
// SDL.GetTicks` and `h.close == h.__gc`.
inline void set_funcs(lua_State *L, const luaL_Reg *l) {
    for (const luaL_Reg *r = l; r->name; r++) {
        const luaL_Reg *first = l;
        while (first->func != r->func) first++;
        if (first == r)
            lua_pushcfunction(L, r->func);
        else
            lua_getfield(L, -1, first->name);
        lua_setfield(L, -2, r->name);
    }
}

// Create (or fetch) the registry metatable `tname`, make it its own
// `__index` and set `methods` into it. The metatable is left on the stack.
inline void open_metatable(lua_State *L, const char *tname, const luaL_Reg *methods) {
    luaL_newmetatable(L, tname);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    set_funcs(L, methods);
}

template <typename T>
struct Box {
    const char *tname;     // registry name of the metatable
    const char *used_msg;  // argument error for an emptied box
    void (*release)(T *);  // frees the native object

    // The box's slot; raises Lua's type error naming `tname` for anything else.
    T **slot(lua_State *L, int idx) const {
        return static_cast<T **>(luaL_checkudata(L, idx, tname));
    }

    // Push a new box owning `p`; returns its slot.
    T **wrap(lua_State *L, T *p) const {
        T **s = static_cast<T **>(lua_newuserdata(L, sizeof(T *)));
        *s = p;
        luaL_getmetatable(L, tname);
        lua_setmetatable(L, -2);
        return s;
    }

    // Borrow the object; the box keeps it.
    T *check(lua_State *L, int idx) const {
        T *p = *slot(L, idx);
        if (!p) luaL_argerror(L, idx, used_msg);
        return p;
    }

    // Take the object out; the caller owns it from then on.
    T *take(lua_State *L, int idx) const {
        T **s = slot(L, idx);
        T *p = *s;
        if (!p) luaL_argerror(L, idx, used_msg);
        *s = nullptr;
        return p;
    }

    // `__gc` (and explicit close): release once, leave an empty box alone.
    int gc(lua_State *L) const {
        T **s = slot(L, 1);
        if (T *p = *s) {
            *s = nullptr;
            release(p);
        }
        return 0;
    }
};
