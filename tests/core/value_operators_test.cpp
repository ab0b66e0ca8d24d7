/*
 * Pins down arithmetic on RValue operands: which kind a result takes, how integers wrap, what an
 * error says and how many references strings keep. Operators such as RValue_Add_Value take the
 * result as their first argument, and the tests hand the same r to one call after another, so a
 * call often overwrites what the previous one left there. Values are released by hand, so tests
 * that make strings or arrays free them. RuntimeErrorOf runs a call and yields the message it
 * raised, which is compared word for word.
 */
#include "runner/core/value_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "runner/core/array.h"

namespace {

using valuetest::OfKind;
using valuetest::Real;
using valuetest::RuntimeErrorOf;
using valuetest::Str;
using valuetest::TextOf;
using valuetest::Undefined;

using valuetest::Bool;
using valuetest::Int32;
using valuetest::Int64;

// The integer limits serve both as operands and as expected results, because the operators are
// expected to wrap: kMax32 + 1 gives kMin32.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

TEST(ValueOperators, LeftKindDecidesTheResultKind) {
    RValue r = Undefined();
    struct Case {
        const char* what;
        RValue left;
        RValue right;
        RValue* (*op)(RValue*, const RValue*, RValue*);
        uint32_t kind;
        double real;      // for real and bool results
        int64_t integer;  // for int32 and int64 results
    };
    // With an int32 on the left, the right side is cut to an integer before the operation: 5 * 2.9
    // becomes 5 * 2 = 10, where cutting the product 14.5 would give 14. Integer division goes
    // toward zero, so -7 / 2 is -3. The minimum divided by -1 has no positive counterpart and
    // wraps back to the minimum.
    const Case cases[] = {
        {"int32 7 / real 2", Int32(7), Real(2.0), RValue_Div_Value, VALUE_INT32, 0, 3},
        {"int32 -7 / int32 2", Int32(-7), Int32(2), RValue_Div_Value, VALUE_INT32, 0, -3},
        {"real 7 / int32 2", Real(7.0), Int32(2), RValue_Div_Value, VALUE_REAL, 3.5, 0},
        {"int32 max + 1", Int32(kMax32), Real(1.0), RValue_Add_Value, VALUE_INT32, 0, kMin32},
        {"int32 min - 1", Int32(kMin32), Int32(1), RValue_Sub_Value, VALUE_INT32, 0, kMax32},
        {"int32 min / -1", Int32(kMin32), Real(-1.0), RValue_Div_Value, VALUE_INT32, 0, kMin32},
        {"int32 5 * real 2.9", Int32(5), Real(2.9), RValue_Mul_Value, VALUE_INT32, 0, 10},
        {"int64 max + 1", Int64(kMax64), Int32(1), RValue_Add_Value, VALUE_INT64, 0, kMin64},
        {"int64 min / -1", Int64(kMin64), Int64(-1), RValue_Div_Value, VALUE_INT64, 0, kMin64},
        {"int64 * int32", Int64(1LL << 40), Int32(3), RValue_Mul_Value, VALUE_INT64, 0, 3LL << 40},
        {"bool true + 1", Bool(1.0), Real(1.0), RValue_Add_Value, VALUE_BOOL, 2.0, 0},
        {"real 3 - string 1", Real(3.0), Str("1"), RValue_Sub_Value, VALUE_REAL, 2.0, 0},
        {"real 1 / 0", Real(1.0), Int32(0), RValue_Div_Value, VALUE_REAL, std::numeric_limits<double>::infinity(), 0},
    };
    // Each case is copied because the table is const, while op takes a non-const left operand and
    // RValue_Free changes the value it releases.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.op(&r, &c.left, &c.right);
        // The kind must hold before the payload is looked at, since it selects which member of the
        // payload is compared below.
        ASSERT_EQ(RValue_Kind(&r), c.kind);
        // A bool keeps its payload as a double, so true + 1 is stored as 2.0 and not clamped to 1.
        if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
            EXPECT_EQ(r.val, c.real);
        } else if (c.kind == VALUE_INT32) {
            EXPECT_EQ(r.v32, c.integer);
        } else {
            EXPECT_EQ(r.v64, c.integer);
        }
        // Only right operands hold strings in this table, so the left ones need no release.
        RValue_Free(&c.right);
    }
    RValue b = Bool(1.0);
    RValue_Add_Real(&r, &b, 1.0);
    EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL);
    EXPECT_EQ(TextOf(&r), "1") << "a bool prints as 1 whatever its payload";
}

