// `zlib`: compress and uncompress byte blocks in place, and inflate the raw
// deflate data of ZIP entries.
#include <climits>
#include <zlib.h>

#include "data/lbuflib.h"
#include "host/host.h"

namespace {

// Turns a failing zlib status into a raised error. Any status other than Z_MEM_ERROR and
// Z_BUF_ERROR reads as malformed data.
int zfail(lua_State *L, int status) {
    switch (status) {
    case Z_MEM_ERROR: return luaL_error(L, "out of memory");
    case Z_BUF_ERROR: return luaL_error(L, "too small output buffer");
    default: return luaL_error(L, "malformed data");
    }
}

// zlib's one-call functions count in uLong; a block never exceeds that here.
int lzlib_compress(lua_State *L) {
    // The destination is the whole block of a memory buffer, and its position is ignored. The
    // result is the number of bytes written. Z_BUF_ERROR means the block is too small.
    size_t dsize, ssize;
    unsigned char *dest = check_buf(L, 1, &dsize);
    const unsigned char *src = check_const_buf(L, 2, &ssize);
    uLongf out = dsize;
    int status = compress(dest, &out, src, ssize);
    if (status != Z_OK) return zfail(L, status);
    lua_pushinteger(L, static_cast<lua_Integer>(out));
    return 1;
}

int lzlib_uncompress(lua_State *L) {
    size_t dsize, ssize;
    unsigned char *dest = check_buf(L, 1, &dsize);
    const unsigned char *src = check_const_buf(L, 2, &ssize);
    uLongf out = dsize;
    int status = uncompress(dest, &out, src, ssize);
    if (status != Z_OK) return zfail(L, status);
    lua_pushinteger(L, static_cast<lua_Integer>(out));
    return 1;
}

int lzlib_compressBound(lua_State *L) {
    // The worst-case compressed size for that many input bytes, which is what a destination buffer
    // for compress needs.
    lua_pushinteger(L, static_cast<lua_Integer>(compressBound(static_cast<uLong>(luaL_checkinteger(L, 1)))));
    return 1;
}

// One inflate call with Z_FINISH over the whole source.
int lzlib_uncompressZip(lua_State *L) {
    size_t dsize, ssize;
    unsigned char *dest = check_buf(L, 1, &dsize);
    const unsigned char *src = check_const_buf(L, 2, &ssize);
    z_stream strm{};
    strm.next_in = const_cast<Bytef *>(src);
    // z_stream counts in uInt, so larger blocks are capped at UINT_MAX.
    strm.avail_in = static_cast<uInt>(ssize > UINT_MAX ? UINT_MAX : ssize);
    strm.next_out = dest;
    strm.avail_out = static_cast<uInt>(dsize > UINT_MAX ? UINT_MAX : dsize);
    // Window bits -15 select raw deflate data with no zlib header or trailer, the form ZIP entries
    // store.
    if (inflateInit2_(&strm, -15, "1.2.3", static_cast<int>(sizeof(z_stream))) != Z_OK)
        return luaL_error(L, "out of memory");
    int status = inflate(&strm, Z_FINISH);
    // The output count and the leftover input are read before inflateEnd frees the stream's state.
    uLong produced = strm.total_out;
    bool input_left = strm.avail_in > 0;
    inflateEnd(&strm);
    if (status == Z_STREAM_END) {
        lua_pushinteger(L, static_cast<lua_Integer>(produced));
        return 1;
    }
    // Z_BUF_ERROR with input left means the output filled up. With no input left, the input ended
    // early, and that reads as malformed data.
    if (status == Z_BUF_ERROR && input_left) return luaL_error(L, "too small output buffer");
    if (status == Z_MEM_ERROR) return luaL_error(L, "out of memory");
    return luaL_error(L, "malformed data");
}

const luaL_Reg zlib_funcs[] = {
    {"compress", lzlib_compress},
    {"uncompress", lzlib_uncompress},
    {"compressBound", lzlib_compressBound},
    {"uncompressZip", lzlib_uncompressZip},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_zlib(lua_State *L) {
    lua_settop(L, 0);
    luaL_register(L, "zlib", zlib_funcs);
    return 1;
}
