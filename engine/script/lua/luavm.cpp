#include "engine/script/lua/luavm.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "engine/script/lua/luadebug.h"
#include "engine/script/lua/luado.h"
#include "engine/script/lua/luafunc.h"
#include "engine/script/lua/luagc.h"
#include "engine/script/lua/luamem.h"
#include "engine/script/lua/luanumber.h"
#include "engine/script/lua/luaopcodes.h"
#include "engine/script/lua/luastring.h"
#include "engine/script/lua/luatable.h"
#include "engine/script/lua/luatm.h"
#include "engine/script/lua/luavcode.h"

const TObject* luaV_tonumber(const TObject* obj, TObject* n) {
    lua_Number num;
    if (ttisnumber(obj)) {
        return obj;
    }
    if (ttisstring(obj) && luaO_str2d(getstr(tsvalue(obj)), &num)) {
        setnvalue(n, num);
        return n;
    }
    if (ttiswstring(obj) && luaO_wstr2d(getwstr(tsvalue(obj)), tsvalue(obj)->len, &num)) {
        setnvalue(n, num);
        return n;
    }
    return nullptr;
}

int luaV_tostring(lua_State* L, StkId obj) {
    if (!ttisnumber(obj)) {
        return 0;
    }
    char s[32];
    luaO_number2str(nvalue(obj), s);
    setsvalue(obj, luaS_new(L, s));
    return 1;
}

int luaV_towstring(lua_State* L, StkId obj) {
    if (!ttisnumber(obj)) {
        return 0;
    }
    char s[32];
    luaO_number2str(nvalue(obj), s);
    lua_WChar w[32];
    size_t n = 0;
    for (; s[n] != '\0'; n++) {
        // Sign extension of the byte, as the machine always widened its digits.
        w[n] = static_cast<lua_WChar>(static_cast<int16_t>(static_cast<signed char>(s[n])));
    }
    setsvalue(obj, luaS_newlwstr(L, w, n));
    return 1;
}

// Calls f(p1, p2) and leaves its single result at L->top (not counted in the stack).
static void callTMres(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2) {
    const TObject cf = *f;
    const TObject c1 = *p1;
    const TObject c2 = *p2;
    luaD_checkstack(L, 3);
    setobj(L->top, &cf);
    setobj(L->top + 1, &c1);
    setobj(L->top + 2, &c2);
    L->top += 3;
    luaD_call(L, L->top - 3, 1);
    L->top--;
}

static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2,
                   const TObject* p3) {
    const TObject cf = *f;
    const TObject c1 = *p1;
    const TObject c2 = *p2;
    const TObject c3 = *p3;
    luaD_checkstack(L, 4);
    setobj(L->top, &cf);
    setobj(L->top + 1, &c1);
    setobj(L->top + 2, &c2);
    setobj(L->top + 3, &c3);
    L->top += 4;
    luaD_call(L, L->top - 4, 0);
}

void luaV_gettable(lua_State* L, const TObject* t0, const TObject* key0, StkId val) {
    const ptrdiff_t valr = savestack(L, val);
    TObject t = *t0;
    const TObject key = *key0;
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TObject* tm;
        if (ttistable(&t)) {
            Table* h = hvalue(&t);
            const TObject* res = luaH_get(h, &key);
            if (!ttisnil(res) || (tm = luaT_fasttm(L, h->metatable, TM_INDEX)) == nullptr) {
                setobj(restorestack(L, valr), res);
                return;
            }
        } else {
            tm = luaT_gettmbyobj(L, &t, TM_INDEX);
            if (ttisnil(tm)) {
                Table* mt = luaT_getmetatable(L, &t);
                if (mt == nullptr) {
                    luaG_typeerror(L, loop == 0 ? t0 : &t, "index");
                }
                sethvalue(&t, mt);
                continue;
            }
        }
        if (ttisfunction(tm)) {
            callTMres(L, tm, &t, &key);
            setobj(restorestack(L, valr), L->top);
            return;
        }
        t = *tm;
    }
    luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State* L, const TObject* t0, const TObject* key0, const TObject* val0) {
    TObject t = *t0;
    const TObject key = *key0;
    const TObject val = *val0;
    for (int loop = 0; loop < MAXTAGLOOP; loop++) {
        const TObject* tm;
        if (ttistable(&t)) {
            Table* h = hvalue(&t);
            TObject* oldval = luaH_set(L, h, &key);
            if (!ttisnil(oldval) || (tm = luaT_fasttm(L, h->metatable, TM_NEWINDEX)) == nullptr) {
                setobj(oldval, &val);
                return;
            }
        } else {
            tm = luaT_gettmbyobj(L, &t, TM_NEWINDEX);
            if (ttisnil(tm)) {
                luaG_typeerror(L, loop == 0 ? t0 : &t, "index");
            }
        }
        if (ttisfunction(tm)) {
            callTM(L, tm, &t, &key, &val);
            return;
        }
        t = *tm;
    }
    luaG_runerror(L, "loop in settable");
}

