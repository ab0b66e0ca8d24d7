// Script arrays as the graphics builtins take and give them: the values of a
// first row, and new one-row arrays of reals.
#pragma once

#include <cstdint>

struct RValue;

// The first row of an array value, or null (with length 0) for any other value.
RValue* GR_ArrayFirstRow(RValue* v, int32_t* length);
// The n reals of an array's first row holding exactly n values; false otherwise.
bool GR_ArrayReals(RValue* v, int n, double* out);
bool GR_ArrayFloats(RValue* v, int n, float* out);
// v becomes a new one-row array of the n values.
void RValue_SetRealArray(RValue* v, const double* values, int n);
void RValue_SetFloatArray(RValue* v, const float* values, int n);
