// The plain loop's pre-decoded ops: locals, constants, arithmetic, set and
// branches, array elements and the runs they join. Each shape is run with
// operands of the kinds it is made for and of the kinds it hands to the
// handlers, which must give the handlers' own results and texts.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/vm_programs.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/object/object_base.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using FastOps = Arithmetic;

// Local 0 takes global g, then the body runs and local 0 is returned.
std::string WithLocal(int global, const std::string& body) {
    return "push.v global.#" + std::to_string(100000 + global) + "\npop.v.v local.#100000\n" + body +
           "push.l.v #100000\nret.v\n";
}

TEST_F(FastOps, LocalUpdatedByAConstantKeepsTheHandlersKinds) {
    Global(9).val = 2, Global(9).flags = 0, Global(9).kind = VALUE_REAL;
    const std::string plusOne = "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n";
    const std::string minusHalf = "push.l.v #100000\npush.d 0.5\nsub.d.v\npop.v.v local.#100000\n";
    const std::string timesTwo = "push.l.v #100000\npush.i 2\nmul.i.v\npop.v.v local.#100000\n";
    const struct {
        int global;
        std::string body;
        uint32_t kind;
        double number;
    } cases[] = {
        {9, minusHalf, VALUE_REAL, 1.5},
        {9, plusOne + plusOne, VALUE_REAL, 4},
        {1, plusOne, VALUE_INT32, 6},      // int32 + Int stays int32
        {2, minusHalf, VALUE_REAL, 0.5},   // bool reads as a real
        {6, timesTwo, VALUE_INT64, -18},   // int64 * Int stays int64
        {1, minusHalf, VALUE_REAL, 4.5},
        // The same work unjoined: a value from a value and a local into a local.
        {9, "push.l.v #100000\npush.l.v #100000\nadd.v.v\npop.v.v local.#100000\n", VALUE_REAL, 4},
        {1, "push.l.v #100000\npush.l.v #100000\nmul.v.v\npop.v.v local.#100000\n", VALUE_INT32, 25},
        {9, "push.d 10\npop.v.d local.#100001\npush.l.v #100001\npush.l.v #100000\nsub.v.v\npop.v.v local.#100000\n",
         VALUE_REAL, 8},
        {6, "push.l.v #100000\npush.d 1.5\nadd.d.v\npop.v.v local.#100001\npush.l.v #100001\n"
            "pop.v.v local.#100000\n", VALUE_REAL, -7.5},
        // A value below, then a local: the value is the left operand.
        {9, "push.d 0.5\npop.v.d local.#100000\npush.v global.#100009\npush.l.v #100000\nsub.v.v\n"
            "pop.v.v local.#100000\n", VALUE_REAL, 1.5},
        {9, "push.v global.#100002\npush.l.v #100000\nsub.v.v\npop.v.v local.#100001\npush.l.v #100001\n"
            "pop.v.v local.#100000\n", VALUE_REAL, -1},
    };
    for (const auto& c : cases) {
        const std::string code = WithLocal(c.global, c.body);
        ExpectResult(code.c_str(), c.kind, c.number, nullptr);
    }
}

TEST_F(FastOps, OperandsTheOpsAreNotMadeForReportAsTheHandlersDo) {
    const struct {
        std::string code;
        const char* error;
    } cases[] = {
        {WithLocal(3, "push.l.v #100000\npush.d 1\nadd.d.v\npop.v.v local.#100000\n"), "DoAdd :: Execution Error"},
        {WithLocal(4, "push.l.v #100000\npush.i 1\nsub.i.v\npop.v.v local.#100000\n"), "DoSub :2: undefined value"},
        {WithLocal(5, "push.l.v #100000\npush.i 2\nset.i.v 256\nbt 1\n"), ""},
        {"push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\npush.l.v #100001\nret.v\n",
         "local variable <unknown variable>(100001, -2147483648) not set before reading it."},
    };
    for (const auto& c : cases) {
        ForgetReport();
        RValue r = Run(Code(c.code));
        if (*c.error) {
            EXPECT_NE(LastError().find(c.error), std::string::npos) << c.code << "\n" << LastError();
        } else {
            EXPECT_EQ(LastError(), "") << c.code;
        }
        RValue_Free(&r);
    }
}

