// The ECMAScript forms of the operators for primitive operands: numbers,
// strings, bools, undefined and null. Failures throw into the script-object
// runtime; without it nothing catches and the run ends.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/error_report.h"
#include "runner/core/js_number.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_stack.h"

void VM_ThrowTypeError(VMFrame* f, const char* message) {
    Error_Runtime("Unable to find a handler for exception TypeError: %s", message);
    VM_AbandonFrame(f);
}

namespace {

struct FormTexts {
    const char* missingLeft;
    const char* missingRight;
    const char* badLeft;
    const char* badRight;
};

bool Missing(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_UNSET; }

// The NaN these forms write.
double ScriptNaN() {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// False (after the throw) when the value is no number.
bool ToNumber(RValue* v, const char* bad, VMFrame* f, double* out) {
    RValue n;
    n.v64 = 0, n.flags = 0, n.kind = VALUE_REAL;
    const int status = F_JS_ToNumber(&n, v);
    if (status == 1) VM_ThrowTypeError(f, bad);
    if (status != 0) return false;
    *out = n.val;
    return true;
}

uint32_t ToUint32(double d) {
    if (!std::isfinite(d)) return 0;
    return uint32_t(uint64_t(int64_t(std::fmod(std::trunc(d), 4294967296.0))));
}

bool ToBoolean(const RValue& v) {
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val != 0 && !std::isnan(v.val);
        case VALUE_INT32: return v.v32 != 0;
        case VALUE_INT64: return v.v64 != 0;
        case VALUE_STRING: return v.pRefString && v.pRefString->m_thing && v.pRefString->m_thing[0];
        case VALUE_UNDEFINED:
        case VALUE_NULL: return false;
        default: return true;
    }
}

double Remainder(double l, double r) {
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0) return ScriptNaN();
    if (std::isinf(r) || l == 0) return l;
    return std::fmod(l, r);
}

// ECMAScript Number::toString: the shortest digits that read back, placed
// by the exponent.
std::string NumberText(double d) {
    if (std::isnan(d)) return "NaN";
    if (d == 0) return "0";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    *res.ptr = 0;
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    const int k = int(digits.size());
    const int n = std::atoi(p + 1) + 1;
    std::string out = d < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
    }
    return out;
}

// ECMAScript ToString of a primitive value.
std::string PrimitiveText(const RValue& v) {
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_STRING: return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "";
        case VALUE_BOOL: return v.val != 0 ? "true" : "false";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_NULL: return "null";
        case VALUE_INT32: return std::to_string(v.v32);
        case VALUE_INT64: return std::to_string(v.v64);
        default: return NumberText(v.val);
    }
}

bool IsPrimitive(const RValue& v) {
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_BOOL:
        case VALUE_UNDEFINED:
        case VALUE_NULL:
        case VALUE_INT32:
        case VALUE_INT64: return true;
        default: return false;
    }
}

uint8_t* PushReal(uint8_t* at, double d) {
    at -= 16;
    VM_Store(at, VM_Real(d));
    return at;
}

uint8_t* PushBool(uint8_t* at, bool b) {
    at -= 4;
    VM_Store(at, int32_t(b));
    return at;
}

}  // namespace

// Unary forms: neg (1, 2), not (1, 2) and conv (bit 0, bit 1).
uint8_t* VM_ScriptUnary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* f) {
    RValue v;
    uint8_t* at = VM_EntryToValue(&v, VM_Type1(word), sp);
    const char* missing = opcode == OP_NEG ? (form == 1 ? "could not find lhs variable in unary-"
                                                        : "could not find lhs variable in unary - #2")
                          : opcode == OP_NOT ? (form == 1 ? "could not find lhs variable in logical not"
                                                          : "could not find lhs variable in binary not")
                                             : "could not find lhs variable on conv";
    if (Missing(v)) {
        VM_ThrowReferenceError(f, missing);
        return at;
    }
    double n = 0;
    if ((opcode == OP_NOT && form == 1) || (opcode == OP_CONV && (form & 1))) {
        const bool b = ToBoolean(v);
        RValue_Free(&v);
        return PushBool(at, opcode == OP_NOT ? !b : b);
    }
    const char* bad = opcode == OP_NEG ? "Unary - could not convert expr to a number"
                      : opcode == OP_NOT ? "Unary ~ could not convert expr to a number"
                                         : "DoConv - could not convert expr to a number";
    const bool ok = ToNumber(&v, bad, f, &n);
    RValue_Free(&v);
    if (!ok) return at;
    if (opcode == OP_NEG && form == 1) n = std::isnan(n) ? ScriptNaN() : -0.0 - n;
    if (opcode == OP_NOT) n = double(~int32_t(ToUint32(n)));
    return PushReal(at, n);
}

