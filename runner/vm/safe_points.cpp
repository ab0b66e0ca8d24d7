#include "runner/vm/safe_points.h"

#include <cstddef>

#include "runner/core/value.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/call_record.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/level_plans.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

bool VM_SafePointWanted = false;

namespace {

// The branch count when the safe point was asked for: the count is pushed to
// its next 4,096th branch so that the plain loop's ops leave for a handler
// there, and put back after, so that the message pump keeps its pace.
uint32_t g_branchesAsked = 0;
// The frame stopped at a safe point (its innermost level holds only what
// its stack plan says) and the value its handler holds beside the stack.
const VMFrame* g_safeFrame = nullptr;
const RValue* g_held = nullptr;
// The innermost guard of values handlers hold.
VMHeldValues* g_handlerHeld = nullptr;

#define QB_RECORD_LOAD(record, field) VM_Load<decltype(VMCallRecord::field)>((record) + offsetof(VMCallRecord, field))

void VisitValueAt(const uint8_t* at, const VMRootVisitor& v) {
    const RValue value = VM_Load<RValue>(at);
    v.value(&value, v.context);
}

// A level's stack as its plan gives it, the entry nearest the top at sp.
void VisitStack(const VMLevelPlans* plans, int32_t stack, const uint8_t* sp, const VMRootVisitor& v) {
    const uint32_t* entries = VM_LevelEntries(plans);
    for (; stack > 0; stack = int32_t(entries[stack] >> 2)) {
        const uint32_t kind = entries[stack] & 3;
        if (kind == VM_ENTRY_VALUE) {
            VisitValueAt(sp, v);
        } else if (kind == VM_ENTRY_WITH) {
            // The self and other the block put aside, and the one instance
            // still to visit of a block of two.
            if (VM_Load<int64_t>(sp) == 1) v.instance(VM_Load<CInstance*>(sp + 8), v.context);
            v.instance(VM_Load<CInstance*>(sp + 24), v.context);
            v.instance(VM_Load<CInstance*>(sp + 32), v.context);
        }
        sp += kVMEntryBytes[kind];
    }
}

// The offset of the call a caller level waits at, its pc past it.
int32_t CallAt(const VMBuffer* code, int32_t pc) {
    if (pc >= 4 && (code->m_words[pc / 4 - 1] & 0x80000000u)) return pc - 4;
    return pc - 8;
}

void VisitFrame(const VMFrame* f, const RValue** args, int32_t* argc, const VMRootVisitor& v) {
    CInstance* self = f->self;
    CInstance* other = f->other;
    ZZObjectBase* locals = f->locals;
    const VMBuffer* code = f->code;
    int32_t offset = f->currentOffset;
    const uint8_t* top = f->recordTop;
    bool innermost = true;
    const bool stopped = f == g_safeFrame;
    while (top) {
        v.instance(self, v.context);
        v.instance(other, v.context);
        if (locals) v.object(locals, v.context);
        for (int32_t i = 0; *args && i < *argc; ++i) v.value(&(*args)[i], v.context);
        const VMLevelPlans* plans = code && code->m_indexMap ? VM_LevelPlans(code) : nullptr;
        if (plans && offset >= 0 && offset < code->m_size) {
            const int32_t n = code->m_indexMap[offset / 4];
            // Paused before its instruction, the level holds its operands too.
            const bool paused = innermost && f->paused;
            const int32_t stack = paused ? VM_LevelPlanBefore(plans, n) : VM_LevelPlan(plans, n);
            const int32_t bytes = stack > 0 ? VM_LevelBytes(plans, stack) : 0;
            if (innermost && !stopped && !paused) {
                // A frame further out waits in a handler: a call's operands
                // lie whole below its plan, and any other handler holds what
                // it took off the stack in a VMHeldValues.
                const uint32_t word = code->m_words[offset / 4];
                const uint32_t opcode = VM_Opcode(word);
                if (opcode == OP_CALL || opcode == OP_CALLV) {
                    const int32_t operands = int32_t(word & 0xFFFF) + (VM_Type1(word) == VM_VARIABLE ? 2 : 0);
                    for (int32_t i = 0; i < operands; ++i) VisitValueAt(top - bytes - 16 * (operands - i), v);
                }
            }
            if (stack > 0) VisitStack(plans, stack, top - bytes, v);
        }
        if (!QB_RECORD_LOAD(top, codeObject)) {
            // The sentinel keeps the view of the run's caller.
            *args = QB_RECORD_LOAD(top, callerArgs);
            *argc = QB_RECORD_LOAD(top, argCount);
            return;
        }
        self = QB_RECORD_LOAD(top, self);
        other = QB_RECORD_LOAD(top, other);
        locals = QB_RECORD_LOAD(top, locals);
        code = QB_RECORD_LOAD(top, codeObject)->m_code;
        offset = CallAt(code, QB_RECORD_LOAD(top, pc));
        const int64_t distance = QB_RECORD_LOAD(top, argsDistance);
        *args = distance >= 0 ? reinterpret_cast<const RValue*>(VM_BlockEnd(f) - distance) : QB_RECORD_LOAD(top, callerArgs);
        *argc = QB_RECORD_LOAD(top, argCount);
        const int64_t topOffset = QB_RECORD_LOAD(top, topOffset);
        top = topOffset ? top + topOffset : nullptr;
        innermost = false;
    }
}

#undef QB_RECORD_LOAD

}  // namespace

