// Objects in the interpreter's conversions and comparisons: ToPrimitive
// through valueOf and toString, ToString and ToNumber of objects, numeric
// strings, abstract equality and relational comparison with objects, member
// access on primitives, and calls of function values.
#include <gmock/gmock.h>

#include <cmath>

#include "runner/core/error_report.h"
#include "script_object/script_object_fixture.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Globals: 1 {valueOf: 42, toString: "str"}, 2 {toString: "7"} only, 3 an
// object without either, 4 a Date-class object with both, 5 an object whose
// valueOf throws (and whose toString would note that it ran).
class Conversions : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        Script("push.d 42\nret.d", "qbl_Script_value42");              // 0
        Script("push.s \"str\"\nconv.s.v\nret.v", "qbl_Script_str");   // 1
        Script("push.s \"7\"\nconv.s.v\nret.v", "qbl_Script_seven");   // 2
        Script(Ids("push.s \"thrown\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\npush.d 1\nret.d"), "qbl_Script_throws");  // 3
        Script(Ids("call.i sotest_this 0\nret.v"), "qbl_Script_this");  // 4
        // 5: a toString that notes in global 11 that it ran.
        Script("push.d 1\npop.v.d global.#100011\npush.s \"s\"\nconv.s.v\nret.v", "qbl_Script_noted");
        const char* const make =
            "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"toString\"\nconv.s.v\npush.i 100000\nconv.i.v\n"
            "call.i @@script_ref@@ 1\npush.s \"valueOf\"\nconv.s.v\ncall.i sotest_object 4\npop.v.v global.#100001\n"
            "push.i 100002\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"toString\"\nconv.s.v\ncall.i sotest_object 2\n"
            "pop.v.v global.#100002\n"
            "call.i sotest_object 0\npop.v.v global.#100003\n"
            "push.i 100001\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"toString\"\nconv.s.v\npush.i 100000\nconv.i.v\n"
            "call.i @@script_ref@@ 1\npush.s \"valueOf\"\nconv.s.v\ncall.i sotest_object 4\npop.v.v global.#100004\n"
            "push.i 100005\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"toString\"\nconv.s.v\n"
            "push.i 100003\nconv.i.v\ncall.i @@script_ref@@ 1\npush.s \"valueOf\"\nconv.s.v\ncall.i sotest_object 4\n"
            "pop.v.v global.#100005\npush.d 0\nret.d";
        RValue r = RunText(make);
        EXPECT_EQ(LastError(), "");
        RValue_Free(&r);
        Global(4).pObj->AddString("[[Class]]", "Date", 0);
    }
};

