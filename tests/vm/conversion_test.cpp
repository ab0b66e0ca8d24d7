// The typed conversion handler, the discard of the last string reference and
// the array-index check.
#include <string>

#include "runner/core/error_report.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/vm/string_handles.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using Conversion = VMTest;

// Converts values between the bytecode types with conv.<from>.<to> and checks the kind and content
// that ret hands back. A Case pairs such code with the expected kind and either a number or, for
// strings, a text. Sources that cannot be converted must report an error instead. The later tests
// cover two neighbours of the conversion: releasing a string when its last reference is discarded,
// and the bounds that break 65535 puts on an array index.
struct Case {
    const char* code;
    uint32_t kind;
    double number;
    const char* text;
};

// Double to Int32 drops the fraction towards zero, so -2.5 gives -2. Int64 to Int32 keeps the low
// 32 bits instead: 4294967297 gives 1, where the same number as a Double gives -2147483648. Text
// to Int64 still stops at 2147483647.
TEST_F(Conversion, TableOfSourcesAndTargets) {
    // A Double is true above 0.5, not at it. As text it keeps six significant digits, so 1234567
    // becomes 1.23457e+06. Text to number reads the leading number and gives 0 without one; text
    // to Bool accepts true in lower case, and neither True nor 1.
    const Case cases[] = {
        {"push.d 2.5\nconv.d.i\nret.i", VALUE_REAL, 2, nullptr},
        {"push.d -2.5\nconv.d.i\nret.i", VALUE_REAL, -2, nullptr},
        {"push.d 1e300\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        // The edges of the 32-bit range: inside truncates, outside is the most negative.
        {"push.d 2147483647.9\nconv.d.i\nret.i", VALUE_REAL, 2147483647.0, nullptr},
        {"push.d 2147483648\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d -2147483648.9\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d -2147483649\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d 4294967297\nconv.d.i\nret.i", VALUE_REAL, -2147483648.0, nullptr},
        {"push.d 0.5\nconv.d.b\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.d 0.6\nconv.d.b\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.d 3\nconv.d.s\nret.s", VALUE_STRING, 0, "3"},
        {"push.d 0.1\nconv.d.s\nret.s", VALUE_STRING, 0, "0.1"},
        {"push.d 2.5\nconv.d.s\nret.s", VALUE_STRING, 0, "2.5"},
        {"push.d 1234567\nconv.d.s\nret.s", VALUE_STRING, 0, "1.23457e+06"},
        {"push.i -12\nconv.i.s\nret.s", VALUE_STRING, 0, "-12"},
        {"push.l 8589934592\nconv.l.s\nret.s", VALUE_STRING, 0, "8589934592"},
        {"push.b true\nconv.b.s\nret.s", VALUE_STRING, 0, "true"},
        {"push.s \"12abc\"\nconv.s.d\nret.d", VALUE_REAL, 12, nullptr},
        {"push.s \"abc\"\nconv.s.d\nret.d", VALUE_REAL, 0, nullptr},
        {"push.s \"  -3.5\"\nconv.s.d\nret.d", VALUE_REAL, -3.5, nullptr},
        {"push.s \"99999999999\"\nconv.s.l\nret.l", VALUE_INT64, 2147483647.0, nullptr},
        {"push.s \"true\"\nconv.s.b\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.s \"True\"\nconv.s.b\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.s \"1\"\nconv.s.b\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.i 3\nconv.i.v\nret.v", VALUE_REAL, 3, nullptr},
        {"push.l 3\nconv.l.v\nret.v", VALUE_INT64, 3, nullptr},
        {"push.l 4294967297\nconv.l.i\nret.i", VALUE_REAL, 1, nullptr},
        {"push.f 1.5\nconv.f.d\nret.d", VALUE_REAL, 1.5, nullptr},
        {"push.s \"ab\"\nconv.s.v\nret.v", VALUE_STRING, 0, "ab"},
        {"push.v global.#100001\nconv.v.d\nret.d", VALUE_REAL, 0, nullptr},
        {"push.v global.#100002\nconv.v.s\nret.s", VALUE_STRING, 0, "7"},
    };
    Global(1).v64 = 0, Global(1).kind = VALUE_UNDEFINED;
    // The whole payload is cleared before its 32-bit part is set, so no old bits remain beside the
    // 7.
    Global(2).v64 = 0, Global(2).v32 = 7, Global(2).kind = VALUE_INT32;
    for (const Case& c : cases) ExpectResult(c.code, c.kind, c.number, c.text);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(Conversion, RefusedSourcesReport) {
    struct ErrorCase {
        const char* code;
        const char* text;
    };
    const ErrorCase cases[] = {
        {"push.v global.#100003\nconv.v.d\npopz.d", "\nDoConv :1: illegal pointer use\n"},
        {"push.v global.#100004\nconv.v.d\npopz.d", "\nDoConv :1: Malformed variable\n"},
    };
    // The pointer only needs some address, and the global's own will do.
    Global(3).ptr = &Global(3), Global(3).flags = 0, Global(3).kind = VALUE_PTR;
    Global(4).v64 = 0, Global(4).kind = VALUE_VEC3;
    for (const ErrorCase& c : cases) {
        // Without this the text of the previous case could satisfy the search.
        ForgetReport();
        Run(Code(c.code));
        EXPECT_NE(LastError().find(c.text), std::string::npos) << c.code << "\n" << LastError();
    }
    Global(3).kind = Global(4).kind = VALUE_UNDEFINED;
}

TEST_F(Conversion, DiscardOfTheLastReferenceFreesTheString) {
    RValue text{};
    HoldInGlobal0(&text, "last");
    // With the test's reference gone, the global is the only holder. The push adds a second,
    // storing the 1 drops the global's, and popz.v then discards the last one.
    RValue_Free(&text);
    // The global loses its value to a number; the stack entry holds the last reference.
    Run(Code("push.v global.#100000\npush.d 1\npop.v.d global.#100000\npopz.v"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(Conversion, BreakChecksTheArrayIndex) {
    // Valid indices run from 0 to 31999, so this is the highest one and must pass without a
    // report.
    Run(Code("push.i 31999\nbreak 65535\nret.i"));
    EXPECT_EQ(LastError(), "");
    RValue r = Run(Code("push.i 31999\nbreak 65535\nret.i"));
    // The check looks at the index without taking it, so ret.i still finds it.
    EXPECT_EQ(r.val, 31999) << "the index stays on the stack";
    Run(Code("push.i -1\nbreak 65535\npopz.i"));
    EXPECT_NE(LastError().find("\nArray index must be +'ve\n"), std::string::npos);
    ForgetReport();
    Run(Code("push.i 32000\nbreak 65535\npopz.i"));
    EXPECT_NE(LastError().find("\nArray index must be < 32000\n"), std::string::npos);
}

}  // namespace
}  // namespace vmtest
