#include "runner/core/array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"

ArrayIndexErrorRecord ArrayIndexError = {};

namespace {

inline void SplitIndex(int32_t index, int32_t& row, int32_t& column) {
    row = index / ARRAY_ROW_STRIDE;
    column = index % ARRAY_ROW_STRIDE;
}

void FillIndexError(const RefCountedArray* a, int32_t row, int32_t column) {
    ArrayIndexError.error = 1;
    ArrayIndexError.row = row;
    ArrayIndexError.column = column;
    ArrayIndexError.rowCount = a ? a->rowCount : 0;
    ArrayIndexError.rowLength = (a && row >= 0 && row < a->rowCount) ? a->rows[row].length : -1;
}

void* GrowBlock(void* block, size_t itemSize, int32_t have, int32_t need) {
    if (block && static_cast<size_t>(need) <= Array_Room(have)) return block;
    // Callers set every item they take into use, so new room is not cleared.
    return MemoryManager::Realloc(block, itemSize * Array_Room(need), __FILE__, __LINE__, false);
}

// The room growing the array to hold (row, column) takes, as GrowBlock
// sizes it.
uint64_t GrowthBytes(const RefCountedArray* a, int32_t row, int32_t column) {
    const auto room = [](int32_t n) -> uint64_t { return n > 0 ? Array_Room(n) : 0; };
    uint64_t bytes = 0;
    if (row >= a->rowCount) bytes += (room(row + 1) - room(a->rowCount)) * sizeof(RefCountedArrayRow);
    const int32_t length = row < a->rowCount ? a->rows[row].length : 0;
    if (column >= length) bytes += (room(column + 1) - room(length)) * sizeof(RValue);
    return bytes;
}

}  // namespace

void Array_GrowRows(RefCountedArray* a, int32_t rowCount) {
    if (rowCount <= a->rowCount) return;
    a->rows = static_cast<RefCountedArrayRow*>(GrowBlock(a->rows, sizeof(RefCountedArrayRow), a->rowCount, rowCount));
    for (int32_t r = a->rowCount; r < rowCount; ++r) a->rows[r] = {0, 0, nullptr};
    a->rowCount = rowCount;
}

namespace {

void GrowRowUnmarked(RefCountedArray* a, int32_t rowIndex, int32_t length) {
    RefCountedArrayRow& row = a->rows[rowIndex];
    if (length <= row.length) return;
    RValue* old = row.elements;
    RValue* block = static_cast<RValue*>(GrowBlock(old, sizeof(RValue), row.length, length));
    if (old && block != old && row.mayHoldRefs) {
        // Owner marks are addresses of values: follow the elements that moved.
        const uintptr_t from = reinterpret_cast<uintptr_t>(old);
        for (int32_t i = 0; i < row.length; ++i) {
            RValue& e = block[i];
            if (RValue_Kind(&e) == VALUE_ARRAY && e.pRefArray &&
                reinterpret_cast<uintptr_t>(e.pRefArray->owner) == from + sizeof(RValue) * i) {
                e.pRefArray->owner = &e;
            }
        }
    }
    for (int32_t i = row.length; i < length; ++i) {
        block[i].val = 0.0;
        block[i].flags = 0;
        block[i].kind = VALUE_REAL;
    }
    row.elements = block;
    row.length = length;
}

}  // namespace

void Array_GrowRow(RefCountedArray* a, int32_t rowIndex, int32_t length) {
    GrowRowUnmarked(a, rowIndex, length);
    a->rows[rowIndex].mayHoldRefs = 1;
}

ArrayLifeHooks g_ArrayLifeHooks;

namespace {

RefCountedArray* NewArray(RValue* owner) {
    auto* a = static_cast<RefCountedArray*>(QB_ALLOC(sizeof(RefCountedArray), true));
    a->refCount = 1;
    a->owner = owner;
    if (g_ArrayLifeHooks.made) g_ArrayLifeHooks.made(a);
    return a;
}

// The value drops its share of an array it may not write and takes a private copy.
void TakePrivateCopy(RValue* value) {
    RefCountedArray* copy = Array_Clone(value->pRefArray, value);
    RValue_Free(value);
    value->pRefArray = copy;
}

// A raw copy that holds its own reference but takes no ownership.
inline void HoldCopy(RValue* dest, const RValue* src) {
    *dest = *src;
    if (RValue_Kind(src) == VALUE_STRING && src->pRefString) ++src->pRefString->m_refCount;
    if (RValue_Kind(src) == VALUE_ARRAY && src->pRefArray) ++src->pRefArray->refCount;
}

// Drops what HoldCopy took: a reference only. An owning pointer stays with
// the value it was copied from (or the element it went to).
inline void DropHeld(RValue* held) {
    if (RValue_Kind(held) == VALUE_PTR) return;
    RValue_Free(held);
}

}  // namespace

