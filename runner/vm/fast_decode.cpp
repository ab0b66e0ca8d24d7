// Pre-decoding a checked buffer into the plain loop's ops, and joining the
// common runs of instructions into one op.
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/core/variables.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/level_plans.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

constexpr uint32_t kLocalTarget = 0xFFF9;  // -7 in the word's 16-bit field
// An op that does not branch; a branch's own offset may be negative (an
// unreachable one is unchecked).
constexpr int32_t kNoTarget = INT32_MIN;

int32_t LocalSlotOf(uint32_t reference) {
    const int32_t id = int32_t(reference & 0x0FFFFFFFu);
    return id >= kVariableSlotBase ? id - kVariableSlotBase : -1;
}

bool NumberEntry(uint32_t type) { return type == VM_DOUBLE || type == VM_INT || type == VM_VARIABLE; }

// A variable of an instance named in the word: self (-1) or builtin (-6),
// the reference taking nothing off the stack.
constexpr uint32_t kSelfTarget = 0xFFFF, kBuiltinTarget = 0xFFFA, kGlobalTarget = 0xFFFB, kObjectTarget = 0xFFF7,
                   kScopeTarget = 0xFFF5;
constexpr uint32_t kWholeInWord = 5, kWholeOnStack = 4, kElementInWord = 1;  // reference bits 31 to 29

// push.v or pop.v.v of a variable of self (slot) or a builtin variable of
// self (record id); false for anything else.
bool SelfVariable(uint32_t word, uint32_t reference, VMFastOp* op, VMFastKind slotKind, VMFastKind builtinKind) {
    const uint32_t target = word & 0xFFFF;
    const int32_t id = int32_t(reference & 0x0FFFFFFFu);
    if ((reference >> 29) != kWholeInWord || (target != kSelfTarget && target != kBuiltinTarget)) return false;
    if (target == kSelfTarget && id >= kVariableSlotBase) {
        op->kind = slotKind;
        op->a = id - kVariableSlotBase;
        return true;
    }
    // Under -6 a builtin id is always self's (only ids of slots may be globals).
    if (id < kBuiltinVariableIdLimit && Variable_BuiltIn_Record(id)) {
        op->kind = builtinKind;
        op->a = id;
        op->c = int32_t(int16_t(target));
        // A read of a float field is made in place (the getter's read).
        op->e = builtinKind == FK_PUSH_BUILTIN && VM_Hooks().builtinFloatField ? VM_Hooks().builtinFloatField(id) : -1;
        return true;
    }
    return false;
}