static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
    const TObject* tm1 = luaT_fasttm(L, mt1, event);
    if (tm1 == nullptr) {
        return nullptr;
    }
    if (mt1 == mt2) {
        return tm1;
    }
    const TObject* tm2 = luaT_fasttm(L, mt2, event);
    if (tm2 == nullptr) {
        return nullptr;
    }
    return luaO_rawequalObj(tm1, tm2) ? tm1 : nullptr;
}

int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
    const TObject* tm;
    switch (ttype(t1)) {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
        if (uvalue(t1) == uvalue(t2)) {
            return 1;
        }
        tm = get_compTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
        break;
    case LUA_TTABLE:
        if (hvalue(t1) == hvalue(t2)) {
            return 1;
        }
        tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
        break;
    default:
        return gcvalue(t1) == gcvalue(t2);
    }
    if (tm == nullptr) {
        return 0;
    }
    callTMres(L, tm, t1, t2);
    return !l_isfalse(L->top);
}

// Compares with the locale's collation, chunk by chunk across embedded zeros.
static int l_strcmp(const TString* ls, const TString* rs) {
    const char* l = getstr(ls);
    size_t ll = ls->len;
    const char* r = getstr(rs);
    size_t lr = rs->len;
    for (;;) {
        const int temp = std::strcoll(l, r);
        if (temp != 0) {
            return temp;
        }
        size_t len = std::strlen(l);
        if (len == lr) {
            return (len == ll) ? 0 : 1;
        } else if (len == ll) {
            return -1;
        }
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
    const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm1)) {
        return -1;
    }
    const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
    if (!luaO_rawequalObj(tm1, tm2)) {
        return -1;
    }
    callTMres(L, tm1, p1, p2);
    return !l_isfalse(L->top);
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
    if (ttype(l) != ttype(r)) {
        luaG_ordererror(L, l, r);
    }
    if (ttisnumber(l)) {
        return nvalue(l) < nvalue(r);
    }
    if (ttisstring(l)) {
        return l_strcmp(tsvalue(l), tsvalue(r)) < 0;
    }
    const int res = call_orderTM(L, l, r, TM_LT);
    if (res != -1) {
        return res;
    }
    luaG_ordererror(L, l, r);
}

int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
    if (ttype(l) != ttype(r)) {
        luaG_ordererror(L, l, r);
    }
    if (ttisnumber(l)) {
        return nvalue(l) <= nvalue(r);
    }
    if (ttisstring(l)) {
        return l_strcmp(tsvalue(l), tsvalue(r)) <= 0;
    }
    int res = call_orderTM(L, l, r, TM_LE);
    if (res != -1) {
        return res;
    }
    res = call_orderTM(L, r, l, TM_LT);
    if (res != -1) {
        return !res;
    }
    luaG_ordererror(L, l, r);
}

char* luaV_openspace(lua_State* L, size_t n) {
    Mbuffer* b = &G(L)->buff;
    if (n > b->size) {
        if (n < LUA_MINBUFFER) {
            n = LUA_MINBUFFER;
        }
        b->buffer = static_cast<char*>(luaM_reallocbuffer(L, b->buffer, b->size, n));
        b->size = n;
    }
    return b->buffer;
}

static bool call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
    const ptrdiff_t result = savestack(L, res);
    const TObject* tm = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm)) {
        tm = luaT_gettmbyobj(L, p2, event);
    }
    if (!ttisfunction(tm)) {
        return false;
    }
    callTMres(L, tm, p1, p2);
    setobj(restorestack(L, result), L->top);
    return true;
}

void luaV_concat(lua_State* L, int total, int last) {
    // One mode for the whole operation: the first string met from the right decides it.
    bool wide = false;
    for (StkId o = L->base + last; o > L->base + last - total; o--) {
        if (ttisstring(o)) {
            break;
        }
        if (ttiswstring(o)) {
            wide = true;
            break;
        }
    }
    auto tostr = [&](StkId o) -> bool {
        if (wide) {
            return ttiswstring(o) || luaV_towstring(L, o);
        }
        return ttisstring(o) || luaV_tostring(L, o);
    };
    do {
        StkId top = L->base + last + 1;
        int n = 2;
        if (!tostr(top - 2) || !tostr(top - 1)) {
            if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) {
                luaG_concaterror(L, top - 2, top - 1);
            }
        } else if (tsvalue(top - 1)->len > 0) {
            uint64_t tl = static_cast<uint64_t>(tsvalue(top - 1)->len) + tsvalue(top - 2)->len;
            while (n < total && tostr(top - n - 1)) {
                tl += tsvalue(top - n - 1)->len;
                n++;
            }
            const size_t unit = wide ? sizeof(lua_WChar) : 1;
            if (tl * unit > MAX_LUA_STRLEN) { // the joined text must fit one block, in bytes
                luaG_runerror(L, "string size overflow");
            }
            char* buffer = luaV_openspace(L, static_cast<size_t>(tl) * unit);
            size_t pos = 0;
            for (int i = n; i > 0; i--) {
                TString* ts = tsvalue(top - i);
                std::memcpy(buffer + pos, getstr(ts), ts->len * unit);
                pos += ts->len * unit;
            }
            TString* result;
            if (wide) {
                lua_WChar* w = reinterpret_cast<lua_WChar*>(buffer);
                result = luaS_newlwstr(L, w, pos / unit);
            } else {
                result = luaS_newlstr(L, buffer, pos);
            }
            setsvalue(top - n, result);
        }
        total -= n - 1;
        last -= n - 1;
    } while (total > 1);
}

