// The scope targets of push and pop: the chain from the global object (-11),
// the locals' chain (-12) and an argument of an enclosing call (-13).
#include <cstring>

#include "runner/core/code.h"
#include "runner/core/memory_manager.h"
#include "runner/object/object_base.h"
#include "runner/services/debugger_watch.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

class Scopes : public ScriptObjectTest {};

TEST_F(Scopes, TheGlobalChainReadsAndWritesTheGlobalObject) {
    SetGlobal(3, Number(4));
    EXPECT_EQ(TextOf("push.v -11.#100003\nret.v"), "4");
    EXPECT_EQ(TextOf("push.d 9\npop.v.d -11.#100003\npush.v global.#100003\nret.v"), "9");
}

TEST_F(Scopes, AClosureReadsAnArgumentOfTheCallThatMadeIt) {
    // Script 1, called as a function with (7, 8), answers a function of
    // script 0 made in its locals; called later, script 0 reads argument 1
    // of that enclosing call (one scope out) and a local of it (-12).
    Script("push.v -13.#257\npush.v -12.#100002\nadd.v.v\nret.v", "qbl_Script_inner");
    Script(Ids("push.d 100\npop.v.d local.#100002\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"),
           "qbl_Script_outer");
    const std::string code =
        "push.i 8\nconv.i.v\npush.i 7\nconv.i.v\npush.v global.#100001\npush.i 100001\nconv.i.v\n"
        "call.i @@script_ref@@ 1\ncallv 2\npop.v.v global.#100002\n"
        "push.v global.#100001\npush.v global.#100002\ncallv 0\nret.v";
    SetGlobal(1, ObjectValue(NewObject()));
    EXPECT_EQ(TextOf(code), "108");
    // Writing through -13 changes the enclosing call's argument.
    Script("push.d 3\npop.v.d -13.#257\npush.v -13.#257\nret.v", "qbl_Script_writer");
    RValue* slot = JS_FindOwnNode(Global(2).pObj, "[[Call_Script]]");
    slot->ptr = scripts[2];
    EXPECT_EQ(TextOf("push.v global.#100001\npush.v global.#100002\ncallv 0\nret.v"), "3");
}

// pop's declare form: a local of the locals' chain becomes undefined, its
// flags cleared (it cannot be deleted), whether it held a value or none; the
// arguments object in slot 0 stays. Any other target is given an unset
// value, which script objects refuse. In the plain loop and in the handlers.
TEST_F(Scopes, DeclaringALocalMakesItUndefined) {
    Script("pop.v.decl -12.#100000\npush.v -13.#0\nret.v", "qbl_Script_first");
    SetGlobal(1, ObjectValue(NewObject()));
    SetGlobal(2, RunText("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"));
    const struct {
        const char* code;
        const char* text;  // the result, or the report
    } cases[] = {
        {"push.d 5\npop.v.d local.#100001\npop.v.decl -12.#100001\npush.v -12.#100001\nret.v", "undefined"},
        {"pop.v.decl -12.#100002\npush.l.v #100002\nret.v", "undefined"},
        {"push.d 5\npop.v.d local.#100001\npop.v.decl -12.#100001\npop.v.del -12.#100001\nret.b", "false"},
        {"push.i 7\nconv.i.v\npush.v global.#100001\npush.v global.#100002\ncallv 1\nret.v", "7"},
        {"pop.v.decl self.#100003\npush.d 1\nret.d", "Attempting to set variable"},
    };
    for (bool handlers : {false, true}) {
        VM_Hooks().debuggerConnected = handlers ? +[] { return true; } : nullptr;
        for (const auto& c : cases) {
            ForgetReport();
            RValue r = RunText(c.code), s = JS_Unset();
            F_JS_ToString(&s, &r);
            const std::string shown = LastError().empty() ? RValue_GetStringText(&s) : LastError();
            RValue_Free(&s);
            RValue_Free(&r);
            EXPECT_NE(shown.find(c.text), std::string::npos) << (handlers ? "handlers: " : "plain loop: ") << c.code
                                                            << "\n" << shown;
        }
    }
    VM_Hooks().debuggerConnected = nullptr;
}