RefCountedArray* Code_AllocArray(RValue* owner) { return NewArray(owner); }

RefCountedArray* Array_Clone(const RefCountedArray* array, RValue* owner) {
    if (!array) return nullptr;
    RefCountedArray* a = NewArray(owner);
    if (array->rowCount > 0) {
        a->rows = static_cast<RefCountedArrayRow*>(QB_ALLOC(sizeof(RefCountedArrayRow) * Array_Room(array->rowCount), true));
        a->rowCount = array->rowCount;
        for (int32_t r = 0; r < array->rowCount; ++r) {
            const RefCountedArrayRow& src = array->rows[r];
            RefCountedArrayRow& dst = a->rows[r];
            dst.length = src.length;
            if (src.length <= 0) continue;
            dst.elements = static_cast<RValue*>(QB_ALLOC(sizeof(RValue) * Array_Room(src.length), false));
            bool refs = false;
            for (int32_t i = 0; i < src.length; ++i) {
                dst.elements[i].kind = VALUE_UNDEFINED;
                dst.elements[i].flags = 0;
                dst.elements[i].v64 = 0;
                RValue_Assign(&dst.elements[i], &src.elements[i]);
                refs = refs || RValue_HoldsRef(&dst.elements[i]);
            }
            // The copy's mark is exact: a row that no longer holds references sheds it.
            dst.mayHoldRefs = refs;
        }
    }
    return a;
}

namespace {

// An array being released and the element its release has reached.
struct ReleaseFrame {
    RefCountedArray* array;
    int32_t row;
    int32_t element;
};

// Releases the array's elements from the frame's place on. Returns an
// element's array whose last reference went, to be released before the
// rest, or null once every element is done.
RefCountedArray* ReleaseElements(ReleaseFrame& f) {
    for (; f.row < f.array->rowCount; ++f.row, f.element = 0) {
        RefCountedArrayRow& row = f.array->rows[f.row];
        // Plain elements go with their block; only references are released.
        while (row.mayHoldRefs && f.element < row.length) {
            RValue& e = row.elements[f.element++];
            if (!RValue_HoldsRef(&e)) continue;
            RefCountedArray* inner = RValue_Kind(&e) == VALUE_ARRAY ? e.pRefArray : nullptr;
            if (inner) {
                if (inner->owner == &e) inner->owner = nullptr;
                --inner->refCount;
            } else {
                RValue_Free(&e);
            }
            e.kind = VALUE_UNDEFINED;
            e.flags = 0;
            e.v64 = 0;
            if (inner && inner->refCount <= 0) return inner;
        }
        MemoryManager::Free(row.elements);
    }
    return nullptr;
}

}  // namespace

// Nested arrays are released through a stack of frames rather than by
// recursion, so that a chain of any depth cannot exhaust the machine stack;
// an inner array is still released at the point its element is reached.
void RefCountedArray_Destroy(RefCountedArray* a) {
    std::vector<ReleaseFrame> outer;
    ReleaseFrame f{a, 0, 0};
    for (;;) {
        if (RefCountedArray* inner = ReleaseElements(f)) {
            outer.push_back(f);
            f = {inner, 0, 0};
            continue;
        }
        if (g_ArrayLifeHooks.freed) g_ArrayLifeHooks.freed(f.array);
        MemoryManager::Free(f.array->rows);
        MemoryManager::Free(f.array);
        if (outer.empty()) return;
        f = outer.back();
        outer.pop_back();
    }
}

bool RValue_GetIndexed(RValue* dest, RValue* variable, int32_t index) {
    if (RValue_Kind(variable) != VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE) Error_Runtime("trying to index a variable which is not an array");
        RValue_Assign(dest, variable);
        return true;
    }
    RefCountedArray* a = variable->pRefArray;
    if (a && !a->owner) a->owner = variable;
    if (index == ARRAY_INDEX_NONE) {
        RValue_Assign(dest, variable);
        return true;
    }
    int32_t row, column;
    SplitIndex(index, row, column);
    if (a && row >= 0 && row < a->rowCount && column >= 0 && column < a->rows[row].length) {
        RValue_Assign(dest, &a->rows[row].elements[column]);
        return true;
    }
    FillIndexError(a, row, column);
    RValue_SetReal(dest, 0.0);
    return false;
}