TEST_F(FastOps, JoinedComparisonsBranchAsSetAndBtDo) {
    Global(9).val = 5, Global(9).flags = 0, Global(9).kind = VALUE_REAL;
    Global(10).val = std::nan(""), Global(10).flags = 0, Global(10).kind = VALUE_REAL;
    // Answers 1 when local 0 compared (kind) with the constant holds, else 0:
    // through bt, through bf, and with the global itself in place of the local.
    // And with the local plus 0 (a constant) compared, but for a string.
    const auto test = [](int global, const char* constant, int kind) {
        const std::string set = std::string(constant) + "\nset." + (constant[5] == 'd' ? "d" : "i") + ".v " +
                                std::to_string(kind * 256) + "\n";
        const std::string g = "push.v global.#" + std::to_string(100000 + global) + "\n";
        const std::string local = g + "pop.v.v local.#100000\npush.l.v #100000\n";
        std::vector<std::string> codes{local + set + "bt yes\npush.d 0\nret.d\nyes:\npush.d 1\nret.d\n",
                                       local + set + "bf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n",
                                       g + set + "bt yes\npush.d 0\nret.d\nyes:\npush.d 1\nret.d\n"};
        if (global != 3) codes.push_back(local + "push.d 0\nadd.d.v\n" + set + "bf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n");
        return codes;
    };
    const struct {
        int global;
        const char* constant;
        int kind;
        double expected;
    } cases[] = {
        {9, "push.i 6", 1, 1}, {9, "push.i 5", 1, 0}, {9, "push.d 5", 2, 1}, {9, "push.d 5", 3, 1},
        {9, "push.i 4", 4, 1}, {9, "push.i 5", 5, 1}, {9, "push.d 4.5", 6, 1}, {9, "push.d 5.5", 6, 0},
        {1, "push.i 6", 1, 1},  // int32 local: the Int pair
        {2, "push.i 1", 3, 1},  // bool local reads as a real
        {10, "push.d 1", 1, 0}, {10, "push.d 1", 4, 0}, {10, "push.d 1", 6, 0},  // NaN: every kind false
        {3, "push.i 1", 4, 1},  // a string and a number are unrelated: only kind 4 holds
    };
    for (const auto& c : cases) {
        for (const std::string& code : test(c.global, c.constant, c.kind)) {
            ExpectResult(code.c_str(), VALUE_REAL, c.expected, nullptr);
        }
    }
}

TEST_F(FastOps, ConstantsAndSumsStoredIntoLocals) {
    // local 1 = 7 (pop.v.i), local 2 = local 0 op local 1, then local 2.
    const auto sum = [](const char* op) {
        return std::string("push.i 7\npop.v.i local.#100001\npush.l.v #100000\npush.l.v #100001\n") + op +
               ".v.v\npop.v.v local.#100002\npush.l.v #100002\nret.v\n";
    };
    Global(9).val = 2.5, Global(9).flags = 0, Global(9).kind = VALUE_REAL;
    const struct {
        int global;
        const char* op;
        uint32_t kind;
        double number;
    } cases[] = {
        {9, "add", VALUE_REAL, 9.5}, {9, "sub", VALUE_REAL, -4.5}, {9, "mul", VALUE_REAL, 17.5},
        {2, "add", VALUE_REAL, 8},    // bool true reads as a real
        {1, "mul", VALUE_REAL, 35},   // int32 5 times the real 7: the handlers
    };
    for (const auto& c : cases) {
        const std::string code = "push.v global.#" + std::to_string(100000 + c.global) + "\npop.v.v local.#100000\n" + sum(c.op);
        ExpectResult(code.c_str(), c.kind, c.number, nullptr);
    }
    ExpectResult("push.i 7\npop.v.i local.#100000\npush.l.v #100000\nret.v\n", VALUE_REAL, 7, nullptr);
}