// A call whose code cannot reach its locals or arguments objects gives them
// back as it ends; one that names its arguments object or makes a function
// leaves them to the collector, and what it let out stays whole.
TEST_F(Scopes, ACallGivesBackOnlyTheObjectsItsCodeCannotReach) {
    Script("push.v -13.#0\npush.v -13.#1\nsub.v.v\nret.v", "qbl_Script_difference");
    Script("push.v local.#100000\nret.v", "qbl_Script_arguments");
    SetGlobal(1, ObjectValue(NewObject()));
    TextOf(Ids("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100001\n"
               "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100002\npush.v global.#100001\nret.v"));
    RValue args[2] = {Number(7), Number(3)};
    const auto real = [](const RValue& v) { return JS_Kind(&v) == VALUE_REAL ? v.val : -1.0; };
    const auto call = [&](int g) {
        RValue r = JS_Unset();
        EXPECT_EQ(JS_CallFunctionObject(nullptr, &r, Global(g).pObj, 2, args), 0);
        return r;
    };
    RValue first = call(1);
    const int live = ScriptObjectTable().count;
    for (int i = 0; i < 50; ++i) {
        RValue r = call(1);
        EXPECT_EQ(real(r), 4);
    }
    EXPECT_EQ(ScriptObjectTable().count, live) << "fifty calls leave nothing behind";
    RValue_Free(&first);

    RValue kept = call(2);
    ASSERT_TRUE(JS_IsObject(&kept));
    const GCHeldValues held(&kept);  // the test's own hold, across the calls' collections
    args[0] = Number(1);
    for (int i = 0; i < 5; ++i) call(1);
    EXPECT_EQ(real(JS_Element(JS_ElementStore(kept.pObj), 0)), 7) << "the arguments object let out stays";
    EXPECT_GT(ScriptObjectTable().count, live);
}

// What reaches a call's locals or arguments object keeps it, whichever way
// the call comes (from native code or a callv); nothing else does: writing
// the first global (id 100000, that of the locals' slot 0) or calling a
// function value gives both back. Each method runs with argument 7; what
// it let out (global 3) is still registered when the call has ended.
TEST_F(Scopes, WhatReachesACallsObjectsKeepsThemAndNothingElseDoes) {
    // Script 0: a leaf, called as a value (global 2). Script 1: a getter
    // keeping its this (global 5).
    Script("push.v -13.#0\nret.v", "qbl_Script_leaf");
    Script(Ids("call.i @@This@@ 0\npop.v.v global.#100003\npush.d 1\nconv.d.v\nret.v"), "qbl_Script_getter");
    struct Case {
        const char* name;
        std::string method;
        bool keeps;  // global 3 holds what it let out
    };
    const Case cases[] = {
        {"writes the first global", "push.v -13.#0\npop.v.v global.#100000\npush.v global.#100000\nret.v", false},
        {"calls a function value", "push.v -13.#0\npush.v global.#100001\npush.v global.#100002\ncallv 1\nret.v", false},
        {"takes its arguments object", "push.l.v #100000\npop.v.v global.#100003\npush.v -13.#0\nret.v", true},
        {"reads slot 0 by a target from the stack",
         "push.i -7\npush.v stack.#100000\npop.v.v global.#100003\npush.v -13.#0\nret.v", true},
        // Pop's integer form names its variable too.
        {"puts an object in slot 0",
         "call.i @@NewObject@@ 0\ndup.v 0\npop.v.v global.#100003\npop.i.v local.#100000\npush.i 7\nconv.i.v\nret.v",
         true},
        {"makes a function", "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100003\npush.v -13.#0\nret.v",
         true},
        // The getter's this is the holder of local 1: the locals.
        {"reads a getter through its scope chain",
         "push.v global.#100005\npush.i 0\nconv.i.v\ncall.i @@NewProperty@@ 2\n"
         "pop.v.v local.#100001\npush.v -12.#100001\npopz.v\npush.v -13.#0\nret.v",
         true},
    };
    SetGlobal(1, ObjectValue(NewObject()));
    RValue leaf = RunText("push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v");
    ASSERT_TRUE(JS_IsObject(&leaf));
    // The test's own holds, across the runs' collections.
    const GCHeldValues heldLeaf(&leaf);
    SetGlobal(5, RunText("push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v"));
    for (const Case& c : cases) {
        const int index = Script(Ids(c.method), "qbl_Script_method");
        for (const bool native : {true, false}) {
            SetGlobal(2, leaf);
            SetGlobal(3, Number(0));
            RValue method = RunText("push.i " + std::to_string(100000 + index) + "\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v");
            ASSERT_TRUE(JS_IsObject(&method)) << c.name;
            const GCHeldValues heldMethod(&method);
            RValue args[1] = {Number(7)};
            const auto call = [&] {
                RValue r = JS_Unset();
                if (native) {
                    EXPECT_EQ(JS_CallFunctionObject(Global(1).pObj, &r, method.pObj, 1, args), 0) << c.name;
                } else {
                    SetGlobal(4, method);
                    r = RunText("push.i 7\nconv.i.v\npush.v global.#100001\npush.v global.#100004\ncallv 1\nret.v");
                }
                EXPECT_EQ(LastError(), "") << c.name;
                EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 7) << c.name << (native ? ", from native code" : "");
                RValue_Free(&r);
            };
            const std::string how = std::string(c.name) + (native ? ", from native code" : ", by callv");
            call();
            // Checked before anything else is made: a freed object would
            // be registered again as the next one made.
            const RValue out = Global(3);
            if (c.keeps) {
                ASSERT_TRUE(JS_IsObject(&out)) << how;
                // A function made keeps the locals as its scope.
                const RValue* scope = JS_FindOwnNode(out.pObj, kJS_Scope);
                const ZZObjectBase* kept = scope && JS_IsObject(scope) ? scope->pObj : out.pObj;
                EXPECT_GE(kept->m_tableIndex, 0) << how << ": what it let out was given back";
            }
            const int live = ScriptObjectTable().count;
            for (int i = 0; i < 50; ++i) call();
            if (!c.keeps) {
                EXPECT_EQ(ScriptObjectTable().count, live) << how << ": fifty calls leave something behind";
            }
        }
    }
}

