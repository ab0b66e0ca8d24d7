// The plain loop's pre-decoded form of a checked buffer: one op per
// instruction, or one op for a few instructions that commonly run together
// (a local updated by a constant, a local compared with a constant and a
// branch, a run of instructions that only the handlers take), with operands
// resolved once: slots, constants, argument numbers, script indices, branch
// targets as op numbers.
//
// Invariant: every op covers the instructions from `pc` up to `next`; only
// its first instruction may be a branch target, and a call of a script ends
// its op, so a run entering at a target or a return point finds an op there
// (where none starts, the loop runs single instructions until one does). An
// op does its work only when every operand has the kind it was made for;
// otherwise it changes nothing and the instructions it covers run through
// their handlers, so error texts, quirks and type rules stay the handlers'.
#pragma once

#include <cstdint>

struct VMFrame;
struct VMLevelPlans;

enum VMFastKind : uint16_t {
    FK_CLASSIC,      // the handlers run the instructions
    FK_END,          // past the last instruction
    FK_PUSH_D,       // push a Double constant
    FK_PUSH_I,       // push an Int constant
    FK_PUSH_LOCAL,   // push.l.v slot a; push.v of it when op is 1
    FK_POP_LOCAL,    // pop.v.v into local slot a
    FK_POP_LOCAL_NUMBER,  // pop.v.d or pop.v.i (t2) into local slot a
    FK_PUSH_ELEMENT, // push.v local slot a [index on the stack]
    FK_POP_ELEMENT,  // pop.v.v local slot a [index on the stack]
    FK_ARITH_DV,     // add, sub or mul (op) of a value and a Double
    FK_ARITH_IV,     // ... of a value and an Int
    FK_ARITH_VV,     // ... of two values
    FK_SET,          // set kind `op` of entries of types t1 (right) and t2 (left)
    FK_SET_BRANCH,   // set, then bt (a = 1) or bf (a = 0)
    FK_B,
    FK_BT,
    FK_BF,
    FK_CONV_VI,      // conv of a value to Int
    FK_CONV_IV,      // conv of an Int to a value
    FK_LOCAL_ARITH_K,  // local b = local a op constant
    FK_LOCAL_SET_K_BRANCH,  // local a compared (kind op) with a constant, then bt (b = 1) or bf (b = 0)
    FK_PUSH_ARGUMENT,  // push.b of argument0 to argument15 (a): the running call's VM_Args[a]
    FK_LOCAL_ADD_K_SELF,  // local a += constant (sub as the negated constant), a real without flags
    FK_ARG_ARITH_K,  // push argument a op constant as a value
    FK_ARG_SET_K_BRANCH,  // argument a compared (kind op) with a constant, then bt (b = 1) or bf (b = 0)
    FK_LOCALS_ARITH, // push local a op local b (add, sub or mul) as a value
    FK_CALL_SCRIPT,  // call.i of script c with d arguments (the call at offset e)
    FK_RET_V,        // ret.v of a nested call that leaves nothing else on its level
    FK_LOCAL_STEP_BRANCH,  // local a += constant, then compared (kind op) with k2 and bt (b = 1) or bf (b = 0)
    FK_PUSH_ELEMENT_AT,  // push.v local slot c [the index from locals: int(a) (t1 = 1) or int(a + b) (t1 = 2)]
    FK_POP_ELEMENT_AT,   // pop.v.v local slot c [the same index]; k.i: the pop's offset
    FK_ARITH_POP_LOCAL,  // add, sub or mul (op) of two values, popped into local slot b
    FK_STORE_ELEMENT_AT,  // push.l.v slot d, then FK_POP_ELEMENT_AT
    FK_LOCAL_ARITH_ELEMENT,  // local e = local d op (add, sub or mul) the element of FK_PUSH_ELEMENT_AT
    FK_RET_ARGUMENT, // FK_PUSH_ARGUMENT, then FK_RET_V (at offset k.i)
    FK_RET_ARITH,    // FK_ARITH_VV, then FK_RET_V (at offset k.i)
    FK_ARG_ARITH_K_CALL,  // FK_ARG_ARITH_K, then FK_CALL_SCRIPT of one argument
    FK_PUSH_SELF,    // push.v of the running self's variable slot a
    FK_POP_SELF,     // pop.v.v into the running self's variable slot a
    FK_PUSH_BUILTIN, // push.v builtin variable a of the running self (id c of the word's target); e: its float field or -1
    FK_POP_BUILTIN,  // pop.v.v into builtin variable a of the running self
    FK_PUSH_OF_ID,   // push.v variable slot a of the instance id on the stack
    FK_PUSH_LOCAL_OF_ID,  // push.l.v local b, conv.v.i, then FK_PUSH_OF_ID
    FK_LOCAL_OF_ID,  // FK_PUSH_LOCAL_OF_ID, then pop.v.v into local c
    FK_PUSH_GLOBAL_ELEMENT,  // push.v the global variable slot a [index on the stack]
    FK_PUSH_GLOBAL_ELEMENT_AT,  // FK_PUSH_GLOBAL_ELEMENT of global slot c [int(local a)]
    FK_SET_LOCAL,    // push.l.v local b, then set kind `op` of the entry of type t2 below it and the local
    FK_ARITH_K,      // add, sub or mul (op) of a value and a constant k.d pushed just before
    FK_AND_BB,       // and.b.b
    FK_NEG_V,        // neg.v
    FK_PUSH_TEXT,    // push.s of constant c: run by the handlers, joined into FK_LOCAL_APPEND_TEXT
    FK_ADD_TEXT,     // add.s.v: the same
    FK_LOCAL_APPEND_TEXT,  // local a = local a + constant c (push.l.v, push.s, add.s.v, pop.v.v), grown in place
    FK_LOCALS_STEP_BRANCH,  // local d += k3 (FK_LOCAL_ADD_K_SELF), then FK_LOCAL_STEP_BRANCH: a loop of one sum
    // FK_PUSH_BUILTIN of a float field (e), with arithmetic d (add, sub or
    // mul) by the constant k.d when t1 is 1, then FK_SET_LOCAL (local b,
    // kind op); then and.b.b with the bool below when t2 is 1; then bt
    // (c = 1) or bf (c = 2) when c is not 0
    FK_FIELD_SET_LOCAL,
    FK_LOCAL_GLOBAL_ELEMENT,  // FK_PUSH_GLOBAL_ELEMENT_AT, then pop.v.v into local b
    // FK_LOCAL_OF_ID two to four times (t1) on the id in local b: variable
    // slot a into local c, then more[0] into more[1] and so on
    FK_LOCALS_OF_ID,
    FK_PUSH_SELF_ELEMENT,  // push.v self's variable slot a [index on the stack]
    FK_POP_SELF_ELEMENT,   // pop.v.v into self's variable slot a [index on the stack]
    FK_PUSH_SELF_ELEMENT_AT,  // push.v self's variable slot c [the index as FK_PUSH_ELEMENT_AT takes it]
    FK_POP_SELF_ELEMENT_AT,   // pop.v.v into self's variable slot c [the same index]
    // call.i of builtin c with d arguments (the call at offset e, the
    // instruction after it at k.i); then popz.v of its result when t1 is 1
    FK_CALL_BUILTIN,
    FK_PUSH_REAL,    // push.i, then conv.i.v: the real k.d as a value
    FK_POPZ_V,       // popz.v: run by the handlers, joined into FK_CALL_BUILTIN
    // self's element of slot e = self's element of slot c op (add, sub or
    // mul) self's element of slot d, all at one index (as FK_PUSH_ELEMENT_AT
    // takes it)
    FK_SELF_ELEMENTS_ARITH,
    // FK_PUSH_SELF_ELEMENT_AT compared (kind op) with the constant k.d, then
    // bt (d = 1) or bf (d = 0)
    FK_SELF_ELEMENT_SET_K_BRANCH,
    // push.l.v local c, FK_PUSH_LOCAL_OF_ID (variable slot a of the instance
    // whose id local b holds), set kind `op` of the two, then bt (d = 1) or
    // bf (d = 0): a local compared with a variable read through an id
    FK_LOCAL_SET_OF_ID_BRANCH,
    FK_LOCAL_SELF,   // FK_PUSH_SELF of slot a, then pop.v.v into local c
    FK_SELF_LOCAL,   // push.l.v local b, then FK_POP_SELF into slot a
    FK_CONV_VB,      // conv.v.b: run by the handlers, joined into FK_LOCAL_TEST_BRANCH
    FK_LOCAL_TEST_BRANCH,  // push.l.v local a, conv.v.b, then bt (b = 1) or bf (b = 0)
    FK_LOCAL_SET_CONSTANT,  // push.i, then pop.v.i (FK_POP_LOCAL_NUMBER) into local a: the real k.d
    FK_LOCALS_ARITH_LOCAL,  // FK_LOCALS_ARITH, then pop.v.v into local c
    // push.l.v local a, add, sub or mul (e) with the constant k.d, then set
    // kind `op` with the constant k2, then bt (b = 1) or bf (b = 0)
    FK_LOCAL_ARITH_K_SET_K_BRANCH,
    FK_LOCALS_SELF,  // FK_LOCAL_SELF two to four times (t1): slot a into local c, then more[0] into more[1]...
    FK_PUSH_PROP,    // push.v -9 of variable id a: a property of the object value on the stack
    FK_POP_PROP,     // pop.v.v -9 of variable id a: the object value on top, the value below
    FK_PUSH_LOCAL_PROP,  // push.l.v local b, then FK_PUSH_PROP
    FK_POP_LOCAL_PROP,   // push.l.v local b, then FK_POP_PROP
    FK_DUP_V,        // dup.v 0 of a value that holds no reference (a number or an object)
    FK_CALL_VALUE,   // callv: the call of a function value (its word in c), made as the handler makes it
    FK_PUSH_SCOPE,   // push.v -11 of variable id a: found along the scope chain from the global object
    // FK_PUSH_LOCAL_PROP, FK_ARITH_K (op, k.d), then FK_POP_LOCAL_PROP of the
    // same local b and variable id a: o.x = o.x op constant, in place
    FK_LOCAL_PROP_ARITH_K,
    FK_PUSH_GLOBAL,  // push.v of the global variable slot a (id c)
    FK_POP_GLOBAL,   // pop.v.v into the global variable slot a (id c)
    FK_PUSH_LOCAL_METHOD,  // push.l.v local b, dup.v 0, then FK_PUSH_PROP of variable id a: o, then o.a
    FK_RET_ARG_ARITH_K,    // FK_ARG_ARITH_K, then ret.v (e its offset)
    // push.l.v local a, then FK_ARITH_POP_LOCAL (op) into local b: the value
    // below op local a (s = f() + s)
    FK_ARITH_LOCAL_POP_LOCAL,
    FK_CONV_SV,      // conv.s.v: run by the handlers, joined into FK_PUSH_TEXT_VALUE
    FK_PUSH_TEXT_VALUE,  // push.s of constant c, then conv.s.v: its text as a value
    FK_KIND_COUNT
};

