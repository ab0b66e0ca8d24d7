// What the plain loop's ops read and check before they act: the kinds of
// operands, local slots and arguments, comparisons, and array elements of
// locals. Only the ops (fast_loop.cpp) use these.
#pragma once

#include <cstdint>
#include <cstring>

#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_compare.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace fast_ops {

constexpr uint32_t kNumberKinds = (1u << VALUE_REAL) | (1u << VALUE_BOOL);  // read as a double
constexpr uint32_t kPlainKinds = kNumberKinds | (1u << VALUE_INT32) | (1u << VALUE_INT64);
// Values a copy takes no reference of (script objects are kept by the
// collector, not counted): copied whole.
constexpr uint32_t kCopiedKinds = kPlainKinds | (1u << VALUE_OBJECT);
// Targets from here on are instance ids.
constexpr int32_t kFirstInstanceTarget = 100000;

inline bool KindIn(const RValue* v, uint32_t kinds) {
    const uint32_t k = v->kind & MASK_KIND_RVALUE;
    if (__builtin_expect(k == VALUE_REAL, 1)) return true;
    return k < 32 && ((kinds >> k) & 1u);
}

// Local slot `slot`, or null past the count (which is 0 without slots).
inline RValue* Slot(RValue* slots, uint32_t count, int32_t slot) {
    if (uint32_t(slot) >= count) return nullptr;
    RValue* s = &slots[slot];
    if (!s) __builtin_unreachable();  // spares the callers' null test of an existing slot
    return s;
}

struct Slots {
    RValue* slots;
    uint32_t count;
};

inline Slots SlotsOf(VMFrame* f) {
    Slots s{nullptr, 0};
    if (!f->locals) return s;
    const VMHooks& h = VM_Hooks();
    if (h.slotsOffset >= 0) {
        // Only a plain array: an instance's slots lie one row apart.
        const auto* at = reinterpret_cast<const uint8_t*>(f->locals);
        RValue* slots;
        int32_t count;
        uint32_t stride;
        std::memcpy(&slots, at + h.slotsOffset, sizeof slots);
        std::memcpy(&count, at + h.numSlotsOffset, sizeof count);
        std::memcpy(&stride, at + h.slotStrideOffset, sizeof stride);
        if (slots && stride == 1) s = Slots{slots, uint32_t(count)};
        return s;
    }
    if (h.slotArray) s.slots = h.slotArray(f->locals, &s.count);
    return s;
}


// A value a callee has just written field by field, pushed as two halves:
// one 16-byte load of it would wait for the stores to drain.
__attribute__((always_inline)) inline void StoreJustWritten(uint8_t* at, const RValue& v) {
    uint64_t low, high;
    std::memcpy(&low, &v, 8);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(&v) + 8, 8);
    asm("" : "+r"(low), "+r"(high));  // kept as two loads
    std::memcpy(at, &low, 8);
    std::memcpy(at + 8, &high, 8);
}

// Less than, the common loop test, without the table of kinds.
inline bool Decide(uint32_t kind, double d, double e) { return kind == 1 ? d < -e : VM_DecideCompare(kind, d, e); }

inline double Arith(uint8_t op, double x, double y) { return op == 0 ? x + y : op == 1 ? x - y : x * y; }

// add, sub or mul of the value below a constant entry of type K (Double or
// Int); false, with nothing taken off, when the value is not a number.
template <class K>
__attribute__((always_inline)) inline bool ArithConstant(uint8_t op, uint8_t** sp) {
    const RValue l = VM_Load<RValue>(*sp + sizeof(K));
    if (!KindIn(&l, kNumberKinds)) return false;
    *sp += sizeof(K);
    VM_StoreReal(*sp, Arith(op, l.val, double(VM_Load<K>(*sp - sizeof(K)))));
    return true;
}

// One side of a comparison: a double, or a 32-bit integer.
struct Side {
    bool integer;
    double d;
    int32_t i;
};

// Reads one entry of a set; null when it is not a number the op handles.
inline const uint8_t* ReadSide(uint32_t type, const uint8_t* at, Side* s) {
    switch (type) {
        case VM_DOUBLE:
            s->integer = false;
            s->d = VM_Load<double>(at);
            return at + 8;
        case VM_INT:
            s->integer = true;
            s->i = VM_Load<int32_t>(at);
            return at + 4;
        default: {
            const RValue v = VM_Load<RValue>(at);
            if (KindIn(&v, kNumberKinds)) {
                s->integer = false;
                s->d = v.val;
            } else if ((v.kind & MASK_KIND_RVALUE) == VALUE_INT32) {
                s->integer = true;
                s->i = v.v32;
            } else {
                return nullptr;
            }
            return at + 16;
        }
    }
}

// left - right, as set compares them.
inline double Difference(const Side& left, const Side& right) {
    if (left.integer && right.integer) return VM_IntDifference(left.i, right.i);
    return (left.integer ? double(left.i) : left.d) - (right.integer ? double(right.i) : right.d);
}

// The comparison of set; false when an operand is not a plain number, and
// then nothing was taken off.
__attribute__((always_inline)) inline bool Compare(const VMFastOp* op, uint8_t** sp, double epsilon, bool* result) {
    Side right, left;
    const uint8_t* at = ReadSide(op->t1, *sp, &right);
    if (!at) return false;
    at = ReadSide(op->t2, at, &left);
    if (!at) return false;
    *result = Decide(op->op, Difference(left, right), epsilon);
    *sp = const_cast<uint8_t*>(at);
    return true;
}

