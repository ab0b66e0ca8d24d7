// A call level's stack holds whatever its code pushes: wide calls, calls in
// argument lists, long expressions, dup and nested with blocks, at the
// outermost level and in called scripts, up to a level as large as the whole
// stack may grow.
#include <cstring>
#include <new>
#include <string>

#include "runner/vm/bytecode_check.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using LevelStack = VMTest;

// Pushes real k for k = first .. last (global 1 holds real 1: k copies of it
// would hide a lost or doubled argument less well).
std::string Reals(int first, int last) {
    std::string text;
    for (int k = first; k <= last; ++k) text += "push.d " + std::to_string(k) + "\nconv.d.v\n";
    return text;
}

std::string SumOf(int argc) { return Op("call.i #%d ", Builtins().sum3) + std::to_string(argc) + "\n"; }

std::string Withs(int depth, const std::string& body) {
    std::string text;
    for (int k = 0; k < depth; ++k) text += "push.i -1\npushenv end" + std::to_string(k) + "\nbody" + std::to_string(k) + ":\n";
    text += body;
    for (int k = depth - 1; k >= 0; --k) text += "end" + std::to_string(k) + ":\npopenv body" + std::to_string(k) + "\n";
    return text;
}

struct Case {
    std::string code;  // leaves one value, which it returns
    double sum;
    int deepest;       // bytes, worked out from the entries
};

std::vector<Case> Cases() {
    std::string sum2000;
    for (int k = 0; k < 2000; ++k) sum2000 += "push.d 1\n";
    for (int k = 0; k < 1999; ++k) sum2000 += "add.d.d\n";
    std::string duplicated = "push.v global.#100001\ndup.v 0\n";  // 2 values
    for (int k = 0; k < 8; ++k) duplicated += "dup.v " + std::to_string((2 << k) - 1) + "\n";  // doubles 8 times
    return {
        // sum of 1..300, 300 values
        {Reals(1, 300) + SumOf(300) + "ret.v", 45150, 300 * 16},
        // 150 values, then a call of 300 in the argument list, then 150 more
        {Reals(1, 150) + Reals(1, 300) + SumOf(300) + Reals(1, 150) + SumOf(301) + "ret.v", 45150 + 2 * 11325,
         (150 + 300) * 16},
        // 2,000 Doubles before the first add
        {sum2000 + "conv.d.v\nret.v", 2000, 2000 * 8},
        // 512 copies of real 1
        {duplicated + SumOf(512) + "ret.v", 512, 512 * 16},
        // 300 nested with blocks around a call of 300
        {"push.d 0\nconv.d.v\npop.v.v global.#100002\n" +
             Withs(300, Reals(1, 300) + SumOf(300) + "pop.v.v global.#100002\n") + "push.v global.#100002\nret.v",
         45150, 300 * 40 + 300 * 16},
    };
}

TEST_F(LevelStack, ALevelHoldsWhatItsCodePushes) {
    RValue_SetReal(&Global(1), 1);
    for (const Case& c : Cases()) {
        const std::string what = c.code.substr(0, 40);
        const qbw::AssembledCode a = qbw::Assemble(c.code, &strings);
        ASSERT_TRUE(a.ok) << a.error;
        const VMCheckResult check = VM_CheckBytecode(a.words.data(), int32_t(a.words.size() * 4), 0);
        ASSERT_TRUE(check.ok) << check.error;
        EXPECT_EQ(check.maxDepthBytes, c.deepest) << what;
        // At the outermost level.
        ForgetReport();
        RValue r = Run(Code(c.code));
        EXPECT_EQ(LastError(), "") << what;
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << what;
        EXPECT_EQ(r.val, c.sum) << what;
        RValue_Free(&r);
        // Called from a level that holds 1,000 values below the call, once
        // through the ops and once through the handlers alone.
        scripts.clear();
        scriptNames.clear();
        Script(c.code);
        for (bool handlers : {false, true}) {
            VM_Hooks().debuggerConnected = nullptr;
            if (handlers) VM_Hooks().debuggerConnected = [] { return true; };
            ForgetReport();
            r = Run(Code(Reals(1, 1000) + "call.i #100000 0\n" + SumOf(1001) + "ret.v"));
            EXPECT_EQ(LastError(), "") << what;
            EXPECT_EQ(r.val, c.sum + 500500) << what;
            RValue_Free(&r);
        }
        VM_Hooks().debuggerConnected = nullptr;
    }
}

TEST_F(LevelStack, TheWidestCallAndALevelPastTheStacksLimit) {
    // The argument count is 16 bits: 65,535 values, about 1 MB.
    RValue_SetReal(&Global(1), 1);
    std::string widest;
    for (int k = 0; k < 65535; ++k) widest += "push.v global.#100001\n";
    RValue r = Run(Code(widest + SumOf(65535) + "ret.v"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(r.val, 65535);
    RValue_Free(&r);
    // Each dup of 256 values adds 4 KB: 8,192 of them pass the 32 MB to
    // which the whole stack may grow, and no run could hold that level.
    std::string tooDeep;
    for (int k = 0; k < 256; ++k) tooDeep += "push.v global.#100001\n";
    for (int k = 0; k < 8192; ++k) tooDeep += "dup.v 255\n";
    const qbw::AssembledCode a = qbw::Assemble(tooDeep);
    const VMCheckResult check = VM_CheckBytecode(a.words.data(), int32_t(a.words.size() * 4), 0);
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.error.find("the stack grows beyond 33554432 bytes"), std::string::npos) << check.error;
}

// A new level's frame is made by clearing its bytes, so a member given a
// default other than zero would be silently lost there.
TEST(LevelFrame, EveryMemberStartsAsZeroBits) {
    alignas(VMFrame) unsigned char bytes[sizeof(VMFrame)];
    std::memset(bytes, 0xAB, sizeof bytes);
    new (bytes) VMFrame();  // value-initialised: padding zeroed, then the defaults
    for (size_t at = 0; at < sizeof bytes; ++at) EXPECT_EQ(bytes[at], 0) << "byte " << at;
}

}  // namespace
}  // namespace vmtest