// The number operand of a bitwise instruction: the low 32 bits of its truncation.
static inline lua_Number bitresult(uint32_t r) {
    return static_cast<lua_Number>(r);
}

static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
    TObject tempb, tempc;
    const TObject* b = luaV_tonumber(rb, &tempb);
    const TObject* c = b != nullptr ? luaV_tonumber(rc, &tempc) : nullptr;
    if (c != nullptr) {
        switch (op) {
        case TM_ADD:
            setnvalue(ra, nvalue(b) + nvalue(c));
            return;
        case TM_SUB:
            setnvalue(ra, nvalue(b) - nvalue(c));
            return;
        case TM_MUL:
            setnvalue(ra, nvalue(b) * nvalue(c));
            return;
        case TM_DIV:
            setnvalue(ra, nvalue(b) / nvalue(c));
            return;
        case TM_POW: {
            // Two numbers never get here: for them ^ is the exclusive or.
            const TObject* f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
            if (!ttisfunction(f)) {
                luaG_runerror(L, "`__pow' (`^' operator) is not a function");
            }
            const ptrdiff_t res = savestack(L, ra);
            callTMres(L, f, b, c);
            setobj(restorestack(L, res), L->top);
            return;
        }
        default:
            break;
        }
    }
    if (!call_binTM(L, rb, rc, ra, op)) {
        luaG_aritherror(L, rb, rc);
    }
}

// Array size of a table constructor: a floating byte, capped at the largest array part.
static int fb2int(int b) {
    const int e = b >> 3;
    if (e > MAXBITS) {
        return (b & 7) == 0 ? 0 : MAXASIZE;
    }
    const int64_t n = static_cast<int64_t>(b & 7) << e;
    return n > MAXASIZE ? MAXASIZE : static_cast<int>(n);
}

const Instruction* luaV_savedpc(const CallInfo* ci) {
    if (ci->state & CI_VPC) {
        const Proto* p = clvalue(ci->base - 1)->l.p;
        return p->code + (ci->vpc - p->vcode);
    }
    return ci->savedpc;
}

int luaV_pendingresults(lua_State* L) {
    const CallInfo* caller = L->ci - 1;
    const Instruction i = *(luaV_savedpc(caller) - 1);
    if (GET_OPCODE(i) == OpIterLoop) {
        return GETARG_C(i) + 1;
    }
    return GETARG_C(i) - 1;
}

// Pops the frame of a Lua function that returns to a Lua caller of the same loop: its results, from
// ra up to top, move down over its function slot, as many as the caller wants (all when negative).
static inline void popframe(lua_State* L, StkId ra, StkId top, int wanted) {
    StkId res = L->base - 1;
    CallInfo* ci = --L->ci;
    L->base = ci->base;
    if (wanted == 1 && ra < top) { // the commonest case
        setobj(res, ra);
        L->top = ci->top;
        return;
    }
    if (wanted < 0) {
        while (ra < top) {
            setobj(res++, ra++);
        }
        L->top = res;
        return;
    }
    for (; wanted > 0 && ra < top; wanted--) {
        setobj(res++, ra++);
    }
    for (; wanted > 0; wanted--) {
        setnilvalue(res++);
    }
    L->top = ci->top;
}

// The instruction word at pc, in the words or in their translation.
static inline Instruction rawword(const Instruction* pc) {
    return *pc;
}
static inline Instruction rawword(const VInstr* pc) {
    return pc->raw;
}

// Moves the results of an iterator call into the loop variables and takes or skips the jump back.
template <typename Pc>
static inline const Pc* finishiter(StkId ra, Instruction i, const Pc* pc) {
    const int nvar = GETARG_C(i) + 1;
    StkId cb = ra + 2 + nvar;
    for (int j = nvar - 1; j >= 0; j--) {
        setobj(ra + 2 + j, cb + j);
    }
    if (ttisnil(ra + 2)) {
        return pc + 1;
    }
    return pc + GETARG_sBx(rawword(pc)) + 1;
}

