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
#include "runner/core/memory_budget.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/safe_points.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_stack.h"

namespace {

// Error texts of one two-operand form. The missing pair goes with a ReferenceError for an unset
// operand, the bad pair with a TypeError for one that gives no number.
struct FormTexts {
    const char* missingLeft;
    const char* missingRight;
    const char* badLeft;
    const char* badRight;
};

// Unset is its own kind: a variable holding undefined is not missing and goes on to be converted.
bool Missing(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_UNSET; }

// The NaN these forms write.
double ScriptNaN() {
    // Every bit but the sign is set, which is a quiet NaN. memcpy moves the pattern as it stands,
    // where a cast would convert the integer's value.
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
    // Only status 1 throws here. Any other non-zero status also answers false, but adds no throw
    // of its own, so callers just unwind on false.
    if (status == 1) VM_ThrowTypeError(f, bad);
    if (status != 0) return false;
    *out = n.val;
    return true;
}

// Wraps a number modulo 2^32 after dropping its fraction: 4294967298.7 gives 2 and -1 gives
// 4294967295. The fmod comes before the integer cast because a large double would not fit int64_t,
// and casting it would be undefined. NaN and the infinities give 0.
uint32_t ToUint32(double d) {
    if (!std::isfinite(d)) return 0;
    return uint32_t(uint64_t(int64_t(std::fmod(std::trunc(d), 4294967296.0))));
}

// Truth without any conversion call, so no script code runs. Zero, NaN, the empty string,
// undefined and null are false; kinds not listed, objects among them, are true, whatever they
// contain.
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

// The result takes the sign of the left operand, as fmod does: -5 and 3 give -2. A zero left
// operand is returned as it is, so -0 stays -0, and an infinite divisor leaves the left operand
// unchanged.
double Remainder(double l, double r) {
    if (std::isnan(l) || std::isnan(r) || std::isinf(l) || r == 0) return ScriptNaN();
    if (std::isinf(r) || l == 0) return l;
    return std::fmod(l, r);
}

std::string NumberText(double d) {
    char text[256];
    JS_NumberText(d, text, sizeof text);
    return text;
}

// ECMAScript ToString of a primitive value.
std::string PrimitiveText(const RValue& v) {
    // The default reads val as a real, so only kinds that IsPrimitive accepts belong here. A
    // string without a record or without text reads as empty.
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

// Unset is deliberately absent from the list: it falls to false like an object, so callers test
// Missing before they convert.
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

// ToPrimitive (hint 0 number, 1 string): a copy of a primitive, any other
// kind through the runtime (which reports the kinds it cannot convert);
// status 0 done, 1 none, 2 thrown.
int ToPrimitive(RValue* out, const RValue* in, int hint) {
    *out = VM_Unset();
    // The copy is a value of its own, which the caller frees apart from the input. Out was made
    // unset first, so it can be freed on the failing paths too.
    if (IsPrimitive(*in)) {
        RValue_Assign(out, in);
        return 0;
    }
    if (ScriptObject_Hooks().toPrimitive) return ScriptObject_Hooks().toPrimitive(out, const_cast<RValue*>(in), hint);
    // Without a runtime hook an object has no primitive value; status 1 leaves the throw to the
    // caller, which knows the operator's text.
    return 1;
}

// The stack grows downwards: a number takes a whole 16-byte value entry, and the new top is
// returned.
uint8_t* PushReal(uint8_t* at, double d) {
    at -= 16;
    VM_Store(at, VM_Real(d));
    return at;
}

// A bool entry is a 4-byte integer, not a 16-byte value, so the code that pops it must use the
// matching type.
uint8_t* PushBool(uint8_t* at, bool b) {
    at -= 4;
    VM_Store(at, int32_t(b));
    return at;
}

}  // namespace

// Unary forms: neg (1, 2), not (1, 2) and conv (bit 0, bit 1).
uint8_t* VM_ScriptUnary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* f) {
    // The operand moves off the stack into v, which this routine must then free. From here on `at`
    // is the top without the operand, the position that both the pushes and the unwinding start
    // from.
    RValue v;
    uint8_t* at = VM_EntryToValue(&v, VM_Type1(word), sp);
    const char* missing = opcode == OP_NEG ? (form == 1 ? "could not find lhs variable in unary-"
                                                        : "could not find lhs variable in unary - #2")
                          : opcode == OP_NOT ? (form == 1 ? "could not find lhs variable in logical not"
                                                          : "could not find lhs variable in binary not")
                                             : "could not find lhs variable on conv";
    if (Missing(v)) {
        VM_ThrowReferenceError(f, missing);
        return VM_Unwind(f, at);
    }
    double n = 0;
    // Logical not and conversion to bool need only the truth of the operand. They leave before the
    // guard below, since ToBoolean cannot reach script code.
    if ((opcode == OP_NOT && form == 1) || (opcode == OP_CONV && (form & 1))) {
        const bool b = ToBoolean(v);
        RValue_Free(&v);
        return PushBool(at, opcode == OP_NOT ? !b : b);
    }
    const char* bad = opcode == OP_NEG ? "Unary - could not convert expr to a number"
                      : opcode == OP_NOT ? "Unary ~ could not convert expr to a number"
                                         : "DoConv - could not convert expr to a number";
    // The operand's conversion may run script code (its valueOf, or a
    // native one that runs a getter), where a collection may fall.
    const VMHeldValues held(&v);
    // The guard has to be alive before this call, because v is no longer on the stack where a
    // collection would find it.
    const bool ok = ToNumber(&v, bad, f, &n);
    RValue_Free(&v);
    if (!ok) return VM_Unwind(f, at);
    // Subtracting from -0.0 rather than 0 keeps the sign of zero right: 0 becomes -0, and -0
    // becomes 0. NaN is replaced by the fixed pattern instead of passing through the subtraction.
    if (opcode == OP_NEG && form == 1) n = std::isnan(n) ? ScriptNaN() : -0.0 - n;
    // The bits flip as a signed 32-bit integer: 5 gives -6, and 4294967295 wraps to -1 and gives
    // 0.
    if (opcode == OP_NOT) n = double(~int32_t(ToUint32(n)));
    return PushReal(at, n);
}

