/*
 * Checks how a builtin's arguments are turned into C++ values, and how a builtin is called through
 * its registry index. Each getter takes an argument array and a zero-based index, converts the
 * value there, and raises a runtime error when its kind does not fit. That error starts with the
 * name in g_RunningBuiltin, so the fixture points it at a record before any getter runs. The
 * dispatch test sets the same global itself, to see that a call replaces it for the builtin and
 * puts it back afterwards, even when the builtin fails.
 */
#include "runner/core/argument_getters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "runner/core/function_registry.h"

namespace {

using valuetest::OfKind;
using valuetest::Real;
using valuetest::RuntimeErrorOf;
using valuetest::Str;
using valuetest::Undefined;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using valuetest::Bool;
using valuetest::Int32;
using valuetest::Int64;

// The running record is a member of the fixture, so the global pointer to it is valid only during
// a test; TearDown clears it before the record is destroyed.
class ArgumentGetters : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&m_record, 0, sizeof m_record);
        std::strcpy(m_record.name, "draw_thing");
        g_RunningBuiltin = &m_record;
    }
    void TearDown() override { g_RunningBuiltin = nullptr; }
    BuiltinFunctionRecord m_record;
};

TEST_F(ArgumentGetters, IntegerGettersCutRealsTowardZero) {
    struct Case {
        RValue v;
        int32_t i32;
        uint32_t u32;
        int64_t i64;
    };
    // Out-of-range reals differ by getter. 3e9 does not fit int32_t and gives its minimum, yet
    // fits uint32_t unchanged. The unsigned results are the low 32 bits of the 64-bit ones: -2.9
    // cuts to -2, then wraps to 4294967294, and 2^32 leaves 0. 1e19 exceeds int64_t and gives its
    // minimum, whose low 32 bits are 0. NaN and the infinities give 0 everywhere.
    const Case cases[] = {
        {Real(2.9), 2, 2u, 2},
        {Real(-2.9), -2, 4294967294u, -2},
        {Real(kNaN), 0, 0u, 0},
        {Real(kInf), 0, 0u, 0},
        {Real(-kInf), 0, 0u, 0},
        {Real(3e9), -2147483647 - 1, 3000000000u, 3000000000},
        {Real(-1.0), -1, 4294967295u, -1},
        {Real(4294967296.0), -2147483647 - 1, 0u, 4294967296},
        {Real(1e19), -2147483647 - 1, 0u, std::numeric_limits<int64_t>::min()},
        {Bool(-1.0), -1, 4294967295u, -1},
        {Int32(-7), -7, 4294967289u, -7},
        {Int64(0x100000005), 5, 5u, 0x100000005},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.v.val);
        EXPECT_EQ(ZZGI32(&c.v, 0), c.i32);
        EXPECT_EQ(ZZGU32(&c.v, 0), c.u32);
        EXPECT_EQ(ZZGI64(&c.v, 0), c.i64);
    }
}

TEST_F(ArgumentGetters, RealFloatAndBool) {
    RValue r = Real(0.25);
    EXPECT_EQ(ZZGR(&r, 0), 0.25);
    RValue i = Int64(-5);
    EXPECT_EQ(ZZGR(&i, 0), -5.0);
    EXPECT_EQ(ZZGF(&i, 0), -5.0f);
    // Infinity and NaN become 0 as floats, but the test for them applies to the double: 1e40 is
    // finite there, passes, and only then rounds to a float infinity.
    RValue inf = Real(kInf);
    EXPECT_EQ(ZZGF(&inf, 0), 0.0f);
    RValue nan = Bool(kNaN);
    EXPECT_EQ(ZZGF(&nan, 0), 0.0f);
    RValue big = Real(1e40);
    EXPECT_TRUE(std::isinf(ZZGF(&big, 0))) << "finite doubles are only rounded";

    struct Case {
        RValue v;
        bool expected;
    };
    // The rule for truth depends on the kind. A real must be above 0.5, so 0.5 itself and NaN are
    // false. A bool is true for anything but zero, which includes -1 and NaN. Integers must be
    // positive, so -3 is false.
    const Case cases[] = {
        {Real(0.5), false}, {Real(0.51), true}, {Real(kNaN), false}, {Bool(-1.0), true}, {Bool(kNaN), true},
        {Bool(0.0), false}, {Int32(0), false},  {Int32(1), true},    {Int64(-3), false}, {Int64(2), true},
    };
    for (Case c : cases) EXPECT_EQ(ZZGB(&c.v, 0), c.expected) << c.v.kind << " " << c.v.val;
}