TEST(ValueOperators, TypedNumbersOnTheRight) {
    RValue r = Undefined();
    RValue i = Int32(7);
    // The divisor becomes the integer 2, and 7 / 2 is cut to 3. The same call on the real 7.0
    // further down keeps 3.5.
    RValue_Div_Real(&r, &i, 2.0);
    EXPECT_EQ(RValue_Kind(&r), VALUE_INT32);
    EXPECT_EQ(r.v32, 3);
    // 2.75 is cut to 2, giving 9; rounding it would give 10.
    RValue_Add_Float(&r, &i, 2.75f);
    EXPECT_EQ(r.v32, 9) << "a float is cut toward zero for an integer left";
    RValue_Mul_Int(&r, &i, -3);
    EXPECT_EQ(r.v32, -21);
    RValue_Sub_Int(&r, &i, kMin32);
    // The expected value is worked out unsigned because 7 - kMin32 overflows in signed arithmetic.
    // The wrapped bits are 0x80000007, which is -2147483641 as an int32.
    EXPECT_EQ(r.v32, static_cast<int32_t>(7u - 0x80000000u));
    RValue x = Real(7.0);
    RValue_Div_Real(&r, &x, 2.0);
    EXPECT_EQ(r.val, 3.5);
    RValue_Add_Int(&r, &x, 1);
    EXPECT_EQ(r.val, 8.0);
    RValue_Sub_Real(&r, &x, 0.5);
    EXPECT_EQ(r.val, 6.5);
    RValue_Mul_Real(&r, &x, 2.0);
    EXPECT_EQ(r.val, 14.0);
    // One value is result, left and right at once, so both operands have to be read before the
    // result is written: 7 + 7 = 14.
    RValue_Add_Value(&x, &x, &x);  // the result may be the left operand
    EXPECT_EQ(x.val, 14.0);
}

TEST(ValueOperators, NumberOnTheLeftGivesAReal) {
    RValue r = Undefined();
    RValue two = Str("2");
    // A string on the right is read as a number here, and the result is real even though the left
    // side is an int.
    RValue_IntAdd(&r, 1, &two);
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 3.0);
    RValue one = Str("1");
    RValue_RealSub(&r, 3.0, &one);
    EXPECT_EQ(r.val, 2.0);
    RValue undef = Undefined();
    // Undefined counts as zero in this form, unlike in RValue_Add_Value with a string on the left,
    // which raises an error.
    RValue_RealAdd(&r, 1.5, &undef);
    EXPECT_EQ(r.val, 1.5);
    RValue i = Int32(4);
    RValue_IntMul(&r, 3, &i);
    EXPECT_EQ(r.val, 12.0);
    // Checks the operand order: 3 - 4 is -1, while swapped operands would give 1.
    RValue_IntSub(&r, 3, &i);
    EXPECT_EQ(r.val, -1.0);
    RValue_RealMul(&r, 0.5, &i);
    EXPECT_EQ(r.val, 2.0);
    // The int32 operand turns into a real as it takes the result, so its old payload must be read
    // before the kind changes: 0.5 * 4 = 2.
    RValue_RealMul(&i, 0.5, &i);  // the result may be the right operand
    EXPECT_EQ(RValue_Kind(&i), VALUE_REAL);
    EXPECT_EQ(i.val, 2.0);
    RValue ptr = OfKind(VALUE_PTR);
    EXPECT_EQ(RuntimeErrorOf([&] { RValue_RealAdd(&r, 1.0, &ptr); }), "REAL argument incorrect type 3");
    RValue_Free(&two);
    RValue_Free(&one);
}

TEST(ValueOperators, StringsConcatenateAndKeepTheirRecords) {
    RValue a = Str("a");
    RValue b = Str("b");
    RValue r = Undefined();
    RValue_Add_Value(&r, &a, &b);
    EXPECT_EQ(TextOf(&r), "ab");
    // The joined text gets a record of its own; both operands keep theirs with a count of one.
    EXPECT_NE(r.pRefString, a.pRefString);
    EXPECT_EQ(a.pRefString->m_refCount, 1);
    EXPECT_EQ(b.pRefString->m_refCount, 1);
    EXPECT_EQ(TextOf(&a), "a");
    RValue shared = Undefined();
    // From here a and shared point to one record, so appending to a must not change the text in
    // place, or shared would read "ab" too.
    RValue_Assign(&shared, &a);
    RValue_AddAssign(&a, &b);
    EXPECT_EQ(TextOf(&a), "ab");
    EXPECT_EQ(TextOf(&shared), "a") << "the old record only loses a reference";
    EXPECT_EQ(shared.pRefString->m_refCount, 1);
    RValue none = OfKind(VALUE_STRING);
    none.pRefString = nullptr;
    RValue_Add_Value(&r, &none, &b);
    EXPECT_EQ(TextOf(&r), "b") << "a null record counts as no text";
    for (RValue* v : {&a, &b, &r, &shared}) RValue_Free(v);
}

