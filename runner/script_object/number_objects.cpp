// Boolean and Number: wrapper objects, their constructors and prototypes,
// and the number texts: radix digits, and toFixed, toExponential and
// toPrecision in the C library's digits with exponents of three digits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// Makes Boolean and Number wrapper objects and turns the numbers they hold into text. A wrapper is
// a plain object whose own [[Class]] names its type and whose own [[PrimitiveValue]] holds its
// value; the prototype routines find both through OwnClassIs and OwnPrimitive. The number texts
// then go through NumberToString, the radix digit routines, or Format with WidenExponent.
// JS_InitBoolean and JS_InitNumber build the prototypes and constructors and note each prototype
// in the runtime's holders, from which later constructions link their wrappers.
constexpr size_t kRadixTextSize = 1280;
const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Looks at the object's own node alone, so an object that merely inherits from a wrapper or a
// prototype does not pass. A null self or a class without text gives false, which the callers turn
// into a TypeError.
bool OwnClassIs(CInstance* self, const char* className) {
    const RValue* c = self ? JS_FindOwnNode(JS_AsObject(self), kJS_Class) : nullptr;
    const char* text = c ? RValue_GetStringText(c) : nullptr;
    return text && std::strcmp(text, className) == 0;
}

// Points at the value inside the object, not at a copy: the callers only read it and do not free
// it.
const RValue* OwnPrimitive(CInstance* self) {
    return self ? JS_FindOwnNode(JS_AsObject(self), kJS_PrimitiveValue) : nullptr;
}

// The own primitive value as a real; false when there is none.
bool PrimitiveNumber(CInstance* self, double* x) {
    const RValue* p = OwnPrimitive(self);
    if (!p) return false;
    switch (JS_Kind(p)) {
        case VALUE_REAL:
        // A bool keeps its 0 or 1 in the same double field as a real.
        case VALUE_BOOL: *x = p->val; return true;
        case VALUE_INT32: *x = p->v32; return true;
        case VALUE_INT64: *x = double(p->v64); return true;
        // Other kinds are converted from a copy, which leaves the stored value as it is. A
        // conversion that yields no real counts as NaN, and the answer is still true because a
        // primitive value was there.
        default: {
            RValue copy = JS_Unset(), n = JS_Unset();
            RValue_Assign(&copy, p);
            F_JS_ToNumber(&n, &copy);
            *x = JS_Kind(&n) == VALUE_REAL ? n.val : std::nan("");
            RValue_Free(&copy);
            RValue_Free(&n);
            return true;
        }
    }
}

void NumberToString(RValue* result, double x) {
    RValue n = JS_Unset();
    RValue_SetReal(&n, x);
    F_JS_ToString(result, &n);
}

// The C library's exponent written with at least three digits.
std::string WidenExponent(const char* text) {
    std::string s = text;
    const size_t e = s.find('e');
    if (e == std::string::npos || e + 2 > s.size()) return s;
    // Counts the digits behind the 'e' and its sign: 1.50e+07 has two, so one zero goes in after
    // the sign and gives 1.50e+007.
    const size_t digits = s.size() - (e + 2);
    if (digits < 3) s.insert(e + 2, 3 - digits, '0');
    return s;
}

