// The ECMAScript forms of the operators on primitive values.
#include <cmath>
#include <string>

#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/string_handles.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Operand globals: 1 int32 5, 3 "ab", 4 undefined, 6 int64 -9, 7 an array.
using ScriptOperators = Arithmetic;

// Two operands made values: `left` and `right` are push lines.
std::string Pair(const char* left, const char* right, const char* op) {
    // Index 5 is the type letter right after "push.", so each operand is converted from its own
    // type: Pair("push.i 1", "push.s \"2\"", "add.v.v 256") gives push.i 1, conv.i.v, push.s "2",
    // conv.s.v, add.v.v 256, ret.v on separate lines. Both operands must start with "push." and a
    // one-letter type. The text ends in "ret.v" with no newline after it, and callers that need
    // another return replace exactly those five characters.
    return std::string(left) + "\nconv." + left[5] + ".v\n" + right + "\nconv." + right[5] + ".v\n" + op + "\nret.v";
}

// One program and the result it must return. The number and the text are alternatives: rows with a
// string result put 0 in `number`, and the other rows put nullptr in `text`.
struct Case {
    std::string code;
    uint32_t kind;
    // Also holds the expected truth value of a VALUE_BOOL row, as 1 or 0.
    double number;
    const char* text;
};

// Runs each row as a program of its own and checks the kind as well as the value, since the form
// chosen by the instruction's operand changes both. With add.v.v 256 a string on either side makes
// the sum a text, so 1 and "2" give "12"; with 512 both sides become numbers, so "2" and 1 give 3.
TEST_F(ScriptOperators, PrimitiveOperandsConvert) {
    const double inf = INFINITY;
    // Bitwise and shift rows work on 32-bit integers. 6.9 and "3" become 6 and 3, whose "and" is
    // 2; 4294967297 is 2^32 + 1 and wraps to 1. Shift counts keep their low five bits, so shifting
    // 1 left by 33 shifts by 1 and gives 2. Shifting -1 right by 0 gives 4294967295 with operand
    // 33024, which reads the left side as unsigned, and -1 with 256.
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
        // The text of each primitive kind, and a string on either side.
        {Pair("push.s \"a\"", "push.i 1", "add.v.v 256"), VALUE_STRING, 0, "a1"},
        {"push.v global.#100001\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "5|"},
        {"push.v global.#100006\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "-9|"},
        {"push.v global.#100004\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "undefined|"},
        {"push.v global.#100009\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "null|"},
        {Pair("push.b false", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "false"},
        {Pair("push.d -2.5", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "-2.5"},
        {Pair("push.d 0.000001", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "0.000001"},
        {Pair("push.d 1e-7", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "1e-7"},
        {Pair("push.d -0.0", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "0"},
        {Pair("push.d nan", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "NaN"},
        {Pair("push.d -inf", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "-Infinity"},
        {Pair("push.d 1e20", "push.s \"\"", "add.v.v 256"), VALUE_STRING, 0, "100000000000000000000"},
        {"push.v global.#100010\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "5|"},
        {"push.v global.#100011\npush.s \"|\"\nconv.s.v\nadd.v.v 256\nret.v", VALUE_STRING, 0, "8589934592|"},
        // Each operator once with operands that tell it from its neighbours.
        {Pair("push.i 3", "push.s \"4\"", "mul.v.v 256"), VALUE_REAL, 12, nullptr},
        {Pair("push.i 1", "push.i 4", "div.v.v 256"), VALUE_REAL, 0.25, nullptr},
        {Pair("push.d 5.5", "push.i 2", "mod.v.v 256"), VALUE_REAL, 1.5, nullptr},
        {Pair("push.i 5", "push.d -inf", "mod.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.i 6", "push.i 3", "xor.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.i 6", "push.i 3", "or.v.v 256"), VALUE_REAL, 7, nullptr},
        {Pair("push.d nan", "push.i 5", "or.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.d inf", "push.i 5", "or.v.v 256"), VALUE_REAL, 5, nullptr},
        {Pair("push.d -1.5", "push.i 0", "or.v.v 256"), VALUE_REAL, -1, nullptr},
        {Pair("push.i 1", "push.i 31", "shl.v.v 256"), VALUE_REAL, -2147483648.0, nullptr},
        {Pair("push.i -8", "push.i 1", "shr.v.v 256"), VALUE_REAL, -4, nullptr},
        {Pair("push.i -8", "push.i 33", "shr.v.v 256"), VALUE_REAL, -4, nullptr},
        {Pair("push.i -8", "push.i 1", "shr.v.v 33024"), VALUE_REAL, 2147483644.0, nullptr},
        {Pair("push.d 4294967304", "push.i 1", "shr.v.v 33024"), VALUE_REAL, 4, nullptr},
        {"push.b true\nconv.b.v\nneg.v 512\nret.v", VALUE_REAL, 1, nullptr},
        {"push.d -inf\nconv.d.v\nneg.v 256\nret.v", VALUE_REAL, inf, nullptr},
        {"push.i 5\nconv.i.v\nnot.v 512\nret.v", VALUE_REAL, -6, nullptr},
        {"push.b true\nconv.b.v\nconv.v.v 512\nret.v", VALUE_REAL, 1, nullptr},
        {"push.s \"2\"\nconv.s.b 768\nret.b", VALUE_BOOL, 1, nullptr},
        // ToBoolean of each kind, through !.
        {"push.d nan\nconv.d.v\nnot.v 256\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.d 0.5\nconv.d.v\nnot.v 256\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.s \"0\"\nconv.s.v\nnot.v 256\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.v global.#100001\nnot.v 256\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.v global.#100006\nnot.v 256\nret.b", VALUE_BOOL, 0, nullptr},
        {"push.v global.#100004\nnot.v 256\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.v global.#100009\nnot.v 256\nret.b", VALUE_BOOL, 1, nullptr},
        {"push.v global.#100007\nnot.v 256\nret.b", VALUE_BOOL, 0, nullptr},
    };
    // The rows hold only program text, so the globals they read can be set after the table but
    // must be set before the loop. Global(n) is what global.#(100000 + n) names, so #100009 reads
    // this null.
    Global(9).v64 = 0, Global(9).kind = VALUE_NULL;
    // An int32 written over a wider payload keeps the old high bits.
    Global(10).v64 = int64_t(0xFFFFFFFF00000005ull), Global(10).kind = VALUE_INT32;
    // 8589934592 is 2^33, whose low 32 bits are all zero: a conversion that looked at only half of
    // the payload would print "0|" here.
    Global(11).v64 = 8589934592, Global(11).kind = VALUE_INT64;
    for (const Case& c : cases) ExpectResult(c.code.c_str(), c.kind, c.number, c.text);
    // Counted once after the whole table, so a failure here says that some row left a string
    // handle behind but not which one.
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}

// These results need checks of their own because equality cannot see them: NaN is unequal even to
// itself, and 0 == -0 holds. NaN is therefore compared by its bits and negative zero by its sign.
TEST_F(ScriptOperators, NaNAndNegativeZeroRules) {
    // The NaN of a remainder with no value, and of negating NaN.
    for (const std::string& code :
         {Pair("push.i 5", "push.i 0", "mod.v.v 256"), Pair("push.i 5", "push.d -0.0", "mod.v.v 256"),
          Pair("push.d nan", "push.i 1", "mod.v.v 256"), Pair("push.i 1", "push.d nan", "mod.v.v 256"),
          Pair("push.d -inf", "push.i 2", "mod.v.v 256"), std::string("push.d -nan\nconv.d.v\nneg.v 256\nret.v")}) {
        const RValue n = Run(Code(code));
        EXPECT_EQ(RValue_Kind(&n), VALUE_REAL) << code;
        // The bits are fixed, not just the fact of being NaN: sign clear and every other bit set.
        // The last program starts from a negative NaN, so passing its operand's bits through, or
        // only flipping the sign, is not enough unless they already match.
        EXPECT_EQ(uint64_t(n.v64), 0x7FFFFFFFFFFFFFFFull) << code;
    }
    RValue r{};
    // A remainder takes the sign of its left operand, even when it is zero, so -0.0 % 3 is -0.0.
    r = Run(Code(Pair("push.d -0.0", "push.i 3", "mod.v.v 256").c_str()));
    EXPECT_TRUE(r.val == 0 && std::signbit(r.val));
    // Negation has to flip the sign: computing it as 0 - x would give +0 for x = 0.
    r = Run(Code("push.d 0\nconv.d.v\nneg.v 256\nret.v"));
    EXPECT_TRUE(r.val == 0 && std::signbit(r.val));
    // A reported error stays the last one, so this single check covers the runs above. The results
    // are reals and hold nothing to free.
    EXPECT_EQ(LastError(), "");
}

// Covers ordering, loose equality and strict equality. Two strings are ordered as text, so "10" <
// "9" is true, while the number 10 against "9" is compared numerically and is false. Null and
// undefined are equal with 3072 but not with 3584, and null does not equal 0. NaN gives false for
// all four ordering operands, so none of them can be computed by negating its opposite.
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
        {Pair("push.i 2", "push.i 1", "set.v.v 2560"), VALUE_BOOL, 1, nullptr},
        {Pair("push.i 1", "push.i 2", "set.v.v 2560"), VALUE_BOOL, 0, nullptr},
        {Pair("push.i 3", "push.i 2", "set.v.v 2304"), VALUE_BOOL, 0, nullptr},
        {Pair("push.d nan", "push.i 1", "set.v.v 2304"), VALUE_BOOL, 0, nullptr},
        {Pair("push.d nan", "push.i 1", "set.v.v 2048"), VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"b\"", "push.s \"a\"", "set.v.v 2048"), VALUE_BOOL, 1, nullptr},
        {Pair("push.s \"10\"", "push.s \"9\"", "set.v.v 1792"), VALUE_BOOL, 1, nullptr},
        {Pair("push.i 10", "push.s \"9\"", "set.v.v 1792"), VALUE_BOOL, 0, nullptr},
        {"push.v global.#100009\npush.v global.#100004\nset.v.v 3072\nret.v", VALUE_BOOL, 1, nullptr},
        {"push.v global.#100004\npush.i 0\nconv.i.v\nset.v.v 3072\nret.v", VALUE_BOOL, 0, nullptr},
        {"push.v global.#100001\npush.i 5\nconv.i.v\nset.v.v 3072\nret.v", VALUE_BOOL, 1, nullptr},
        {Pair("push.d nan", "push.d nan", "set.v.v 3072"), VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"ab\"", "push.s \"ab\"", "set.v.v 3584"), VALUE_BOOL, 1, nullptr},
        {Pair("push.d nan", "push.d nan", "set.v.v 3584"), VALUE_BOOL, 0, nullptr},
        {Pair("push.d -0.0", "push.i 0", "set.v.v 3584"), VALUE_BOOL, 1, nullptr},
        {Pair("push.b true", "push.b true", "set.v.v 3584"), VALUE_BOOL, 1, nullptr},
        {Pair("push.b true", "push.d 1", "set.v.v 3584"), VALUE_BOOL, 0, nullptr},
        {"push.v global.#100009\npush.v global.#100004\nset.v.v 3584\nret.v", VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"a\"", "push.s \"a\"", "set.v.v 1792"), VALUE_BOOL, 0, nullptr},
        {Pair("push.i 2", "push.i 2", "set.v.v 2048"), VALUE_BOOL, 0, nullptr},
        {"push.v global.#100009\npush.i 0\nconv.i.v\nset.v.v 3072\nret.v", VALUE_BOOL, 0, nullptr},
        {"push.v global.#100009\npush.v global.#100009\nset.v.v 3584\nret.v", VALUE_BOOL, 1, nullptr},
        {Pair("push.b true", "push.b false", "set.v.v 3072"), VALUE_BOOL, 0, nullptr},
        {Pair("push.b true", "push.b false", "set.v.v 3584"), VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"ab\"", "push.s \"cd\"", "set.v.v 3584"), VALUE_BOOL, 0, nullptr},
        {Pair("push.s \"ab\"", "push.s \"cd\"", "set.v.v 3072"), VALUE_BOOL, 0, nullptr},
    };
    // Null is not among the operand globals the fixture provides, so it has to be stored before
    // any row reads #100009.
    Global(9).v64 = 0, Global(9).kind = VALUE_NULL;
    for (const Case& c : cases) {
        std::string code = c.code;
        // A comparison leaves a bool entry on the stack, not a value, so it must be returned with
        // ret.b. Every row ends in the five characters "ret.v", which lets one replacement serve
        // them all; a row with a trailing newline would be cut in the wrong place.
        code.replace(code.size() - 5, 5, "ret.b");
        ExpectResult(code.c_str(), c.kind, c.number, c.text);
    }
}

// A Long operand is read as the nearest real: 2^53 + 1 prints as 2^53. A
// variable or a return keeps the whole 64-bit integer.
TEST_F(ScriptOperators, LongEntriesAreRealsExceptWhenStoredOrReturned) {
    // 9007199254740993 lies exactly halfway between the reals 9007199254740992 and
    // 9007199254740994, and rounding to even picks the lower, hence the last digit 2 in the text.
    ExpectResult("push.l 9007199254740993\npush.s \"\"\nadd.s.l 256\nret.v", VALUE_STRING, 0, "9007199254740992");
    // The two stores differ only in their first type letter. pop.v.l keeps the integer, so Global
    // 10 is an int64 ending in 993; pop.i.l stores a real, so Global 11 ends in 992.
    Run(Code("push.l 9007199254740993\npop.v.l global.#100010\npush.l 9007199254740993\npop.i.l global.#100011"));
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(RValue_Kind(&Global(10)), VALUE_INT64);
    EXPECT_EQ(Global(10).v64, 9007199254740993);
    EXPECT_EQ(RValue_Kind(&Global(11)), VALUE_REAL);
    EXPECT_EQ(Global(11).val, 9007199254740992.0);
    // ret.l hands back the entry without passing through a real, so the final 3 survives.
    const RValue r = Run(Code("push.l 9007199254740993\nret.l"));
    EXPECT_EQ(RValue_Kind(&r), VALUE_INT64);
    EXPECT_EQ(r.v64, 9007199254740993);
}

// An operator with the message expected for an unconvertible operand on either side.
struct TypeErrorCase {
    const char* op;  // the operator and the return of its result
    // Thrown when the object is the left operand and a numeric text is the right one.
    const char* left;
    // Thrown when the same two operands are swapped.
    const char* right;
};

// An object without toString and valueOf has no primitive value.
TEST_F(ScriptOperators, ObjectOperandsThrowTheirSidesTypeError) {
    // Global 12 has to hold the object before any program below runs, since each of them pushes it
    // by index.
    JS_NewPlainObject(&Global(12));
    // Messages are matched to the letter, and some operators share one: div gives the '*' text,
    // and shl gives the DoOr text that or gives. A changed message therefore may have to change in
    // more than one row.
    const TypeErrorCase cases[] = {
        {"add.v.v 256\nret.v", "Could not convert left-hand-side of add operator to a primitive",
         "Could not convert right-hand-side of add operator to a primitive"},
        {"add.v.v 512\nret.v", "Could not convert left-hand-side of add operator to a number # 2",
         "Could not convert right-hand-side of add operator to a number # 2"},
        {"sub.v.v 256\nret.v", "Could not convert left-hand-side of subtraction operator to a number",
         "Could not convert right-hand-side of subtraction operator to a number"},
        {"mul.v.v 256\nret.v", "Could not convert left-hand-side of '*' operator to a number",
         "Could not convert right-hand-side of '*' operator to a number"},
        {"div.v.v 256\nret.v", "Could not convert left-hand-side of '*' operator to a number",
         "Could not convert right-hand-side of '*' operator to a number"},
        {"mod.v.v 256\nret.v", "Could not convert left-hand-side of '%' operator to a number",
         "Could not convert right-hand-side of '%' operator to a number"},
        {"and.v.v 256\nret.v", "DoAdd - could not convert lhs expr to a number",
         "DoAdd - could not convert rhs expr to a number"},
        {"or.v.v 256\nret.v", "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
        {"xor.v.v 256\nret.v", "DoXor - could not convert lhs expr to a number",
         "DoXor - could not convert rhs expr to a number"},
        {"shl.v.v 256\nret.v", "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
        {"shr.v.v 33024\nret.v", "DoOr - could not convert lhs expr to a number #1",
         "DoOr - could not convert rhs expr to a number #1"},
        {"shr.v.v 256\nret.v", "DoOr - could not convert lhs expr to a number #2",
         "DoOr - could not convert rhs expr to a number #2"},
    };
    // Runs one program and expects it to end in an uncaught TypeError with this text. The old
    // report is dropped first, because otherwise an earlier throw with the same text could satisfy
    // the search.
    const auto expectThrow = [this](const std::string& code, const char* text) {
        ForgetReport();
        RValue r = Run(Code(code));
        // The newlines on both sides make the match cover the whole line. Without the last one,
        // "... to a number" would also be found inside "... to a number #1".
        EXPECT_NE(LastError().find(std::string("\nUnable to find a handler for exception TypeError: ") + text + "\n"),
                  std::string::npos)
            << code << "\n" << LastError();
        // The result is freed before the count, so that a string it might hold is not taken for
        // one left behind by the throw.
        RValue_Free(&r);
        // The "3" operand is still in use when the throw happens, so unwinding has to release it.
        EXPECT_EQ(VM_StringHandlesLive(), 0) << code;
    };
    // Pushes the plain object stored in Global 12 above; no array is involved.
    const std::string array = "push.v global.#100012";
    // "3" converts to a number without trouble, so only the object can cause the throw, and being
    // a string it also gives the handle count something to detect.
    const std::string text = "push.s \"3\"\nconv.s.v";
    for (const TypeErrorCase& c : cases) {
        expectThrow(array + "\n" + text + "\n" + c.op, c.left);
        expectThrow(text + "\n" + array + "\n" + c.op, c.right);
    }
    // With one operand there is one message, and both forms of neg share it. Logical not (not.v
    // 256) is absent because it takes the truth value of its operand without converting it to a
    // number, and so does not throw for an object.
    expectThrow(array + "\nneg.v 256\nret.v", "Unary - could not convert expr to a number");
    expectThrow(array + "\nneg.v 512\nret.v", "Unary - could not convert expr to a number");
    expectThrow(array + "\nnot.v 512\nret.v", "Unary ~ could not convert expr to a number");
    expectThrow(array + "\nconv.v.v 512\nret.v", "DoConv - could not convert expr to a number");
}

// The right operand of `in` is not converted: with the number 1 there the program throws a
// TypeError instead of answering false.
TEST_F(ScriptOperators, InNeedsAnObjectOnTheRight) {
    std::string code = Pair("push.s \"x\"", "push.i 1", "set.v.v 2816");
    // As in ComparisonKinds, the result is a bool entry, so the five characters "ret.v" become
    // "ret.b".
    code.replace(code.size() - 5, 5, "ret.b");
    Run(Code(code.c_str()));
    EXPECT_NE(LastError().find("\nUnable to find a handler for exception TypeError: right-hand side of in operator must be "
                               "an object\n"),
              std::string::npos)
        << LastError();
    // The left operand "x" was a live string at the throw and must have been released.
    EXPECT_EQ(VM_StringHandlesLive(), 0);
}


// Global 9 is never assigned: with script objects on, reading it gives a
// missing value instead of an error.
class ScriptMissingOperand : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // g_Header is shared by all tests in the process, so the flag is saved here after the base
        // set-up and put back in TearDown; otherwise later tests would run with script objects on.
        saved_ = g_Header.scriptObjects;
        g_Header.scriptObjects = true;
    }
    void TearDown() override {
        // Restored before the base tear-down, the reverse of the order in SetUp.
        g_Header.scriptObjects = saved_;
        VMTest::TearDown();
    }
    // Runs the code, which must end in the throw of `text` before its return,
    // with no string left behind.
    void ExpectThrow(const std::string& code, const std::string& text) {
        // Clears the earlier report, so that the text found below can only come from this run.
        ForgetReport();
        RValue r = Run(Code(code));
        // The closing newline keeps similar messages apart: "could not find variable before '+'"
        // is also the start of the longer text that ends in "operator".
        EXPECT_NE(LastError().find("\nUnable to find a handler for exception ReferenceError: " + text + "\n"),
                  std::string::npos)
            << code << "\n" << LastError();
        // An undefined result shows that the program stopped at the throw: had it reached its
        // return, the result would be the real, bool or other value returned there.
        EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << code;
        EXPECT_EQ(VM_StringHandlesLive(), 0) << code;
        RValue_Free(&r);
    }

private:
    bool saved_ = false;
};

// An operator with the ReferenceError text for a missing operand on each side. Unary rows use only
// `left`.
struct MissingCase {
    const char* op;     // the operator and the return of its result
    const char* left;   // thrown when the left operand is missing
    const char* right;  // thrown when the right one is
};

// Puts the missing value on the left, on the right and on both sides of each binary operator, then
// under each unary one. The check for a missing value comes before any conversion: `in` with a
// missing left side and a string on the right reports the missing variable, not the TypeError for
// a right side that is no object.
TEST_F(ScriptMissingOperand, EachSideThrowsItsText) {
    // For mul, div, mod and set.v.v 1792 both sides have the same text, so those rows show that a
    // missing operand throws but not which side was found missing.
    const MissingCase cases[] = {
        {"add.v.v 256\nret.v", "could not find variable before '+' operator", "could not find variable after '+' operator"},
        {"add.v.v 512\nret.v", "could not find variable before '+'", "could not find variable after '+'"},
        {"sub.v.v 256\nret.v", "could not find variable before '-'", "could not find variable after '-'"},
        {"mul.v.v 256\nret.v", "could not find lhs variable on multiply", "could not find lhs variable on multiply"},
        {"div.v.v 256\nret.v", "could not find lhs variable on div", "could not find lhs variable on div"},
        {"mod.v.v 256\nret.v", "could not find lhs variable on mod", "could not find lhs variable on mod"},
        {"and.v.v 256\nret.v", "could not find variable before '&'", "could not find variable after '&'"},
        {"or.v.v 256\nret.v", "could not find variable before '|'", "could not find variable after '|'"},
        {"xor.v.v 256\nret.v", "could not find variable before '^'", "could not find variable after '^'"},
        {"shl.v.v 256\nret.v", "could not find variable before '<<'", "could not find variable after '<<'"},
        {"shr.v.v 33024\nret.v", "could not find variable before '>>'", "could not find variable after '>>'"},
        {"set.v.v 1792\nret.b", "could not find lhs variable on assignment", "could not find lhs variable on assignment"},
        {"set.v.v 2816\nret.b", "could not find variable before 'in'", "could not find variable after 'in'"},
        {"set.v.v 3072\nret.b", "could not find variable before comparison", "could not find variable after comparison"},
        {"set.v.v 3584\nret.b", "could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"},
    };
    // Reads Global 9, which must stay unassigned in this fixture; a value stored there would make
    // the operators run normally.
    const std::string missing = "push.v global.#100009";
    // A string is used for the present operand so that one left on the stack by the throw shows up
    // in the handle count.
    const std::string text = "push.s \"s\"\nconv.s.v";
    for (const MissingCase& c : cases) {
        ExpectThrow(missing + "\n" + text + "\n" + c.op, c.left);
        ExpectThrow(text + "\n" + missing + "\n" + c.op, c.right);
        // With both operands missing the left one is reported, which fixes the order of the two
        // checks.
        ExpectThrow(missing + "\n" + missing + "\n" + c.op, c.left);
    }
    // Converting and dropping count as uses too: conv.v.d throws without any extra operand, and
    // popz.v throws although the value is only discarded. The push.d 1 and ret.d after popz.v must
    // not be reached, or the result would be a real instead of undefined.
    const MissingCase unary[] = {
        {"neg.v 256\nret.v", "could not find lhs variable in unary-", nullptr},
        {"neg.v 512\nret.v", "could not find lhs variable in unary - #2", nullptr},
        {"not.v 256\nret.b", "could not find lhs variable in logical not", nullptr},
        {"not.v 512\nret.v", "could not find lhs variable in binary not", nullptr},
        {"conv.v.b 256\nret.b", "could not find lhs variable on conv", nullptr},
        {"conv.v.v 512\nret.v", "could not find lhs variable on conv", nullptr},
        {"conv.v.d\nret.d", "DoConv :1: Could not find variable", nullptr},
        {"popz.v\npush.d 1\nret.d", "DoPopNull : Could not find variable", nullptr},
    };
    // Each program first pushes a text and drops it. That popz.v must pass without an error and
    // release its string, so the throw can come only from the missing value that follows.
    for (const MissingCase& c : unary) ExpectThrow(text + "\npopz.v\n" + missing + "\n" + c.op, c.left);
}

}  // namespace
}  // namespace vmtest