// Operands scaled to byte offsets straight from the instruction word: one shift and one mask.
static_assert(sizeof(TObject) == 16, "operand offsets assume 16-byte values");
#define OFF_A(i) (((i) >> (POS_A - 4)) & (MAXARG_A << 4))
#define OFF_B(i) (((i) >> (POS_B - 4)) & (MAXARG_B << 4))
#define OFF_C(i) (((i) >> (POS_C - 4)) & (MAXARG_C << 4))
#define ATOFF(p, off) reinterpret_cast<TObject*>(reinterpret_cast<char*>(p) + (off))
#define CATOFF(p, off) reinterpret_cast<const TObject*>(reinterpret_cast<const char*>(p) + (off))
#define RA(i) ATOFF(base, OFF_A(i))
#define RB(i) ATOFF(base, OFF_B(i))
// Register or constant: one selected base plus the operand, the constants biased so that operand
// MAXSTACK lands on the first of them.
#define RKB(i) CATOFF(OFF_B(i) < (MAXSTACK << 4) ? base : KBIAS, OFF_B(i))
#define RKC(i) CATOFF(OFF_C(i) < (MAXSTACK << 4) ? base : KBIAS, OFF_C(i))
#define KBx(i) (k + GETARG_Bx(i))

// Jumps by the signed offset of an instruction: the unsigned field zero-extends and the bias folds
// into the address computation.
#define DOJUMP(pc, i) ((pc) += static_cast<ptrdiff_t>(((i) >> POS_Bx) & MAXARG_Bx) - MAXARG_sBx)

// Keeps the position for error messages and the debug interface before anything that may raise an
// error, call a function or move the stack; base is reloaded afterwards. The position is always
// kept as a pointer into the instruction words.
#define Protect(x)                                                                                 \
    {                                                                                              \
        SAVEPC();                                                                                  \
        x;                                                                                         \
        base = L->base;                                                                            \
    }

// Raw read with the usual key of field access, a string, looked up directly.
static inline const TObject* rawget(Table* h, const TObject* key) {
    return ttisstring(key) ? luaH_getstr(h, tsvalue(key)) : luaH_get(h, key);
}

// The slot of a number key in the array part, or null.
static inline TObject* arrayslot(Table* h, const TObject* key) {
    const lua_Number n = nvalue(key);
    if (n >= 1 && n <= h->sizearray) {
        const int index = static_cast<int>(n);
        if (index == n) {
            return &h->array[index - 1];
        }
    }
    return nullptr;
}

// The value under a string key through the node a record remembers from an earlier lookup, or null
// when the hash part has another size, or the node holds another key or the key with no value. A
// live key is in the table once, so a node that holds it with a value is the one a lookup finds.
static inline TObject* cachedslot(Table* h, const TString* key, const VInstr* record) {
    if (record->nodelsize == h->lsizenode) [[likely]] {
        Node* n = reinterpret_cast<Node*>(reinterpret_cast<char*>(h->node) + record->node);
        if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key && !ttisnil(gval(n))) [[likely]] {
            return gval(n);
        }
    }
    return nullptr;
}

// The value under a string key by a full lookup, or null when it is nil; a found node is
// remembered in the record for the next run.
static TObject* findslot(Table* h, TString* key, const VInstr* record) {
    TObject* v = const_cast<TObject*>(luaH_getstr(h, key));
    if (ttisnil(v)) {
        return nullptr;
    }
    const Node* n =
        reinterpret_cast<const Node*>(reinterpret_cast<const char*>(v) - offsetof(Node, i_val));
    static_assert((uint64_t{1} << MAXBITS) * sizeof(Node) <= UINT32_MAX, "node offsets fit");
    // The records belong to the prototype, which is not constant; the loop only reads them.
    VInstr* cache = const_cast<VInstr*>(record);
    cache->node = static_cast<uint32_t>(reinterpret_cast<const char*>(n) -
                                        reinterpret_cast<const char*>(h->node));
    cache->nodelsize = h->lsizenode;
    return v;
}

// The constant array shifted down by MAXSTACK entries, computed on addresses so that no pointer
// outside the array is ever formed by pointer arithmetic on it.
static inline const TObject* constbias(const TObject* k) {
    return reinterpret_cast<const TObject*>(reinterpret_cast<uintptr_t>(k) -
                                            MAXSTACK * sizeof(TObject));
}

// Each handler keeps its own dispatch (GCC would otherwise merge the identical tails into one), so
// that every indirect jump is predicted on its own.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_OWN_DISPATCH __attribute__((optimize("no-crossjumping")))
#else
#define VM_OWN_DISPATCH
#endif

// The handlers are found through a table of labels where the compiler takes their addresses, else
// (or built with STELLAGRIM_VM_SWITCH) through one plain switch.
#if defined(__GNUC__) && !defined(STELLAGRIM_VM_SWITCH)
#define VM_LABEL_TABLE 1
#else
#define VM_LABEL_TABLE 0
#endif