TEST_F(FastOps, CountingLoopPassesTheMessagePumpsBranches) {
    // 5,000 rounds: more branches than one pump interval, and every
    // 4,096th pumps, also while the loop's op goes round on its own.
    static int pumps;
    pumps = 0;
    const auto saved = VM_Hooks().processMessages;
    VM_Hooks().processMessages = [] { ++pumps; };
    const uint32_t before = VM_BranchCount;
    const std::string loop = vmbench::CountingLoop("5000") + "push.l.v #100000\nret.v\n";
    ExpectResult(loop.c_str(), VALUE_REAL, 2500, nullptr);
    VM_Hooks().processMessages = saved;
    EXPECT_EQ(VM_BranchCount - before, 5000u);
    EXPECT_EQ(pumps, int((before + 5000u) / 4096u - before / 4096u));
}

// Runs the body for local 1 from 0 to 99.
std::string Hundred(const std::string& label, const std::string& body) {
    return "push.d 0\npop.v.d local.#100001\n" + label + ":\n" + body + R"(
        push.l.v #100001
        push.i 1
        add.i.v
        pop.v.v local.#100001
        push.l.v #100001
        push.i 100
        set.i.v 256
        bt )" + label + "\n";
}

TEST_F(FastOps, ArrayElementsOfLocals) {
    // a[i] = i * 2 for i < 100, then the sum of a; b shares a and writes its own copy.
    const std::string fill = Hundred("fill", R"(
        push.l.v #100001
        push.l.v #100001
        add.v.v
        push.l.v #100001
        conv.v.i
        pop.v.v local.#100000[]
    )");
    const std::string sum = fill + "push.d 0\npop.v.d local.#100002\n" + Hundred("sum", R"(
        push.l.v #100002
        push.l.v #100001
        conv.v.i
        push.v local.#100000[]
        add.v.v
        pop.v.v local.#100002
    )") + "push.l.v #100002\nret.v\n";
    ExpectResult(sum.c_str(), VALUE_REAL, 9900, nullptr);
    // b shares a and writes element `at` of its own copy, in range or appended
    // (a's row has room): a keeps its values and its length.
    const auto shared = [&](const std::string& at) {
        return fill + R"(
        push.l.v #100000
        pop.v.v local.#100003
        push.d 5
        conv.d.v
        push.i )" + at + R"(
        pop.v.v local.#100003[]
        push.i )" + at + R"(
        push.v local.#100003[]
        push.i )" + at + R"(
        push.v local.#100000[]
        add.v.v
        ret.v
    )";
    };
    ExpectResult(shared("7").c_str(), VALUE_REAL, 5 + 14, nullptr);
    ForgetReport();
    RValue appended = Run(Code(shared("100")));
    EXPECT_NE(LastError().find("Variable Index [0,100] out of range [1,100]"), std::string::npos) << LastError();
    RValue_Free(&appended);
    ForgetReport();
    const std::string outside = fill + "push.i 200\npush.v local.#100000[]\nret.v\n";
    RValue r = Run(Code(outside));
    EXPECT_NE(LastError().find("Push :: Execution Error - Variable Index [0,200] out of range [1,100]"),
              std::string::npos)
        << LastError();
    RValue_Free(&r);
}

