/*
 * Answers questions about active functions and raises runtime errors that carry positions and
 * names. lua_getstack maps a level to a CallInfo slot, and lua_getinfo fills a lua_Debug from that
 * slot or from a function on the stack. Names for functions and bad operands come from symbexec,
 * which replays a prototype's code up to the current instruction to find which instruction last
 * wrote a register; the same pass verifies loaded code through luaG_checkcode. Every error raised
 * here passes through luaG_errormsg, which runs the state's error handler when one is set and then
 * throws LUA_ERRRUN.
 */
#include "engine/script/lua/luadebug.h"

#include <cstring>

#include "engine/script/lua/luado.h"
#include "engine/script/lua/luafunc.h"
#include "engine/script/lua/luaopcodes.h"
#include "engine/script/lua/luastring.h"
#include "engine/script/lua/luatable.h"
#include "engine/script/lua/luavm.h"

static bool isLua(const CallInfo* ci) {
    return !(ci->state & CI_C);
}

static Proto* ci_proto(const CallInfo* ci) {
    // The function sits in the slot just below the activation's base, and for a Lua activation its
    // closure holds the prototype.
    return clvalue(ci->base - 1)->l.p;
}

// Index of the instruction a Lua activation is executing (the loop saves its position before
// every instruction that may raise an error or call), or -1 for a native one.
static int currentpc(CallInfo* ci) {
    if (!isLua(ci) || ci->savedpc == nullptr) {
        return -1;
    }
    // The saved position points past the instruction being executed, hence the -1: a saved
    // position at code+5 gives pc 4.
    return static_cast<int>(luaV_savedpc(ci) - ci_proto(ci)->code) - 1;
}

int luaG_currentline(lua_State*, CallInfo* ci) {
    const int pc = currentpc(ci);
    if (pc < 0) {
        return -1;
    }
    const Proto* p = clvalue(ci->base - 1)->l.p;
    // Gives 0 when the line table is absent or too short, and -1 for a native activation or one
    // with no saved position.
    return (p->lineinfo != nullptr && pc < p->sizelineinfo) ? p->lineinfo[pc] : 0;
}

static void addinfo(lua_State* L, const char* msg) {
    CallInfo* ci = L->ci;
    // Only a Lua activation other than the base one gets the "chunk:line: " prefix. The prefixed
    // message is pushed above the plain one, so the string on top is what the handler and the
    // throw see.
    if (ci != L->base_ci && isLua(ci)) {
        char buff[LUA_IDSIZE];
        const int line = luaG_currentline(L, ci);
        const Proto* p = ci_proto(ci);
        luaO_chunkid(buff, p->source != nullptr ? getstr(p->source) : "?", LUA_IDSIZE);
        luaO_pushfstring(L, "%s:%d: %s", buff, line, msg);
    }
}

// errfunc is stored as a stack offset, 0 meaning none. With a handler, the error value on top is
// replaced by the handler's single result before LUA_ERRRUN is thrown. A handler slot that holds
// no function throws LUA_ERRERR instead.
void luaG_errormsg(lua_State* L) {
    if (L->errfunc != 0) {
        StkId errfunc = restorestack(L, L->errfunc);
        if (!ttisfunction(errfunc)) {
            luaD_throw(L, LUA_ERRERR);
        }
        // The message moves up one slot and the handler goes beneath it, giving the
        // function-then-argument layout that luaD_call expects.
        setobj(L->top, L->top - 1);
        setobj(L->top - 1, errfunc);
        incr_top(L);
        luaD_call(L, L->top - 2, 1);
    }
    luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State* L, const char* fmt, ...) {
    va_list argp;
    va_start(argp, fmt);
    const char* msg = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    addinfo(L, msg);
    luaG_errormsg(L);
}

