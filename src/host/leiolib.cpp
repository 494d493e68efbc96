// The scripts' `io`: list a directory, look at a path, make a directory,
// write to standard error, write a whole file. Failures of the operating
// system come back as nil, message, errno instead of raising.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"

namespace {

// nil, the message (fmt filled with the path, if any, and the system's
// text), errno. Call it first thing after the failing call.
int make_error(lua_State *L, const char *fmt, const char *path) {
    int err = errno;
    lua_pushnil(L);
    if (path)
        lua_pushfstring(L, fmt, path, std::strerror(err));
    else
        lua_pushfstring(L, fmt, std::strerror(err));
    lua_pushinteger(L, err);
    return 3;
}

int extio_dirent(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    // closed on every path, a Lua error raised while filling the table included
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(path), closedir);
    if (!dir) return make_error(L, "opendir: %s: %s", path);
    lua_newtable(L);
    int n = 0;
    while (dirent *e = readdir(dir.get())) {
        lua_pushstring(L, e->d_name);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int extio_stat(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    struct stat st;
    if (stat(path, &st) != 0) return make_error(L, "stat: %s: %s", path);
    lua_pushinteger(L, static_cast<lua_Integer>(st.st_size));
    lua_pushboolean(L, S_ISREG(st.st_mode));
    lua_pushboolean(L, S_ISDIR(st.st_mode));
    return 3;
}

int extio_mkdir(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    struct stat st;
    if (stat(path, &st) != 0 && mkdir(path, 0755) != 0)
        return make_error(L, "mkdir: %s: %s", path);
    lua_pushboolean(L, 1);
    return 1;
}

int extio_out(lua_State *L) {
    size_t len;
    const char *text = luaL_checklstring(L, 1, &len);
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(STDERR_FILENO, text + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return make_error(L, "%s", nullptr);
        }
        done += static_cast<size_t>(n);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int extio_writefile(lua_State *L) {
    const char *path = luaL_checkstring(L, 1);
    size_t len;
    const char *data = luaL_checklstring(L, 2, &len);
    FILE *f = std::fopen(path, "wb");
    if (!f) return make_error(L, "fopen: %s: %s", path);
    if (std::fwrite(data, 1, len, f) != len) {
        int err = errno;
        std::fclose(f);
        errno = err;
        return make_error(L, "fwrite: %s: %s", path);
    }
    if (std::fclose(f) != 0) return make_error(L, "fclose: %s: %s", path);
    lua_pushboolean(L, 1);
    return 1;
}

const luaL_Reg extio_funcs[] = {
    {"dirent", extio_dirent},
    {"stat", extio_stat},
    {"mkdir", extio_mkdir},
    {"out", extio_out},
    {"writefile", extio_writefile},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_extio(lua_State *L) {
    lua_settop(L, 0);
    luaL_register(L, "io", extio_funcs);
    return 1;
}
