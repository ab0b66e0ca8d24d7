// The typed arithmetic handlers: every listed pair, the value forms and the
// error-text matrix, run through the interpreter.
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "runner/core/value.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_stack.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

struct Case {
    const char* code;
    uint32_t kind;     // of the returned value
    // A double holds every integer exactly only up to 2^53, so a larger int64 expectation has to
    // be one it can represent, as -9223372036854775808 (-2^63) is.
    double number;     // reals, int32 and int64 (as double)
    const char* text;  // strings
};

// Integer results wrap at their width: 2147483647 + 1 gives -2147483648, and 65536 * 65536 is
// 2^32, which leaves 0 in 32 bits. The smallest integer divided by -1 has no positive counterpart,
// so div and rem expect it back unchanged and mod expects 0. A plain C++ division would overflow
// there, which is undefined, so these rows guard a special case.
TEST_F(Arithmetic, PairsComputeByTheirTable) {
    const double inf = std::numeric_limits<double>::infinity();
    // rem cuts both operands to integers before dividing: 7 by 2.9 becomes 7 / 2 = 3, where
    // dividing first would give 2. mod keeps fractions and the sign of the left side, so -7.5 by 2
    // gives -1.5. In value forms the other operand helps choose the kind: int32 5 plus push.i 1
    // stays int32, plus push.d 0.5 becomes real. To repeat a text, the count is pushed first and
    // the text last; 2.9 counts as 2, and zero or a negative count gives an empty text.
    const Case cases[] = {
        // add, sub, mul on the numeric pairs; plain Int results come back as reals through ret.i.
        {"push.d 1.5\npush.d 2.25\nadd.d.d\nret.d", VALUE_REAL, 3.75, nullptr},
        {"push.i 2\npush.d 0.5\nadd.d.i\nret.d", VALUE_REAL, 2.5, nullptr},
        {"push.d 0.5\npush.i 2\nadd.i.d\nret.d", VALUE_REAL, 2.5, nullptr},
        {"push.l 3\npush.d 0.5\nadd.d.l\nret.d", VALUE_REAL, 3.5, nullptr},
        {"push.d 0.5\npush.l 3\nsub.l.d\nret.d", VALUE_REAL, -2.5, nullptr},
        {"push.i 2147483647\npush.i 1\nadd.i.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.i -2147483648\npush.i 1\nsub.i.i\nret.i", VALUE_REAL, 2147483647.0, nullptr},
        {"push.i 65536\npush.i 65536\nmul.i.i\nret.i", VALUE_REAL, 0, nullptr},
        {"push.i 2\npush.l 3\nadd.l.i\nret.l", VALUE_INT64, 5, nullptr},
        {"push.l 3\npush.i 2\nsub.i.l\nret.l", VALUE_INT64, 1, nullptr},
        {"push.l 4294967296\npush.l 3\nmul.l.l\nret.l", VALUE_INT64, 12884901888.0, nullptr},
        {"push.l 9223372036854775807\npush.l 1\nadd.l.l\nret.l", VALUE_INT64, -9223372036854775808.0, nullptr},
        {"push.d 3\npush.d 4\nmul.d.d\nret.d", VALUE_REAL, 12, nullptr},
        // div
        {"push.i 7\npush.i 2\ndiv.i.i\nret.i", VALUE_REAL, 3, nullptr},
        {"push.i -7\npush.i 2\ndiv.i.i\nret.i", VALUE_REAL, -3, nullptr},
        {"push.d 7\npush.i 2\ndiv.i.d\nret.d", VALUE_REAL, 3.5, nullptr},
        {"push.d 1\npush.d 0\ndiv.d.d\nret.d", VALUE_REAL, inf, nullptr},
        {"push.l -7\npush.i 2\ndiv.i.l\nret.l", VALUE_INT64, -3, nullptr},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.l -9223372036854775808\npush.l -1\ndiv.l.l\nret.l", VALUE_INT64, -9223372036854775808.0, nullptr},
        // rem: the integer quotient
        {"push.d 7.9\npush.d 2.5\nrem.d.d\nret.d", VALUE_REAL, 3, nullptr},
        {"push.i 7\npush.d 2.9\nrem.d.i\nret.d", VALUE_REAL, 3, nullptr},
        {"push.d -7.5\npush.i 2\nrem.i.d\nret.d", VALUE_REAL, -3, nullptr},
        {"push.l 9\npush.d 2.5\nrem.d.l\nret.d", VALUE_REAL, 4, nullptr},
        {"push.i 7\npush.i 2\nrem.i.i\nret.i", VALUE_REAL, 3, nullptr},
        {"push.i -2147483648\npush.i -1\nrem.i.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.l 9\npush.l 2\nrem.l.l\nret.l", VALUE_INT64, 4, nullptr},
        // mod: the remainder
        {"push.i -7\npush.i 3\nmod.i.i\nret.i", VALUE_REAL, -1, nullptr},
        {"push.d 5.5\npush.d 2\nmod.d.d\nret.d", VALUE_REAL, 1.5, nullptr},
        {"push.i 7\npush.d 2.5\nmod.d.i\nret.d", VALUE_REAL, 2, nullptr},
        {"push.d -7.5\npush.i 2\nmod.i.d\nret.d", VALUE_REAL, -1.5, nullptr},
        {"push.l -7\npush.i 3\nmod.i.l\nret.l", VALUE_INT64, -1, nullptr},
        {"push.i -2147483648\npush.i -1\nmod.i.i\nret.i", VALUE_REAL, 0, nullptr},
        // values: the result is a value of the result's kind
        {"push.v global.#100001\npush.d 0.5\nadd.d.v\nret.v", VALUE_REAL, 5.5, nullptr},
        {"push.v global.#100001\npush.i 1\nadd.i.v\nret.v", VALUE_INT32, 6, nullptr},
        {"push.v global.#100002\npush.i 1\nsub.i.v\nret.v", VALUE_REAL, 0, nullptr},
        {"push.i 2\npush.v global.#100006\nmul.v.i\nret.v", VALUE_INT64, -18, nullptr},
        {"push.v global.#100001\nneg.v\nret.v", VALUE_INT32, -5, nullptr},
        {"push.v global.#100006\nneg.v\nret.v", VALUE_INT64, 9, nullptr},
        {"push.v global.#100002\nneg.v\nret.v", VALUE_BOOL, -1, nullptr},
        // neg in place
        {"push.b true\nneg.b\nret.i", VALUE_REAL, -1, nullptr},
        {"push.l 5\nneg.l\nret.l", VALUE_INT64, -5, nullptr},
        {"push.i -2147483648\nneg.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        // strings
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nret.s", VALUE_STRING, 0, "abcd"},
        {"push.v global.#100003\npush.s \"cd\"\nadd.s.v\nret.v", VALUE_STRING, 0, "abcd"},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\nret.s", VALUE_STRING, 0, "ababab"},
        {"push.d 2.9\npush.s \"ab\"\nmul.s.d\nret.s", VALUE_STRING, 0, "abab"},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\nret.s", VALUE_STRING, 0, ""},
        {"push.i -2\npush.s \"ab\"\nmul.s.i\nret.s", VALUE_STRING, 0, ""},
        {"push.i 2\npush.v global.#100003\nmul.v.i\nret.v", VALUE_STRING, 0, "abab"},
    };
    for (const Case& c : cases) ExpectResult(c.code, c.kind, c.number, c.text);
    // Checked once after the whole table, so a failure here says that some row left a string
    // handle behind, but not which one.
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(Arithmetic, NegFlipsTheSignOfZero) {
    RValue r = Run(Code("push.d 0\nneg.d\nret.d"));
    // Negative zero compares equal to zero, so an equality check would also pass for 0 - 0, which
    // is positive zero. Only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(r.val));
}

// Adds a shared text to itself, so both operands refer to one record that the test and global 0
// also hold. The sum needs a record of its own, and both pushed references have to be given back.
TEST_F(Arithmetic, StringOperandsReleaseTheirRecords) {
    RValue text{};
    const int held = HoldInGlobal0(&text, "xy");
    RValue r = Run(Code("push.v global.#100000\npush.v global.#100000\nadd.v.v\nret.v"));
    EXPECT_STREQ(r.pRefString->m_thing, "xyxy");
    // The returned value is the sum's sole holder; a higher count would mean a reference was left
    // behind on the way out.
    EXPECT_EQ(r.pRefString->m_refCount, 1);
    // Back to the count taken before the run: one too many is a leaked operand, one too few a
    // release that global 0 or the test still relied on.
    EXPECT_EQ(text.pRefString->m_refCount, held);
    RValue_Free(&r);
    RValue_Free(&text);
}

struct ErrorCase {
    const char* code;
    const char* text;
};

// In a text, :1: stands for the operand on top and :2: for the one below, so add.v.d blames side 1
// and add.d.v side 2. Not every handler follows this: mul reports a bad value without its name or
// side, and an array reads "illegal array use" on top but "Variable is malformed" below.
TEST_F(Arithmetic, ErrorsNameTheHandlerAndTheSide) {
    // The texts are matched to the letter, down to the missing space in "DoSub::". The repeat
    // limit counts bytes of the result: 134217729 copies of "ab" make 268435458, two over it. rem
    // by 0.5 is a division by zero because the divisor is cut to 0 first, and mod treats 1e-11 as
    // zero too.
    const ErrorCase cases[] = {
        {"push.i 1\npush.s \"a\"\nadd.s.i", "DoAdd :: Execution Error"},
        {"push.b true\npush.b true\nadd.b.b", "DoAdd :: Execution Error"},
        {"push.f 1\npush.d 1\nadd.d.f", "DoAdd :: Execution Error"},
        {"push.d 1\npush.v global.#100005\nadd.v.d", "DoAdd :1: illegal pointer use"},
        {"push.v global.#100005\npush.d 1\nadd.d.v", "DoAdd :2: illegal pointer use"},
        {"push.d 1\npush.v global.#100004\nadd.v.d", "DoAdd :1: undefined value"},
        {"push.v global.#100007\npush.d 1\nadd.d.v", "DoAdd :2: illegal array use"},
        {"push.d 1\npush.v global.#100008\nadd.v.d", "DoAdd :1: Malformed variable"},
        {"push.s \"a\"\npush.d 1\nsub.d.s", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100003\nsub.v.d", "DoSub :: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100004\npush.d 1\nsub.d.v", "DoSub :2: undefined value"},
        {"push.d 1\npush.v global.#100007\nsub.v.d", "DoSub :1: illegal array use"},
        {"push.b true\npush.d 1\nsub.d.b", "DoSub:: Execution Error"},
        {"push.s \"a\"\npush.i 3\nmul.i.s", "DoMul :: Execution Error"},
        // The limit is checked before anything is allocated.
        {"push.i 134217729\npush.s \"ab\"\nmul.s.i", "DoMul :: Execution Error - repeated string longer than 268435456 bytes"},
        {"push.d 2147483647\npush.v global.#100003\nmul.v.d",
         "DoMul :: Execution Error - repeated string longer than 268435456 bytes"},
        {"push.d 1\npush.v global.#100005\nmul.v.d", "illegal pointer use"},
        {"push.v global.#100004\npush.d 1\nmul.d.v", "undefined value"},
        {"push.d 1\npush.v global.#100007\nmul.v.d", "illegal array use"},
        {"push.v global.#100007\npush.d 1\nmul.d.v", "Variable is malformed"},
        {"push.v global.#100008\npush.d 1\nmul.d.v", "Variable is malformed"},
        {"push.d 1\npush.s \"a\"\ndiv.s.d", "DoDiv :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100003\ndiv.v.d", "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100003\npush.d 1\ndiv.d.v", "DoDiv :: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100005\npush.d 1\ndiv.d.v", "DoDiv :2: illegal pointer use"},
        {"push.i 1\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
        {"push.l 1\npush.i 0\ndiv.i.l", "DoDiv :: Divide by zero"},
        {"push.b true\npush.d 1\ndiv.d.b", "DoDiv :: Execution Error"},
        {"push.d 1\npush.v global.#100003\nrem.v.d", "DoRem :1: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100008\nrem.v.d", "DoRem :1: Malformed variable"},
        {"push.i 5\npush.d 0.5\nrem.d.i", "DoRem :: Divide by zero"},
        {"push.i 5\npush.i 0\nrem.i.i", "DoRem :: Divide by zero"},
        {"push.d 5\npush.i 0\nrem.i.d", "DoRem :: Divide by zero"},
        {"push.f 1\npush.d 1\nrem.d.f", "DoRem :: Execution Error"},
        {"push.s \"a\"\npush.d 1\nmod.d.s", "DoMod :: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100007\npush.d 1\nmod.d.v", "DoMod :2: illegal array use"},
        {"push.d 1\npush.d 1e-11\nmod.d.d", "DoMod :: Divide by zero"},
        {"push.i 4\npush.i 0\nmod.i.i", "DoMod :: Divide by zero"},
        {"push.b true\npush.d 1\nmod.d.b", "DoMod :: Execution Error"},
        {"push.s \"a\"\nneg.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100003\nneg.v", "DoNeg :1: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100005\nneg.v", "DoNeg :1: illegal pointer use"},
        {"push.v global.#100004\nneg.v", "DoNeg :1: undefined value"},
        {"push.v global.#100007\nneg.v", "DoNeg :1: illegal array use"},
        {"push.v global.#100008\nneg.v", "DoNeg :1: Malformed variable"},
    };
    for (const ErrorCase& c : cases) {
        // Neighbouring rows often expect the same text, so a report left over from the row before
        // could pass for this one's.
        ForgetReport();
        RValue r = Run(Code(c.code));
        // The newlines on both sides make the match cover a whole line. Without them the bare
        // "illegal pointer use" expected of mul would also accept a line with a handler name in
        // front.
        EXPECT_THAT(LastError(), ::testing::HasSubstr(std::string("\n") + c.text + "\n")) << c.code;
        RValue_Free(&r);
    }
    // Several rows fail with a text still on the stack, so this holds the error path to releasing
    // its handles as well.
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

}  // namespace
}  // namespace vmtest
