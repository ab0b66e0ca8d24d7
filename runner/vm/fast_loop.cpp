// The plain loop's ops: one indirect jump an op, operands read as the
// handlers would read them, and every case the op was not made for handed to
// the handlers before anything changes.
#include <cstring>

#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/vm/builtin_call.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/call_record.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/fast_operands.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/level_plans.h"
#include "runner/vm/vm_compare.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

using namespace fast_ops;

namespace {

// The views of instances read through their ids, kept from run to run
// while they hold (see VMHooks::idGeneration): code reads the same few
// instances through their ids over and over, from event to event.
struct IdView {
    int32_t id = -1;
    uint64_t generation = 0;
    VMSlotView view{nullptr, 0, 0};
    const uint8_t* gone = nullptr;
};
constexpr uint32_t kIdViews = 64;
IdView g_idViews[kIdViews];

// The kept view of the instance `id` names, taken afresh where it no longer
// holds; null where idSlots finds no slots.
inline const VMSlotView* IdView_Of(int32_t id) {
    IdView& v = g_idViews[uint32_t(id) % kIdViews];
    const uint64_t generation = g_VMHooks.idGeneration ? *g_VMHooks.idGeneration : 0;
    if (v.id != id || v.generation != generation || *v.gone) {
        if (!g_VMHooks.idSlots || !g_VMHooks.idSlots(id, &v.view, &v.gone)) {
            v.id = -1;
            return nullptr;
        }
        v.id = id;
        v.generation = generation;
    }
    return &v.view;
}

// Runs ops from `op`. A script call made by an op enters its callee's ops in
// the same run, and the callee's return goes on in the caller's ops: a call
// costs no native stack and no new run. The run returns whenever no op starts
// where the frame stands; its caller then looks at where the frame is.
// Each op keeps its own dispatch jump (no shared tails), which the branch
// predictor then learns per op. Only GCC has the switch (clang, which builds
// the fuzz targets, rejects the attribute).
#if defined(__GNUC__) && !defined(__clang__)
#define QB_OWN_DISPATCH_JUMPS __attribute__((optimize("no-crossjumping")))
#else
#define QB_OWN_DISPATCH_JUMPS
#endif
// The op at `pc` in the running code (whose ops are `ops`), kept in a call's
// record for its return; null where no op starts.
inline const VMFastOp* ResumeOp(const VMFrame* f, const VMFastOp* ops, int32_t pc) {
    const int32_t n = pc < f->codeSize ? f->fast->opAt[uint32_t(pc) >> 2] : -1;
    return n >= 0 ? ops + n : nullptr;
}

QB_OWN_DISPATCH_JUMPS uint8_t* RunOps(VMFrame* f, const VMFastOp* op, uint8_t* sp) {
    static void* const kLabels[] = {
        &&classic,   &&end,      &&push_d,   &&push_i, &&push_local, &&pop_local, &&pop_local_number, &&push_element, &&pop_element,
        &&arith_dv,  &&arith_iv, &&arith_vv, &&set,    &&set_branch, &&b,         &&bt,           &&bf,
        &&conv_vi,   &&conv_iv,  &&local_arith_k, &&local_set_k_branch, &&push_argument, &&local_add_k_self,
        &&arg_arith_k, &&arg_set_k_branch, &&locals_arith, &&call_script, &&ret_v, &&local_step_branch,
        &&push_element_at, &&pop_element_at, &&arith_pop_local, &&store_element_at, &&local_arith_element,
        &&ret_argument, &&ret_arith, &&arg_arith_k_call,
        &&push_self, &&pop_self, &&push_builtin, &&pop_builtin, &&push_of_id, &&push_local_of_id, &&local_of_id,
        &&push_global_element, &&push_global_element_at, &&set_local, &&arith_k, &&and_bb, &&neg_v,
        &&classic, &&classic, &&local_append_text,
        &&locals_step_branch, &&field_set_local, &&local_global_element, &&locals_of_id,
        &&push_self_element, &&pop_self_element, &&push_self_element_at, &&pop_self_element_at, &&call_builtin,
        &&push_real, &&classic, &&self_elements_arith, &&self_element_set_k_branch,
        &&local_set_of_id_branch, &&local_self, &&self_local, &&classic, &&local_test_branch,
        &&local_set_constant, &&locals_arith_local, &&local_arith_k_set_k_branch, &&locals_self,
        &&push_prop, &&pop_prop, &&push_local_prop, &&pop_local_prop, &&dup_v, &&call_value, &&push_scope,
        &&local_prop_arith_k,
        &&push_global, &&pop_global, &&push_local_method, &&ret_arg_arith_k, &&arith_local_pop_local,
        &&classic, &&push_text_value,
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == FK_KIND_COUNT, "one place for each kind, in order");
    if (!f) return reinterpret_cast<uint8_t*>(const_cast<void**>(kLabels));
    const VMFastOp* ops = f->fast->ops;
    // Built-in functions may move the locals' slots or set the epsilon; they
    // run through the handlers, after which both are read again.
    Slots locals = SlotsOf(f);
    RValue* slots = locals.slots;
    uint32_t slotCount = locals.count;
    // The running call's arguments: they change only with calls and returns.
    const RValue* args = VM_Args;
    uint32_t argCount = VM_Args ? uint32_t(VM_ArgCount) : 0;
    double epsilon = g_CompareEpsilon;
    // Less than, the common test, compares with it negated: kept so.
    double negEpsilon = -epsilon;
    // The branch count lives here while ops run, in VM_BranchCount while handlers do.
    uint32_t branches = VM_BranchCount;
    // What a return hands the caller, and the offset of its ret.
    VMValueBits retValue;
    int32_t retOffset;
    // The running self's slots (kept in the frame) on the same terms.
    f->viewSelf = nullptr;
    // The view of the instance last read through an id, on the same terms.
    int32_t viewId = -1;
    const VMSlotView* view = nullptr;
    // The global object's slots on the same terms, for reads.
    bool globalKnown = false;
    VMSlotView globalView{nullptr, 0, 0};
    // The id of the global last found plain by name (globalNamePlain), on
    // the same terms: names change only through code other than the ops.
    int32_t plainGlobal = -1;
    // The script last called and its code object, kept on the same terms
    // (only a load, which a builtin makes, changes the script table).
    int32_t calledIndex = -1;
    CCode* called = nullptr;
    const int32_t instanceFlag = g_VMHooks.instanceFlagOffset;

// The running call's argument n, or null when it has none.
#define ARGUMENT(n) (uint32_t(n) < argCount ? &args[n] : nullptr)
// The locals and arguments of the level the run is in now.
#define ENTER_LEVEL()                                    \
    do {                                                 \
        locals = f->locals ? SlotsOf(f) : Slots{nullptr, 0}; \
        slots = locals.slots;                            \
        slotCount = locals.count;                        \
        args = VM_Args;                                  \
        argCount = VM_Args ? uint32_t(VM_ArgCount) : 0;  \
    } while (0)
#define FORGET_VIEW() (viewId = -1, f->viewSelf = nullptr, globalKnown = false, calledIndex = -1, plainGlobal = -1)
// Variable slot `slot` of the instance `id` names (an instance id), where
// idSlot would find it; null where it would not. The last id read is
// remembered while only the ops run (nothing else may mark its instance).
#define ID_SLOT(id, slot)                                                                                 \
    ((id) == viewId || ((view = IdView_Of(id)) && (viewId = (id), true))                                  \
         ? (uint32_t(slot) < view->count ? &view->slots[size_t(uint32_t(slot)) * view->stride] : nullptr) \
         : nullptr)
// Variable slot `slot` of the running self, where selfSlot finds it: from
// the kept view while it may be kept, else through selfSlot.
#define SELF_SLOT(slot)                                                                                         \
    (f->self && (f->self == f->viewSelf || (g_VMHooks.selfSlots && g_VMHooks.selfSlots(f->self, &f->selfView) &&   \
                                            (f->viewSelf = f->self, true)))                                     \
         ? (uint32_t(slot) < f->selfView.count ? &f->selfView.slots[size_t(uint32_t(slot)) * f->selfView.stride]  \
                                               : nullptr)                                                       \
         : SelfSlot(f, slot))
// Global variable slot `slot` for a read: from the kept view while it may
// be kept, else where globalSlot finds it.
#define GLOBAL_SLOT(slot)                                                                                          \
    (globalKnown || (g_VMHooks.globalSlots && g_VMHooks.globalSlots(&globalView) && (globalKnown = true))          \
         ? (uint32_t(slot) < globalView.count ? &globalView.slots[size_t(uint32_t(slot)) * globalView.stride] : nullptr) \
         : (g_VMHooks.globalSlot ? g_VMHooks.globalSlot(slot) : nullptr))
// Whether the global of this id is read and written as a plain slot.
#define PLAIN_GLOBAL(id) \
    ((id) == plainGlobal || (g_VMHooks.globalNamePlain && g_VMHooks.globalNamePlain(id) && (plainGlobal = (id), true)))
#define DISPATCH() goto*(op->label)
#define NEXT()  \
    do {        \
        ++op;   \
        DISPATCH(); \
    } while (0)
#define JUMP(t)           \
    do {                  \
        op = ops + (t);   \
        DISPATCH();       \
    } while (0)
// Every 4,096th branch pumps messages: the handlers take that one.
#define COUNT_BRANCH() \
    if (__builtin_expect(((branches + 1) & 0xFFF) == 0, 0)) goto classic
// A number (s) compared with the op's constant, then the op's branch.
#define BRANCH_ON_CONSTANT(s)                                                               \
    do {                                                                                    \
        COUNT_BRANCH();                                                                     \
        const RValue* tested = (s);                                                         \
        if (!tested || !KindIn(tested, kNumberKinds)) goto classic;                         \
        ++branches;                                                                         \
        DECIDE_BRANCH(tested->val - op->k.d, op->b != 0);                                   \
    } while (0)
// The op's target when comparison kind op->op of the difference d answers
// `wanted`, else the next op; less than, the common test, in a straight line.
#define DECIDE_BRANCH(d, wanted)                                                          \
    do {                                                                                  \
        const double difference = (d);                                                    \
        if (__builtin_expect(op->op == 1, 1)) {                                           \
            if ((difference < negEpsilon) == (wanted)) JUMP(op->target);                  \
            NEXT();                                                                       \
        }                                                                                 \
        if (op->op == 6) {                                                                \
            if ((difference > epsilon) == (wanted)) JUMP(op->target);                     \
            NEXT();                                                                       \
        }                                                                                 \
        if (VM_DecideCompare(op->op, difference, epsilon) == (wanted)) JUMP(op->target);  \
        NEXT();                                                                           \
    } while (0)

    DISPATCH();

classic:
    // A level's locals are made at its first local written: an op that met
    // none makes them here and runs again (it changed nothing). Making them
    // moves no variable's slots and loads nothing: the kept views stand.
    if (!slots && !f->locals && f->localsGiven == kLocalsOwn && f->codeObject && f->codeObject->m_locals > 0 && VM_Locals(f)) {
        ENTER_LEVEL();
        DISPATCH();
    }
    FORGET_VIEW();
    VM_BranchCount = branches;
    f->pc = op->pc;
    {
        const VMBuffer* running = f->code;
        const int32_t first = op->pc, last = op->next;
        do {
            sp = VM_Step(f, sp);
        } while (f->code == running && f->pc > first && f->pc < last);
    }
go_on:
    FORGET_VIEW();
    // Calls, returns and jumps go on in the ops of wherever the run is now.
    if (f->pc >= f->codeSize || !f->fast || f->fast->opAt[f->pc / 4] < 0) return sp;
    branches = VM_BranchCount;
    ops = f->fast->ops;
    op = ops + f->fast->opAt[f->pc / 4];
    ENTER_LEVEL();
    epsilon = g_CompareEpsilon;
    negEpsilon = -epsilon;
    DISPATCH();
end:
    VM_BranchCount = branches;
    f->pc = op->pc;
    return sp;
push_d:
    sp -= 8;
    VM_Store(sp, op->k.d);
    NEXT();
push_i:
    sp -= 4;
    VM_Store(sp, op->k.i);
    NEXT();
push_local: {
    const RValue* s = Slot(slots, slotCount, op->a);
    // Texts take a reference of their own; script objects are copied whole.
    if (!s || !KindIn(s, kPushableKinds | kCopiedKinds)) goto classic;
    if (op->op) ArrayIndexError.error = 0;
    sp -= 16;
    PushElement(sp, s);
    NEXT();
}
pop_local_number: {
    RValue* s = Slot(slots, slotCount, op->a);
    if (!s || RValue_HoldsRef(s)) goto classic;
    ArrayIndexError.error = 0;
    if (op->t2 == VM_DOUBLE) {
        VM_StoreReal(s, VM_Load<double>(sp));
        sp += 8;
    } else {
        VM_StoreReal(s, VM_Load<int32_t>(sp));
        sp += 4;
    }
    NEXT();
}
pop_local: {
    RValue* s = Slot(slots, slotCount, op->a);
    const RValue v = VM_Load<RValue>(sp);
    // A script object is copied whole, as the handler's assignment copies it.
    if (!s || RValue_HoldsRef(s) || !KindIn(&v, kCopiedKinds)) goto classic;
    std::memcpy(static_cast<void*>(s), sp, 16);  // one 16-byte store, for the next push to forward
    sp += 16;
    NEXT();
}
push_element: {
    const RValue* e = PushableElement(Slot(slots, slotCount, op->a), VM_Load<int32_t>(sp));
    if (!e) goto classic;
    ArrayIndexError.error = 0;
    sp = sp + 4 - 16;
    PushElement(sp, e);
    NEXT();
}
push_element_at: {
    int32_t index;
    if (!LocalIndex(op, slots, slotCount, &index)) goto classic;
    const RValue* e = PushableElement(Slot(slots, slotCount, op->c), index);
    if (!e) goto classic;
    ReadAhead(e);
    ArrayIndexError.error = 0;
    sp -= 16;
    PushElement(sp, e);
    NEXT();
}
pop_element: {
    RValue* s = Slot(slots, slotCount, op->a);
    if (!s) goto classic;
    RValue v = VM_Load<RValue>(sp + 4);
    StoreElement(f, s, &v, VM_Load<int32_t>(sp), op->pc);
    sp += 20;
    NEXT();
}
pop_element_at: {
    int32_t index;
    RValue* s = Slot(slots, slotCount, op->c);
    if (!s || !LocalIndex(op, slots, slotCount, &index)) goto classic;
    RValue v = VM_Load<RValue>(sp);
    StoreElement(f, s, &v, index, op->k.i);
    sp += 16;
    NEXT();
}
store_element_at: {
    const RValue* x = Slot(slots, slotCount, op->d);
    RValue* s = Slot(slots, slotCount, op->c);
    int32_t index;
    if (!x || !KindIn(x, kPlainKinds) || !s || !LocalIndex(op, slots, slotCount, &index)) goto classic;
    RValue v = *x;
    StoreElement(f, s, &v, index, op->k.i);
    NEXT();
}
local_arith_element: {
    const RValue* l = Slot(slots, slotCount, op->d);
    RValue* d = Slot(slots, slotCount, op->e);
    int32_t index;
    if (!l || !d || !KindIn(l, kNumberKinds) || RValue_HoldsRef(d) || !LocalIndex(op, slots, slotCount, &index))
        goto classic;
    const RValue* r = ReadableElement(Slot(slots, slotCount, op->c), index);
    if (!r || !KindIn(r, kNumberKinds)) goto classic;
    ArrayIndexError.error = 0;
    VM_StoreReal(d, Arith(op->op, l->val, r->val));
    NEXT();
}
arith_pop_local: {
    const RValue r = VM_Load<RValue>(sp), l = VM_Load<RValue>(sp + 16);
    RValue* d = Slot(slots, slotCount, op->b);
    if (!d || RValue_HoldsRef(d) || !KindIn(&l, kNumberKinds) || !KindIn(&r, kNumberKinds)) goto classic;
    sp += 32;
    VM_StoreReal(d, Arith(op->op, l.val, r.val));
    NEXT();
}
arith_local_pop_local: {
    // As the push of the local and the arithmetic would: the value below is
    // the left operand; the local is read before the store (it may be b).
    const RValue l = VM_Load<RValue>(sp);
    const RValue* r = Slot(slots, slotCount, op->a);
    RValue* d = Slot(slots, slotCount, op->b);
    if (!r || !d || RValue_HoldsRef(d) || !KindIn(&l, kNumberKinds) || !KindIn(r, kNumberKinds)) goto classic;
    sp += 16;
    VM_StoreReal(d, Arith(op->op, l.val, r->val));
    NEXT();
}
local_append_text: {
    // What the handlers do when the local alone holds its text: the sum is
    // that text grown, stored back; anything else takes them.
    RValue* s = Slot(slots, slotCount, op->a);
    if (!s || s->kind != VALUE_STRING || s->flags != 0 || !s->pRefString || s->pRefString->m_refCount != 1)
        goto classic;
    const char* text = ConstantText(op->c);
    if (!text || !s->pRefString->AppendInPlace(text, std::strlen(text))) goto classic;
    NEXT();
}
arith_dv:
    if (!ArithConstant<double>(op->op, &sp)) goto classic;
    NEXT();
arith_iv:
    if (!ArithConstant<int32_t>(op->op, &sp)) goto classic;
    NEXT();
arith_vv: {
    const RValue r = VM_Load<RValue>(sp), l = VM_Load<RValue>(sp + 16);
    if (!KindIn(&l, kNumberKinds) || !KindIn(&r, kNumberKinds)) goto classic;
    sp += 16;
    VM_StoreReal(sp, Arith(op->op, l.val, r.val));
    NEXT();
}
set: {
    bool result;
    if (!Compare(op, &sp, epsilon, &result)) goto classic;
    sp -= 4;
    VM_Store(sp, int32_t(result));
    NEXT();
}
set_branch: {
    COUNT_BRANCH();
    bool result;
    if (!Compare(op, &sp, epsilon, &result)) goto classic;
    ++branches;
    if (result == (op->a != 0)) JUMP(op->target);
    NEXT();
}
b:
    COUNT_BRANCH();
    ++branches;
    JUMP(op->target);
bt:
bf: {
    COUNT_BRANCH();
    ++branches;
    const bool taken = (VM_Load<int32_t>(sp) != 0) == (op->kind == FK_BT);
    sp += 4;
    if (taken) JUMP(op->target);
    NEXT();
}
conv_vi: {
    const RValue v = VM_Load<RValue>(sp);
    int32_t i;
    if (KindIn(&v, kNumberKinds)) {
        i = VM_Trunc32(v.val);
    } else if ((v.kind & MASK_KIND_RVALUE) == VALUE_INT32) {
        i = v.v32;
    } else {
        goto classic;
    }
    sp += 12;
    VM_Store(sp, i);
    NEXT();
}
conv_iv: {
    const int32_t i = VM_Load<int32_t>(sp);
    sp -= 12;
    VM_StoreReal(sp, i);
    NEXT();
}
local_arith_k: {
    const RValue* s = Slot(slots, slotCount, op->a);
    RValue* d = Slot(slots, slotCount, op->b);
    if (!s || !d || !KindIn(s, kNumberKinds) || RValue_HoldsRef(d)) goto classic;
    VM_StoreReal(d, Arith(op->op, s->val, op->k.d));
    NEXT();
}
local_set_k_branch:
    BRANCH_ON_CONSTANT(Slot(slots, slotCount, op->a));
push_argument: {
    const RValue* s = ARGUMENT(op->a);
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    sp -= 16;
    std::memcpy(sp, s, 16);
    NEXT();
}
local_add_k_self: {
    RValue* s = Slot(slots, slotCount, op->a);
    if (!s || VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(&s->flags)) != 0) goto classic;
    VM_StoreReal(s, s->val + op->k.d);  // flags and kind are zero: the whole value, for the next push to forward
    NEXT();
}
// Local s += the op's step, then compared with k2 and the branch taken or not.
#define STEP_AND_BRANCH(s)                                                                      \
    do {                                                                                        \
        const double x = (s)->val + op->k.d;                                                    \
        VM_StoreReal((s), x);                                                                   \
        ++branches;                                                                             \
        /* Less than, the common loop test, in its own straight line; the */                    \
        /* branch back to the loop's start is the common outcome. */                            \
        if (__builtin_expect(op->op == 1, 1)) {                                                 \
            if (__builtin_expect((x - op->k2 < negEpsilon) == (op->b != 0), 1)) JUMP(op->target); \
            NEXT();                                                                             \
        }                                                                                       \
        if (VM_DecideCompare(op->op, x - op->k2, epsilon) == (op->b != 0)) JUMP(op->target);    \
        NEXT();                                                                                 \
    } while (0)
local_step_branch: {
    COUNT_BRANCH();
    RValue* s = Slot(slots, slotCount, op->a);
    if (!s || VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(&s->flags)) != 0) goto classic;
    STEP_AND_BRANCH(s);
}
locals_step_branch: {
    COUNT_BRANCH();
    RValue* sum = Slot(slots, slotCount, op->d);
    RValue* s = Slot(slots, slotCount, op->a);
    // Both checked before either changes (they may be one local).
    if (!sum || !s || VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(&sum->flags)) != 0 ||
        VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(&s->flags)) != 0)
        goto classic;
    if (op->target == int32_t(op - ops) && op->d != op->a && op->op == 1 && op->b != 0) {
        // The loop is this op alone (while less than): its two locals stay
        // in registers round after round, up to the branch that pumps messages.
        double total = sum->val, x = s->val;
        const double k3 = op->k3, k = op->k.d, limit = op->k2;
        bool again;
        do {
            total += k3;
            x += k;
            ++branches;
            again = x - limit < negEpsilon;
        } while (again && ((branches + 1) & 0xFFF) != 0);
        VM_StoreReal(sum, total);
        VM_StoreReal(s, x);
        if (again) JUMP(op->target);
        NEXT();
    }
    VM_StoreReal(sum, sum->val + op->k3);
    STEP_AND_BRANCH(s);
}
#undef STEP_AND_BRANCH
arg_arith_k: {
    const RValue* s = ARGUMENT(op->a);
    if (!s || !KindIn(s, kNumberKinds)) goto classic;
    sp -= 16;
    VM_StoreReal(sp, Arith(op->op, s->val, op->k.d));
    NEXT();
}
arg_set_k_branch:
    BRANCH_ON_CONSTANT(ARGUMENT(op->a));