// Two-operand forms of add 2, sub, mul, div, mod, and, or, xor, shl and shr.
uint8_t* VM_ScriptBinary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* f) {
    static const FormTexts kMul = {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                   "Could not convert left-hand-side of '*' operator to a number",
                                   "Could not convert right-hand-side of '*' operator to a number"};
    // Bit 15 of the instruction word tells the unsigned right shift from the signed one; the other
    // opcodes ignore it.
    const bool unsignedShift = (word >> 15) & 1;
    FormTexts t{};
    // This switch only picks texts. The arithmetic waits for the second switch, after both
    // operands have become numbers.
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
    // Form 1 of add is the one that can join strings; it replaces the texts the switch chose for
    // form 2.
    if (opcode == OP_ADD && form == 1) {
        t.missingLeft = "could not find variable before '+' operator";
        t.missingRight = "could not find variable after '+' operator";
        t.badLeft = "Could not convert left-hand-side of add operator to a number";
        t.badRight = "Could not convert right-hand-side of add operator to a number";
    }
    // The right operand was pushed last, so it comes off first. Swapping the two reads would turn
    // 5 - 3 into 3 - 5.
    RValue r, l;
    uint8_t* at = VM_EntryToValue(&r, VM_Type1(word), sp);
    at = VM_EntryToValue(&l, VM_Type2(word), at);
    // Each operand's conversion may run script code, where a collection may fall.
    const VMHeldValues held(&l, &r);
    double x = 0, y = 0;
    bool ok = false;
    // With an operand missing, this block is skipped, so that the shared path below throws the
    // ReferenceError before any conversion runs.
    if (opcode == OP_ADD && form == 1 && !Missing(l) && !Missing(r)) {
        // Objects give their primitive values, the left one first.
        RValue pl = VM_Unset(), pr = VM_Unset();
        int status = ToPrimitive(&pl, &l, 0);
        if (status == 1) VM_ThrowTypeError(f, "Could not convert left-hand-side of add operator to a primitive");
        // The right operand is converted only once the left one succeeded, so a failing left side
        // neither runs the right side's script code nor throws twice.
        if (status == 0) {
            status = ToPrimitive(&pr, &r, 0);
            if (status == 1) VM_ThrowTypeError(f, "Could not convert right-hand-side of add operator to a primitive");
        }
        // The originals are released whatever the outcome; from here the primitives are what has
        // to be freed or passed on.
        RValue_Free(&l);
        RValue_Free(&r);
        if (status != 0) {
            RValue_Free(&pl);
            RValue_Free(&pr);
            return VM_Unwind(f, at);
        }
        // Ownership moves with this plain copy, so pl and pr are not freed afterwards. The guard
        // points at l and r themselves and therefore now covers the primitives. One string is
        // enough to join: "1" + 2 gives "12", while true + 2 goes on to the numeric path and gives
        // 3.
        l = pl, r = pr;
        if ((l.kind & MASK_KIND_RVALUE) == VALUE_STRING || (r.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
            // Both texts are copied out before the operands are freed, as the strings' records may
            // go with them.
            std::string text = PrimitiveText(l);
            const std::string right = PrimitiveText(r);
            RValue_Free(&l);
            RValue_Free(&r);
            // The joined text is asked of a watch's memory budget: refused, the run ends.
            if (!MemoryBudget::Allow(uint64_t{text.size()} + right.size() + 1)) {
                // Nothing is pushed when the budget refuses. The size asked for includes the
                // terminating zero: joining 3 and 4 bytes asks for 8.
                VM_AbandonFrame(f);
                return at;
            }
            text += right;
            RValue v;
            // The new record passes to the stack entry stored below, so v is not freed here.
            v.pRefString = new RefCountedString(text.c_str());
            v.flags = 0;
            v.kind = VALUE_STRING;
            at -= 16;
            VM_Store(at, v);
            return at;
        }
    }
    // When both operands are missing, the left one is reported.
    if (Missing(l)) {
        VM_ThrowReferenceError(f, t.missingLeft);
    } else if (Missing(r)) {
        VM_ThrowReferenceError(f, t.missingRight);
    } else {
        // The short circuit keeps the order and allows one throw at most: a left operand that
        // fails leaves the right one unconverted.
        ok = ToNumber(&l, t.badLeft, f, &x) && ToNumber(&r, t.badRight, f, &y);
    }
    RValue_Free(&l);
    RValue_Free(&r);
    if (!ok) return VM_Unwind(f, at);
    // The signed 32-bit view of the left operand: 4294967295 becomes -1. It is computed for the
    // arithmetic opcodes as well, which ToUint32 allows because it accepts any double.
    const int32_t li = int32_t(ToUint32(x));
    // Only the low five bits of the count matter, so shifting by 33 shifts by 1. This also keeps
    // the C++ shifts below within the 32-bit width, beyond which they are undefined.
    const uint32_t count = ToUint32(y) & 31;
    switch (opcode) {
        case OP_ADD: return PushReal(at, x + y);
        case OP_SUB: return PushReal(at, x - y);
        case OP_MUL: return PushReal(at, x * y);
        // A zero divisor does not throw: 1 / 0 gives infinity and 0 / 0 gives NaN.
        case OP_DIV: return PushReal(at, x / y);
        case OP_MOD: return PushReal(at, Remainder(x, y));
        case OP_AND: return PushReal(at, double(li & int32_t(ToUint32(y))));
        case OP_OR: return PushReal(at, double(li | int32_t(ToUint32(y))));
        case OP_XOR: return PushReal(at, double(li ^ int32_t(ToUint32(y))));
        // The shift is done unsigned and then read back as signed, so 1 << 31 gives -2147483648
        // without signed overflow.
        case OP_SHL: return PushReal(at, double(int32_t(uint32_t(li) << count)));
        // For -8 shifted by 1, the signed form gives -4. The unsigned form starts from 4294967288
        // and gives 2147483644.
        default: return PushReal(at, unsignedShift ? double(ToUint32(x) >> count) : double(li >> count));
    }
}

namespace {

uint32_t KindOf(const RValue& v) { return v.kind & MASK_KIND_RVALUE; }
bool IsNumber(const RValue& v) {
    const uint32_t k = KindOf(v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}
// Brings the three number kinds to a double, so the comparisons need not care how a number is
// stored.
double NumberOf(const RValue& v) {
    return KindOf(v) == VALUE_INT32 ? v.v32 : KindOf(v) == VALUE_INT64 ? double(v.v64) : v.val;
}
const char* TextOf(const RValue& v) { return v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : ""; }

// Meant for values ToPrimitive has already produced. The conversion's status is not looked at, so
// no throw starts here.
double NumberOfPrimitive(RValue* v) {
    RValue n = VM_Real(0);
    F_JS_ToNumber(&n, v);
    return n.val;
}

// Frees a value when its scope ends, which covers the early returns of the comparisons. It holds a
// pointer, so what it frees is whatever the variable contains at that moment.
struct Released {
    RValue* v;
    ~Released() { RValue_Free(v); }
};

// Strict equality: NaN equals nothing, +0 equals -0.
bool SameValue(const RValue& x, const RValue& y) {
    // Numbers are tested before the kinds are compared, because an int32 1 and a real 1 differ in
    // kind but are equal. After that, different kinds are never equal; strings compare by content
    // and objects by identity.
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

bool Nullish(const RValue& v) { return KindOf(v) == VALUE_UNDEFINED || KindOf(v) == VALUE_NULL; }
bool StringOrNumber(const RValue& v) { return KindOf(v) == VALUE_STRING || IsNumber(v); }

}  // namespace

// Computes x < y into out: 1 or 0, or undefined when a side is NaN. The status is 0 when done;
// otherwise the caller must unwind. leftFirst sets only the order of the conversions, which script
// code can observe, not the direction of the comparison.
int VM_JSCompare(RValue* out, RValue* x, RValue* y, bool leftFirst) {
    // A real from the start, also when a conversion fails.
    RValue_Free(out);
    *out = VM_Real(0);
    RValue px = VM_Unset(), py = VM_Unset();
    Released keepX{&px}, keepY{&py};
    int status = leftFirst ? ToPrimitive(&px, x, 0) : ToPrimitive(&py, y, 0);
    if (status == 0) status = leftFirst ? ToPrimitive(&py, y, 0) : ToPrimitive(&px, x, 0);
    if (status == 1) VM_ThrowTypeError(VM_CurrentFrame, "Comparison failed to convert left argument to primitive value.");
    if (status != 0) return status;
    bool less;
    // Text order applies only when both sides are strings: "10" is less than "9", but against the
    // number 9 it is converted and is not less.
    if (KindOf(px) == VALUE_STRING && KindOf(py) == VALUE_STRING) {
        // Byte order of UTF-8 is code point order, prefixes first.
        less = std::strcmp(TextOf(px), TextOf(py)) < 0;
    } else {
        const double a = NumberOfPrimitive(&px), b = NumberOfPrimitive(&py);
        // Undefined lets the caller tell "not ordered" from "not less"; with 0 here, NaN >= 1
        // would come out true.
        if (std::isnan(a) || std::isnan(b)) {
            RValue_Free(out);
            out->v64 = 0, out->flags = 0, out->kind = VALUE_UNDEFINED;
            return 0;
        }
        less = a < b;
    }
    RValue_SetReal(out, less ? 1.0 : 0.0);
    return 0;
}

// Only out's val is written, never its kind, so the caller passes a value that is already a real,
// as VM_ScriptCompare does. Each round converts one side and asks again: true == "1" becomes 1 ==
// "1", then 1 == 1, and answers 1.
int VM_JSAbstractEquals(RValue* out, RValue* x, RValue* y) {
    out->val = 0.0;
    if ((IsNumber(*x) && IsNumber(*y)) || KindOf(*x) == KindOf(*y)) {
        if (IsNumber(*x)) {
            out->val = NumberOf(*x) == NumberOf(*y);
        } else if (KindOf(*x) == VALUE_BOOL) {
            out->val = x->val == y->val;
        } else if (KindOf(*x) == VALUE_STRING || Nullish(*x) || KindOf(*x) == VALUE_OBJECT) {
            out->val = SameValue(*x, *y);
        }
        return 0;
    }
    // Equal kinds were settled above, so this is undefined against null. Either of them against a
    // number, a string or an object reaches the final else and stays unequal.
    if (Nullish(*x) && Nullish(*y)) {
        out->val = 1.0;
        return 0;
    }
    // One side converts, then the comparison runs again with it in its place.
    RValue converted = VM_Unset();
    Released keep{&converted};
    const char* failure = nullptr;
    bool left = false;
    int status = -1;
    if (IsNumber(*x) && KindOf(*y) == VALUE_STRING) {
        status = F_JS_ToNumber(&converted, y), failure = "Failed to convert right-hand-side of == to a number.";
    } else if (KindOf(*x) == VALUE_STRING && IsNumber(*y)) {
        status = F_JS_ToNumber(&converted, x), left = true, failure = "Failed to convert left-hand-side of == to a number.";
    } else if (KindOf(*x) == VALUE_BOOL) {
        // A bool becomes a number before an object on the other side is converted, so true ==
        // object continues as 1 == object.
        status = F_JS_ToNumber(&converted, x), left = true, failure = "Failed to convert left-hand-side of == to a number.";
    } else if (KindOf(*y) == VALUE_BOOL) {
        status = F_JS_ToNumber(&converted, y), failure = "Failed to convert right-hand-side of == to a number.";
    } else if (StringOrNumber(*x) && KindOf(*y) == VALUE_OBJECT) {
        status = ToPrimitive(&converted, y, 0), failure = "Failed to convert right-hand-side of == to a primitive.";
    } else if (KindOf(*x) == VALUE_OBJECT && StringOrNumber(*y)) {
        status = ToPrimitive(&converted, x, 0), left = true, failure = "Failed to convert left-hand-side of == to a primitive.";
    } else {
        return 0;
    }
    if (status == 1) VM_ThrowTypeError(VM_CurrentFrame, failure);
    if (status != 0) return status;
    // The converted value takes the place of its own side, so the operand order holds for later
    // rounds and their error texts. It stays alive until the inner call returns.
    return left ? VM_JSAbstractEquals(out, &converted, y) : VM_JSAbstractEquals(out, x, &converted);
}

// Set kinds 7 to 15.
uint8_t* VM_ScriptCompare(uint32_t kind, uint32_t word, uint8_t* sp, VMFrame* f) {
    // The kinds are 7 <, 8 >, 9 <=, 10 >=, 11 in, 12 ==, 13 !=, 14 === and 15 !==. As in the
    // binary forms, the right operand is nearest the top.
    RValue r, l;
    uint8_t* at = VM_EntryToValue(&r, VM_Type1(word), sp);
    at = VM_EntryToValue(&l, VM_Type2(word), at);
    // Declared before the guard, these end after it, so the operands are freed only once the guard
    // has stopped naming them as roots.
    Released keepL{&l}, keepR{&r};
    // Each operand's conversion may run script code, where a collection may fall.
    const VMHeldValues held(&l, &r);
    const char* missing[2] = {"could not find lhs variable on assignment", "could not find lhs variable on assignment"};
    if (kind == 11) missing[0] = "could not find variable before 'in'", missing[1] = "could not find variable after 'in'";
    if (kind == 12 || kind == 13)
        missing[0] = "could not find variable before comparison", missing[1] = "could not find variable after comparison";
    if (kind == 14 || kind == 15)
        missing[0] = "could not find variable before '==='/'!=='", missing[1] = "could not find variable after '==='/'!=='";
    if (Missing(l) || Missing(r)) {
        VM_ThrowReferenceError(f, missing[Missing(l) ? 0 : 1]);
        return VM_Unwind(f, at);
    }
    RValue answer = VM_Real(0);
    int status = 0;
    bool result = false;
    switch (kind) {
        case 7:
        case 10:
            // x < y with the left operand converted first; >= is its false outcome.
            status = VM_JSCompare(&answer, &l, &r, true);
            // The kind test makes an undefined answer false for both operators: NaN < 1 and NaN >=
            // 1 both fail. Negating the result of < would get the second one wrong.
            result = KindOf(answer) == VALUE_REAL && answer.val == (kind == 7 ? 1.0 : 0.0);
            break;
        case 8:
        case 9:
            // l > r is asked as r < l. Passing false makes the second argument, which is l,
            // convert first, so the script still sees its left operand converted before the right.
            // For 5 > 3 this tests 3 < 5.
            status = VM_JSCompare(&answer, &r, &l, false);
            result = KindOf(answer) == VALUE_REAL && answer.val == (kind == 8 ? 1.0 : 0.0);
            break;
        case 11: {
            if (KindOf(r) != VALUE_OBJECT) {
                VM_ThrowTypeError(f, "right-hand side of in operator must be an object");
                // Marks the failure so that the shared check after the switch unwinds instead of
                // pushing an answer.
                status = 1;
                break;
            }
            RValue name = VM_Unset();
            Released keepName{&name};
            // Hint 1 asks for a string, since the left operand is a property name; a number such
            // as 1 looks up "1".
            status = ToPrimitive(&name, &l, 1);
            if (status == 1) VM_ThrowTypeError(f, "could not convert left-hand side of in operator to a string");
            if (status != 0) break;
            const std::string text = PrimitiveText(name);
            RValue found = VM_Unset();
            if (ScriptObject_Hooks().getProperty) ScriptObject_Hooks().getProperty(r.pObj, &found, text.c_str());
            // Presence is judged by the kind, so a property whose value is undefined still counts
            // as found. Without the hook, found stays unset and the answer is false.
            result = KindOf(found) != VALUE_UNSET;
            RValue_Free(&found);
            break;
        }
        case 12:
        case 13:
            status = VM_JSAbstractEquals(&answer, &l, &r);
            // Kind 13 inverts the answer, so NaN != NaN is true. After a failed conversion this
            // result is not used.
            result = (answer.val != 0) == (kind == 12);
            break;
        // The strict forms convert nothing, so status stays 0 and they cannot throw here.
        case 14: result = SameValue(l, r); break;
        default: result = !SameValue(l, r); break;
    }
    // The operands are already off the stack, so unwinding starts from `at`, and the Released
    // guards free them on this path as well.
    if (status != 0) return VM_Unwind(f, at);
    return PushBool(at, result);
}
