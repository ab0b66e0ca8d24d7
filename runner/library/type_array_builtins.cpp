// Tests of a value's kind, explicit conversions, and the array builtins that
// read and write elements by index. The write builtins change the array
// record itself, so every value sharing it sees the change.
#include "runner/core/argument_getters.h"
#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/library/builtin_table.h"
#include "runner/library/math_builtins.h"

namespace {

#define QB_ARRAY_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The whole kind word is compared, flag bits included.
template <uint32_t kKind>
QB_ARRAY_BUILTIN(F_IsKind) {
    RValue_SetReal(result, args[0].kind == kKind ? 1.0 : 0.0);
}

QB_ARRAY_BUILTIN(F_Real) { RValue_SetReal(result, RValue_ToReal(&args[0])); }

QB_ARRAY_BUILTIN(F_Int64) {
    const int64_t i = RValue_ToInt64(&args[0]);
    RValue_SetUndefined(result);
    result->kind = VALUE_INT64;
    result->v64 = i;
}

QB_ARRAY_BUILTIN(F_Ptr) {
    const intptr_t p = RValue_ToPointer(&args[0]);
    RValue_SetUndefined(result);
    result->kind = VALUE_PTR;
    result->ptr = reinterpret_cast<void*>(p);
}

inline const RefCountedArray* ArrayOf(const RValue* v) {
    return RValue_Kind(v) == VALUE_ARRAY ? v->pRefArray : nullptr;
}

inline int32_t FlatIndex(int32_t row, int32_t column) {
    // Wraps as the 32-bit product does, without overflowing.
    return static_cast<int32_t>(static_cast<int64_t>(row) * ARRAY_ROW_STRIDE + column);
}

QB_ARRAY_BUILTIN(F_ArrayLength1D) {
    const RefCountedArray* a = ArrayOf(&args[0]);
    RValue_SetReal(result, (a && a->rowCount > 0) ? a->rows[0].length : 0);
}

QB_ARRAY_BUILTIN(F_ArrayLength2D) {
    const RefCountedArray* a = ArrayOf(&args[0]);
    const int32_t row = ZZGI32(args, 1);
    RValue_SetReal(result, (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : 0);
}

QB_ARRAY_BUILTIN(F_ArrayHeight2D) {
    if (argc != 1) return;
    const RefCountedArray* a = ArrayOf(&args[0]);
    RValue_SetReal(result, a ? a->rowCount : 0);
}

// The element at a flat index, copied into dest; false (dest untouched) when
// the index falls outside, with the error record filled as the indexed read
// fills it. Reads directly so that no borrowed argument becomes the owner.
bool ReadElement(RValue* dest, const RefCountedArray* a, int32_t index, ArrayIndexErrorRecord* error) {
    const int32_t row = index / ARRAY_ROW_STRIDE;
    const int32_t column = index % ARRAY_ROW_STRIDE;
    if (a && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
        RValue_Assign(dest, &a->rows[row].elements[column]);
        return true;
    }
    error->row = row;
    error->column = column;
    error->rowCount = a ? a->rowCount : 0;
    error->rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
    return false;
}

QB_ARRAY_BUILTIN(F_ArrayGet) {
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        RValue_SetUndefined(result);
        return;
    }
    ArrayIndexErrorRecord e{};
    if (!ReadElement(result, args[0].pRefArray, ZZGI32(args, 1), &e)) {
        RValue_SetReal(result, 0.0);
        Error_Runtime("array_get :: Index [%d,%d] out of range [%d,%d]", e.row, e.column, e.rowCount, e.rowLength);
    }
}

QB_ARRAY_BUILTIN(F_ArrayGet2D) {
    if (argc != 3 || RValue_Kind(&args[0]) != VALUE_ARRAY) {
        RValue_SetUndefined(result);
        return;
    }
    // Outside the array the read leaves the real 0, without a message.
    ArrayIndexErrorRecord e{};
    if (!ReadElement(result, args[0].pRefArray, FlatIndex(ZZGI32(args, 1), ZZGI32(args, 2)), &e)) {
        RValue_SetReal(result, 0.0);
    }
}

enum class Answer { None, NewValue, OldValue };

// The checks of array_set and its 2D forms; false after reporting.
bool CheckedArrayArgument(int argc, RValue* args, bool twoD) {
    const int expected = twoD ? 4 : 3;
    const char* takes = twoD ? "array_set_2d :: takes 4 arguments" : "array_set :: takes 3 arguments";
    if (argc != expected) {
        Error_Runtime("%s", takes);
        return false;
    }
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        Error_Runtime("%s", twoD ? "array_set_2d :: argument 0 is not an array" : "array_set :: argument 0 is not an array");
        return false;
    }
    if (!args[0].pRefArray) {
        Error_Runtime("%s", takes);
        return false;
    }
    return true;
}