void luaG_nativeerror(lua_State* L, bool withText) {
    // With withText, the value on top must be a string. The resulting message reads like
    // "main.lua:12: error in `foo': text", with the name taken from level 0 and the position from
    // its caller at level 1.
    const char* text = withText ? getstr(tsvalue(L->top - 1)) : nullptr;
    lua_Debug ar;
    const char* name = nullptr;
    if (lua_getstack(L, 0, &ar) != 0) {
        lua_getinfo(L, "n", &ar);
        name = ar.name;
    }
    if (name == nullptr) {
        name = "?";
    }
    // The caller's position, as luaL_where gives it at level 1.
    const char* where = "";
    if (lua_getstack(L, 1, &ar) != 0) {
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            where = luaO_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
        }
    }
    if (text != nullptr) {
        luaO_pushfstring(L, "%serror in `%s': %s", where, name, text);
    } else {
        luaO_pushfstring(L, "%sunknown error in `%s'", where, name);
    }
    luaG_errormsg(L);
}

// Symbolic execution of a prototype's code up to lastpc: checks every instruction, and tells which
// instruction last set register reg (the final return when none did). Returns 0 for bad code.
#define check(x)                                                                                   \
    if (!(x)) {                                                                                    \
        return 0;                                                                                  \
    }
#define checkreg(pt, reg) check((reg) < (pt)->maxstacksize)
// Passed as reg when only verification is wanted; symbexec then follows no jumps, so every
// instruction is checked.
#define NO_REG MAXARG_A

// The code must be non-empty and must end in OpReturn, so symbexec's default result and its
// look-aheads stay inside the array. The line table must be either full or absent.
static int precheck(const Proto* pt) {
    check(pt->sizecode > 0);
    check(pt->maxstacksize <= MAXSTACK);
    check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
    check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
    check(GET_OPCODE(pt->code[pt->sizecode - 1]) == OpReturn);
    return 1;
}

// A call whose results are left open must be followed by something that takes them all: a call,
// tail call or return with B 0, or an open set-list.
static int checkopenop(const Proto* pt, int pc) {
    const Instruction i = pt->code[pc + 1];
    switch (GET_OPCODE(i)) {
    case OpCall:
    case OpTailCall:
    case OpReturn:
        check(GETARG_B(i) == 0);
        return 1;
    case OpSetListOpen:
        return 1;
    default:
        return 0; // nothing else may follow an open call
    }
}

// An RK operand is either a register below maxstacksize or, from MAXSTACK up, a constant index:
// MAXSTACK+2 names constant 2, which is valid when sizek exceeds 2.
static int checkRK(const Proto* pt, int r) {
    return r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek);
}