VMFastOp Decode(const uint32_t* words, int32_t pc, int32_t next) {
    VMFastOp op{};
    op.kind = FK_CLASSIC;
    op.pc = pc;
    op.next = next;
    op.target = kNoTarget;
    const uint32_t word = words[pc / 4];
    const uint32_t opcode = VM_Opcode(word), t1 = VM_Type1(word), t2 = VM_Type2(word);
    const uint32_t* operand = words + pc / 4 + 1;
    // Only instructions a run reaches were checked: an unreachable one may
    // carry a type whose operand is shorter than its opcode wants.
    const int32_t operandBytes = next - pc - 4;
    const int32_t wanted = opcode == OP_PUSH && t1 == VM_SHORT ? 0 : t1 == VM_DOUBLE ? 8 : 4;
    if (VM_HasOperand(word) && operandBytes < wanted) return op;
    switch (opcode) {
        case OP_PUSH:
            if (t1 == VM_DOUBLE) {
                op.kind = FK_PUSH_D;
                op.k.d = VM_Load<double>(reinterpret_cast<const uint8_t*>(operand));
            } else if (t1 == VM_INT || t1 == VM_SHORT) {
                op.kind = FK_PUSH_I;
                op.k.i = t1 == VM_INT ? int32_t(*operand) : VM_Field16(word);
            } else if (t1 == VM_VARIABLE && (word & 0xFFFF) == kLocalTarget && (*operand >> 29) == 5) {
                // A whole local through push.v, which also clears the array index error.
                op.a = LocalSlotOf(*operand);
                op.op = 1;
                if (op.a >= 0) op.kind = FK_PUSH_LOCAL;
            } else if (t1 == VM_VARIABLE && (word & 0xFFFF) == kLocalTarget && (*operand >> 29) == 1) {
                // A local's element, the index on the stack.
                op.a = LocalSlotOf(*operand);
                if (op.a >= 0) op.kind = FK_PUSH_ELEMENT;
            } else if (t1 == VM_VARIABLE && (word & 0xFFFF) == kObjectTarget && (*operand >> 29) == kWholeInWord) {
                op.kind = FK_PUSH_PROP;
                op.a = int32_t(*operand & 0x0FFFFFFFu);
            } else if (t1 == VM_VARIABLE && (word & 0xFFFF) == kScopeTarget && (*operand >> 29) == kWholeInWord) {
                op.kind = FK_PUSH_SCOPE;
                op.a = int32_t(*operand & 0x0FFFFFFFu);
            } else if (t1 == VM_VARIABLE && !SelfVariable(word, *operand, &op, FK_PUSH_SELF, FK_PUSH_BUILTIN)) {
                const int32_t id = int32_t(*operand & 0x0FFFFFFFu);
                const uint32_t form = *operand >> 29;
                if (id >= kVariableSlotBase && form == kWholeOnStack) {
                    op.kind = FK_PUSH_OF_ID;
                    op.a = id - kVariableSlotBase;
                } else if (id >= kVariableSlotBase && form == kElementInWord && (word & 0xFFFF) == kSelfTarget) {
                    op.kind = FK_PUSH_SELF_ELEMENT;
                    op.a = id - kVariableSlotBase;
                } else if (id >= kVariableSlotBase && form == kElementInWord && (word & 0xFFFF) == kGlobalTarget) {
                    op.kind = FK_PUSH_GLOBAL_ELEMENT;
                    op.a = id - kVariableSlotBase;
                } else if (id >= kVariableSlotBase && form == kWholeInWord && (word & 0xFFFF) == kGlobalTarget) {
                    op.kind = FK_PUSH_GLOBAL;
                    op.a = id - kVariableSlotBase;
                    op.c = id;
                }
            } else if (t1 == VM_STRING) {
                op.kind = FK_PUSH_TEXT;
                op.c = int32_t(*operand);
            }
            break;
        case OP_PUSHI:
            op.kind = FK_PUSH_I;
            op.k.i = VM_Field16(word);
            break;
        case OP_PUSHBLTN: {
            // argumentN reads the running call's arguments.
            const BuiltinVariableRecord* r = Variable_BuiltIn_Record(int32_t(*operand & 0x0FFFFFFFu));
            int n = -1, end = 0;
            if (r && r->name && std::sscanf(r->name, "argument%d%n", &n, &end) == 1 && r->name[end] == 0 && n >= 0 &&
                n < 16) {
                op.kind = FK_PUSH_ARGUMENT;
                op.a = n;
            }
            break;
        }
        case OP_PUSHLOC:
            op.a = LocalSlotOf(*operand);
            if (op.a >= 0) op.kind = FK_PUSH_LOCAL;
            break;
        case OP_POP:
            if (((word >> 16) & 0xFF) == 0x55 && (word & 0xFFFF) == kLocalTarget && (*operand & 0x20000000u)) {
                op.a = LocalSlotOf(*operand);
                if (op.a >= 0) op.kind = (*operand & 0x80000000u) ? FK_POP_LOCAL : FK_POP_ELEMENT;
            }
            if (t1 == VM_VARIABLE && t2 == VM_VARIABLE && (word & 0xFFFF) == kObjectTarget &&
                (*operand >> 29) == kWholeInWord) {
                op.kind = FK_POP_PROP;
                op.a = int32_t(*operand & 0x0FFFFFFFu);
            }
            if (t1 == VM_VARIABLE && (t2 == VM_DOUBLE || t2 == VM_INT) && (word & 0xFFFF) == kLocalTarget &&
                (*operand >> 29) == 5) {
                op.a = LocalSlotOf(*operand);
                op.t2 = uint8_t(t2);
                if (op.a >= 0) op.kind = FK_POP_LOCAL_NUMBER;
            }
            if (t1 == VM_VARIABLE && t2 == VM_VARIABLE && (word & 0xFFFF) == kGlobalTarget &&
                (*operand >> 29) == kWholeInWord && LocalSlotOf(*operand) >= 0) {
                op.kind = FK_POP_GLOBAL;
                op.a = LocalSlotOf(*operand);
                op.c = int32_t(*operand & 0x0FFFFFFFu);
            }
            if (t1 == VM_VARIABLE && t2 == VM_VARIABLE &&
                !SelfVariable(word, *operand, &op, FK_POP_SELF, FK_POP_BUILTIN) && (*operand >> 29) == kElementInWord &&
                (word & 0xFFFF) == kSelfTarget && LocalSlotOf(*operand) >= 0) {
                op.kind = FK_POP_SELF_ELEMENT;
                op.a = LocalSlotOf(*operand);
            }
            break;
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
            if (((word >> 8) & 15) == 0 && t2 == VM_VARIABLE) {
                op.op = uint8_t(opcode == OP_ADD ? 0 : opcode == OP_SUB ? 1 : 2);
                if (t1 == VM_DOUBLE) op.kind = FK_ARITH_DV;
                if (t1 == VM_INT) op.kind = FK_ARITH_IV;
                if (t1 == VM_VARIABLE) op.kind = FK_ARITH_VV;
                if (t1 == VM_STRING && opcode == OP_ADD) op.kind = FK_ADD_TEXT;
            }
            break;
        case OP_SET: {
            const uint32_t kind = (word >> 8) & 15;
            if (kind >= 1 && kind <= 6 && NumberEntry(t1) && NumberEntry(t2)) {
                op.kind = FK_SET;
                op.op = uint8_t(kind);
                op.t1 = uint8_t(t1);
                op.t2 = uint8_t(t2);
            }
            break;
        }
        case OP_B:
        case OP_BT:
        case OP_BF:
            op.kind = opcode == OP_B ? FK_B : opcode == OP_BT ? FK_BT : FK_BF;
            op.target = pc + 4 * VM_BranchWords(word);  // an offset until resolved
            break;
        case OP_CALL:
            // As the pre-resolved handler takes them: scripts, not script_execute.
            if (t1 == VM_INT && int32_t(*operand) >= kScriptIndexBase && int32_t(*operand) < kExtensionIndexBase &&
                int32_t(*operand) != kScriptExecuteIndex) {
                op.kind = FK_CALL_SCRIPT;
                op.c = int32_t(*operand) - kScriptIndexBase;
                op.d = int32_t(word & 0xFFFF);
                op.e = pc;
            }
            if (t1 == VM_INT && int32_t(*operand) >= 0 && int32_t(*operand) < kScriptIndexBase) {
                op.kind = FK_CALL_BUILTIN;
                op.c = int32_t(*operand);
                op.d = int32_t(word & 0xFFFF);
                op.e = pc;
                op.k.i = next;
            }
            break;
        case OP_POPZ:
            if (t1 == VM_VARIABLE) op.kind = FK_POPZ_V;
            break;
        case OP_DUP:
            if (t1 == VM_VARIABLE && (word & 0xFFFF) == 0) op.kind = FK_DUP_V;
            break;
        case OP_CALLV:
            op.kind = FK_CALL_VALUE;
            op.c = int32_t(word);
            break;
        case OP_AND:
            if (((word >> 8) & 15) == 0 && t1 == VM_BOOL && t2 == VM_BOOL) op.kind = FK_AND_BB;
            break;
        case OP_NEG:
            if (((word >> 8) & 15) == 0 && t1 == VM_VARIABLE) op.kind = FK_NEG_V;
            break;
        case OP_CONV:
            if (((word >> 16) & 0xFF) == 0x52 && ((word >> 8) & 0xF) == 0) op.kind = FK_CONV_IV;
            if (((word >> 16) & 0xFF) == 0x25 && ((word >> 8) & 3) == 0) op.kind = FK_CONV_VI;
            if (t1 == VM_VARIABLE && t2 == VM_BOOL && ((word >> 8) & 3) == 0) op.kind = FK_CONV_VB;
            if (t1 == VM_STRING && t2 == VM_VARIABLE && ((word >> 8) & 3) == 0) op.kind = FK_CONV_SV;
            break;
        default:
            break;
    }
    return op;
}