TEST(ValueOperators, WrongKindsRaiseTheirErrors) {
    RValue r = Undefined();
    RValue s = Str("s");
    RValue one = Real(1.0);
    RValue undef = Undefined();
    RValue arr = Undefined();
    RValue elem = Real(4.0);
    RValue_SetIndexed(&arr, &elem, 0);
    RValue i32 = Int32(7);
    RValue i64 = Int64(7);
    RValue zero = Real(0.0);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The lambdas capture by reference and run only inside RuntimeErrorOf. A message shows each
    // operand as text with its kind number; for ++ and -- the same value stands on both sides. The
    // int64 divided by 0.5 fails because the divisor is cut to 0, whereas a real divided by zero
    // gives infinity.
    const Case cases[] = {
        {[&] { RValue_Add_Value(&r, &s, &one); }, "unable to add a number to string"},
        {[&] { RValue_Add_Real(&r, &s, 1.0); }, "unable to add a number to string"},
        {[&] { RValue_Add_Value(&r, &s, &undef); }, "invalid type for += lhs=s (type=1), rhs=undefined (type=5)"},
        {[&] { RValue_Sub_Real(&r, &undef, 1.0); }, "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
        {[&] { RValue_Sub_Value(&r, &s, &one); }, "invalid type for -= lhs=s (type=1), rhs=1 (type=0)"},
        {[&] { RValue_Mul_Int(&r, &s, 2); }, "invalid type for *= lhs=s (type=1), rhs=2 (type=0)"},
        {[&] { RValue_Div_Value(&r, &undef, &one); }, "invalid type for /= lhs=undefined (type=5), rhs=1 (type=0)"},
        {[&] { RValue_Add_Value(&r, &arr, &one); }, "invalid type for += lhs={ { 4 },  } (type=2), rhs=1 (type=0)"},
        {[&] { RValue_Div_Value(&r, &i32, &zero); }, "DoDiv :: Divide by zero"},
        {[&] { RValue_Div_Real(&r, &i64, 0.5); }, "DoDiv :: Divide by zero"},
        {[&] { RValue_PostIncrement(&s, &r); }, "invalid type for ++ lhs=s (type=1), rhs=s (type=1)"},
        {[&] { RValue_PostDecrement(&undef, &r); }, "invalid type for -- lhs=undefined (type=5), rhs=undefined (type=5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(RuntimeErrorOf(c.call), c.message);
    EXPECT_EQ(i32.v32, 7) << "a failed division leaves its operand";

    // Any other kind plus a plain number stays as it is.
    RValue_Add_Real(&r, &undef, 1.0);
    // Only the typed additions let such a left side through: subtracting 1.0 from undefined, or
    // adding a real value to the array with RValue_Add_Value, raised errors above.
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    RValue_Add_Int(&r, &arr, 3);
    EXPECT_EQ(RValue_Kind(&r), VALUE_ARRAY);
    // The result refers to the same array, not to a copy, so both r and arr are released below.
    EXPECT_EQ(r.pRefArray, arr.pRefArray);
    for (RValue* v : {&r, &s, &arr}) RValue_Free(v);
}

TEST(ValueOperators, PostIncrementAndDecrement) {
    RValue r = Undefined();
    RValue i64 = Int64(kMax64);
    // The operand is changed in place and r receives the value from before the step, even when the
    // step wraps.
    RValue_PostIncrement(&i64, &r);
    EXPECT_EQ(RValue_Kind(&r), VALUE_INT64);
    EXPECT_EQ(r.v64, kMax64);
    EXPECT_EQ(i64.v64, kMin64);
    RValue i32 = Int32(kMin32);
    RValue_PostDecrement(&i32, &r);
    EXPECT_EQ(r.v32, kMin32);
    EXPECT_EQ(i32.v32, kMax32);
    RValue b = Bool(1.0);
    RValue_PostIncrement(&b, &r);
    EXPECT_EQ(RValue_Kind(&b), VALUE_BOOL);
    EXPECT_EQ(b.val, 2.0);
    EXPECT_EQ(r.val, 1.0);
    RValue x = Real(0.5);
    RValue_PostDecrement(&x, &r);
    EXPECT_EQ(x.val, -0.5);
}

TEST(ValueOperators, AppendTextGrowsByHalves) {
    GrowingText text;
    RValue hello = Str("hello");
    RValue_AppendText(&text, &hello);
    EXPECT_STREQ(text.data, "hello");
    EXPECT_EQ(text.capacity, 9);  // 1.5 x (5 + 1)
    RValue_AppendText(&text, &hello);
    EXPECT_STREQ(text.data, "hellohello");
    EXPECT_EQ(text.capacity, 16);  // at least 1.5 x (5 + 5 + 1)
    // The real is written with two decimals, "12.50", so the joined text takes 10 + 5 + 1 = 16
    // bytes, and half as much again is 24. The length leaves out the terminator.
    RValue n = Real(12.5);
    RValue_AppendText(&text, &n);
    EXPECT_STREQ(text.data, "hellohello12.50");
    EXPECT_EQ(text.length, 15);
    EXPECT_EQ(text.capacity, 24);
    RValue_Free(&hello);
    // The buffer is not released by RValue_Free on the appended values; whoever holds the
    // GrowingText frees it.
    MemoryManager::Free(text.data);
}

}  // namespace