VMHeldValues::VMHeldValues(const RValue* a, const RValue* b, const RValue* c) : m_values{a, b, c}, m_below(g_handlerHeld) {
    g_handlerHeld = this;
}

VMHeldValues::~VMHeldValues() { g_handlerHeld = m_below; }

void VMHeldValues::VisitAll(void (*visit)(const RValue* value, void* context), void* context) {
    for (const VMHeldValues* h = g_handlerHeld; h; h = h->m_below) {
        for (const RValue* value : h->m_values) {
            if (value) visit(value, context);
        }
    }
}

void VM_RequestSafePoint() {
    if (VM_SafePointWanted) return;
    VM_SafePointWanted = true;
    g_branchesAsked = VM_BranchCount;
    VM_BranchCount |= 0xFFF;
}

void VM_CancelSafePoint() {
    if (!VM_SafePointWanted) return;
    VM_SafePointWanted = false;
    VM_BranchCount = g_branchesAsked;
}

bool VM_AtSafePoint(const RValue* held, bool counted) {
    const uint32_t branches = g_branchesAsked + (counted ? 1 : 0);
    VM_SafePointWanted = false;
    VM_BranchCount = branches;
    const VMFrame* outerFrame = g_safeFrame;
    const RValue* outerHeld = g_held;
    g_safeFrame = VM_CurrentFrame;
    g_held = held;
    if (g_VMHooks.safePoint) g_VMHooks.safePoint();
    g_safeFrame = outerFrame;
    g_held = outerHeld;
    return (branches & 0xFFF) == 0;
}

void VM_VisitRoots(const VMRootVisitor& v) {
    const RValue* args = VM_Args;
    int32_t argc = VM_ArgCount;
    for (const VMFrame* f = VM_CurrentFrame; f; f = f->parent) {
        if (!f->stackBlock || f->ended) {
            // Its stack is settled; the sentinel still keeps its caller's view.
            v.instance(f->self, v.context);
            v.instance(f->other, v.context);
            if (f->locals) v.object(f->locals, v.context);
            const uint8_t* top = f->stackBlock ? f->recordTop : nullptr;
            const bool sentinel = top && !VM_Load<CCode*>(top + offsetof(VMCallRecord, codeObject));
            args = sentinel ? VM_Load<RValue*>(top + offsetof(VMCallRecord, callerArgs)) : nullptr;
            argc = sentinel ? VM_Load<int32_t>(top + offsetof(VMCallRecord, argCount)) : 0;
            continue;
        }
        VisitFrame(f, &args, &argc, v);
    }
    VMHeldValues::VisitAll(v.value, v.context);
    if (g_held) v.value(g_held, v.context);
    v.value(&g_VMTry.exception, v.context);
    for (const VMKeptThrow* k = g_VMTry.kept; k; k = k->below) v.value(&k->value, v.context);
    if (ZZObjectBase* kept = VM_KeptLocals()) v.object(kept, v.context);
}
