// The getters through which every builtin reads its arguments: argument n of
// the array converted to the C type the builtin needs. A wrong kind raises the
// getter's runtime error naming the running builtin and the argument (from 1),
// and the getter answers its neutral result.
#pragma once

#include <cstdint>

#include "runner/core/value.h"
#include "runner/core/value_convert.h"

// The integer getters' conversions of a real already in hand (an element of
// an array or map a builtin reads, a sum it forms): 0 for NaN and both
// infinities; otherwise truncated toward zero, a finite value outside the
// range giving the type's lowest value; ZZGU32 keeps the low 32 bits of the
// 64-bit truncation. A builtin that turns a script's real into an integer
// goes through these, never a bare cast.
inline bool Real_IsFinite(double d) { return d - d == 0; }
inline int32_t Real_ArgInt32(double d) { return Real_IsFinite(d) ? Real_TruncInt32(d) : 0; }
inline int64_t Real_ArgInt64(double d) { return Real_IsFinite(d) ? Real_TruncInt64(d) : 0; }
inline uint32_t Real_ArgUInt32(double d) { return static_cast<uint32_t>(static_cast<uint64_t>(Real_ArgInt64(d))); }

// ZZGR reads a real in place, ZZGF and ZZGI32 a finite real in range (what
// nearly every call passes); everything else, errors included, takes the
// full getter.
double ZZGR_Full(RValue* args, int n);
float ZZGF_Full(RValue* args, int n);
int32_t ZZGI32_Full(RValue* args, int n);
// The reals ZZGF and ZZGI32 read in place.
inline bool ZZGF_InPlace(double d) { return d - d == 0; }
inline bool ZZGI32_InPlace(double d) { return d > -2147483649.0 && d < 2147483648.0; }
inline double ZZGR(RValue* args, int n) {
    const RValue* v = &args[n];
    if (__builtin_expect(RValue_Kind(v) == VALUE_REAL, 1)) return v->val;
    return ZZGR_Full(args, n);
}
inline float ZZGF(RValue* args, int n) {
    const RValue* v = &args[n];
    if (RValue_Kind(v) == VALUE_REAL && ZZGF_InPlace(v->val)) return static_cast<float>(v->val);
    return ZZGF_Full(args, n);
}
inline int32_t ZZGI32(RValue* args, int n) {
    const RValue* v = &args[n];
    if (RValue_Kind(v) == VALUE_REAL && ZZGI32_InPlace(v->val)) return static_cast<int32_t>(v->val);
    return ZZGI32_Full(args, n);
}
uint32_t ZZGU32(RValue* args, int n);
int64_t ZZGI64(RValue* args, int n);
bool ZZGB(RValue* args, int n);
// The string record's own text (not a copy); null for an object or a null record.
const char* ZZGS(RValue* args, int n);
// A number, or a pointer kept whole: a pointer-sized integer.
intptr_t ZZGPtrOrInt(RValue* args, int n);
