/*
 * Implements the numeric script builtins and the maths entries that compiled code calls directly.
 * A builtin reads its arguments through the ZZG getters, computes, and stores a real or a copy of
 * an argument in result. One group works in double; the trigonometric, distance and direction
 * group reads floats and narrows its results so that small float errors disappear. Templates wrap
 * plain double functions as builtins, and Math_RegisterNumberBuiltins binds the script names to
 * them. The only state changed here is g_CompareEpsilon.
 */
#include "runner/library/math_builtins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/library/builtin_table.h"

namespace {

// Results of the single-precision group smaller than this are exactly 0, so
// that sin(pi) reads 0 rather than the float error.
constexpr float kSnapBelow = 0.00001f;
// Lengthdir results whose fraction is smaller than this are whole.
constexpr float kWholeBelow = 0.0001f;

// Narrows to float before comparing, so the limit applies to the value that is returned. sin of
// the float pi is about -8.7e-8 and becomes 0.
inline float SnapFloat(double r) {
    const float f = static_cast<float>(r);
    return std::fabs(f) < kSnapBelow ? 0.0f : f;
}

// The product is formed in double and rounded to float once, at the end. The degree versions of
// sin, cos and tan and both lengthdir functions share this rounding.
inline float DegToRadF(double degrees) { return static_cast<float>(degrees * kMathPiF / 180.0); }

// Only fractions just beyond a whole number towards zero are dropped: 3.00005 becomes 3, while
// 2.99995 truncates to 2, differs by 0.99995 and is kept.
inline float DropTinyFraction(float v) {
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < kWholeBelow ? whole : v;
}

// Index of the argument min (wantMax false) or max keeps: the first of equal
// ones; a NaN never wins over the first. -1 for no arguments.
template <typename At>
int ExtremeIndex(int argc, At at, bool wantMax) {
    if (argc <= 0) return -1;
    int best = 0;
    double bestValue = at(0);
    for (int i = 1; i < argc; ++i) {
        const double v = at(i);
        if (wantMax ? (bestValue < v) : (bestValue > v)) {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

// Serves the direct entries, whose arguments come as an array of pointers; F_Min and F_Max do the
// same over an array of values. The winning argument itself is assigned, not the number read from
// it for the comparison.
void ExtremeOfPointers(RValue* result, int argc, RValue** args, bool wantMax) {
    const int best = ExtremeIndex(argc, [args](int i) { return ZZGR(args[i], 0); }, wantMax);
    if (best < 0) {
        RValue_SetReal(result, 0.0);
    } else {
        RValue_Assign(result, args[best]);
    }
}

// Gives the functions the signature that the builtin table stores. The two instance parameters are
// unnamed because the maths here does not use them.
#define QB_MATH_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// One double in, one double out.
template <double (*Fn)(double)>
QB_MATH_BUILTIN(F_Real1) {
    RValue_SetReal(result, Fn(ZZGR(args, 0)));
}

double Round(double x) {
    const double r = std::nearbyint(x);  // halves to even in the default rounding mode
    // The range test comes before the cast because converting an out-of-range double to an integer
    // is undefined. NaN fails the test as well. So 2.5 gives 2, 3.5 gives 4, and 3000000000 gives
    // -2147483648.
    const int32_t i = (r >= -2147483648.0 && r <= 2147483647.0) ? static_cast<int32_t>(r) : INT32_MIN;
    return static_cast<double>(i);
}
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
// The fraction keeps the sign of x, because trunc rounds towards zero: -1.25 gives -0.25.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double DegToRad(double x) { return x * kMathPiF / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kMathPiF; }

QB_MATH_BUILTIN(F_Sqrt) {
    const double x = ZZGR(args, 0);
    // Written as a negated test so that NaN is also reported and gives 0; x < 0.0 would let it
    // through.
    if (!(x >= 0.0)) {
        Error_ReportScript("Cannot apply sqrt to negative number.", false);
        RValue_SetReal(result, 0.0);
        return;
    }
    RValue_SetReal(result, std::sqrt(x));
}

QB_MATH_BUILTIN(F_Power) { RValue_SetReal(result, std::pow(ZZGR(args, 0), ZZGR(args, 1))); }
// The base is the first argument and the value the second: 2 and 8 give log(8) / log(2) = 3.
QB_MATH_BUILTIN(F_Logn) { RValue_SetReal(result, std::log(ZZGR(args, 1)) / std::log(ZZGR(args, 0))); }

// The amount is not limited to 0..1. From 10 to 20, an amount of 0.25 gives 12.5 and 1.5 gives 25.
QB_MATH_BUILTIN(F_Lerp) {
    const double a = ZZGR(args, 0);
    RValue_SetReal(result, a + (ZZGR(args, 1) - a) * ZZGR(args, 2));
}

QB_MATH_BUILTIN(F_Clamp) {
    double x = ZZGR(args, 0);
    const double low = ZZGR(args, 1);
    const double high = ZZGR(args, 2);
    // The lower bound is applied first, so the upper one wins when the bounds are crossed: x = 5
    // with low 10 and high 3 becomes 10, then 3. A NaN x fails both tests and is returned.
    if (low > x) x = low;
    if (x > high) x = high;
    RValue_SetReal(result, x);
}

QB_MATH_BUILTIN(F_Mean) {
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += ZZGR(args, i);
    // The argument count is tested before the division, so a call without arguments gives 0 rather
    // than NaN.
    RValue_SetReal(result, argc > 0 ? sum / argc : 0.0);
}

QB_MATH_BUILTIN(F_Median) {
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = ZZGR(args, i);
    // NaNs sort last: the sort needs a total order.
    std::sort(values.begin(), values.end(), [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
    // For an even count this picks the upper of the two middle values and does not average them:
    // 1, 2, 3, 4 has index 2 and gives 3.
    RValue_SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

// The arguments are two vectors, one after the other, so x pairs with index 2 and y with index 3:
// 1, 2, 3, 4 gives 1*3 + 2*4 = 11.
QB_MATH_BUILTIN(F_DotProduct) {
    RValue_SetReal(result, ZZGR(args, 0) * ZZGR(args, 2) + ZZGR(args, 1) * ZZGR(args, 3));
}

QB_MATH_BUILTIN(F_DotProduct3D) {
    RValue_SetReal(result, ZZGR(args, 0) * ZZGR(args, 3) + ZZGR(args, 1) * ZZGR(args, 4) + ZZGR(args, 2) * ZZGR(args, 5));
}

QB_MATH_BUILTIN(F_MathGetEpsilon) { RValue_SetReal(result, g_CompareEpsilon); }

QB_MATH_BUILTIN(F_MathSetEpsilon) {
    const double e = ZZGR(args, 0);
    // Values outside 0 up to but not including 1, and NaN, leave the epsilon as it was. The
    // function does not write result on either path.
    if (!(e >= 0.0 && e < 1.0)) return;
    // A request for 0 is stored as 1e-11, so this setter never leaves the tolerance at exactly
    // zero.
    g_CompareEpsilon = e == 0.0 ? 1e-11 : e;
}

// The single-precision group: float in, float result snapped to 0 near 0.
template <double (*Fn)(double)>
QB_MATH_BUILTIN(F_Single1) {
    RValue_SetReal(result, SnapFloat(Fn(ZZGF(args, 0))));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
// The angle passes through a float in radians before the double sine is taken. Skipping that
// rounding would change the low digits of the results.
double DSin(double x) { return std::sin(DegToRadF(x)); }
double DCos(double x) { return std::cos(DegToRadF(x)); }
double DTan(double x) { return std::tan(DegToRadF(x)); }
double ArcTan(double x) { return std::atan(x); }
double DArcTan(double x) { return std::atan(x) * 180.0 / kMathPiF; }

// arcsin and its relatives: out of -1..1 is a reported error giving 0.
template <bool kSine, bool kDegrees>
QB_MATH_BUILTIN(F_ArcSinCos) {
    const float x = ZZGF(args, 0);
    // Also true for NaN, since both comparisons fail for it. The check must precede asin and acos,
    // which give NaN outside this range.
    if (!(x >= -1.0f && x <= 1.0f)) {
        Error_ReportScript(kSine ? "Error in function arcsin()." : "Error in function arccos().", false);
        RValue_SetReal(result, 0.0);
        return;
    }
    double r = kSine ? std::asin(x) : std::acos(x);
    if (kDegrees) r = static_cast<float>(r * 180.0 / kMathPiF);
    RValue_SetReal(result, SnapFloat(r));
}

// The first argument is y and the second x, as in std::atan2: 1 and 0 give a quarter turn, 90 in
// the degree version.
template <bool kDegrees>
QB_MATH_BUILTIN(F_ArcTan2) {
    double r = std::atan2(ZZGF(args, 0), ZZGF(args, 1));
    if (kDegrees) r = r * 180.0 / kMathPiF;
    RValue_SetReal(result, SnapFloat(r));
}

QB_MATH_BUILTIN(F_Min) {
    const int best = ExtremeIndex(argc, [args](int i) { return ZZGR(args, i); }, false);
    if (best < 0) RValue_SetReal(result, 0.0); else RValue_Assign(result, &args[best]);
}

QB_MATH_BUILTIN(F_Max) {
    const int best = ExtremeIndex(argc, [args](int i) { return ZZGR(args, i); }, true);
    if (best < 0) RValue_SetReal(result, 0.0); else RValue_Assign(result, &args[best]);
}

// The arguments are x1, y1, x2, y2. Differences and squares are floats, so the result has float
// precision: 0, 0 to 3, 4 gives 5.
QB_MATH_BUILTIN(F_PointDistance) {
    const float dx = ZZGF(args, 2) - ZZGF(args, 0);
    const float dy = ZZGF(args, 3) - ZZGF(args, 1);
    RValue_SetReal(result, static_cast<float>(std::sqrt(dx * dx + dy * dy)));
}

QB_MATH_BUILTIN(F_PointDistance3D) {
    const float dx = ZZGF(args, 3) - ZZGF(args, 0);
    const float dy = ZZGF(args, 4) - ZZGF(args, 1);
    const float dz = ZZGF(args, 5) - ZZGF(args, 2);
    RValue_SetReal(result, static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

QB_MATH_BUILTIN(F_PointDirection) {
    RValue_SetReal(result, Math_PointDirection(ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3)));
}
QB_MATH_BUILTIN(F_LengthdirX) { RValue_SetReal(result, Math_LengthdirX(ZZGF(args, 0), ZZGF(args, 1))); }
QB_MATH_BUILTIN(F_LengthdirY) { RValue_SetReal(result, Math_LengthdirY(ZZGF(args, 0), ZZGF(args, 1))); }

// The normalised dot products: lengths are float square roots of float sums;
// the quotient stays a double (a zero vector gives an infinity or NaN).
QB_MATH_BUILTIN(F_DotProductNormalised) {
    const float x1 = ZZGF(args, 0), y1 = ZZGF(args, 1), x2 = ZZGF(args, 2), y2 = ZZGF(args, 3);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1);
    const float l2 = std::sqrt(x2 * x2 + y2 * y2);
    // Widening l1 makes the product of the lengths and the division run in double, although the
    // dot product above the line was summed in floats.
    RValue_SetReal(result, static_cast<double>(x1 * x2 + y1 * y2) / (static_cast<double>(l1) * l2));
}

QB_MATH_BUILTIN(F_DotProduct3DNormalised) {
    const float x1 = ZZGF(args, 0), y1 = ZZGF(args, 1), z1 = ZZGF(args, 2);
    const float x2 = ZZGF(args, 3), y2 = ZZGF(args, 4), z2 = ZZGF(args, 5);
    const float l1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    const float l2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
    RValue_SetReal(result, static_cast<double>(x1 * x2 + y1 * y2 + z1 * z2) / (static_cast<double>(l1) * l2));
}

// The signed turn from the second angle to the first, from -180 up to but not including 180. For
// 350 and 10, d is 340, s is 880, its remainder is 160, and the result is -20.
QB_MATH_BUILTIN(F_AngleDifference) {
    const float d = ZZGF(args, 0) - ZZGF(args, 1);
    const float r = std::fmod(d, 360.0f);
    // fmod keeps the sign of d, so r lies between -360 and 360. Adding 540 makes it positive for
    // the second fmod, and 180 of that is the offset taken off again.
    const float s = r + 540.0f;
    RValue_SetReal(result, std::fmod(s, 360.0f) - 180.0f);
}

#undef QB_MATH_BUILTIN

}  // namespace

double Math_Abs(double x) { return std::fabs(x); }

double Math_Sign(double x) {
    if (x > 0.0) return 1.0;
    return x == 0.0 ? 0.0 : -1.0;
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical directions are answered exactly, without float error from atan2: 270 for down, 90
    // for up. Two equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        return dy < 0.0f ? 90.0f : 0.0f;
    }
    const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const float degrees = static_cast<float>(a * 180.0 / kMathPiF);
    // y grows downwards, so the sign of the atan2 angle is reversed: dx = 1, dy = 1 gives 45 and
    // returns 315, while dy = -1 gives -45 and returns 45.
    return degrees > 0.0f ? 360.0f - degrees : -degrees;
}

float Math_LengthdirX(float length, float direction) {
    const float c = static_cast<float>(std::cos(static_cast<double>(DegToRadF(direction))));
    // For direction 90 the float cosine is about -4.4e-8 instead of 0; times a length of 100 it is
    // still below the limit and becomes 0.
    return DropTinyFraction(c * length);
}

float Math_LengthdirY(float length, float direction) {
    const float s = static_cast<float>(std::sin(static_cast<double>(DegToRadF(direction))));
    // The sine is negated because y grows downwards: length 10 in direction 90 gives -10, which is
    // up.
    return DropTinyFraction(-(s * length));
}

void Math_Min(RValue* result, int argc, RValue** args) { ExtremeOfPointers(result, argc, args, false); }
void Math_Max(RValue* result, int argc, RValue** args) { ExtremeOfPointers(result, argc, args, true); }

// Binds each script name to its function and argument count. The entries with -1 are those whose
// functions loop over argc; min3 and max3 reuse the same functions under a fixed count. Direct
// entries such as Math_Abs and Math_Sign are wrapped here too, so both routes give the same
// results.
void Math_RegisterNumberBuiltins() {
    static const BuiltinTableEntry kEntries[] = {
        {"abs", F_Real1<Math_Abs>, 1, false},
        {"round", F_Real1<Round>, 1, false},
        {"floor", F_Real1<Floor>, 1, false},
        {"ceil", F_Real1<Ceil>, 1, false},
        {"sign", F_Real1<Math_Sign>, 1, false},
        {"frac", F_Real1<Frac>, 1, false},
        {"sqrt", F_Sqrt, 1, false},
        {"sqr", F_Real1<Sqr>, 1, false},
        {"exp", F_Real1<Exp>, 1, false},
        {"ln", F_Real1<Ln>, 1, false},
        {"log2", F_Real1<Log2>, 1, false},
        {"log10", F_Real1<Log10>, 1, false},
        {"power", F_Power, 2, false},
        {"logn", F_Logn, 2, false},
        {"degtorad", F_Real1<DegToRad>, 1, false},
        {"radtodeg", F_Real1<RadToDeg>, 1, false},
        {"lerp", F_Lerp, 3, true},
        {"clamp", F_Clamp, 3, true},
        {"mean", F_Mean, -1, false},
        {"median", F_Median, -1, false},
        {"dot_product", F_DotProduct, 4, false},
        {"dot_product_3d", F_DotProduct3D, 6, false},
        {"math_get_epsilon", F_MathGetEpsilon, 0, false},
        {"math_set_epsilon", F_MathSetEpsilon, 1, false},
        {"sin", F_Single1<Sin>, 1, false},
        {"cos", F_Single1<Cos>, 1, false},
        {"tan", F_Single1<Tan>, 1, false},
        {"dsin", F_Single1<DSin>, 1, false},
        {"dcos", F_Single1<DCos>, 1, false},
        {"dtan", F_Single1<DTan>, 1, false},
        {"arcsin", F_ArcSinCos<true, false>, 1, false},
        {"arccos", F_ArcSinCos<false, false>, 1, false},
        {"darcsin", F_ArcSinCos<true, true>, 1, false},
        {"darccos", F_ArcSinCos<false, true>, 1, false},
        {"arctan", F_Single1<ArcTan>, 1, false},
        {"darctan", F_Single1<DArcTan>, 1, false},
        {"arctan2", F_ArcTan2<false>, 2, false},
        {"darctan2", F_ArcTan2<true>, 2, false},
        {"min", F_Min, -1, false},
        {"max", F_Max, -1, false},
        {"min3", F_Min, 3, false},
        {"max3", F_Max, 3, false},
        {"point_distance", F_PointDistance, 4, false},
        {"point_distance_3d", F_PointDistance3D, 6, false},
        {"point_direction", F_PointDirection, 4, false},
        {"lengthdir_x", F_LengthdirX, 2, false},
        {"lengthdir_y", F_LengthdirY, 2, false},
        {"dot_product_normalised", F_DotProductNormalised, 4, false},
        {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, false},
        // Registered with 1 although it reads two: counts are not enforced.
        {"angle_difference", F_AngleDifference, 1, false},
    };
    Builtin_AddTable(kEntries);
}

void Math_RegisterFunctions() {
    Math_RegisterNumberBuiltins();
    Math_RegisterStringBuiltins();
    Math_RegisterTypeAndArrayBuiltins();
    Math_RegisterRandomBuiltins();
}
