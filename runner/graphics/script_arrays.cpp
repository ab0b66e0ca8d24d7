/*
 * Moves numbers between script arrays and plain C++ arrays: the readers look only at the first
 * row, and the writers replace a value with a new one-row array. The float versions pass through
 * 16 doubles, so reading more than 16 fails while writing keeps just the first 16.
 */
#include "runner/graphics/script_arrays.h"

#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

RValue* GR_ArrayFirstRow(RValue* v, int32_t* length) {
    *length = 0;
    if (RValue_Kind(v) != VALUE_ARRAY || !v->pRefArray) return nullptr;
    RefCountedArray* a = v->pRefArray;
    if (a->rowCount < 1 || !a->rows) return nullptr;
    *length = a->rows[0].length;
    return a->rows[0].elements;
}

bool GR_ArrayReals(RValue* v, int n, double* out) {
    int32_t length = 0;
    RValue* row = GR_ArrayFirstRow(v, &length);
    // The length must match exactly, and out is untouched otherwise: n = 3 refuses a row of 4 as
    // well as a row of 2.
    if (!row || length != n) return false;
    for (int i = 0; i < n; ++i) out[i] = RValue_ToReal(&row[i]);
    return true;
}

bool GR_ArrayFloats(RValue* v, int n, float* out) {
    double d[16];
    if (n > 16 || !GR_ArrayReals(v, n, d)) return false;
    for (int i = 0; i < n; ++i) out[i] = float(d[i]);
    return true;
}

void RValue_SetRealArray(RValue* v, const double* values, int n) {
    RValue_SetUndefined(v);
    v->kind = VALUE_ARRAY;
    v->pRefArray = Code_AllocArray(v);
    Array_GrowRows(v->pRefArray, 1);
    Array_GrowRow(v->pRefArray, 0, n);
    for (int i = 0; i < n; ++i) RValue_SetReal(&v->pRefArray->rows[0].elements[i], values[i]);
}

void RValue_SetFloatArray(RValue* v, const float* values, int n) {
    double d[16];
    for (int i = 0; i < n && i < 16; ++i) d[i] = values[i];
    RValue_SetRealArray(v, d, n < 16 ? n : 16);
}
