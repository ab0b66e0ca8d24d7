// The rules every data structure applies to the values it holds: equality and
// order within an epsilon, the hash of a map key, the process-wide precision,
// and the marks by which a stored real names a nested list or map.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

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

// A copy stored into a container: target is released first. Only for a
// target whose release runs no code (see DS_Releases) or that lies outside
// every structure.
inline void DS_CopyValue(RValue* target, const RValue* source) { RValue_Assign(target, source); }

// True when letting the value go may run code: an owning pointer's object is
// deleted, and an array's elements may hold one. Texts and numbers run none.
inline bool DS_ReleaseRunsCode(const RValue* v) {
    const uint32_t k = RValue_Kind(v);
    return k == VALUE_ARRAY || (k == VALUE_PTR && (v->flags & RVALUE_FLAG_OWNS) && v->ptr);
}

// Moves the value from one slot to another, which holds nothing that needs
// releasing; the first reads undefined after. An array owned through the
// first is owned through the second.
inline void DS_MoveValue(RValue* to, RValue* from) {
    *to = *from;
    if (RValue_Kind(to) == VALUE_ARRAY && to->pRefArray && to->pRefArray->owner == from) to->pRefArray->owner = to;
    from->kind = VALUE_UNDEFINED;
    from->flags = 0;
    from->v64 = 0;
}

// The values a write to a structure lets go of. Declared before the write,
// it releases them when it goes out of scope, after every change: a release
// that runs code may write to the same structure, which must be whole by
// then (the order a map's delete keeps). Values whose release runs no code
// go at once.
class DS_Releases {
public:
    DS_Releases() = default;
    ~DS_Releases();
    DS_Releases(const DS_Releases&) = delete;
    DS_Releases& operator=(const DS_Releases&) = delete;

    // Stores a copy of source in the slot (nothing when source is the slot).
    void Write(RValue* slot, const RValue* source);
    // Empties the slot, which reads undefined after.
    void Take(RValue* slot);

private:
    static RValue Empty(RValue* slot);
    void Let(RValue held, const RValue* slot);
    std::vector<RValue> m_later;
};
class VM_WorkPoll;

// A new block of copies of the first `capacity` slots of source, for a copy
// that may stop part way (a watch's deadline, read through poll) and must
// then leave its structure as it was: false, with nothing made, when the
// memory budget refuses it or the work stops. A capacity of 0 gives null.
bool DS_CopyBlock(const RValue* source, int32_t capacity, VM_WorkPoll& poll, RValue** block);
// Releases n slots of a block no structure holds any more, then frees it: a
// release may write to the structure that held it, or destroy it.
void DS_ReleaseBlock(RValue* values, int32_t n);

// Releases what the value owns; the value then reads undefined.
inline void DS_ReleaseValue(RValue* v) {
    RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}