TEST_F(FastOps, ElementIndexOfALocalSumAtTheEdges) {
    // a[int(x + y)] = 7, then 0.5 + a[int(x + y)] + a[int(x + y)] + a[3], with
    // a an array of four (a[3] = 1.5): the joined ops and the handlers agree
    // at the edges of the 32-bit range (outside it the index is the most
    // negative, which names the whole variable: a becomes 7, and a[3] fails),
    // below 0, and in a second row.
    const std::string index = "push.l.v #100001\npush.l.v #100002\nadd.v.v\nconv.v.i\n";
    const auto program = [&](const char* x, const char* y) {
        return std::string("push.d ") + x + "\npop.v.d local.#100001\npush.d " + y + "\npop.v.d local.#100002\n" +
               "push.d 1.5\nconv.d.v\npush.i 3\npop.v.v local.#100000[]\n" +
               "push.d 7\npop.v.d local.#100003\npush.d 0.5\npop.v.d local.#100004\n" +
               "push.l.v #100003\n" + index + "pop.v.v local.#100000[]\n" +
               "push.l.v #100004\n" + index + "push.v local.#100000[]\nadd.v.v\npop.v.v local.#100004\n" + index +
               "push.v local.#100000[]\npush.l.v #100004\nadd.v.v\npush.i 3\npush.v local.#100000[]\nadd.v.v\nret.v\n";
    };
    const struct {
        const char* x;
        const char* y;
        const char* expected;  // the plain loop's report and result
    } cases[] = {
        {"1", "1.5", "|real 16"},
        {"-0.5", "0", "|real 16"},
        {"1e10", "-1e10", "|real 16"},
        {"31999.5", "0.5", "|real 16"},  // row 1
        {"2147483646", "1", "|real 16"},  // a grows to the last index (row 67108)
        {"2147483647", "1", "trying to index a variable which is not an array"},
        {"-2147483648", "-1", "trying to index a variable which is not an array"},
        {"4294967296", "1", "trying to index a variable which is not an array"},
        {"-1", "0", "Variable Index [0,-1] out of range [1,4]"},
    };
    for (const auto& c : cases) {
        CCode* code = Code(program(c.x, c.y));
        code->m_locals = 5;
        std::string seen[2];
        for (bool handlersOnly : {false, true}) {
            VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
            ForgetReport();
            RValue r = Run(code);
            char text[64];
            std::snprintf(text, sizeof text, "|%s %.17g", RValue_Kind(&r) == VALUE_REAL ? "real" : "other", r.val);
            seen[handlersOnly] = LastError() + text;
            RValue_Free(&r);
        }
        VM_Hooks().debuggerConnected = nullptr;
        EXPECT_EQ(seen[0], seen[1]) << c.x << " + " << c.y;
        EXPECT_NE(seen[0].find(c.expected), std::string::npos) << c.x << " + " << c.y << ": " << seen[0];
    }
}

// A loop of one sum into a local, then its step and test, is one op; the
// sum and the step may be one local, and a local of another kind sends both
// statements to the handlers, which answer as without the op.
TEST_F(FastOps, ALoopOfOneSumIsOneOpThatAnswersAsTheHandlers) {
    const auto loop = [](const char* start, const char* sum) {
        return std::string("push.d 0\npop.v.d local.#100001\n") + start + "pop.v.v local.#100000\nloop:\n" +
               "push.l.v #" + sum + "\npush.d 0.5\nadd.d.v\npop.v.v local.#" + sum + "\n" +
               "push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\n"
               "push.l.v #100001\npush.i 9\nset.i.v 256\nbt loop\n"
               "push.l.v #100000\npush.l.v #100001\nadd.v.v\nret.v\n";
    };
    const struct {
        std::string code;
        const char* expected;
    } cases[] = {
        {loop("push.d 1\nconv.d.v\n", "100000"), "|real 14.5"},  // 1 + 9 * 0.5, and the count 9
        {loop("push.d 1\nconv.d.v\n", "100001"), "|real 10"},    // the counter steps 1.5 a round up to 9: 1 + 9
        {loop("push.s \"a\"\nconv.s.v\n", "100000"), "DoAdd :: Execution Error"},
    };
    for (const auto& c : cases) {
        CCode* code = Code(c.code);
        code->m_locals = 2;
        const auto* fast = static_cast<const VMFastCode*>(code->m_code ? code->m_code->m_fast : nullptr);
        std::string seen[2];
        for (bool handlersOnly : {false, true}) {
            VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
            ForgetReport();
            RValue r = Run(code);
            char text[64];
            std::snprintf(text, sizeof text, "|%s %.17g", RValue_Kind(&r) == VALUE_REAL ? "real" : "other", r.val);
            seen[handlersOnly] = LastError() + text;
            RValue_Free(&r);
            if (!fast) fast = static_cast<const VMFastCode*>(code->m_code->m_fast);
        }
        VM_Hooks().debuggerConnected = nullptr;
        EXPECT_EQ(seen[0], seen[1]) << c.code;
        EXPECT_NE(seen[0].find(c.expected), std::string::npos) << c.code << ": " << seen[0];
        ASSERT_NE(fast, nullptr);
        int joined = 0;
        for (int n = 0; n < fast->opCount; ++n) joined += fast->ops[n].kind == FK_LOCALS_STEP_BRANCH;
        EXPECT_EQ(joined, 1) << c.code;
    }
}

