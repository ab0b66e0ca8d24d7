// Conversions of script values: ToBoolean, ToObject, [[DefaultValue]],
// ToPrimitive, ToString, ToInteger, ToInt32 and ToUint32, and the two
// comparisons that convert their operands.
#include <cmath>
#include <cstdint>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/js_number.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/interpreter.h"

// Works without calling script code: an object is true whatever it wraps, even a Boolean object
// made from false. A kind with no case here, such as an unset value or a pointer, is reported as a
// runtime error and counts as false.
bool JS_ToBoolean(const RValue* v) {
    switch (JS_Kind(v)) {
        // NaN compares unequal to 0, so it needs its own test; negative zero equals 0 and is false
        // already.
        case VALUE_REAL: return !(v->val == 0 || std::isnan(v->val));
        case VALUE_INT32: return v->v32 != 0;
        case VALUE_INT64: return v->v64 != 0;
        // A bool keeps its truth in val, the field of a real, not in an integer field.
        case VALUE_BOOL: return v->val != 0;
        case VALUE_STRING: {
            // A null text counts as empty. Any other text is true, "0" and "false" included.
            const char* t = RValue_GetStringText(v);
            return t && *t;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL: return false;
        case VALUE_OBJECT: return true;
        default: Error_Runtime("unhandled type (%d) for JS_ToBoolean", int(JS_Kind(v))); return false;
    }
}

// False does not mean object: unset values, pointers and accessors also end there, so
// F_JS_ToPrimitive still tests for an object afterwards.
bool JS_IsPrimitive(const RValue* v) {
    switch (JS_Kind(v)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL: return true;
        default: return false;
    }
}

// Returns 0 with the object in out, or 1 with out left as it was, for undefined, null and kinds
// that have no case.
int F_JS_ToObject(RValue* out, RValue* value) {
    RValue made = JS_Unset();
    switch (JS_Kind(value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: JS_Number_Construct(&made, nullptr, nullptr, 1, value); break;
        case VALUE_STRING: JS_String_Construct(&made, nullptr, nullptr, 1, value); break;
        case VALUE_BOOL: JS_Boolean_Construct(&made, nullptr, nullptr, 1, value); break;
        case VALUE_OBJECT: RValue_Assign(&made, value); break;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return 1;
        default: Error_Runtime("unhandled type (%d) for F_JS_ToObject", int(JS_Kind(value))); return 1;
    }
    // The old content of out goes only after value has been read, so both may be the same
    // variable. The object's ownership then passes from made to out, which is why made is not
    // freed.
    RValue_Free(out);
    *out = made;
    return 0;
}

// A call with no arguments is treated as one with undefined and returns 1, so no constructor runs
// with an empty list.
int JS_ToObjectBuiltin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined = JS_Undefined();
    RValue* v = argc > 0 ? &args[0] : &undefined;
    switch (v->kind) {
        case VALUE_REAL:
        case VALUE_INT32: JS_Number_Construct(result, nullptr, nullptr, argc, args); return 0;
        case VALUE_STRING: JS_String_Construct(result, nullptr, nullptr, argc, args); return 0;
        case VALUE_BOOL: JS_Boolean_Construct(result, nullptr, nullptr, argc, args); return 0;
        case VALUE_OBJECT: RValue_Assign(result, v); return 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return 1;
        default: Error_Runtime("Calling ToObject on an unhandled type %d", int(v->kind)); return 1;
    }
}

int JS_ToObjectStrict(RValue* out, RValue* value) {
    switch (JS_Kind(value)) {
        case VALUE_OBJECT: RValue_Assign(out, value); return 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return 1;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
            dbg_csol->Output("should be converting this to a Boolean or Number but they don't exist yet");
            return 1;
        case VALUE_STRING: dbg_csol->Output("should be converting this to a String but they don't exist yet"); return 1;
        default: Error_Runtime("unhandled type for F_JS_ToObject"); return 1;
    }
}

// Asks the object's own methods for a primitive. Returns 0 with the answer in result, 1 when
// neither method gave a primitive, and 2 when a call left the script unwinding. F_JS_ToPrimitive
// passes a string or real kind, so the Date rule applies to callers that pass some other hint.
int JS_Object_DefaultValue(RValue* result, ZZObjectBase* object, int hint) {
    bool stringFirst;
    if (hint == VALUE_STRING) {
        stringFirst = true;
    } else if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64) {
        stringFirst = false;
    } else {
        stringFirst = JS_HasClass(object, "Date");
    }
    // With a real hint valueOf goes first; if it answers with an object, that answer is dropped
    // and toString is tried.
    const char* order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        RValue method = JS_Unset();
        JS_Get(object, &method, name);
        // A method that is absent or not callable is skipped without an error.
        if (JS_IsObject(&method) && JS_IsCallable(&method)) {
            RValue answer = JS_Undefined();
            const int status = JS_CallFunctionObject(object, &answer, method.pObj, 0, nullptr);
            // An exception is on its way, so the second method must not run.
            if (status == 2) {
                RValue_Free(&answer);
                return 2;
            }
            if (JS_IsPrimitive(&answer)) {
                // Released only once there is an answer, which moves in unfreed; on 1 or 2 result
                // keeps its earlier value.
                RValue_Free(result);
                *result = answer;
                return 0;
            }
            RValue_Free(&answer);
        }
        RValue_Free(&method);
    }
    return 1;
}

