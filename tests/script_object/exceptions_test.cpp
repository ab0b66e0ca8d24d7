// throw, catch and finally through the interpreter: within a level, across
// nested call levels and frames, through a getter that native code calls,
// and a throw that nothing catches.
#include <gmock/gmock.h>

#include "runner/core/error_report.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/try_state.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

class Exceptions : public ScriptObjectTest {};

// The try hook's call: its finally and catch positions as constants ("-1" or "@label").
std::string Hook(const std::string& catchAt, const std::string& finallyAt) {
    return "push.i " + finallyAt + "\nconv.i.v\npush.i " + catchAt + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
}

std::string Throw(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n"; }

const char* const kUnhook = "call.i @@try_unhook@@ 0\npopz.v\n";
const char* const kFinishCatch = "call.i @@finish_catch@@ 0\npopz.v\n";

TEST_F(Exceptions, CatchInTheSameLevelGetsTheThrownValue) {
    const std::string code = Hook("@catch", "-1") + Throw("boom") + kUnhook +
                             "push.s \"not caught\"\nconv.s.v\nb end\n"
                             "catch:\n" + kUnhook + kFinishCatch + "end:\nret.v";
    EXPECT_EQ(TextOf(code), "boom");
    EXPECT_FALSE(g_VMTry.pending);
    EXPECT_EQ(g_VMTry.hooks, nullptr);
    // Without the throw the try block runs to its end.
    const std::string quiet = Hook("@catch", "-1") + kUnhook + "push.s \"not caught\"\nconv.s.v\nb end\n"
                              "catch:\n" + kUnhook + kFinishCatch + "end:\nret.v";
    EXPECT_EQ(TextOf(quiet), "not caught");
}

TEST_F(Exceptions, FinallyAloneRethrowsToTheOuterHook) {
    // An outer try with a catch around an inner try with only a finally; the
    // finally notes that it ran in global 2 and passes the throw on.
    const std::string code = Hook("@outer", "-1") + Hook("-1", "@fin") + Throw("x") +
                             "push.s \"unreached\"\nconv.s.v\nb fin\n"
                             "fin:\n" + kUnhook +
                             "push.s \"finally ran\"\nconv.s.v\npop.v.v global.#100002\n"
                             "call.i @@finish_finally@@ 0\npopz.v\n"
                             "popz.v\npush.s \"after finally\"\nconv.s.v\nret.v\n"
                             "outer:\n" + kUnhook + kFinishCatch + "ret.v";
    EXPECT_EQ(TextOf(code), "x");
    EXPECT_EQ(std::string(RValue_GetStringText(&Global(2))), "finally ran");
}

TEST_F(Exceptions, NestedHooksTryTheInnermostFirstAndRemovedHooksNoLongerCatch) {
    // Inner catch takes it; then, with the inner hook removed, the outer one.
    const std::string inner = Hook("@outer", "-1") + Hook("@inner", "-1") + Throw("first") + "push.d 0\nret.d\n" +
                              "inner:\n" + kUnhook + kFinishCatch + "popz.v\n" + Throw("second") +
                              "push.s \"unreached\"\nconv.s.v\nret.v\n"
                              "outer:\n" + kUnhook + kFinishCatch + "ret.v";
    EXPECT_EQ(TextOf(inner), "second");
    // A hook unhooked before the throw catches nothing.
    RValue r = RunText(Hook("@catch", "-1") + kUnhook + Throw("loose") + "push.d 1\nret.d\ncatch:\nret.v");
    EXPECT_THAT(LastError(), HasSubstr("Unable to find a handler for exception loose"));
    RValue_Free(&r);
}

TEST_F(Exceptions, ThrowInANestedCallLevelUnwindsToTheCallersHook) {
    // Script 0 throws with a string held on its own stack; the caller holds
    // another below the call. Both go when the callers hook takes the throw.
    Script("push.s \"callee holds\"\nconv.s.v\n" + Ids(Throw("deep")) + "popz.v\npush.d 1\nret.d");
    Script("push.s \"middle holds\"\npush.i 0\nconv.i.v\ncall.i #100000 1\npopz.v\npopz.s\npush.d 2\nret.d");
    const int handles = VM_StringHandlesLive();
    const std::string code = Hook("@catch", "-1") + "push.s \"caller holds\"\nconv.s.v\ncall.i #100001 0\n" +
                             "popz.v\npopz.v\npush.s \"returned\"\nconv.s.v\nret.v\n"
                             "catch:\n" + kUnhook + kFinishCatch + "ret.v";
    EXPECT_EQ(TextOf(code), "deep");
    EXPECT_EQ(VM_StringHandlesLive(), handles);
}

TEST_F(Exceptions, ThrowInAGetterThatNativeCodeCallsReachesTheScriptsHook) {
    // Global 1: an object whose property x has a getter (script 0) that
    // throws. The getter runs in a frame of its own, started by [[Get]].
    Script(Ids(Throw("from getter")) + "push.d 1\nret.d");
    RValue r = RunText("push.i -1\nconv.i.v\npush.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n"
                       "call.i sotest_accessor 2\npush.s \"x\"\nconv.s.v\n"
                       "call.i sotest_object 2\npop.v.v global.#100001\npush.d 0\nret.d");
    RValue_Free(&r);
    ASSERT_EQ(LastError(), "");
    // Read by the interpreter (target -9) and by native code.
    for (const char* read : {"push.v global.#100001\npush.v -9.#100002\n",
                             "push.s \"x\"\nconv.s.v\npush.v global.#100001\ncall.i sotest_get 2\n"}) {
        const std::string code = Hook("@catch", "-1") + read + "popz.v\npush.s \"no throw\"\nconv.s.v\nb end\n"
                                 "catch:\n" + kUnhook + kFinishCatch + "end:\nret.v";
        EXPECT_EQ(TextOf(code), "from getter") << read;
        EXPECT_EQ(VM_CurrentFrame, nullptr);
    }
}

TEST_F(Exceptions, AnUncaughtThrowEndsTheRunWithItsText) {
    Script(Ids(Throw("nobody catches")) + "push.d 1\nret.d");
    RValue r = RunText("push.s \"held\"\nconv.s.v\ncall.i #100000 0\npopz.v\npopz.v\npush.d 5\nret.d");
    EXPECT_THAT(LastError(), HasSubstr("Unable to find a handler for exception nobody catches"));
    EXPECT_NE(RValue_Kind(&r), VALUE_REAL);
    RValue_Free(&r);
    EXPECT_FALSE(g_VMTry.unwinding);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
    // The runtime's own errors print as the error's toString.
    ForgetReport();
    r = RunText("push.v global.#100009\npush.v -9.#100002\nret.v");
    EXPECT_THAT(LastError(), HasSubstr("Unable to find a handler for exception ReferenceError: Variable"));
    RValue_Free(&r);
}

TEST_F(Exceptions, TheThrownStringLivesOnAfterItsCatchUntilTheNextThrow) {
    RValue text = Text("kept");
    SetGlobal(1, text);
    const int before = text.pRefString->m_refCount;
    const std::string catchIt = Hook("@catch", "-1") + "push.v global.#100001\ncall.i @@throw@@ 1\npopz.v\n"
                                "push.d 0\nret.d\ncatch:\n" + kUnhook + kFinishCatch + "popz.v\npush.d 0\nret.d";
    RValue r = RunText(catchIt);
    EXPECT_EQ(LastError(), "");
    RValue_Free(&r);
    EXPECT_EQ(text.pRefString->m_refCount, before + 1);  // the exception value's
    r = RunText(Hook("@catch", "-1") + Throw("next") + "push.d 0\nret.d\ncatch:\n" + kUnhook + kFinishCatch + "ret.v");
    EXPECT_EQ(LastError(), "");
    RValue_Free(&r);
    EXPECT_EQ(text.pRefString->m_refCount, before);
    RValue_Free(&text);
}

TEST_F(Exceptions, OperatorErrorsAreCaughtAsErrorObjects) {
    // A TypeError of an operator handler: its name and message through [[Get]].
    const std::string code = Hook("@catch", "-1") + "push.v global.#100009\npush.v -9.#100002\npopz.v\n"
                             "push.d 0\nret.d\ncatch:\n" + kUnhook + kFinishCatch +
                             "pop.v.v global.#100001\npush.s \"message\"\nconv.s.v\npush.v global.#100001\n"
                             "call.i sotest_get 2\nret.v";
    Global(9) = JS_Undefined();
    EXPECT_EQ(TextOf(code), "Variable <unknown_object>.x(100002, -2147483648) cannot be resolved.");
    RValue name = JS_Unset();
    JS_Get(Global(1).pObj, &name, "name");
    EXPECT_STREQ(RValue_GetStringText(&name), "TypeError");
    RValue_Free(&name);
}

TEST_F(Exceptions, TheCheckFollowsHandlersAndRefusesHooksItCannotFollow) {
    // Positions that are no constants, and a branch into the hook's arguments.
    const char* const bad[] = {
        "push.v global.#100001\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\nret.e",
        "push.i -1\nconv.i.v\nin:\npush.i 0\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\nb in",
        "push.i -1\nconv.i.v\npush.i 2\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\nret.e",
    };
    const char* const why[] = {"try hook positions are not constants", "a branch enters a try hook's arguments",
                               "is not an instruction"};
    for (int i = 0; i < 3; ++i) {
        ForgetReport();
        RValue r = RunText(bad[i]);
        RValue_Free(&r);
        EXPECT_THAT(LastError(), HasSubstr(why[i])) << bad[i];
    }
    // The handler's entry is checked with the hook's stack and the thrown
    // value: a catch that takes more than that is refused.
    ForgetReport();
    RValue r = RunText(Hook("@catch", "-1") + "push.d 1\nret.d\ncatch:\npopz.v\npopz.v\nret.e");
    RValue_Free(&r);
    EXPECT_THAT(LastError(), HasSubstr("Bad bytecode"));
}

TEST_F(Exceptions, AThrowInsideAWithRestoresSelfAndFreesItsList) {
    world.AddObject(0);
    CInstance* self = world.Create(0);
    for (int i = 0; i < 5; ++i) world.Create(0);
    const std::string code = Hook("@catch", "-1") + "push.i 0\npushenv end\nbody:\n" + Throw("in with") +
                             "end:\npopenv body\npush.d 0\nret.d\ncatch:\n" + kUnhook + kFinishCatch +
                             "popz.v\ncall.i sotest_this 0\nret.v";
    RValue r = Run(Code(Ids(code)), self, self);
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(r.pObj, static_cast<ZZObjectBase*>(self));
    RValue_Free(&r);
}

TEST_F(Exceptions, AHandlerWhoseStackIsGoneEndsTheRun) {
    // The hook is made with a value on the level's stack, which is gone
    // before the throw: there is nothing to cut back to.
    const std::string code = "push.i 1\nconv.i.v\n" + Hook("@catch", "-1") + "popz.v\n" + Throw("x") +
                             "push.d 0\nret.d\ncatch:\npopz.v\npopz.v\npush.d 1\nret.d";
    RValue r = RunText(code);
    EXPECT_THAT(LastError(), HasSubstr("Exception handler of qbl_Test finds its stack gone"));
    EXPECT_FALSE(g_VMTry.unwinding);
    EXPECT_EQ(g_VMTry.hooks, nullptr);
    RValue_Free(&r);
}

TEST_F(Exceptions, OnlyACheckedCallMakesAHook) {
    // The hook builtin reached as a function value makes no hook: the check
    // never followed its positions.
    SetGlobal(1, ObjectValue(JS_NewNativeFunctionObject(F_JS_TryHook, 2, false)));
    const std::string code = "push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\npush.v global.#100001\n"
                             "push.v global.#100001\ncallv 2\npopz.v\n" + Throw("loose") +
                             "push.d 0\nret.d\ncatch:\nret.v";
    RValue r = RunText(code);
    EXPECT_THAT(LastError(), HasSubstr("Unable to find a handler for exception loose"));
    RValue_Free(&r);
}

// try { body } finally { block }: a throw lands at the block with its value
// on the stack and the end of the body pushes one too; the block drops it
// first. Labels are made of `tag`.
std::string TryFinally(const std::string& tag, const std::string& body, const std::string& block) {
    return Hook("-1", "@" + tag) + body + "push.i 0\nconv.i.v\nb " + tag + "\n" + tag + ":\n" + kUnhook + "popz.v\n" +
           block + "call.i @@finish_finally@@ 0\npopz.v\n";
}

// try { body } catch { block }: the caught value dropped first, the catch
// finished at the block's end.
std::string TryCatch(const std::string& tag, const std::string& body, const std::string& block) {
    return Hook("@" + tag, "-1") + body + kUnhook + "b " + tag + "_end\n" + tag + ":\n" + kUnhook + "popz.v\n" + block +
           kFinishCatch + tag + "_end:\n";
}

// Appends the text to the log in global 2.
std::string Note(const char* text) {
    return std::string("push.v global.#100002\npush.s \"") + text + "\"\nconv.s.v\nadd.v.v\npop.v.v global.#100002\n";
}

TEST_F(Exceptions, AFinallyBlockRethrowsTheThrowItWasEnteredWith) {
    // Script 0 throws "second" and catches it; script 1 returns from a
    // finally block entered by a throw.
    Script(Ids(TryCatch("c", Throw("second"), "")) + "push.d 0\nret.d");
    Script(Ids(TryFinally("f", Throw("first"), Note("returned") + "push.d 1\nret.d\n")) + "push.d 2\nret.d");
    const struct {
        const char* shape;
        std::string body;
        const char* caught;  // what the outer catch gets, or "completed", then the log
    } rows[] = {
        {"a throw caught inside the finally block", TryFinally("f", Throw("first"), TryCatch("c", Throw("second"), "")),
         "first|"},
        {"a throw caught inside a finally block another one encloses",
         TryFinally("f1", Throw("first"), TryFinally("f2", "", TryCatch("c", Throw("second"), "") + Note("inner"))) +
             Note("after"),
         "first|inner"},
        {"two levels of finally, each left by the throw",
         TryFinally("f1", TryFinally("f2", Throw("first"), Note("inner")), Note("outer")), "first|innerouter"},
        {"a try-finally ending normally inside a finally block",
         TryFinally("f1", Throw("first"), TryFinally("f2", "", Note("inner")) + Note("rest")), "first|innerrest"},
        {"a try-finally ending normally inside a catch block",
         TryCatch("c", Throw("first"), TryFinally("f", "", Note("finally")) + Note("rest")), "completed|finallyrest"},
        {"a finally block calling a function that throws and catches",
         TryFinally("f", Throw("first"), "call.i #100000 0\npopz.v\n" + Note("called")), "first|called"},
        {"a throw in a catch within a finally block",
         TryFinally("f", Throw("first"), TryCatch("c", Throw("second"), Throw("third"))), "third|"},
        {"a finally block left by return, then a try-finally ending normally",
         "call.i #100001 0\npopz.v\n" + TryFinally("f", "", Note("later")), "completed|returnedlater"},
        {"a finally block left by a branch, then a try-finally ending normally",
         TryFinally("f", Throw("first"), "b out\n") + "out:\n" + TryFinally("g", "", Note("later")),
         "completed|later"},
    };
    for (const auto& row : rows) {
        RValue empty = Text("");
        SetGlobal(2, empty);
        RValue_Free(&empty);
        const std::string code = Hook("@caught", "-1") + row.body + kUnhook + "push.s \"completed\"\nconv.s.v\nb end\n"
                                 "caught:\n" + kUnhook + kFinishCatch + "end:\npush.s \"|\"\nconv.s.v\nadd.v.v\n"
                                 "push.v global.#100002\nadd.v.v\nret.v";
        EXPECT_EQ(TextOf(code), row.caught) << row.shape;
        EXPECT_EQ(g_VMTry.hooks, nullptr) << row.shape;
        EXPECT_EQ(g_VMTry.kept, nullptr) << row.shape;
    }
}

void ThrowThenCall(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    JS_ThrowTypeError("first");
    JS_CallFunctionValue(nullptr, result, &args[0], 0, nullptr);
}

TEST_F(Exceptions, NoCodeRunsWhileAThrowTravels) {
    // A native routine that goes on to call a function after its throw: the
    // function does not run.
    Function_Add("sotest_throw_then_call", ThrowThenCall, 1, false);
    int index = -1;
    Function_Find("sotest_throw_then_call", &index);
    Script("push.d 1\npop.v.d global.#100011\npush.d 0\nret.d", "qbl_Script_notes");
    const std::string code = Hook("@catch", "-1") + "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n" +
                             "call.i #" + std::to_string(index) + " 1\nret.v\ncatch:\n" + kUnhook + kFinishCatch +
                             "ret.v";
    EXPECT_EQ(TextOf(code), "TypeError: first");
    EXPECT_NE(JS_Kind(&Global(11)), VALUE_REAL);
}

}  // namespace
}  // namespace sotest
