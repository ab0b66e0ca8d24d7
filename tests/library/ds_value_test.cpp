/*
 * Pins how values are ordered and hashed: Value_Compare gives -1, 0 or 1 under a precision, and
 * Value_Hash gives the CRC from which a bucket is taken. The tests build values with short makers,
 * set the kind by hand for the odd cases, and hold the two functions side by side, because values
 * that compare equal need not hash alike. The precision is shared state, so the test that changes
 * it ends by setting 1e-08.
 */
#include "runner/library/ds_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runner/core/crc32.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

TEST(DsValue, CompareFollowsTheKindPairRules) {
    const Val s_abc("abc"), s_abc2("abc"), s_abd("abd"), s_ab("ab"), s_b("b"), s_hi("\xC3\xA9"), s_lo("z");
    struct Case {
        const char* what;
        RValue a, b;
        int32_t expected;
    };
    // The two kinds choose the arithmetic: 2.7 equals an int64 2 because it is cut to 2, but comes
    // after an int32 2 because that pair is compared as floats. A float holds 24 significant bits,
    // so 16777217 rounds to 16777216 and the two match. A NaN difference is neither within the
    // precision nor below zero, and gives 1.
    const Case cases[] = {
        {"reals within precision", R(1.0), R(1.000000001), 0},
        {"reals apart", R(1.0), R(1.0001), -1},
        {"reals apart, reversed", R(1.0001), R(1.0), 1},
        {"NaN difference", R(NAN), R(1.0), 1},
        {"real vs bool", R(1.0), B(1.0), 0},
        {"real vs int64 truncates", R(2.7), L(2), 0},
        {"int64 vs real truncates", L(-2), R(-2.9), 0},
        {"real vs int32 in single precision", R(2.7), I(2), 1},
        {"int32 2^24+1 vs real 2^24", R(16777216.0), I(16777217), 0},
        {"int32 vs real in single precision", I(2), R(2.7), -1},
        {"int32 vs real, equal", I(5), R(5.0), 0},
        {"int32 vs real, after", I(3), R(2.5), 1},
        {"int32 2^24+1 vs real 2^24, int32 first", I(16777217), R(16777216.0), 0},
        {"bool vs int32 truncates", B(3.9), I(3), 0},
        {"int32 vs bool truncates", I(3), B(3.9), 0},
        {"int32 vs int64 widened", I(-5), L(-5), 0},
        {"int32 vs int64 order", I(-5), L(4), -1},
        {"huge real to int64 is the most negative", R(1e300), L(INT64_MIN), 0},
        {"undefined pair", U(), U(), 0},
        {"real before anything else", R(5), U(), -1},
        {"undefined before real", U(), R(5), 1},
        {"real before string", R(1e9), s_abc.v, -1},
        {"string before real", s_abc.v, R(-1e9), 1},
        {"string before undefined", s_abc.v, U(), 1},
        {"undefined before string", U(), s_abc.v, 1},
        {"abc before abd", s_abc.v, s_abd.v, -1},
        {"ab before abc", s_ab.v, s_abc.v, -1},
        {"b after abc", s_b.v, s_abc.v, 1},
        {"bytes compare unsigned", s_hi.v, s_lo.v, 1},
        {"same text", s_abc.v, s_abc2.v, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Value_Compare(&c.a, &c.b, 1e-08), c.expected) << c.what;
}

TEST(DsValue, CompareOfAValueWithItselfAndMarks) {
    int x = 0, y = 0;
    RValue p = U(), q = U();
    p.kind = q.kind = VALUE_PTR;
    p.ptr = &x;
    q.ptr = &y;
    EXPECT_EQ(Value_Compare(&p, &p, 1e-8), 0);
    // The lower address sorts last. Where x and y lie is not fixed, so the expectation is worked
    // out at run time.
    const int32_t expected = reinterpret_cast<uintptr_t>(&x) < reinterpret_cast<uintptr_t>(&y) ? 1 : -1;
    EXPECT_EQ(Value_Compare(&p, &q, 1e-8), expected) << "pointers order against their addresses";

    RValue array = U();
    array.kind = VALUE_ARRAY;  // no record: compared by kind only
    EXPECT_EQ(Value_Compare(&array, &array, 1e-8), 1) << "arrays never compare equal";

    RValue marked = R(3.0);
    // Marks are extra bits in kind; both functions must leave them out, or a marked 3.0 would not
    // match a plain one.
    marked.kind |= kDsMarkMap | kDsMarkList;
    const RValue plain = R(3.0);
    EXPECT_EQ(Value_Compare(&marked, &plain, 1e-8), 0);
    EXPECT_EQ(Value_Hash(&marked), Value_Hash(&plain));

    RValue noRecord = U();
    noRecord.kind = VALUE_STRING;
    const Val empty("");
    // The result is 1 from either side, so the two do not match although both hash to 0xFFFFFFFF.
    EXPECT_EQ(Value_Compare(&noRecord, &empty.v, 1e-8), 1) << "a string without a record";
    EXPECT_EQ(Value_Compare(&empty.v, &noRecord, 1e-8), 1);
}

TEST(DsValue, HashRules) {
    const Val empty(""), abc("abc");
    RValue noRecord = U();
    noRecord.kind = VALUE_STRING;
    EXPECT_EQ(Value_Hash(&empty.v), 0xFFFFFFFFu);
    EXPECT_EQ(Value_Hash(&noRecord), 0xFFFFFFFFu);
    EXPECT_EQ(Value_Hash(&abc.v), CRC32_String("abc"));
    RValue undef = U(), unset = U();
    unset.kind = VALUE_UNSET;
    EXPECT_EQ(Value_Hash(&undef), 0u);
    EXPECT_EQ(Value_Hash(&unset), 0u);

    const double five = 5.0;
    const uint32_t h5 = CRC32_Bytes(&five, 8);
    // These four kinds hash the eight bytes of their value as a double, so an int32 5 finds the
    // bucket of 5.0.
    const RValue fives[] = {R(5.0), I(5), L(5), B(5.0)};
    for (const RValue& v : fives) EXPECT_EQ(Value_Hash(&v), h5) << "kind " << v.kind;
    // The hash sees exact bits: the sign bit parts -0.0 from 0.0, and 1.000000001 hashes apart
    // from 1.0 though they compare equal at 1e-08.
    const RValue zero = R(0.0), negZero = R(-0.0), one = R(1.0), nearOne = R(1.000000001);
    EXPECT_NE(Value_Hash(&zero), Value_Hash(&negZero));
    EXPECT_NE(Value_Hash(&one), Value_Hash(&nearOne));

    int x = 0;
    RValue p = U();
    p.kind = VALUE_PTR;
    p.ptr = &x;
    EXPECT_EQ(Value_Hash(&p), CRC32_Bytes(&p.v64, 8));
    // The buckets a default map puts the keys a, b, c and 0 .. 3 in.
    EXPECT_EQ(CRC32_String("a") & 4095u, 444u);
    EXPECT_EQ(CRC32_String("b") & 4095u, 6u);
    EXPECT_EQ(CRC32_String("c") & 4095u, 144u);
    // The mask keeps the low 12 bits, for 4096 buckets. The index passes through R, so the bytes
    // of a double are hashed: 0.0 falls in 150, 1.0 in 3094.
    const unsigned expectedBuckets[] = {150, 3094, 262, 2830};
    for (int i = 0; i < 4; ++i) {
        const RValue r = R(i);
        EXPECT_EQ(Value_Hash(&r) & 4095u, expectedBuckets[i]) << i;
    }
}

TEST(DsValue, PrecisionIsTheAbsoluteValue) {
    const RValue a = R(1.0), b = R(1.4);
    DS_SetPrecision(-0.5);
    EXPECT_EQ(DS_Precision(), 0.5);
    EXPECT_EQ(Value_Compare(&a, &b, DS_Precision()), 0);
    DS_SetPrecision(1e-08);
    EXPECT_EQ(Value_Compare(&a, &b, DS_Precision()), -1);
}

}  // namespace