// Measures with a first snprintf, then prints into a buffer of that size plus one for the
// terminator, which the last resize drops. For "%.*f" with 2 digits and 3.14159 the count is 4,
// the buffer 5 and the text 3.14. The format must take exactly one int precision and one double.
std::string Format(const char* format, int digits, double x) {
    const int n = std::snprintf(nullptr, 0, format, digits, x);
    std::string s(size_t(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(s.data(), s.size(), format, digits, x);
    s.resize(size_t(n > 0 ? n : 0));
    return s;
}

// NaN and the infinities have one text in all three formats; true when x is one.
bool SpecialText(RValue* result, double x) {
    if (std::isnan(x)) RValue_SetString(result, "NaN");
    else if (std::isinf(x)) RValue_SetString(result, x > 0 ? "Infinity" : "-Infinity");
    else return false;
    return true;
}

// The digit count of argument 0 by ToInteger, or `absent` when it is missing
// (or undefined, when `undefinedIsAbsent`); false while a conversion throws.
bool DigitCount(int argc, RValue* args, double absent, bool undefinedIsAbsent, double* out) {
    if (argc < 1 || (undefinedIsAbsent && JS_Kind(&args[0]) == VALUE_UNDEFINED)) {
        *out = absent;
        return true;
    }
    *out = F_JS_ToInteger(&args[0]);
    // F_JS_ToInteger returns only the number, so a throw during the conversion shows up here
    // alone; callers must return at once on false.
    return !JS_Unwinding();
}

void NewBoolean(RValue* result, bool b) {
    JS_Runtime& r = JS_Holders();
    JS_NewPlainObject(result);
    ZZObjectBase* o = result->pObj;
    if (!o) return;
    // Before JS_InitBoolean has filled the holder, the object keeps the prototype it was made
    // with.
    if (r.booleanPrototype) JS_SetPrototype(o, r.booleanPrototype);
    o->AddString("[[Class]]", "Boolean", 0);
    o->AddReal("[[PrimitiveValue]]", b ? 1.0 : 0.0, 0);
    // Slot 0 of the wrapper gets an object of its own, whose constructor property points back at
    // the wrapper.
    RValue holder = JS_Unset();
    JS_NewPlainObject(&holder);
    holder.pObj->AddObject("constructor", o, JS_WRITABLE | JS_CONFIGURABLE);
    JS_SetObject(&o->GetSlotRef(0), holder.pObj, JS_WRITABLE | JS_CONFIGURABLE);
}

}  // namespace

// Takes digits from the lowest up, then reverses them: 255 in radix 16 yields f, then f, and v
// reaches 0. The do loop runs once for 0, which gives "0". The value must be finite and not
// negative, the radix 2 to 36, and out must have room for the digits and a terminator.
void JS_RadixIntegerDigits(char* out, double integer, int radix) {
    // The longest finite double has 1024 digits in radix 2, which fits here.
    char reversed[kRadixTextSize];
    size_t n = 0;
    double v = integer;
    do {
        reversed[n++] = kDigits[int(std::fmod(v, radix))];
        v = std::floor(v / radix);
    } while (v > 0 && n < sizeof reversed);
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = 0;
}

void JS_RadixFractionDigits(char* out, size_t size, double fraction, int radix) {
    size_t n = 0;
    // Expansions that do not end stop at the buffer's end.
    while (fraction > 0 && n + 1 < size) {
        fraction *= radix;
        const double digit = std::floor(fraction);
        out[n++] = kDigits[int(digit)];
        fraction -= digit;
    }
    out[n] = 0;
}

// Boolean.

void JS_Boolean_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_Boolean_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Called with new, the truth value ends up in a wrapper object; the plain call above gives a
    // bare bool.
    NewBoolean(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_Boolean_prototype_toString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    if (!OwnClassIs(self, "Boolean")) return JS_ThrowTypeError("Boolean.toString : object is not a Boolean");
    const RValue* p = OwnPrimitive(self);
    // Reached by an object that has the class but no stored value.
    if (!p) return RValue_SetString(result, "unknown-bool");
    RValue_SetString(result, p->val != 0 ? "true" : "false");
}

void JS_Boolean_prototype_valueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    if (!OwnClassIs(self, "Boolean")) return JS_ThrowTypeError("Boolean.valueOf : object is not a Boolean");
    const RValue* p = OwnPrimitive(self);
    if (p) JS_SetBool(result, p->v64 != 0);
}

void JS_InitBoolean() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    // The prototype is itself a Boolean holding false, so its own methods accept it as self.
    prototype->AddString("[[Class]]", "Boolean", 0);
    prototype->AddReal("[[PrimitiveValue]]", 0.0, 0);
    prototype->AddObject("toString", JS_NewNativeFunctionObject(JS_Boolean_prototype_toString, 0, false), 0);
    prototype->AddObject("valueOf", JS_NewNativeFunctionObject(JS_Boolean_prototype_valueOf, 0, false), 0);
    // Both answer a string or a bool and do not hand back their this, unlike the valueOf of
    // Object's prototype, which is not noted.
    JS_NoteRoutineLeavesThis(JS_Boolean_prototype_toString);
    JS_NoteRoutineLeavesThis(JS_Boolean_prototype_valueOf);
    r.booleanPrototype = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_Boolean_Call, 0, false);
    // The constructor's own routine serves plain calls, and the one under [[Construct]] builds
    // wrappers.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_Boolean_Construct), 0);
    prototype->AddObject("constructor", constructor, 0);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("Boolean", constructor, 0);
}

