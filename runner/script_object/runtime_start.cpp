// The runtime's start: the global object's values and functions, the
// engine-globals object "qb" the global object's lookups fall through to, and
// the standard constructors, built in a fixed order.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runner/core/constants.h"
#include "runner/core/function_registry.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/script_object/text.h"

namespace {

// Gives a missing argument a place to live: the caller's own undefined is filled and pointed to,
// so it must outlive the use of the returned pointer.
RValue* Argument(int argc, RValue* args, int i, RValue* undefined) {
    *undefined = JS_Undefined();
    return i < argc ? &args[i] : undefined;
}

// ToNumber of argument 0; false while an exception travels.
bool NumberArgument(int argc, RValue* args, double* out) {
    RValue undefined, n = JS_Unset();
    // With no argument this converts undefined, which yields NaN, so isNaN() answers true and
    // isFinite() false.
    const int status = F_JS_ToNumber(&n, Argument(argc, args, 0, &undefined));
    *out = JS_Kind(&n) == VALUE_REAL ? n.val : std::nan("");
    RValue_Free(&n);
    // On false the callers leave their result untouched, since the exception decides what happens
    // next.
    return status != 2 && !JS_Unwinding();
}

void SetNaN(RValue* result) { RValue_SetReal(result, std::nan("")); }

// The text of argument 0, white space (but not byte 11) skipped; false after
// the TypeError or while an exception travels.
bool TextArgument(RValue* args, RValue* text, const char* failure, const char** start) {
    // Reads args[0] without looking at the count, so callers must rule out argc < 1 first. They
    // also free the text on both outcomes, and only after parsing, because *start points into its
    // characters.
    const int status = F_JS_ToString(text, &args[0]);
    // Status 1 means the conversion failed without raising anything, so the TypeError is raised
    // here; status 2 already has its exception.
    if (status == 1) JS_ThrowTypeError(failure);
    if (status != 0 || JS_Unwinding()) return false;
    const char* p = RValue_GetStringText(text);
    if (!p) p = "";
    while (*p == 9 || *p == 10 || *p == 12 || *p == 13 || *p == 32) ++p;
    *start = p;
    return true;
}

void F_JS_isNaN(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double d;
    if (NumberArgument(argc, args, &d)) JS_SetBool(result, std::isnan(d));
}

void F_JS_isFinite(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double d;
    if (NumberArgument(argc, args, &d)) JS_SetBool(result, std::isfinite(d));
}

void F_JS_parseInt(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return SetNaN(result);
    RValue text = JS_Unset();
    const char* p = nullptr;
    if (!TextArgument(args, &text, "parseInt expects a string as the first argument", &p)) return RValue_Free(&text);
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    int32_t radix = 0;
    if (argc > 1) {
        RValue r = JS_Unset();
        const int status = F_JS_ToInt32(&r, &args[1]);
        radix = JS_Kind(&r) == VALUE_REAL ? int32_t(r.val) : 0;
        RValue_Free(&r);
        if (status == 2 || JS_Unwinding()) return RValue_Free(&text);
    }
    bool prefix = false;
    // Radix 0, given or by default, means decimal unless a 0x prefix follows: "0x1F" gives 31 and
    // "010" gives 10. With radix 2 the prefix is not skipped, so "0x1" stops at the x and gives 0.
    if (radix == 0) {
        radix = 10;
        prefix = true;
    } else if (radix == 16) {
        prefix = true;
    }
    // Tested after 0 has become 10, so that an absent radix is not refused here.
    if (radix < 2 || radix > 36) {
        RValue_Free(&text);
        return SetNaN(result);
    }
    // p[1] is read only when p[0] is '0', so an empty text is never read past its terminator.
    if (prefix && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        radix = 16;
    }
    // Goes through uint8_t so that bytes above 127 do not sign-extend into huge values where char
    // is signed.
    const auto byte = [](const char* c) { return uint32_t(uint8_t(*c)); };
    // At least one digit must follow the sign and prefix: "", "-" and "0x" all give NaN.
    if (!JS_IsRadixDigit(byte(p), radix)) {
        RValue_Free(&text);
        return SetNaN(result);
    }
    // Unsigned 32-bit arithmetic: longer texts wrap.
    uint32_t value = 0;
    // Stops at the first byte that is no digit of the radix, so "12px" gives 12.
    for (; *p && JS_IsRadixDigit(byte(p), radix); ++p) value = value * uint32_t(radix) + uint32_t(JS_DigitValue(byte(p), radix));
    RValue_Free(&text);
    // Negating while still unsigned avoids signed overflow: "-2147483648" reaches 0x80000000,
    // which negates to itself and converts to -2147483648. Without a sign, "4294967295" comes out
    // as -1.
    RValue_SetReal(result, double(int32_t(sign < 0 ? 0u - value : value)));
}

void F_JS_parseFloat(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return SetNaN(result);
    RValue text = JS_Unset();
    const char* p = nullptr;
    if (!TextArgument(args, &text, "parseFloat expects a string as the first argument", &p)) return RValue_Free(&text);
    // The longest decimal number at the start: sign, digits, fraction, exponent.
    const char* e = p;
    if (*e == '+' || *e == '-') ++e;
    const char* digits = e;
    while (*e >= '0' && *e <= '9') ++e;
    // Digits on either side of the point are enough, so "5." and ".5" are both numbers.
    bool any = e != digits;
    if (*e == '.') {
        const char* fraction = ++e;
        while (*e >= '0' && *e <= '9') ++e;
        any = any || e != fraction;
        // A point with no digits around it is handed back, and the text then ends as NaN.
        if (!any) e = fraction - 1;
    }
    // The exponent counts only when it has digits of its own: "2e3" gives 2000, but "2e+" leaves e
    // after the 2 and gives 2.
    if (any && (*e == 'e' || *e == 'E')) {
        const char* x = e + 1;
        if (*x == '+' || *x == '-') ++x;
        const char* exponent = x;
        while (*x >= '0' && *x <= '9') ++x;
        if (x != exponent) e = x;
    }
    if (!any) {
        RValue_Free(&text);
        return SetNaN(result);
    }
    // strtod sees only a copy of the scanned span. Given the whole text it would also take forms
    // the scan excludes, such as hexadecimal: "0x10" must give 0 here, not 16.
    const std::string number(p, size_t(e - p));
    RValue_Free(&text);
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise linger.
    errno = 0;
    const double d = std::strtod(number.c_str(), nullptr);
    // Underflow may report ERANGE too; the infinity test lets its tiny or zero result through,
    // while "1e999" gives NaN.
    if (errno == ERANGE && std::isinf(d)) return SetNaN(result);
    RValue_SetReal(result, d);
}

void AddFunction(ZZObjectBase* o, const char* name, BuiltinFunction routine, int32_t length, uint32_t attributes) {
    o->AddObject(name, JS_NewNativeFunctionObject(routine, length, false), attributes);
}

// Takes the bit pattern rather than a double, so the stored NaN has exactly the bits asked for.
// Attribute word 0 makes the constant read-only, hidden from enumeration and fixed.
void AddRawReal(ZZObjectBase* o, const char* name, uint64_t bits) {
    RValue v = JS_Unset();
    v.kind = VALUE_REAL;
    v.flags = 0;
    std::memcpy(&v.val, &bits, sizeof bits);
    o->AddRValue(name, &v, 0);
}

void AddDefaultMethods(ZZObjectBase* o) {
    o->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_DefaultGetOwnProperty), 0);
    o->AddPtr("[[Delete]]", reinterpret_cast<void*>(JS_DefaultDelete), 0);
    o->AddPtr("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_DefaultDefineOwnProperty), 0);
}