TEST_F(ArgumentGetters, NumericGettersReadStringsAsLiterals) {
    // The string sits at index 2 behind two numbers, so a getter that ignored its index would
    // return 1 instead of 12.5.
    RValue args[3] = {Real(1.0), Real(2.0), Str("12.5")};
    EXPECT_EQ(ZZGR(args, 2), 12.5);
    EXPECT_EQ(ZZGI32(args, 2), 12);
    EXPECT_EQ(ZZGI64(args, 2), 12);
    EXPECT_EQ(ZZGR(args, 0), 1.0);
    // Surrounding spaces and a hex prefix are accepted, and empty text reads as 0. Text that is no
    // number reads as NaN, which the integer getter then cuts to 0. Strings are parsed first and
    // cut afterwards, so "-1" wraps to 4294967295 when read as unsigned.
    RValue odd[] = {Str(" 0x10 "), Str("-1"), Str("abc"), Str(""), Str("-Infinity"), Str("1e3")};
    EXPECT_EQ(ZZGR(odd, 0), 16.0);
    EXPECT_EQ(ZZGU32(odd, 1), 4294967295u);
    EXPECT_TRUE(std::isnan(ZZGR(odd, 2)));
    EXPECT_EQ(ZZGI32(odd, 2), 0) << "NaN cuts to 0";
    EXPECT_EQ(ZZGR(odd, 3), 0.0);
    EXPECT_EQ(ZZGR(odd, 4), -kInf);
    EXPECT_EQ(ZZGI32(odd, 5), 1000);
    for (RValue& v : args) RValue_Free(&v);
    for (RValue& v : odd) RValue_Free(&v);
}

TEST_F(ArgumentGetters, StringGetterGivesTheRecordsOwnText) {
    RValue args[2] = {Str("hello"), OfKind(VALUE_OBJECT)};
    // EXPECT_EQ on two char pointers compares addresses, so this proves that no copy is made. The
    // text belongs to the argument and must not be used after the argument is freed.
    EXPECT_EQ(ZZGS(args, 0), args[0].pRefString->m_thing);
    std::string message = RuntimeErrorOf([&] { EXPECT_EQ(ZZGS(args, 1), nullptr); });
    EXPECT_EQ(message, "") << "an object gives null silently";
    RValue null = OfKind(VALUE_STRING);
    null.pRefString = nullptr;
    EXPECT_EQ(ZZGS(&null, 0), nullptr);
    RValue_Free(&args[0]);
}

// Messages count arguments from 1, so index 0 is reported as argument 1, and the number in
// brackets is the kind. ZZGF and ZZGB refuse strings, unlike the getters that parse them. The
// ZZGI64 message carries neither the kind nor the getter's name, and the pointer getter's leaves
// out its name; the texts are compared exactly.
TEST_F(ArgumentGetters, WrongKindsRaiseTheirMessages) {
    RValue args[4] = {Undefined(), Real(3.0), Str("7"), OfKind(VALUE_ARRAY)};
    args[3].pRefArray = nullptr;
    RValue ptr = OfKind(VALUE_PTR);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { EXPECT_EQ(ZZGR(args, 0), 0.0); }, "draw_thing argument 1 incorrect type (5) expecting a Number (ZZGR)"},
        {[&] { EXPECT_EQ(ZZGF(args, 2), 0.0f); }, "draw_thing argument 3 incorrect type (1) expecting a Number (ZZGF)"},
        {[&] { EXPECT_EQ(ZZGI32(&ptr, 0), 0); }, "draw_thing argument 1 incorrect type (3) expecting a Number (ZZGI32)"},
        {[&] { EXPECT_EQ(ZZGU32(args, 3), 0u); }, "draw_thing argument 4 incorrect type (2) expecting a Number (ZZGU32)"},
        {[&] { EXPECT_EQ(ZZGI64(args, 3), 0); }, "draw_thing argument 4 incorrect type expecting a Number"},
        {[&] { EXPECT_FALSE(ZZGB(args, 2)); }, "draw_thing argument 3 incorrect type (1) expecting a Number (ZZGB)"},
        {[&] { EXPECT_EQ(ZZGS(args, 1), nullptr); }, "draw_thing argument 2 incorrect type (0) expecting a String (ZZGS)"},
        {[&] { EXPECT_EQ(ZZGPtrOrInt(args, 0), -1); },
         "draw_thing argument 1 incorrect type (5) expecting a Number or Pointer"},
    };
    for (const Case& c : cases) EXPECT_EQ(RuntimeErrorOf(c.call), c.message);
    RValue_Free(&args[2]);
}

