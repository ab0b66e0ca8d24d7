// The ECMAScript forms of the operators on primitive values.
#include <cmath>
#include <string>

#include "runner/core/value.h"
#include "runner/vm/string_handles.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using ScriptOperators = VMTest;

// Two operands made values: `left` and `right` are push lines.
std::string Pair(const char* left, const char* right, const char* op) {
    return std::string(left) + "\nconv." + left[5] + ".v\n" + right + "\nconv." + right[5] + ".v\n" + op + "\nret.v";
}

struct Case {
    std::string code;
    uint32_t kind;
    double number;
    const char* text;
};

TEST_F(ScriptOperators, PrimitiveOperandsConvert) {
    const double inf = INFINITY;
    const Case cases[] = {
        {Pair("push.i 1", "push.s \"2\"", "add.v.v 256"), VALUE_STRING, 0, "12"},
        {Pair("push.d 0.1", "push.s \"x\"", "add.v.v 256"), VALUE_STRING, 0, "0.1x"},
        {Pair("push.d 1e21", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "1e+21"},
        {Pair("push.d 1.5e-7", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "1.5e-7"},
        {Pair("push.d 123456789012", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "123456789012"},
        {Pair("push.b true", "push.s \"!\"", "add.v.v 256"), VALUE_STRING, 0, "true!"},
        {Pair("push.d 2", "push.d 3", "add.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.b true", "push.i 1", "add.v.v 256"), VALUE_REAL, 2, nullptr},
        {Pair("push.s \"2\"", "push.i 1", "add.v.v 512"), VALUE_REAL, 3, nullptr},
        {Pair("push.s \"7\"", "push.i 2", "sub.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.i 5", "push.d 0", "div.v.v 256"), VALUE_REAL, inf, nullptr},
        {Pair("push.i 5", "push.d 1e400", "mod.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.i -7", "push.i 3", "mod.v.v 256"), VALUE_REAL, -1, nullptr},
        {Pair("push.i -1", "push.i 0", "shr.v.v 33024"), VALUE_REAL, 4294967295.0, nullptr},
        {Pair("push.i -1", "push.i 0", "shr.v.v 256"), VALUE_REAL, -1, nullptr},
        {Pair("push.i 1", "push.i 33", "shl.v.v 256"), VALUE_REAL, 2, nullptr},
        {Pair("push.d 6.9", "push.s \"3\"", "and.v.v 256"), VALUE_REAL, 2, nullptr},
        {Pair("push.d 4294967297", "push.i 0", "or.v.v 256"), VALUE_REAL, 1, nullptr},
        {"push.s \"3\"\nconv.s.v\nneg.v 256\nret.v", VALUE_REAL, -3, nullptr},
        {"push.s \"3\"\nconv.s.v\nneg.v 512\nret.v", VALUE_REAL, 3, nullptr},
        {"push.s \"\"\nconv.s.v\nnot.v 256\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.i 0\nconv.i.v\nnot.v 512\nret.v", VALUE_REAL, -1, nullptr},
        {"push.s \"12\"\nconv.s.v 512\nret.v", VALUE_REAL, 12, nullptr},
        {"push.s \"0\"\nconv.s.b 256\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.d 0\nconv.d.b 256\nret.b", VALUE_BOOL, 0, nullptr},
    };
    for (const Case& c : cases) ExpectResult(c.code.c_str(), c.kind, c.number, c.text);
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

TEST_F(ScriptOperators, NaNAndNegativeZeroRules) {
    RValue r = Run(Code(Pair("push.i 5", "push.i 0", "mod.v.v 256").c_str()));
    EXPECT_EQ(uint64_t(r.v64), 0x7FFFFFFFFFFFFFFFull);
    r = Run(Code(Pair("push.d -0.0", "push.i 3", "mod.v.v 256").c_str()));
    EXPECT_TRUE(r.val == 0 && std::signbit(r.val));
    r = Run(Code("push.d 0\nconv.d.v\nneg.v 256\nret.v"));
    EXPECT_TRUE(r.val == 0 && std::signbit(r.val));
    EXPECT_EQ(LastError(), "");
}

TEST_F(ScriptOperators, ComparisonKinds) {
    const Case cases[] = {
        {Pair("push.d nan", "push.i 1", "set.v.v 1792"), VALUE_BOOL, 0, nullptr},
        {Pair("push.d nan", "push.i 1", "set.v.v 2560"), VALUE_BOOL, 0, nullptr},
        {Pair("push.i 1", "push.i 2", "set.v.v 1792"), VALUE_BOOL, 1, nullptr},
        {Pair("push.i 1", "push.i 2", "set.v.v 2048"), VALUE_BOOL, 0, nullptr},
        {Pair("push.i 2", "push.i 2", "set.v.v 2304"), VALUE_BOOL, 1, nullptr},
        {Pair("push.s \"a\"", "push.s \"b\"", "set.v.v 1792"), VALUE_BOOL, 1, nullptr},
        {Pair("push.s \"1\"", "push.i 1", "set.v.v 3072"), VALUE_BOOL, 1, nullptr},
        {Pair("push.s \"1\"", "push.i 1", "set.v.v 3584"), VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"1\"", "push.i 1", "set.v.v 3840"), VALUE_BOOL, 1, nullptr},
        {Pair("push.b true", "push.d 1", "set.v.v 3328"), VALUE_BOOL, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string code = c.code;
        code.replace(code.size() - 5, 5, "ret.b");
        ExpectResult(code.c_str(), c.kind, c.number, c.text);
    }
}

TEST_F(ScriptOperators, InNeedsAnObjectOnTheRight) {
    std::string code = Pair("push.s \"x\"", "push.i 1", "set.v.v 2816");
    code.replace(code.size() - 5, 5, "ret.b");
    Run(Code(code.c_str()));
    EXPECT_NE(LastError().find("\nUnable to find a handler for exception TypeError: right-hand side of in operator must be "
                               "an object\n"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

}  // namespace
}  // namespace vmtest
