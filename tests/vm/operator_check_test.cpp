// The check types every operator as its handler behaves: for each opcode,
// form and pair of types, what the check lets follow the instruction is the
// entry the handler pushes; where the handler reports an error for every
// operand the types allow, the path ends there and the error is the run's
// to report; and a handler that reports lets go of its operands.
#include <string>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_stack.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using OperatorCheck = VMTest;

// What may follow an instruction: the entry it leaves on the stack.
enum Shape { kNone, kNumber4, kNumber8, kString, kValue, kEnds, kRefused };
const char* const kShapeNames[] = {"nothing", "4-byte number", "8-byte number", "string", "value", "path ends",
                                   "refused"};

const uint32_t kTypes[] = {VM_DOUBLE, VM_FLOAT, VM_INT, VM_LONG, VM_BOOL, VM_VARIABLE, VM_STRING, VM_DEBUGSTRING, 9, VM_SHORT};

std::string PushOf(uint32_t type) {
    switch (type) {
        case VM_DOUBLE: return "push.d 2\n";
        case VM_FLOAT: return "push.f 2\n";
        case VM_INT: return "push.i 2\n";
        case VM_LONG: return "push.l 2\n";
        case VM_BOOL: return "push.b true\n";
        case VM_VARIABLE: return "push.v global.#100001\n";
        case VM_STRING: return "push.s \"x\"\n";
        default: return "";  // no stack entry
    }
}

std::vector<uint32_t> Words(const std::string& text, std::vector<std::string>* strings) {
    const qbw::AssembledCode a = qbw::Assemble(text, strings);
    EXPECT_TRUE(a.ok) << a.error;
    return a.words;
}

// The check's verdict: which single pop it accepts after the instruction
// (then the String and Int laid below the operands, which no leftover of
// another shape lets it find); all of them when the path ends there.
Shape Checked(uint32_t word, bool unary, std::vector<std::string>* strings) {
    const char* const probes[] = {"", "popz.i\n", "popz.d\n", "popz.s\n", "popz.v\n"};
    std::string prefix = "push.s \"x\"\npush.i 7\n";
    if (!unary) prefix += PushOf(VM_Type2(word));
    prefix += PushOf(VM_Type1(word));
    int passed = 0, which = -1;
    for (int p = 0; p < 5; ++p) {
        std::vector<uint32_t> w = Words(prefix, strings);
        w.push_back(word);
        for (uint32_t x : Words(std::string(probes[p]) + "popz.i\npopz.s\nexit.i\n", strings)) w.push_back(x);
        if (VM_CheckBytecode(w.data(), int32_t(w.size() * 4), 0).ok) {
            ++passed;
            which = p;
        }
    }
    return passed == 5 ? kEnds : passed == 1 ? Shape(which) : kRefused;
}

// A value of each kind a Variable entry may hold, the text shared with `held`.
std::vector<RValue> Kinds(RefCountedString* held, RValue* array) {
    std::vector<RValue> kinds(10);
    for (RValue& v : kinds) v.v64 = 0, v.flags = 0;
    kinds[0].val = 2, kinds[0].kind = VALUE_REAL;
    kinds[1].v32 = 3, kinds[1].kind = VALUE_INT32;
    kinds[2].v64 = 5, kinds[2].kind = VALUE_INT64;
    kinds[3].val = 1, kinds[3].kind = VALUE_BOOL;
    kinds[4].pRefString = held, kinds[4].kind = VALUE_STRING;
    kinds[5].kind = VALUE_UNDEFINED;
    kinds[6].ptr = &kinds, kinds[6].kind = VALUE_PTR;
    kinds[7] = *array;
    kinds[8].kind = VALUE_VEC3;
    kinds[9].kind = VALUE_UNSET;
    return kinds;
}

