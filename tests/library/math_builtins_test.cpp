/*
 * Checks the numeric built-ins by calling them by name through Number, Call and CallInto, and
 * repeats some of the calls through the direct Math_ entries, which must give the same results.
 * Many tests walk a table of inputs and expected values and put the failing row in the message.
 * Results are compared exactly where the last bit or a snapped zero matters, and with a float or
 * double tolerance elsewhere. The comparison epsilon is global, so the test that changes it has to
 * put it back.
 */
#include <cmath>
#include <limits>

#include "library/builtin_call.h"
#include "runner/core/variable_list.h"

namespace {

using namespace libtest;

// NaN is unequal even to itself, so a NaN result has to be checked with std::isnan rather than
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MathBuiltins, RoundingSignAndFraction) {
    struct Case {
        const char* name;
        double x;
        double expected;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. NaN and values outside the
    // 32-bit range, such as 3e9 and -3e9, all give -2147483648. frac keeps the sign of its
    // argument, so -1.5 gives -0.5.
    const Case cases[] = {
        {"round", 0.5, 0},          {"round", 1.5, 2},   {"round", 2.5, 2},   {"round", 3.5, 4},
        {"round", -2.5, -2},        {"round", -0.5, 0},  {"round", 3e9, -2147483648.0},
        {"round", -3e9, -2147483648.0}, {"round", kNaN, -2147483648.0},
        {"floor", -1.5, -2},        {"ceil", -1.5, -1},  {"frac", -1.5, -0.5}, {"frac", 2.25, 0.25},
        {"sign", -0.0, 0},          {"sign", kNaN, -1},  {"sign", -3, -1},    {"sign", 0.1, 1},
        {"abs", -4, 4},             {"sqr", -3, 9},      {"log2", 8, 3},      {"log10", 1000, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.name, {Real(c.x)}), c.expected) << c.name << "(" << c.x << ")";
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign bit is tested by itself; an integer has
    // no negative zero, which makes -0.4 come back as plain 0.
    EXPECT_FALSE(std::signbit(Number("round", {Real(-0.4)}))) << "round goes through a 32-bit integer";
    // The base comes first: log base 2 of 8 is 3, while swapped arguments would give a third.
    EXPECT_DOUBLE_EQ(Number("logn", {Real(2), Real(8)}), 3);
    EXPECT_DOUBLE_EQ(Number("power", {Real(2), Real(0.5)}), std::sqrt(2.0));
    // The expected value is pi rounded to a float. It differs from the double pi in the eighth
    // digit, far outside the tolerance of EXPECT_DOUBLE_EQ, so a switch to double pi fails here.
    EXPECT_DOUBLE_EQ(Number("degtorad", {Real(180)}), 3.1415927410125732);
    EXPECT_DOUBLE_EQ(Number("radtodeg", {Real(3.1415927410125732)}), 180);
}

TEST(MathBuiltins, SqrtAndArcsinOutOfRangeReportAndGiveZero) {
    struct Case {
        const char* name;
        double x;
        const char* message;
    };
    const Case cases[] = {
        {"sqrt", -1, "Cannot apply sqrt to negative number."},
        {"arcsin", 1.5, "Error in function arcsin()."},
        {"darcsin", 2, "Error in function arcsin()."},
        {"arccos", -1.01, "Error in function arccos()."},
        {"darccos", 3, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the 0 expected below must come from the call having returned, not
        // from the initial value.
        double value = 1;
        const Reported r = ReportOf([&] { value = Number(c.name, {Real(c.x)}); });
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_FALSE(r.fatal) << c.name << " reports without ending the run";
        EXPECT_EQ(value, 0) << c.name;
    }
    EXPECT_EQ(ReportOf([] { EXPECT_EQ(Number("sqrt", {Real(9)}), 3); }).message, "");
    EXPECT_EQ(ReportOf([] { EXPECT_DOUBLE_EQ(Number("darcsin", {Real(1)}), 90); }).message, "");
}

TEST(MathBuiltins, SinglePrecisionGroupSnapsTinyResultsToZero) {
    const double pi = 3.141592653589793;
    // Rounded to a float, pi is slightly too large and its sine is about -8.7e-8; the built-in has
    // to turn that into exactly 0.
    EXPECT_EQ(Number("sin", {Real(pi)}), 0) << "not the float error of sin(pi)";
    EXPECT_EQ(Number("cos", {Real(pi / 2)}), 0);
    EXPECT_EQ(Number("dsin", {Real(180)}), 0);
    EXPECT_FLOAT_EQ(Number("dsin", {Real(30)}), 0.5f);
    EXPECT_FLOAT_EQ(Number("dcos", {Real(60)}), 0.5f);
    EXPECT_EQ(Number("darctan2", {Real(1), Real(1)}), 45);
    EXPECT_FLOAT_EQ(Number("arctan2", {Real(1), Real(0)}), static_cast<float>(pi / 2)) << "y comes first";
    EXPECT_FLOAT_EQ(Number("darctan", {Real(1)}), 45);
    // The argument is read as a float and the result rounded to one.
    EXPECT_EQ(Number("sin", {Real(0.1)}), static_cast<double>(static_cast<float>(std::sin(static_cast<double>(0.1f)))));
}

TEST(MathBuiltins, PointDirectionLengthdirAndAngleDifference) {
    struct Case {
        double x2, y2, expected;
        bool negativeZero;
    };
    // Angles run counter-clockwise with y growing downwards, so (0, 10) lies at 270 and (0, -10)
    // at 90. A target straight to the right gives negative zero, while two equal points give a
    // positive one.
    const Case cases[] = {
        {0, 10, 270, false}, {10, 0, 0, true}, {-10, 0, 180, false}, {10, 10, 315, false},
        {0, 0, 0, false},    {0, -10, 90, false}, {10, -10, 45, false},
    };
    for (const Case& c : cases) {
        const double d = Number("point_direction", {Real(0), Real(0), Real(c.x2), Real(c.y2)});
        EXPECT_EQ(d, c.expected) << c.x2 << "," << c.y2;
        EXPECT_EQ(std::signbit(d), c.negativeZero) << c.x2 << "," << c.y2;
        EXPECT_EQ(Math_PointDirection(0, 0, static_cast<float>(c.x2), static_cast<float>(c.y2)), d);
    }
    EXPECT_EQ(Number("lengthdir_x", {Real(10), Real(90)}), 0) << "not a tiny number";
    EXPECT_EQ(Number("lengthdir_y", {Real(10), Real(90)}), -10);
    const double y0 = Number("lengthdir_y", {Real(1), Real(0)});
    EXPECT_EQ(y0, 0);
    EXPECT_TRUE(std::signbit(y0));
    EXPECT_EQ(Number("lengthdir_x", {Real(2.99999), Real(0)}), static_cast<double>(2.99999f)) << "a real fraction stays";
    EXPECT_EQ(Math_LengthdirX(10, 90), 0.0f);
    EXPECT_EQ(Math_LengthdirY(10, 90), -10.0f);

    // The first angle minus the second, wrapped into -180 up to but not including 180: 10 - 350 is
    // -340, plus 360 gives 20. A half turn is therefore -180 in both directions.
    const double differences[][3] = {{10, 350, 20}, {350, 10, -20}, {0, 180, -180}, {180, 0, -180}, {720, 30, -30}};
    for (const auto& d : differences) {
        EXPECT_EQ(Number("angle_difference", {Real(d[0]), Real(d[1])}), d[2]) << d[0] << " - " << d[1];
    }
    EXPECT_EQ(Number("point_distance", {Real(1), Real(1), Real(4), Real(5)}), 5);
    EXPECT_EQ(Number("point_distance_3d", {Real(0), Real(0), Real(0), Real(2), Real(3), Real(6)}), 7);
    EXPECT_FLOAT_EQ(Number("dot_product_normalised", {Real(3), Real(0), Real(5), Real(5)}), std::sqrt(0.5f));
    // A zero vector has length 0, so normalising divides 0 by 0 and the NaN is passed on rather
    // than replaced.
    EXPECT_TRUE(std::isnan(Number("dot_product_3d_normalised", {Real(0), Real(0), Real(0), Real(1), Real(0), Real(0)})));
}

TEST(MathBuiltins, AggregatesKeepTheWinnersKind) {
    // With an even count the upper of the two middle values is taken, not their mean: sorted 1, 2,
    // 3, 4 gives 3.
    EXPECT_EQ(Number("median", {Real(3), Real(1), Real(2), Real(4)}), 3);
    EXPECT_EQ(Number("median", {Real(5), Real(kNaN), Real(1)}), 5) << "NaNs sort last";
    EXPECT_EQ(Number("median", {}), 0);
    EXPECT_EQ(Number("mean", {}), 0);
    EXPECT_EQ(Number("mean", {Real(1), Real(2), Real(3), Real(4)}), 2.5);
    EXPECT_EQ(Number("min", {}), 0);

    // min and max hand back the winning argument itself, so its kind has to be checked as well as
    // its number; Number alone would hide a conversion to real.
    Held m;
    CallInto(m, "min", {Real(2), Int32(1), Real(1)});
    EXPECT_EQ(m.kind(), VALUE_INT32) << "the first of equal ones, as it is";
    EXPECT_EQ(m.v.v32, 1);
    Held x;
    CallInto(x, "max", {Real(1), Int64(5000000000), Real(3)});
    EXPECT_EQ(x.kind(), VALUE_INT64);
    EXPECT_EQ(x.v.v64, 5000000000);
    Held n;
    CallInto(n, "max", {Real(kNaN), Real(3)});
    EXPECT_TRUE(std::isnan(n.real())) << "nothing replaces a first NaN";
    CallInto(n, "max3", {Real(1), Real(kNaN), Real(0)});
    EXPECT_EQ(n.real(), 1) << "a NaN never replaces";
    Held t;
    CallInto(t, "min3", {Str("7"), Real(8), Real(9)});
    EXPECT_EQ(t.text(), "7") << "a numeric text wins as the text itself";

    // b and c are equal but of different kinds, so the Int32 result shows that the earlier
    // argument wins the tie here too.
    RValue a = Real(4), b = Int32(-2), c = Real(-2);
    RValue* args[] = {&a, &b, &c};
    RValue out = Undefined();
    Math_Min(&out, 3, args);
    EXPECT_EQ(RValue_Kind(&out), VALUE_INT32);
    Math_Max(&out, 3, args);
    EXPECT_EQ(out.val, 4);
    // A count of zero overwrites the earlier 4 with a real 0.
    Math_Max(&out, 0, args);
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    EXPECT_EQ(out.val, 0);

    // With the bounds reversed the order shows: 5 is raised to 10, then lowered to 0. Applying the
    // high bound first would end at 10.
    EXPECT_EQ(Number("clamp", {Real(5), Real(10), Real(0)}), 0) << "low first, then high";
    EXPECT_EQ(Number("clamp", {Real(-5), Real(0), Real(10)}), 0);
    EXPECT_TRUE(std::isnan(Number("clamp", {Real(kNaN), Real(0), Real(1)})));
    EXPECT_EQ(Number("lerp", {Real(10), Real(20), Real(0.25)}), 12.5);
    EXPECT_EQ(Number("dot_product_3d", {Real(1), Real(2), Real(3), Real(4), Real(5), Real(6)}), 32);
}

TEST(MathBuiltins, EpsilonIsSetWithinItsRange) {
    const double saved = g_CompareEpsilon;
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-10);
    // Zero is accepted but raised to the smallest epsilon, 1e-11.
    Call("math_set_epsilon", {Real(0)});
    EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11);
    // Values of 1 or more, negative ones and NaN leave the epsilon as it was, so each pass still
    // reads the 1e-11 set above.
    for (double ignored : {1.0, -0.5, 2.0, kNaN}) {
        Call("math_set_epsilon", {Real(ignored)});
        EXPECT_EQ(Number("math_get_epsilon", {}), 1e-11) << ignored;
    }
    Call("math_set_epsilon", {Real(0.25)});
    EXPECT_EQ(g_CompareEpsilon, 0.25) << "the epsilon the comparisons use";
    // A failed EXPECT does not leave the test, so this restore still runs after one and later
    // comparisons keep their usual epsilon.
    g_CompareEpsilon = saved;
}

TEST(MathBuiltins, RegisteredCountsAndFlags) {
    struct Case {
        const char* name;
        int count;
        bool flag;
    };
    // A count of -1 marks functions taking any number of arguments, as min and median do above.
    const Case cases[] = {{"angle_difference", 1, false}, {"clamp", 3, true}, {"lerp", 3, true},
                          {"min", -1, false},             {"median", -1, false}, {"min3", 3, false},
                          {"dot_product_3d", 6, false},   {"math_get_epsilon", 0, false}};
    for (const Case& c : cases) {
        const BuiltinFunctionRecord* r = Function_Record(BuiltinIndex(c.name));
        // Ends the test on an unknown name, before the null record would be dereferenced.
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->argumentCount, c.count) << c.name;
        EXPECT_EQ(r->flag != 0, c.flag) << c.name;
    }
}

}  // namespace
