// The Math object: its constants and functions over doubles, with max and
// min keeping a NaN, pow's special cases and round's ties to even; and
// Math.random's generator, which nothing seeds.
#include <cmath>
#include <cstdint>

#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// Builds the Math object and supplies its routines. JS_InitMath hangs the constants and native
// functions on a plain object and then puts that on the global one. A call lands in Unary, Atan2,
// PowRoutine or Extreme, which turn the arguments into doubles through Number and write one real
// to the result. Too few arguments give NaN, except in Extreme, and a failed conversion leaves the
// result alone after its TypeError. JS_Math_random reads no argument: it steps g_randomState,
// which starts at 1, so each answer depends on the calls before it.
uint32_t g_randomState = 1;

// Writes one fixed NaN pattern, sign bit clear, through the integer view of the value. The old
// content is released first, since the fields are then overwritten directly.
void SetNaN(RValue* result) {
    RValue_Free(result);
    result->kind = VALUE_REAL;
    result->flags = 0;
    result->v64 = 0x7FFFFFFFFFFFFFFFull;
}

// Argument i through ToNumber into *out; false after the TypeError. A
// conversion that threw is not told apart: the caller goes on with NaN.
bool NumberConverted(RValue* args, int i, double* out);

// A real is its own number, in line; the rest converted.
inline bool Number(RValue* args, int i, double* out) {
    if (JS_Kind(&args[i]) == VALUE_REAL) {
        *out = args[i].val;
        return true;
    }
    return NumberConverted(args, i, out);
}

__attribute__((noinline)) bool NumberConverted(RValue* args, int i, double* out) {
    RValue n = JS_Unset();
    const int status = F_JS_ToNumber(&n, &args[i]);
    *out = JS_Kind(&n) == VALUE_REAL ? n.val : std::nan("");
    // Released before the status is looked at, so neither return leaves the temporary behind.
    RValue_Free(&n);
    if (status == 1) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

double Round(double x) {
    if (!std::isfinite(x)) return x;
    const double r = std::nearbyint(x);  // the default mode: ties to even
    // Turns a negative zero into 0.0: -0.4 rounds to -0.0, which equals 0.
    return r == 0 ? 0.0 : r;
}

bool OddInteger(double y) {
    // The range test stands before the cast, which is undefined for a double that int32 cannot
    // hold; a NaN fails the test as well.
    if (!(y >= -2147483648.0 && y < 2147483648.0)) return false;
    const int32_t i = int32_t(y);
    return double(i) == y && (i & 1);
}

bool FitsInt32(double y) { return y >= -2147483648.0 && y < 2147483648.0 && double(int32_t(y)) == y; }

double Pow(double x, double y) {
    constexpr double kInf = INFINITY;
    // The special cases are settled before std::pow, which gives 1 for a base of 1 with a NaN or
    // infinite exponent, where this gives NaN.
    if (std::isnan(y)) return std::nan("");
    if (y == 0) return 1;
    if (std::isnan(x)) return std::nan("");
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1) return std::nan("");
        // The result grows when a base above 1 meets +inf or a base below 1 meets -inf: x = 0.5, y
        // = -inf compares false with false and gives infinity.
        return (a > 1) == (y > 0) ? kInf : 0.0;
    }
    if (std::isinf(x)) {
        if (JS_SignBitClear(x)) return y > 0 ? kInf : 0.0;
        if (y > 0) return OddInteger(y) ? -kInf : kInf;
        // An odd exponent keeps the base's sign even on a zero: -inf to the -3 is -0.0, to the -2
        // it is 0.0.
        return OddInteger(y) ? -0.0 : 0.0;
    }
    if (x == 0) {
        if (JS_SignBitClear(x)) return y > 0 ? 0.0 : kInf;
        if (y > 0) return OddInteger(y) ? -0.0 : 0.0;
        return OddInteger(y) ? -kInf : kInf;
    }
    // A negative base needs an integer exponent in the signed 32-bit range.
    if (x >= 0 || FitsInt32(y)) return std::pow(x, y);
    return std::nan("");
}

template <double (*F)(double)>
void Unary(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return SetNaN(result);
    double x;
    if (!Number(args, 0, &x)) return;
    RValue_SetReal(result, F(x));
}

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

void Atan2(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return SetNaN(result);
    double y, x;
    if (!Number(args, 0, &y) || !Number(args, 1, &x)) return;
    RValue_SetReal(result, std::atan2(y, x));
}

void PowRoutine(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return SetNaN(result);
    double x, y;
    // The exponent is converted before the base; when it fails, the base is not converted at all.
    if (!Number(args, 1, &y) || !Number(args, 0, &x)) return;
    RValue_SetReal(result, Pow(x, y));
}

// max (greater) and min: a NaN sticks; equal numbers keep the earlier one.
template <bool Greater>
void Extreme(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double answer = Greater ? -INFINITY : INFINITY;
    for (int i = 0; i < argc; ++i) {
        double x;
        if (!Number(args, i, &x)) return;
        // Tested after the conversion, so arguments behind a NaN are still converted and can still
        // raise their TypeError.
        if (std::isnan(answer)) continue;
        if (std::isnan(x) || (Greater ? x > answer : x < answer)) answer = x;
    }
    RValue_SetReal(result, answer);
}

}  // namespace

// Hands out the state itself: a caller can read or replace it, and equal states give equal
// sequences.
uint32_t& JS_MathRandomState() { return g_randomState; }

void JS_Math_random(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // Unsigned arithmetic wraps modulo 2^32. From the first state, 1, the step gives 2745024; its
    // bits 16 to 30 are 41, and the answer is 41 / 32767, about 0.00125.
    g_randomState = g_randomState * 214013u + 2531011u;
    RValue_SetReal(result, double((g_randomState >> 16) & 0x7FFF) / 32767.0);
}

// Reads the sign bit, since a comparison with 0 cannot tell -0.0 from 0.0; Pow needs that for a
// zero base.
bool JS_SignBitClear(double d) { return !std::signbit(d); }

bool JS_IsNaNOrInfinite(double d) { return !std::isfinite(d); }

int JS_SortAbortCode(int conversionCode) { return conversionCode == 1 ? -5 : conversionCode == 2 ? -4 : 0; }

void JS_InitMath() {
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* math = v.pObj;
    math->AddString("[[Class]]", "Math", 0);
    const struct {
        const char* name;
        double value;
    } constants[] = {
        {"E", 2.718281828459045},     {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
        {"LOG2E", 1.4426950408889634}, {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
        {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
    };
    for (const auto& c : constants) math->AddReal(c.name, c.value, 0);
    const struct {
        const char* name;
        BuiltinFunction routine;
    } functions[] = {
        {"abs", Unary<Abs>},   {"acos", Unary<Acos>},   {"asin", Unary<Asin>},       {"atan", Unary<Atan>},
        {"atan2", Atan2},      {"ceil", Unary<Ceil>},   {"cos", Unary<Cos>},         {"exp", Unary<Exp>},
        {"floor", Unary<Floor>}, {"log", Unary<Log>},   {"max", Extreme<true>},      {"min", Extreme<false>},
        {"pow", PowRoutine},   {"random", JS_Math_random}, {"round", Unary<Round>}, {"sin", Unary<Sin>},
        {"sqrt", Unary<Sqrt>}, {"tan", Unary<Tan>},
    };
    for (const auto& f : functions) math->AddObject(f.name, JS_NewNativeFunctionObject(f.routine, 0, false), 0);
    if (g_pGlobal) g_pGlobal->AddObject("Math", math, 0);
}
