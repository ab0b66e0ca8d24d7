// The typed arithmetic and bitwise handlers: add, sub, mul, div, rem, mod,
// neg, and, or, xor, shl, shr and not. Each
// resolves its operands once (one switch per entry, one per value kind),
// computes by the type pair and pushes a plain entry, or a value when either
// operand was a value.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/vm_stack.h"

namespace {

// The order matters: Binary sends every op from kAnd onward to Bitwise and the ones before it to
// Compute, and the value also indexes kNames.
enum ArithOp { kAdd, kSub, kMul, kDiv, kRem, kMod, kNeg, kAnd, kOr, kXor, kShl, kShr, kNot };
const char* const kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod", "DoNeg",
                              "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr", "DoNot"};
// The values index kTexts in Report, so a new fault needs its text at the same position.
enum Fault { kPlainString, kValueString, kPointer, kUndefined, kArray, kMalformed };

// Longest text a repetition may build.
constexpr int64_t kRepeatLimit = int64_t(1) << 28;

// The type field says which union member is live, so it must be checked before a member is read.
// For a Variable entry it is the type of the content: a Variable holding an int32 arrives as
// VM_INT with value set.
struct Operand {
    uint32_t type;  // effective type
    bool value;     // the entry was a Variable
    union {
        double d;
        float f;
        int32_t i;
        int64_t l;
        RefCountedString* s;
    };
    uint32_t handle;  // plain String entries
};

// Side 1 is the operand on top of the stack (the right one), side 2 the one beneath it. A pointer
// on the left of an add gives "DoAdd :2: illegal pointer use".
void Report(ArithOp op, Fault fault, int side, VMFrame* f) {
    const char* name = kNames[op];
    static const char* const kTexts[] = {"Execution Engine - Cannot operate on string type",
                                         "Execution Engine - Cannot operate on string type",
                                         "illegal pointer use",
                                         "undefined value",
                                         "illegal array use",
                                         "Malformed variable"};
    // Multiplication words its errors without the handler's name or a side. An array has its own
    // text on side 1 alone; on side 2 it falls through to "Variable is malformed", as strings
    // would.
    if (op == kMul) {
        if (fault == kPointer || fault == kUndefined) {
            VM_Error(f, "%s", kTexts[fault]);
        } else if (fault == kArray && side == 1) {
            VM_Error(f, "illegal array use");
        } else {
            VM_Error(f, "Variable is malformed");
        }
        return;
    }
    if (op == kNot) {
        VM_Error(f, "DoNot :: %s", kTexts[fault]);
        return;
    }
    // Which texts leave the side out differs by handler.
    bool sideless = false;
    switch (op) {
        case kAnd: sideless = fault == kPlainString; break;
        case kOr: sideless = fault == kPlainString && side == 1; break;
        case kXor:
        case kShr: break;
        case kShl: sideless = side == 1; break;
        // For the remaining handlers a plain string drops the side. A string inside a value drops
        // it on side 2, and for sub on either side, so a div with such a string on top still
        // reports "DoDiv :1:".
        default: sideless = fault == kPlainString || (fault == kValueString && (side == 2 || op == kSub)); break;
    }
    if (sideless) {
        VM_Error(f, "%s :: %s", name, kTexts[fault]);
        return;
    }
    VM_Error(f, "%s :%d: %s", name, side, kTexts[fault]);
}