TEST_F(Conversions, ToPrimitiveToStringAndToNumberOfObjects) {
    struct Case {
        const char* code;
        const char* text;
    } const cases[] = {
        {"push.v global.#100001\npush.i 1\nconv.i.v\nadd.v.v 256\nret.v", "43"},       // valueOf first
        {"push.s \"<\"\nconv.s.v\npush.v global.#100001\nadd.v.v 256\nret.v", "<42"},  // hint number even beside a string
        {"push.v global.#100002\npush.i 1\nconv.i.v\nadd.v.v 256\nret.v", "71"},        // no valueOf: toString
        {"push.v global.#100002\npush.i 1\nconv.i.v\nsub.v.v 256\nret.v", "6"},         // ToNumber of "7"
        {"push.v global.#100001\nneg.v 256\nret.v", "-42"},
        {"push.v global.#100001\nconv.v.v 512\nret.v", "42"},
        {"push.v global.#100001\nnot.v 512\nret.v", "-43"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextOf(c.code), c.text) << c.code;
    RValue out = JS_Unset();
    EXPECT_EQ(F_JS_ToString(&out, &Global(1)), 0);
    EXPECT_STREQ(RValue_GetStringText(&out), "str");
    EXPECT_EQ(F_JS_ToString(&out, &Global(4)), 0);  // a Date without a hint: toString first
    EXPECT_STREQ(RValue_GetStringText(&out), "str");
    EXPECT_EQ(F_JS_ToPrimitive(&out, &Global(4), 0), 0);
    EXPECT_EQ(out.val, 42);
    EXPECT_EQ(F_JS_ToNumber(&out, &Global(2)), 0);
    EXPECT_EQ(out.val, 7);
    EXPECT_EQ(F_JS_ToNumber(&out, &Global(3)), 1);  // no primitive value
    EXPECT_EQ(F_JS_ToString(&out, &Global(3)), 1);
    RValue_Free(&out);
    // A valueOf that throws: its exception reaches the script's catch, and
    // toString is not asked.
    const std::string caught =
        Ids("push.i -1\nconv.i.v\npush.i @catch\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
            "push.v global.#100005\npush.i 1\nconv.i.v\nadd.v.v 256\nret.v\n"
            "catch:\ncall.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\nret.v");
    EXPECT_EQ(TextOf(caught), "thrown");
    EXPECT_NE(JS_Kind(&Global(11)), VALUE_REAL);
}

TEST_F(Conversions, NumericStrings) {
    struct Case {
        const char* text;
        double number;  // NaN: NaN
    } const cases[] = {
        {"  12  ", 12},        {"", 0},          {"   ", 0},          {"12px", NAN},       {"1e", NAN},
        {".", NAN},            {"-.5", -0.5},    {"0x1F", 31},        {"0xg", NAN},        {"-0x10", NAN},
        {"1X5", NAN},          {"Infinity", INFINITY}, {"+Infinity", INFINITY}, {"-Infinity", -INFINITY},
        {"infinity", NAN},     {"Infinityx", NAN}, {"0xFFFFFFFF", -1}, {"0x100000000", 0}, {"0x80000000", -2147483648.0},
        // Unicode white space around the number: U+200B (Cf), U+FEFF, U+1680 (Zs), U+2029 (Zp).
        {"\xE2\x80\x8B" "12" "\xEF\xBB\xBF", 12}, {"\xE1\x9A\x80" "3" "\xE2\x80\xA9", 3}, {"1\xE2\x80\xA8", 1},
        // Below U+00A1 only the listed blanks count: U+0085 does not.
        {"\xC2\x85" "1", NAN},
        // Letters stay letters.
        {"\xC3\xA9" "1", NAN},
    };
    for (const Case& c : cases) {
        RValue s = Text(c.text), n = JS_Unset();
        EXPECT_EQ(F_JS_ToNumber(&n, &s), 0) << c.text;
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(n.val)) << c.text;
        } else {
            EXPECT_EQ(n.val, c.number) << c.text;
        }
        RValue_Free(&s);
    }
    // Through the interpreter.
    EXPECT_EQ(TextOf("push.s \"0xFFFFFFFF\"\nconv.s.v\nconv.v.v 512\nret.v"), "-1");
}

TEST_F(Conversions, IntegerConversions) {
    struct Case {
        double in;
        double int32;
        double uint32;
    } const cases[] = {
        {2147483648.0, -2147483648.0, 2147483648.0}, {4294967295.0, -1, 4294967295.0}, {-1.5, -1, 4294967295.0},
        {NAN, 0, 0}, {-1, -1, 4294967295.0}, {9223372036854775808.0, 0, 0}, {INFINITY, 0, 0},
    };
    for (const Case& c : cases) {
        RValue v = Number(c.in), out = JS_Unset();
        EXPECT_EQ(F_JS_ToInt32(&out, &v), 0);
        EXPECT_EQ(out.val, c.int32) << c.in;
        EXPECT_EQ(F_JS_ToUint32(&out, &v), 0);
        EXPECT_EQ(out.val, c.uint32) << c.in;
    }
    RValue v = Number(-2.7);
    EXPECT_EQ(F_JS_ToInteger(&v), -2);
    v = Number(NAN);
    EXPECT_EQ(F_JS_ToInteger(&v), 0);
}

