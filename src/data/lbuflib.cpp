// `buf`: memory buffers, position-based reads and writes on any stream
// handle, and arrays of fixed-width numbers packed into streams.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "data/intconv.h"
#include "data/lbuflib.h"
#include "host/host.h"
#include "sdl/lsdllib.h"

// Big-endian type codes are served by reversing bytes, which gives the right value only when the
// machine's own order is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian codes are the machine's own order");

namespace {

// The seek function of SDL's memory streams, learned once by is_memrwops from a probe stream. A
// stream counts as a memory stream when its seek pointer equals this one.
int (*mem_seek)(SDL_RWops *, int, int) = nullptr;

// RWFromAllocMem installs this as the close function. It frees the owned block and then the stream
// itself. A null stream is ignored, and the result is always 0.
int _allocmem_close(SDL_RWops *rw) {
    if (!rw) return 0;
    if (rw->hidden.mem.base) {
        std::free(rw->hidden.mem.base);
        rw->hidden.mem.base = nullptr;
    }
    SDL_FreeRW(rw);
    return 0;
}

// Script integers that go to SDL's int offsets: out-of-range values clamp,
// which a memory stream then clamps again to its own bounds.
int clamp_int(lua_Integer v) { return static_cast<int>(std::clamp<lua_Integer>(v, INT_MIN, INT_MAX)); }

// Argument 2 of the reading and writing functions: nil keeps the current
// position, an integer first moves there from the start.
void apply_pos(lua_State *L, SDL_RWops *rw) {
    if (!lua_isnoneornil(L, 2)) SDL_RWseek(rw, clamp_int(luaL_checkinteger(L, 2)), RW_SEEK_SET);
}

// ---- reading and writing at a position ----

int buf_readstr(lua_State *L) {
    // Reads len bytes and returns them as a string; the default and the ceiling are what is left
    // after the position. A negative len turns into a huge unsigned value and so also reads the
    // rest. With 10 bytes left, a len of 20 reads 10.
    SDL_RWops *rw = checkrwops(L, 1);
    apply_pos(L, rw);
    int64_t r = rw_maxlen(rw);
    lua_Integer len = luaL_optinteger(L, 3, r);
    if (static_cast<uint64_t>(len) > static_cast<uint64_t>(r)) len = r;
    // A memory stream is read in place. The string is made straight from the block and the
    // position pointer moves by len, with no scratch copy and no SDL read call.
    if (is_memrwops(rw)) {
        auto &m = rw->hidden.mem;
        lua_pushlstring(L, reinterpret_cast<const char *>(m.here), len);
        m.here += len;
        return 1;
    }
    auto block = temp_block(L, len);
    if (SDL_RWread(rw, block.get(), 1, static_cast<int>(len)) != len) raise_error(L, "error reading RWops");
    lua_pushlstring(L, block.get(), len);
    return 1;
}

// Bytes of `len` past the end of the string are written as zeros.
int buf_writestr(lua_State *L) {
    SDL_RWops *rw = checkrwops(L, 1);
    apply_pos(L, rw);
    size_t slen;
    const char *s = luaL_checklstring(L, 3, &slen);
    lua_Integer len = luaL_optinteger(L, 4, static_cast<lua_Integer>(slen));
    // from_s is the part taken from the string. "abc" with len 5 gives from_s 3 and two zero
    // bytes; with len 2 it writes only "ab".
    size_t from_s = std::min<uint64_t>(static_cast<uint64_t>(len), slen);
    if (is_memrwops(rw)) {
        auto &m = rw->hidden.mem;
        // The whole len must fit after the position, so a refused write leaves the block and
        // position unchanged.
        if (len < 0 || len > m.stop - m.here) raise_error(L, "error writing RWops");
        std::memcpy(m.here, s, from_s);
        std::memset(m.here + from_s, 0, len - from_s);
        m.here += len;
        return 0;
    }
    if (len < 0 || SDL_RWwrite(rw, s, 1, static_cast<int>(from_s)) != static_cast<int>(from_s))
        raise_error(L, "error writing RWops");
    // The padding is written from a zeroed temp_block, which is why it comes out as zeros.
    if (static_cast<size_t>(len) > from_s) {
        lua_Integer pad = len - static_cast<lua_Integer>(from_s);
        if (pad > INT_MAX) raise_error(L, "error writing RWops");
        auto block = temp_block(L, pad);
        if (SDL_RWwrite(rw, block.get(), 1, static_cast<int>(pad)) != pad) raise_error(L, "error writing RWops");
    }
    return 0;
}

// Writes len zero bytes from the position, by default to the end, and moves past them. A memory
// stream raises for a negative len or one beyond the room. Other streams raise above INT_MAX, and
// temp_block raises for negatives.
int buf_clear(lua_State *L) {
    SDL_RWops *rw = checkrwops(L, 1);
    apply_pos(L, rw);
    int64_t r = rw_maxlen(rw);
    lua_Integer len = luaL_optinteger(L, 3, r);
    if (is_memrwops(rw)) {
        if (len < 0 || len > r) raise_error(L, "error writing RWops");
        auto &m = rw->hidden.mem;
        std::memset(m.here, 0, len);
        m.here += len;
        return 0;
    }
    if (len > INT_MAX) raise_error(L, "out of memory");
    auto block = temp_block(L, len);
    if (SDL_RWwrite(rw, block.get(), 1, static_cast<int>(len)) != len) raise_error(L, "error writing RWops");
    return 0;
}

// Moves by offset (default 0) from "set", "cur" (the default) or "end", and returns SDL's answer:
// the new position or -1. buf.seek(h) thus reports the position without moving.
int buf_seek(lua_State *L) {
    static const char *const modenames[] = {"set", "cur", "end", nullptr};
    static const int mode[] = {RW_SEEK_SET, RW_SEEK_CUR, RW_SEEK_END};
    SDL_RWops *rw = checkrwops(L, 1);
    int whence = mode[luaL_checkoption(L, 2, "cur", modenames)];
    lua_Integer offset = luaL_optinteger(L, 3, 0);
    lua_pushinteger(L, SDL_RWseek(rw, clamp_int(offset), whence));
    return 1;
}

// ---- making buffers ----

SDL_RWops *alloc_buffer(lua_State *L, lua_Integer size) {
    // Sizes outside the int range are refused here because RWFromAllocMem takes an int. Both
    // failures end in the same out-of-memory error.
    SDL_RWops *rw = size >= 0 && size <= INT_MAX ? RWFromAllocMem(static_cast<int>(size)) : nullptr;
    if (!rw) raise_error(L, "out of memory");
    return rw;
}

int buf_new(lua_State *L) {
    wrap_rwops(L, alloc_buffer(L, luaL_checkinteger(L, 1)));
    return 1;
}

// A size beyond the string's length leaves the bytes past its end zero.
int buf_fromstr(lua_State *L) {
    size_t slen;
    const char *s = luaL_checklstring(L, 1, &slen);
    lua_Integer size = luaL_optinteger(L, 2, static_cast<lua_Integer>(slen));
    SDL_RWops *rw = alloc_buffer(L, size);
    // Copies min(size, length) bytes, so a smaller size cuts the string: "hello" with size 2 keeps
    // "he".
    std::memcpy(rw->hidden.mem.base, s, std::min<uint64_t>(size, slen));
    wrap_rwops(L, rw);
    return 1;
}

// A stream over the memory the light userdata points to. Its close stays SDL's own rather than
// _allocmem_close, so closing it does not free that memory.
int buf_fromlightud(lua_State *L) {
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    lua_Integer size = luaL_checkinteger(L, 2);
    SDL_RWops *rw = size >= 0 && size <= INT_MAX ? SDL_RWFromMem(lua_touserdata(L, 1), static_cast<int>(size)) : nullptr;
    if (!rw) raise_error(L, "out of memory");
    wrap_rwops(L, rw);
    return 1;
}

// ---- packing ----

// Type code: bits 0-2 the element kind, bits 3-4 the byte order (16: big-endian).
int code_width(int code) { return (code & 3) == 3 ? ((code & 4) ? 8 : 4) : 1 << (code & 3); }
// Only bits 3-4 equal to 16 swap; 0, 8 and 24 keep little-endian order. code_width gives kinds 0-7
// the widths 1, 2, 4, 4, 1, 2, 4 and 8. For example, code 7 has (7&3)==3 and 7&4 set, so its width
// is 8.
bool code_swaps(int code) { return (code & 24) == 16; }

// Reads one element of type E at p, whatever its alignment. The bytes are copied to a local array,
// reversed there when swap is set, then copied into E.
template <typename E>
inline double load(const unsigned char *p, bool swap) {
    unsigned char t[sizeof(E)];
    std::memcpy(t, p, sizeof(E));
    if (swap) std::reverse(t, t + sizeof(E));
    E e;
    std::memcpy(&e, t, sizeof(E));
    return static_cast<double>(e);
}

// Integer kinds keep the low bits of the number's integer part; floats round.
template <typename E>
inline void store(unsigned char *p, double d, bool swap) {
    // For integer kinds, d = -1 becomes 0xFFFFFFFF and so 255 as uint8_t or -1 as int8_t. 300 as
    // uint8_t keeps its low byte, 44. The written bytes are reversed in place when swap is set.
    E e;
    if constexpr (std::is_floating_point_v<E>)
        e = static_cast<E>(d);
    else
        e = static_cast<E>(wrap_uint32(d));
    std::memcpy(p, &e, sizeof(E));
    if (swap) std::reverse(p, p + sizeof(E));
}

// Calls f.template operator()<E>() with the element type of the code's kind.
template <typename F>
void with_kind(int code, F &&f) {
    switch (code & 7) {
    case 0: f(static_cast<int8_t *>(nullptr)); break;
    case 1: f(static_cast<int16_t *>(nullptr)); break;
    case 2: f(static_cast<int32_t *>(nullptr)); break;
    case 3: f(static_cast<float *>(nullptr)); break;
    case 4: f(static_cast<uint8_t *>(nullptr)); break;
    case 5: f(static_cast<uint16_t *>(nullptr)); break;
    case 6: f(static_cast<uint32_t *>(nullptr)); break;
    default: f(static_cast<double *>(nullptr)); break;
    }
}

// Whether `count` elements of `width` bytes do not fit in `room` bytes.
bool too_many(lua_Integer count, int width, int64_t room) {
    // Dividing room by width keeps the check from overflowing. Count 3 of width 4 in room 10 gives
    // 10/4 = 2, so that is too many. A count of 0 or less always fits; a negative room fits
    // nothing else.
    return count > 0 && (room < 0 || static_cast<uint64_t>(count) > static_cast<uint64_t>(room) / width);
}

// Reads count elements of the code's type from the position and returns them as a table indexed
// from 1. The position is left after the last element. A count of 0 or less gives an empty table.
int buf_unpack(lua_State *L) {
    lua_Integer count = luaL_checkinteger(L, 4);
    int code = static_cast<int>(luaL_checkinteger(L, 3));
    SDL_RWops *rw = checkrwops(L, 1);
    apply_pos(L, rw);
    int width = code_width(code);
    if (too_many(count, width, rw_maxlen(rw))) luaL_argerror(L, 1, "not enough space in RWops");
    // Dropping the arguments puts the new table at index 2, so -2 reaches it after each pushed
    // number.
    lua_settop(L, 1);
    int n = count > 0 ? static_cast<int>(count) : 0;  // fits: bounded by the stream's room
    lua_createtable(L, n, 0);
    bool swap = code_swaps(code);
    with_kind(code, [&](auto *kind) {
        using E = std::remove_pointer_t<decltype(kind)>;
        if (is_memrwops(rw)) {
            auto &m = rw->hidden.mem;
            const unsigned char *p = m.here;
            for (int i = 1; i <= n; i++, p += sizeof(E)) {
                lua_pushnumber(L, load<E>(p, swap));
                lua_rawseti(L, -2, i);
            }
            m.here += static_cast<size_t>(n) * sizeof(E);
            return;
        }
        unsigned char t[sizeof(E)];
        for (int i = 1; i <= n; i++) {
            if (SDL_RWread(rw, t, sizeof(E), 1) != 1) raise_error(L, "error reading RWops");
            lua_pushnumber(L, load<E>(t, swap));
            lua_rawseti(L, -2, i);
        }
    });
    return 1;
}

// Writes the array's elements from index 1 up to lua_objlen in the code's type, leaving the
// position past the last one. A non-number element raises after the ones before it are already
// written.
int buf_pack(lua_State *L) {
    int code = static_cast<int>(luaL_checkinteger(L, 3));
    SDL_RWops *rw = checkrwops(L, 1);
    apply_pos(L, rw);
    int64_t r = rw_maxlen(rw);
    luaL_checktype(L, 4, LUA_TTABLE);
    size_t len = lua_objlen(L, 4);
    if (len > INT32_MAX) luaL_argerror(L, 4, "expected array");
    int n = static_cast<int>(len);
    int width = code_width(code);
    if (too_many(n, width, r)) luaL_argerror(L, 1, "not enough space in RWops");
    bool swap = code_swaps(code);
    bool mem = is_memrwops(rw);
    with_kind(code, [&](auto *kind) {
        using E = std::remove_pointer_t<decltype(kind)>;
        unsigned char t[sizeof(E)];
        for (int i = 1; i <= n; i++) {
            lua_rawgeti(L, 4, i);
            if (!lua_isnumber(L, -1)) luaL_argerror(L, 4, "expected array of numbers");
            double d = lua_tonumber(L, -1);
            lua_pop(L, 1);
            if (mem) {
                store<E>(rw->hidden.mem.here, d, swap);
                rw->hidden.mem.here += sizeof(E);
            } else {
                store<E>(t, d, swap);
                if (SDL_RWwrite(rw, t, sizeof(E), 1) != 1) raise_error(L, "error writing RWops");
            }
        }
    });
    return 0;
}

// Reverses in place the bytes of count elements of size bytes each, starting at the position,
// which itself does not move. For example, size 4 with count 2 reverses bytes 0-3 and 4-7. A true
// third argument skips the reversal after the same checks.
int buf_swap(lua_State *L) {
    SDL_RWops *rw = checkrwops(L, 1);
    if (!is_memrwops(rw)) luaL_argerror(L, 1, "expected memory buffer RWops");
    apply_pos(L, rw);
    bool keep = lua_toboolean(L, 3);
    lua_Integer size = luaL_checkinteger(L, 4);
    lua_Integer count = luaL_checkinteger(L, 5);
    if (size != 2 && size != 4 && size != 8) luaL_argerror(L, 4, "expected supported size (2|4|8)");
    auto &m = rw->hidden.mem;
    if (too_many(count, static_cast<int>(size), m.stop - m.here)) luaL_argerror(L, 1, "not enough space in RWops");
    if (keep) return 0;
    unsigned char *p = m.here;
    for (lua_Integer i = 0; i < count; i++, p += size) std::reverse(p, p + size);
    return 0;
}

const luaL_Reg buf_funcs[] = {
    {"pack", buf_pack},
    {"unpack", buf_unpack},
    {"swap", buf_swap},
    {"readstr", buf_readstr},
    {"writestr", buf_writestr},
    {"clear", buf_clear},
    {"seek", buf_seek},
    {"new", buf_new},
    {"fromlightud", buf_fromlightud},
    {"fromstr", buf_fromstr},
    {nullptr, nullptr},
};

}  // namespace