// The engine-globals object: every builtin function, every named constant
// but "global", and the builtin variables of the game as a whole.
ZZObjectBase* NewEngineGlobals() {
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* qb = v.pObj;
    for (int i = 0; i < Function_Count(); ++i) {
        const BuiltinFunctionRecord* f = Function_Record(i);
        if (f && f->function) AddFunction(qb, f->name, f->function, f->argumentCount, JS_ENUMERABLE);
    }
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        const char* name = Code_Constant_Name(i);
        // The name "global" is left out because JS_InitGlobalObject binds it to the global object
        // itself.
        if (!name || std::strcmp(name, "global") == 0) continue;
        qb->AddRValue(name, Code_Constant_Value(i), JS_ENUMERABLE);
    }
    for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const BuiltinVariableRecord* b = Variable_BuiltIn_Record(i);
        // Builtin variables that fail this test belong to instances, which get their accessors
        // from JS_AddInstanceAccessors.
        if (!b || !b->name || !Variable_IsBuiltinName(b->name)) continue;
        // Stored as a getter and setter pair, not a value, so a read runs the getter and sees the
        // current state.
        qb->AddObject(b->name, JS_NewAccessorPair(b->getter, b->setter), JS_ENUMERABLE);
    }
    // Ends the outer chain, which runs from the global object to qb and stops here.
    qb->m_pOuter = nullptr;
    return qb;
}

}  // namespace

