// Script calls and returns made by the plain loop's ops, which run a callee
// in the same run of the ops as its caller: results, reports and the frame
// afterwards match the handlers' own calls.
#include <cstdio>
#include <string>

#include "bench/vm_programs.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/room/builtin_variables.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

std::string g_overflow;

class FastCalls : public VMTest {
protected:
    // The run's report, result, the argument count it leaves and the name a
    // stack overflow gave, in the plain loop or (handlersOnly) in the
    // debugging loop, which calls through the handlers.
    std::string Outcome(CCode* code, bool handlersOnly, CInstance* self = nullptr) {
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        VM_Hooks().stackOverflow = [](const char* name) { g_overflow = name; };
        g_overflow.clear();
        ForgetReport();
        RValue r = Run(code, self);
        char text[96];
        if (r.kind == VALUE_STRING) {
            std::snprintf(text, sizeof text, "|text %s %d|%d|", r.pRefString->m_thing, r.pRefString->m_refCount,
                          VM_ArgCount);
        } else if (r.kind == VALUE_REAL) {
            std::snprintf(text, sizeof text, "|real %.17g|%d|", r.val, VM_ArgCount);
        } else {
            std::snprintf(text, sizeof text, "|%u:%llx|%d|", r.kind, RValue_HoldsRef(&r) ? 0ull : (unsigned long long)r.v64,
                          VM_ArgCount);
        }
        RValue_Free(&r);
        VM_Hooks().debuggerConnected = nullptr;
        return LastError() + text + g_overflow;
    }

    // down(n) = n > 0 ? down(n - 1) + 1 : what `bottom` returns, as script `index`.
    static std::string Down(int index, const std::string& bottom) {
        return VMTest::WithArgument0(R"(
        push.b.v builtin.argument0
        push.i 0
        set.i.v 1536
        bf bottom
        push.b.v builtin.argument0
        push.i 1
        sub.i.v
        )" + Op("call.i #%d 1", 100000 + index) + R"(
        push.i 1
        add.i.v
        ret.v
    bottom:
)" + bottom);
    }
};

TEST_F(FastCalls, RecursionAndReturnsMatchTheHandlers) {
    // Script 0: fib. Script 1: down(n) = n > 0 ? down(n - 1) + 1 : global 9.
    // Script 2: 7 through ret.d below 2, else exit (real 0); script 3 runs
    // off its end after calling script 2; script 4's last instruction is a
    // call (of down(5)), whose return finds no op after it.
    Script(WithArgument0(vmbench::Fib("#100000")), "qbl_Script_fib");
    Script(Down(1, "push.v global.#100009\nret.v\n"), "qbl_Script_down");
    Script(WithArgument0("push.b.v builtin.argument0\npush.i 2\nset.i.v 256\nbf out\npush.d 7\nret.d\nout:\nexit.i\n"));
    Script("push.i 1\nconv.i.v\ncall.i #100002 1\npopz.v\n");
    Script("push.i 5\nconv.i.v\ncall.i #100001 1\n");
    const auto program = [&](int depth) {
        return Code("push.i 12\nconv.i.v\ncall.i #100000 1\n"
                    "push.i " + std::to_string(depth) + "\nconv.i.v\ncall.i #100001 1\nadd.v.v\n"
                    "push.i 1\nconv.i.v\ncall.i #100002 1\nadd.v.v\n"
                    "push.i 3\nconv.i.v\ncall.i #100002 1\nadd.v.v\n"
                    "call.i #100003 0\nadd.v.v\ncall.i #100004 0\nadd.v.v\nret.v\n");
    };
    const struct {
        int depth;  // deep, past the stack's first block, past the depth limit
        const char* bottom;
    } cases[] = {{10, "real"}, {150, "real"}, {700, "real"}, {150, "int"}, {700, "text"}, {20, "undefined"},
                 {10001, "real"}};
    for (const auto& c : cases) {
        RValue_Free(&Global(9));
        if (std::string(c.bottom) == "real") RValue_SetReal(&Global(9), 0.5);
        if (std::string(c.bottom) == "int") Global(9).v64 = 0, Global(9).v32 = 4, Global(9).kind = VALUE_INT32;
        if (std::string(c.bottom) == "text") RValue_SetString(&Global(9), "ab");
        if (std::string(c.bottom) == "undefined") Global(9).kind = VALUE_UNDEFINED;
        CCode* code = program(c.depth);
        const std::string plain = Outcome(code, false);
        EXPECT_EQ(plain, Outcome(code, true)) << c.depth << " " << c.bottom;
        // fib(12) + depth + 0.5 + 7 + 0 + 0 + 0
        if (c.depth == 150 && std::string(c.bottom) == "real") {
            EXPECT_EQ(plain, "|real 301.5|0|");
        }
        if (c.depth == 10001) {
            EXPECT_EQ(plain.substr(plain.size() - 15), "qbl_Script_down") << plain;
        }
        EXPECT_EQ(VM_CurrentFrame, nullptr);
    }
    RValue_Free(&Global(9));
}