// Branches, calls other than of builtins, returns, exit and break.
bool LeavesOp(const uint32_t* words, int32_t pc, int32_t next) {
    const uint32_t word = words[pc / 4], opcode = VM_Opcode(word);
    if (opcode == OP_CALL && VM_Type1(word) == VM_INT && next - pc >= 8)
        return uint32_t(words[pc / 4 + 1]) >= uint32_t(kScriptIndexBase);
    return (opcode & 0x20) || opcode == OP_CALL || opcode == OP_CALLV || opcode == OP_RET || opcode == OP_EXIT ||
           opcode == OP_BREAK;
}

bool Conditional(const VMFastOp& op) { return op.kind == FK_BT || op.kind == FK_BF; }

// Joins the run of ops from d[i] when it is one of the common shapes; the
// number of ops it took (1 when none).
size_t Join(std::vector<VMFastOp>& d, size_t i, const std::vector<uint8_t>& targeted, VMFastOp* out) {
    *out = d[i];
    const auto free = [&](size_t from, size_t n) {
        if (i + n > d.size()) return false;
        for (size_t k = from; k < n; ++k) {
            if (targeted[size_t(d[i + k].pc / 4)]) return false;
        }
        return true;
    };
    const auto constant = [](const VMFastOp& op, double* k) {
        if (op.kind == FK_PUSH_D) *k = op.k.d;
        if (op.kind == FK_PUSH_I) *k = double(op.k.i);
        return op.kind == FK_PUSH_D || op.kind == FK_PUSH_I;
    };
    // A float field of self, maybe with a constant, compared with a local,
    // maybe and-ed with the comparison before.
    if (d[i].kind == FK_PUSH_BUILTIN && d[i].e >= 0) {
        double k = 0;
        const bool arith = free(1, 3) && constant(d[i + 1], &k) &&
                           ((d[i + 1].kind == FK_PUSH_D && d[i + 2].kind == FK_ARITH_DV) ||
                            (d[i + 1].kind == FK_PUSH_I && d[i + 2].kind == FK_ARITH_IV));
        size_t n = arith ? 3 : 1;  // the local's push
        if (free(1, n + 2) && d[i + n].kind == FK_PUSH_LOCAL && d[i + n].op == 0 && d[i + n + 1].kind == FK_SET &&
            d[i + n + 1].t1 == VM_VARIABLE && d[i + n + 1].t2 == VM_VARIABLE) {
            out->kind = FK_FIELD_SET_LOCAL;
            out->c = 0;  // no branch (yet)
            out->b = d[i + n].a;
            out->op = d[i + n + 1].op;
            out->t1 = arith;
            out->d = arith ? d[i + 2].op : 0;
            out->k.d = k;
            n += 2;
            if (free(1, n + 1) && d[i + n].kind == FK_AND_BB) {
                out->t2 = 1;
                ++n;
            }
            out->next = d[i + n - 1].next;
            return n;
        }
    }
    // A local or an argument with a constant: combined (into a local, or
    // pushed), or tested by a branch.
    // (A push.v of a local also clears the array index error: left alone.)
    const bool local = d[i].kind == FK_PUSH_LOCAL && d[i].op == 0;
    double k = 0;
    if ((local || d[i].kind == FK_PUSH_ARGUMENT) && free(1, 3) && constant(d[i + 1], &k)) {
        const VMFastOp& operation = d[i + 2];
        const bool combines = (d[i + 1].kind == FK_PUSH_D && operation.kind == FK_ARITH_DV) ||
                              (d[i + 1].kind == FK_PUSH_I && operation.kind == FK_ARITH_IV);
        out->op = operation.op;
        out->k.d = k;
        if (combines && local && free(1, 4) && d[i + 3].kind == FK_POP_LOCAL) {
            out->kind = FK_LOCAL_ARITH_K;
            out->b = d[i + 3].a;
            // x - k is x + -k exactly.
            if (out->a == out->b && out->op != 2) {
                out->kind = FK_LOCAL_ADD_K_SELF;
                if (out->op == 1) out->k.d = -k;
            }
            out->next = d[i + 3].next;
            return 4;
        }
        if (combines && !local) {
            out->kind = FK_ARG_ARITH_K;
            out->next = operation.next;
            return 3;
        }
        if (free(1, 4) && operation.kind == FK_SET && operation.t2 == VM_VARIABLE && operation.t1 != VM_VARIABLE &&
            Conditional(d[i + 3])) {
            out->kind = local ? FK_LOCAL_SET_K_BRANCH : FK_ARG_SET_K_BRANCH;
            out->b = d[i + 3].kind == FK_BT;
            out->target = d[i + 3].target;
            out->next = d[i + 3].next;
            return 4;
        }
        *out = d[i];
    }
    // A local's object and its property, as a method call pushes them.
    if (local && free(1, 3) && d[i + 1].kind == FK_DUP_V && d[i + 2].kind == FK_PUSH_PROP) {
        out->kind = FK_PUSH_LOCAL_METHOD;
        out->b = d[i].a;
        out->a = d[i + 2].a;
        out->next = d[i + 2].next;
        return 3;
    }
    // A property of the object a local holds, read or written.
    if (local && free(1, 2) && (d[i + 1].kind == FK_PUSH_PROP || d[i + 1].kind == FK_POP_PROP)) {
        out->kind = d[i + 1].kind == FK_PUSH_PROP ? FK_PUSH_LOCAL_PROP : FK_POP_LOCAL_PROP;
        out->b = d[i].a;
        out->a = d[i + 1].a;
        out->next = d[i + 1].next;
        return 2;
    }
    // A local tested as a bool, then a branch.
    if (local && free(1, 3) && d[i + 1].kind == FK_CONV_VB && Conditional(d[i + 2])) {
        out->kind = FK_LOCAL_TEST_BRANCH;
        out->b = d[i + 2].kind == FK_BT;
        out->target = d[i + 2].target;
        out->next = d[i + 2].next;
        return 3;
    }
    // s = s + "text", s a local: its text grows in place when the local is its one holder.
    if (local && free(1, 4) && d[i + 1].kind == FK_PUSH_TEXT && d[i + 2].kind == FK_ADD_TEXT &&
        d[i + 3].kind == FK_POP_LOCAL && d[i + 3].a == d[i].a) {
        out->kind = FK_LOCAL_APPEND_TEXT;
        out->c = d[i + 1].c;
        out->next = d[i + 3].next;
        return 4;
    }
    // An array element of a local, the index int(local) or int(local + local).
    const auto element = [&](size_t at) {
        return d[at].kind == FK_PUSH_ELEMENT || d[at].kind == FK_POP_ELEMENT || d[at].kind == FK_PUSH_SELF_ELEMENT ||
               d[at].kind == FK_POP_SELF_ELEMENT;
    };
    const bool sum = local && free(1, 5) && d[i + 1].kind == FK_PUSH_LOCAL && d[i + 1].op == 0 &&
                     d[i + 2].kind == FK_ARITH_VV && d[i + 2].op == 0 && d[i + 3].kind == FK_CONV_VI && element(i + 4);
    if (sum || (local && free(1, 3) && d[i + 1].kind == FK_CONV_VI && element(i + 2))) {
        const VMFastOp& access = d[i + (sum ? 4 : 2)];
        out->kind = access.kind == FK_PUSH_ELEMENT        ? FK_PUSH_ELEMENT_AT
                    : access.kind == FK_POP_ELEMENT       ? FK_POP_ELEMENT_AT
                    : access.kind == FK_PUSH_SELF_ELEMENT ? FK_PUSH_SELF_ELEMENT_AT
                                                          : FK_POP_SELF_ELEMENT_AT;
        out->t1 = sum ? 2 : 1;
        out->b = sum ? d[i + 1].a : -1;
        out->c = access.a;
        out->k.i = access.pc;
        out->next = access.next;
        return sum ? 5 : 3;
    }
    // An element of a global array, the index int(local).
    if (local && free(1, 3) && d[i + 1].kind == FK_CONV_VI && d[i + 2].kind == FK_PUSH_GLOBAL_ELEMENT) {
        out->kind = FK_PUSH_GLOBAL_ELEMENT_AT;
        out->t1 = 1;
        out->c = d[i + 2].a;
        out->next = d[i + 2].next;
        return 3;
    }
    // A value compared with a local.
    if (local && free(1, 2) && d[i + 1].kind == FK_SET && d[i + 1].t1 == VM_VARIABLE) {
        out->kind = FK_SET_LOCAL;
        out->b = d[i].a;
        out->op = d[i + 1].op;
        out->t2 = d[i + 1].t2;
        out->next = d[i + 1].next;
        return 2;
    }
    // A value with a constant.
    if (free(1, 2) && ((d[i].kind == FK_PUSH_D && d[i + 1].kind == FK_ARITH_DV) ||
                       (d[i].kind == FK_PUSH_I && d[i + 1].kind == FK_ARITH_IV))) {
        out->kind = FK_ARITH_K;
        out->op = d[i + 1].op;
        out->k.d = d[i].kind == FK_PUSH_D ? d[i].k.d : double(d[i].k.i);
        out->next = d[i + 1].next;
        return 2;
    }
    // A variable of the instance whose id a local holds.
    if (local && free(1, 3) && d[i + 1].kind == FK_CONV_VI && d[i + 2].kind == FK_PUSH_OF_ID) {
        out->kind = FK_PUSH_LOCAL_OF_ID;
        out->b = d[i].a;
        out->a = d[i + 2].a;
        out->next = d[i + 2].next;
        return 3;
    }
    if (d[i].kind == FK_ARITH_VV && free(1, 2) && d[i + 1].kind == FK_POP_LOCAL) {
        out->kind = FK_ARITH_POP_LOCAL;
        out->b = d[i + 1].a;
        out->next = d[i + 1].next;
        return 2;
    }
    if (local && free(1, 3) && d[i + 1].kind == FK_PUSH_LOCAL && d[i + 1].op == 0 && d[i + 2].kind == FK_ARITH_VV) {
        out->kind = FK_LOCALS_ARITH;
        out->op = d[i + 2].op;
        out->b = d[i + 1].a;
        out->next = d[i + 2].next;
        return 3;
    }
    // A builtin's result dropped at once.
    if (d[i].kind == FK_CALL_BUILTIN && free(1, 2) && d[i + 1].kind == FK_POPZ_V) {
        out->t1 = 1;
        out->next = d[i + 1].next;
        return 2;
    }
    // A text constant made a value (a literal's property name).
    if (d[i].kind == FK_PUSH_TEXT && free(1, 2) && d[i + 1].kind == FK_CONV_SV) {
        out->kind = FK_PUSH_TEXT_VALUE;
        out->next = d[i + 1].next;
        return 2;
    }
    // An Int constant made a value.
    if (d[i].kind == FK_PUSH_I && free(1, 2) && d[i + 1].kind == FK_CONV_IV) {
        out->kind = FK_PUSH_REAL;
        out->k.d = double(d[i].k.i);
        out->next = d[i + 1].next;
        return 2;
    }
    if (d[i].kind == FK_SET && free(1, 2) && Conditional(d[i + 1])) {
        out->kind = FK_SET_BRANCH;
        out->a = d[i + 1].kind == FK_BT;
        out->target = d[i + 1].target;
        out->next = d[i + 1].next;
        return 2;
    }
    return 1;
}