locals_arith: {
    // The left operand is the first pushed.
    const RValue* l = Slot(slots, slotCount, op->a);
    const RValue* r = Slot(slots, slotCount, op->b);
    if (!l || !r || !KindIn(l, kNumberKinds) || !KindIn(r, kNumberKinds)) goto classic;
    sp -= 16;
    VM_StoreReal(sp, Arith(op->op, l->val, r->val));
    NEXT();
}
arg_arith_k_call: {
    const RValue* s = ARGUMENT(op->a);
    if (!s || !KindIn(s, kNumberKinds)) goto classic;
    sp -= 16;
    VM_StoreReal(sp, Arith(op->op, s->val, op->k.d));
    goto call_script;
}
call_script: {
    // The callee shares the frame and its self: whatever may change self's
    // slots there forgets the frame's view itself.
    viewId = -1;
    f->currentOffset = op->e;
    f->pc = op->next;
    // A script whose code is built, with room and depth to spare, is entered
    // here and its ops run on; anything else takes the full call.
    if (op->c != calledIndex) {
        called = g_VMHooks.scriptCode ? g_VMHooks.scriptCode(op->c) : nullptr;
        calledIndex = op->c;
    }
    CCode* const script = called;
    const VMBuffer* buffer = script ? script->m_code : nullptr;
    const int argc = op->d;
    // (A buffer has its ops only once it is checked and built, and never when empty.)
    if (!buffer || !buffer->m_fast || f->depth >= kCallDepthLimit ||
        g_Launch.trace || sp - f->stackBlock < kCallRecordSize + VM_LevelPlans(buffer)->stackNeed ||
        (argc != 0 && (reinterpret_cast<uintptr_t>(sp) & 7))) {
        VM_BranchCount = branches;
        sp = VM_CallScriptIndex(op->c, argc, sp, f);
        goto go_on;
    }
    RValue* const calleeArgs = reinterpret_cast<RValue*>(sp);
    sp = VM_PushCallRecord(f, script, argc, sp, calleeArgs, false, nullptr, ResumeOp(f, ops, op->next));
    args = calleeArgs;
    argCount = uint32_t(argc);
    goto entered;
}
entered: {
    // A level just entered: it has no locals yet and its arguments are the
    // ones just pushed (args and argCount).
    const int32_t start = f->fast->opAt[uint32_t(f->pc) >> 2];
    if (start < 0) {
        VM_BranchCount = branches;
        return sp;
    }
    ops = f->fast->ops;
    op = ops + start;
    locals = Slots{nullptr, 0};
    slots = nullptr;
    slotCount = 0;
    DISPATCH();
}
push_self: {
    const RValue* s = SELF_SLOT(op->a);
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    sp -= 16;
    std::memcpy(sp, s, 16);
    NEXT();
}
pop_self: {
    RValue* s = SELF_SLOT(op->a);
    const RValue v = VM_Load<RValue>(sp);
    if (!s || RValue_HoldsRef(s) || !KindIn(&v, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(s), sp, 16);
    sp += 16;
    NEXT();
}
push_self_element: {
    const RValue* e = PushableElement(SELF_SLOT(op->a), VM_Load<int32_t>(sp));
    if (!e) goto classic;
    ArrayIndexError.error = 0;
    sp = sp + 4 - 16;
    PushElement(sp, e);
    NEXT();
}
push_self_element_at: {
    int32_t index;
    if (!LocalIndex(op, slots, slotCount, &index)) goto classic;
    const RValue* e = PushableElement(SELF_SLOT(op->c), index);
    if (!e) goto classic;
    ReadAhead(e);
    ArrayIndexError.error = 0;
    sp -= 16;
    PushElement(sp, e);
    NEXT();
}
pop_self_element: {
    // Only a store in place: growth, copies and references take the handler.
    RValue* s = SELF_SLOT(op->a);
    const RValue v = VM_Load<RValue>(sp + 4);
    if (!s || !StoreInPlace(s, &v, VM_Load<int32_t>(sp))) goto classic;
    ArrayIndexError.error = 0;
    sp += 20;
    NEXT();
}
pop_self_element_at: {
    int32_t index;
    RValue* s = SELF_SLOT(op->c);
    const RValue v = VM_Load<RValue>(sp);
    if (!s || !LocalIndex(op, slots, slotCount, &index) || !StoreInPlace(s, &v, index)) goto classic;
    ArrayIndexError.error = 0;
    sp += 16;
    NEXT();
}
self_elements_arith: {
    // Both reads and the store checked before anything changes.
    int32_t index;
    if (!LocalIndex(op, slots, slotCount, &index)) goto classic;
    const RValue* l = ReadableElement(SELF_SLOT(op->c), index);
    if (!l || !KindIn(l, kNumberKinds)) goto classic;
    const RValue* r = ReadableElement(SELF_SLOT(op->d), index);
    if (!r || !KindIn(r, kNumberKinds)) goto classic;
    ReadAhead(l);
    ReadAhead(r);
    RValue* s = SELF_SLOT(op->e);
    const RValue v = VM_Real(Arith(op->op, l->val, r->val));
    if (!s || !StoreInPlace(s, &v, index)) goto classic;
    ArrayIndexError.error = 0;
    NEXT();
}
self_element_set_k_branch: {
    COUNT_BRANCH();
    int32_t index;
    if (!LocalIndex(op, slots, slotCount, &index)) goto classic;
    const RValue* e = ReadableElement(SELF_SLOT(op->c), index);
    if (!e || !KindIn(e, kNumberKinds)) goto classic;
    ReadAhead(e);
    ArrayIndexError.error = 0;
    ++branches;
    DECIDE_BRANCH(e->val - op->k.d, op->d != 0);
}
push_text_value: {
    // What push.s and conv.s.v make of a constant with a text: its shared
    // record, a reference more, as a value without flags.
    RefCountedString* record = VM_ConstantString(uint32_t(op->c));
    if (!record) goto classic;
    sp -= 16;
    RValue v;
    v.v64 = 0;
    v.pRefString = record;
    v.flags = 0;
    v.kind = VALUE_STRING;
    VM_Store(sp, v);
    NEXT();
}
push_real:
    sp -= 16;
    VM_StoreReal(sp, op->k.d);
    NEXT();
call_builtin: {
    // As the handlers make the call: a builtin may reach anything (run
    // code, destroy instances, set the epsilon). The slots of a locals
    // object keep their array from its making to its release, so the
    // level's are read again only when the frame took other locals.
    FORGET_VIEW();
    VM_BranchCount = branches;
    const int32_t after = op->k.i;
    f->currentOffset = op->e;
    f->pc = after;
    const ZZObjectBase* const callerLocals = f->locals;
    bool plain;
    const BuiltinFunctionRecord* const record = Function_Record(op->c);
    if (__builtin_expect(record && record->function && !(reinterpret_cast<uintptr_t>(sp) & 7), 1)) {
        sp = VM_CallBuiltinRecord(record, op->d, sp, f, &plain);
    } else {
        sp = VM_CallBuiltin(op->c, op->d, sp, f, &plain);
    }
    // A report that ended the run, or a throw, goes on where the run stands.
    if (!plain || f->pc != after) goto go_on;
    if (op->t1) {
        // popz.v of an unset result throws: the handler takes it.
        if ((VM_Load<RValue>(sp).kind & MASK_KIND_RVALUE) == VALUE_UNSET) goto go_on;
        VM_FreeValueAt(sp);
        sp += 16;
        f->pc = op->next;
    }
    branches = VM_BranchCount;
    if (__builtin_expect(f->locals != callerLocals, 0)) {
        ENTER_LEVEL();
    } else {
        args = VM_Args;
        argCount = VM_Args ? uint32_t(VM_ArgCount) : 0;
    }
    epsilon = g_CompareEpsilon;
    negEpsilon = -epsilon;
    NEXT();
}
push_builtin: {
    // A float field of an instance, read in place.
    if (op->e >= 0 && f->self && instanceFlag >= 0 &&
        VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(f->self) + instanceFlag) != 0) {
        ArrayIndexError.error = 0;
        sp -= 16;
        VM_StoreReal(sp, double(VM_Load<float>(reinterpret_cast<const uint8_t*>(f->self) + op->e)));
        NEXT();
    }
    // The getter runs as the handler runs it; it may report, at this place.
    FORGET_VIEW();
    if (!f->self || !g_VMHooks.getValue) goto classic;
    f->currentOffset = op->pc;
    ArrayIndexError.error = 0;
    RValue out = VM_Unset();
    const bool found = g_VMHooks.getValue(f->self, op->a, ARRAY_INDEX_NONE, &out);
    sp -= 16;
    StoreJustWritten(sp, out);
    if (__builtin_expect(found && RValue_Kind(&out) != VALUE_UNSET, 1)) NEXT();
    VM_BranchCount = branches;
    f->pc = op->next;
    VM_ReportPush(f, op->c, op->a, ARRAY_INDEX_NONE, out, found);
    goto go_on;
}
pop_builtin: {
    FORGET_VIEW();
    RValue v = VM_Load<RValue>(sp);
    if (!f->self || !g_VMHooks.setValue || !KindIn(&v, kPlainKinds)) goto classic;
    f->currentOffset = op->pc;
    sp += 16;
    ArrayIndexError.error = 0;
    VM_BranchCount = branches;
    const bool ok = g_VMHooks.setValue(f->self, op->a, ARRAY_INDEX_NONE, &v);
    // A setter may reach anything a builtin function may.
    if (__builtin_expect(ok && f->pc < f->codeSize, 1)) {
        args = VM_Args;
        argCount = VM_Args ? uint32_t(VM_ArgCount) : 0;
        epsilon = g_CompareEpsilon;
        negEpsilon = -epsilon;
        NEXT();
    }
    f->pc = op->next;
    if (!ok) VM_ReportPop(f, op->c, op->a, ARRAY_INDEX_NONE);
    goto go_on;
}
push_of_id: {
    const int32_t id = VM_Load<int32_t>(sp);
    const RValue* s = id >= kFirstInstanceTarget ? ID_SLOT(id, op->a) : nullptr;
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    sp = sp + 4 - 16;
    std::memcpy(sp, s, 16);
    NEXT();
}
push_local_of_id: {
    const RValue* l = Slot(slots, slotCount, op->b);
    if (!l || !KindIn(l, kNumberKinds)) goto classic;
    const int32_t id = VM_Trunc32(l->val);
    const RValue* s = id >= kFirstInstanceTarget ? ID_SLOT(id, op->a) : nullptr;
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    sp -= 16;
    std::memcpy(sp, s, 16);
    NEXT();
}
local_set_of_id_branch: {
    // The whole op is checked before anything changes: otherwise the
    // handlers run its instructions from the first.
    COUNT_BRANCH();
    const RValue* l = Slot(slots, slotCount, op->b);
    const RValue* x = Slot(slots, slotCount, op->c);
    if (!l || !x || !KindIn(l, kNumberKinds)) goto classic;
    const int32_t id = VM_Trunc32(l->val);
    const RValue* s = id >= kFirstInstanceTarget ? ID_SLOT(id, op->a) : nullptr;
    if (!s) goto classic;
    double delta;
    if (KindIn(x, kNumberKinds) && KindIn(s, kNumberKinds)) {
        delta = x->val - s->val;
    } else {
        Side left{}, right{};
        if (!ReadSide(VM_VARIABLE, reinterpret_cast<const uint8_t*>(x), &left) ||
            !ReadSide(VM_VARIABLE, reinterpret_cast<const uint8_t*>(s), &right))
            goto classic;
        delta = Difference(left, right);
    }
    ArrayIndexError.error = 0;
    ++branches;
    DECIDE_BRANCH(delta, op->d != 0);
}
local_set_constant: {
    RValue* d = Slot(slots, slotCount, op->a);
    if (!d || RValue_HoldsRef(d)) goto classic;
    ArrayIndexError.error = 0;
    VM_StoreReal(d, op->k.d);
    NEXT();
}
locals_arith_local: {
    const RValue* l = Slot(slots, slotCount, op->a);
    const RValue* r = Slot(slots, slotCount, op->b);
    RValue* d = Slot(slots, slotCount, op->c);
    if (!l || !r || !d || !KindIn(l, kNumberKinds) || !KindIn(r, kNumberKinds) || RValue_HoldsRef(d)) goto classic;
    VM_StoreReal(d, Arith(op->op, l->val, r->val));
    NEXT();
}
local_arith_k_set_k_branch: {
    COUNT_BRANCH();
    const RValue* x = Slot(slots, slotCount, op->a);
    if (!x || !KindIn(x, kNumberKinds)) goto classic;
    ++branches;
    DECIDE_BRANCH(Arith(uint8_t(op->e), x->val, op->k.d) - op->k2, op->b != 0);
}
locals_self: {
    // Every pair checked before any local changes, as FK_LOCALS_OF_ID.
    const int pairs = op->t1;
    RValue* to[4];
    const RValue* from[4];
    for (int j = 0; j < pairs; ++j) {
        const int32_t slot = j == 0 ? op->a : op->more[2 * j - 2], local = j == 0 ? op->c : op->more[2 * j - 1];
        to[j] = Slot(slots, slotCount, local);
        from[j] = SELF_SLOT(slot);
        if (!to[j] || RValue_HoldsRef(to[j]) || !from[j] || !KindIn(from[j], kPlainKinds)) goto classic;
    }
    ArrayIndexError.error = 0;
    for (int j = 0; j < pairs; ++j) std::memcpy(static_cast<void*>(to[j]), from[j], 16);
    NEXT();
}
local_test_branch: {
    // conv.v.b of the local: a real above one half, an integer above 0.
    COUNT_BRANCH();
    const RValue* x = Slot(slots, slotCount, op->a);
    if (!x) goto classic;
    bool truth;
    if (KindIn(x, kNumberKinds)) truth = x->val > 0.5;
    else if ((x->kind & MASK_KIND_RVALUE) == VALUE_INT32) truth = x->v32 > 0;
    else if ((x->kind & MASK_KIND_RVALUE) == VALUE_INT64) truth = x->v64 > 0;
    else goto classic;
    ++branches;
    if (truth == (op->b != 0)) JUMP(op->target);
    NEXT();
}
local_self: {
    RValue* d = Slot(slots, slotCount, op->c);
    const RValue* s = SELF_SLOT(op->a);
    if (!d || RValue_HoldsRef(d) || !s || !KindIn(s, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(d), s, 16);
    NEXT();
}
self_local: {
    const RValue* x = Slot(slots, slotCount, op->b);
    RValue* s = SELF_SLOT(op->a);
    if (!x || !KindIn(x, kPlainKinds) || !s || RValue_HoldsRef(s)) goto classic;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(s), x, 16);
    NEXT();
}
local_of_id: {
    const RValue* l = Slot(slots, slotCount, op->b);
    RValue* d = Slot(slots, slotCount, op->c);
    if (!l || !d || RValue_HoldsRef(d) || !KindIn(l, kNumberKinds)) goto classic;
    const int32_t id = VM_Trunc32(l->val);
    const RValue* s = id >= kFirstInstanceTarget ? ID_SLOT(id, op->a) : nullptr;
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(d), s, 16);
    NEXT();
}
locals_of_id: {
    // Every pair checked before any local changes: the handlers then run
    // the whole op's instructions from the start.
    const RValue* l = Slot(slots, slotCount, op->b);
    if (!l || !KindIn(l, kNumberKinds)) goto classic;
    const int32_t id = VM_Trunc32(l->val);
    if (id < kFirstInstanceTarget) goto classic;
    const int pairs = op->t1;
    RValue* to[4];
    const RValue* from[4];
    for (int j = 0; j < pairs; ++j) {
        const int32_t slot = j == 0 ? op->a : op->more[2 * j - 2], local = j == 0 ? op->c : op->more[2 * j - 1];
        to[j] = Slot(slots, slotCount, local);
        from[j] = ID_SLOT(id, slot);
        if (!to[j] || RValue_HoldsRef(to[j]) || !from[j] || !KindIn(from[j], kPlainKinds)) goto classic;
    }
    ArrayIndexError.error = 0;
    for (int j = 0; j < pairs; ++j) std::memcpy(static_cast<void*>(to[j]), from[j], 16);
    NEXT();
}
push_global_element: {
    RValue* g = GLOBAL_SLOT(op->a);
    const RValue* e = PushableElement(g, VM_Load<int32_t>(sp));
    if (!e) goto classic;
    ArrayIndexError.error = 0;
    sp = sp + 4 - 16;
    PushElement(sp, e);
    NEXT();
}
push_global_element_at: {
    int32_t index;
    if (!LocalIndex(op, slots, slotCount, &index)) goto classic;
    RValue* g = GLOBAL_SLOT(op->c);
    const RValue* e = PushableElement(g, index);
    if (!e) goto classic;
    ArrayIndexError.error = 0;
    sp -= 16;
    PushElement(sp, e);
    NEXT();
}
local_global_element: {
    int32_t index;
    RValue* d = Slot(slots, slotCount, op->b);
    if (!d || RValue_HoldsRef(d) || !LocalIndex(op, slots, slotCount, &index)) goto classic;
    RValue* g = GLOBAL_SLOT(op->c);
    const RValue* e = ReadableElement(g, index);
    if (!e) goto classic;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(d), e, 16);
    NEXT();
}
set_local: {
    bool result;
    if (!CompareWithLocal(op, Slot(slots, slotCount, op->b), &sp, epsilon, &result)) goto classic;
    sp -= 4;
    VM_Store(sp, int32_t(result));
    NEXT();
}
arith_k: {
    const RValue l = VM_Load<RValue>(sp);
    if (!KindIn(&l, kNumberKinds)) goto classic;
    VM_StoreReal(sp, Arith(op->op, l.val, op->k.d));
    NEXT();
}
field_set_local: {
    if (op->c) COUNT_BRANCH();
    const RValue* r = Slot(slots, slotCount, op->b);
    const uint8_t* self = reinterpret_cast<const uint8_t*>(f->self);
    if (!r || !self || instanceFlag < 0 || VM_Load<int32_t>(self + instanceFlag) == 0) goto classic;
    double right;
    if (KindIn(r, kNumberKinds)) {
        right = r->val;
    } else if ((r->kind & MASK_KIND_RVALUE) == VALUE_INT32) {
        right = double(r->v32);
    } else {
        goto classic;
    }
    double left = double(VM_Load<float>(self + op->e));
    if (op->t1) left = Arith(uint8_t(op->d), left, op->k.d);
    ArrayIndexError.error = 0;  // as push.v of the field clears it
    int32_t result = Decide(op->op, left - right, epsilon);
    if (op->t2) {
        result = VM_Load<int32_t>(sp) == 1 && result == 1;
        sp += 4;
    }
    if (!op->c) {
        sp -= 4;
        VM_Store(sp, result);
        NEXT();
    }
    ++branches;
    if ((result != 0) == (op->c == 1)) JUMP(op->target);
    NEXT();
}
and_bb: {
    const int32_t r = VM_Load<int32_t>(sp), l = VM_Load<int32_t>(sp + 4);
    sp += 4;
    VM_Store(sp, int32_t(l == 1 && r == 1));
    NEXT();
}
neg_v: {
    const RValue v = VM_Load<RValue>(sp);
    const uint32_t kind = v.kind & MASK_KIND_RVALUE;
    if (kind != VALUE_REAL && kind != VALUE_BOOL) goto classic;
    VM_Store(sp, -0.0 - v.val);  // the number only: kind and flags stay
    NEXT();
}
push_prop:
push_local_prop: {
    // A property read that runs no getter; the object's value needs no release.
    // The stack keeps 4-byte alignment, so a value on it is read as a copy.
    RValue held;
    const RValue* o = op->kind == FK_PUSH_PROP ? (held = VM_Load<RValue>(sp), &held) : Slot(slots, slotCount, op->b);
    if (!o || (o->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || !o->pObj || !g_VMHooks.readNamed) goto classic;
    RValue out;
    if (!g_VMHooks.readNamed(o, op->a, &out)) goto classic;
    ArrayIndexError.error = 0;
    if (op->kind == FK_PUSH_LOCAL_PROP) sp -= 16;
    VM_Store(sp, out);
    NEXT();
}
push_local_method: {
    // The object a local holds, then the property read as push_prop reads
    // it (o.m before a call of it as a method).
    const RValue* o = Slot(slots, slotCount, op->b);
    if (!o || (o->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || !o->pObj || !g_VMHooks.readNamed) goto classic;
    RValue out;
    if (!g_VMHooks.readNamed(o, op->a, &out)) goto classic;
    ArrayIndexError.error = 0;
    sp -= 32;
    VM_StoreBits(sp + 16, VM_LoadBits(o));
    VM_StoreBits(sp, VM_LoadBits(&out));
    NEXT();
}
pop_prop:
pop_local_prop: {
    // A write in place of a set, writable data slot; an unset value throws
    // in the handler.
    const bool local = op->kind == FK_POP_LOCAL_PROP;
    RValue held;
    const RValue* o = local ? Slot(slots, slotCount, op->b) : (held = VM_Load<RValue>(sp), &held);
    uint8_t* at = local ? sp : sp + 16;
    RValue v = VM_Load<RValue>(at);
    if (!o || (o->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || !o->pObj || !g_VMHooks.writeNamed ||
        (v.kind & MASK_KIND_RVALUE) == VALUE_UNSET)
        goto classic;
    const RValue object = *o;
    ArrayIndexError.error = 0;
    if (!g_VMHooks.writeNamed(&object, op->a, &v)) goto classic;
    sp = at + 16;
    NEXT();
}
local_prop_arith_k: {
    // The read and the write reach one slot holding a number: the sum is
    // stored there as the write would store the pushed real.
    const RValue* o = Slot(slots, slotCount, op->b);
    if (!o || (o->kind & MASK_KIND_RVALUE) != VALUE_OBJECT || !o->pObj || !g_VMHooks.namedNumber) goto classic;
    RValue* s = g_VMHooks.namedNumber(o, op->a);
    if (!s) goto classic;
    ArrayIndexError.error = 0;
    s->val = Arith(op->op, s->val, op->k.d);
    s->kind = VALUE_REAL;
    NEXT();
}
dup_v: {
    // A copy of a value that holds no reference needs no release or count.
    const RValue v = VM_Load<RValue>(sp);
    if (!KindIn(&v, kCopiedKinds)) goto classic;
    // One 16-byte store: the next op (a property read) loads it whole.
    VM_StoreBits(sp - 16, VM_LoadBits(sp));
    sp -= 16;
    NEXT();
}
call_value: {
    f->currentOffset = op->pc;
    f->pc = op->next;
    // A script function value whose call needs no objects of its own is
    // entered here as call_script enters a script (the callee and this are
    // objects: nothing to release), its ops run on; the look-up runs no
    // code, so the kept views stand as they do there. A native function
    // value is called with the routine the look-up found; else the
    // handler's call.
    CInstance* self = nullptr;
    void* native = nullptr;
    CCode* const script = g_VMHooks.plainScriptCall ? g_VMHooks.plainScriptCall(sp, &self, &native) : nullptr;
    const VMBuffer* const buffer = script ? script->m_code : nullptr;
    const int argc = op->c & 0xFFFF;
    uint8_t* const calleeArgs = sp + 32;
    if (buffer && buffer->m_fast && f->depth < kCallDepthLimit && !g_Launch.trace &&
        calleeArgs - f->stackBlock >= kCallRecordSize + VM_LevelPlans(buffer)->stackNeed &&
        (argc == 0 || !(reinterpret_cast<uintptr_t>(calleeArgs) & 7))) {
        viewId = -1;
        sp = VM_PushCallRecord(f, script, argc, calleeArgs, reinterpret_cast<RValue*>(calleeArgs), false, nullptr,
                               ResumeOp(f, ops, op->next));
        f->self = self;
        if (VM_IsScriptObject(self)) f->objectSelves = true;
        args = reinterpret_cast<RValue*>(calleeArgs);
        argCount = uint32_t(argc);
        goto entered;
    }
    // As the handler makes it: the callee may run anything, or enter a
    // script level whose ops run on from go_on.
    FORGET_VIEW();
    VM_BranchCount = branches;
    if (native && g_VMHooks.callNative) {
        sp = g_VMHooks.callNative(native, uint32_t(op->c), sp, f);
    } else {
        if (!g_VMHooks.callValue) goto classic;
        sp = g_VMHooks.callValue(uint32_t(op->c), sp, f);
    }
    if (f->pc != op->next) goto go_on;
    // As after a builtin: the locals' slots and the epsilon are read again.
    branches = VM_BranchCount;
    ENTER_LEVEL();
    epsilon = g_CompareEpsilon;
    negEpsilon = -epsilon;
    NEXT();
}
push_global: {
    // A global read that finds a plain value in its slot; a name script code
    // may not read, an unset value or anything else takes the handler.
    const RValue* g = GLOBAL_SLOT(op->a);
    if (!g || !KindIn(g, kPlainKinds) || !PLAIN_GLOBAL(op->c)) goto classic;
    ArrayIndexError.error = 0;
    sp -= 16;
    std::memcpy(sp, g, 16);
    NEXT();
}
pop_global: {
    // A plain value written over a slot that holds no reference; the slot's
    // flags stay, those of a slot never set become 7 (the handler's write).
    RValue* g = g_VMHooks.globalSlot ? g_VMHooks.globalSlot(op->a) : nullptr;
    RValue v = VM_Load<RValue>(sp);
    if (!g || RValue_HoldsRef(g) || !KindIn(&v, kPlainKinds) || !PLAIN_GLOBAL(op->c)) goto classic;
    v.flags = (g->kind & MASK_KIND_RVALUE) == VALUE_UNSET ? 7 : g->flags;
    ArrayIndexError.error = 0;
    std::memcpy(static_cast<void*>(g), &v, 16);
    sp += 16;
    NEXT();
}
push_scope: {
    // A variable of the scope chain that no getter answers.
    RValue out = VM_Unset();
    if (!g_VMHooks.readScope || !g_VMHooks.readScope(op->a, &out)) goto classic;
    ArrayIndexError.error = 0;
    sp -= 16;
    VM_Store(sp, out);
    NEXT();
}
ret_v:
    // The caller finds the value where its first argument lay (DoRet).
    if (f->depth <= 0) goto classic;
    retValue = VM_LoadBits(sp);
    retOffset = op->pc;
    goto ret_tail;
ret_argument: {
    if (f->depth <= 0) goto classic;
    const RValue* s = ARGUMENT(op->a);
    if (!s || !KindIn(s, kPlainKinds)) goto classic;
    retValue = VM_LoadBits(s);
    retOffset = op->k.i;
    goto ret_tail;
}
ret_arith: {
    if (f->depth <= 0) goto classic;
    const RValue r = VM_Load<RValue>(sp), l = VM_Load<RValue>(sp + 16);
    if (!KindIn(&l, kNumberKinds) || !KindIn(&r, kNumberKinds)) goto classic;
    retValue = VM_RealBits(Arith(op->op, l.val, r.val));
    retOffset = op->k.i;
    goto ret_tail;
}
ret_arg_arith_k: {
    if (f->depth <= 0) goto classic;
    const RValue* s = ARGUMENT(op->a);
    if (!s || !KindIn(s, kNumberKinds)) goto classic;
    retValue = VM_RealBits(Arith(op->op, s->val, op->k.d));
    retOffset = op->e;
    goto ret_tail;
}
ret_tail: {
    f->currentOffset = retOffset;
    VM_BranchCount = branches;  // a freed locals object may hold anything
    // A call from these ops goes on at the op it kept: the caller's code
    // and its ops are those it left, so the op needs no look-up through them.
    const VMFastOp* const next = VM_Load<const VMFastOp*>(f->recordTop + offsetof(VMCallRecord, resumeOp));
    sp = VM_PopCallRecord(f) - 16;
    VM_StoreBits(sp, retValue);
    if (!next) goto resume;
    ops = f->fast->ops;
    op = next;
    ENTER_LEVEL();
    DISPATCH();
}
resume: {
    // A call or return inside the run: nothing ran but ops, so the branch
    // count and epsilon stand; the code, its locals and pc are the new level's.
    const VMFastCode* fast = f->fast;
    const int32_t n = f->pc < f->codeSize && fast ? fast->opAt[uint32_t(f->pc) >> 2] : -1;
    if (n < 0) {
        VM_BranchCount = branches;
        return sp;
    }
    ops = fast->ops;
    op = ops + n;
    ENTER_LEVEL();
    DISPATCH();
}
#undef ARGUMENT
#undef ENTER_LEVEL
#undef DISPATCH
#undef FORGET_VIEW
#undef PLAIN_GLOBAL
#undef ID_SLOT
#undef SELF_SLOT
#undef NEXT
#undef JUMP
#undef COUNT_BRANCH
#undef BRANCH_ON_CONSTANT
#undef DECIDE_BRANCH
}
#undef QB_OWN_DISPATCH_JUMPS

}  // namespace

uint8_t* VM_RunFast(VMFrame* f, const VMFastCode* code, int32_t n, uint8_t* sp) {
    return RunOps(f, f ? code->ops + n : nullptr, sp);
}

const void* const* VM_FastLabels() {
    static const void* const* labels =
        reinterpret_cast<const void* const*>(VM_RunFast(nullptr, nullptr, 0, nullptr));
    return labels;
}
