/*
 * Converts one script argument to the C type a builtin asks for by switching on the kind of the
 * value. ZZGR, ZZGF and ZZGI32 settle ordinary reals inline and come here through their _Full
 * forms, while the other getters start here. For ZZGR, ZZGI32, ZZGU32 and ZZGI64 a string or
 * object first becomes a number in ViaNumber, which then runs the same getter on the result. A
 * kind that no case accepts reports a runtime error, and the return after it supplies the value
 * used if that call comes back.
 */
#include "runner/core/argument_getters.h"

#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/js_number.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"

namespace {

// NaN and both infinities: every exponent bit set.
bool IsNonFinite(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The index n counts from 0 but scripts count arguments from 1, hence n + 1; getter is the name
// shown in the message.
void KindError(const char* getter, RValue* args, int n) {
    Error_Runtime("%s argument %d incorrect type (%d) expecting a Number (%s)", Function_RunningName(), n + 1,
                  static_cast<int>(RValue_Kind(&args[n])), getter);
}

// A string or object read as a numeric literal, then read again by the same getter.
template <typename T>
bool ViaNumber(RValue* args, int n, T (*getter)(RValue*, int), T* out) {
    RValue number;
    number.kind = VALUE_UNDEFINED;
    number.flags = 0;
    number.v64 = 0;
    // A result that is still a string or object is refused, because the getter would send it
    // straight back here and recurse without end. On false, *out stays unset and the caller falls
    // through to its own kind error.
    if (F_JS_ToNumber(&number, &args[n]) != 0 || RValue_Kind(&number) == VALUE_STRING ||
        RValue_Kind(&number) == VALUE_OBJECT) {
        RValue_Free(&number);
        return false;
    }
    *out = getter(&number, 0);
    // The getter returns a plain number, so the temporary can be released once it has been read.
    RValue_Free(&number);
    return true;
}

}  // namespace

double ZZGR_Full(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return v->val;
        case VALUE_INT32:
            return static_cast<double>(v->v32);
        case VALUE_INT64:
            // An int64 beyond 2^53 in magnitude may be rounded, as a double cannot hold each such
            // integer.
            return static_cast<double>(v->v64);
        case VALUE_STRING:
        case VALUE_OBJECT: {
            double d;
            if (ViaNumber<double>(args, n, ZZGR, &d)) return d;
            break;
        }
        default:
            break;
    }
    KindError("ZZGR", args, n);
    return 0.0;
}

// Unlike ZZGR, this does not parse strings or objects: they end in the kind error.
float ZZGF_Full(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // ZZGF has already answered finite reals, so a real arriving from it is NaN or an
            // infinity and gives 0.
            return IsNonFinite(v->val) ? 0.0f : static_cast<float>(v->val);
        case VALUE_INT32:
            return static_cast<float>(v->v32);
        case VALUE_INT64:
            return static_cast<float>(v->v64);
        default:
            break;
    }
    KindError("ZZGF", args, n);
    return 0.0f;
}

int32_t ZZGI32_Full(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return Real_ArgInt32(v->val);
        case VALUE_INT32:
        case VALUE_INT64:
            // Both integer kinds are read through the low 32 bits of v64, so a large int64 wraps
            // instead of saturating: 4294967301 gives 5.
            return static_cast<int32_t>(static_cast<uint32_t>(v->v64 & 0xFFFFFFFF));
        case VALUE_STRING:
        case VALUE_OBJECT: {
            int32_t i;
            if (ViaNumber<int32_t>(args, n, ZZGI32, &i)) return i;
            break;
        }
        default:
            break;
    }
    KindError("ZZGI32", args, n);
    return 0;
}

uint32_t ZZGU32(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            // Goes through a 64-bit truncation, so -1.0 gives 4294967295 and 5000000000.0 gives
            // 705032704.
            return Real_ArgUInt32(v->val);
        case VALUE_INT32:
        case VALUE_INT64:
            return static_cast<uint32_t>(v->v64 & 0xFFFFFFFF);
        case VALUE_STRING:
        case VALUE_OBJECT: {
            uint32_t u;
            if (ViaNumber<uint32_t>(args, n, ZZGU32, &u)) return u;
            break;
        }
        default:
            break;
    }
    KindError("ZZGU32", args, n);
    return 0;
}

int64_t ZZGI64(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return Real_ArgInt64(v->val);
        case VALUE_INT32:
            return v->v32;
        case VALUE_INT64:
            return v->v64;
        case VALUE_STRING:
        case VALUE_OBJECT: {
            int64_t i;
            if (ViaNumber<int64_t>(args, n, ZZGI64, &i)) return i;
            break;
        }
        default:
            break;
    }
    Error_Runtime("%s argument %d incorrect type expecting a Number", Function_RunningName(), n + 1);
    return 0;
}

bool ZZGB(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
            // The threshold is strict: 0.5, negative reals and NaN are false, 0.6 is true.
            return v->val > 0.5;
        case VALUE_BOOL:
            return v->val != 0.0;  // NaN counts as true
        case VALUE_INT32:
            // Negative integers are false too, unlike C truthiness.
            return v->v32 > 0;
        case VALUE_INT64:
            return v->v64 > 0;
        default:
            break;
    }
    KindError("ZZGB", args, n);
    return false;
}

const char* ZZGS(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_STRING:
            return v->pRefString ? v->pRefString->m_thing : nullptr;
        case VALUE_OBJECT:
            // An object gives null without raising an error, so callers must handle null even when
            // nothing was reported.
            return nullptr;
        default:
            break;
    }
    Error_Runtime("%s argument %d incorrect type (%d) expecting a String (ZZGS)", Function_RunningName(), n + 1,
                  static_cast<int>(RValue_Kind(v)));
    return nullptr;
}

intptr_t ZZGPtrOrInt(RValue* args, int n) {
    RValue* v = &args[n];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
            // A real is narrowed to 32 bits even though the result is pointer-sized; only pointers
            // and int64 values can carry more.
            return Real_TruncInt32(v->val);
        case VALUE_PTR:
            return reinterpret_cast<intptr_t>(v->ptr);  // the whole pointer, never its low half
        case VALUE_INT32:
            return v->v32;
        case VALUE_INT64:
            return static_cast<intptr_t>(v->v64);
        default:
            break;
    }
    Error_Runtime("%s argument %d incorrect type (%d) expecting a Number or Pointer", Function_RunningName(), n + 1,
                  static_cast<int>(RValue_Kind(v)));
    // The fallback here is -1 rather than 0, and a genuine argument of -1 returns the same value.
    // Bools, strings and objects all end here.
    return -1;
}
