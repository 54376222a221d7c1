/*
 * Creates and destroys interpreter states. lua_open allocates the main thread record and clears it
 * with preinit_state. It then runs f_luaopen under luaD_rawrunprotected, so a failure while
 * building the global state, stack, metatables, globals, registry or string table ends in
 * close_state rather than escaping. luaE_newthread and luaE_freethread create and free coroutine
 * records that share the global state. lua_close runs the finalisers on the main thread, repeating
 * after each error, before close_state frees everything.
 */
#include "engine/script/lua/luastate.h"

#include <initializer_list>

#include "engine/script/lua/luado.h"
#include "engine/script/lua/luafunc.h"
#include "engine/script/lua/luagc.h"
#include "engine/script/lua/luamem.h"
#include "engine/script/lua/luastring.h"
#include "engine/script/lua/luatable.h"
#include "engine/script/lua/luatm.h"
#include "engine/script/lua/luavm.h"

static int defaultpanic(lua_State*) {
    return 0;
}

// Every pointer starts null, so close_state and freestack can tell what was never allocated, for
// example a stack when f_luaopen fails before stack_init.
static void preinit_state(lua_State* L) {
    L->tt = LUA_TTHREAD;
    L->marked = 0;
    L->next = nullptr;
    L->stack = nullptr;
    L->stacksize = 0;
    L->errorJmp = 0;
    L->hook = nullptr;
    L->hookmask = 0;
    L->hookinit = 0;
    L->basehookcount = 0;
    L->allowhook = 1;
    L->hookcount = 0;
    L->openupval = nullptr;
    L->size_ci = 0;
    L->nCcalls = 0;
    L->base_ci = nullptr;
    L->ci = nullptr;
    L->end_ci = nullptr;
    L->top = nullptr;
    L->base = nullptr;
    L->stack_last = nullptr;
    L->errfunc = 0;
    L->gclist = nullptr;
    L->allocatingBuffer = 0;
    L->l_G = nullptr;
    setnilvalue(gt(L));
}

// Allocations are charged to L, the thread that asks for the new one.
static void stack_init(lua_State* L1, lua_State* L) {
    TObject* stack = luaM_newvector<TObject>(L, BASIC_STACK_SIZE + EXTRA_STACK);
    for (int i = 0; i < BASIC_STACK_SIZE + EXTRA_STACK; i++) {
        setnilvalue(stack + i);
    }
    L1->stack = stack;
    L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
    L1->top = L1->stack;
    // stack_last is the last usable slot, and the EXTRA_STACK slots above it stay in reserve.
    L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
    CallInfo* ci = luaM_newvector<CallInfo>(L, BASIC_CI_SIZE);
    L1->base_ci = ci;
    L1->ci = ci;
    L1->size_ci = BASIC_CI_SIZE;
    // end_ci points one past the last of the BASIC_CI_SIZE records.
    L1->end_ci = L1->base_ci + L1->size_ci;
    ci->state = CI_C;
    ci->savedpc = nullptr;
    ci->tailcalls = 0;
    setnilvalue(L1->top++); // the function slot of the base level
    L1->base = ci->base = L1->top;
    // The base level starts with LUA_MINSTACK slots above its base.
    ci->top = L1->top + LUA_MINSTACK;
}

// The freed pointers are set to null, so a second call on the same thread frees nothing. Memory is
// charged to L.
static void freestack(lua_State* L, lua_State* L1) {
    if (L1->base_ci != nullptr) {
        luaM_freearray(L, L1->base_ci, L1->size_ci);
        L1->base_ci = nullptr;
    }
    if (L1->stack != nullptr) {
        luaM_freearray(L, L1->stack, static_cast<size_t>(L1->stacksize));
        L1->stack = nullptr;
    }
}