// calloc of at least one byte, so a zero len still gives a non-null block. Its zeros are what
// buf_writestr and buf_clear write as padding. A negative len raises.
TempBlock temp_block(lua_State *L, lua_Integer len) {
    void *p = len >= 0 && static_cast<uint64_t>(len) < SIZE_MAX ? std::calloc(len ? len : 1, 1) : nullptr;
    if (!p) raise_error(L, "out of memory");
    return TempBlock(static_cast<char *>(p));
}

// A zero size still gets a one-byte block, so the stream has a base to free. The block is freed
// here when SDL cannot make the stream.
SDL_RWops *RWFromAllocMem(int size) {
    if (size < 0) return nullptr;
    void *block = std::calloc(size ? size : 1, 1);
    if (!block) return nullptr;
    SDL_RWops *rw = SDL_RWFromMem(block, size);
    if (!rw) {
        std::free(block);
        return nullptr;
    }
    rw->close = _allocmem_close;
    return rw;
}

// The probe is a constant-memory stream over nothing. Its seek pointer is cached in mem_seek and
// the probe is closed. When the probe cannot be made, the answer is false and the next call probes
// again.
bool is_memrwops(SDL_RWops *rw) {
    if (!mem_seek) {
        SDL_RWops *probe = SDL_RWFromConstMem(nullptr, 0);
        if (!probe) return false;
        mem_seek = probe->seek;
        probe->close(probe);
    }
    return rw->seek == mem_seek;
}