TEST_F(FastOps, RowsOfAnArrayFillAndSumInOneOpAnElement) {
    // 1000 rows of 1000 through a row base: each inner loop is one op and
    // the loop's step and test.
    CCode* code = Code(vmbench::ArrayFillSum() + "push.l.v #100004\nret.v\n");
    code->m_locals = 5;
    RValue r = Run(code);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 1000 * 499500.0);
    const auto* fast = static_cast<const VMFastCode*>(code->m_code->m_fast);
    ASSERT_NE(fast, nullptr);
    int stores = 0, sums = 0, steps = 0;
    for (int n = 0; n < fast->opCount; ++n) {
        stores += fast->ops[n].kind == FK_STORE_ELEMENT_AT;
        sums += fast->ops[n].kind == FK_LOCAL_ARITH_ELEMENT;
        steps += fast->ops[n].kind == FK_LOCAL_STEP_BRANCH;
    }
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(sums, 1);
    EXPECT_EQ(steps, 4);
}

TEST_F(FastOps, EachCallLevelHasItsOwnLocals) {
    // Script 0 keeps the countdown in its local, counts down, calls itself
    // while the count is above 0, then returns its own local: 5 outermost.
    Global(9).val = 5, Global(9).flags = 0, Global(9).kind = VALUE_REAL;
    Script("push.v global.#100009\npop.v.v local.#100000\n" + CountDownGlobal9("done") + R"(
        call.i #100000 0
        popz.v
    done:
        push.l.v #100000
        ret.v
    )");
    ExpectResult("call.i #100000 0\nret.v\n", VALUE_REAL, 5, nullptr);
    EXPECT_EQ(Global(9).val, 0);
}