// Here hint 1 means string first and anything else number first, unlike the value kinds
// JS_Object_DefaultValue takes. Since out is cleared before value is read, the two must be
// different variables; on failure out stays unset.
int F_JS_ToPrimitive(RValue* out, RValue* value, int hint) {
    RValue_Free(out);
    *out = JS_Unset();
    if (JS_IsPrimitive(value)) {
        RValue_Assign(out, value);
        return 0;
    }
    if (JS_IsObject(value)) return JS_Object_DefaultValue(out, value->pObj, hint == 1 ? VALUE_STRING : VALUE_REAL);
    Error_Runtime("unhandled type for F_JS_ToPrimitive");
    return 1;
}

// As in F_JS_ToPrimitive, out must not be the same variable as value. Status 1 or 2 can come only
// from an object's conversion.
int F_JS_ToString(RValue* out, RValue* value) {
    RValue_Free(out);
    *out = JS_Unset();
    switch (JS_Kind(value)) {
        case VALUE_UNDEFINED: RValue_SetString(out, "undefined"); return 0;
        case VALUE_NULL: RValue_SetString(out, "null"); return 0;
        case VALUE_BOOL: RValue_SetString(out, value->val != 0 ? "true" : "false"); return 0;
        case VALUE_STRING: RValue_Assign(out, value); return 0;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: {
            // Integers take the path of reals, so an int64 beyond 2^53 is rounded first:
            // 9007199254740993 is written as 9007199254740992 would be.
            const double d = JS_Kind(value) == VALUE_REAL    ? value->val
                             : JS_Kind(value) == VALUE_INT32 ? double(value->v32)
                                                             : double(value->v64);
            char text[256];
            JS_NumberText(d, text, sizeof text);
            RValue_SetString(out, text);
            return 0;
        }
        case VALUE_OBJECT: {
            RValue primitive = JS_Unset();
            const int status = F_JS_ToPrimitive(&primitive, value, 1);
            if (status != 0) {
                RValue_Free(&primitive);
                return status;
            }
            // The recursion goes one level deep, because a successful F_JS_ToPrimitive never
            // yields an object.
            const int inner = F_JS_ToString(out, &primitive);
            RValue_Free(&primitive);
            return inner == 1 ? 1 : 0;
        }
        default: RValue_SetString(out, "[[unknown]]"); return 0;
    }
}

// The status of F_JS_ToNumber is dropped, so a caller cannot tell a failed conversion from a
// number here.
double F_JS_ToInteger(RValue* value) {
    RValue n = JS_Undefined();
    n.kind = VALUE_REAL, n.val = 0;
    F_JS_ToNumber(&n, value);
    const double x = JS_Kind(&n) == VALUE_REAL ? n.val : 0.0;
    RValue_Free(&n);
    if (std::isnan(x)) return 0.0;
    // Infinities and both zeros pass through unchanged, sign included.
    if (std::isinf(x) || x == 0) return x;
    // Rounds toward zero by flooring the magnitude: -3.7 becomes 3, then -3, where a plain floor
    // would give -4. -0.5 gives negative zero.
    return std::copysign(std::floor(std::fabs(x)), x);
}

namespace {

// Status of ToNumber and, when 0, the low 32 bits of the truncated number.
int Low32(RValue* value, uint32_t* bits) {
    RValue n = JS_Undefined();
    n.kind = VALUE_REAL, n.val = 0;
    const int status = F_JS_ToNumber(&n, value);
    const double x = n.val;
    RValue_Free(&n);
    // On failure bits is left unwritten, so callers must check the status before using it.
    if (status != 0) return status;
    // The bound is 2^63 because casting a double beyond the int64 range is undefined. Below it the
    // cast wraps modulo 2^32: 4294967297.5 is cut to 4294967297 and gives 1, and -1 gives
    // 4294967295.
    if (std::isnan(x) || std::isinf(x) || x == 0 || std::fabs(x) >= 9223372036854775808.0) {
        *bits = 0;
    } else {
        *bits = uint32_t(uint64_t(int64_t(std::trunc(x))));
    }
    return 0;
}

}  // namespace

int F_JS_ToUint32(RValue* out, RValue* value) {
    uint32_t bits = 0;
    const int status = Low32(value, &bits);
    if (status == 0) RValue_SetReal(out, double(bits));
    return status;
}

int F_JS_ToInt32(RValue* out, RValue* value) {
    uint32_t bits = 0;
    const int status = Low32(value, &bits);
    // The same bits read as signed: 4294967295 becomes -1 and 2147483648 becomes -2147483648. The
    // result is still stored as a real.
    if (status == 0) RValue_SetReal(out, double(int32_t(bits)));
    return status;
}

// The operands go on unconverted, and the status returned is the interpreter's own.
int JS_Compare(RValue* out, RValue* x, RValue* y, bool leftFirst) { return VM_JSCompare(out, x, y, leftFirst); }
int JS_AbstractEquals(RValue* out, RValue* x, RValue* y) { return VM_JSAbstractEquals(out, x, y); }