// Reads one operand; null (after the report) when its kind is refused.
uint8_t* Resolve(ArithOp op, uint32_t type, uint8_t* sp, Operand* o, int side, VMFrame* f) {
    // Passing here does not mean the pair is accepted: mul takes text as its right operand alone,
    // and Compute refuses the other combinations.
    const bool takesStrings = op == kAdd || op == kMul;
    o->value = false;
    o->type = type;
    switch (type) {
        case VM_DOUBLE:
            o->d = VM_Load<double>(sp);
            return sp + 8;
        case VM_LONG:
            o->l = VM_Load<int64_t>(sp);
            return sp + 8;
        case VM_FLOAT:
            o->f = VM_Load<float>(sp);
            return sp + 4;
        // A plain bool keeps VM_BOOL as its type, which lets Bitwise choose the logical rules for
        // it.
        case VM_INT:
        case VM_BOOL:
            o->i = VM_Load<int32_t>(sp);
            return sp + 4;
        case VM_STRING:
            if (!takesStrings) {
                Report(op, kPlainString, side, f);
                return nullptr;
            }
            o->handle = VM_Load<uint32_t>(sp);
            o->s = VM_StringHandleGet(o->handle);
            return sp + 4;
        case VM_VARIABLE:
            break;
        default:
            // The entry is not stepped over, which does no harm because Compute or Bitwise then
            // refuses the pair and Binary drops both entries from the original sp.
            return sp;  // unlisted: no pair takes it
    }
    const RValue v = VM_Load<RValue>(sp);
    o->value = true;
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_REAL:
        // A bool inside a value is computed as a double, unlike a plain bool, so a Variable
        // operand cannot lead to the bool pairs in Bitwise.
        case VALUE_BOOL:
            o->type = VM_DOUBLE;
            o->d = v.val;
            return sp + 16;
        case VALUE_INT32:
            o->type = VM_INT;
            o->i = v.v32;
            return sp + 16;
        case VALUE_INT64:
            o->type = VM_LONG;
            o->l = v.v64;
            return sp + 16;
        case VALUE_STRING:
            // Leaving the switch here leads to the reporting switch below, which names the refused
            // kind.
            if (!takesStrings) break;
            o->type = VM_STRING;
            o->s = v.pRefString;
            return sp + 16;
        default:
            break;
    }
    switch (v.kind & MASK_KIND_RVALUE) {
        case VALUE_STRING: Report(op, kValueString, side, f); break;
        case VALUE_PTR: Report(op, kPointer, side, f); break;
        case VALUE_UNDEFINED: Report(op, kUndefined, side, f); break;
        case VALUE_ARRAY: Report(op, kArray, side, f); break;
        default: Report(op, kMalformed, side, f); break;
    }
    return nullptr;
}

// Gives up the reference a consumed operand held; numbers hold none. A value refers to the record
// directly, while a plain entry goes through its handle. It must run after the result is computed,
// since Concat and Repeat still read the text.
void Drop(const Operand& o) {
    if (o.type != VM_STRING) return;
    if (o.value) {
        if (o.s) o.s->Release();
    } else {
        VM_StringHandleRelease(o.handle);
    }
}

// Valid for double, int and long operands; any other type would be read as a long. Compute checks
// its numeric pairs before calling it.
double AsDouble(const Operand& o) {
    return o.type == VM_DOUBLE ? o.d : o.type == VM_INT ? double(o.i) : double(o.l);
}
int64_t AsLong(const Operand& o) { return o.type == VM_INT ? int64_t(o.i) : o.l; }

// Quotient and remainder that wrap where the machine would trap.
int64_t Quot64(int64_t l, int64_t r) { return r == -1 ? int64_t(0 - uint64_t(l)) : l / r; }
// The remainder by -1 is 0 for every left value, so the one division that overflows, INT64_MIN by
// -1, is not carried out. A zero divisor must be excluded by the caller.
int64_t Rem64(int64_t l, int64_t r) { return r == -1 ? 0 : l % r; }
// Negating through unsigned wraps: INT32_MIN by -1 gives INT32_MIN again. The caller must have
// ruled out a zero divisor.
int32_t Quot32(int32_t l, int32_t r) { return r == -1 ? int32_t(0 - uint32_t(l)) : l / r; }
int32_t Rem32(int32_t l, int32_t r) { return r == -1 ? 0 : l % r; }

// The record takes over the text block without copying it. The length leaves out the closing zero
// and must fit an int32.
RefCountedString* NewRecord(char* text, size_t length) {
    auto* record = new RefCountedString(nullptr);
    record->m_thing = text;
    record->m_size = int32_t(length);
    return record;
}