// set of the entry (type t2) on the stack with local s, as push.l.v of the
// local and then set would compare them; false when either is not a plain
// number, and then nothing was taken off.
__attribute__((always_inline)) inline bool CompareWithLocal(const VMFastOp* op, const RValue* s, uint8_t** sp,
                                                            double epsilon, bool* result) {
    if (!s) return false;
    Side right, left;
    if (!ReadSide(VM_VARIABLE, reinterpret_cast<const uint8_t*>(s), &right)) return false;
    const uint8_t* at = ReadSide(op->t2, *sp, &left);
    if (!at) return false;
    *result = Decide(op->op, Difference(left, right), epsilon);
    *sp = const_cast<uint8_t*>(at);
    return true;
}

// The element index of the ops that compute it from locals: int(local a),
// or int(local a + local b); false when a local is not a number.
inline bool LocalIndex(const VMFastOp* op, RValue* slots, uint32_t count, int32_t* index) {
    const RValue* x = Slot(slots, count, op->a);
    if (!x) return false;
    if (op->t1 == 2) {
        const RValue* y = Slot(slots, count, op->b);
        if (!y || !KindIn(x, kNumberKinds) || !KindIn(y, kNumberKinds)) return false;
        *index = VM_Trunc32(x->val + y->val);
        return true;
    }
    if (KindIn(x, kNumberKinds)) {
        *index = VM_Trunc32(x->val);
    } else if ((x->kind & MASK_KIND_RVALUE) == VALUE_INT32) {
        *index = x->v32;
    } else {
        return false;
    }
    return true;
}

// The text of string constant `index` as push.s reads it; null when there is none.
inline const char* ConstantText(int32_t index) {
    const VMHooks& hooks = VM_Hooks();
    const int count = hooks.stringCount ? hooks.stringCount() : 0;
    return uint32_t(index) < uint32_t(count) && hooks.stringText ? hooks.stringText(index) : nullptr;
}

// Element `index` of the array in local s for push.v, when it exists and
// holds a plain number; null for everything the handler reports or converts.
inline const RValue* ReadableElement(RValue* s, int32_t index, uint32_t kinds = kPlainKinds) {
    if (!s || (s->kind & MASK_KIND_RVALUE) != VALUE_ARRAY || !s->pRefArray || index < 0) return nullptr;
    RefCountedArray* a = s->pRefArray;
    // Most arrays have one row: an index within a row's stride needs no division.
    int32_t row = 0, column = index;
    if (__builtin_expect(index >= ARRAY_ROW_STRIDE, 0)) row = index / ARRAY_ROW_STRIDE, column = index % ARRAY_ROW_STRIDE;
    if (row >= a->rowCount || column >= a->rows[row].length) return nullptr;
    const RValue* e = &a->rows[row].elements[column];
    if (!KindIn(e, kinds)) return nullptr;
    if (!a->owner) a->owner = s;
    return e;
}

// What a push reads of a local or an array: plain numbers, and texts (a key
// or an argument kept there), which the stack takes a reference to.
constexpr uint32_t kPushableKinds = kPlainKinds | (1u << VALUE_STRING);
inline const RValue* PushableElement(RValue* s, int32_t index) { return ReadableElement(s, index, kPushableKinds); }
inline void PushElement(uint8_t* at, const RValue* e) {
    if ((e->kind & MASK_KIND_RVALUE) == VALUE_STRING && e->pRefString) ++e->pRefString->m_refCount;
    std::memcpy(at, e, 16);
}

// Loops that index arrays by a counting local walk them in order: the line a
// few elements on is asked for now, so that the walk does not wait on it.
// (A prefetch never faults, past the row's end included.)
inline void ReadAhead(const RValue* e) { __builtin_prefetch(e + 16); }

// Variable slot `slot` of the running self, where the handlers would find
// it in the instance's flat slots; null where they must run.
inline RValue* SelfSlot(const VMFrame* f, int32_t slot) {
    return f->self && g_VMHooks.selfSlot ? g_VMHooks.selfSlot(f->self, slot) : nullptr;
}

// The plain number v stored as element `index` of the array variable s
// when the array is s's own and the element is in range (or an append its
// row's block has room for) and holds no reference; false, with nothing
// changed, for everything else.
__attribute__((always_inline)) inline bool StoreInPlace(RValue* s, const RValue* v, int32_t index) {
    RefCountedArray* a = (s->kind & MASK_KIND_RVALUE) == VALUE_ARRAY ? s->pRefArray : nullptr;
    if (a && (a->owner == s || a->refCount == 1) && KindIn(v, kPlainKinds)) {
        // An element in range, or an append the row's block has room for.
        RValue* e = Array_ElementInPlace(a, index);
        if (e && !RValue_HoldsRef(e)) {
            if (!a->owner) a->owner = s;
            std::memcpy(static_cast<void*>(e), v, 16);
            return true;
        }
    }
    return false;
}

// pop.v.v of the value v into element `index` of the array in local s; the
// offset names the pop in a report from the full path.
__attribute__((always_inline)) inline void StoreElement(VMFrame* f, RValue* s, RValue* v, int32_t index,
                                                        int32_t offset) {
    if (StoreInPlace(s, v, index)) return;
    // Growing the array allocates: a report from there names the pop.
    f->currentOffset = offset;
    VM_StoreLocal(s, v, index);
}

}  // namespace fast_ops