// Walks pc 0..lastpc-1 in order. Any failed check returns 0, which callers take as bad code. For a
// real reg, last is updated by each instruction that writes it.
static Instruction symbexec(const Proto* pt, int lastpc, int reg) {
    int last = pt->sizecode - 1; // the final return: a neutral instruction
    check(precheck(pt));
    for (int pc = 0; pc < lastpc; pc++) {
        const Instruction i = pt->code[pc];
        const OpCode op = GET_OPCODE(i);
        const int a = GETARG_A(i);
        int b = 0;
        int c = 0;
        check(op < NUM_OPCODES);
        checkreg(pt, a);
        switch (getOpMode(op)) {
        case iABC:
            b = GETARG_B(i);
            c = GETARG_C(i);
            if (testOpMode(op, OpModeBreg)) {
                checkreg(pt, b);
            } else if (testOpMode(op, OpModeBrk)) {
                check(checkRK(pt, b));
            }
            if (testOpMode(op, OpModeCrk)) {
                check(checkRK(pt, c));
            }
            break;
        case iABx:
            b = GETARG_Bx(i);
            if (testOpMode(op, OpModeK)) {
                check(b < pt->sizek);
            }
            break;
        case iAsBx:
            b = GETARG_sBx(i);
            break;
        }
        if (testOpMode(op, OpModesetA) && a == reg) {
            last = pc;
        }
        // A test instruction decides whether the next one runs, so that next instruction must be a
        // jump.
        if (testOpMode(op, OpModeT)) {
            check(pc + 2 < pt->sizecode);
            check(GET_OPCODE(pt->code[pc + 1]) == OpJump);
        }
        switch (op) {
        case OpLoadBool:
            // With C nonzero, LoadBool skips the next instruction, so one must exist.
            check(c == 0 || pc + 2 < pt->sizecode);
            break;
        case OpLoadNil:
            // LoadNil clears registers a..b, so a=2 and b=5 counts as setting reg 3.
            if (a <= reg && reg <= b) {
                last = pc;
            }
            break;
        case OpGetUpvalue:
        case OpSetUpvalue:
            check(b < pt->nups);
            break;
        case OpGetGlobal:
        case OpSetGlobal:
            check(ttisstring(&pt->k[b]));
            break;
        case OpMethod:
            checkreg(pt, a + 1);
            // Method also writes the object into a+1.
            if (reg == a + 1) {
                last = pc;
            }
            break;
        case OpConcat:
            check(c < MAXSTACK && b < c);
            break;
        case OpIterLoop:
            // An iterator loop writes its results from register a up, so any reg at or above a
            // counts as set.
            checkreg(pt, a + c + 5);
            if (reg >= a) {
                last = pc;
            }
            [[fallthrough]];
        case OpNumForLoop:
            checkreg(pt, a + 2);
            [[fallthrough]];
        case OpIterPrep:
            checkreg(pt, a + 1); // the table moves up one register
            [[fallthrough]];
        case OpJump: {
            const int dest = pc + 1 + b;
            check(0 <= dest && dest < pt->sizecode);
            // Follow a forward jump that does not pass lastpc.
            if (reg != NO_REG && pc < dest && dest <= lastpc) {
                // The loop's pc++ then lands on dest: pc 3 with b 4 gives dest 8, pc becomes 7,
                // then 8.
                pc += b;
            }
            break;
        }
        case OpCall:
        case OpTailCall:
            if (b != 0) {
                checkreg(pt, a + b - 1);
            }
            // C holds the result count plus one, so C 0 becomes LUA_MULTRET, an open result.
            c--;
            if (c == LUA_MULTRET) {
                check(checkopenop(pt, pc));
            } else if (c != 0) {
                checkreg(pt, a + c - 1);
            }
            // A call overwrites its function register and the ones above it with results.
            if (reg >= a) {
                last = pc;
            }
            break;
        case OpReturn:
            // B holds the return count plus one; B 0 returns everything up to the top.
            b--;
            if (b > 0) {
                checkreg(pt, a + b - 1);
            }
            break;
        case OpSetList:
            // The low bits of B give the register offset within one flush block.
            checkreg(pt, a + (b & (LFIELDS_PER_FLUSH - 1)) + 1);
            break;
        case OpClosure: {
            check(b < pt->sizep);
            int nup = pt->p[b]->nups;
            // Each upvalue is described by one following pseudo-instruction, a GetUpvalue or a
            // Copy, and all of them must lie inside the code.
            check(pc + nup < pt->sizecode);
            for (; nup > 0; nup--) {
                const OpCode op1 = GET_OPCODE(pt->code[pc + nup]);
                check(op1 == OpGetUpvalue || op1 == OpCopy);
            }
            break;
        }
        default:
            break;
        }
    }
    // A zero instruction from a failed check is the signal getobjname tests for.
    return pt->code[last];
}

#undef check
#undef checkreg

int luaG_checkcode(const Proto* pt) {
    // Everything before the final return is checked; precheck already covers the return itself.
    return symbexec(pt, pt->sizecode - 1, NO_REG) != 0;
}

static const char* kname(const Proto* p, int c) {
    // Gives "?" for a register operand or a non-string constant.
    if (c >= MAXSTACK && ttisstring(&p->k[c - MAXSTACK])) {
        return getstr(tsvalue(&p->k[c - MAXSTACK]));
    }
    return "?";
}