TEST_F(ArgumentGetters, PointerOrIntKeepsWholePointers) {
    int target = 0;
    RValue ptr = OfKind(VALUE_PTR);
    ptr.ptr = &target;
    // The result is as wide as a pointer; passing the address through a 32-bit integer would lose
    // its upper half on a 64-bit platform.
    EXPECT_EQ(ZZGPtrOrInt(&ptr, 0), reinterpret_cast<intptr_t>(&target));
    RValue r = Real(-7.9);
    EXPECT_EQ(ZZGPtrOrInt(&r, 0), -7);
    RValue i = Int32(-3);
    EXPECT_EQ(ZZGPtrOrInt(&i, 0), -3);
}

// A builtin that reads its first argument as a string, and notes the name
// of the running builtin and the result it was handed.
std::string g_nameInside;
uint32_t g_resultKindInside = 0;
void NeedsString(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    g_nameInside = Function_RunningName();
    // Read before the result is overwritten below, so it shows what the dispatcher handed over.
    g_resultKindInside = result->kind;
    const char* text = ZZGS(args, 0);
    RValue_SetReal(result, text ? static_cast<double>(std::strlen(text)) : -1.0);
}
// A builtin that leaves its result alone.
void WritesNothing(RValue*, CInstance*, CInstance*, int, RValue*) { g_nameInside = Function_RunningName(); }

TEST(BuiltinDispatch, NamesTheRunningBuiltinAndRestoresTheCallersName) {
    // Starts from an empty registry, so the two builtins added here get the indices 0 and 1 used
    // in the calls below.
    Function_Free();
    Function_Add("string_length", NeedsString, 1, false);
    BuiltinFunctionRecord outer;
    std::memset(&outer, 0, sizeof outer);
    std::strcpy(outer.name, "outer_builtin");
    g_RunningBuiltin = &outer;

    RValue text = Str("abcd");
    RValue* args[] = {&text};
    // The result starts out holding a string, so the undefined kind noted inside the builtin must
    // come from the dispatcher.
    RValue result = Str("old result");
    Function_CallByIndex(nullptr, nullptr, &result, 1, 0, args);
    EXPECT_EQ(g_nameInside, "string_length");
    EXPECT_EQ(g_resultKindInside, VALUE_UNDEFINED) << "the builtin is handed an undefined result";
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.val, 4.0);
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "arguments are borrowed, not referenced";
    EXPECT_EQ(g_RunningBuiltin, &outer);

    // The old result is released before the call: a builtin that writes
    // nothing leaves undefined, and the old text loses its reference.
    Function_Add("writes_nothing", WritesNothing, 0, false);
    RValue old = Str("the old result");
    // Assigning shares the text, which raises its count from 1 to 2. The call must give up the
    // reference held by the result, leaving only the one in old.
    RValue_Assign(&result, &old);
    ASSERT_EQ(old.pRefString->m_refCount, 2);
    Function_CallByIndex(nullptr, nullptr, &result, 0, 1, nullptr);
    EXPECT_EQ(g_nameInside, "writes_nothing");
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    EXPECT_EQ(old.pRefString->m_refCount, 1);
    RValue_Free(&old);

    RValue number = Real(5.0);
    RValue* bad[] = {&number};
    // The error names string_length and not outer_builtin, so the name was switched before the
    // argument was read. The check after it shows that the caller's record returns on the failing
    // path too.
    EXPECT_EQ(RuntimeErrorOf([&] { Function_CallByIndex(nullptr, nullptr, &result, 1, 0, bad); }),
              "string_length argument 1 incorrect type (0) expecting a String (ZZGS)");
    EXPECT_EQ(g_RunningBuiltin, &outer);

    // A record the binding left at -1, and any index outside the registry.
    EXPECT_EQ(RuntimeErrorOf([&] { Function_CallByIndex(nullptr, nullptr, &result, 1, -1, args); }),
              "Unable to find function with index -1");
    // With two builtins registered the last valid index is 1, so 2 is the first one past the end.
    EXPECT_EQ(RuntimeErrorOf([&] { Function_CallByIndex(nullptr, nullptr, &result, 1, 2, args); }),
              "Unable to find function with index 2");
    // The record is a local of this test, so the global must let go of it before the test returns.
    g_RunningBuiltin = nullptr;
    RValue_Free(&text);
    RValue_Free(&result);
    Function_Free();
}

}  // namespace