// The watch code that sotest_watch runs, as the debugger would while the
// game is paused inside a call.
CCode* g_watch = nullptr;

void RunWatch(RValue* result, CInstance*, CInstance*, int, RValue*) {
    const VMBuffer* b = g_watch->m_code;
    auto* words = static_cast<uint32_t*>(QB_ALLOC(size_t(b->m_size), false));
    std::memcpy(words, b->m_words, size_t(b->m_size));
    RValue out = JS_Unset();
    Debug_EvaluateWatchCode("watch", words, b->m_size, {}, &out);
    RValue_Free(&out);
    RValue_SetReal(result, 0);
}

// A debugger watch evaluated while paused inside a call runs on its locals
// and may keep what it reaches of them (here the arguments object, which
// the method's own code never names): they stay.
TEST_F(Scopes, AWatchEvaluatedInsideACallKeepsItsObjects) {
    int index = -1;
    if (!Function_Find("sotest_watch", &index)) Function_Add("sotest_watch", RunWatch, 0, true);
    g_watch = Code("push.l.v #100000\npop.v.v global.#100003\npush.d 0\nret.d", "qbl_Watch");
    const int method = Script(Ids("call.i sotest_watch 0\npopz.v\npush.v -13.#0\nret.v"), "qbl_Script_paused");
    SetGlobal(1, ObjectValue(NewObject()));
    RValue f = RunText("push.i " + std::to_string(100000 + method) + "\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v");
    ASSERT_TRUE(JS_IsObject(&f));
    RValue args[1] = {Number(7)};
    RValue r = JS_Unset();
    EXPECT_EQ(JS_CallFunctionObject(Global(1).pObj, &r, f.pObj, 1, args), 0);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 7);
    const RValue out = Global(3);
    ASSERT_TRUE(JS_IsObject(&out));
    EXPECT_GE(out.pObj->m_tableIndex, 0) << "the arguments object the watch took was given back";
    RValue_Free(&r);
}

// A breakpoint armed over the instruction that takes the arguments object
// before the method's first call hides nothing: the call still keeps it.
TEST_F(Scopes, ABreakpointOverTheArgumentsReadHidesItFromNothing) {
    const int method = Script("push.l.v #100000\npop.v.v global.#100003\npush.v -13.#0\nret.v", "qbl_Script_broken");
    SetGlobal(1, ObjectValue(NewObject()));
    RValue f = RunText("push.i " + std::to_string(100000 + method) + "\nconv.i.v\ncall.i @@script_ref@@ 1\nret.v");
    ASSERT_TRUE(JS_IsObject(&f));
    VM_AddBreakpoint(const_cast<uint32_t*>(scripts[size_t(method)]->m_code->m_words));
    VM_ArmBreakpoints();
    RValue args[1] = {Number(7)};
    RValue r = JS_Unset();
    EXPECT_EQ(JS_CallFunctionObject(Global(1).pObj, &r, f.pObj, 1, args), 0);
    VM_ClearBreakpoints();
    EXPECT_EQ(JS_Kind(&r) == VALUE_REAL ? r.val : -1, 7);
    const RValue out = Global(3);
    ASSERT_TRUE(JS_IsObject(&out));
    EXPECT_GE(out.pObj->m_tableIndex, 0) << "the arguments object taken was given back";
}

}  // namespace
}  // namespace sotest
