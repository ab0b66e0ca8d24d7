// The getters through which every builtin reads its arguments: argument n of
// the array converted to the C type the builtin needs. A wrong kind raises the
// getter's runtime error naming the running builtin and the argument (from 1),
// and the getter answers its neutral result.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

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