class Stack {
public:
    // Lays the operands (right on top) and answers the stack pointer.
    uint8_t* Lay(uint32_t right, uint32_t left, bool unary, const RValue& rv, const RValue& lv, RefCountedString* held) {
        uint8_t* sp = bytes_ + sizeof bytes_;
        if (!unary) sp = Put(left, lv, sp, held);
        return Put(right, rv, sp, held);
    }

private:
    static uint8_t* Put(uint32_t type, const RValue& v, uint8_t* sp, RefCountedString* held) {
        sp -= VM_StackEntrySize(type);
        switch (type) {
            case VM_DOUBLE: VM_Store(sp, 2.0); break;
            case VM_FLOAT: VM_Store(sp, 2.0f); break;
            case VM_INT:
            case VM_BOOL: VM_Store<int32_t>(sp, 1); break;
            case VM_LONG: VM_Store<int64_t>(sp, 2); break;
            case VM_STRING:
                ++held->m_refCount;
                VM_Store(sp, VM_StringHandleNew(held));
                break;
            case VM_VARIABLE: {
                RValue copy = v;
                if ((v.kind & MASK_KIND_RVALUE) != VALUE_UNSET) {
                    copy.kind = VALUE_UNDEFINED;
                    RValue_Assign(&copy, &v);
                }
                VM_Store(sp, copy);
                break;
            }
            default: break;
        }
        return sp;
    }
    alignas(16) uint8_t bytes_[256] = {};
};

struct Outcome {
    bool failed;
    Shape pushed;
};

// Runs the handler on one set of operands; releases what it pushed.
Outcome RunHandler(uint32_t word, bool unary, const RValue& rv, const RValue& lv, RefCountedString* held, Shape expected) {
    Stack stack;
    uint8_t* sp = stack.Lay(VM_Type1(word), VM_Type2(word), unary, rv, lv, held);
    uint8_t* past = sp + VM_StackEntrySize(VM_Type1(word)) + (unary ? 0 : VM_StackEntrySize(VM_Type2(word)));
    VMFrame frame;
    g_RoomRequest = -1;
    ErrorReport_ClearAbortReported();
    ErrorReport_SetLastError("");
    uint8_t* out = VM_HandlerTable[VM_Opcode(word) & 0x1F](word, sp, nullptr, &frame);
    if (g_RoomRequest == -100) return {true, kNone};
    const ptrdiff_t bytes = past - out;
    Shape pushed = bytes == 0 ? kNone : bytes == 4 ? (expected == kString ? kString : kNumber4)
                   : bytes == 8 ? kNumber8 : bytes == 16 ? kValue : kRefused;
    if (pushed == kString) {
        if (VM_StringHandleGet(VM_Load<uint32_t>(out)) || VM_Load<uint32_t>(out) == 0) {
            VM_StringHandleRelease(VM_Load<uint32_t>(out));
        } else {
            pushed = kNumber4;
        }
    }
    if (pushed == kValue) VM_FreeValueAt(out);
    return {false, pushed};
}

std::string Describe(uint32_t word) {
    char text[64];
    std::snprintf(text, sizeof text, "%s word 0x%08x", VM_OpcodeName(VM_Opcode(word)), unsigned(word));
    return text;
}