void RValue_SetIndexed(RValue* variable, const RValue* value, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if (RValue_Kind(value) == VALUE_ARRAY && value->pRefArray && !value->pRefArray->owner) {
            value->pRefArray->owner = const_cast<RValue*>(value);
        }
        RValue_Assign(variable, value);
        return;
    }
    if (RValue_Kind(variable) != VALUE_ARRAY) {
        // The value may live in what the variable releases.
        RValue held;
        HoldCopy(&held, value);
        if (RValue_HoldsRef(variable)) RValue_Free(variable);
        variable->kind = VALUE_ARRAY;
        variable->flags = 0;
        variable->v64 = 0;
        variable->pRefArray = NewArray(variable);
        Array_SetValue(variable, &held, index);
        DropHeld(&held);
        return;
    }
    RefCountedArray* a = variable->pRefArray;
    if (!a) {
        variable->pRefArray = NewArray(variable);
    } else if (a->owner != variable && a->refCount != 1) {
        TakePrivateCopy(variable);
    }
    if (!variable->pRefArray->owner) variable->pRefArray->owner = variable;
    Array_SetValue(variable, value, index);
}

void Array_SetValue(RValue* arrayValue, const RValue* value, int32_t index) {
    RefCountedArray* a = arrayValue->pRefArray;
    if (!a) return;
    int32_t row, column;
    SplitIndex(index, row, column);
    if (row < 0 || column < 0) {
        // The row table grows as for any write before the column is refused.
        if (row >= 0) Array_GrowRows(a, row + 1);
        FillIndexError(a, row, column);
        return;
    }
    // Growth may move the row the value lives in; hold a copy while it does.
    RValue held;
    HoldCopy(&held, value);
    RValue* e = Array_ElementInPlace(a, index);
    if (!e) {
        // A write far past the end, under a memory budget it passes, writes nothing.
        if (!MemoryBudget::Allow(GrowthBytes(a, row, column))) {
            DropHeld(&held);
            return;
        }
        // Only growth allocates and needs the context.
        MemoryManager::PushContext("Array Set Value");
        Array_GrowRows(a, row + 1);
        GrowRowUnmarked(a, row, column + 1);
        MemoryManager::PopContext();
        e = &a->rows[row].elements[column];
    }
    if (RValue_HoldsRef(&held)) a->rows[row].mayHoldRefs = 1;
    RValue_SetUndefined(e);
    RValue_Assign(e, &held);
    DropHeld(&held);
}

RValue* Array_GetElementForWrite(RValue* value, int32_t index) {
    int32_t row, column;
    SplitIndex(index, row, column);
    if (RValue_Kind(value) == VALUE_ARRAY && value->pRefArray) {
        RefCountedArray* a = value->pRefArray;
        if (a->owner != value && a->refCount != 1) TakePrivateCopy(value);
    } else {
        if (RValue_HoldsRef(value)) RValue_Free(value);
        value->kind = VALUE_ARRAY;
        value->flags = 0;
        value->v64 = 0;
        value->pRefArray = NewArray(value);
    }
    RefCountedArray* a = value->pRefArray;
    if (row < 0 || column < 0) return nullptr;
    Array_GrowRows(a, row + 1);
    Array_GrowRow(a, row, column + 1);
    return &a->rows[row].elements[column];
}

RValue* RValue_GetArrayElement(RValue* arrayValue, int32_t index) {
    // Handed back after a reported error when the run goes on.
    static RValue scratch;
    scratch.kind = VALUE_REAL;
    scratch.flags = 0;
    scratch.val = 0.0;
    if (RValue_Kind(arrayValue) != VALUE_ARRAY || !arrayValue->pRefArray) {
        Error_Runtime("trying to index variable that is not an array");
        return &scratch;
    }
    RefCountedArray* a = arrayValue->pRefArray;
    int32_t row, column;
    SplitIndex(index, row, column);
    if (!a->owner) a->owner = arrayValue;
    if (row < 0 || row >= a->rowCount) {
        Error_Runtime("first index out of bounds request %d maximum size is %d", row, a->rowCount);
        return &scratch;
    }
    if (column < 0 || column >= a->rows[row].length) {
        Error_Runtime("second index out of bounds request %d,%d maximum size is %d", row, column, a->rows[row].length);
        return &scratch;
    }
    a->rows[row].mayHoldRefs = 1;
    return &a->rows[row].elements[column];
}