// Folds a joined op into the ops before it where they make one of the
// common statements; true when it did.
bool Fold(std::vector<VMFastOp>& ops, const VMFastOp& joined, const std::vector<uint8_t>& targeted) {
    const size_t n = ops.size();
    if (n == 0 || targeted[size_t(joined.pc / 4)]) return false;
    VMFastOp& last = ops[n - 1];
    const auto pushesLocal = [](const VMFastOp& op) { return op.kind == FK_PUSH_LOCAL && op.op == 0; };
    // A loop's step and test on one local: the test reads the stepped value.
    if (last.kind == FK_LOCAL_ADD_K_SELF && joined.kind == FK_LOCAL_SET_K_BRANCH && joined.a == last.a) {
        last.kind = FK_LOCAL_STEP_BRANCH;
        last.op = joined.op;
        last.b = joined.b;
        last.k2 = joined.k.d;
        last.target = joined.target;
        last.next = joined.next;
        // A loop whose body is one sum into a local, then its step and test.
        if (n >= 2 && ops[n - 2].kind == FK_LOCAL_ADD_K_SELF && !targeted[size_t(last.pc / 4)]) {
            VMFastOp& sum = ops[n - 2];
            const int32_t slot = sum.a, pc = sum.pc;
            const double k = sum.k.d;
            sum = last;
            sum.kind = FK_LOCALS_STEP_BRANCH;
            sum.d = slot;
            sum.k3 = k;
            sum.pc = pc;
            ops.pop_back();
        }
        return true;
    }
    // o.x = o.x op constant, the object in one local.
    if (n >= 2 && joined.kind == FK_POP_LOCAL_PROP && last.kind == FK_ARITH_K && ops[n - 2].kind == FK_PUSH_LOCAL_PROP &&
        ops[n - 2].b == joined.b && ops[n - 2].a == joined.a && !targeted[size_t(last.pc / 4)]) {
        VMFastOp& first = ops[n - 2];
        first.kind = FK_LOCAL_PROP_ARITH_K;
        first.op = last.op;
        first.k.d = last.k.d;
        first.next = joined.next;
        ops.pop_back();
        return true;
    }
    // A value made and returned at once.
    if ((last.kind == FK_PUSH_ARGUMENT || last.kind == FK_ARITH_VV) && joined.kind == FK_RET_V) {
        last.kind = last.kind == FK_PUSH_ARGUMENT ? FK_RET_ARGUMENT : FK_RET_ARITH;
        last.k.i = joined.pc;
        last.next = joined.next;
        return true;
    }
    // An argument op a constant, returned at once.
    if (last.kind == FK_ARG_ARITH_K && joined.kind == FK_RET_V) {
        last.kind = FK_RET_ARG_ARITH_K;
        last.e = joined.pc;
        last.next = joined.next;
        return true;
    }
    // A script called with an argument op a constant.
    if (last.kind == FK_ARG_ARITH_K && joined.kind == FK_CALL_SCRIPT && joined.d == 1) {
        last.kind = FK_ARG_ARITH_K_CALL;
        last.c = joined.c;
        last.d = joined.d;
        last.e = joined.e;
        last.next = joined.next;
        return true;
    }
    // local = global array[int(local)].
    if (last.kind == FK_PUSH_GLOBAL_ELEMENT_AT && joined.kind == FK_POP_LOCAL) {
        last.kind = FK_LOCAL_GLOBAL_ELEMENT;
        last.b = joined.a;
        last.next = joined.next;
        return true;
    }
    // A float field compared, then a branch on the outcome.
    if (last.kind == FK_FIELD_SET_LOCAL && last.c == 0 && Conditional(joined)) {
        last.c = joined.kind == FK_BT ? 1 : 2;
        last.target = joined.target;
        last.next = joined.next;
        return true;
    }
    // local = self.variable, and self.variable = local; several self
    // variables into locals one after the other are one op.
    if (last.kind == FK_PUSH_SELF && joined.kind == FK_POP_LOCAL) {
        last.kind = FK_LOCAL_SELF;
        last.c = joined.a;
        last.next = joined.next;
        if (n >= 2 && !targeted[size_t(last.pc / 4)]) {
            VMFastOp& first = ops[n - 2];
            const int pairs = first.kind == FK_LOCAL_SELF ? 1 : first.kind == FK_LOCALS_SELF ? first.t1 : 0;
            if (pairs >= 1 && pairs < 4) {
                first.kind = FK_LOCALS_SELF;
                first.more[2 * (pairs - 1)] = last.a;
                first.more[2 * (pairs - 1) + 1] = last.c;
                first.t1 = uint8_t(pairs + 1);
                first.next = last.next;
                ops.pop_back();
            }
        }
        return true;
    }
    // local = constant.
    if (last.kind == FK_PUSH_I && joined.kind == FK_POP_LOCAL_NUMBER && joined.t2 == VM_INT) {
        const int32_t pc = last.pc;
        const double k = double(last.k.i);
        last = joined;
        last.kind = FK_LOCAL_SET_CONSTANT;
        last.k.d = k;
        last.pc = pc;
        return true;
    }
    // local = local op local.
    if (last.kind == FK_LOCALS_ARITH && joined.kind == FK_POP_LOCAL) {
        last.kind = FK_LOCALS_ARITH_LOCAL;
        last.c = joined.a;
        last.next = joined.next;
        return true;
    }
    // local op constant, compared with a constant, then a branch.
    if (n >= 3 && joined.kind == FK_SET_BRANCH && joined.t2 == VM_VARIABLE &&
        ((last.kind == FK_PUSH_I && joined.t1 == VM_INT) || (last.kind == FK_PUSH_D && joined.t1 == VM_DOUBLE)) &&
        ops[n - 2].kind == FK_ARITH_K && pushesLocal(ops[n - 3]) && !targeted[size_t(last.pc / 4)] &&
        !targeted[size_t(ops[n - 2].pc / 4)]) {
        VMFastOp& first = ops[n - 3];
        first.kind = FK_LOCAL_ARITH_K_SET_K_BRANCH;
        first.e = ops[n - 2].op;
        first.k.d = ops[n - 2].k.d;
        first.k2 = last.kind == FK_PUSH_I ? double(last.k.i) : last.k.d;
        first.op = joined.op;
        first.b = joined.a;
        first.target = joined.target;
        first.next = joined.next;
        ops.pop_back();
        ops.pop_back();
        return true;
    }
    if (pushesLocal(last) && joined.kind == FK_POP_SELF) {
        last.kind = FK_SELF_LOCAL;
        last.b = last.a;
        last.a = joined.a;
        last.next = joined.next;
        return true;
    }
    // A local compared with (the instance id in a local).variable, then a branch.
    if (n >= 2 && last.kind == FK_PUSH_LOCAL_OF_ID && joined.kind == FK_SET_BRANCH && joined.t1 == VM_VARIABLE &&
        joined.t2 == VM_VARIABLE && pushesLocal(ops[n - 2]) && !targeted[size_t(last.pc / 4)]) {
        VMFastOp& first = ops[n - 2];
        const int32_t left = first.a, pc = first.pc;
        first = last;
        first.kind = FK_LOCAL_SET_OF_ID_BRANCH;
        first.c = left;
        first.pc = pc;
        first.op = joined.op;
        first.d = joined.a;
        first.target = joined.target;
        first.next = joined.next;
        ops.pop_back();
        return true;
    }
    // local = (the instance id in a local).variable.
    if (last.kind == FK_PUSH_LOCAL_OF_ID && joined.kind == FK_POP_LOCAL) {
        last.kind = FK_LOCAL_OF_ID;
        last.c = joined.a;
        last.next = joined.next;
        // Several variables of one instance one after the other, while the
        // id's local is not among the locals written.
        if (n >= 2 && !targeted[size_t(last.pc / 4)]) {
            VMFastOp& first = ops[n - 2];
            const int pairs = first.kind == FK_LOCAL_OF_ID ? 1 : first.kind == FK_LOCALS_OF_ID ? first.t1 : 0;
            if (pairs >= 1 && pairs < 4 && first.b == last.b && first.c != first.b && last.c != last.b &&
                (pairs < 2 || first.more[1] != first.b) && (pairs < 3 || first.more[3] != first.b)) {
                first.kind = FK_LOCALS_OF_ID;
                first.more[2 * (pairs - 1)] = last.a;
                first.more[2 * (pairs - 1) + 1] = last.c;
                first.t1 = uint8_t(pairs + 1);
                first.next = last.next;
                ops.pop_back();
            }
        }
        return true;
    }
    // s[index] = s[index] op t[index], arrays of self at one index.
    const auto sameIndex = [](const VMFastOp& x, const VMFastOp& y) {
        return x.t1 == y.t1 && x.a == y.a && (x.t1 != 2 || x.b == y.b);
    };
    if (n >= 3 && joined.kind == FK_POP_SELF_ELEMENT_AT && last.kind == FK_ARITH_VV &&
        ops[n - 2].kind == FK_PUSH_SELF_ELEMENT_AT && ops[n - 3].kind == FK_PUSH_SELF_ELEMENT_AT &&
        !targeted[size_t(last.pc / 4)] && !targeted[size_t(ops[n - 2].pc / 4)] && sameIndex(ops[n - 3], ops[n - 2]) &&
        sameIndex(ops[n - 3], joined)) {
        VMFastOp& first = ops[n - 3];
        first.kind = FK_SELF_ELEMENTS_ARITH;
        first.op = last.op;
        first.d = ops[n - 2].c;
        first.e = joined.c;
        first.next = joined.next;
        ops.pop_back();
        ops.pop_back();
        return true;
    }
    // s[index] compared with a constant, then a branch on the outcome.
    if (n >= 2 && joined.kind == FK_SET_BRANCH && joined.t2 == VM_VARIABLE &&
        (last.kind == FK_PUSH_I || last.kind == FK_PUSH_D) && ops[n - 2].kind == FK_PUSH_SELF_ELEMENT_AT &&
        !targeted[size_t(last.pc / 4)] &&
        ((last.kind == FK_PUSH_I && joined.t1 == VM_INT) || (last.kind == FK_PUSH_D && joined.t1 == VM_DOUBLE))) {
        VMFastOp& first = ops[n - 2];
        first.kind = FK_SELF_ELEMENT_SET_K_BRANCH;
        first.op = joined.op;
        first.k.d = last.kind == FK_PUSH_I ? double(last.k.i) : last.k.d;
        first.d = joined.a;
        first.target = joined.target;
        first.next = joined.next;
        ops.pop_back();
        return true;
    }
    // a[index] = local.
    if (pushesLocal(last) && joined.kind == FK_POP_ELEMENT_AT) {
        const int32_t value = last.a, pc = last.pc;
        last = joined;
        last.kind = FK_STORE_ELEMENT_AT;
        last.d = value;
        last.pc = pc;
        return true;
    }
    // local = local op a[index].
    if (n >= 2 && pushesLocal(ops[n - 2]) && last.kind == FK_PUSH_ELEMENT_AT && !targeted[size_t(last.pc / 4)] &&
        joined.kind == FK_ARITH_POP_LOCAL) {
        VMFastOp& first = ops[n - 2];
        const int32_t left = first.a, pc = first.pc;
        first = last;
        first.kind = FK_LOCAL_ARITH_ELEMENT;
        first.op = joined.op;
        first.d = left;
        first.e = joined.b;
        first.pc = pc;
        first.next = joined.next;
        ops.pop_back();
        return true;
    }
    // local = value op local (s = f() + s).
    if (pushesLocal(last) && joined.kind == FK_ARITH_POP_LOCAL) {
        const int32_t local = last.a, pc = last.pc;
        last = joined;
        last.kind = FK_ARITH_LOCAL_POP_LOCAL;
        last.a = local;
        last.pc = pc;
        return true;
    }
    return false;
}

}  // namespace