// Random statements over four locals, elements of an array local and calls
// of three small scripts, each in the shapes the ops are made for, with
// operands of every kind the globals hold.
std::string RandomProgram(std::mt19937& random) {
    const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const auto local = [&] { return std::to_string(100000 + pick(4)); };
    const auto constant = [&] {
        static const char* const kConstants[] = {"push.d 0.5", "push.d -3", "push.i 2", "push.i 0", "push.i -7"};
        return std::string(kConstants[pick(5)]);
    };
    const auto typeOf = [](const std::string& push) { return push[5] == 'd' ? std::string("d") : std::string("i"); };
    static const char* const kOps[] = {"add", "sub", "mul"};
    // Local 4 is an array of four (1.5 last), which local 5 may share;
    // locals 6 and 7 index it.
    std::string text = "push.d 1.5\nconv.d.v\npush.i 3\npop.v.v local.#100004[]\n";
    if (pick(2)) text += "push.l.v #100004\npop.v.v local.#100005\n";
    text += "push.i 0\npop.v.i local.#100006\npush.i 0\npop.v.i local.#100007\n";
    for (int k = 0; k < 4; ++k) text += "push.v global.#" + std::to_string(100009 + pick(4)) + "\npop.v.v local.#" +
                                        std::to_string(100000 + k) + "\n";
    // An element's index: int(local) or int(local + local), mostly of the
    // index locals. A NaN makes the most negative index, which names the
    // whole variable: a store through it replaces the array, and every later
    // element statement would end the program at its first read.
    const auto indexLocal = [&] { return pick(4) ? std::to_string(100006 + pick(2)) : local(); };
    const auto index = [&] {
        std::string s = "push.l.v #" + indexLocal() + "\n";
        if (pick(2)) s += "push.l.v #" + indexLocal() + "\nadd.v.v\n";
        return s + "conv.v.i\n";
    };
    const int statements = 4 + pick(12);
    for (int n = 0; n < statements; ++n) {
        const std::string label = "s" + std::to_string(n);
        const std::string c = constant();
        switch (pick(14)) {
            case 0:
                text += (pick(2) ? "push.l.v #" : "push.v local.#") + local() + "\n" + c + "\n" + kOps[pick(3)] + "." + typeOf(c) + ".v\npop.v.v local.#" +
                        local() + "\n";
                break;
            case 1:
                text += "push.l.v #" + local() + "\npush.l.v #" + local() + "\n" + kOps[pick(3)] + ".v.v\npop.v.v local.#" +
                        local() + "\n";
                break;
            case 2: {
                const std::string a = local();
                text += "push.l.v #" + a + "\n" + c + "\nadd." + typeOf(c) + ".v\npop.v.v local.#" + a + "\n";
                break;
            }
            case 3:
                // Skips the next statement when the test holds.
                text += "push.l.v #" + local() + "\n" + c + "\nset." + typeOf(c) + ".v " + std::to_string(256 * (1 + pick(6))) +
                        (pick(2) ? "\nbt " : "\nbf ") + label + "\n";
                text += "push.l.v #" + local() + "\npush.d 1\nadd.d.v\npop.v.v local.#" + local() + "\n" + label + ":\n";
                break;
            case 4:
                text += "push.v global.#" + std::to_string(100001 + pick(12)) + "\npop.v.v local.#" + local() + "\n";
                break;
            case 5:
                text += c + "\npop.v." + typeOf(c) + " local.#" + local() + "\n";
                break;
            case 6:
                text += "push.l.v #" + local() + "\nconv.v.i\nconv.i.v\npop.v.v local.#" + local() + "\n";
                break;
            case 7:
                text += "push.l.v #" + local() + "\n" + index() + "pop.v.v local.#100004[]\n";
                break;
            case 8: {
                // Read in range through locals 6 and 7 (0, 1 or 1.5 each): a run
                // abandoned there would leave the left operand on the stack.
                static const char* const kIndices[] = {"push.i 0\npop.v.i", "push.i 1\npop.v.i", "push.d 1.5\npop.v.d"};
                text += std::string(kIndices[pick(3)]) + " local.#100006\n" + kIndices[pick(3)] +
                        " local.#100007\npush.l.v #" + local() + "\npush.l.v #100006\n" +
                        (pick(2) ? "push.l.v #100007\nadd.v.v\n" : "") + "conv.v.i\npush.v local.#100004[]\n" +
                        kOps[pick(3)] + ".v.v\npop.v.v local.#" + local() + "\n";
                break;
            }
            case 10:
                text += "push.i " + std::to_string(pick(4)) + "\npop.v.i local.#100006\npush.l.v #100006\n" +
                        (pick(2) ? "push.l.v #100007\nadd.v.v\n" : "") +
                        "conv.v.i\npush.v local.#100004[]\npop.v.v local.#" + local() + "\n";
                break;
            case 11:
                text += c + "\nconv." + typeOf(c) + ".v\n" + index() + "pop.v.v local.#100004[]\n";
                break;
            case 13:
                // A value (a global's, or a script's answer) op a local, into a local.
                text += pick(2) ? "push.v global.#" + std::to_string(100001 + pick(12)) + "\n"
                                : "push.l.v #" + local() + "\ncall.i #10000" + std::to_string(pick(3)) + " 1\n";
                text += "push.l.v #" + local() + "\n" + kOps[pick(3)] + ".v.v\npop.v.v local.#" + local() + "\n";
                break;
            case 12:
                // Scripts 0 to 2 (set up by the test) of one local.
                text += "push.l.v #" + local() + "\ncall.i #10000" + std::to_string(pick(3)) + " 1\npop.v.v local.#" +
                        local() + "\n";
                break;
            default:
                text += "push.v local.#" + local() + "\npush.v local.#" + local() + "\n" + kOps[pick(3)] +
                        ".v.v\npop.v.v local.#" + local() + "\n";
                break;
        }
    }
    for (int k = 1; k < 4; ++k)
        text += "push.l.v #" + std::to_string(100000 + k) + "\npop.v.v global.#" + std::to_string(100013 + k) + "\n";
    for (int k = 0; k < 4; ++k)
        text += "push.i " + std::to_string(k) + "\npush.v local.#100004[]\npop.v.v global.#" +
                std::to_string(100017 + k) + "\n";
    return text + "push.l.v #100000\nret.v\n";
}

