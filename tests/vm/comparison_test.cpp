// The typed comparison handler: differences within the epsilon, text order,
// identity of references and unrelated pairs.
#include <string>

#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_stack.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Checks the typed set instruction by pushing two values, comparing them and returning the Bool.
// Compare builds the code text, and Result runs it and insists on a clean run and a Bool. SetUp
// fills globals 1 to 4 with an undefined value and arrays, which the cases push by id, and
// TearDown undoes that together with any change of the epsilon. The enumerators are the comparison
// kinds as the instruction encodes them, starting from 1.
enum { kLess = 1, kLessEqual, kEqual, kNotEqual, kGreaterEqual, kGreater };

// Code that compares the two pushes with set.<right>.<left> of a kind and returns the Bool.
std::string Compare(const std::string& pushes, const char* types, int kind) {
    // The kind sits in the second byte of the operand: kEqual, 3, becomes 768.
    return pushes + "\nset." + types + " " + std::to_string(kind << 8) + "\nret.b";
}

class Comparison : public VMTest {
protected:
    // The value is read before it is freed, and a wrong kind is reported with the code that gave
    // it.
    bool Result(const std::string& code) {
        RValue r = Run(Code(code));
        EXPECT_EQ(LastError(), "") << code;
        EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL) << code;
        const bool b = r.val != 0;
        RValue_Free(&r);
        return b;
    }
    void SetUp() override {
        VMTest::SetUp();
        // Global 1 undefined; globals 2 and 3 two arrays with equal contents, 4 shares 2's.
        Global(1).v64 = 0, Global(1).kind = VALUE_UNDEFINED;
        RValue one = VM_Real(1);
        RValue_SetIndexed(&Global(2), &one, 0);
        RValue_SetIndexed(&Global(3), &one, 0);
        // Assigning shares the array instead of copying its contents, which is what lets 2 and 4
        // compare equal while 2 and 3 do not.
        RValue_Assign(&Global(4), &Global(2));
    }
    void TearDown() override {
        for (int g = 2; g <= 4; ++g) {
            RValue_Free(&Global(g));
            Global(g).kind = VALUE_UNDEFINED;
        }
        // The epsilon is a global, so a test that widens it would otherwise change the outcome of
        // those after it.
        g_CompareEpsilon = 1e-10;
        VMTest::TearDown();
    }
};

struct Case {
    const char* pushes;
    const char* types;  // right then left
    int kind;
    bool expected;
};