// Other streams are measured by seeking to the end and back. At position 10 of 100 bytes the
// answer is 90, and a failing seek ends up as 0 through the max.
int64_t rw_maxlen(SDL_RWops *rw) {
    if (is_memrwops(rw)) return rw->hidden.mem.stop - rw->hidden.mem.here;
    int p = SDL_RWseek(rw, 0, RW_SEEK_CUR);
    int e = SDL_RWseek(rw, 0, RW_SEEK_END);
    SDL_RWseek(rw, p, RW_SEEK_SET);
    return std::max<int64_t>(0, static_cast<int64_t>(e) - p);
}

const unsigned char *check_const_buf(lua_State *L, int idx, size_t *size) {
    size_t len;
    if (lua_isstring(L, idx)) {
        const char *s = lua_tolstring(L, idx, &len);
        if (size) *size = len;
        return reinterpret_cast<const unsigned char *>(s);
    }
    SDL_RWops *rw = checkrwops(L, idx);
    if (!is_memrwops(rw)) luaL_argerror(L, idx, "expected memory buffer RWops");
    // The size of a memory buffer is its whole block from base to stop; the stream's position
    // plays no part.
    if (size) *size = rw->hidden.mem.stop - rw->hidden.mem.base;
    return rw->hidden.mem.base;
}

unsigned char *check_buf(lua_State *L, int idx, size_t *size) {
    luaL_checktype(L, idx, LUA_TUSERDATA);
    return const_cast<unsigned char *>(check_const_buf(L, idx, size));
}

int luaopen_buf(lua_State *L) {
    // Drops the name argument the host passes to each opener. luaL_register then fills the global
    // table buf and leaves it on the stack as the result.
    lua_settop(L, 0);
    luaL_register(L, "buf", buf_funcs);
    return 1;
}
