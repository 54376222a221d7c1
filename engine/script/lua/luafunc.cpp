/*
 * Creates and frees closures, prototypes and upvalues for a state, allocating each through
 * luaM_realloc and linking it into the collector's object list with luaC_link. Open upvalues are
 * the exception: they sit on L->openupval, sorted by stack slot from highest to lowest.
 * luaF_findupval hands out at most one open upvalue per slot, and luaF_close later turns every
 * upvalue at or above a level into a closed one before linking it. The free functions take sizes
 * from the object's own fields, so those fields must keep describing what was allocated.
 */
#include "engine/script/lua/luafunc.h"

#include "engine/script/lua/luagc.h"
#include "engine/script/lua/luamem.h"
#include "engine/script/lua/luastate.h"
#include "engine/script/lua/luavcode.h"

// The header fields, the environment and every upvalue slot are set to nil before the object is
// linked. The slot count is stored in nupvalues, which is a byte.
Closure* luaF_newCclosure(lua_State* L, int nelems) {
    Closure* c = static_cast<Closure*>(luaM_realloc(L, nullptr, 0, sizeCclosure(nelems)));
    c->h.isC = 1;
    c->h.nupvalues = static_cast<lu_byte>(nelems);
    c->h.gclist = nullptr;
    setnilvalue(&c->h.g);
    for (int i = 0; i < nelems; i++) {
        setnilvalue(&c->c.upvalue[i]);
    }
    luaC_link(L, cl2gco(c), LUA_TFUNCTION);
    return c;
}

// Starts with a null prototype and null upvalue pointers. The environment is copied from e.
Closure* luaF_newLclosure(lua_State* L, int nelems, TObject* e) {
    Closure* c = static_cast<Closure*>(luaM_realloc(L, nullptr, 0, sizeLclosure(nelems)));
    c->h.isC = 0;
    c->h.nupvalues = static_cast<lu_byte>(nelems);
    c->h.gclist = nullptr;
    c->l.p = nullptr;
    setobj(&c->h.g, e);
    for (int i = 0; i < nelems; i++) {
        c->l.upvals[i] = nullptr;
    }
    luaC_link(L, cl2gco(c), LUA_TFUNCTION);
    return c;
}

UpVal* luaF_findupval(lua_State* L, StkId level) {
    GCObject** pp = &L->openupval;
    UpVal* p;
    // The walk stops at the first upvalue below level, which is also where a new one is spliced
    // in, so the list stays sorted. Example: with open slots 7, 5 and 2, level 5 returns the
    // existing upvalue, while level 4 inserts a new one between 5 and 2.
    while ((p = static_cast<UpVal*>(*pp)) != nullptr && p->v >= level) {
        if (p->v == level) {
            return p;
        }
        pp = &p->next;
    }
    // A new open upvalue is not passed to luaC_link here; luaF_close links it when it closes.
    UpVal* v = static_cast<UpVal*>(luaM_realloc(L, nullptr, 0, sizeof(UpVal)));
    v->tt = LUA_TUPVALUE;
    v->marked = 0;
    v->v = level;
    setnilvalue(&v->value);
    v->next = *pp;
    *pp = v;
    return v;
}

void luaF_close(lua_State* L, StkId level) {
    UpVal* p;
    // Closes upvalues from the list head down to level. Each one copies the stack value into its
    // own value field and then points v at it, so access through v still works once the stack slot
    // is reused.
    while ((p = static_cast<UpVal*>(L->openupval)) != nullptr && p->v >= level) {
        setobj(&p->value, p->v);
        p->v = &p->value;
        L->openupval = p->next;
        p->marked = 0; // joins the object list unmarked whatever the collector did while open
        luaC_link(L, p, LUA_TUPVALUE);
    }
}

Proto* luaF_newproto(lua_State* L) {
    Proto* f = static_cast<Proto*>(luaM_realloc(L, nullptr, 0, sizeof(Proto)));
    f->k = nullptr;
    f->sizek = 0;
    f->p = nullptr;
    f->sizep = 0;
    f->code = nullptr;
    f->vcode = nullptr;
    f->sizecode = 0;
    f->sizelineinfo = 0;
    f->sizeupvalues = 0;
    f->nups = 0;
    f->upvalues = nullptr;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->lineinfo = nullptr;
    f->sizelocvars = 0;
    f->locvars = nullptr;
    f->lineDefined = 0;
    f->source = nullptr;
    f->gclist = nullptr;
    luaC_link(L, f, LUA_TPROTO);
    return f;
}

void luaF_freeproto(lua_State* L, Proto* f) {
    // vcode has no length of its own; it is freed with sizecode entries, the same length as code.
    luaM_freearray(L, f->code, static_cast<size_t>(f->sizecode));
    if (f->vcode != nullptr) {
        luaM_freearray(L, f->vcode, static_cast<size_t>(f->sizecode));
    }
    luaM_freearray(L, f->p, static_cast<size_t>(f->sizep));
    luaM_freearray(L, f->k, static_cast<size_t>(f->sizek));
    luaM_freearray(L, f->lineinfo, static_cast<size_t>(f->sizelineinfo));
    luaM_freearray(L, f->locvars, static_cast<size_t>(f->sizelocvars));
    luaM_freearray(L, f->upvalues, static_cast<size_t>(f->sizeupvalues));
    luaM_free(L, f, sizeof(Proto));
}

void luaF_freeclosure(lua_State* L, Closure* c) {
    // The size is recomputed from isC and nupvalues with the same formula the constructors used to
    // allocate.
    const size_t size = c->h.isC ? sizeCclosure(c->h.nupvalues) : sizeLclosure(c->h.nupvalues);
    luaM_free(L, c, size);
}

const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
    // The scan stops at the first entry whose startpc is past pc, so it relies on locvars being
    // ordered by startpc. local_number is 1-based and counts only variables active at pc (startpc
    // <= pc < endpc). Example: with a over [0,10), b over [2,5) and c over [6,9), at pc 7 number 1
    // is a and number 2 is c.
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
        if (pc < f->locvars[i].endpc) {
            local_number--;
            if (local_number == 0) {
                return getstr(f->locvars[i].varname);
            }
        }
    }
    return nullptr;
}
