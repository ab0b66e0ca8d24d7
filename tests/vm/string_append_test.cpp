// Appends by the typed add: a text with a single holder grows in place, and
// a text that anyone else holds is never changed.
#include <string>

#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/vm/string_handles.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using StringAppend = VMTest;

std::string Text(const RValue& v) {
    return RValue_Kind(&v) == VALUE_STRING && v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "<none>";
}

// `rounds` appends of "ab" to a text on the stack, its only holder; the
// counter is local 0.
std::string AppendLoop(int rounds) {
    return R"(
        push.s ""
        push.d 0
        pop.v.d local.#100000
    loop:
        push.s "ab"
        add.s.s
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i )" +
           std::to_string(rounds) + R"(
        set.i.v 256
        bt loop
        ret.s
    )";
}

TEST_F(StringAppend, ASingleHolderGrowsInPlace) {
    // 3000 bytes pass through every small cell size into a large block.
    RValue r = Run(Code(AppendLoop(1500)));
    ASSERT_EQ(LastError(), "");
    std::string expected;
    for (int i = 0; i < 1500; ++i) expected += "ab";
    EXPECT_EQ(Text(r), expected);
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_EQ(r.pRefString->m_size, 3000);
    EXPECT_EQ(r.pRefString->m_refCount, 1);
    // A copy would be exactly as long as the text; growth doubles the block.
    EXPECT_GT(MemoryManager::BlockSize(r.pRefString->m_thing), size_t(3001));
    RValue_Free(&r);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(StringAppend, OtherHoldersKeepTheirText) {
    RValue text{};
    const int held = HoldInGlobal0(&text, "xy");
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        // The variable and the pushed copy both hold the text.
        {"push.v global.#100000\npush.s \"z\"\nadd.s.v\nret.v", "xyz"},
        // The first sum has one holder and grows; the variable's text does not.
        {"push.v global.#100000\npush.s \"1\"\nadd.s.v\npush.s \"2\"\nadd.s.v\npush.s \"\"\nadd.s.v\nret.v", "xy12"},
        {"push.s \"\"\npush.s \"a\"\nadd.s.s\nret.s", "a"},
    };
    for (const Case& c : cases) {
        RValue r = Run(Code(c.code));
        EXPECT_EQ(LastError(), "") << c.code;
        EXPECT_EQ(Text(r), c.result) << c.code;
        RValue_Free(&r);
        EXPECT_EQ(Text(Global(0)), "xy") << c.code;
        EXPECT_EQ(text.pRefString->m_refCount, held) << c.code;
    }
    // A duplicated stack entry is a second holder.
    Run(Code("push.s \"ab\"\ndup.s 0\npush.s \"c\"\nadd.s.s\npop.i.s global.#100001\npop.i.s global.#100002"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Text(Global(1)), "abc");
    EXPECT_EQ(Text(Global(2)), "ab");
    RValue_Free(&text);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

// s = s + "ab" with s a local, `rounds` times (local 1 the counter); the
// result is s.
std::string LocalAppendLoop(int rounds, const char* piece = "\"ab\"") {
    return R"(
        push.s ""
        conv.s.v
        pop.v.v local.#100000
        push.d 0
        pop.v.d local.#100001
    loop:
        push.l.v #100000
        push.s )" + std::string(piece) + R"(
        add.s.v
        pop.v.v local.#100000
        push.l.v #100001
        push.i 1
        add.i.v
        pop.v.v local.#100001
        push.l.v #100001
        push.i )" + std::to_string(rounds) + R"(
        set.i.v 256
        bt loop
        push.l.v #100000
        ret.v
    )";
}

TEST_F(StringAppend, ALocalStoredBackGrowsInPlace) {
    RValue r = Run(Code(LocalAppendLoop(1500)));
    ASSERT_EQ(LastError(), "");
    std::string expected;
    for (int i = 0; i < 1500; ++i) expected += "ab";
    EXPECT_EQ(Text(r), expected);
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_EQ(r.pRefString->m_refCount, 1);
    // A copy would be exactly as long as the text; growth doubles the block.
    EXPECT_GT(MemoryManager::BlockSize(r.pRefString->m_thing), size_t(3001));
    RValue_Free(&r);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(StringAppend, ALocalsTextIsKeptWhereTheSumGoesElseOrOthersHoldIt) {
    RValue text{};
    HoldInGlobal0(&text, "xy");
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        // The sum goes to another local: the first keeps its text.
        {"push.v global.#100000\npop.v.v local.#100000\npush.l.v #100000\npush.s \"z\"\nadd.s.v\n"
         "pop.v.v local.#100001\npush.l.v #100000\npush.l.v #100001\nadd.v.v\nret.v",
         "xyxyz"},
        // The global holds the local's text too: it is never changed.
        {"push.v global.#100000\npop.v.v local.#100000\npush.l.v #100000\npush.s \"z\"\nadd.s.v\n"
         "pop.v.v local.#100000\npush.l.v #100000\nret.v",
         "xyz"},
    };
    for (const Case& c : cases) {
        RValue r = Run(Code(c.code));
        EXPECT_EQ(LastError(), "") << c.code;
        EXPECT_EQ(Text(r), c.result) << c.code;
        RValue_Free(&r);
        EXPECT_EQ(Text(Global(0)), "xy") << c.code;
    }
    // The local's text held by no one else, but the sum goes to another
    // local: the text must stay as it was.
    RValue r = Run(Code(R"(
        push.s "ab"
        push.s "c"
        add.s.s
        conv.s.v
        pop.v.v local.#100000
        push.l.v #100000
        push.s "d"
        add.s.v
        pop.v.v local.#100001
        push.l.v #100001
        push.l.v #100000
        add.v.v
        ret.v
    )"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Text(r), "abcdabc");
    RValue_Free(&r);
    RValue_Free(&text);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

// The joined s = s + "text" of a local takes the handlers' way for all but a
// text the local alone holds: a number, an undefined local, a shared text.
TEST_F(StringAppend, AnAppendToALocalOfAnotherKindRunsAsTheHandlersRunIt) {
    const char* const appendOnce = R"(
        pop.v.v local.#100000
        push.l.v #100000
        push.s "z"
        add.s.v
        pop.v.v local.#100000
        push.l.v #100000
        ret.v
    )";
    RValue text{};
    HoldInGlobal0(&text, "xy");
    // (The number last: a reported error stays the last one.)
    const std::string starts[] = {"push.v global.#100000\n", "push.s \"\"\nconv.s.v\n", "push.d 2\nconv.d.v\n"};
    std::string results[3], errors[3];
    for (int k = 0; k < 3; ++k) {
        RValue r = Run(Code(starts[k] + appendOnce));
        errors[k] = LastError();
        results[k] = Text(r);
        RValue_Free(&r);
    }
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(results[0], "xyz");
    EXPECT_EQ(Text(Global(0)), "xy") << "the shared text is not grown";
    EXPECT_EQ(errors[1], "");
    EXPECT_EQ(results[1], "z");
    EXPECT_NE(errors[2].find("DoAdd :: Execution Error"), std::string::npos) << "a number and a text do not add";
    RValue_Free(&text);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(StringAppend, ConstantsAreNeverGrown) {
    // A constant's text is shared between pushes and runs; a sum starting
    // from it is a new text, and the next push still gives the constant.
    const std::string code = R"(
        push.s "ab"
        push.s "c"
        add.s.s
        conv.s.v
        pop.v.v global.#100001
        push.s "ab"
        ret.s
    )";
    for (int run = 0; run < 2; ++run) {
        RValue r = Run(Code(code));
        EXPECT_EQ(LastError(), "");
        EXPECT_EQ(Text(r), "ab") << run;
        EXPECT_EQ(Text(Global(1)), "abc") << run;
        RValue_Free(&r);
    }
    // The same constant index with another text (another game's strings).
    CCode* read = Code("push.s \"first\"\nret.s");
    RValue first = Run(read);
    for (std::string& s : strings)
        if (s == "first") s = "other";
    RValue second = Run(read);
    EXPECT_EQ(Text(first), "first");
    EXPECT_EQ(Text(second), "other");
    RValue_Free(&first);
    RValue_Free(&second);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

}  // namespace
}  // namespace vmtest
