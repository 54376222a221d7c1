/*
 * Sends every block allocation of a state through g->frealloc and keeps g->nblocks equal to the
 * bytes the state holds. luaM_tryrealloc does the work and reports failure as null. luaM_realloc
 * and luaM_reallocbuffer raise an error instead, and the buffer variant sets L->allocatingBuffer
 * to 1 around the allocator call. luaM_growaux holds the growth policy used for list-like vectors.
 */
#include "engine/script/lua/luamem.h"

#include <cstdlib>

#include "engine/script/lua/luadebug.h"
#include "engine/script/lua/luado.h"
#include "engine/script/lua/luastate.h"

#define MINSIZEARRAY 4

// A size of 0 frees the block and returns null; any other size goes to std::realloc, which
// allocates when block is null. The old size and the last two arguments are not used.
void* LuaAllocDefault(void*, void* block, size_t, size_t newsize, int, int) {
    if (newsize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newsize);
}

lua_Alloc gLuaAlloc = LuaAllocDefault;
void* gLuaAllocUserData = nullptr;
unsigned gLuaInitialBuffer = 0;
lua_ThreadHook gLuaNewThreadHook = nullptr;
lua_ThreadHook gLuaFreeThreadHook = nullptr;

void* luaM_tryrealloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
    global_State* g = G(L);
    // A zero size always means free. A null block with zero size changes nothing and returns null.
    if (size == 0) {
        if (block != nullptr) {
            g->frealloc(g->ud, block, oldsize, 0, 0, L->allocatingBuffer);
            g->nblocks -= oldsize;
        }
        return nullptr;
    }
    if (size >= MAX_LUA_STRLEN) {
        return nullptr;
    }
    // The memory limit is checked only when growing, against the byte count after the change.
    // Example: limit 1000, nblocks 900, and a block growing from 50 to 200 gives 900 - 50 + 200 =
    // 1050, so it fails. Shrinking always reaches the allocator.
    if (g->memlimit != 0 && size > oldsize && g->nblocks - oldsize + size > g->memlimit) {
        return nullptr;
    }
    void* nb = g->frealloc(g->ud, block, oldsize, size, 0, L->allocatingBuffer);
    if (nb != nullptr) {
        // nblocks changes only when the allocator succeeds, so a failed resize leaves the count
        // unchanged.
        g->nblocks = g->nblocks - oldsize + size;
    }
    return nb;
}

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
    if (size >= MAX_LUA_STRLEN) {
        luaG_runerror(L, "memory allocation error: block too big");
    }
    void* nb = luaM_tryrealloc(L, block, oldsize, size);
    // A null result for a nonzero size means out of memory. For size 0, null is simply the result
    // of freeing.
    if (nb == nullptr && size > 0) {
        luaD_throw(L, LUA_ERRMEM);
    }
    return nb;
}

void* luaM_reallocbuffer(lua_State* L, void* block, lu_mem oldsize, lu_mem size) {
    // The previous flag is restored on every path, including before the too-big error is raised,
    // so an enclosing buffer allocation keeps its own setting.
    const int old = L->allocatingBuffer;
    L->allocatingBuffer = 1;
    if (size >= MAX_LUA_STRLEN) {
        L->allocatingBuffer = old;
        luaG_runerror(L, "memory allocation error: block too big");
    }
    void* nb = luaM_tryrealloc(L, block, oldsize, size);
    L->allocatingBuffer = old;
    if (nb == nullptr && size > 0) {
        luaD_throw(L, LUA_ERRMEM);
    }
    return nb;
}

void* luaM_growaux(lua_State* L, void* block, int* size, int size_elem, int limit,
                   const char* errormsg) {
    int newsize;
    // Once the size reaches half of limit, the vector jumps straight to limit, and within
    // MINSIZEARRAY of limit it raises errormsg. Example with limit 100: size 40 doubles to 80,
    // size 60 goes to 100, and size 97 raises.
    if (*size >= limit / 2) {
        if (*size >= limit - MINSIZEARRAY) {
            luaG_runerror(L, errormsg);
        }
        newsize = limit;
    } else {
        newsize = (*size) * 2;
        if (newsize < MINSIZEARRAY) {
            newsize = MINSIZEARRAY;
        }
    }
    void* nb = luaM_realloc(L, block, static_cast<lu_mem>(*size) * size_elem,
                            static_cast<lu_mem>(newsize) * size_elem);
    *size = newsize;
    return nb;
}