// The left record itself, grown in place, when its one holder is the operand
// being consumed (no script can see the difference); else a new record.
// Null when the memory budget refuses the text.
RefCountedString* Concat(RefCountedString* a, RefCountedString* b) {
    const bool bText = b && b->m_thing;
    // The holder count is tested before the append, because growing a shared record would change
    // the text its other holders see. If the append declines, the code below builds a fresh
    // record.
    if (a && a->m_refCount == 1 && a->AppendInPlace(bText ? b->m_thing : "", bText ? size_t(b->m_size) : 0)) return a;
    const bool aText = a && a->m_thing;
    if (!aText && !bText) return NewRecord(nullptr, 0);
    // The records know their lengths: no text is measured again.
    const size_t na = aText ? size_t(a->m_size) : 0;
    const size_t nb = bText ? size_t(b->m_size) : 0;
    if (!MemoryBudget::Allow(na + nb + 1)) return nullptr;
    // The extra byte holds the closing zero, which neither length counts.
    char* joined = static_cast<char*>(QB_ALLOC(na + nb + 1, false));
    if (na) std::memcpy(joined, a->m_thing, na);
    if (nb) std::memcpy(joined + na, b->m_thing, nb);
    joined[na + nb] = 0;
    return NewRecord(joined, na + nb);
}

// Null (after the report) when the text would pass the limit.
RefCountedString* Repeat(int32_t count, RefCountedString* s, VMFrame* f) {
    const size_t length = s && s->m_thing ? size_t(s->m_size) : 0;
    // A zero or negative count gives an empty text rather than an error, and so does repeating an
    // empty text or a null record.
    if (count <= 0 || length == 0) return NewRecord(String_Duplicate(""), 0);
    // The product is taken in 64 bits, where two 31-bit factors cannot overflow. A text of 1024
    // bytes may be repeated 262144 times, exactly the limit; one more is refused.
    if (int64_t(length) * count > kRepeatLimit) {
        VM_Error(f, "DoMul :: Execution Error - repeated string longer than %lld bytes", (long long)kRepeatLimit);
        return nullptr;
    }
    const size_t total = length * size_t(count);
    // A refusal by the budget abandons the frame without the error text used for the limit above.
    if (!MemoryBudget::Allow(total + 1)) {
        VM_AbandonFrame(f);
        return nullptr;
    }
    char* block = static_cast<char*>(QB_ALLOC(total + 1, false));
    for (int32_t k = 0; k < count; ++k) std::memcpy(block + length * size_t(k), s->m_thing, length);
    block[total] = 0;
    return NewRecord(block, total);
}

// The type selects the field that counts: d, l or s, with i serving both int and bool.
struct Result {
    uint32_t type = VM_DOUBLE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefCountedString* s = nullptr;
};

void SetDouble(Result* r, double d) { r->type = VM_DOUBLE, r->d = d; }
void SetInt(Result* r, int32_t i) { r->type = VM_INT, r->i = i; }
void SetLong(Result* r, int64_t l) { r->type = VM_LONG, r->l = l; }


// Brings an operand to 64 bits for Bitwise, cutting off a double's fraction. The last branch reads
// i, so it suits int operands.
int64_t Wide(const Operand& o) {
    return o.type == VM_DOUBLE ? VM_Trunc64(o.d) : o.type == VM_LONG ? o.l : int64_t(o.i);
}

// The low byte of the count decides: 64 to 255 shift everything out, while 256 becomes 0 and
// leaves x unchanged. A count of -1 reads as 255 and gives 0. The shift runs on unsigned bits
// because the sign bit may be overwritten.
int64_t Shl64(int64_t x, int64_t count) {
    const uint32_t n = uint32_t(count) & 0xFF;
    return n < 64 ? int64_t(uint64_t(x) << n) : 0;
}

// Uses the same low-byte count as Shl64, but an oversized count leaves copies of the sign: -8 by
// 70 gives -1, and 8 by 70 gives 0.
int64_t Shr64(int64_t x, int64_t count) {
    const uint32_t n = uint32_t(count) & 0xFF;
    return n < 64 ? x >> n : (x < 0 ? -1 : 0);
}

