// The typed comparison handler: a difference within the comparison epsilon,
// or the byte order of two texts.
#include <cmath>
#include <cstring>
#include <functional>

#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_compare.h"
#include "runner/vm/vm_stack.h"

namespace {

// Both kinds stay below 16 because Difference packs two types into one number, left * 16 + right.
constexpr uint32_t kUndefined = 9;
constexpr uint32_t kIdentity = 10;  // arrays, pointers, objects: the whole pointer

// One operand, of which type tells the field that counts. The text is borrowed: the stack entry
// keeps its reference until DoSet drops it.
struct Side {
    uint32_t type;
    double d;
    int32_t i;
    int64_t l;
    const void* p;
    RefCountedString* s;
};

// Reads one operand; null (after the report) for a malformed value.
uint8_t* Read(uint32_t type, uint8_t* sp, Side* o, int side, VMFrame* f) {
    o->type = type;
    switch (type) {
        case VM_DOUBLE: o->d = VM_Load<double>(sp); return sp + 8;
        case VM_LONG: o->l = VM_Load<int64_t>(sp); return sp + 8;
        case VM_FLOAT: return sp + 4;
        case VM_INT:
        case VM_BOOL: o->i = VM_Load<int32_t>(sp); return sp + 4;
        case VM_STRING: o->s = VM_StringHandleGet(VM_Load<uint32_t>(sp)); return sp + 4;
        case VM_VARIABLE: break;
        default: return sp;
    }
    // A value is narrowed to the operand type it holds, so a value with a real compares just like
    // a bare double. A bool inside a value becomes a double too, while a bare one stays an
    // integer.
    const RValue v = VM_Load<RValue>(sp);
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_REAL:
        case VALUE_BOOL: o->type = VM_DOUBLE, o->d = v.val; break;
        case VALUE_STRING: o->type = VM_STRING, o->s = v.pRefString; break;
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_OBJECT: o->type = kIdentity, o->p = v.ptr; break;
        case VALUE_INT32: o->type = VM_INT, o->i = v.v32; break;
        case VALUE_INT64: o->type = VM_LONG, o->l = v.v64; break;
        case VALUE_UNDEFINED: o->type = kUndefined; break;
        // The null makes DoSet drop both entries and push no result.
        default: VM_Error(f, "DoSet :%d: Malformed variable", side); return nullptr;
    }
    return sp + 16;
}

// Against a bool a text counts as 1 when it is there at all, even when it is empty.
int Present(const RefCountedString* s) { return s ? 1 : 0; }

// Byte order; a missing text is the empty one, and against a non-empty text gives 1.
int TextOrder(const RefCountedString* a, const RefCountedString* b) {
    const char* x = a ? a->m_thing : nullptr;
    const char* y = b ? b->m_thing : nullptr;
    if (!x || !y) {
        const bool emptyX = !x || !*x, emptyY = !y || !*y;
        return emptyX && emptyY ? 0 : 1;
    }
    // Only the sign of strcmp is defined, so it is brought to -1, 0 or 1.
    const int c = std::strcmp(x, y);
    return (c > 0) - (c < 0);
}

// kNumber means that d was set, kText that c was set, kUnrelated neither.
enum Outcome { kNumber, kText, kUnrelated };

Outcome Difference(const Side& l, const Side& r, double* d, int* c) {
    const auto wrap32 = VM_IntDifference;
    // Unsigned subtraction wraps where the signed one would be undefined on overflow.
    const auto wrap64 = [](int64_t a, int64_t b) { return double(int64_t(uint64_t(a) - uint64_t(b))); };
    const auto wide = [](const Side& s) { return s.type == VM_LONG ? s.l : int64_t(s.i); };
    // Each hex digit is one type: an int on the left and a long on the right give 0x23, and both
    // are then widened to 64 bits.
    switch (l.type * 16 + r.type) {
        case 0x00: *d = l.d - r.d; return kNumber;
        case 0x02: *d = l.d - double(r.i); return kNumber;
        case 0x03: *d = l.d - double(r.l); return kNumber;
        case 0x20: *d = double(l.i) - r.d; return kNumber;
        case 0x30: *d = double(l.l) - r.d; return kNumber;
        case 0x22:
        case 0x24:
        case 0x42:
        case 0x44: *d = wrap32(l.i, r.i); return kNumber;
        case 0x23:
        case 0x32:
        case 0x33: *d = wrap64(wide(l), wide(r)); return kNumber;
        // Against a bool the difference is made an integer before it is judged, so a fraction does
        // not survive.
        case 0x04: *d = double(VM_Trunc32(l.d - double(r.i))); return kNumber;
        case 0x40: *d = double(VM_Trunc32(double(l.i) - r.d)); return kNumber;
        case 0x46: *d = wrap32(l.i, Present(r.s)); return kNumber;
        case 0x64: *d = wrap32(Present(l.s), r.i); return kNumber;
        case 0x66: *c = TextOrder(l.s, r.s); return kText;
        // Two undefined values differ by 0 and so count as equal.
        case kUndefined * 16 + kUndefined: *d = 0; return kNumber;
        // By the whole address: one of two different references is below the other.
        case kIdentity * 16 + kIdentity:
            *d = l.p == r.p ? 0 : std::less<const void*>()(l.p, r.p) ? -1 : 1;
            return kNumber;
        default: return kUnrelated;
    }
}

// Texts are decided exactly, without the epsilon. The kinds run from 1 to 6 as <, <=, ==, !=, >=
// and >.
bool DecideText(uint32_t kind, int c) {
    switch (kind) {
        case 1: return c < 0;
        case 2: return c <= 0;
        case 3: return c == 0;
        case 4: return c != 0;
        case 5: return c >= 0;
        case 6: return c > 0;
        default: return false;
    }
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    const uint32_t kind = (word >> 8) & 15;
    const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    // The script comparisons take their operands from the untouched stack, so they branch off
    // before anything is read.
    if (kind >= 7) return VM_ScriptCompare(kind, word, sp, f);
    Side right{}, left{};
    // The right operand was pushed last and lies on top, so the first type belongs to it and the
    // left one is read from where it ends.
    uint8_t* at = Read(t1, sp, &right, 1, f);
    if (at) at = Read(t2, at, &left, 2, f);
    if (!at) return VM_DropEntry(t2, VM_DropEntry(t1, sp));
    double d = 0;
    int c = 0;
    bool result = false;
    switch (Difference(left, right, &d, &c)) {
        case kNumber: result = VM_DecideCompare(kind, d, g_CompareEpsilon); break;
        case kText: result = DecideText(kind, c); break;
        // Operands that cannot be compared, such as a double and a text, are simply not equal: !=
        // holds and the other kinds fail.
        case kUnrelated: result = kind == 4; break;
    }
    // The entries are dropped only now, since the comparison still read their texts. Two doubles
    // free 16 bytes and the result takes 4, so sp + 12 is returned.
    at = VM_DropEntry(t2, VM_DropEntry(t1, sp));
    at -= 4;
    VM_Store(at, int32_t(result));
    return at;
}