TEST_F(Conversions, EqualityAndComparisonWithObjects) {
    struct Case {
        const char* left;
        const char* right;
        int kind;  // the set form: 7 <, 8 >, 9 <=, 10 >=, 12 ==, 13 !=
        int answer;
    } const cases[] = {
        {"push.v global.#100001", "push.i 42\nconv.i.v", 12, 1},
        {"push.v global.#100001", "push.s \"42\"\nconv.s.v", 12, 1},
        {"push.s \"42\"\nconv.s.v", "push.v global.#100001", 12, 1},
        {"push.b true\nconv.b.v", "push.v global.#100001", 12, 0},
        {"push.v global.#100001", "push.v global.#100001", 12, 1},
        {"push.v global.#100001", "push.v global.#100002", 12, 0},
        {"push.v global.#100001", "push.v global.#100002", 13, 1},
        {"push.v global.#100002", "push.i 7\nconv.i.v", 12, 1},
        {"push.v global.#100001", "push.i 50\nconv.i.v", 7, 1},
        {"push.v global.#100001", "push.i 50\nconv.i.v", 8, 0},
        {"push.v global.#100001", "push.i 42\nconv.i.v", 9, 1},
        {"push.v global.#100001", "push.v global.#100002", 10, 1},
        // Strings compared by code point once both are primitive.
        {"push.v global.#100002", "push.s \"10\"\nconv.s.v", 8, 1},
        {"push.s \"ab\"\nconv.s.v", "push.s \"abc\"\nconv.s.v", 7, 1},
        {"push.s \"b\"\nconv.s.v", "push.s \"a\"\nconv.s.v", 7, 0},
        {"push.v global.#100009", "push.v global.#100001", 12, 0},  // null and an object
    };
    Global(9).kind = VALUE_NULL;
    for (const Case& c : cases) {
        const std::string code = std::string(c.left) + "\n" + c.right + "\nset.v.v " + std::to_string(c.kind * 256) + "\nret.b";
        RValue r = RunText(code);
        EXPECT_EQ(LastError(), "") << code;
        EXPECT_EQ(r.val, c.answer) << code;
    }
    // An object without a primitive value throws the same text on either side.
    for (const char* code : {"push.v global.#100003\npush.i 1\nconv.i.v\nset.v.v 1792\nret.b",
                             "push.i 1\nconv.i.v\npush.v global.#100003\nset.v.v 1792\nret.b"}) {
        ForgetReport();
        RValue r = RunText(code);
        EXPECT_THAT(LastError(), HasSubstr("TypeError: Comparison failed to convert left argument to primitive value."))
            << code;
        RValue_Free(&r);
    }
    ForgetReport();
    RValue r = RunText("push.v global.#100003\npush.i 1\nconv.i.v\nset.v.v 3072\nret.b");
    EXPECT_THAT(LastError(), HasSubstr("TypeError: Failed to convert left-hand-side of == to a primitive."));
    RValue_Free(&r);
    // A valueOf that throws passes its own exception on.
    ForgetReport();
    r = RunText("push.v global.#100005\npush.i 1\nconv.i.v\nset.v.v 3072\nret.b");
    EXPECT_THAT(LastError(), HasSubstr("Unable to find a handler for exception thrown"));
    RValue_Free(&r);
}

TEST_F(Conversions, InLooksAlongThePrototypeChain) {
    EXPECT_EQ(TextOf("push.s \"valueOf\"\nconv.s.v\npush.v global.#100001\nset.v.v 2816\nret.b"), "true");
    EXPECT_EQ(TextOf("push.s \"nope\"\nconv.s.v\npush.v global.#100001\nset.v.v 2816\nret.b"), "false");
    // The left side by its string value (hint string: toString).
    EXPECT_EQ(TextOf("push.v global.#100002\npush.v global.#100001\nset.v.v 2816\nret.b"), "false");
}

TEST_F(Conversions, MemberAccessOnAPrimitiveGoesThroughToObject) {
    EXPECT_EQ(TextOf("push.s \"length\"\nconv.s.v\npush.s \"ab\xF0\x9F\x98\x80\"\nconv.s.v\npush.v -10.#0\nret.v"), "4");
    EXPECT_EQ(TextOf("push.i 5\nconv.i.v\npush.v -9.#100002\nret.v"), "undefined");
    RValue r = RunText("push.v global.#100009\npush.v -9.#100002\nret.v");
    EXPECT_THAT(LastError(), HasSubstr("ReferenceError: Variable"));
    RValue_Free(&r);
}

