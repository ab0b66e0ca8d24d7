// The typed conversion handler, and the throws of the script-object runtime.
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

// Without the script-object runtime nothing catches: the run ends.
void Throw(VMFrame* f, int errorClass, const char* name, const char* message) {
    // The hook returns here like a plain call, so the code that threw must still unwind, as DoConv
    // does when Take answers null.
    if (VM_Hooks().throwError) {
        VM_Hooks().throwError(errorClass, message);
        return;
    }
    Error_Runtime("Unable to find a handler for exception %s: %s", name, message);
    VM_AbandonFrame(f);
}

}  // namespace

// The hook tells the errors apart by number, 0 for a type error and 1 for a reference error; the
// name is used only in the report without a hook.
void VM_ThrowTypeError(VMFrame* f, const char* message) { Throw(f, 0, "TypeError", message); }
void VM_ThrowReferenceError(VMFrame* f, const char* message) { Throw(f, 1, "ReferenceError", message); }

namespace {

// The operand once off the stack. Its type is that of the content, so a value that held a text has
// VM_STRING here.
struct Source {
    uint32_t type;
    double d;
    float fl;
    int32_t i;
    int64_t l;
    RefCountedString* s;  // owns the entry's reference
};

const char* Text(const RefCountedString* s) { return s && s->m_thing ? s->m_thing : ""; }

// C atol on a 32-bit long: overflow clamps to the 32-bit range.
int32_t ParseInt(const char* text) {
    // Parsed wide and then clamped: "3000000000" gives 2147483647, and a text without a leading
    // number gives 0.
    const long long n = std::strtoll(text, nullptr, 10);
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : int32_t(n);
}

RefCountedString* Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefCountedString* Printed(const char* format, ...) {
    // Enough for the formats used here: the longest %lld is 20 characters, and %g is shorter.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return new RefCountedString(text);
}

RefCountedString* ToText(const Source& s) {
    switch (s.type) {
        // Six significant digits, so 1234567 becomes "1.23457e+06".
        case VM_DOUBLE: return Printed("%g", s.d);
        case VM_FLOAT: return Printed("%g", double(s.fl));
        case VM_INT: return Printed("%d", s.i);
        case VM_LONG: return Printed("%lld", (long long)s.l);
        // Only bools arrive here, because DoConv passes a text on as it is.
        default: return new RefCountedString(s.i != 0 ? "true" : "false");
    }
}

double ToDouble(const Source& s) {
    switch (s.type) {
        case VM_DOUBLE: return s.d;
        case VM_FLOAT: return double(s.fl);
        case VM_INT: return double(s.i);
        case VM_LONG: return double(s.l);
        case VM_BOOL: return s.i != 0 ? 1.0 : 0.0;
        // Reads the leading number and ignores the rest: "12abc" gives 12, and a text without a
        // number gives 0.
        default: return std::atof(Text(s.s));
    }
}

// With narrow the result fits 32 bits, as an int target needs. A long then keeps its low half:
// 4294967297 becomes 1. Texts are clamped to 32 bits for either target.
int64_t ToLong(const Source& s, bool narrow) {
    switch (s.type) {
        case VM_DOUBLE: return narrow ? VM_Trunc32(s.d) : VM_Trunc64(s.d);
        case VM_FLOAT: return narrow ? VM_Trunc32(double(s.fl)) : VM_Trunc64(double(s.fl));
        case VM_INT: return s.i;
        case VM_LONG: return narrow ? int32_t(uint32_t(uint64_t(s.l))) : s.l;
        case VM_BOOL: return s.i != 0 ? 1 : 0;
        default: return ParseInt(Text(s.s));
    }
}

// The rule depends on the type: a real must exceed 0.5, an integer must be positive, so -1 is
// false, and a text must be exactly "true".
int32_t ToBool(const Source& s) {
    switch (s.type) {
        case VM_DOUBLE: return s.d > 0.5;
        case VM_FLOAT: return s.fl > 0.5f;
        case VM_INT: return s.i > 0;
        case VM_LONG: return s.l > 0;
        case VM_BOOL: return s.i != 0;
        default: return std::strcmp(Text(s.s), "true") == 0;
    }
}

// Ints and floats become reals, while longs and bools keep their kind. A text's reference moves
// into the value, and a missing text becomes a new empty one.
RValue ToValue(const Source& s) {
    RValue v;
    v.flags = 0;
    switch (s.type) {
        case VM_LONG: v.v64 = s.l, v.kind = VALUE_INT64; break;
        case VM_BOOL: v.val = s.i != 0 ? 1.0 : 0.0, v.kind = VALUE_BOOL; break;
        case VM_STRING: v.pRefString = s.s ? s.s : new RefCountedString(""), v.kind = VALUE_STRING; break;
        default: v.val = ToDouble(s), v.kind = VALUE_REAL; break;
    }
    return v;
}

// Reads and pops the source; null (after the report or throw) when refused.
uint8_t* Take(uint32_t type, uint8_t* sp, Source* s, VMFrame* f) {
    s->type = type;
    s->s = nullptr;
    switch (type) {
        case VM_DOUBLE: s->d = VM_Load<double>(sp); return sp + 8;
        case VM_FLOAT: s->fl = VM_Load<float>(sp); return sp + 4;
        case VM_INT:
        case VM_BOOL: s->i = VM_Load<int32_t>(sp); return sp + 4;
        case VM_LONG: s->l = VM_Load<int64_t>(sp); return sp + 8;
        // Takes the handle's reference over, so from here on it has to be passed on or released by
        // DoConv.
        case VM_STRING: s->s = VM_StringHandleTake(VM_Load<uint32_t>(sp)); return sp + 4;
        default: break;
    }
    const RValue v = VM_Load<RValue>(sp);
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_REAL:
        // A bool in a value is read as a number, so its text is "1", whereas a bare bool gives
        // "true".
        case VALUE_BOOL: s->type = VM_DOUBLE, s->d = v.val; return sp + 16;
        case VALUE_STRING: s->type = VM_STRING, s->s = v.pRefString; return sp + 16;
        case VALUE_INT32: s->type = VM_INT, s->i = v.v32; return sp + 16;
        case VALUE_INT64: s->type = VM_LONG, s->l = v.v64; return sp + 16;
        case VALUE_UNDEFINED:
        // Undefined acts as false: 0 as a number and "false" as a text.
        case VALUE_NULL: s->type = VM_BOOL, s->i = (v.kind & MASK_KIND_RVALUE) == VALUE_NULL ? v.v32 : 0; return sp + 16;
        // Nothing is popped here; DoConv unwinds from behind the whole entry.
        case VALUE_UNSET: VM_ThrowReferenceError(f, "DoConv :1: Could not find variable"); return nullptr;
        case VALUE_PTR: VM_Error(f, "DoConv :1: illegal pointer use"); break;
        case VALUE_ARRAY: VM_Error(f, "DoConv :1: illegal array use"); break;
        default: VM_Error(f, "DoConv :1: Malformed variable"); break;
    }
    VM_FreeValueAt(sp);
    return nullptr;
}

}  // namespace

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    const uint32_t from = VM_Type1(word), to = VM_Type2(word);
    // The ECMAScript conversions take one operand and ignore the target type.
    if ((word >> 8) & 3) return VM_ScriptUnary(OP_CONV, (word >> 8) & 3, word, sp, f);
    if (from > VM_STRING || to > VM_STRING) {
        VM_Error(f, "DoConv :: Execution Error");
        return VM_DropEntry(from, sp);
    }
    // The handle on the stack already is the result.
    if (from == VM_STRING && to == VM_STRING) return sp;
    Source s{};
    uint8_t* at = Take(from, sp, &s, f);
    // Null has two meanings, a throw under way or a reported error, and only the throw unwinds.
    if (!at) return VM_Unwinding() ? VM_Unwind(f, sp + VM_StackEntrySize(from)) : sp;
    // at stands past the source, and each target makes its own room. An int turned into a double
    // goes up 4 bytes and down 8, so the stack grows by 4 and may lose its 8-byte alignment, hence
    // the unaligned stores.
    switch (to) {
        case VM_DOUBLE: at -= 8, VM_Store(at, ToDouble(s)); break;
        case VM_FLOAT: at -= 4, VM_Store(at, float(ToDouble(s))); break;
        case VM_INT: at -= 4, VM_Store(at, int32_t(ToLong(s, true))); break;
        case VM_LONG: at -= 8, VM_Store(at, ToLong(s, false)); break;
        case VM_BOOL: at -= 4, VM_Store(at, ToBool(s)); break;
        // The new handle gets the source's own text when there is one; other types are printed
        // first.
        case VM_STRING: at -= 4, VM_Store(at, VM_StringHandleNew(s.type == VM_STRING ? s.s : ToText(s))); break;
        default: at -= 16, VM_Store(at, ToValue(s)); break;
    }
    // A string target or a value took over the source's reference.
    if (to != VM_STRING && to != VM_VARIABLE && s.s) s.s->Release();
    return at;
}