TEST_F(FastOps, RandomProgramsRunAsTheHandlersRunThem) {
    // Each program runs in the plain loop and in the debugging loop, which
    // runs every instruction through its handler; results and reports agree.
    std::mt19937 random(20261213);
    // The results go to globals 13 to 20: a global object with room for them.
    FreeOperandGlobals();
    ZZObjectBase::Free(g_pGlobal);
    g_pGlobal = Object_NewWithSlots(24);
    // Scripts called by the programs: argument0 back, script 0 of
    // argument0 - 0.5, argument0 squared.
    Script(WithArgument0("push.b.v builtin.argument0\nret.v\n"));
    Script(WithArgument0("push.b.v builtin.argument0\npush.d 0.5\nsub.d.v\ncall.i #100000 1\nret.v\n"));
    Script(WithArgument0("push.b.v builtin.argument0\npush.b.v builtin.argument0\nmul.v.v\nret.v\n"));
    const auto outcome = [&](CCode* code, bool handlersOnly) {
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        FreeOperandGlobals();
        SetOperandGlobals();
        const double reals[] = {2.5, -1, 0, std::nan("")};
        for (int g = 9; g <= 20; ++g) {
            RValue_Free(&Global(g));
            Global(g).val = reals[(g - 9) % 4], Global(g).flags = 0, Global(g).kind = VALUE_REAL;
        }
        // Some results go to globals never set, whose first write gives them flags.
        for (int g = 15; g <= 20; g += 2) Global(g).kind = VALUE_UNSET;
        ForgetReport();
        // Local 0 comes back whole (flags included); the others through globals.
        RValue r = Run(code);
        std::string seen = LastError() + "|";
        for (int g = 13; g <= 20; ++g) {
            const RValue& v = g == 13 ? r : Global(g);
            char text[64];
            std::snprintf(text, sizeof text, "%u:%u:%llx|", v.kind, v.flags,
                          RValue_HoldsRef(&v) ? 0ull : (unsigned long long)v.v64);
            seen += text;
        }
        RValue_Free(&r);
        return seen;
    };
    for (int n = 0; n < 400; ++n) {
        const std::string text = RandomProgram(random);
        CCode* code = Code(text);
        code->m_locals = 8;  // the array and index locals among the flat slots
        const std::string plain = outcome(code, false), handlers = outcome(code, true);
        EXPECT_EQ(plain, handlers) << text;
    }
    VM_Hooks().debuggerConnected = nullptr;
    for (int g = 9; g <= 20; ++g) RValue_Free(&Global(g));
}