VMFastCode* VM_BuildFastCode(const uint32_t* words, int32_t size, const int32_t* starts, int32_t count,
                             const VMLevelPlans* plans) {
    const int32_t wordCount = size / 4;
    std::vector<VMFastOp> decoded;
    std::vector<uint8_t> targeted(size_t(wordCount) + 1, 0);
    decoded.reserve(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t next = n + 1 < count ? starts[n + 1] : size;
        decoded.push_back(Decode(words, starts[n], next));
        // A ret.v whose level holds nothing below the value.
        const int32_t plan = plans ? VM_LevelPlan(plans, n) : -1;
        if (words[starts[n] / 4] >> 16 == (OP_RET << 8 | VM_VARIABLE) && plan <= 0)
            decoded.back().kind = FK_RET_V;
        // Every branch form's target, pushenv and popenv included.
        const uint32_t word = words[starts[n] / 4];
        if (VM_Opcode(word) & 0x20) {
            const int32_t to = starts[n] + 4 * VM_BranchWords(word);
            if (to >= 0 && to <= size) targeted[size_t(to / 4)] = 1;
        }
    }
    std::vector<VMFastOp> ops;
    ops.reserve(decoded.size());
    int32_t lastPc = 0;  // the last instruction of the last op
    for (size_t i = 0; i < decoded.size();) {
        VMFastOp joined;
        i += Join(decoded, i, targeted, &joined);
        // Text pushes and sums not joined into an append are the handlers' alone.
        if (joined.kind == FK_PUSH_TEXT || joined.kind == FK_ADD_TEXT || joined.kind == FK_POPZ_V || joined.kind == FK_CONV_VB ||
            joined.kind == FK_CONV_SV)
            joined.kind = FK_CLASSIC;
        if (Fold(ops, joined, targeted)) continue;
        VMFastOp* last = ops.empty() ? nullptr : &ops.back();
        // Instructions the handlers run follow each other in one op, up to
        // one that may leave it (a return lands on the op after a call).
        if (last && last->kind == FK_CLASSIC && joined.kind == FK_CLASSIC && !targeted[size_t(joined.pc / 4)] &&
            !LeavesOp(words, lastPc, last->next)) {
            last->next = joined.next;
            lastPc = joined.pc;
            continue;
        }
        lastPc = joined.pc;
        ops.push_back(joined);
    }
    const size_t opCount = ops.size();
    const size_t bytes = sizeof(VMFastCode) + sizeof(VMFastOp) * (opCount + 1) + sizeof(int32_t) * (size_t(wordCount) + 1);
    auto* block = static_cast<uint8_t*>(QB_ALLOC(bytes, true));
    auto* code = reinterpret_cast<VMFastCode*>(block);
    code->opCount = int32_t(opCount);
    code->ops = reinterpret_cast<VMFastOp*>(block + sizeof(VMFastCode));
    code->opAt = reinterpret_cast<int32_t*>(block + sizeof(VMFastCode) + sizeof(VMFastOp) * (opCount + 1));
    for (int32_t w = 0; w <= wordCount; ++w) code->opAt[w] = -1;
    std::memcpy(static_cast<void*>(code->ops), ops.data(), sizeof(VMFastOp) * opCount);
    VMFastOp& end = code->ops[opCount];
    end = VMFastOp{};
    end.kind = FK_END;
    end.pc = end.next = size;
    for (size_t n = 0; n <= opCount; ++n) code->opAt[code->ops[n].pc / 4] = int32_t(n);
    const void* const* labels = VM_FastLabels();
    // Branch targets become op numbers; one that lands where no op starts
    // leaves its op to the handlers.
    for (size_t n = 0; n < opCount; ++n) {
        VMFastOp& op = code->ops[n];
        if (op.target == kNoTarget) continue;
        const int32_t to = op.target >= 0 && op.target <= size ? code->opAt[op.target / 4] : -1;
        if (to < 0) op.kind = FK_CLASSIC;
        op.target = to;
    }
    for (size_t n = 0; n <= opCount; ++n) code->ops[n].label = labels[code->ops[n].kind];
    return code;
}
