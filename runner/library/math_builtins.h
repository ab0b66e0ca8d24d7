// The numeric, text, type, array and random builtins that Math_RegisterFunctions
// registers, and the entries compiled game code calls directly, without the
// builtin dispatcher, every frame.
#pragma once

#include <cstdint>

struct RValue;

// The float nearest pi: every degree conversion of the maths builtins uses it.
constexpr double kMathPiF = 3.1415927410125732;

double Math_Abs(double x);
// -1 below 0 (NaN included), 0 at 0, else 1.
double Math_Sign(double x);
// Degrees counter-clockwise with y growing downwards, 0 up to 360.
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthdirX(float length, float direction);
float Math_LengthdirY(float length, float direction);
// A copy of the argument with the smallest (largest) value; real 0 for none.
void Math_Min(RValue* result, int argc, RValue** args);
void Math_Max(RValue* result, int argc, RValue** args);

double Math_Random(double x);
int64_t Math_IRandom(int32_t n);
void Math_Choose(RValue* result, int argc, RValue** args);
// The shared integer draw: 0 to |m| - 1 with m's sign; 0 for m = 0.
int64_t Math_IRandomCore(int64_t m);

void Math_RegisterFunctions();

// The registrar's parts, one per file.
void Math_RegisterNumberBuiltins();
void Math_RegisterStringBuiltins();
void Math_RegisterTypeAndArrayBuiltins();
void Math_RegisterRandomBuiltins();