// Writes into the shared record. A negative row or column writes nothing.
void WriteElement(RValue* result, RValue* array, int32_t index, const RValue* value, Answer answer) {
    if (answer == Answer::OldValue) {
        if (RValue_Kind(array) != VALUE_ARRAY) {
            RValue_GetIndexed(result, array, index);  // reports the non-array
            return;
        }
        ArrayIndexErrorRecord e{};
        if (!ReadElement(result, array->pRefArray, index, &e)) RValue_SetReal(result, 0.0);
        if (!array->pRefArray) return;
    }
    Array_SetValue(array, value, index);
    ArrayIndexError.error = 0;
    if (answer == Answer::NewValue) RValue_Assign(result, value);
}

template <Answer kAnswer>
QB_ARRAY_BUILTIN(F_ArraySet) {
    if (kAnswer == Answer::OldValue ? argc < 3 : !CheckedArrayArgument(argc, args, false)) return;
    WriteElement(result, &args[0], ZZGI32(args, 1), &args[2], kAnswer);
}

template <Answer kAnswer>
QB_ARRAY_BUILTIN(F_ArraySet2D) {
    if (kAnswer == Answer::OldValue ? argc != 4 : !CheckedArrayArgument(argc, args, true)) return;
    WriteElement(result, &args[0], FlatIndex(ZZGI32(args, 1), ZZGI32(args, 2)), &args[3], kAnswer);
}

#undef QB_ARRAY_BUILTIN

}  // namespace

void Math_RegisterTypeAndArrayBuiltins() {
    static const BuiltinTableEntry kEntries[] = {
        {"is_real", F_IsKind<VALUE_REAL>, 1, false},
        {"is_string", F_IsKind<VALUE_STRING>, 1, false},
        {"is_array", F_IsKind<VALUE_ARRAY>, 1, false},
        {"is_ptr", F_IsKind<VALUE_PTR>, 1, false},
        {"is_vec3", F_IsKind<VALUE_VEC3>, 1, false},
        {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1, false},
        {"is_int32", F_IsKind<VALUE_INT32>, 1, false},
        {"is_vec4", F_IsKind<VALUE_VEC4>, 1, false},
        {"is_matrix", F_IsKind<VALUE_MATRIX>, 1, false},
        {"is_int64", F_IsKind<VALUE_INT64>, 1, false},
        {"is_bool", F_IsKind<VALUE_BOOL>, 1, false},
        {"real", F_Real, 1, false},
        {"int64", F_Int64, 1, false},
        {"ptr", F_Ptr, 1, false},
        {"array_length_1d", F_ArrayLength1D, 1, false},
        {"array_length_2d", F_ArrayLength2D, 2, false},
        {"array_height_2d", F_ArrayHeight2D, 1, false},
        {"array_get", F_ArrayGet, 2, false},
        {"array_set", F_ArraySet<Answer::None>, 3, false},
        {"array_set_pre", F_ArraySet<Answer::NewValue>, 3, false},
        {"array_set_post", F_ArraySet<Answer::OldValue>, 3, false},
        // The 2D forms are registered with one below the arguments they read.
        {"array_get_2D", F_ArrayGet2D, 2, false},
        {"array_set_2D", F_ArraySet2D<Answer::None>, 3, false},
        {"array_set_2D_pre", F_ArraySet2D<Answer::NewValue>, 3, false},
        {"array_set_2D_post", F_ArraySet2D<Answer::OldValue>, 3, false},
    };
    Builtin_AddTable(kEntries);
}