// With an epsilon of 1e-10, 0.1 + 0.2 equals 0.3, and 1 and 1.00000000005 are neither less nor
// greater. 1.000000001 is 1e-9 away and differs. Int32 differences wrap: -2147483648 - 1 becomes
// 2147483647, so the smaller number is not less.
TEST_F(Comparison, KindsDecideOnTheDifference) {
    // 0/0 gives NaN, for which even not-equal is false. An undefined value or a string against a
    // number is unequal but has no order. Text compares by unsigned bytes, so \xC3 comes after z,
    // and a prefix comes before the longer string. Kind 0 is no comparison and gives false.
    const Case cases[] = {
        {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3", "d.d", kEqual, true},
        {"push.d 1\npush.d 1.000000001", "d.d", kNotEqual, true},
        {"push.d 1\npush.d 1.00000000005", "d.d", kLess, false},
        {"push.d 1\npush.d 1.00000000005", "d.d", kLessEqual, true},
        {"push.d 2\npush.i 1", "i.d", kGreater, true},
        {"push.i 1\npush.d 2", "d.i", kGreaterEqual, false},
        {"push.i -2147483648\npush.i 1", "i.i", kLess, false},
        {"push.l 3\npush.i 4", "i.l", kLess, true},
        {"push.b true\npush.d 1.5", "d.b", kEqual, true},
        {"push.b true\npush.d 2", "d.b", kEqual, false},
        {"push.d 1.5\npush.b true", "b.d", kEqual, true},
        {"push.d 0\npush.d 0\ndiv.d.d\npush.d 0\npush.d 0\ndiv.d.d", "d.d", kEqual, false},
        {"push.d 0\npush.d 0\ndiv.d.d\npush.d 0\npush.d 0\ndiv.d.d", "d.d", kNotEqual, false},
        {"push.d 0\npush.d 0\ndiv.d.d\npush.d 1", "d.d", kGreaterEqual, false},
        {"push.v global.#100001\npush.v global.#100001", "v.v", kEqual, true},
        {"push.v global.#100001\npush.d 0", "d.v", kEqual, false},
        {"push.v global.#100001\npush.d 0", "d.v", kNotEqual, true},
        {"push.v global.#100001\npush.d 0", "d.v", kLess, false},
        {"push.v global.#100001\npush.d 0", "d.v", kGreater, false},
        {"push.s \"x\"\npush.d 1", "d.s", kEqual, false},
        {"push.s \"x\"\npush.d 1", "d.s", kNotEqual, true},
        {"push.s \"x\"\npush.d 1", "d.s", kLess, false},
        {"push.s \"abc\"\npush.s \"abd\"", "s.s", kLess, true},
        {"push.s \"ab\"\npush.s \"abc\"", "s.s", kLess, true},
        {"push.s \"\xC3\"\npush.s \"z\"", "s.s", kGreater, true},
        {"push.d 1\npush.d 1", "d.d", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Result(Compare(c.pushes, c.types, c.kind)), c.expected) << c.pushes << " kind " << c.kind;
    }
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(Comparison, EpsilonWidensEquality) {
    const std::string code = Compare("push.d 1\npush.d 1.000000001", "d.d", kEqual);
    EXPECT_FALSE(Result(code));
    // The values differ by 1e-9, which lies above the default 1e-10 and below this.
    g_CompareEpsilon = 1e-8;
    EXPECT_TRUE(Result(code));
}

TEST_F(Comparison, ArraysCompareByIdentity) {
    EXPECT_TRUE(Result(Compare("push.v global.#100002\npush.v global.#100004", "v.v", kEqual)));
    EXPECT_FALSE(Result(Compare("push.v global.#100002\npush.v global.#100003", "v.v", kEqual)));
    // Two different arrays are ordered by where they lie: one way round only.
    const auto order = [&](int kind, int left, int right) {
        return Result(Compare("push.v global.#" + std::to_string(100000 + left) + "\npush.v global.#" +
                                  std::to_string(100000 + right),
                              "v.v", kind));
    };
    for (int kind : {kLess, kLessEqual, kGreaterEqual, kGreater}) {
        // Addresses give no fixed answer for either order, so the test asks only that swapping the
        // sides changes it. Globals 2 and 4 hold one array, for which just the two kinds that
        // admit equality are true.
        EXPECT_NE(order(kind, 2, 3), order(kind, 3, 2)) << kind;
        EXPECT_EQ(order(kind, 2, 4), kind == kLessEqual || kind == kGreaterEqual) << kind;
    }
    EXPECT_EQ(order(kLess, 2, 3), order(kGreater, 3, 2));
    EXPECT_EQ(order(kLess, 2, 3), !order(kGreaterEqual, 2, 3));
}

TEST_F(Comparison, MalformedValueNamesItsSide) {
    Global(5).v64 = 0, Global(5).kind = VALUE_VEC3;
    // The malformed value is pushed last and so is the right operand, the side the report gives as
    // 1.
    Run(Code(Compare("push.d 1\npush.v global.#100005", "v.d", kEqual)));
    EXPECT_NE(LastError().find("\nDoSet :1: Malformed variable\n"), std::string::npos) << LastError();
    // TearDown resets globals 2 to 4, so this one is cleared here.
    Global(5).kind = VALUE_UNDEFINED;
}

}  // namespace
}  // namespace vmtest
