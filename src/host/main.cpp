// The process: start the libraries, open the modules, set the script
// globals, run the launcher chunk, and take everything down at exit.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include "host/host.h"

namespace {

const char *progname = "tarvo";
// Set when the mixer opened; scripts see it as _SOUND.
int prog_have_sound = 0;
FT_Library freetype = nullptr;
// The one Lua state, kept where the SIGINT handler and close_lua can reach it.
lua_State *globalL = nullptr;

const unsigned char lua_launcher[] = {
#include "launcher_chunk.inc"
};

struct ModuleEntry {
    const char *name;
    lua_CFunction open;
};

// Opened in this order; the font module needs the stream-handle metatable
// of the SDL module, so "sdlua" comes before it.
const ModuleEntry mylibs[] = {
    {"", luaopen_base},
    {LUA_LOADLIBNAME, luaopen_package},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
    {LUA_DBLIBNAME, luaopen_debug},
    {"bit", luaopen_bit},
    {"sdlua", luaopen_sdlua},
    {"extio", luaopen_extio},
    {"zlib", luaopen_zlib},
    {"buf", luaopen_buf},
    {nullptr, nullptr},
};

// Prints the error message left by a failed call and pops it. Status 0 or a nil message leaves the
// stack alone.
int report(lua_State *L, int status) {
    if (status && !lua_isnil(L, -1)) {
        const char *msg = lua_tostring(L, -1);
        diag(msg ? msg : "(error message is not a string)");
        lua_pop(L, 1);
    }
    return status;
}

void close_lua() {
    lua_gc(globalL, LUA_GCCOLLECT, 0);
    lua_close(globalL);
}

void close_freetype() {
    FT_Done_FreeType(freetype);
    freetype = nullptr;
}

void close_audio() { Mix_CloseAudio(); }

// Clears itself first, so the error is raised once, inside whatever Lua code was running.
void sigint_luahook(lua_State *L, lua_Debug *) {
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted!");
}

// Runs between two instructions of whatever was running: only
// async-signal-safe calls, and arming a hook, which Lua allows here.
void sigint_handler(int) {
    static const char sep[] = ": ";
    static const char msg[] = "got SIGINT, raising exception (use ^C again if it gets stuck)\n";
    iovec parts[] = {
        {const_cast<char *>(progname), std::strlen(progname)},
        {const_cast<char *>(sep), sizeof sep - 1},
        {const_cast<char *>(msg), sizeof msg - 1},
    };
    ssize_t ignored = writev(STDERR_FILENO, parts, 3);
    (void)ignored;
    // With the default action back, a second ^C ends the process even if Lua never reaches the
    // hook.
    std::signal(SIGINT, SIG_DFL);
    // A count of 1 together with the call and return masks fires the hook at the next instruction.
    lua_sethook(globalL, sigint_luahook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// The directory part of argv[0]: up to and including its last slash or backslash.
void push_exepath(lua_State *L, const char *argv0) {
    // "/opt/t/tarvo" gives "/opt/t/". A name with no slash, or no argv[0], gives the empty string.
    size_t len = 0;
    for (size_t i = 0; argv0 && argv0[i]; i++)
        if (argv0[i] == '/' || argv0[i] == '\\') len = i + 1;
    lua_pushlstring(L, argv0 ? argv0 : "", len);
}

void set_globals(lua_State *L, int argc, char **argv) {
    lua_pushliteral(L, "/usr/local/share/games/tarvo");
    lua_setglobal(L, "_DATAPATH");
    lua_pushboolean(L, prog_have_sound);
    lua_setglobal(L, "_SOUND");
    push_exepath(L, argc > 0 ? argv[0] : nullptr);
    lua_setglobal(L, "_EXEPATH");
    lua_pushboolean(L, 0);
    lua_setglobal(L, "_WIN32");
    // argv[0] goes to index 0 and the arguments to 1..argc-1. The array part is therefore sized
    // argc-1, plus one hash slot for index 0.
    lua_createtable(L, argc > 0 ? argc - 1 : 0, 1);
    for (int i = 0; i < argc; i++) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "_ARG");
}

}  // namespace

void diag(const char *message) {
    std::fprintf(stderr, "%s: %s\n", progname, message);
    std::fflush(stderr);
}

void raise_error(lua_State *L, const char *message) {
    luaL_error(L, "%s", message);
    std::abort();  // lua_error unwinds; never reached
}

FT_Library get_ft_library() { return freetype; }

int main(int argc, char **argv) {
    if (argc > 0 && argv[0] && argv[0][0]) progname = argv[0];

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) < 0) {
        diag("Could not initialize SDL");
        return 1;
    }
    // atexit handlers run in reverse order: close_lua first, then FreeType, audio and SDL_Quit.
    // Any finalizer run by close_lua therefore still has those libraries up.
    std::atexit(SDL_Quit);

    // Sound is optional: a failure here is only reported.
    if (Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 4096) == 0)
        prog_have_sound = 1;
    else
        diag("Could not initialize sound");
    std::atexit(close_audio);

    if (FT_Init_FreeType(&freetype)) {
        diag("Could not initialize Freetype");
        return 1;
    }
    std::atexit(close_freetype);

    globalL = luaL_newstate();
    if (!globalL) {
        diag("Could not initialize Lua");
        return 1;
    }
    std::atexit(close_lua);
    lua_State *L = globalL;

    lua_gc(L, LUA_GCSTOP, 0);
    // Each opener runs through lua_pcall with its name as its one argument. An error in any opener
    // is reported and ends the run with status 1. The collector stays stopped while they run.
    for (const ModuleEntry *m = mylibs; m->open; m++) {
        lua_pushcfunction(L, m->open);
        lua_pushstring(L, m->name);
        if (report(L, lua_pcall(L, 1, 0, 0))) return 1;
    }
    lua_gc(L, LUA_GCRESTART, 0);

    set_globals(L, argc, argv);
    std::signal(SIGINT, sigint_handler);

    // The "=" prefix makes Lua use "launcher" as it stands in error positions.
    if (report(L, luaL_loadbuffer(L, reinterpret_cast<const char *>(lua_launcher),
                                  sizeof lua_launcher, "=launcher")))
        return 1;
    // Exit status is 1 when the launcher raises and 0 otherwise.
    return report(L, lua_pcall(L, 0, 0, 0)) ? 1 : 0;
}