// and, or, xor, shl and shr; false (after the report) for an unlisted pair.
bool Bitwise(ArithOp op, const Operand& a, const Operand& b, bool clearSign, Result* out, VMFrame* f) {
    // The left type is the high hex digit and the right type the low one: 0 double, 2 int, 3 long,
    // 4 bool, 6 string. An int on the left with a double on the right is 0x20.
    const uint32_t pair = a.type * 16 + b.type;
    const bool logic = op == kAnd || op == kOr || op == kXor;
    if (logic && pair == 0x44) {
        const bool l = a.i != 0, r = b.i != 0;
        out->type = VM_BOOL;
        // For and and or a bool counts as true when it is exactly 1, while xor goes by nonzero.
        // With 2 on the left and 1 on the right, and gives 0, or gives 1 and xor gives 0.
        out->i = op == kAnd ? (a.i == 1 && b.i == 1) : op == kOr ? (a.i == 1 || b.i == 1) : l != r;
        return true;
    }
    if ((op == kAnd || op == kOr) && (pair == 0x40 || pair == 0x04)) {
        const Operand& flag = pair == 0x40 ? a : b;
        const Operand& number = pair == 0x40 ? b : a;
        // A bool with a double works on bits and yields a double: true and 6.9 is 1 & 6 = 0, true
        // or 6.9 is 1 | 6 = 7. The and uses the bool's stored number, the or reduces it to 0 or 1
        // first.
        const int64_t x = op == kAnd ? int64_t(flag.i) : int64_t(flag.i == 1);
        const int64_t y = VM_Trunc64(number.d);
        SetDouble(out, double(op == kAnd ? (x & y) : (x | y)));
        return true;
    }
    // Floats are in no listed pair, so they are refused here, as are bools in shifts and a bool
    // with a double in xor.
    const bool listed = pair == 0x00 || pair == 0x20 || pair == 0x02 || pair == 0x30 || pair == 0x03 ||
                        pair == 0x22 || pair == 0x23 || pair == 0x32 || pair == 0x33;
    if (!listed) {
        VM_Error(f, "%s :: Execution Error", kNames[op]);
        return false;
    }
    if (pair == 0x22 || (pair == 0x20 && (op == kShl || op == kShr))) {
        // 32-bit work: the count modulo 32.
        const int32_t l = a.i;
        // An int shifted left by 33 moves by 1, so 1 gives 2, whereas a long on the left takes the
        // 64-bit path and really moves by 33. The value goes unused for and, or and xor.
        const int32_t count = int32_t((pair == 0x22 ? int64_t(b.i) : VM_Trunc64(b.d)) & 31);
        int32_t r = 0;
        switch (op) {
            case kAnd: r = l & b.i; break;
            case kOr: r = l | b.i; break;
            case kXor: r = l ^ b.i; break;
            case kShl: r = int32_t(uint32_t(l) << count); break;
            // The shift copies the sign in, and clearSign then removes the top bit alone: -8 by 1
            // is -4, which becomes 0x7FFFFFFC, or 2147483644.
            default: r = (l >> count) & (clearSign ? 0x7FFFFFFF : -1); break;
        }
        // Two ints give an int. An int shifted by a double gives a double, and a right shift reads
        // its bits as unsigned: -8 by 1.0 without clearSign gives 4294967292.
        if (pair == 0x22) SetInt(out, r);
        else SetDouble(out, op == kShr ? double(uint32_t(r)) : double(r));
        return true;
    }
    // The pairs left over work in 64 bits, including two doubles and an int combined with a double
    // by and, or or xor.
    const int64_t l = Wide(a), r = Wide(b);
    int64_t x = 0;
    switch (op) {
        case kAnd: x = l & r; break;
        case kOr: x = l | r; break;
        case kXor: x = l ^ r; break;
        case kShl: x = Shl64(l, r); break;
        default: x = Shr64(l, r) & (clearSign ? INT64_MAX : -1); break;
    }
    // One double operand is enough to make the result a double, which rounds results needing more
    // than 53 significant bits. A right shift is again read as unsigned.
    const bool doubles = a.type == VM_DOUBLE || b.type == VM_DOUBLE;
    if (!doubles) SetLong(out, x);
    else SetDouble(out, op == kShr ? double(uint64_t(x)) : double(x));
    return true;
}

// A long text made in a run with a deadline reads the clock first: a few
// ops that double a text must not outrun it. Past it the run ends (true).
constexpr int64_t kLongText = int64_t(1) << 20;
bool TextPastDeadline(int64_t length, VMFrame* f) {
    // The cheap tests come first, so a run without a deadline or a text under 1048576 bytes does
    // not reach VM_RunStopped.
    if (__builtin_expect(VM_RunDeadline == 0, 1) || length < kLongText || !VM_RunStopped()) return false;
    VM_AbandonFrame(f);
    return true;
}