// Two-operand forms of add 2, sub, mul, div, mod, and, or, xor, shl and shr.
uint8_t* VM_ScriptBinary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* f) {
    static const FormTexts kMul = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                   "Could not convert left-hand-side of '*' operator to a number",
                                   "Could not convert right-hand-side of '*' operator to a number"};
    const bool unsignedShift = (word >> 15) & 1;
    FormTexts t{};
    switch (opcode) {
        case OP_ADD:
            t = {"could not find variable before '+'", "could not find variable after '+'",
                 "Could not convert left-hand-side of add operator to a number # 2",
                 "Could not convert right-hand-side of add operator to a number # 2"};
            break;
        case OP_SUB:
            t = {"could not find variable before '-'", "could not find variable after '-'",
                 "Could not convert left-hand-side of subtraction operator to a number",
                 "Could not convert right-hand-side of subtraction operator to a number"};
            break;
        case OP_MUL: t = kMul; break;
        case OP_DIV: t = kMul, t.missingLeft = t.missingRight = "could not find lhs variable on div"; break;
        case OP_MOD:
            t = {"could not find lhs variable on mod", "could not find lhs variable on mod",
                 "Could not convert left-hand-side of '%' operator to a number",
                 "Could not convert right-hand-side of '%' operator to a number"};
            break;
        case OP_AND:
            t = {"could not find variable before '&'", "could not find variable after '&'",
                 "DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"};
            break;
        case OP_OR:
            t = {"could not find variable before '|'", "could not find variable after '|'",
                 "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
            break;
        case OP_XOR:
            t = {"could not find variable before '^'", "could not find variable after '^'",
                 "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
            break;
        case OP_SHL:
            t = {"could not find variable before '<<'", "could not find variable after '<<'",
                 "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
            break;
        default:
            t = {"could not find variable before '>>'", "could not find variable after '>>'",
                 unsignedShift ? "DoOr - could not convert lhs expr to a number #1"
                               : "DoOr - could not convert lhs expr to a number #2",
                 unsignedShift ? "DoOr - could not convert rhs expr to a number #1"
                               : "DoOr - could not convert rhs expr to a number #2"};
            break;
    }
    if (opcode == OP_ADD && form == 1) {
        t.missingLeft = "could not find variable before '+' operator";
        t.missingRight = "could not find variable after '+' operator";
        t.badLeft = "Could not convert left-hand-side of add operator to a number";
        t.badRight = "Could not convert right-hand-side of add operator to a number";
    }
    RValue r, l;
    uint8_t* at = VM_EntryToValue(&r, VM_Type1(word), sp);
    at = VM_EntryToValue(&l, VM_Type2(word), at);
    double x = 0, y = 0;
    bool ok = false;
    if (opcode == OP_ADD && form == 1 && !Missing(l) && !Missing(r)) {
        // Objects have no primitive value while the script-object runtime is absent.
        if (!IsPrimitive(l) || !IsPrimitive(r)) {
            VM_ThrowTypeError(f, IsPrimitive(l) ? "Could not convert right-hand-side of add operator to a primitive"
                                                : "Could not convert left-hand-side of add operator to a primitive");
            RValue_Free(&l);
            RValue_Free(&r);
            return at;
        }
        if ((l.kind & MASK_KIND_RVALUE) == VALUE_STRING || (r.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
            const std::string text = PrimitiveText(l) + PrimitiveText(r);
            RValue_Free(&l);
            RValue_Free(&r);
            RValue v;
            v.pRefString = new RefCountedString(text.c_str());
            v.flags = 0;
            v.kind = VALUE_STRING;
            at -= 16;
            VM_Store(at, v);
            return at;
        }
    }
    if (Missing(l)) {
        VM_ThrowReferenceError(f, t.missingLeft);
    } else if (Missing(r)) {
        VM_ThrowReferenceError(f, t.missingRight);
    } else {
        ok = ToNumber(&l, t.badLeft, f, &x) && ToNumber(&r, t.badRight, f, &y);
    }
    RValue_Free(&l);
    RValue_Free(&r);
    if (!ok) return at;
    const int32_t li = int32_t(ToUint32(x));
    const uint32_t count = ToUint32(y) & 31;
    switch (opcode) {
        case OP_ADD: return PushReal(at, x + y);
        case OP_SUB: return PushReal(at, x - y);
        case OP_MUL: return PushReal(at, x * y);
        case OP_DIV: return PushReal(at, x / y);
        case OP_MOD: return PushReal(at, Remainder(x, y));
        case OP_AND: return PushReal(at, double(li & int32_t(ToUint32(y))));
        case OP_OR: return PushReal(at, double(li | int32_t(ToUint32(y))));
        case OP_XOR: return PushReal(at, double(li ^ int32_t(ToUint32(y))));
        case OP_SHL: return PushReal(at, double(int32_t(uint32_t(li) << count)));
        default: return PushReal(at, unsignedShift ? double(ToUint32(x) >> count) : double(li >> count));
    }
}

namespace {

uint32_t KindOf(const RValue& v) { return v.kind & MASK_KIND_RVALUE; }
bool IsNumber(const RValue& v) {
    const uint32_t k = KindOf(v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}
double NumberOf(const RValue& v) {
    return KindOf(v) == VALUE_INT32 ? v.v32 : KindOf(v) == VALUE_INT64 ? double(v.v64) : v.val;
}
const char* TextOf(const RValue& v) { return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : ""; }

// The abstract relational comparison x < y of primitives: 1, 0, or -1 for undefined.
int Less(RValue* x, RValue* y, VMFrame* f, bool* ok) {
    if (KindOf(*x) == VALUE_STRING && KindOf(*y) == VALUE_STRING) return std::strcmp(TextOf(*x), TextOf(*y)) < 0;
    double a = 0, b = 0;
    *ok = ToNumber(x, "could not convert operand of comparison to a number", f, &a) &&
          ToNumber(y, "could not convert operand of comparison to a number", f, &b);
    if (std::isnan(a) || std::isnan(b)) return -1;
    return a < b;
}

// Strict equality: NaN equals nothing, +0 equals -0.
bool SameValue(const RValue& x, const RValue& y) {
    if (IsNumber(x) && IsNumber(y)) return NumberOf(x) == NumberOf(y);
    if (KindOf(x) != KindOf(y)) return false;
    switch (KindOf(x)) {
        case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
        case VALUE_BOOL: return (x.val != 0) == (y.val != 0);
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        default: return x.ptr == y.ptr;
    }
}

// The abstract equality x == y of primitives.
bool LooseEquals(RValue* x, RValue* y, VMFrame* f, bool* ok) {
    const auto nullish = [](const RValue& v) { return KindOf(v) == VALUE_UNDEFINED || KindOf(v) == VALUE_NULL; };
    if (nullish(*x) || nullish(*y)) return nullish(*x) && nullish(*y);
    if (KindOf(*x) == KindOf(*y) || (IsNumber(*x) && IsNumber(*y))) {
        if (IsNumber(*x)) return NumberOf(*x) == NumberOf(*y);
        return SameValue(*x, *y);
    }
    if (!IsPrimitive(*x) || !IsPrimitive(*y)) return false;
    double a = 0, b = 0;
    *ok = ToNumber(x, "could not convert operand of comparison to a number", f, &a) &&
          ToNumber(y, "could not convert operand of comparison to a number", f, &b);
    return a == b;
}

}  // namespace

// Set kinds 7 to 15.
uint8_t* VM_ScriptCompare(uint32_t kind, uint32_t word, uint8_t* sp, VMFrame* f) {
    RValue r, l;
    uint8_t* at = VM_EntryToValue(&r, VM_Type1(word), sp);
    at = VM_EntryToValue(&l, VM_Type2(word), at);
    const char* missing[2] = {"could not find lhs variable on assignment", "could not find lhs variable on assignment"};
    if (kind == 11) missing[0] = "could not find variable before 'in'", missing[1] = "could not find variable after 'in'";
    if (kind == 12 || kind == 13)
        missing[0] = "could not find variable before comparison", missing[1] = "could not find variable after comparison";
    if (kind == 14 || kind == 15)
        missing[0] = "could not find variable before '==='/'!=='", missing[1] = "could not find variable after '==='/'!=='";
    bool ok = true, result = false;
    if (Missing(l) || Missing(r)) {
        VM_ThrowReferenceError(f, missing[Missing(l) ? 0 : 1]);
        ok = false;
    } else {
        switch (kind) {
            case 7: result = Less(&l, &r, f, &ok) == 1; break;
            case 8: result = Less(&r, &l, f, &ok) == 1; break;
            case 9: result = Less(&r, &l, f, &ok) == 0; break;
            case 10: result = Less(&l, &r, f, &ok) == 0; break;
            case 11:
                // Only objects have properties, and none exist without the script-object runtime.
                VM_ThrowTypeError(f, "right-hand side of in operator must be an object");
                ok = false;
                break;
            case 12: result = LooseEquals(&l, &r, f, &ok); break;
            case 13: result = !LooseEquals(&l, &r, f, &ok); break;
            case 14: result = SameValue(l, r); break;
            default: result = !SameValue(l, r); break;
        }
    }
    RValue_Free(&l);
    RValue_Free(&r);
    return ok ? PushBool(at, result) : at;
}