TEST_F(OperatorCheck, EveryOperatorIsTypedAsItsHandlerBehaves) {
    strings = {"x"};
    RValue_SetReal(&Global(1), 2);
    auto* held = new RefCountedString("7");
    RValue array{};
    RValue one = VM_Real(1);
    RValue_SetIndexed(&array, &one, 0);
    const std::vector<RValue> kinds = Kinds(held, &array);
    const int handles = VM_StringHandlesLive();
    struct Family {
        std::vector<uint32_t> opcodes;
        bool unary;
        std::vector<uint32_t> forms;  // bits 8-11 (set: the comparison kinds)
    };
    const Family families[] = {
        {{OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR}, false, {0, 1, 2, 3}},
        {{OP_NEG, OP_NOT}, true, {0, 1, 2, 3}},
        {{OP_SET}, false, {0, 1, 3, 4, 6, 7, 10, 11, 12, 14, 15}},
        {{OP_CONV}, false, {0, 1, 2, 3}},
    };
    for (const Family& family : families) {
        for (uint32_t opcode : family.opcodes) {
            for (uint32_t form : family.forms) {
                for (uint32_t t1 : kTypes) {
                    for (uint32_t t2 : kTypes) {
                        if (family.unary && t2 != VM_DOUBLE) continue;
                        const uint32_t word = opcode << 24 | t2 << 20 | t1 << 16 | form << 8;
                        // conv's second type is the target: nothing of it is on the stack.
                        const bool oneOperand = family.unary || opcode == OP_CONV;
                        const Shape checked = Checked(word, oneOperand, &strings);
                        ASSERT_NE(checked, kRefused) << Describe(word) << ": refused with its operands on the stack";
                        // Every kind a value operand may hold (each side), else the one set of operands.
                        const size_t rightKinds = t1 == VM_VARIABLE ? kinds.size() : 1;
                        const size_t leftKinds = !oneOperand && t2 == VM_VARIABLE ? kinds.size() : 1;
                        bool anyPushed = false;
                        for (size_t r = 0; r < rightKinds; ++r) {
                            for (size_t l = 0; l < leftKinds; ++l) {
                                const int references = held->m_refCount;
                                const Outcome o = RunHandler(word, oneOperand, kinds[r], kinds[l], held, checked);
                                const std::string what = Describe(word) + " kinds " + std::to_string(r) + "/" +
                                                         std::to_string(l);
                                ASSERT_EQ(held->m_refCount, references) << what << ": operands or result not let go";
                                ASSERT_EQ(VM_StringHandlesLive(), handles) << what;
                                if (o.failed) continue;
                                anyPushed = true;
                                ASSERT_EQ(o.pushed, checked) << what << ": the handler pushed "
                                                             << kShapeNames[o.pushed] << ", the check expects "
                                                             << kShapeNames[checked];
                            }
                        }
                        // `in` needs an object on its right, and none exist
                        // without the script-object runtime: its Bool stands.
                        const bool needsObjects = opcode == OP_SET && form == 11;
                        if (!needsObjects || checked == kEnds) {
                            ASSERT_EQ(anyPushed, checked != kEnds)
                                << Describe(word) << ": the check says " << kShapeNames[checked];
                        }
                    }
                }
            }
        }
    }
    ForgetReport();
    RValue_Free(&array);
    held->Release();
}

TEST_F(OperatorCheck, WhatTheHandlerReportsIsReportedWhenItRuns) {
    strings = {"x"};
    const struct {
        const char* code;
        const char* error;  // "" when the run succeeds
        double result;
    } cases[] = {
        // A string operand where the handler takes none: the report comes from the run.
        {"push.s \"x\"\npush.d 1\nand.d.s\nconv.d.v\nret.v", "DoAnd :: Execution Engine - Cannot operate on string type", 0},
        {"push.d 1\npush.s \"x\"\nshl.s.d\nconv.i.v\nret.v", "DoShl :: Execution Engine - Cannot operate on string type", 0},
        // An unlisted pair: a Bool and a value can only make a pair xor does not list.
        {"push.b true\npush.v global.#100001\nxor.v.b\nconv.d.v\nret.v", "DoXor :: Execution Error", 0},
        {"push.d 1\nconv.d.ds\nret.v", "DoConv :: Execution Error", 0},
        // neg and not of a Short change nothing.
        {"push.d 5\nneg.e\nnot.e\nconv.d.v\nret.v", "", 5},
    };
    RValue_SetReal(&Global(1), 2);
    for (const auto& c : cases) {
        ForgetReport();
        RValue r = Run(Code(c.code));
        if (*c.error) {
            EXPECT_NE(LastError().find(std::string("\n") + c.error + "\n"), std::string::npos) << c.code << LastError();
        } else {
            EXPECT_EQ(LastError(), "") << c.code;
            EXPECT_EQ(r.val, c.result) << c.code;
        }
        RValue_Free(&r);
    }
}

}  // namespace
}  // namespace vmtest