int64_t TextLength(const RefCountedString* s) { return s && s->m_thing ? int64_t(s->m_size) : 0; }

// Computes by the pair; false (after the report) for an unlisted pair or a fault.
bool Compute(ArithOp op, const Operand& a, const Operand& b, Result* out, VMFrame* f) {
    const uint32_t pair = a.type * 16 + b.type;
    const bool numeric = pair == 0x00 || pair == 0x20 || pair == 0x02 || pair == 0x30 || pair == 0x03 ||
                         pair == 0x22 || pair == 0x23 || pair == 0x32 || pair == 0x33;
    if (op == kAdd && pair == 0x66) {
        // The check precedes the allocation and the copy, so a run past its deadline does not pay
        // for the long text.
        if (TextPastDeadline(TextLength(a.s) + TextLength(b.s), f)) return false;
        out->type = VM_STRING;
        out->s = Concat(a.s, b.s);
        if (!out->s) VM_AbandonFrame(f);
        return out->s != nullptr;
    }
    // The count stands on the left and may be a double or an int: 3 * "ab" gives "ababab". Text on
    // the left, or a long as the count, falls through to the error below.
    if (op == kMul && (pair == 0x06 || pair == 0x26)) {
        const int64_t count = a.type == VM_INT ? a.i : VM_Trunc32(a.d);
        // A negative count is raised to 0 so that the estimated length cannot be negative; Repeat
        // itself receives the count as it was.
        if (TextPastDeadline(std::max<int64_t>(count, 0) * TextLength(b.s), f)) return false;
        out->type = VM_STRING;
        out->s = Repeat(a.type == VM_INT ? a.i : VM_Trunc32(a.d), b.s, f);
        return out->s != nullptr;
    }
    if (!numeric) {
        // The text for sub has no placeholder, so the name passed along is ignored there.
        VM_Error(f, op == kSub ? "DoSub:: Execution Error" : "%s :: Execution Error", kNames[op]);
        return false;
    }
    const bool ints = pair == 0x22;
    // Covers long with long and long with int in either order; the int is widened by AsLong.
    const bool longs = !ints && a.type != VM_DOUBLE && b.type != VM_DOUBLE;
    // Each is meaningful when its own operand is an int, which is why the 0x20 branch of kRem may
    // use li though the right side is a double.
    const int32_t li = a.i, ri = b.i;
    const int64_t ll = longs ? AsLong(a) : 0, rl = longs ? AsLong(b) : 0;
    switch (op) {
        case kAdd:
        case kSub:
        case kMul: {
            if (ints) {
                // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 +
                // 1 gives -2147483648.
                const uint32_t x = uint32_t(li), y = uint32_t(ri);
                SetInt(out, int32_t(op == kAdd ? x + y : op == kSub ? x - y : x * y));
            } else if (longs) {
                const uint64_t x = uint64_t(ll), y = uint64_t(rl);
                SetLong(out, int64_t(op == kAdd ? x + y : op == kSub ? x - y : x * y));
            } else {
                const double x = AsDouble(a), y = AsDouble(b);
                SetDouble(out, op == kAdd ? x + y : op == kSub ? x - y : x * y);
            }
            return true;
        }
        case kDiv:
            // A zero divisor is an error between integers alone. With a double in the pair the
            // division follows IEEE rules and gives an infinity or a NaN.
            if ((ints && ri == 0) || (longs && rl == 0)) {
                VM_Error(f, "DoDiv :: Divide by zero");
                return false;
            }
            if (ints) SetInt(out, Quot32(li, ri));
            else if (longs) SetLong(out, Quot64(ll, rl));
            else SetDouble(out, AsDouble(a) / AsDouble(b));
            return true;
        // Gives the whole quotient, not the remainder, which is kMod's work: 7 and 2 give 3. Each
        // break on a zero divisor leads to the error after the switch.
        case kRem: {
            if (ints || longs) {
                if ((ints && ri == 0) || (longs && rl == 0)) break;
                if (ints) SetInt(out, Quot32(li, ri));
                else SetLong(out, Quot64(ll, rl));
                return true;
            }
            // A double divisor counts as zero once its fraction is cut off, so 0.5 and -0.5 are
            // refused while 1.9 divides as 1.
            if (b.type == VM_DOUBLE && VM_Trunc32(std::fabs(b.d)) == 0) break;
            if ((b.type == VM_INT && b.i == 0) || (b.type == VM_LONG && b.l == 0)) break;
            // An int by a double divides in 32 bits and returns a double: 7 by 2.9 is 7 / 2 = 3.0.
            if (pair == 0x20) {
                SetDouble(out, double(Quot32(li, VM_Trunc32(b.d))));
                return true;
            }
            // Both sides lose their fractions before the division: 7.9 by 2.5 is 7 / 2 = 3.0, also
            // returned as a double.
            const int64_t x = a.type == VM_DOUBLE ? VM_Trunc64(a.d) : AsLong(a);
            const int64_t y = b.type == VM_DOUBLE ? VM_Trunc64(b.d) : AsLong(b);
            // Tests the 64-bit divisor that is really used, since the earlier test on a double
            // looked at its 32-bit truncation.
            if (y == 0) break;
            SetDouble(out, double(Quot64(x, y)));
            return true;
        }
        case kMod:
            if (ints || longs) {
                if ((ints && ri == 0) || (longs && rl == 0)) {
                    VM_Error(f, "DoMod :: Divide by zero");
                    return false;
                }
                if (ints) SetInt(out, Rem32(li, ri));
                else SetLong(out, Rem64(ll, rl));
                return true;
            }
            // A double divisor closer to zero than 1e-10 is refused as zero, so 1e-11 fails here
            // although fmod could take it.
            if ((b.type == VM_DOUBLE && std::fabs(b.d) < 1e-10) || (b.type != VM_DOUBLE && AsLong(b) == 0)) {
                VM_Error(f, "DoMod :: Divide by zero");
                return false;
            }
            // The result takes the sign of the left operand, as the integer remainder does: -7 by
            // 3.0 gives -1.0.
            SetDouble(out, std::fmod(AsDouble(a), AsDouble(b)));
            return true;
        default:
            return false;
    }
    VM_Error(f, "DoRem :: Divide by zero");
    return false;
}