// Number.

void JS_Number_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return RValue_SetReal(result, 0.0);
    // Only status 1 needs an exception raised here.
    if (F_JS_ToNumber(result, &args[0]) == 1) JS_ThrowTypeError("Could not convert to a number");
}

void JS_Number_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue n = JS_Unset();
    RValue_SetReal(&n, 0.0);
    if (argc > 0) F_JS_ToNumber(&n, &args[0]);
    // Whatever the conversion left that is not a real becomes NaN, so the n.val read below is a
    // valid double.
    if (JS_Kind(&n) != VALUE_REAL) RValue_SetReal(&n, std::nan(""));
    JS_NewPlainObject(result);
    ZZObjectBase* o = result->pObj;
    if (!o) return;
    if (JS_Holders().numberPrototype) JS_SetPrototype(o, JS_Holders().numberPrototype);
    o->AddString("[[Class]]", "Number", 0);
    o->AddReal("[[PrimitiveValue]]", n.val, 0);
}

void JS_Number_prototype_toString(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!OwnClassIs(self, "Number")) {
        return JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    }
    int radix = 10;
    if (argc == 1 && JS_Kind(&args[0]) != VALUE_UNDEFINED) {
        const double r = F_JS_ToInteger(&args[0]);
        if (JS_Unwinding()) return;
        // An infinite or huge radix becomes 0, which the range check below refuses; casting it to
        // int would be undefined.
        radix = std::isfinite(r) && std::fabs(r) < 2147483648.0 ? int(r) : 0;
        if (radix != 10 && (radix < 2 || radix > 36)) {
            return JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
        }
    }
    // NaN stands when the object has the class but no primitive value; PrimitiveNumber then leaves
    // x untouched.
    double x = std::nan("");
    PrimitiveNumber(self, &x);
    if (radix == 10 || JS_IsNaNOrInfinite(x)) {
        if (std::isnan(x)) return RValue_SetString(result, "NaN");
        return NumberToString(result, x);
    }
    // Built in place from sign, integer digits and fraction: -10.5 in radix 2 becomes "-", then
    // "1010", then ".1". A negative zero gets no sign, because -0.0 < 0 is false.
    char text[kRadixTextSize];
    size_t n = 0;
    if (x < 0) text[n++] = '-';
    const double magnitude = std::fabs(x), integer = std::floor(magnitude);
    JS_RadixIntegerDigits(text + n, integer, radix);
    n += std::strlen(text + n);
    // Leaves room for the point, at least one digit and the terminator.
    if (magnitude > integer && n + 2 < sizeof text) {
        text[n++] = '.';
        JS_RadixFractionDigits(text + n, sizeof text - n, magnitude - integer, radix);
    }
    RValue_SetString(result, text);
}

void JS_Number_prototype_toLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    if (!OwnClassIs(self, "Number")) return JS_ThrowTypeError("NoMessage");
    double x = 0;
    // An object without a primitive value prints as 0 here, whereas toString gives NaN.
    PrimitiveNumber(self, &x);
    NumberToString(result, x);
}

void JS_Number_prototype_valueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    if (!OwnClassIs(self, "Number")) return JS_ThrowTypeError("NoMessage");
    double x = 0;
    PrimitiveNumber(self, &x);
    RValue_SetReal(result, x);
}

void JS_Number_prototype_toFixed(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    double x;
    // Asks only for an own primitive value, not for the Number class.
    if (!PrimitiveNumber(self, &x)) return JS_ThrowTypeError("NoMessage");
    double f;
    if (!DigitCount(argc, args, 0, false, &f)) return;
    // The count is checked before the number, so even a NaN gives the RangeError for 21 digits;
    // toExponential does it the other way round.
    if (f < 0 || f > 20) return JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    if (SpecialText(result, x)) return;
    // From 1e21 up the ordinary number text is used in place of the full row of digits.
    if (x >= 1e21) return NumberToString(result, x);
    // The C library rounds the exact binary value: 1.005 lies just below its decimal form, so two
    // digits give 1.00.
    RValue_SetString(result, Format("%.*f", int(f), x).c_str());
}