// What a register of a Lua activation holds at its current instruction: a local, a global, a
// field or a method, with its name; null when nothing useful is known.
static const char* getobjname(CallInfo* ci, int stackpos, const char** name) {
    // Local names come first; they are numbered from 1, hence stackpos+1. Otherwise the
    // instruction that last wrote the register is examined.
    if (!isLua(ci)) {
        return nullptr;
    }
    const Proto* p = ci_proto(ci);
    const int pc = currentpc(ci);
    if (pc < 0) {
        return nullptr;
    }
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    if (*name != nullptr) {
        return "local";
    }
    const Instruction i = symbexec(p, pc, stackpos);
    if (i == 0) {
        return nullptr;
    }
    switch (GET_OPCODE(i)) {
    case OpGetGlobal:
        *name = getstr(tsvalue(&p->k[GETARG_Bx(i)]));
        return "global";
    case OpCopy: {
        const int a = GETARG_A(i);
        const int b = GETARG_B(i);
        // Only a copy from a lower register is traced, so each recursion step moves to a strictly
        // lower register.
        if (b < a) {
            return getobjname(ci, b, name);
        }
        break;
    }
    case OpGetIndex:
        *name = kname(p, GETARG_C(i));
        return "field";
    case OpMethod:
        *name = kname(p, GETARG_C(i));
        return "method";
    default:
        break;
    }
    return nullptr;
}

static bool isinstack(const CallInfo* ci, const TObject* o) {
    return o >= ci->base && o < ci->top;
}

// The operand is named only when it lies in the current activation's registers and getobjname can
// explain it, as in "attempt to call global `foo' (a nil value)". luaG_runerror never returns, so
// the second call runs only when no name was found.
void luaG_typeerror(lua_State* L, const TObject* o, const char* op) {
    const int t = ttype(o);
    const char* tname = (t >= 0 && t <= LUA_TWSTRING) ? luaT_typenames[t] : "no value";
    const char* name = nullptr;
    const char* kind =
        isinstack(L->ci, o) ? getobjname(L->ci, static_cast<int>(o - L->base), &name) : nullptr;
    if (kind != nullptr) {
        luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, tname);
    }
    luaG_runerror(L, "attempt to %s a %s value", op, tname);
}

// Debug interface.

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
    CallInfo* ci;
    // Each Lua activation also uses up its lost tail calls, so level can drop below zero; that
    // means the requested level is one of those tail calls.
    for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
        level--;
        if (isLua(ci)) {
            level -= ci->tailcalls; // tail calls lost beneath this one
        }
    }
    if (level > 0 || ci == L->base_ci) {
        return 0;
    }
    // An i_ci of 0 marks a lost tail call; base_ci is never returned as a level, and lua_getinfo
    // describes this case as "tail".
    ar->i_ci = level < 0 ? 0 : static_cast<int>(ci - L->base_ci);
    return 1;
}

static void funcinfo(lua_Debug* ar, const TObject* func) {
    Closure* cl = clvalue(func);
    if (cl->h.isC) {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->what = "C";
    } else {
        ar->source = cl->l.p->source != nullptr ? getstr(cl->l.p->source) : "=?";
        ar->linedefined = cl->l.p->lineDefined;
        // linedefined 0 marks a main chunk.
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

// A last-resort name: the global table's nodes are scanned for a string key whose value is
// raw-equal to the function. The cost grows with the size of the table.
static const char* travglobals(lua_State* L, const TObject* o) {
    if (!ttistable(gt(L))) {
        return nullptr;
    }
    Table* g = hvalue(gt(L));
    for (int i = sizenode(g) - 1; i >= 0; i--) {
        Node* n = gnode(g, i);
        if (luaO_rawequalObj(o, gval(n)) && ttisstring(gkey(n))) {
            return getstr(tsvalue(gkey(n)));
        }
    }
    return nullptr;
}

static const char* getfuncname(CallInfo* ci, const char** name) {
    // The name comes from the call instruction in the caller, so it is unknown when tail calls sit
    // between them or when the caller is native.
    if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1)) {
        return nullptr; // the caller is native, or lost in a tail call
    }
    ci--;
    const int pc = currentpc(ci);
    if (pc < 0) {
        return nullptr;
    }
    const Instruction i = ci_proto(ci)->code[pc];
    if (GET_OPCODE(i) == OpCall || GET_OPCODE(i) == OpTailCall) {
        return getobjname(ci, GETARG_A(i), name);
    }
    return nullptr;
}