// After an error the run ends and nothing reads the stack again; the
// operands' references go with them.
uint8_t* Abandon(uint32_t word, uint8_t* sp) {
    // The inner call drops the right entry on top, the outer one the left entry beneath it. It
    // needs the sp from before Resolve, which moves past the entries without releasing them.
    return VM_DropEntry(VM_Type2(word), VM_DropEntry(VM_Type1(word), sp));
}

// s = s + t, s a local: when the add's next instruction stores the sum into
// the local that holds the left text, and that local and the operand are the
// text's only holders, the local lets go of it first, so that the text grows
// in place and a loop of appends is linear. The store overwrites the local
// anyway, and nothing runs between.
void HandLocalTextToSum(uint32_t word, uint8_t* sp, VMFrame* f) {
    // Only text + text, which cannot fail.
    const uint32_t rightType = VM_Type1(word);
    if (rightType != VM_STRING &&
        (rightType != VM_VARIABLE || (VM_Load<RValue>(sp).kind & MASK_KIND_RVALUE) != VALUE_STRING))
        return;
    // The left entry lies just past the right one, so the offset is the size of the right entry.
    // The caller has checked that the left entry is a Variable; a smaller entry would be misread
    // as an RValue.
    const RValue left = VM_Load<RValue>(sp + VM_StackEntrySize(VM_Type1(word)));
    // The two holders are the local and the operand. Any further holder, such as the right operand
    // in s = s + s, raises the count and ends the attempt.
    if ((left.kind & MASK_KIND_RVALUE) != VALUE_STRING || !left.pRefString || left.pRefString->m_refCount != 2) return;
    // The store takes two words, the instruction and its reference, and both must lie inside the
    // code. The pc already points past the add and counts bytes, hence the division by 4 below.
    if (f->pc + 8 > f->codeSize) return;
    const uint32_t next = VM_FrameWords(f)[f->pc / 4];
    // pop.v.v local.name, no element.
    if (VM_Opcode(next) != OP_POP || ((next >> 16) & 0xFF) != 0x55 || (next & 0xFFFF) != 0xFFF9) return;
    const uint32_t ref = VM_FrameWords(f)[f->pc / 4 + 1];
    if (!(ref & 0x80000000u)) return;
    RValue* slot = VM_LocalSlot(f, int32_t(ref & 0x0FFFFFFFu));
    // The target must hold this very record: in t = s + x the local t holds something else, and
    // releasing s's text on its behalf would be wrong.
    if (!slot || (slot->kind & MASK_KIND_RVALUE) != VALUE_STRING || slot->pRefString != left.pRefString) return;
    // This brings the count down to 1, the condition Concat tests before growing in place. The
    // slot is then cleared, so that it does not keep a pointer to a reference it has given up.
    left.pRefString->Release();
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNDEFINED;
}