// The general forms, in opcode order, and the special forms, in their order after them.
// clang-format off
#define GENERAL_FORMS(X)                                                                           \
    X(OpCopy) X(OpLoadConst) X(OpLoadBool) X(OpLoadNil) X(OpGetUpvalue) X(OpGetGlobal)             \
    X(OpGetIndex) X(OpSetGlobal) X(OpSetUpvalue) X(OpSetIndex) X(OpNewTable) X(OpMethod)           \
    X(OpAdd) X(OpSub) X(OpMul) X(OpDiv) X(OpBitAnd) X(OpBitOr) X(OpShiftLeft) X(OpShiftRight)      \
    X(OpCaret) X(OpNegate) X(OpNot) X(OpConcat) X(OpJump) X(OpEqual) X(OpLess) X(OpLessEqual)      \
    X(OpTestSet) X(OpCall) X(OpTailCall) X(OpReturn) X(OpNumForLoop) X(OpIterLoop) X(OpIterPrep)   \
    X(OpSetList) X(OpSetListOpen) X(OpCloseUpvalues) X(OpClosure)
#define SPECIAL_FORMS(X)                                                                           \
    X(VMove) X(VLoadK) X(VGetGlobalS) X(VGetIndexS) X(VGetIndexR) X(VSetIndexSR) X(VSetIndexSN)    \
    X(VSetIndexRR)                                                                                 \
    X(VAddRR) X(VAddRN) X(VAddNR) X(VAddAR) X(VAddAN)                                              \
    X(VSubRR) X(VSubRN) X(VSubNR) X(VSubAR) X(VSubAN)                                              \
    X(VMulRR) X(VMulRN) X(VMulNR) X(VMulAR) X(VMulAN)                                              \
    X(VDivRR) X(VDivRN) X(VDivNR) X(VDivAR) X(VDivAN)                                              \
    X(VLessRR) X(VLessRN) X(VLessNR) X(VLessEqualRR) X(VLessEqualRN) X(VLessEqualNR)               \
    X(VNotLessRR) X(VNotLessRN) X(VNotLessNR)                                                      \
    X(VNotLessEqualRR) X(VNotLessEqualRN) X(VNotLessEqualNR)                                       \
    X(VJump) X(VNumForLoop) X(VCall) X(VReturn) X(VReturn1)
// clang-format on