static void f_luaopen(lua_State* L, void*) {
    void* block = gLuaAlloc(gLuaAllocUserData, nullptr, 0, sizeof(global_State), 0, 0);
    // LUA_ERRMEM is caught by the protected call in lua_open. L->l_G is still null at that point,
    // so close_state frees only the thread record.
    if (block == nullptr) {
        throw LuaError{LUA_ERRMEM};
    }
    global_State* g = static_cast<global_State*>(block);
    g->strt.hash = nullptr;
    g->strt.nuse = 0;
    g->strt.size = 0;
    g->frealloc = gLuaAlloc;
    g->ud = gLuaAllocUserData;
    g->rootgc = nullptr;
    g->rootudata = nullptr;
    g->tmudata = nullptr;
    g->buff.buffer = nullptr;
    g->buff.size = 0;
    g->GCthreshold = 0; // no collection can run before the state is complete
    // The count starts with the two records that were allocated outside luaM.
    g->nblocks = sizeof(lua_State) + sizeof(global_State);
    g->memlimit = 0;
    g->panic = defaultpanic;
    g->nprotected = 0;
    g->errorthread = nullptr;
    g->nresumes = 0;
    g->runwords = 0;
    setnilvalue(&g->_registry);
    g->defaultmeta = nullptr;
    g->mainthread = L;
    g->dummynode->next = nullptr;
    setnilvalue(gkey(g->dummynode));
    setnilvalue(gval(g->dummynode));
    for (int i = 0; i < TM_N; i++) {
        g->tmname[i] = nullptr;
    }
    for (int i = 0; i < NUM_TYPE_SLOTS; i++) {
        setnilvalue(&g->mt[i]);
    }
    // From here close_state can reach g, so a failure in any later step frees everything built so
    // far.
    L->l_G = g;

    stack_init(L, L);
    g->defaultmeta = luaH_new(L, 0, 0); // its own metatable
    // Slot 0 is skipped. Every other type gets its own empty table whose metatable is the shared
    // defaultmeta.
    for (int i = 1; i < NUM_TYPE_SLOTS; i++) {
        Table* t = luaH_new(L, 0, 0);
        t->metatable = g->defaultmeta;
        sethvalue(&g->mt[i], t);
    }
    sethvalue(gt(L), luaH_new(L, 0, 4));
    sethvalue(registry(L), luaH_new(L, 4, 4));
    // Scripts can reach and change the per-type table metatable (getmetatable({})); the globals
    // and the registry each get a metatable of their own so such changes cannot reach them.
    for (Table* t : {hvalue(gt(L)), hvalue(registry(L))}) {
        Table* own = luaH_new(L, 0, 0);
        own->metatable = g->defaultmeta;
        t->metatable = own;
    }
    luaS_resize(L, MINSTRTABSIZE);
    luaT_init(L);
    luaS_fix(luaS_new(L, "not enough memory"));
    luaS_fix(luaS_new(L, "error in error handling"));
    // Collection is enabled only now. With 10000 bytes in use, the first collection comes at
    // 40000.
    g->GCthreshold = 4 * g->nblocks;
    if (gLuaInitialBuffer > 0) {
        luaV_openspace(L, gLuaInitialBuffer);
    }
}

static void close_state(lua_State* L) {
    global_State* g = G(L);
    // The allocator and ud are copied out first, because g itself is freed with them. Without g,
    // the fallbacks gLuaAlloc and gLuaAllocUserData are used.
    lua_Alloc frealloc = g != nullptr ? g->frealloc : gLuaAlloc;
    void* ud = g != nullptr ? g->ud : gLuaAllocUserData;
    if (g != nullptr) {
        // Order matters: upvalues are closed, objects swept, then strings, buffer and stack are
        // freed, then g, and L last.
        luaF_close(L, L->stack);
        luaC_sweep(L, 1);
        if (g->strt.hash != nullptr) {
            luaS_freeall(L);
        }
        if (g->buff.buffer != nullptr) {
            luaM_reallocbuffer(L, g->buff.buffer, g->buff.size, 0);
        }
        freestack(L, L);
        frealloc(ud, g, sizeof(global_State), 0, 0, 0);
    }
    frealloc(ud, L, sizeof(lua_State), 0, 0, 0);
}

// Returns nullptr if the thread record or any step of f_luaopen fails. The partly built state is
// freed.
lua_State* lua_open(void) {
    void* block = gLuaAlloc(gLuaAllocUserData, nullptr, 0, sizeof(lua_State), 0, 0);
    if (block == nullptr) {
        return nullptr;
    }
    lua_State* L = static_cast<lua_State*>(block);
    preinit_state(L);
    if (luaD_rawrunprotected(L, f_luaopen, nullptr) != 0) {
        close_state(L);
        return nullptr;
    }
    return L;
}

lua_State* luaE_newthread(lua_State* L) {
    // The record is charged to L, and the new thread shares L's globals table.
    lua_State* L1 = static_cast<lua_State*>(luaM_realloc(L, nullptr, 0, sizeof(lua_State)));
    preinit_state(L1);
    L1->l_G = L->l_G;
    setobj(gt(L1), gt(L));
    luaC_link(L, L1, LUA_TTHREAD); // from here the collector frees it, even half built
    stack_init(L1, L);
    return L1;
}

void luaE_freethread(lua_State* L, lua_State* L1) {
    // The hook runs before anything is freed, so it still sees L1 whole.
    if (gLuaFreeThreadHook != nullptr) {
        gLuaFreeThreadHook(L, L1);
    }
    // A half-built thread may have no stack, so open upvalues are closed only when one exists.
    if (L1->stack != nullptr) {
        luaF_close(L1, L1->stack);
    }
    freestack(L, L1);
    luaM_free(L, L1, sizeof(lua_State));
}

static void callallgcTM(lua_State* L, void*) {
    luaC_callGCTM(L);
}

void lua_close(lua_State* L) {
    // Any thread of the state may be passed.
    L = G(L)->mainthread; // only the main thread can be closed
    luaF_close(L, L->stack);
    luaC_separateudata(L);
    L->errfunc = 0;
    // An error in a finaliser leaves L partway through a call. So each pass resets the call stack
    // to the base level, and the loop repeats until callallgcTM returns without error.
    do {
        L->ci = L->base_ci;
        L->base = L->top = L->ci->base;
        L->nCcalls = 0;
    } while (luaD_rawrunprotected(L, callallgcTM, nullptr) != 0);
    close_state(L);
}
