// The loop, frames and calls: returns, exit, running off the end, builtins,
// scripts, script_execute, deep recursion and the bounds on depth and runs.
#include "runner/core/memory_manager.h"
#include "runner/object/object_base.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "support/test_support.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Runs short bytecode texts and checks what the loop leaves behind: the run's result, the global
// slots, the last error and the counts of references and string handles. Code gives what a test
// runs itself, Script adds a script that such code reaches by id, and Run executes it. In the
// bytecode global.#100000 is Global(0), global.#100001 is Global(1) and so on, and #100000 as a
// call target is the first script added. Hooks and counters are shared state, so a test sets the
// ones it reads before it runs. Real turns a value that is not a real into -999, so a wrong type
// fails a numeric check too.
double Real(const RValue& v) { return RValue_Kind(&v) == VALUE_REAL ? v.val : -999; }

using Calls = VMTest;

TEST_F(Calls, ReturnsExitAndTheEndOfAScript) {
    struct Case {
        const char* script;
        uint32_t kind;
        double value;
    };
    // ret of any type hands the caller a whole value; exit and the end give real 0.
    const Case cases[] = {
        {"push.d 42\nret.d", VALUE_REAL, 42},
        {"push.i 7\nret.i", VALUE_REAL, 7},
        {"push.b true\nret.b", VALUE_BOOL, 1},
        {"push.i 3\nconv.i.v\nret.v", VALUE_REAL, 3},
        {"push.i 5\nexit.i", VALUE_REAL, 0},
        {"push.i 5\npopz.i", VALUE_REAL, 0},
        {"ret.e", VALUE_UNDEFINED, 0},
    };
    for (const Case& c : cases) {
        // Emptying both lists makes the case's script the first one again, which is what call.i
        // #100000 reaches.
        scripts.clear();
        scriptNames.clear();
        Script(c.script);
        // Below the call a Double that must still be there afterwards.
        CCode* caller = Code("push.d 9\ncall.i #100000 0\npop.v.v global.#100000\npop.i.d global.#100001");
        Run(caller);
        EXPECT_EQ(LastError(), "") << c.script;
        EXPECT_EQ(RValue_Kind(&Global(0)), c.kind) << c.script;
        // An undefined value has no number worth comparing, so its kind alone is checked.
        if (c.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(Global(0).val, c.value) << c.script;
        }
        // The last pop takes whatever lies under the call's result. If the call removed too much
        // or left something extra, it would not find the 9.
        EXPECT_EQ(Real(Global(1)), 9) << c.script;
    }
}

TEST_F(Calls, RunResultIsWhatRetLeft) {
    RValue r = Run(Code("push.d 2.5\nret.d"));
    EXPECT_EQ(Real(r), 2.5);
    // Code that ends without ret leaves the result as it was.
    r = Run(Code("push.d 1\npopz.d"));
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    // exit at the outermost level ends the run.
    r = Run(Code("exit.i\npush.d 1\nret.d"));
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
}