// A text constant made a value is one op (the constant's shared record, a
// reference more); a script object popped into a local is copied whole. Both
// answer as the handlers do, texts, flags and references included, and a
// local that holds a reference sends the pop to them.
TEST_F(FastOps, TextConstantValuesAndObjectsIntoLocalsAnswerAsTheHandlers) {
    ZZObjectBase* object = Object_NewWithSlots(0);
    RValue_Free(&Global(9));
    Global(9).kind = VALUE_OBJECT, Global(9).flags = 7, Global(9).v64 = 0, Global(9).pObj = object;
    const std::string longText(80, 'w');  // past the shared constants' length
    const struct {
        std::string code;
        const char* expected;
        int textOps;  // FK_PUSH_TEXT_VALUE ops made
    } cases[] = {
        {"push.s \"name\"\nconv.s.v\nret.v\n", "name refs 2", 1},
        {"push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\nadd.v.v\nret.v\n", "ab refs 1", 2},
        {"push.s \"name\"\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\nret.v\n", "name refs 2", 1},
        {"push.s \"" + longText + "\"\nconv.s.v\nret.v\n", "refs 1", 1},
        {"push.s \"\"\nconv.s.v\nret.v\n", "| refs 2", 1},
        {"push.v global.#100009\npop.v.v local.#100000\npush.l.v #100000\nret.v\n", "object flags 7", 0},
        {"push.d 1\npop.v.d local.#100000\npush.v global.#100009\npop.v.v local.#100000\npush.l.v #100000\nret.v\n",
         "object flags 7", 0},
        // Over a text: the handlers release it.
        {"push.s \"name\"\nconv.s.v\npop.v.v local.#100000\npush.v global.#100009\npop.v.v local.#100000\n"
         "push.l.v #100000\nret.v\n", "object flags 7", 1},
        {"push.v global.#100009\npop.v.v local.#100001\npush.v global.#100009\npop.v.v local.#100001\n"
         "push.l.v #100001\nret.v\n", "object flags 7", 0},
    };
    for (const auto& c : cases) {
        CCode* code = Code(c.code);
        code->m_locals = 2;
        std::string seen[2];
        for (bool handlersOnly : {false, true}) {
            VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
            ForgetReport();
            RValue r = Run(code);
            std::string d = LastError() + "|";
            if (RValue_Kind(&r) == VALUE_STRING && r.pRefString) {
                d += std::string(r.pRefString->m_thing ? r.pRefString->m_thing : "") + " refs " +
                     std::to_string(r.pRefString->m_refCount);
            } else if (RValue_Kind(&r) == VALUE_OBJECT) {
                d += std::string(r.pObj == object ? "object" : "another object") + " flags " + std::to_string(r.flags);
            } else {
                d += "kind " + std::to_string(RValue_Kind(&r));
            }
            seen[handlersOnly] = d + " string flags " + std::to_string(RValue_Kind(&r) == VALUE_STRING ? r.flags : 0);
            RValue_Free(&r);
        }
        VM_Hooks().debuggerConnected = nullptr;
        EXPECT_EQ(seen[0], seen[1]) << c.code;
        EXPECT_NE(seen[0].find(c.expected), std::string::npos) << c.code << ": " << seen[0];
        const auto* fast = static_cast<const VMFastCode*>(code->m_code ? code->m_code->m_fast : nullptr);
        ASSERT_NE(fast, nullptr);
        int textOps = 0;
        for (int n = 0; n < fast->opCount; ++n) textOps += fast->ops[n].kind == FK_PUSH_TEXT_VALUE;
        EXPECT_EQ(textOps, c.textOps) << c.code;
    }
    RValue_Free(&Global(9));
    Global(9).kind = VALUE_UNDEFINED;
    ZZObjectBase::Free(object);
}

TEST(FastOpsDecode, BranchOutsideTheCodeIsLeftToTheHandlers) {
    // b +2 (to the end), then an unreachable b -4 that would land before the code.
    const uint32_t words[] = {uint32_t(OP_B) << 24 | 2u, uint32_t(OP_B) << 24 | (uint32_t(-4) & 0x7FFFFFu)};
    const int32_t starts[] = {0, 4};
    VMFastCode* code = VM_BuildFastCode(words, 8, starts, 2, nullptr);
    ASSERT_EQ(code->opCount, 2);
    EXPECT_EQ(code->ops[0].kind, FK_B);
    EXPECT_EQ(code->ops[0].target, 2);  // the end op
    EXPECT_EQ(code->ops[1].kind, FK_CLASSIC);
    QB_FREE(code);
}

}  // namespace
}  // namespace vmtest
