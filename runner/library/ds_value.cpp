/*
 * Compares, hashes, copies and releases the values that data structures hold. Value_Compare
 * chooses its rule by the pair of kinds and works with the epsilon its caller passes; it does not
 * read g_DsPrecision itself. DS_CopyBlock and DS_ReleaseBlock handle whole blocks of slots.
 * DS_Releases empties a slot, lets the caller change the structure, and puts off each release that
 * may run code until its destructor.
 */
#include "runner/library/ds_value.h"

#include <cmath>
#include <cstring>

#include "runner/core/crc32.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/vm/work_poll.h"

double g_DsPrecision = 1e-08;

namespace {

bool IsRealOrBool(uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; }
bool IsInteger(uint32_t k) { return k == VALUE_INT32 || k == VALUE_INT64; }

template <typename T>
int32_t Exact(T a, T b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}

// The bound itself counts as equal. A NaN difference fails both tests and gives 1.
int32_t WithinEpsilon(double d, double epsilon) {
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

int64_t Integer(const RValue* v) { return RValue_Kind(v) == VALUE_INT32 ? v->v32 : v->v64; }

int32_t CompareText(const RValue* a, const RValue* b) {
    // A null record on either side gives 1, even when both are null, so this differs from a record
    // without text.
    if (!a->pRefString || !b->pRefString) return 1;
    // A record without text reads as the empty text.
    const char* ta = a->pRefString->m_thing ? a->pRefString->m_thing : "";
    const char* tb = b->pRefString->m_thing ? b->pRefString->m_thing : "";
    const int c = std::strcmp(ta, tb);  // strcmp compares as unsigned bytes
    return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

}  // namespace

int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon) {
    const uint32_t ka = RValue_Kind(a);
    const uint32_t kb = RValue_Kind(b);
    if (IsRealOrBool(ka) && IsRealOrBool(kb)) return WithinEpsilon(a->val - b->val, epsilon);
    // Both sides are narrowed to float before subtracting, so the int32 16777217 equals the real
    // 16777216, a difference a double would have kept.
    if (ka == VALUE_REAL && kb == VALUE_INT32) {
        const float d = static_cast<float>(a->val) - static_cast<float>(b->v32);
        return WithinEpsilon(static_cast<double>(d), epsilon);
    }
    if (ka == VALUE_INT32 && kb == VALUE_REAL) {
        const float d = static_cast<float>(a->v32) - static_cast<float>(b->val);
        return WithinEpsilon(static_cast<double>(d), epsilon);
    }
    // From here on epsilon plays no part: the real is turned into an integer and compared exactly.
    if (IsRealOrBool(ka) && kb == VALUE_INT64) return Exact(Real_TruncInt64(a->val), b->v64);
    if (ka == VALUE_INT64 && IsRealOrBool(kb)) return Exact(a->v64, Real_TruncInt64(b->val));
    if (ka == VALUE_INT32 && kb == VALUE_BOOL) return Exact(a->v32, Real_TruncInt32(b->val));
    if (ka == VALUE_BOOL && kb == VALUE_INT32) return Exact(Real_TruncInt32(a->val), b->v32);
    if (IsInteger(ka) && IsInteger(kb)) return Exact(Integer(a), Integer(b));
    if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareText(a, b);
    if (ka == VALUE_PTR && kb == VALUE_PTR) {
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a->ptr);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b->ptr);
        // Pointers order from high to low address: 0x10 against 0x20 gives 1.
        return pa == pb ? 0 : (pa < pb ? 1 : -1);
    }
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    // Pairs without a rule above are never equal. A string against undefined gives 1 either way
    // round.
    return ka == VALUE_REAL ? -1 : 1;
}

uint32_t Value_HashOther(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_UNSET:
        case VALUE_UNDEFINED: return 0;
        case VALUE_STRING: return CRC32_String(nullptr);  // a null record
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_VEC3:
        case VALUE_OBJECT:
        case VALUE_VEC4:
        case VALUE_MATRIX:
        // Hashes the eight bytes of the slot as they stand; the contents of an array or object are
        // not visited.
        case VALUE_ACCESSOR: return CRC32_Bytes(&value->v64, sizeof value->v64);
        default: break;
    }
    // Other numbers hash through their double, so an int32 5 and a real 5 get the same hash.
    const double d = RValue_ToReal(const_cast<RValue*>(value));
    return CRC32_Bytes(&d, sizeof d);
}

// A negative epsilon would make even a difference of 0 unequal, hence the absolute value.
void DS_SetPrecision(double precision) { g_DsPrecision = std::fabs(precision); }

bool DS_CopyBlock(const RValue* source, int32_t capacity, VM_WorkPoll& poll, RValue** block) {
    if (capacity <= 0) {
        *block = nullptr;
        return true;
    }
    if (!MemoryBudget::AllowItems(uint64_t(capacity), sizeof(RValue))) return false;
    // Zeroed slots read as the real 0, which a copy replaces releasing nothing.
    auto* copied = static_cast<RValue*>(QB_ALLOC(size_t(capacity) * sizeof(RValue), true));
    for (int32_t i = 0; i < capacity; ++i) {
        if (poll.Stop()) {
            // Slots before i hold copies. A stop at i = 3 releases slots 0 to 2 and frees the
            // block, and *block is not written.
            DS_ReleaseBlock(copied, i);
            return false;
        }
        DS_CopyValue(&copied[i], &source[i]);
    }
    *block = copied;
    return true;
}

void DS_ReleaseBlock(RValue* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) RValue_Free(&values[i]);
    QB_FREE(values);
}

DS_Releases::~DS_Releases() {
    for (RValue& v : m_later) RValue_Free(&v);
}

RValue DS_Releases::Empty(RValue* slot) {
    const RValue held = *slot;
    // The slot is made undefined before the release, so code run by the release cannot reach the
    // old value through it.
    slot->kind = VALUE_UNDEFINED;
    slot->flags = 0;
    slot->v64 = 0;
    return held;
}

void DS_Releases::Let(RValue held, const RValue* slot) {
    if (!DS_ReleaseRunsCode(&held)) {
        RValue_Free(&held);
        return;
    }
    // The slot holds it no more: the array may not be written in place through it.
    if (RValue_Kind(&held) == VALUE_ARRAY && held.pRefArray && held.pRefArray->owner == slot) {
        held.pRefArray->owner = nullptr;
    }
    m_later.push_back(held);
}

// Empty runs first, as an argument; Let then needs slot merely as an address to compare with the
// array's owner.
void DS_Releases::Take(RValue* slot) { Let(Empty(slot), slot); }

void DS_Releases::Write(RValue* slot, const RValue* source) {
    // Without this test the slot would be emptied and then copied from itself, losing the value.
    if (slot == source) return;
    // Copied before the old value goes: the source may lie inside it.
    const RValue held = Empty(slot);
    DS_CopyValue(slot, source);
    Let(held, slot);
}
