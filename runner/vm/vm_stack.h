// Reading and writing interpreter stack entries. Entries are packed by size
// (4, 8 or 16 bytes), so a value need not be 8-byte aligned: every access
// copies bytes.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"

template <class T>
inline T VM_Load(const uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <class T>
inline void VM_Store(uint8_t* at, const T& v) {
    std::memcpy(at, &v, sizeof v);
}

inline RValue VM_Real(double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

static_assert(VALUE_REAL == 0, "a real's flags and kind are zero bits");

// A real written as one 16-byte store: a later whole-value load of it then
// forwards from the store instead of waiting for two halves to retire.
inline void VM_StoreReal(void* at, double d) {
#if defined(__SSE2__)
    _mm_storeu_si128(static_cast<__m128i*>(at), _mm_castpd_si128(_mm_set_sd(d)));
#else
    const RValue v = VM_Real(d);
    std::memcpy(at, &v, sizeof v);
#endif
}

// A whole value held in one register, so that moving it between the stack
// and elsewhere stays one 16-byte load and one 16-byte store (a later
// whole-value load then forwards from the store).
#if defined(__SSE2__)
using VMValueBits = __m128i;
inline VMValueBits VM_LoadBits(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
inline void VM_StoreBits(void* at, VMValueBits v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); }
inline VMValueBits VM_RealBits(double d) { return _mm_castpd_si128(_mm_set_sd(d)); }
#else
using VMValueBits = RValue;
inline VMValueBits VM_LoadBits(const void* at) {
    RValue v;
    std::memcpy(static_cast<void*>(&v), at, sizeof v);
    return v;
}
inline void VM_StoreBits(void* at, VMValueBits v) { std::memcpy(at, static_cast<const void*>(&v), sizeof v); }
inline VMValueBits VM_RealBits(double d) { return VM_Real(d); }
#endif

inline RValue VM_Unset() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

// A double truncated toward zero; out of range or NaN gives the most negative integer.
inline int32_t VM_Trunc32(double x) {
#if defined(__SSE2__)
    // One 64-bit truncation (NaN and the far range give the most negative
    // 64-bit integer), then the 32-bit range.
    const int64_t v = _mm_cvttsd_si64(_mm_set_sd(x));
    return v == int64_t(int32_t(v)) ? int32_t(v) : INT32_MIN;
#else
    return x > -2147483649.0 && x < 2147483648.0 ? int32_t(x) : INT32_MIN;
#endif
}
inline int64_t VM_Trunc64(double x) {
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0 ? int64_t(x) : INT64_MIN;
}

// Releases what the value entry at `at` holds.
inline void VM_FreeValueAt(uint8_t* at) {
    RValue v = VM_Load<RValue>(at);
    RValue_Free(&v);
}

// Releases the argc values of a call's arguments at `at`.
inline void VM_FreeArguments(uint8_t* at, int argc) {
    for (int i = 0; i < argc; ++i) VM_FreeValueAt(at + 16 * i);
}

// Takes the entry of a type off the stack as a whole value (plain numbers,
// Long too, as real; Bool as bool; String with its reference); answers the
// stack pointer past it.
uint8_t* VM_EntryToValue(RValue* out, uint32_t type, uint8_t* sp);
// The same, but a Long stays a 64-bit integer value: a value stored in a
// variable or returned keeps all its bits.
inline uint8_t* VM_EntryToWholeValue(RValue* out, uint32_t type, uint8_t* sp) {
    if (type != VM_LONG) return VM_EntryToValue(out, type, sp);
    out->v64 = VM_Load<int64_t>(sp);
    out->flags = 0;
    out->kind = VALUE_INT64;
    return sp + 8;
}
// Releases and takes off the entry of a type.
uint8_t* VM_DropEntry(uint32_t type, uint8_t* sp);