void JS_Number_prototype_toExponential(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    double x;
    if (!PrimitiveNumber(self, &x)) return JS_ThrowTypeError("NoMessage");
    double f;
    // A missing or undefined count means 5 digits.
    if (!DigitCount(argc, args, 5, true, &f)) return;
    // NaN and the infinities have their texts whatever the count.
    if (SpecialText(result, x)) return;
    if (f < 0 || f > 20) {
        return JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    }
    // For 12345.678 and a count of 2, Format gives 1.23e+04 and the widening 1.23e+004.
    RValue_SetString(result, WidenExponent(Format("%.*e", int(f), x).c_str()).c_str());
}

void JS_Number_prototype_toPrecision(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    double x;
    if (!PrimitiveNumber(self, &x)) return JS_ThrowTypeError("NoMessage");
    // Without a count the number takes its ordinary text, with no rounding.
    if (argc < 1 || JS_Kind(&args[0]) == VALUE_UNDEFINED) {
        if (SpecialText(result, x)) return;
        return NumberToString(result, x);
    }
    // The count is converted first, so its exception comes before a NaN's text, and that text
    // comes before the range check.
    const double p = F_JS_ToInteger(&args[0]);
    if (JS_Unwinding()) return;
    if (SpecialText(result, x)) return;
    if (p < 1 || p > 20) return JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    const std::string text = WidenExponent(Format("%.*g", int(p), x).c_str());
    // The %g format drops trailing zeros. For 5 with a precision of 3 the text is "5", shorter
    // than 3 and without a point, so it is printed again with 3 - 1 = 2 decimals as 5.00.
    if (text.size() < size_t(p) && text.find('.') == std::string::npos) {
        return RValue_SetString(result, Format("%.*f", int(p) - int(text.size()), x).c_str());
    }
    RValue_SetString(result, text.c_str());
}

void JS_InitNumber() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    prototype->AddString("[[Class]]", "Number", 0);
    const struct {
        const char* name;
        int32_t length;
        BuiltinFunction routine;
    } members[] = {
        {"toString", 0, JS_Number_prototype_toString},
        {"toLocaleString", 0, JS_Number_prototype_toLocaleString},
        {"valueOf", 0, JS_Number_prototype_valueOf},
        {"toFixed", 1, JS_Number_prototype_toFixed},
        {"toExponential", 1, JS_Number_prototype_toExponential},
        {"toPrecision", 1, JS_Number_prototype_toPrecision},
    };
    for (const auto& m : members) {
        prototype->AddObject(m.name, JS_NewNativeFunctionObject(m.routine, m.length, false), JS_WRITABLE | JS_CONFIGURABLE);
        JS_NoteRoutineLeavesThis(m.routine);
    }
    // Makes the prototype a Number holding 0, so methods that look for an own primitive value work
    // on it too.
    prototype->AddReal("[[PrimitiveValue]]", 0.0, 0);
    r.numberPrototype = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_Number_Call, 0, false);
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_Number_Construct), 0);
    prototype->AddObject("constructor", constructor, 0);
    // Given as bit patterns, which fix the largest finite double, the smallest subnormal, the NaN
    // and the infinities exactly, with no decimal text to round.
    const struct {
        const char* name;
        uint64_t bits;
    } constants[] = {
        {"MAX_VALUE", 0x7FEFFFFFFFFFFFFFull},         {"MIN_VALUE", 0x0000000000000001ull},
        {"NaN", 0x7FFFFFFFFFFFFFFFull},               {"NEGATIVE_INFINITY", 0xFFF0000000000000ull},
        {"POSITIVE_INFINITY", 0x7FF0000000000000ull},
    };
    for (const auto& c : constants) {
        double d;
        // Copies the bits across, since reading the integer through a double pointer would break
        // the aliasing rules.
        std::memcpy(&d, &c.bits, sizeof d);
        constructor->AddReal(c.name, d, 0);
    }
    if (r.objectPrototype) JS_SetPrototype(constructor, r.objectPrototype);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("Number", constructor, 0);
}
