/*
 * Builds, for each prototype, a second instruction array beside p->code in which many instructions
 * get a specialised opcode and operands already scaled to byte offsets. TranslateBounds checks
 * each operand against the prototype's frame size, constant count and code length. Specialise and
 * BinaryForm pick a form only when every operand passes those checks; any other instruction keeps
 * its general opcode. Each entry also keeps the original instruction in raw.
 */
#include "engine/script/lua/luavcode.h"

#include "engine/script/lua/luamem.h"

namespace {

// What one prototype allows its instructions to name.
struct TranslateBounds {
    const Proto* p;

    bool Reg(int r) const { return r < p->maxstacksize; }
    bool Const(int k) const { return k < p->sizek; }
    // The target is counted from the instruction after pc: pc 5 with offset -3 gives 3, which must
    // lie in [0, sizecode).
    bool Target(int pc, int offset) const {
        const int to = pc + 1 + offset;
        return to >= 0 && to < p->sizecode;
    }
    // Register or constant operand of the given kind.
    bool IsReg(int rk) const { return rk < MAXSTACK && Reg(rk); }
    bool IsNum(int rk) const {
        return rk >= MAXSTACK && Const(rk - MAXSTACK) && ttisnumber(&p->k[rk - MAXSTACK]);
    }
    bool IsStr(int rk) const {
        return rk >= MAXSTACK && Const(rk - MAXSTACK) && ttisstring(&p->k[rk - MAXSTACK]);
    }
};

// Register 2 becomes 2 * sizeof(TObject), a byte offset into the frame.
constexpr int32_t RegOff(int r) {
    return r * static_cast<int32_t>(sizeof(TObject));
}

// Constant operand MAXSTACK + 3 becomes 3 * sizeof(TObject), a byte offset into p->k.
constexpr int32_t ConstOff(int rk) {
    return (rk - MAXSTACK) * static_cast<int32_t>(sizeof(TObject));
}

// The forms of a binary number operation, in the order RR, RN, NR from first, and for an operation
// that may store into its first operand, AR and AN after them.
bool BinaryForm(const TranslateBounds& t, Instruction i, int first, bool accumulates, VInstr* v) {
    const int b = GETARG_B(i);
    const int c = GETARG_C(i);
    if (accumulates && b == GETARG_A(i) && (t.IsReg(c) || t.IsNum(c))) {
        v->op = static_cast<uint8_t>(first + (t.IsReg(c) ? 3 : 4));
        v->b = RegOff(b);
        v->c = t.IsReg(c) ? RegOff(c) : ConstOff(c);
    } else if (t.IsReg(b) && t.IsReg(c)) {
        v->op = static_cast<uint8_t>(first);
        v->b = RegOff(b);
        v->c = RegOff(c);
    } else if (t.IsReg(b) && t.IsNum(c)) {
        v->op = static_cast<uint8_t>(first + 1);
        v->b = RegOff(b);
        v->c = ConstOff(c);
    } else if (t.IsNum(b) && t.IsReg(c)) {
        v->op = static_cast<uint8_t>(first + 2);
        v->b = ConstOff(b);
        v->c = RegOff(c);
    } else {
        return false;
    }
    return true;
}

// The special form of the instruction at pc, or false to keep the general one.
bool Specialise(const TranslateBounds& t, int pc, Instruction i, VInstr* v) {
    const int a = GETARG_A(i);
    const bool regA = t.Reg(a);
    v->a = static_cast<uint16_t>(RegOff(a));
    switch (GET_OPCODE(i)) {
    case OpCopy:
        if (!regA || !t.Reg(GETARG_B(i))) {
            return false;
        }
        v->op = VMove;
        v->b = RegOff(GETARG_B(i));
        return true;
    case OpLoadConst:
        // Bx is a plain constant index, so MAXSTACK is added to reuse the RK-based checks and
        // offsets.
        if (!regA || !t.Const(GETARG_Bx(i))) {
            return false;
        }
        v->op = VLoadK;
        v->b = ConstOff(GETARG_Bx(i) + MAXSTACK);
        return true;
    case OpGetGlobal:
        if (!regA || !t.IsStr(GETARG_Bx(i) + MAXSTACK)) {
            return false;
        }
        v->op = VGetGlobalS;
        v->b = ConstOff(GETARG_Bx(i) + MAXSTACK);
        return true;
    case OpGetIndex:
        if (!regA || !t.Reg(GETARG_B(i))) {
            return false;
        }
        // String-keyed forms store their two offsets in the 16-bit pair bk instead of b and c.
        if (t.IsStr(GETARG_C(i))) {
            v->op = VGetIndexS;
            v->bk[0] = static_cast<uint16_t>(RegOff(GETARG_B(i)));
            v->bk[1] = static_cast<uint16_t>(ConstOff(GETARG_C(i)));
        } else if (t.IsReg(GETARG_C(i))) {
            v->op = VGetIndexR;
            v->b = RegOff(GETARG_B(i));
            v->c = RegOff(GETARG_C(i));
        } else {
            return false;
        }
        return true;
    case OpSetIndex:
        if (!regA) {
            return false;
        }
        // A holds the table register, B the key and C the stored value; a string key pairs only
        // with a register or number value.
        if (t.IsStr(GETARG_B(i)) && (t.IsReg(GETARG_C(i)) || t.IsNum(GETARG_C(i)))) {
            v->op = t.IsReg(GETARG_C(i)) ? VSetIndexSR : VSetIndexSN;
            v->bk[0] = static_cast<uint16_t>(ConstOff(GETARG_B(i)));
            v->bk[1] = static_cast<uint16_t>(t.IsReg(GETARG_C(i)) ? RegOff(GETARG_C(i))
                                                                  : ConstOff(GETARG_C(i)));
        } else if (t.IsReg(GETARG_B(i)) && t.IsReg(GETARG_C(i))) {
            v->op = VSetIndexRR;
            v->b = RegOff(GETARG_B(i));
            v->c = RegOff(GETARG_C(i));
        } else {
            return false;
        }
        return true;
    case OpAdd:
        return regA && BinaryForm(t, i, VAddRR, true, v);
    case OpSub:
        return regA && BinaryForm(t, i, VSubRR, true, v);
    case OpMul:
        return regA && BinaryForm(t, i, VMulRR, true, v);
    case OpDiv:
        return regA && BinaryForm(t, i, VDivRR, true, v);
    case OpLess:
    case OpLessEqual:
        // A is the outcome that takes the jump, which must follow.
        if (pc + 1 >= t.p->sizecode || GET_OPCODE(t.p->code[pc + 1]) != OpJump ||
            !t.Target(pc + 1, GETARG_sBx(t.p->code[pc + 1]))) {
            return false;
        }
        if (GET_OPCODE(i) == OpLess) {
            return BinaryForm(t, i, a != 0 ? VLessRR : VNotLessRR, false, v);
        }
        return BinaryForm(t, i, a != 0 ? VLessEqualRR : VNotLessEqualRR, false, v);
    case OpJump:
        if (!t.Target(pc, GETARG_sBx(i))) {
            return false;
        }
        v->op = VJump;
        // The offset is scaled by the size of a translated entry, so it moves in whole entries: -3
        // becomes -3 * sizeof(VInstr).
        v->c = GETARG_sBx(i) * static_cast<int32_t>(sizeof(VInstr));
        return true;
    case OpNumForLoop:
        // Register a + 2 must also lie in the frame, not only a.
        if (a + 2 >= t.p->maxstacksize || !t.Target(pc, GETARG_sBx(i))) {
            return false;
        }
        v->op = VNumForLoop;
        v->c = GETARG_sBx(i) * static_cast<int32_t>(sizeof(VInstr));
        return true;
    case OpCall:
        if (!regA) {
            return false;
        }
        v->op = VCall;
        v->b = RegOff(GETARG_B(i));
        v->c = GETARG_C(i);
        return true;
    case OpReturn:
        // A B of 0 stays general; a B of 2 gets the VReturn1 form.
        if (!regA || GETARG_B(i) == 0) {
            return false;
        }
        v->op = GETARG_B(i) == 2 ? VReturn1 : VReturn;
        v->b = GETARG_B(i);
        return true;
    default:
        return false;
    }
}

} // namespace

void luaV_translate(lua_State* L, Proto* p) {
    // Entries map one to one onto p->code, so pc indexes both arrays and jump offsets keep their
    // meaning.
    VInstr* code = luaM_newvector<VInstr>(L, static_cast<size_t>(p->sizecode));
    const TranslateBounds bounds{p};
    for (int pc = 0; pc < p->sizecode; pc++) {
        const Instruction i = p->code[pc];
        VInstr v{};
        v.raw = i;
        if (!Specialise(bounds, pc, i, &v)) {
            // The reset discards fields a failed Specialise had already written, such as a.
            v = VInstr{};
            v.raw = i;
            // Opcodes past the last keep the number that the general loop reports as bad.
            v.op =
                static_cast<uint8_t>(GET_OPCODE(i) < NUM_OPCODES ? static_cast<int>(GET_OPCODE(i))
                                                                 : static_cast<int>(NUM_VOPS));
        }
        code[pc] = v;
    }
    p->vcode = code;
}