TEST_F(FastCalls, CallerReadsItsArgumentsWhereTheStackMovedThem) {
    // Script 1 calls script 0 (down) 700 deep, which grows the stack into a
    // new block (countdown notes its size at the bottom), then returns
    // argument0, or down's result + argument0: the caller's argument is read
    // from where the stack moved it.
    Script(Down(0, Op("call.i #%d 0", Builtins().countdown) + "\npopz.v\npush.d 0.5\nret.d\n"));
    Script(WithArgument0("push.i 700\nconv.i.v\ncall.i #100000 1\npopz.v\npush.b.v builtin.argument0\nret.v\n"));
    Script(WithArgument0("push.i 700\nconv.i.v\ncall.i #100000 1\npush.b.v builtin.argument0\nadd.v.v\nret.v\n"));
    RValue_Free(&Global(9));
    RValue_SetString(&Global(9), "ab");
    CCode* text = Code("push.v global.#100009\ncall.i #100001 1\nret.v\n");
    CCode* sum = Code("push.d 0.25\nconv.d.v\ncall.i #100002 1\nret.v\n");
    for (bool handlersOnly : {false, true}) {
        EXPECT_EQ(Outcome(text, handlersOnly), "|text ab 2|0|") << handlersOnly;
        EXPECT_EQ(Outcome(sum, handlersOnly), "|real 700.75|0|") << handlersOnly;
        EXPECT_GT(g_maxStackSize, 16384) << "the stack grew";
    }
    RValue_Free(&Global(9));
}