TEST_F(Conversions, CallsOfFunctionValues) {
    // A script function called with an object as this, and with a primitive
    // this (a wrapper object); the callee, this and arguments become the result.
    EXPECT_EQ(TextOf("push.v global.#100001\npush.i 100004\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\n"
                     "push.v global.#100001\nset.v.v 3584\nret.b"),
              "true");
    EXPECT_EQ(TextOf("push.s \"abc\"\nconv.s.v\npush.i 100004\nconv.i.v\ncall.i @@script_ref@@ 1\ncallv 0\n"
                     "pop.v.v global.#100006\npush.s \"length\"\nconv.s.v\npush.v global.#100006\npush.v -10.#0\nret.v"),
              "3");
    // A native function object: the this object comes through.
    Global(7) = JS_Unset();
    JS_SetObject(&Global(7), JS_NewNativeFunctionObject([](RValue* result, CInstance* self, CInstance*, int argc, RValue*) {
                     RValue_SetReal(result, argc * 10 + (self ? 1 : 0));
                 }, 0, false));
    EXPECT_EQ(TextOf("push.i 3\nconv.i.v\npush.i 2\nconv.i.v\npush.v global.#100001\npush.v global.#100007\ncallv 2\nret.v"),
              "21");
    // new of a script function: a new object whose prototype is the function's.
    RValue made = RunText("push.i 100004\nconv.i.v\ncall.i @@script_ref@@ 1\npop.v.v global.#100008\n"
                          "push.v global.#100008\ncall.i @@new@@ 1\npop.v.v global.#100006\n"
                          "push.v global.#100006\npush.v global.#100008\ncall.i @@instanceof@@ 2\nret.v");
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(JS_Kind(&made), VALUE_BOOL);
    EXPECT_EQ(made.val, 1);
    // Calling what is no function.
    for (const auto& [code, text] : {std::pair{"push.i 1\nconv.i.v\npush.v global.#100001\ncallv 0\nret.v",
                                               "TypeError: Invalid callv target #1"},
                                     std::pair{"push.i 1\nconv.i.v\npush.v global.#100010\ncallv 0\nret.v",
                                               "ReferenceError: Invalid callv target"}}) {
        ForgetReport();
        RValue r = RunText(code);
        EXPECT_THAT(LastError(), HasSubstr(text)) << code;
        RValue_Free(&r);
    }
}

TEST_F(Conversions, ArgumentsObjects) {
    // A function of two declared arguments called with one: "length" 1, the
    // element store two long, the second element undefined.
    Script("push.l.v local.#100000\nret.v", "qbl_Script_arguments");  // 6: its arguments object
    scripts.back()->m_second = 2;
    RValue a = RunText("push.i 9\nconv.i.v\npush.v global.#100001\npush.i 100006\nconv.i.v\ncall.i @@script_ref@@ 1\n"
                       "callv 1\nret.v");
    EXPECT_EQ(LastError(), "");
    ASSERT_TRUE(JS_IsObject(&a));
    EXPECT_TRUE(JS_HasClass(a.pObj, "Arguments"));
    RValue out = JS_Unset();
    JS_Get(a.pObj, &out, "length");
    EXPECT_EQ(out.val, 1);
    JS_Get(a.pObj, &out, "0");
    EXPECT_EQ(out.val, 9);
    JS_Get(a.pObj, &out, "1");
    EXPECT_EQ(JS_Kind(&out), VALUE_UNDEFINED);
    EXPECT_EQ(JS_ElementCount(JS_ElementStore(a.pObj)), 2);
    JS_Get(a.pObj, &out, "callee");
    EXPECT_TRUE(JS_IsObject(&out));
    RValue_Free(&out);
}

}  // namespace
}  // namespace sotest