// Both lists name every form once, in order: a table of labels is indexed by the form.
#define FORM_VALUE(form) form,
constexpr int kGeneralForms[] = {GENERAL_FORMS(FORM_VALUE)};
constexpr int kSpecialForms[] = {SPECIAL_FORMS(FORM_VALUE)};
#undef FORM_VALUE
template <size_t N>
constexpr bool InOrderFrom(const int (&forms)[N], int first) {
    for (size_t i = 0; i < N; ++i) {
        if (forms[i] != first + static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kGeneralForms) == NUM_OPCODES && InOrderFrom(kGeneralForms, 0),
              "the general forms are listed in opcode order");
static_assert(std::size(kSpecialForms) == int{NUM_VOPS} - int{NUM_OPCODES} &&
                  InOrderFrom(kSpecialForms, NUM_OPCODES),
              "the special forms are listed in their order");

#define FORM_LABEL(form) &&L_##form,
#define FORM_CASE(form)                                                                            \
    case form:                                                                                     \
        goto L_##form;

// One instruction counted against the count hook's period; the hook runs when it is spent, and the
// count starts over.
[[gnu::noinline]] static void counthook(lua_State* L) {
    if (--L->hookcount <= 0) {
        L->hookcount = L->basehookcount;
        luaD_callhook(L, LUA_HOOKCOUNT, -1);
    }
}

// The loop on the instruction words themselves: the reference that the translated loop must match,
// run when the state asks for it, and whenever instructions are counted.
VM_OWN_DISPATCH static StkId executewords(lua_State* L) {
#if VM_LABEL_TABLE
    // clang-format off
    static void* const dispatch[] = {
        GENERAL_FORMS(FORM_LABEL)
        &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad,
        &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad,
        &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad, &&L_bad};
    // clang-format on
    static_assert(std::size(dispatch) == 1u << SIZE_OP, "every opcode field has its label");
#endif
    LClosure* cl;
    const TObject* k;
    const TObject* kbias;
    StkId base;
    const Instruction* pc;
    Instruction i;
    StkId ra;

#define vmcase(op) L_##op:
// The count hook runs before the instruction it counts, with the position at that instruction; it
// may move the stack.
#define COUNTHOOK()                                                                                \
    if (L->hookmask & LUA_MASKCOUNT) [[unlikely]] {                                                \
        SAVEPC();                                                                                  \
        counthook(L);                                                                              \
        base = L->base;                                                                            \
    }
#if VM_LABEL_TABLE
#define vmdispatch()                                                                               \
    do {                                                                                           \
        i = *pc++;                                                                                 \
        COUNTHOOK()                                                                                \
        goto* dispatch[GET_OPCODE(i)];                                                             \
    } while (0)
#else
#define vmdispatch()                                                                               \
    do {                                                                                           \
        i = *pc++;                                                                                 \
        COUNTHOOK()                                                                                \
        goto dispatch;                                                                             \
    } while (0)
#endif
#define SAVEPC() (L->ci->savedpc = pc)
// A frame the translated loop left waiting keeps its position as a record: a coroutine it ran may
// be resumed here once instructions are counted.
#define RESTOREPC() (pc = luaV_savedpc(L->ci))
#define LOADCONSTS() (k = cl->p->k, kbias = constbias(k))
#define KBIAS kbias
#define LOADCL() (cl = &clvalue(base - 1)->l)

newframe:
    RESTOREPC();
    L->ci->state = CI_HASFRAME;
    cl = &clvalue(L->base - 1)->l;
    LOADCONSTS();
    base = L->base;

    vmdispatch();
#if !VM_LABEL_TABLE
dispatch:
    switch (GET_OPCODE(i)) {
        GENERAL_FORMS(FORM_CASE)
    default:
        goto L_bad;
    }
#endif

#include "engine/script/lua/luavmops.inl"

#undef COUNTHOOK
#undef vmcase
#undef vmdispatch
#undef SAVEPC
#undef RESTOREPC
#undef LOADCONSTS
#undef KBIAS
#undef LOADCL
}

// The loop on the translated code. A special form runs its common case and hands anything else
// to the general form of its opcode, which decodes the word and does the whole instruction.
VM_OWN_DISPATCH static StkId executetranslated(lua_State* L) {
#if VM_LABEL_TABLE
    // clang-format off
    static void* const dispatch[] = {GENERAL_FORMS(FORM_LABEL) SPECIAL_FORMS(FORM_LABEL) &&L_bad};
    // clang-format on
    static_assert(std::size(dispatch) == NUM_VOPS + 1, "every form has its label");
#endif
    const TObject* k;
    StkId base;
    const VInstr* pc;
    Instruction i;
    StkId ra;
#if VM_LABEL_TABLE
    // The table's address is opaque to the compiler from here on, so it stays in a register
    // instead of being formed again before every dispatch.
    void* const* table = dispatch;
    __asm__("" : "+r"(table));
#endif

// The record being run: dispatch has already moved pc past it.
#define VI (pc - 1)
#define vmcase(op) L_##op : i = VI->raw;
#define vcase(op) L_##op:
#if VM_LABEL_TABLE
#define vmdispatch() goto* table[(pc++)->op]
#else
#define vmdispatch() goto dispatch
#endif
#define SAVEPC() (L->ci->savedpc = cl->p->code + (pc - cl->p->vcode))
#define RESTOREPC() (pc = cl->p->vcode + (L->ci->savedpc - cl->p->code))
#define VRA() ATOFF(base, VI->a)
#define VREG(off) ATOFF(base, off)
#define VK(off) CATOFF(k, off)
// The running closure is read from its slot below the frame when needed rather than kept: one
// register more for the loop.
#define cl (&clvalue(base - 1)->l)
#define LOADCL()
// Only the general forms use the biased constants: calls and returns are spared keeping them.
#define LOADCONSTS() (k = cl->p->k)
#define KBIAS constbias(k)
#define VSKIP(p, bytes) reinterpret_cast<const VInstr*>(reinterpret_cast<const char*>(p) + (bytes))

newframe:
    base = L->base;
    if (cl->p->vcode == nullptr) [[unlikely]] {
        luaV_translate(L, cl->p); // a prototype assembled by hand
    }
    if (L->ci->state & CI_VPC) {
        pc = L->ci->vpc;
    } else {
        RESTOREPC();
    }
    L->ci->state = CI_HASFRAME;
    LOADCONSTS();

    vmdispatch();
#if !VM_LABEL_TABLE
dispatch:
    switch ((pc++)->op) {
        GENERAL_FORMS(FORM_CASE)
        SPECIAL_FORMS(FORM_CASE)
    default:
        goto L_bad;
    }
#endif

    vcase(VMove) {
        setobj(VRA(), VREG(VI->b));
        vmdispatch();
    }
    vcase(VLoadK) {
        setobj(VRA(), VK(VI->b));
        vmdispatch();
    }
// A read under a string constant, from the environment or from a register, through the record's
// node cache.
#define VGETSTR(name, holder, key, general)                                                        \
    vcase(name) {                                                                                  \
        const TObject* t = holder;                                                                 \
        if (ttistable(t)) {                                                                        \
            Table* h = hvalue(t);                                                                  \
            const TObject* v = cachedslot(h, tsvalue(VK(key)), VI);                                \
            if (v != nullptr) [[likely]] {                                                         \
                setobj(VRA(), v);                                                                  \
                vmdispatch();                                                                      \
            }                                                                                      \
            v = findslot(h, tsvalue(VK(key)), VI);                                                 \
            if (v != nullptr) {                                                                    \
                setobj(VRA(), v);                                                                  \
                vmdispatch();                                                                      \
            }                                                                                      \
        }                                                                                          \
        goto general;                                                                              \
    }
    VGETSTR(VGetGlobalS, &cl->g, VI->b, L_OpGetGlobal)
    VGETSTR(VGetIndexS, VREG(VI->bk[0]), VI->bk[1], L_OpGetIndex)
#undef VGETSTR
    vcase(VGetIndexR) {
        const TObject* rb = VREG(VI->b);
        const TObject* rc = VREG(VI->c);
        if (ttistable(rb)) {
            const TObject* v = ttisnumber(rc) ? arrayslot(hvalue(rb), rc) : nullptr;
            if (v == nullptr) {
                v = luaH_get(hvalue(rb), rc);
            }
            if (!ttisnil(v)) {
                setobj(VRA(), v);
                vmdispatch();
            }
        }
        goto L_OpGetIndex;
    }
// A store under a string constant, of a register or of a number constant, through the record's
// node cache. The old value is not nil, so no event that the table's flags know to be absent
// appears: they stay as they are.
#define VSETSTR(name, value)                                                                       \
    vcase(name) {                                                                                  \
        ra = VRA();                                                                                \
        if (ttistable(ra)) {                                                                       \
            Table* h = hvalue(ra);                                                                 \
            TObject* slot = cachedslot(h, tsvalue(VK(VI->bk[0])), VI);                             \
            if (slot != nullptr) [[likely]] {                                                      \
                setobj(slot, value);                                                               \
                vmdispatch();                                                                      \
            }                                                                                      \
            slot = findslot(h, tsvalue(VK(VI->bk[0])), VI);                                        \
            if (slot != nullptr) {                                                                 \
                setobj(slot, value);                                                               \
                vmdispatch();                                                                      \
            }                                                                                      \
        }                                                                                          \
        goto L_OpSetIndex;                                                                         \
    }
    VSETSTR(VSetIndexSR, VREG(VI->bk[1]))
    VSETSTR(VSetIndexSN, VK(VI->bk[1]))
#undef VSETSTR
    vcase(VSetIndexRR) {
        ra = VRA();
        if (ttistable(ra)) {
            Table* h = hvalue(ra);
            const TObject* rb = VREG(VI->b);
            TObject* slot = ttisnumber(rb) ? arrayslot(h, rb) : nullptr;
            if (slot == nullptr) {
                slot = const_cast<TObject*>(rawget(h, rb));
            }
            if (!ttisnil(slot)) {
                h->flags = 0;
                setobj(slot, VREG(VI->c));
                vmdispatch();
            }
        }
        goto L_OpSetIndex;
    }
// A number operation in its three forms; anything but numbers goes to the general form.
#define VARITH(name, op, general)                                                                  \
    vcase(name##RR) {                                                                              \
        const TObject* rb = VREG(VI->b);                                                           \
        const TObject* rc = VREG(VI->c);                                                           \
        if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {                                         \
            setnvalue(VRA(), nvalue(rb) op nvalue(rc));                                            \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##RN) {                                                                              \
        const TObject* rb = VREG(VI->b);                                                           \
        if (ttisnumber(rb)) [[likely]] {                                                           \
            setnvalue(VRA(), nvalue(rb) op nvalue(VK(VI->c)));                                     \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##NR) {                                                                              \
        const TObject* rc = VREG(VI->c);                                                           \
        if (ttisnumber(rc)) [[likely]] {                                                           \
            setnvalue(VRA(), nvalue(VK(VI->b)) op nvalue(rc));                                     \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##AR) {                                                                              \
        ra = VRA();                                                                                \
        const TObject* rc = VREG(VI->c);                                                           \
        if (ttisnumber(ra) && ttisnumber(rc)) [[likely]] {                                         \
            ra->value.n = nvalue(ra) op nvalue(rc); /* already a number */                         \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##AN) {                                                                              \
        ra = VRA();                                                                                \
        if (ttisnumber(ra)) [[likely]] {                                                           \
            ra->value.n = nvalue(ra) op nvalue(VK(VI->c));                                         \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }
    VARITH(VAdd, +, L_OpAdd)
    VARITH(VSub, -, L_OpSub)
    VARITH(VMul, *, L_OpMul)
    VARITH(VDiv, /, L_OpDiv)
#undef VARITH
// A comparison of numbers in its three forms, and the jump that follows it: taken when the outcome
// is the expected one.
#define VCOMPARE(name, op, expected, general)                                                      \
    vcase(name##RR) {                                                                              \
        const TObject* rb = VREG(VI->b);                                                           \
        const TObject* rc = VREG(VI->c);                                                           \
        if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {                                         \
            pc = VSKIP(pc + 1, (nvalue(rb) op nvalue(rc)) == (expected) ? pc->c : 0);              \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##RN) {                                                                              \
        const TObject* rb = VREG(VI->b);                                                           \
        if (ttisnumber(rb)) [[likely]] {                                                           \
            pc = VSKIP(pc + 1, (nvalue(rb) op nvalue(VK(VI->c))) == (expected) ? pc->c : 0);       \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }                                                                                              \
    vcase(name##NR) {                                                                              \
        const TObject* rc = VREG(VI->c);                                                           \
        if (ttisnumber(rc)) [[likely]] {                                                           \
            pc = VSKIP(pc + 1, (nvalue(VK(VI->b)) op nvalue(rc)) == (expected) ? pc->c : 0);       \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto general;                                                                              \
    }
    VCOMPARE(VLess, <, true, L_OpLess)
    VCOMPARE(VLessEqual, <=, true, L_OpLessEqual)
    VCOMPARE(VNotLess, <, false, L_OpLess)
    VCOMPARE(VNotLessEqual, <=, false, L_OpLessEqual)
#undef VCOMPARE
    vcase(VJump) {
        pc = VSKIP(pc, VI->c);
        vmdispatch();
    }
    vcase(VNumForLoop) {
        ra = VRA();
        if (ttisnumber(ra) && ttisnumber(ra + 1) && ttisnumber(ra + 2)) [[likely]] {
            const lua_Number step = nvalue(ra + 2);
            const lua_Number idx = nvalue(ra) + step;
            const lua_Number limit = nvalue(ra + 1);
            // Two tests, not one selected comparison: each branch then predicts on its own.
            if (step > 0) {
                if (idx <= limit) {
                    goto forloopback;
                }
            } else if (idx >= limit) {
                goto forloopback;
            }
            vmdispatch();
        forloopback:
            ra->value.n = idx; // already a number
            pc = VSKIP(pc, VI->c);
            vmdispatch();
        }
        goto L_OpNumForLoop;
    }
    vcase(VCall) {
        ra = VRA();
        if (ttisfunction(ra) && !clvalue(ra)->h.isC) {
            // A Lua function with fixed parameters and room on both stacks: its frame is built
            // here, once.
            LClosure* callee = &clvalue(ra)->l;
            Proto* p = callee->p;
            StkId top = VI->b != 0 ? ATOFF(ra, VI->b) : L->top;
            if (!p->is_vararg && p->vcode != nullptr && L->ci + 1 != L->end_ci &&
                L->stack_last - top > p->maxstacksize) [[likely]] {
                // The caller keeps only its record; the debug interface derives the word
                // position from it.
                CallInfo* ci = L->ci;
                ci->vpc = pc;
                ci->state = CI_CALLING | CI_VPC;
                L->ci = ++ci;
                base = ra + 1;
                L->base = ci->base = base;
                ci->top = base + p->maxstacksize;
                ci->savedpc = p->code;
                ci->tailcalls = 0;
                ci->state = CI_HASFRAME;
                if (top > base + p->numparams) {
                    top = base + p->numparams; // extra arguments are dropped
                }
                // Two at a time: one past the frame is still below stack_last, and free.
                for (; top < ci->top; top += 2) {
                    setnilvalue(top);
                    setnilvalue(top + 1);
                }
                L->top = ci->top;
                k = p->k;
                pc = p->vcode;
                vmdispatch();
            }
        }
        goto L_OpCall;
    }
// Back to a caller that waits in a call of this loop, without a return hook or upvalues of this
// frame to close (the open ones are listed highest first): the results move down over the callee's
// function slot and the caller resumes at its record.
#define VRETURN(name, count)                                                                       \
    vcase(name) {                                                                                  \
        CallInfo* caller = L->ci - 1;                                                              \
        if ((L->openupval == nullptr || static_cast<UpVal*>(L->openupval)->v < base) &&            \
            !(L->hookmask & LUA_MASKRET) && (caller->state & CI_VPC)) {                            \
            ra = VRA();                                                                            \
            const StkId top = ra + (count);                                                        \
            pc = caller->vpc; /* the record after the call, whose C tells the results wanted */    \
            popframe(L, ra, top, (pc - 1)->c - 1);                                                 \
            caller->state = CI_HASFRAME;                                                           \
            base = L->base;                                                                        \
            LOADCONSTS();                                                                          \
            vmdispatch();                                                                          \
        }                                                                                          \
        goto L_OpReturn;                                                                           \
    }
    VRETURN(VReturn, VI->b - 1)
    VRETURN(VReturn1, 1)
#undef VRETURN

#include "engine/script/lua/luavmops.inl"

#undef VI
#undef vmcase
#undef vcase
#undef vmdispatch
#undef SAVEPC
#undef RESTOREPC
#undef VRA
#undef VREG
#undef VK
#undef VSKIP
#undef LOADCONSTS
#undef KBIAS
#undef LOADCL
#undef cl
}

StkId luaV_execute(lua_State* L) {
    // Only the loop on the words counts instructions: the translated one keeps its dispatch bare.
    return G(L)->runwords || (L->hookmask & LUA_MASKCOUNT) ? executewords(L) : executetranslated(L);
}