TEST_F(FastCalls, ScriptCalledAgainFromABuiltinInsideItsNestedRun) {
    // Script 0 counts global 9 down; while it is above 0 it runs the nested
    // code through a builtin (a new frame), which calls script 0 of 1 again,
    // and adds its argument0 to what that gives; at 0 it returns argument0
    // plus global 10.
    Script(WithArgument0(CountDownGlobal9("bottom") + Op("call.i #%d 0", Builtins().runNested) + R"(
        push.b.v builtin.argument0
        add.v.v
        ret.v
    bottom:
        push.b.v builtin.argument0
        push.v global.#100010
        add.v.v
        ret.v
    )"));
    g_nestedCode = Code("push.d 1\nconv.d.v\ncall.i #100000 1\nret.v\n", "qbl_Nested");
    CCode* code = Code("push.d 0.5\nconv.d.v\ncall.i #100000 1\nret.v\n");
    const struct {
        int frames;
        bool text;  // global 10 a string: the innermost frame fails
        const char* expected;
    } cases[] = {{50, false, "|real 50.5|0|"}, {200, false, "|real 200.5|0|"}, {50, true, nullptr}};
    for (const auto& c : cases) {
        std::string seen[2];
        for (bool handlersOnly : {false, true}) {
            RValue_Free(&Global(9));
            RValue_SetReal(&Global(9), c.frames);
            RValue_Free(&Global(10));
            if (c.text) {
                RValue_SetString(&Global(10), "ab");
            } else {
                RValue_SetReal(&Global(10), 1);
            }
            seen[handlersOnly] = Outcome(code, handlersOnly);
            EXPECT_EQ(VM_CurrentFrame, nullptr);
        }
        EXPECT_EQ(seen[0], seen[1]) << c.frames;
        if (c.expected) {
            EXPECT_EQ(seen[0], c.expected) << c.frames;
        } else {
            // The innermost frame's run ends at the report; the builtin gives
            // 0 to the frame around it, which goes on.
            EXPECT_NE(seen[0].find("DoAdd :: Execution Error\nat qbl_Script_test"), std::string::npos) << seen[0];
            EXPECT_EQ(seen[0].substr(seen[0].size() - 13), "|real 48.5|0|") << seen[0];
        }
    }
    RValue_Free(&Global(9));
    RValue_Free(&Global(10));
}

TEST_F(FastCalls, ReturnedArgumentsAndSumsKeepTheirKinds) {
    // Script 0 returns argument0; script 1 returns argument0 + argument0;
    // script 2 returns script 0 of argument0 - 1.
    Script(WithArgument0("push.b.v builtin.argument0\nret.v\n"));
    Script(WithArgument0("push.b.v builtin.argument0\npush.b.v builtin.argument0\nadd.v.v\nret.v\n"));
    Script(WithArgument0("push.b.v builtin.argument0\npush.i 1\nsub.i.v\ncall.i #100000 1\nret.v\n"));
    CCode* code = Code(R"(
        push.v global.#100009
        call.i #100000 1
        push.v global.#100009
        call.i #100001 1
        add.v.v
        ret.v
    )");
    CCode* less = Code("push.v global.#100009\ncall.i #100002 1\nret.v\n");
    const struct {
        const char* kind;
        const char* expected;  // x + (x + x), then x - 1
        const char* less;
    } cases[] = {{"real", "|real 1.5|0|", "|real -0.5|0|"},
                 {"int", "|7:f|0|", "|7:4|0|"},
                 {"text", "|text ababab 1|0|", "DoSub"}};
    for (const auto& c : cases) {
        RValue_Free(&Global(9));
        if (std::string(c.kind) == "real") RValue_SetReal(&Global(9), 0.5);
        if (std::string(c.kind) == "int") Global(9).v64 = 0, Global(9).v32 = 5, Global(9).kind = VALUE_INT32;
        if (std::string(c.kind) == "text") RValue_SetString(&Global(9), "ab");
        const std::string plain = Outcome(code, false);
        EXPECT_EQ(plain, Outcome(code, true)) << c.kind;
        EXPECT_EQ(plain, c.expected) << c.kind;
        const std::string lessPlain = Outcome(less, false);
        EXPECT_EQ(lessPlain, Outcome(less, true)) << c.kind;
        EXPECT_NE(lessPlain.find(c.less), std::string::npos) << lessPlain;
        if (std::string(c.kind) == "text") {
            EXPECT_EQ(Global(9).pRefString->m_refCount, 1) << "the argument's references all went back";
        }
    }
    RValue_Free(&Global(9));
}

TEST_F(FastCalls, CalleeSeesItsArgumentsAsTheHandlersGiveThem) {
    // Script 0: argument_count * 100 + argument[argument_count - 1].
    std::string callee = R"(
        push.b.v builtin.argument_count
        push.i 100
        mul.i.v
        push.b.v builtin.argument_count
        push.i 1
        sub.i.v
        conv.v.i
        push.v builtin.argument[]
        add.v.v
        ret.v
    )";
    // argument[n] is read on an instance, as in an event.
    Variable_BuiltIn_Init();
    world.AddObject(0);
    CInstance* self = world.Create(0, 3, 4);
    // The builtins by their ids ("argument" only where it is indexed).
    for (const char* name : {"argument_count", "argument["}) {
        const std::string from = std::string("builtin.") + name;
        std::string id = name;
        id = "builtin.#" + std::to_string(Variable_BuiltIn_Find(id.substr(0, id.find('[')).c_str())) +
             (id.back() == '[' ? "[" : "");
        for (size_t at; (at = callee.find(from)) != std::string::npos;) callee.replace(at, from.size(), id);
    }
    Script(callee, "qbl_Script_args");
    // Built first, so that every case's call is entered by the ops.
    ASSERT_TRUE(VM_BuildIndex(scripts[0]->m_code, "qbl_Script_args", 0, nullptr));
    const struct {
        const char* call;  // the arguments pushed last first, then the call
        const char* expected;
    } cases[] = {
        {"push.d 7\nconv.d.v\ncall.i #100000 1\n", "|real 107|0|"},
        {"push.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i #100000 3\n", "|real 303|0|"},
        // No argument -1: the read reports. A text last argument: the sum reports.
        {"call.i #100000 0\n", nullptr},
        {"push.s \"x\"\nconv.s.v\npush.d 1\nconv.d.v\ncall.i #100000 2\n", nullptr},
    };
    for (const auto& c : cases) {
        CCode* code = Code(std::string(c.call) + "ret.v\n");
        const std::string plain = Outcome(code, false, self);
        EXPECT_EQ(plain, Outcome(code, true, self)) << c.call;
        if (c.expected) {
            EXPECT_EQ(plain, c.expected) << c.call;
        } else {
            EXPECT_NE(plain.find("qbl_Script_args"), std::string::npos) << plain;
        }
    }
}

VMTest* g_swapTest = nullptr;
CCode* g_swapCode = nullptr;

// Script 0 of the running test becomes g_swapCode, as a load that replaces
// the script table would change what the index names.
void SwapScript0(RValue*, CInstance*, CInstance*, int, RValue*) { g_swapTest->scripts[0] = g_swapCode; }

TEST_F(FastCalls, ScriptReplacedByABuiltinRunsItsNewCodeAtTheNextCall) {
    static const int swap = [] {
        Function_Add("vmtest_swap_script0", SwapScript0, 0, false);
        return Function_Count() - 1;
    }();
    Script("push.d 1\nret.d\n");
    CCode* first = scripts[0];
    g_swapTest = this;
    g_swapCode = Code("push.d 2\nret.d\n");
    // The first call builds script 0; the second finds it ready; the third
    // follows the swap: 1 + 1 + 2.
    CCode* code = Code("call.i #100000 0\ncall.i #100000 0\nadd.v.v\n" + Op("call.i #%d 0", swap) +
                       "\npopz.v\ncall.i #100000 0\nadd.v.v\nret.v\n");
    for (bool handlersOnly : {false, true}) {
        scripts[0] = first;
        EXPECT_EQ(Outcome(code, handlersOnly), "|real 4|0|") << handlersOnly;
    }
}

}  // namespace
}  // namespace vmtest