uint8_t* Binary(ArithOp op, uint32_t word, uint8_t* sp, VMFrame* f) {
    const uint32_t form = (word >> 8) & 15;
    // The forms handed to VM_ScriptBinary differ by op: any nonzero form for the bitwise ops, 1 or
    // 2 for add, 1 for sub, mul, div and mod, none for rem. This is settled before any operand is
    // read.
    const bool script = op >= kAnd ? form != 0 : op == kAdd ? (form == 1 || form == 2) : (op != kRem && form == 1);
    if (script) return VM_ScriptBinary(VM_Opcode(word), form, word, sp, f);
    // Must run before Compute, because Concat decides by the holder count whether it may grow the
    // left text.
    if (op == kAdd && VM_Type2(word) == VM_VARIABLE) HandLocalTextToSum(word, sp, f);
    Operand right, left;
    // The right operand is on top of the stack and is read first; the left one starts where it
    // ends. Afterwards at points just past both entries.
    uint8_t* at = Resolve(op, VM_Type1(word), sp, &right, 1, f);
    if (!at) return Abandon(word, sp);
    at = Resolve(op, VM_Type2(word), at, &left, 2, f);
    if (!at) return Abandon(word, sp);
    Result r;
    // Bit 15 of the word is the clearSign flag, which affects right shifts alone.
    const bool done = op >= kAnd ? Bitwise(op, left, right, (word >> 15) & 1, &r, f) : Compute(op, left, right, &r, f);
    if (!done) return Abandon(word, sp);
    Drop(right);
    if (left.type == VM_STRING && r.type == VM_STRING && r.s == left.s) {
        // Grown in place: the left operand's reference passes to the result.
        if (!left.value) VM_StringHandleTake(left.handle);
    } else {
        Drop(left);
    }
    // One Variable operand makes the result a Variable, even if the other was a plain entry.
    if (right.value || left.value) {
        RValue v;
        v.flags = 0;
        switch (r.type) {
            case VM_DOUBLE: v.val = r.d, v.kind = VALUE_REAL; break;
            // All 64 bits are cleared first, so the half an int32 does not use holds no leftover
            // bytes.
            case VM_INT: v.v64 = 0, v.v32 = r.i, v.kind = VALUE_INT32; break;
            case VM_LONG: v.v64 = r.l, v.kind = VALUE_INT64; break;
            // What remains is text. A bool result cannot get here, because it needs two plain bool
            // operands.
            default: v.pRefString = r.s, v.kind = VALUE_STRING; break;
        }
        // The result is written back from the end of the consumed entries: an int and a Variable
        // take 20 bytes and the result 16, so the stack pointer ends 4 bytes higher.
        at -= 16;
        VM_Store(at, v);
        return at;
    }
    switch (r.type) {
        case VM_DOUBLE: at -= 8, VM_Store(at, r.d); break;
        case VM_LONG: at -= 8, VM_Store(at, r.l); break;
        case VM_INT:
        case VM_BOOL: at -= 4, VM_Store(at, r.i); break;
        // A plain string entry is a 4-byte handle, so the new record is registered and its handle
        // is pushed.
        default: at -= 4, VM_Store(at, VM_StringHandleNew(r.s)); break;
    }
    return at;
}

}  // namespace

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kAdd, word, sp, f); }
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kSub, word, sp, f); }
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kMul, word, sp, f); }
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kDiv, word, sp, f); }
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kRem, word, sp, f); }
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kMod, word, sp, f); }

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kAnd, word, sp, f); }
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kOr, word, sp, f); }
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kXor, word, sp, f); }
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kShl, word, sp, f); }
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) { return Binary(kShr, word, sp, f); }