void JS_UnimplementedFunction(RValue*, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowReferenceError("unimplemented function");
}

ZZObjectBase* JS_GlobalScope() { return g_pGlobal; }

void JS_InitGlobalObject() {
    ZZObjectBase* global = g_pGlobal;
    // Without a global object no engine globals are made either, which is why JS_Init tests both
    // before setting their prototypes.
    if (!global) return;
    RValue undefined = JS_Undefined();
    global->AddRValue("undefined", &undefined, 0);
    AddRawReal(global, "NaN", 0x7FFFFFFFFFFFFFFFull);
    AddRawReal(global, "Infinity", 0x7FF0000000000000ull);
    const struct {
        const char* name;
        BuiltinFunction routine;
    } functions[] = {
        {"isNaN", F_JS_isNaN},
        {"isFinite", F_JS_isFinite},
        {"parseInt", F_JS_parseInt},
        {"parseFloat", F_JS_parseFloat},
        {"decodeURI", JS_UnimplementedFunction},
        {"decodeURIComponent", JS_UnimplementedFunction},
        {"encodeURI", JS_UnimplementedFunction},
        {"encodeURIComponent", JS_UnimplementedFunction},
    };
    for (const auto& f : functions) AddFunction(global, f.name, f.routine, 0, JS_WRITABLE | JS_CONFIGURABLE);
    JS_SetPrototype(global, JS_Holders().objectPrototype);
    global->AddString("[[Class]]", "Object", 0);
    global->AddBool("[[Extensible]]", true, 0);
    AddDefaultMethods(global);
    ZZObjectBase* qb = NewEngineGlobals();
    // Kept in the holders so that JS_Init can reach it again once the Object prototype exists.
    JS_Holders().engineGlobals = qb;
    global->AddObject("qb", qb, JS_ENUMERABLE);
    global->AddObject("global", global, JS_ENUMERABLE);
    global->m_pOuter = qb;
}

void JS_InitRegExp() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    prototype->AddString("[[Class]]", "RegExp", 0);
    for (const char* name : {"toString", "exec", "test"}) {
        AddFunction(prototype, name, JS_UnimplementedFunction, 0, JS_WRITABLE | JS_CONFIGURABLE);
    }
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_UnimplementedFunction, 0, false);
    // Calling RegExp and constructing it reach the same routine, so the name resolves but either
    // use raises the ReferenceError.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_UnimplementedFunction), 0);
    // Constructor and prototype refer to each other: the prototype goes straight into numbered
    // slot 0 with its attribute bits in the flags, the constructor back under its name.
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    prototype->AddObject("constructor", constructor, 0);
    r.regExpPrototype = prototype;
    if (g_pGlobal) g_pGlobal->AddObject("RegExp", constructor, 0);
}

void JS_Init() {
    // Must come first: it forgets the holders that the builders below fill.
    JS_ResetRuntime();
    JS_InitFunction();
    JS_InitGlobalObject();
    JS_InitObject();
    // Made before the Object prototype, these take it now.
    ZZObjectBase* objectPrototype = JS_Holders().objectPrototype;
    if (g_pGlobal) JS_SetPrototype(g_pGlobal, objectPrototype);
    if (JS_Holders().engineGlobals) JS_SetPrototype(JS_Holders().engineGlobals, objectPrototype);
    JS_InitArray();
    JS_InitString();
    JS_InitMath();
    JS_InitBoolean();
    JS_InitErrors();
    JS_InitNumber();
    JS_InitDate();
    JS_InitRegExp();
    JS_InitJSON();
}