TEST_F(Calls, BuiltinWithThreeArgumentsLeavesOneEntryAndRestoresReferences) {
    RValue text{};
    // The count returned here includes both holders, the global and text, so it is the number to
    // come back to once the pushed copy is gone.
    const int before = HoldInGlobal0(&text, "argument");
    RValue_SetReal(&Global(1), 4);
    // The string travels as the middle of three arguments, between two 4s, so the sum of 8 comes
    // from the numbers alone. The 9 pushed first lies below the arguments and is popped after the
    // result.
    CCode* code = Code(Op(R"(
        push.d 9
        push.v global.#100001
        push.v global.#100000
        push.v global.#100001
        call.i #%d 3
        pop.v.v global.#100002
        pop.i.d global.#100003
    )", Builtins().sum3) + Op("\ncall.i #%d 0\npop.v.v global.#100004", Builtins().noResult));
    Run(code);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(Real(Global(2)), 8);
    EXPECT_EQ(Real(Global(3)), 9) << "the entry below the arguments is untouched";
    EXPECT_EQ(text.pRefString->m_refCount, before);
    EXPECT_EQ(Real(Global(4)), 0) << "a builtin that sets nothing gives real 0";
    // The test's own reference goes last, because the check of the count reads the string through
    // it.
    RValue_Free(&text);
}

TEST_F(Calls, ScriptArgumentsAndScriptExecute) {
    // Script 0 returns its argument 0; script_execute calls it by index with the rest.
    Script(Op("call.i #%d 0\nret.v", Builtins().argument0));
    RValue_SetReal(&Global(0), 0);
    RValue_SetReal(&Global(1), 31);
    // Arguments are pushed last to first. The script index, global 0, is therefore pushed after
    // the 31 and becomes argument 0 of script_execute, which hands the 31 on as the script's
    // argument 0. The second call passes the same 31 directly, so both routes must agree.
    CCode* code = Code(R"(
        push.v global.#100001
        push.v global.#100000
        call.i #499999 2
        pop.v.v global.#100002
        push.v global.#100001
        call.i #100000 1
        pop.v.v global.#100003
    )");
    Run(code);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(Real(Global(2)), 31);
    EXPECT_EQ(Real(Global(3)), 31);
}

// Extension function ids start at 500000: id 0 is an extension function like
// the others, in the plain loop and in the handlers' loop.
TEST_F(Calls, ExtensionIdsFromZeroReachTheExtensionHook) {
    // The hook is a lambda without captures, which can still reach a variable with static storage.
    static std::string seen;
    const auto before = VM_Hooks().extensionCall;
    VM_Hooks().extensionCall = [](int32_t id, int argc, RValue*, RValue* result) {
        seen += std::to_string(id) + "/" + std::to_string(argc) + ";";
        RValue_SetReal(result, 10 + id);
        return true;
    };
    RValue_SetReal(&Global(1), 5);
    CCode* code = Code(R"(
        push.v global.#100001
        call.i #500000 1
        pop.v.v global.#100002
        call.i #500003 0
        pop.v.v global.#100003
    )");
    // The first round runs without a debugger hook, the second with one that answers true, to take
    // the code through the other loop. The unary plus turns the lambda into a plain function
    // pointer, so that both arms of the conditional have a common type with nullptr.
    for (bool handlersOnly : {false, true}) {
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        seen.clear();
        Run(code);
        EXPECT_EQ(LastError(), "");
        // The hook gets the id less 500000 and the argument count: 500000 with one argument is
        // 0/1, 500003 with none is 3/0. The results 10 and 13 are 10 plus that id.
        EXPECT_EQ(seen, "0/1;3/0;") << handlersOnly;
        EXPECT_EQ(Real(Global(2)), 10) << handlersOnly;
        EXPECT_EQ(Real(Global(3)), 13) << handlersOnly;
    }
    VM_Hooks().debuggerConnected = nullptr;
    VM_Hooks().extensionCall = before;
}

// A call of an extension function that is not there (the hook answers false,
// or there is no hook) pushes the real 0 in the arguments' place and the code
// goes on, in both loops.
TEST_F(Calls, AnExtensionFunctionThatIsNotThereGivesRealZero) {
    const auto before = VM_Hooks().extensionCall;
    RValue text{};
    const int held = HoldInGlobal0(&text, "argument");
    CCode* code = Code(R"(
        push.v global.#100000
        call.i #500003 1
        pop.v.v global.#100002
        push.d 7
        pop.v.d global.#100003
    )");
    using Hook = bool (*)(int32_t, int, RValue*, RValue*);
    const Hook refuses = [](int32_t, int, RValue*, RValue*) { return false; };
    // Both ways of being absent are tried in both loops, four rounds in all.
    for (const Hook hook : {refuses, Hook(nullptr)}) {
        VM_Hooks().extensionCall = hook;
        for (bool handlersOnly : {false, true}) {
            VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
            // The old string makes a skipped store visible: if the call pushed no result or the
            // pop did not happen, the kind would still be a string. Global 3 is zeroed for the
            // same reason, so the 7 must come from this round.
            RValue_SetString(&Global(2), "stale");
            RValue_SetReal(&Global(3), 0);
            Run(code);
            EXPECT_EQ(LastError(), "") << handlersOnly;
            EXPECT_EQ(RValue_Kind(&Global(2)), uint32_t(VALUE_REAL)) << handlersOnly;
            EXPECT_EQ(Real(Global(2)), 0) << handlersOnly;
            EXPECT_EQ(Real(Global(3)), 7) << "the code went on";
            EXPECT_EQ(text.pRefString->m_refCount, held) << "the argument was released";
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
    VM_Hooks().extensionCall = before;
    RValue_Free(&text);
}

TEST_F(Calls, CallerArgumentsAreVisibleAgainAfterACall) {
    Script("push.d 1\nret.d");
    RValue args[2] = {};
    RValue_SetReal(&args[0], 11);
    RValue_SetReal(&args[1], 12);
    // The script is called with no arguments, which replaces the run's own two for as long as it
    // lasts. Reading argument 0 afterwards must give 11 again, not what the inner call had.
    CCode* code = Code(Op("call.i #100000 0\npopz.v\ncall.i #%d 0\nret.v", Builtins().argument0));
    RValue r = Run(code, nullptr, nullptr, 2, args);
    EXPECT_EQ(Real(r), 11);
    EXPECT_EQ(VM_ArgCount, 0) << "the run restores the arguments it found";
}

TEST_F(Calls, DeepRecursionMovesTheStackAndReturnsRight) {
    // Script 0 passes its argument on to the script the countdown names; script 1 returns it.
    const std::string passOn = Op("call.i #%d 0\ncall.i #499999 2\nret.v", Builtins().countdown);
    Script(Op("call.i #%d 0\n", Builtins().argument0) + passOn);
    Script(Op("call.i #%d 0\nret.v", Builtins().argument0));
    RValue text{};
    const int before = HoldInGlobal0(&text, "deep");
    g_countdown = 3000;
    RValue r = Run(Code("push.v global.#100000\n" + passOn));
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_STREQ(r.pRefString->m_thing, "deep");
    // The block grows while thousands of callers wait on it, so a level that went on using an
    // address in the old block would lose its value or its way back.
    EXPECT_GT(g_maxStackSize, VM_StackChunk * 8) << "the stack block grew";
    // The result holds a reference of its own, so it is released before the count is compared.
    RValue_Free(&r);
    EXPECT_EQ(text.pRefString->m_refCount, before);
    RValue_Free(&text);
}

std::string g_overflowName;

TEST_F(Calls, CallDepthAndNestedRunsAreBounded) {
    VM_Hooks().stackOverflow = [](const char* name) { g_overflowName = name; };
    Script(Op("call.i #%d 0\ncall.i #499999 1\nret.v", Builtins().countdown), "qbl_Script_forever");
    // With over a billion steps to go the countdown cannot finish first, so a bound has to stop
    // the recursion.
    g_countdown = 1 << 30;
    RValue r = Run(Code(Op("call.i #%d 0\ncall.i #499999 1\nret.v", Builtins().countdown), "qbl_Outer"));
    // The name is that of the code running when the bound was met, the script, and not that of the
    // outer code which started it.
    EXPECT_EQ(g_overflowName, "qbl_Script_forever");
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << "the run ends without a result";
    // No frame may stay current once the run has been abandoned.
    EXPECT_EQ(VM_CurrentFrame, nullptr);
    // A builtin that starts the same code again, without end.
    g_overflowName.clear();
    // The code is stored before it runs because the builtin it calls starts whatever g_nestedCode
    // holds, here the same code again.
    g_nestedCode = Code(Op("call.i #%d 0\nret.v", Builtins().runNested), "qbl_Nested");
    Run(g_nestedCode);
    EXPECT_EQ(g_overflowName, "qbl_Nested");
    EXPECT_EQ(LastError(), "");
}

// On a thread whose stack is small, nested runs stop where the native stack
// runs short, before their count reaches its limit.
TEST_F(Calls, NestedRunsStopBeforeTheNativeStackEnds) {
    VM_Hooks().stackOverflow = [](const char* name) { g_overflowName = name; };
    // The test before this one leaves the same name here, so without the reset a bound that did
    // not fire could go unnoticed.
    g_overflowName.clear();
    g_nestedCode = Code(Op("call.i #%d 0\nret.v", Builtins().runNested), "qbl_Nested");
    qbtest::RunOnStack(512 * 1024, [&] { Run(g_nestedCode); });
    EXPECT_EQ(g_overflowName, "qbl_Nested");
    EXPECT_EQ(VM_CurrentFrame, nullptr);
}

TEST_F(Calls, TheFourThousandNinetySixthBranchPumpsMessagesOnce) {
    static int pumps = 0;
    pumps = 0;
    VM_Hooks().processMessages = [] { ++pumps; };
    std::string text;
    // b 1 jumps one word ahead, to the next instruction, so these 4095 branches run straight
    // through.
    for (int i = 0; i < 4095; ++i) text += "b 1\n";
    CCode* code = Code(text);
    // The count carries over from one run to the next, so it starts from a known value. The single
    // b 1 in the next run is then branch 4096.
    VM_BranchCount = 0;
    Run(code);
    EXPECT_EQ(pumps, 0);
    Run(Code("b 1"));
    EXPECT_EQ(pumps, 1);
    // Both conditional branches here are taken, right after the pump, and must not bring a second
    // one.
    Run(Code("push.b true\nbt skip\npush.d 1\nret.d\nskip:\npush.b false\nbf done\npush.d 2\nret.d\ndone:\npush.d 3\nret.d"));
    EXPECT_EQ(pumps, 1);
}

TEST_F(Calls, BranchesFollowTheirConditions) {
    EXPECT_EQ(Real(Run(Code("push.b true\nbt yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d"))), 2);
    EXPECT_EQ(Real(Run(Code("push.b false\nbt yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d"))), 1);
    // An Int32 0 serves as a false condition, so bf takes the branch.
    EXPECT_EQ(Real(Run(Code("push.i 0\nbf yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d"))), 2);
    // The first branch goes forward past the return and the second comes back to it, so a
    // displacement of either sign is followed.
    EXPECT_EQ(Real(Run(Code("b over\nback:\npush.d 5\nret.d\nover:\nb back"))), 5);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

TEST_F(Calls, GivenLocalsOutliveTheRun) {
    ZZObjectBase* locals = Object_NewWithSlots(4);
    CCode* code = Code("push.d 8\npop.v.d local.#100001");
    VM_Execute(code, nullptr, nullptr, nullptr, locals, 0, nullptr, 0, nullptr);
    EXPECT_EQ(LastError(), "");
    ASSERT_EQ(RValue_Kind(&locals->GetSlotRef(1)), VALUE_REAL);
    EXPECT_EQ(locals->GetSlotRef(1).val, 8);
    // The run does not free an object it was given, so the slot can still be read above and the
    // test frees it here.
    ZZObjectBase::Free(locals);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

TEST_F(Calls, TheByteStackIsBounded) {
    // Each level passes 250 arguments on: the stack passes its limit before the depth does.
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "push.v global.#100000\n";
    // The 251 arguments are the script index from the countdown and the 250 values pushed before
    // it.
    wide += Op("call.i #%d 0\ncall.i #499999 251\nret.v", Builtins().countdown);
    VM_Hooks().stackOverflow = [](const char* name) { g_overflowName = name; };
    g_overflowName.clear();
    RValue_SetReal(&Global(0), 1);
    Script(wide, "qbl_Script_wide");
    g_countdown = 1 << 30;
    RValue r = Run(Code(wide, "qbl_Outer"));
    EXPECT_EQ(g_overflowName, "qbl_Script_wide");
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    // Each level calls the countdown once, so the amount it went down is the number of levels
    // entered.
    EXPECT_LT((1 << 30) - g_countdown, kCallDepthLimit) << "the depth bound was not what ended it";
    EXPECT_EQ(VM_ArgCount, 0);
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

TEST_F(Calls, WhatALevelLeavesIsReleasedWhereItEnds) {
    RValue text{};
    const int references = HoldInGlobal0(&text, "left behind");
    const int handles = VM_StringHandlesLive();
    // push.s takes its text from this table, so the string has to be in it before the endings are
    // assembled.
    strings = {"pushed"};
    // exit, ret and the end, each in a called script and at the outermost level.
    const char* const endings[] = {
        "push.v global.#100000\npush.s \"pushed\"\nexit.i",
        "push.v global.#100000\npush.s \"pushed\"\npush.d 1\nret.d",
        "push.v global.#100000\npush.s \"pushed\"",
        "push.v global.#100000\npush.b true\nbt end\npush.d 1\npopz.d\nend:",
    };
    for (const char* ending : endings) {
        scripts.clear();
        scriptNames.clear();
        Script(ending);
        // The same ending runs first in a called script, whose result the caller drops, and then
        // as the outermost code. None of the endings pops the string it pushed, so leaving the
        // level has to release it.
        Run(Code("call.i #100000 0\npopz.v"));
        RValue r = Run(Code(ending));
        RValue_Free(&r);
        EXPECT_EQ(LastError(), "") << ending;
        EXPECT_EQ(text.pRefString->m_refCount, references) << ending;
        EXPECT_EQ(VM_StringHandlesLive(), handles) << ending;
    }
    RValue_Free(&text);
}

TEST_F(Calls, ExitInsideWithFreesTheListAndRestoresSelf) {
    world.AddObject(0);
    CInstance* caller = world.Create(0);
    // With 21 instances of object 0 the with block still has others to visit when the script exits
    // in its first pass.
    for (int i = 0; i < 20; ++i) world.Create(0);
    // exit.i leaves from inside the body, so popenv is not reached, and leaving the script must
    // itself free the list and put self back.
    Script(Op("push.i 0\npushenv end\nbody:\ncall.i #%d 0\npopz.v\nexit.i\nend:\npopenv body", Builtins().withArray));
    g_withArray = nullptr;
    g_withArrayLive = false;
    Run(Code(Op("call.i #100000 0\npopz.v\ncall.i #%d 0\npopz.v", Builtins().visit)), caller, nullptr);
    ASSERT_EQ(LastError(), "");
    // This comes first because a list that was not allocated during the block would make the next
    // check pass without proving anything.
    ASSERT_TRUE(g_withArrayLive);
    EXPECT_FALSE(MemoryManager::IsAllocated(g_withArray));
    // visit runs in the outer code after the script has returned, so the one self it records must
    // be the caller again.
    EXPECT_EQ(g_visitedSelves, (std::vector<CInstance*>{caller}));
}

}  // namespace
}  // namespace vmtest

namespace vmtest {
namespace {

TEST_F(Calls, AnOverflowReleasesWhatTheWaitingCallersHold) {
    RValue text{};
    const int references = HoldInGlobal0(&text, "held by every level");
    VM_Hooks().stackOverflow = [](const char* name) { g_overflowName = name; };
    // Each level keeps the string below its call to the next one. The two popz.v that would drop
    // the result and the string are not reached once the overflow ends the run, so the unwinding
    // has to release one reference for each waiting level.
    const std::string level = Op("push.v global.#100000\ncall.i #%d 0\ncall.i #499999 1\npopz.v\npopz.v", Builtins().countdown);
    Script(level, "qbl_Script_holder");
    g_countdown = 1 << 30;
    Run(Code(level, "qbl_Outer"));
    EXPECT_EQ(g_overflowName, "qbl_Script_holder");
    EXPECT_EQ(text.pRefString->m_refCount, references);
    RValue_Free(&text);
}

}  // namespace
}  // namespace vmtest
