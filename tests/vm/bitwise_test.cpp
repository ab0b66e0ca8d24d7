// The typed bitwise and logical handlers: pairs, shifts, not, and the
// handlers' own error texts.
#include <gmock/gmock.h>

#include <string>

#include "runner/core/value.h"
#include "runner/vm/string_handles.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Globals 1 to 8 hold the operand kinds (int32 5, bool true, "ab", undefined, a pointer, ...).
using Bitwise = Arithmetic;

// Checks the bit operations by running short programs against a table of results, then a table of
// failing ones against their reported texts. It shares the fixture of the arithmetic tests, and
// with it the globals that the value forms read. Rows carry no text because none of them returns a
// string.
struct Case {
    const char* code;
    uint32_t kind;
    double number;
};

TEST_F(Bitwise, PairsComputeByTheirTable) {
    // Real operands are cut to integers first: -1.5 becomes -1, and -1 and 255 give 255. An int32
    // shift count wraps at 32, so 40 shifts by 8 and gives 256; for reals the count wraps at 256,
    // so 64 clears the value and 256 leaves it alone. shr on reals reads its result as unsigned:
    // -8 by 1 is 2^64 - 4, which rounds to 2^64 as a double. The extra operand 32768 shifts in
    // zeros instead of the sign, turning int32 -8 into 2147483644.
    const Case cases[] = {
        {"push.d 6\npush.d 3\nand.d.d\nret.d", VALUE_REAL, 2},
        {"push.d 6.9\npush.d 3.9\nand.d.d\nret.d", VALUE_REAL, 2},
        {"push.d -1.5\npush.d 255\nand.d.d\nret.d", VALUE_REAL, 255},
        {"push.i 12\npush.i 10\nxor.i.i\nret.i", VALUE_REAL, 6},
        {"push.l 12\npush.i 3\nor.i.l\nret.l", VALUE_INT64, 15},
        {"push.b true\npush.b true\nand.b.b\nret.b", VALUE_BOOL, 1},
        {"push.b true\npush.b true\nor.b.b\nret.b", VALUE_BOOL, 1},
        {"push.b true\npush.b true\nxor.b.b\nret.b", VALUE_BOOL, 0},
        {"push.b false\npush.b false\nor.b.b\nret.b", VALUE_BOOL, 0},
        {"push.b true\npush.d 6\nand.d.b\nret.d", VALUE_REAL, 0},
        {"push.b true\npush.d 6\nor.d.b\nret.d", VALUE_REAL, 7},
        {"push.d 6\npush.b true\nor.b.d\nret.d", VALUE_REAL, 7},
        {"push.i 1\npush.i 40\nshl.i.i\nret.i", VALUE_REAL, 256},
        {"push.d 1\npush.d 40\nshl.d.d\nret.d", VALUE_REAL, 1099511627776.0},
        {"push.d 1\npush.d 64\nshl.d.d\nret.d", VALUE_REAL, 0},
        {"push.d 1\npush.d 256\nshl.d.d\nret.d", VALUE_REAL, 1},
        {"push.i -8\npush.i 1\nshr.i.i\nret.i", VALUE_REAL, -4},
        {"push.d -8\npush.d 1\nshr.d.d\nret.d", VALUE_REAL, 18446744073709551616.0},
        {"push.i -8\npush.d 1\nshr.d.i\nret.d", VALUE_REAL, 4294967292.0},
        {"push.i -8\npush.i 1\nshr.i.i 32768\nret.i", VALUE_REAL, 2147483644},
        {"push.d -8\npush.d 1\nshr.d.d 32768\nret.d", VALUE_REAL, 9223372036854775808.0},
        {"push.l -8\npush.l 70\nshr.l.l\nret.l", VALUE_INT64, -1},
        {"push.v global.#100001\npush.d 3\nand.d.v\nret.v", VALUE_REAL, 1},
        {"push.b false\nnot.b\nret.b", VALUE_BOOL, 1},
        {"push.i 0\nnot.i\nret.i", VALUE_REAL, -1},
        {"push.d 0\nnot.d\nret.d", VALUE_REAL, -1},
        {"push.d 5\nnot.d\nret.d", VALUE_REAL, -6},
        {"push.v global.#100002\nnot.v\nret.v", VALUE_BOOL, -2},
        {"push.v global.#100001\nnot.v\nret.v", VALUE_INT32, -6},
    };
    for (const Case& c : cases) ExpectResult(c.code, c.kind, c.number, nullptr);
}

// The side numbers are less regular here than in the arithmetic handlers: or names side 2 for a
// string below but no side for one on top, and shl omits the side for an undefined value on top.
// not gives "Malformed variable" for pointers and undefined values alike, where neg tells them
// apart. A bool paired with a real computes in and and or, but is an error in xor and shr.
TEST_F(Bitwise, ErrorsNameTheHandlerAndTheSide) {
    struct ErrorCase {
        const char* code;
        const char* text;
    };
    const ErrorCase cases[] = {
        {"push.b true\npush.d 6\nxor.d.b", "DoXor :: Execution Error"},
        {"push.d 1\npush.s \"a\"\nand.s.d", "DoAnd :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\npush.d 1\nand.d.s", "DoAnd :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100003\nand.v.d", "DoAnd :1: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100003\npush.d 1\nand.d.v", "DoAnd :2: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.s \"a\"\nor.s.d", "DoOr :: Execution Engine - Cannot operate on string type"},
        {"push.s \"a\"\npush.d 1\nor.d.s", "DoOr :2: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100005\nor.v.d", "DoOr :1: illegal pointer use"},
        {"push.d 1\npush.s \"a\"\nxor.s.d", "DoXor :1: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100004\npush.d 1\nxor.d.v", "DoXor :2: undefined value"},
        {"push.d 1\npush.v global.#100004\nshl.v.d", "DoShl :: undefined value"},
        {"push.v global.#100004\npush.d 1\nshl.d.v", "DoShl :2: undefined value"},
        {"push.d 1\npush.s \"a\"\nshl.s.d", "DoShl :: Execution Engine - Cannot operate on string type"},
        {"push.d 1\npush.v global.#100005\nshr.v.d", "DoShr :1: illegal pointer use"},
        {"push.b true\npush.d 1\nshr.d.b", "DoShr :: Execution Error"},
        {"push.s \"a\"\nnot.s", "DoNot :: Execution Engine - Cannot operate on string type"},
        {"push.v global.#100005\nnot.v", "DoNot :: Malformed variable"},
        {"push.v global.#100004\nnot.v", "DoNot :: Malformed variable"},
    };
    for (const ErrorCase& c : cases) {
        // Without this, a row that raised nothing could match the report of an earlier row with
        // the same text.
        ForgetReport();
        Run(Code(c.code));
        EXPECT_THAT(LastError(), ::testing::HasSubstr(std::string("\n") + c.text + "\n")) << c.code;
    }
    // Strings took part in many of the failing rows, and none of their handles may outlive the
    // runs.
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

}  // namespace
}  // namespace vmtest
