// Script arrays: two-dimensional, grown on write, shared by reference count
// with copy-on-write.
//
// Invariant: only the array's owner value, or the sole holder (count 1),
// writes an array in place; any other holder clones it (one level deep)
// before its first write. Row i has rows[i].length elements, every element
// initialised (new ones are the real 0), and a row of length 0 has no block.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "runner/core/value.h"

// One signed 32-bit index: row = index / 32000, column = index % 32000
// (truncating toward zero); this value means the whole variable.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
constexpr int32_t ARRAY_ROW_STRIDE = 32000;

// The last failed element access; callers report it and clear `error`.
struct ArrayIndexErrorRecord {
    uint8_t error;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayIndexErrorRecord ArrayIndexError;

// Who watches arrays come and go (the remote debugger's handle table, which
// must not name a freed array); both null unless one is installed.
struct ArrayLifeHooks {
    void (*made)(RefCountedArray* array) = nullptr;
    void (*freed)(RefCountedArray* array) = nullptr;
};
extern ArrayLifeHooks g_ArrayLifeHooks;

RefCountedArray* Code_AllocArray(RValue* owner);
RefCountedArray* Array_Clone(const RefCountedArray* array, RValue* owner);

bool RValue_GetIndexed(RValue* dest, RValue* variable, int32_t index);
void RValue_SetIndexed(RValue* variable, const RValue* value, int32_t index);
void Array_SetValue(RValue* arrayValue, const RValue* value, int32_t index);
RValue* Array_GetElementForWrite(RValue* value, int32_t index);
// Growth to cover a row count or a row length (never shrinks): new rows are
// empty, new elements the real 0. Array_GrowRow marks the row as one that may
// hold references, since its callers write the elements directly.
void Array_GrowRows(RefCountedArray* array, int32_t rowCount);
void Array_GrowRow(RefCountedArray* array, int32_t row, int32_t length);
// An array whose rows a reader of nested arrays is reading from a stream,
// kept on the reader's own work list rather than the native stack: its row
// count, the row being read (-1 before the first), that row's length and its
// next element.
struct ArrayReadFrame {
    RefCountedArray* array;
    int32_t rows;
    int32_t row;
    int32_t length;
    int32_t index;
};
// Row tables and element blocks hold room for this many items, so that
// writing an array element by element stays linear without asking the
// allocator for a block's size. Lengths stay exact.
inline size_t Array_Room(int32_t length) { return std::bit_ceil(static_cast<size_t>(length)); }
// The element a write of `index` may take without allocating: an existing
// one, or the next one of a row whose block has room (made the real 0);
// null when the write needs the full path. Ownership is the caller's check,
// and so is the row's mark: the caller writes a plain value or marks the row.
inline RValue* Array_ElementInPlace(RefCountedArray* a, int32_t index) {
    if (index < 0) return nullptr;
    const int32_t row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    if (row >= a->rowCount) return nullptr;
    RefCountedArrayRow& r = a->rows[row];
    if (column < r.length) return &r.elements[column];
    if (column != r.length || !r.elements || static_cast<size_t>(column) >= Array_Room(r.length)) return nullptr;
    RValue* e = &r.elements[column];
    e->val = 0.0;
    e->flags = 0;
    e->kind = VALUE_REAL;
    r.length = column + 1;
    return e;
}
// Bounds-checked reference for compiled code: a runtime error instead of
// growth. The row is marked, as the caller may write a reference through it.
RValue* RValue_GetArrayElement(RValue* arrayValue, int32_t index);
