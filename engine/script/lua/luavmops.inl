// The handlers of the general forms, shared by the loop on the instruction words and the loop on
// their translation. The including loop defines vmcase (which also loads the word i), vmdispatch,
// SAVEPC, RESTOREPC, LOADCL, LOADCONSTS, KBIAS and newframe; rawword reads the word at pc of either
// kind.
vmcase(OpCopy) {
    setobj(RA(i), RB(i));
    vmdispatch();
}
vmcase(OpLoadConst) {
    setobj(RA(i), KBx(i));
    vmdispatch();
}
vmcase(OpLoadBool) {
    setbvalue(RA(i), GETARG_B(i) != 0);
    if (GETARG_C(i)) {
        pc++;
    }
    vmdispatch();
}
vmcase(OpLoadNil) {
    ra = RA(i);
    for (StkId rb = RB(i); rb >= ra; rb--) {
        setnilvalue(rb);
    }
    vmdispatch();
}
vmcase(OpGetUpvalue) {
    setobj(RA(i), cl->upvals[GETARG_B(i)]->v);
    vmdispatch();
}
vmcase(OpGetGlobal) {
    const TObject* rb = KBx(i);
    ra = RA(i);
    const TObject* v = !ttistable(&cl->g) ? &luaO_nilobject
                       : ttisstring(rb)   ? luaH_getstr(hvalue(&cl->g), tsvalue(rb))
                                          : luaH_get(hvalue(&cl->g), rb);
    if (!ttisnil(v)) {
        setobj(ra, v);
    } else {
        Protect(luaV_gettable(L, &cl->g, rb, ra));
    }
    vmdispatch();
}
vmcase(OpGetIndex) {
    StkId rb = RB(i);
    const TObject* rc = RKC(i);
    ra = RA(i);
    if (ttistable(rb)) {
        Table* h = hvalue(rb);
        const TObject* v = rawget(h, rc);
        if (!ttisnil(v)) {
            setobj(ra, v);
            vmdispatch();
        }
    }
    Protect(luaV_gettable(L, rb, rc, ra));
    vmdispatch();
}
vmcase(OpSetGlobal) {
    const TObject* rb = KBx(i);
    ra = RA(i);
    TObject* slot = ttistable(&cl->g) ? const_cast<TObject*>(rawget(hvalue(&cl->g), rb))
                                      : const_cast<TObject*>(&luaO_nilobject);
    if (!ttisnil(slot)) {
        hvalue(&cl->g)->flags = 0;
        setobj(slot, ra);
    } else {
        Protect(luaV_settable(L, &cl->g, rb, ra));
    }
    vmdispatch();
}
vmcase(OpSetUpvalue) {
    setobj(cl->upvals[GETARG_B(i)]->v, RA(i));
    vmdispatch();
}
vmcase(OpSetIndex) {
    ra = RA(i);
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttistable(ra)) {
        Table* h = hvalue(ra);
        TObject* slot = const_cast<TObject*>(rawget(h, rb));
        if (!ttisnil(slot)) {
            h->flags = 0;
            setobj(slot, rc);
            vmdispatch();
        }
    }
    Protect(luaV_settable(L, ra, rb, rc));
    vmdispatch();
}
vmcase(OpNewTable) {
    SAVEPC();
    Table* t = luaH_new(L, fb2int(GETARG_B(i)), GETARG_C(i));
    sethvalue(RA(i), t);
    luaC_checkGC(L);
    base = L->base;
    vmdispatch();
}
vmcase(OpMethod) {
    StkId rb = RB(i);
    const TObject* rc = RKC(i);
    ra = RA(i);
    setobj(ra + 1, rb);
    if (ttistable(rb)) {
        const TObject* v = rawget(hvalue(rb), rc);
        if (!ttisnil(v)) {
            setobj(ra, v);
            vmdispatch();
        }
    }
    Protect(luaV_gettable(L, ra + 1, rc, ra));
    vmdispatch();
}
vmcase(OpAdd) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        setnvalue(RA(i), nvalue(rb) + nvalue(rc));
    } else {
        Protect(Arith(L, RA(i), rb, rc, TM_ADD));
    }
    vmdispatch();
}
vmcase(OpSub) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        setnvalue(RA(i), nvalue(rb) - nvalue(rc));
    } else {
        Protect(Arith(L, RA(i), rb, rc, TM_SUB));
    }
    vmdispatch();
}
vmcase(OpMul) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        setnvalue(RA(i), nvalue(rb) * nvalue(rc));
    } else {
        Protect(Arith(L, RA(i), rb, rc, TM_MUL));
    }
    vmdispatch();
}
vmcase(OpDiv) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        setnvalue(RA(i), nvalue(rb) / nvalue(rc));
    } else {
        Protect(Arith(L, RA(i), rb, rc, TM_DIV));
    }
    vmdispatch();
}
#define BITOP(expr)                                                                                \
    {                                                                                              \
        const TObject* rb = RKB(i);                                                                \
        const TObject* rc = RKC(i);                                                                \
        if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {                                         \
            const uint32_t x = LuaNumberLow32(nvalue(rb));                                         \
            const uint32_t y = LuaNumberLow32(nvalue(rc));                                         \
            setnvalue(RA(i), bitresult(expr));                                                     \
        } else {                                                                                   \
            SAVEPC();                                                                              \
            luaG_aritherror(L, rb, rc);                                                            \
        }                                                                                          \
        vmdispatch();                                                                              \
    }
