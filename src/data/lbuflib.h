// Memory buffers: stream handles whose stream is an SDL memory stream, and
// the checkers through which native code takes byte blocks from scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <SDL.h>
#include <lua.hpp>

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using TempBlock = std::unique_ptr<char, FreeDeleter>;

// A zeroed temporary block of len bytes, freed when it goes out of scope
// (a Lua error included); raises "out of memory" when it cannot be had.
TempBlock temp_block(lua_State *L, lua_Integer len);

// A new owned memory stream of `size` zero bytes at position 0; closing it
// frees the block. Null when the memory cannot be had (or size < 0).
SDL_RWops *RWFromAllocMem(int size);

// Whether `rw` is an SDL memory stream (writable or constant).
bool is_memrwops(SDL_RWops *rw);

// Bytes from the current position to the end; the position stays.
int64_t rw_maxlen(SDL_RWops *rw);

// A string (or number, turned into its string form) or a memory buffer:
// the first byte of its whole block, read-only. `size` may be null.
const unsigned char *check_const_buf(lua_State *L, int idx, size_t *size);

// A memory buffer: the first byte of its whole block, writable.
unsigned char *check_buf(lua_State *L, int idx, size_t *size);
