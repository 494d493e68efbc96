/* Reference for the start-up benchmark: bring up the same libraries as
   tarvo (SDL video/audio/timer, the mixer device, FreeType, a Lua state),
   print one line, take them down and exit. */
#include <stdio.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>

int main(int argc, char **argv) {
    (void)argc; (void)argv;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) < 0) return 1;
    int sound = Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 4096) == 0;
    FT_Library ft;
    if (FT_Init_FreeType(&ft)) return 1;
    lua_State *L = luaL_newstate();
    if (!L) return 1;
    luaL_openlibs(L);
    fputs("reference is up\n", stderr);
    lua_close(L);
    FT_Done_FreeType(ft);
    if (sound) Mix_CloseAudio();
    SDL_Quit();
    return 0;
}
