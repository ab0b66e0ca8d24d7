// The rules every data structure applies to the values it holds: equality and
// order within an epsilon, the hash of a map key, the process-wide precision,
// and the marks by which a stored real names a nested list or map.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "runner/core/value.h"

// Kind-word bits a stored real carries when it names a nested structure.
constexpr uint32_t kDsMarkList = 0x40000000u;
constexpr uint32_t kDsMarkMap = 0x80000000u;

// -1 when a orders before b, 0 when equal within epsilon, 1 after. Only the
// low 24 bits of the kind words count, so marks never matter.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon);
// A string's hash is its record's, worked out once; other kinds' in Value_HashOther.
uint32_t Value_HashOther(const RValue* value);
inline uint32_t Value_Hash(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING && value->pRefString) return value->pRefString->TextHash();
    return Value_HashOther(value);
}

// The precision every container comparison uses (1e-8 at start).
extern double g_DsPrecision;
inline double DS_Precision() { return g_DsPrecision; }
void DS_SetPrecision(double precision);

// A stored real with either mark set (the low 16 bits of its kind are 0).
inline bool DS_IsNestedReference(const RValue* v) {
    return (v->kind & 0xFFFFu) == 0 && (v->kind & (kDsMarkList | kDsMarkMap)) != 0;
}

// The capacity an array of a structure grows to when it must hold `needed`
// slots: needed and an eighth of the capacity it had, at least 16 more. Small
// arrays grow by 16 as a fixed step would have them; large ones by a share,
// so that n slots added one by one cost a number of growths that grows with
// log n, not n. Capped at the largest 32-bit count unless needed + 16 passes
// it already (the caller then reports the memory it cannot have).
inline int64_t DS_GrownCapacity(int64_t needed, int32_t capacity) {
    const int64_t grown = needed + std::max<int64_t>(capacity / 8, 16);
    return std::min<int64_t>(grown, std::max<int64_t>(needed + 16, INT32_MAX));
}

// A copy stored into a container: target is released first.
inline void DS_CopyValue(RValue* target, const RValue* source) { RValue_Assign(target, source); }
// Releases what the value owns; the value then reads undefined.
inline void DS_ReleaseValue(RValue* v) {
    RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}