// Works in place: the result has the same entry type and size as the operand, so sp is returned
// unchanged. A refused operand is dropped after its report.
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    const uint32_t form = (word >> 8) & 15;
    if (form == 1 || form == 2) return VM_ScriptUnary(OP_NOT, form, word, sp, f);
    switch (VM_Type1(word)) {
        // The fraction is cut off before the bits are inverted: 5.7 becomes 5 and gives -6.0. A
        // float does the same through 32 bits.
        case VM_DOUBLE: VM_Store(sp, double(~VM_Trunc64(VM_Load<double>(sp)))); break;
        case VM_FLOAT: VM_Store(sp, float(~VM_Trunc32(double(VM_Load<float>(sp))))); break;
        case VM_INT: VM_Store(sp, ~VM_Load<int32_t>(sp)); break;
        case VM_LONG: VM_Store(sp, ~VM_Load<int64_t>(sp)); break;
        // A plain bool is negated logically, so 0 gives 1 and anything else gives 0.
        case VM_BOOL: VM_Store(sp, int32_t(VM_Load<int32_t>(sp) == 0)); break;
        case VM_STRING:
            Report(kNot, kPlainString, 1, f);
            return VM_DropEntry(VM_STRING, sp);
        case VM_VARIABLE: {
            RValue v = VM_Load<RValue>(sp);
            switch (v.kind & MASK_KIND_RVALUE) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = double(~VM_Trunc64(v.val)); break;
                case VALUE_INT32: v.v32 = ~v.v32; break;
                case VALUE_INT64: v.v64 = ~v.v64; break;
                case VALUE_STRING: Report(kNot, kValueString, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                case VALUE_ARRAY: Report(kNot, kArray, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                // Pointers and undefined values land here too, and are reported as malformed
                // rather than by the texts DoNeg has for them.
                default: Report(kNot, kMalformed, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
            }
            VM_Store(sp, v);
            break;
        }
        default: break;
    }
    return sp;
}

// Negates the top entry in place, keeping its type and size, with the same script hand-over as
// DoNot.
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    const uint32_t form = (word >> 8) & 15;
    if (form == 1 || form == 2) return VM_ScriptUnary(OP_NEG, form, word, sp, f);
    switch (VM_Type1(word)) {
        // Subtracting from -0.0 flips the sign of zero as well: 0.0 gives -0.0, where 0.0 - 0.0
        // would give 0.0.
        case VM_DOUBLE: VM_Store(sp, -0.0 - VM_Load<double>(sp)); break;
        case VM_FLOAT: VM_Store(sp, -0.0f - VM_Load<float>(sp)); break;
        case VM_INT:
        // A plain bool is negated as a number, so 1 becomes -1. The unsigned subtraction lets
        // INT32_MIN wrap to itself instead of overflowing.
        case VM_BOOL: VM_Store(sp, int32_t(0 - VM_Load<uint32_t>(sp))); break;
        case VM_LONG: VM_Store(sp, int64_t(0 - VM_Load<uint64_t>(sp))); break;
        case VM_STRING:
            Report(kNeg, kPlainString, 1, f);
            return VM_DropEntry(VM_STRING, sp);
        case VM_VARIABLE: {
            RValue v = VM_Load<RValue>(sp);
            switch (v.kind & MASK_KIND_RVALUE) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = -0.0 - v.val; break;
                case VALUE_INT32: v.v32 = int32_t(0 - uint32_t(v.v32)); break;
                case VALUE_INT64: v.v64 = int64_t(0 - uint64_t(v.v64)); break;
                case VALUE_STRING: Report(kNeg, kValueString, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                case VALUE_PTR: Report(kNeg, kPointer, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                case VALUE_UNDEFINED: Report(kNeg, kUndefined, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                case VALUE_ARRAY: Report(kNeg, kArray, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
                default: Report(kNeg, kMalformed, 1, f); return VM_DropEntry(VM_VARIABLE, sp);
            }
            VM_Store(sp, v);
            break;
        }
        default: break;
    }
    return sp;
}
