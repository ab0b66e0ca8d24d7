// The getters through which every builtin reads its arguments: argument n of
// the array converted to the C type the builtin needs. A wrong kind raises the
// getter's runtime error naming the running builtin and the argument (from 1),
// and the getter answers its neutral result.
#pragma once

#include <cstdint>

struct RValue;

double ZZGR(RValue* args, int n);
float ZZGF(RValue* args, int n);
int32_t ZZGI32(RValue* args, int n);
uint32_t ZZGU32(RValue* args, int n);
int64_t ZZGI64(RValue* args, int n);
bool ZZGB(RValue* args, int n);
// The string record's own text (not a copy); null for an object or a null record.
const char* ZZGS(RValue* args, int n);
// A number, or a pointer kept whole: a pointer-sized integer.
intptr_t ZZGPtrOrInt(RValue* args, int n);
