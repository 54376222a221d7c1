// The translated form of a prototype's code, which the instruction loop runs: one record per
// instruction word, at the same index, with the operands decoded into byte offsets and the common
// operand kinds given forms of their own. Made once per prototype, owned by it and freed with it;
// the instruction words stay the stored and debug form.
#pragma once

#include "engine/script/lua/luaobject.h"
#include "engine/script/lua/luaopcodes.h"

// Forms beyond the opcodes: an opcode number itself is the general form, which decodes the word.
// R: a register, N: a constant that is a number, S: a constant that is an 8-bit string.
enum VOp {
    VMove = NUM_OPCODES, // R(A) := R(B)
    VLoadK,              // R(A) := K(B)
    VGetGlobalS,         // R(A) := globals[K(B)]; C is the node cache
    VGetIndexS,          // R(A) := R(B)[K(C)], B and C in bk, the node cache in C
    VGetIndexR,          // R(A) := R(B)[R(C)]
    VSetIndexSR,         // R(A)[K(B)] := R(C), B and C in bk, the node cache in C
    VSetIndexSN,         // R(A)[K(B)] := K(C), likewise
    VSetIndexRR,         // R(A)[R(B)] := R(C)
    // A number operation: RR, RN and NR by its operands, AR and AN when B is A itself, whose
    // type then needs no store.
    VAddRR,
    VAddRN,
    VAddNR,
    VAddAR,
    VAddAN,
    VSubRR,
    VSubRN,
    VSubNR,
    VSubAR,
    VSubAN,
    VMulRR,
    VMulRN,
    VMulNR,
    VMulAR,
    VMulAN,
    VDivRR,
    VDivRN,
    VDivNR,
    VDivAR,
    VDivAN,
    // A comparison and the jump that follows it, taken when the comparison holds (VLess,
    // VLessEqual) or when it fails (VNotLess, VNotLessEqual).
    VLessRR,
    VLessRN,
    VLessNR,
    VLessEqualRR,
    VLessEqualRN,
    VLessEqualNR,
    VNotLessRR,
    VNotLessRN,
    VNotLessNR,
    VNotLessEqualRR,
    VNotLessEqualRN,
    VNotLessEqualNR,
    VJump,       // pc += sBx
    VNumForLoop, // the loop step; C is the jump back
    VCall, // B: bytes from A to the top of the arguments (0: up to the top), C results + 1 (0: all)
    VReturn,  // B results + 1
    VReturn1, // one result
    NUM_VOPS
};

// 16 bytes: a record is found from its word's index with a shift.
struct VInstr {
    uint8_t op; // a VOp or an OpCode
    // The forms with a node cache: log2 of the node count of the hash part the cached node was
    // found in. The node is within any hash part of that size.
    uint8_t nodelsize;
    uint16_t a; // byte offset of register A from the base
    union {
        int32_t b; // byte offset into the registers or the constants, or a count
        // The forms with a string-constant key and a node cache: the two operands B and C as
        // byte offsets, which fit 16 bits when they name registers or the first 256 constants.
        uint16_t bk[2];
    };
    union {
        int32_t c; // likewise, or a jump in bytes from the next record
        // The byte offset of the node where the key was last found from the start of the hash
        // part. Only a hint, rewritten as the code runs: it is used on a hash part of the size
        // it was found in, and only if the node holds the key.
        uint32_t node;
    };
    Instruction raw; // the instruction word, which the general forms decode
};
static_assert(sizeof(VInstr) == 16, "translated instructions are 16 bytes");

// Makes p->vcode from p->code. Any instruction whose operands do not fit the checks of its special
// form (registers within the frame, constants and jump targets within the prototype) keeps the
// general form, so code that no checker saw runs as its words say.
void luaV_translate(lua_State* L, Proto* p);