vmcase(OpBitAnd) BITOP(x& y) vmcase(OpBitOr) BITOP(x | y) vmcase(OpShiftLeft) BITOP(x << (y & 31))
    vmcase(OpShiftRight) BITOP(x >> (y & 31)) vmcase(OpCaret) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        const uint32_t x = LuaNumberLow32(nvalue(rb));
        const uint32_t y = LuaNumberLow32(nvalue(rc));
        setnvalue(RA(i), bitresult(x ^ y));
    } else {
        Protect(Arith(L, RA(i), rb, rc, TM_POW));
    }
    vmdispatch();
}
#undef BITOP
vmcase(OpNegate) {
    const TObject* rb = RB(i);
    TObject temp;
    const TObject* n = luaV_tonumber(rb, &temp);
    if (n != nullptr) {
        setnvalue(RA(i), -nvalue(n));
    } else {
        setnilvalue(&temp);
        SAVEPC();
        if (!call_binTM(L, rb, &temp, RA(i), TM_UNM)) {
            luaG_aritherror(L, RB(i), &temp);
        }
        base = L->base;
    }
    vmdispatch();
}
vmcase(OpNot) {
    const int res = l_isfalse(RB(i));
    setbvalue(RA(i), res);
    vmdispatch();
}
vmcase(OpConcat) {
    const int b = GETARG_B(i);
    const int c = GETARG_C(i);
    Protect(luaV_concat(L, c - b + 1, c));
    setobj(RA(i), base + b);
    luaC_checkGC(L);
    base = L->base;
    vmdispatch();
}
vmcase(OpJump) {
    DOJUMP(pc, i);
    vmdispatch();
}
vmcase(OpEqual) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    int res;
    if (ttype(rb) != ttype(rc)) {
        res = 0;
    } else if (ttisnumber(rb)) {
        res = nvalue(rb) == nvalue(rc);
    } else {
        Protect(res = luaV_equalval(L, rb, rc));
    }
    if (res != GETARG_A(i)) {
        pc++;
    } else {
        DOJUMP(pc, rawword(pc));
        pc++;
    }
    vmdispatch();
}
vmcase(OpLess) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    int res;
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        res = nvalue(rb) < nvalue(rc);
    } else {
        Protect(res = luaV_lessthan(L, rb, rc));
    }
    if (res != GETARG_A(i)) {
        pc++;
    } else {
        DOJUMP(pc, rawword(pc));
        pc++;
    }
    vmdispatch();
}
vmcase(OpLessEqual) {
    const TObject* rb = RKB(i);
    const TObject* rc = RKC(i);
    int res;
    if (ttisnumber(rb) && ttisnumber(rc)) [[likely]] {
        res = nvalue(rb) <= nvalue(rc);
    } else {
        Protect(res = luaV_lessequal(L, rb, rc));
    }
    if (res != GETARG_A(i)) {
        pc++;
    } else {
        DOJUMP(pc, rawword(pc));
        pc++;
    }
    vmdispatch();
}
vmcase(OpTestSet) {
    const TObject* rb = RB(i);
    if (static_cast<int>(l_isfalse(rb)) == GETARG_C(i)) {
        pc++;
    } else {
        setobj(RA(i), rb);
        DOJUMP(pc, rawword(pc));
        pc++;
    }
    vmdispatch();
}
vmcase(OpCall) {
    ra = RA(i);
    const int b = GETARG_B(i);
    const int nresults = GETARG_C(i) - 1;
    if (b != 0) {
        L->top = ra + b; // else the previous instruction set the top
    }
    SAVEPC();
    if (ttisfunction(ra) && !clvalue(ra)->h.isC) {
        // The common case inline: a Lua function with fixed parameters and room on both stacks.
        Proto* p = clvalue(ra)->l.p;
        if (!p->is_vararg && L->ci + 1 != L->end_ci && L->stack_last - L->top > p->maxstacksize)
            [[likely]] {
            CallInfo* ci = L->ci;
            ci->state = CI_SAVEDPC | CI_CALLING;
            L->ci = ++ci;
            StkId nbase = ra + 1;
            L->base = ci->base = nbase;
            ci->top = nbase + p->maxstacksize;
            ci->savedpc = p->code;
            ci->tailcalls = 0;
            ci->state = CI_SAVEDPC; // newframe asks how the frame keeps its position
            StkId t = L->top;
            if (t > nbase + p->numparams) {
                t = nbase + p->numparams; // extra arguments are dropped
            }
            while (t < ci->top) {
                setnilvalue(t++);
            }
            L->top = ci->top;
            goto newframe;
        }
    }
    StkId firstResult = luaD_precall(L, ra);
    if (firstResult != nullptr) {
        // A native function ran to completion.
        luaD_poscall(L, nresults, firstResult);
        if (nresults >= 0) {
            L->top = L->ci->top;
        }
        base = L->base;
        vmdispatch();
    }
    if (L->ci->state & CI_C) {
        // A native function yielded: the resume completes this instruction.
        (L->ci - 1)->state = CI_SAVEDPC;
        return nullptr;
    }
    (L->ci - 1)->state = CI_SAVEDPC | CI_CALLING;
    goto newframe;
}
vmcase(OpTailCall) {
    ra = RA(i);
    const int b = GETARG_B(i);
    if (b != 0) {
        L->top = ra + b;
    }
    SAVEPC();
    StkId firstResult = luaD_precall(L, ra);
    if (firstResult != nullptr) {
        luaD_poscall(L, LUA_MULTRET, firstResult);
        base = L->base;
        vmdispatch(); // the return that follows hands the results on
    }
    if (L->ci->state & CI_C) {
        (L->ci - 1)->state = CI_SAVEDPC;
        return nullptr;
    }
    // Put the callee's frame in place of this one.
    CallInfo* ci = L->ci - 1;
    base = ci->base;
    if (L->openupval != nullptr) {
        luaF_close(L, base);
    }
    StkId func = L->base - 1;
    int aux = 0;
    for (; func + aux < L->top; aux++) {
        setobj(base - 1 + aux, func + aux);
    }
    ci->top = L->top = base - 1 + aux;
    ci->savedpc = L->ci->savedpc;
    ci->tailcalls++;
    ci->state = CI_SAVEDPC;
    L->ci = ci;
    L->base = ci->base;
    goto newframe;
}
vmcase(OpReturn) {
    ra = RA(i);
    const int b = GETARG_B(i);
    if (b != 0) {
        L->top = ra + b - 1;
    }
    if (L->openupval != nullptr) {
        luaF_close(L, base);
    }
    L->ci->state = CI_SAVEDPC;
    SAVEPC();
    CallInfo* ci = L->ci - 1;
    if (!(ci->state & CI_CALLING)) {
        return ra; // the caller is native or another activation of this loop
    }
    const Instruction ci_i = *(luaV_savedpc(ci) - 1);
    if (GET_OPCODE(ci_i) == OpIterLoop) {
        luaD_poscall(L, GETARG_C(ci_i) + 1, ra);
        L->top = L->ci->top;
        L->ci->state = CI_HASFRAME;
        base = L->base;
        LOADCL();
        RESTOREPC();
        LOADCONSTS();
        pc = finishiter(base + GETARG_A(ci_i), ci_i, pc);
        vmdispatch();
    }
    int wanted = GETARG_C(ci_i) - 1;
    if (L->hookmask & LUA_MASKRET) {
        luaD_poscall(L, wanted, ra);
        if (wanted >= 0) {
            L->top = L->ci->top;
        }
        goto newframe;
    }
    popframe(L, ra, L->top, wanted);
    goto newframe;
}
vmcase(OpNumForLoop) {
    ra = RA(i);
    if (ttisnumber(ra) && ttisnumber(ra + 1) && ttisnumber(ra + 2)) [[likely]] {
        const lua_Number step = nvalue(ra + 2);
        const lua_Number idx = nvalue(ra) + step;
        const lua_Number limit = nvalue(ra + 1);
        if (step > 0) {
            if (idx <= limit) {
                DOJUMP(pc, i);
                ra->value.n = idx; // already a number
            }
        } else if (idx >= limit) {
            DOJUMP(pc, i);
            ra->value.n = idx;
        }
        vmdispatch();
    }
    SAVEPC();
    TObject temp;
    const TObject* n;
    if (!ttisnumber(ra)) {
        luaG_runerror(L, "`for' initial value must be a number");
    }
    if ((n = luaV_tonumber(ra + 1, &temp)) == nullptr) {
        luaG_runerror(L, "`for' limit must be a number");
    }
    setobj(ra + 1, n);
    if ((n = luaV_tonumber(ra + 2, &temp)) == nullptr) {
        luaG_runerror(L, "`for' step must be a number");
    }
    setobj(ra + 2, n);
    const lua_Number step = nvalue(ra + 2);
    const lua_Number idx = nvalue(ra) + step;
    const lua_Number limit = nvalue(ra + 1);
    if (step > 0 ? idx <= limit : idx >= limit) {
        pc += GETARG_sBx(i);
        setnvalue(ra, idx);
    }
    vmdispatch();
}
vmcase(OpIterLoop) {
    ra = RA(i);
    const int nvar = GETARG_C(i) + 1;
    StkId cb = ra + nvar + 2;
    setobj(cb, ra);
    setobj(cb + 1, ra + 1);
    setobj(cb + 2, ra + 2);
    L->top = cb + 3;
    SAVEPC();
    // A native iterator runs below a native-level boundary, so it cannot yield.
    L->nCcalls++;
    StkId firstResult = luaD_precall(L, cb);
    L->nCcalls--;
    if (firstResult == nullptr) {
        (L->ci - 1)->state = CI_SAVEDPC | CI_CALLING;
        goto newframe;
    }
    luaD_poscall(L, nvar, firstResult);
    L->top = L->ci->top;
    base = L->base;
    pc = finishiter(RA(i), i, pc);
    vmdispatch();
}
vmcase(OpIterPrep) {
    ra = RA(i);
    if (ttistable(ra)) {
        setobj(ra + 1, ra);
        SAVEPC();
        TString* name = luaS_new(L, "next");
        setobj(RA(i), luaH_getstr(hvalue(gt(L)), name));
    }
    pc += GETARG_sBx(i);
    vmdispatch();
}
vmcase(OpSetList) vmcase(OpSetListOpen) {
    ra = RA(i);
    SAVEPC();
    if (!ttistable(ra)) {
        luaG_typeerror(L, ra, "index");
    }
    Table* h = hvalue(ra);
    int bc = GETARG_Bx(i);
    int n;
    if (GET_OPCODE(i) == OpSetList) {
        n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
    } else {
        n = static_cast<int>(L->top - ra - 1);
        L->top = L->ci->top;
    }
    bc &= ~(LFIELDS_PER_FLUSH - 1);
    for (; n > 0; n--) {
        setobj(luaH_setnum(L, h, bc + n), ra + n);
    }
    vmdispatch();
}
vmcase(OpCloseUpvalues) {
    luaF_close(L, RA(i));
    vmdispatch();
}
vmcase(OpClosure) {
    SAVEPC();
    Proto* p = cl->p->p[GETARG_Bx(i)];
    const int nup = p->nups;
    Closure* ncl = luaF_newLclosure(L, nup, &cl->g);
    ncl->l.p = p;
    setclvalue(RA(i), ncl); // reachable before any upvalue is made
    for (int j = 0; j < nup; j++, pc++) {
        if (GET_OPCODE(rawword(pc)) == OpGetUpvalue) {
            ncl->l.upvals[j] = cl->upvals[GETARG_B(rawword(pc))];
        } else {
            ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(rawword(pc)));
        }
    }
    SAVEPC();
    luaC_checkGC(L);
    base = L->base;
    vmdispatch();
}
vmcase(bad) SAVEPC();
luaG_runerror(L, "bad opcode %d", static_cast<int>(GET_OPCODE(i)));