struct VMFastOp {
    const void* label;  // where the loop runs the kind
    uint16_t kind;
    uint8_t op;      // add 0, sub 1, mul 2; or a comparison kind
    uint8_t t1, t2;  // types of set
    uint8_t pad[3];
    int32_t pc;      // offset of the first instruction covered
    int32_t next;    // offset after the last one
    int32_t a, b;
    int32_t target;  // op number a branch goes to
    int32_t c;
    union {
        double d;
        int32_t i;
    } k;
    double k2;
    int32_t d, e;
    double k3;
    int32_t more[6];  // FK_LOCALS_OF_ID: its second to fourth pairs of slot and local
};

struct VMFastCode {
    int32_t opCount;
    VMFastOp* ops;   // opCount ops, then one FK_END
    int32_t* opAt;   // word number -> op number, -1 where no op starts
};

// Builds the form of a checked buffer (starts: the offset of each
// instruction, count of them; plans: its release plans, as the interpreter
// keeps them); one block, freed with QB_FREE.
VMFastCode* VM_BuildFastCode(const uint32_t* words, int32_t size, const int32_t* starts, int32_t count,
                             const VMLevelPlans* plans);

// The loop's place for each kind, which the ops carry.
const void* const* VM_FastLabels();

// Runs ops from op number n, through the calls and returns of scripts they
// make and whatever the handlers run for them, until no op starts where the
// run stands or the code ends; leaves the frame's pc where the run goes on.
uint8_t* VM_RunFast(VMFrame* f, const VMFastCode* code, int32_t n, uint8_t* sp);
