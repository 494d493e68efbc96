// `bit`: numbers as 32-bit two's-complement integers.
#include "data/intconv.h"
#include "host/host.h"

namespace {

// luaL_checknumber and the conversion in one: a value that is no number
// reads as 0, so only a 0 result needs the type test.
inline uint32_t barg(lua_State *L, int idx) {
    uint32_t b = wrap_uint32(lua_tonumber(L, idx));
    if (b == 0 && !lua_isnumber(L, idx)) luaL_typerror(L, idx, lua_typename(L, LUA_TNUMBER));
    return b;
}

inline int bret(lua_State *L, uint32_t v) {
    lua_pushnumber(L, static_cast<int32_t>(v));
    return 1;
}

int bit_cast(lua_State *L) { return bret(L, barg(L, 1)); }
int bit_bnot(lua_State *L) { return bret(L, ~barg(L, 1)); }

template <typename Op>
int fold(lua_State *L, Op op) {
    uint32_t v = barg(L, 1);
    for (int i = 2, n = lua_gettop(L); i <= n; i++) v = op(v, barg(L, i));
    return bret(L, v);
}

int bit_band(lua_State *L) { return fold(L, [](uint32_t a, uint32_t b) { return a & b; }); }
int bit_bor(lua_State *L) { return fold(L, [](uint32_t a, uint32_t b) { return a | b; }); }
int bit_bxor(lua_State *L) { return fold(L, [](uint32_t a, uint32_t b) { return a ^ b; }); }

// Only the low five bits of the count are used.
template <typename Op>
int shift(lua_State *L, Op op) {
    uint32_t a = barg(L, 1);
    return bret(L, op(a, barg(L, 2) & 31));
}

int bit_lshift(lua_State *L) { return shift(L, [](uint32_t a, uint32_t n) { return a << n; }); }
int bit_rshift(lua_State *L) { return shift(L, [](uint32_t a, uint32_t n) { return a >> n; }); }
int bit_arshift(lua_State *L) {
    return shift(L, [](uint32_t a, uint32_t n) {
        return static_cast<uint32_t>(static_cast<int32_t>(a) >> n);
    });
}

const luaL_Reg bit_funcs[] = {
    {"cast", bit_cast},     {"bnot", bit_bnot},     {"band", bit_band},
    {"bor", bit_bor},       {"bxor", bit_bxor},     {"lshift", bit_lshift},
    {"rshift", bit_rshift}, {"arshift", bit_arshift}, {nullptr, nullptr},
};

}  // namespace

int luaopen_bit(lua_State *L) {
    luaL_openlib(L, "bit", bit_funcs, 0);
    return 1;
}