static void info_tailcall(lua_State* L, lua_Debug* ar) {
    ar->name = ar->namewhat = "";
    ar->what = "tail";
    ar->linedefined = ar->currentline = -1;
    ar->source = "=(tail call)";
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
    ar->nups = 0;
    // The top slot becomes nil, so an 'f' request yields nil for a tail call once lua_getinfo
    // advances the top.
    setnilvalue(L->top);
}

// Each letter fills its group of fields. An unknown letter makes the status 0, but the remaining
// letters are still handled. ci is null for the '>' form, so no line or call-site name is
// available there.
static int getinfo(lua_State* L, const char* what, lua_Debug* ar, const TObject* f, CallInfo* ci) {
    int status = 1;
    for (; *what; what++) {
        switch (*what) {
        case 'S':
            funcinfo(ar, f);
            break;
        case 'l':
            ar->currentline = (ci != nullptr) ? luaG_currentline(L, ci) : -1;
            break;
        case 'u':
            ar->nups = clvalue(f)->h.nupvalues;
            break;
        case 'n':
            ar->namewhat = (ci != nullptr) ? getfuncname(ci, &ar->name) : nullptr;
            if (ar->namewhat == nullptr) {
                ar->name = travglobals(L, f);
                ar->namewhat = ar->name != nullptr ? "global" : "";
            }
            break;
        case 'f':
            setobj(L->top, f);
            break;
        default:
            status = 0; // invalid option
        }
    }
    return status;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
    int status = 1;
    // The '>' form describes the function on top of the stack and pops it; otherwise ar must come
    // from lua_getstack.
    if (*what == '>') {
        StkId f = L->top - 1;
        if (!ttisfunction(f)) {
            luaG_runerror(L, "value for `lua_getinfo' is not a function");
        }
        const TObject func = *f;
        L->top--; // the function is popped; its copy keeps it reachable while we look
        status = getinfo(L, what + 1, ar, &func, nullptr);
    } else if (ar->i_ci != 0) {
        CallInfo* ci = L->base_ci + ar->i_ci;
        status = getinfo(L, what, ar, ci->base - 1, ci);
    } else {
        info_tailcall(L, ar);
    }
    // 'f' wrote into the slot at the top, and only this increment makes that value part of the
    // stack.
    if (std::strchr(what, 'f') != nullptr) {
        incr_top(L);
    }
    return status;
}

void luaG_concaterror(lua_State* L, StkId p1, StkId p2) {
    // The first operand is blamed unless it is a string, in which case the second is.
    if (ttisstring(p1)) {
        p1 = p2;
    }
    luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
    TObject temp;
    // The first operand is blamed when it cannot be turned into a number; otherwise the second is.
    if (luaV_tonumber(p1, &temp) == nullptr) {
        p2 = p1; // first operand is wrong
    }
    luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
    const char* t1 = luaT_typenames[ttype(p1)];
    const char* t2 = luaT_typenames[ttype(p2)];
    // Matching third letters of the type names choose the single-type message, as in "attempt to
    // compare two table values".
    if (t1[2] == t2[2]) {
        luaG_runerror(L, "attempt to compare two %s values", t1);
    } else {
        luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
    }
}
