// A run with a deadline (a debugger watch's) ends at the return of a native
// routine that outruns it, however the routine was called: by callv of a
// function value, by a native routine (a callback of forEach), or by index
// from native code. The routine here takes 300 ms of the test's clock.
#include <gtest/gtest.h>

#include "runner/core/clock.h"
#include "runner/core/function_registry.h"
#include "runner/vm/interpreter.h"
#include "script_object/runtime_fixture.h"

namespace sotest {
namespace {

int64_t g_clock = 0;
int g_slowCalls = 0;
void Slow(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_slowCalls;
    g_clock += 300'000;
    RValue_SetReal(result, 1);
}

class Deadline : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        // What the runner's start installs: the gate of builtins called by index.
        VM_InstallCodeRunner();
        Timing_SetClock([] { return g_clock += 1000; });
        g_slowCalls = 0;
        slow = JS_NewNativeFunctionObject(Slow, 0, false);
        VM_SetDeadline(Timing_Now() + 250'000);
    }
    void TearDown() override {
        VM_SetDeadline(0);
        Timing_SetClock(nullptr);
        Runtime::TearDown();
    }
    ZZObjectBase* slow = nullptr;
};

TEST_F(Deadline, CallvOfAFunctionValue) {
    SetGlobal(1, ObjectValue(g_pGlobal));
    SetGlobal(2, ObjectValue(slow));
    const std::string call = "push.v global.#100001\npush.v global.#100002\ncallv 0\npopz.v\n";
    RValue r = RunText(call + call + "push.d 1\nret.d");
    RValue_Free(&r);
    EXPECT_EQ(g_slowCalls, 1);
    EXPECT_TRUE(VM_DeadlinePassed());
}

TEST_F(Deadline, ACallbackOfANativeRoutine) {
    ZZObjectBase* forEach = Member(JS_Holders().arrayPrototype, "forEach");
    ASSERT_NE(forEach, nullptr);
    RValue r = Call(forEach, NewArray({1, 2, 3}), {ObjectValue(slow)});
    RValue_Free(&r);
    EXPECT_EQ(g_slowCalls, 1);
    EXPECT_TRUE(VM_DeadlinePassed());
}

TEST_F(Deadline, ABuiltinNativeCodeCallsByIndex) {
    Function_Add("sotest_slow", Slow, 0, false);
    int index = -1;
    ASSERT_TRUE(Function_Find("sotest_slow", &index));
    for (int k = 0; k < 2; ++k) {
        RValue result;
        Function_CallByIndexBlock(nullptr, nullptr, &result, 0, index, nullptr);
        RValue_Free(&result);
    }
    EXPECT_EQ(g_slowCalls, 1);
    EXPECT_TRUE(VM_DeadlinePassed());
}

}  // namespace
}  // namespace sotest
