// Entering and leaving a nested call level: the record a call lays below its
// arguments and what the return reads back. Inline, so that the plain loop's
// script calls and returns do them without a function call; the checks a
// call needs first (the code, the depth, the stack's room) are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/code.h"
#include "runner/core/profile_markers.h"
#include "runner/core/value.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

inline uint8_t* VM_BlockEnd(const VMFrame* f) { return f->stackBlock + f->stackSize; }

// A level runs a code object's buffer, and reports under its name and lines.
// Everything here follows from the code object, so a call of the running
// code (recursion) or a return into it changes nothing. Only what the plain
// loop reads is copied: calls and returns enter code often.
inline void VM_EnterCode(VMFrame* f, CCode* code) {
    if (f->codeObject == code && f->code) return;
    f->code = code->m_code;
    f->codeObject = code;
    f->codeSize = f->code->m_size;
    f->fast = static_cast<const VMFastCode*>(f->code->m_fast);
}

// The record is written and read field by field where it lies (it need not
// be aligned, and a whole-record copy would wait for the stores to retire).
#define QB_RECORD_STORE(record, field, value) \
    VM_Store((record) + offsetof(VMCallRecord, field), decltype(VMCallRecord::field)(value))
#define QB_RECORD_LOAD(record, field) VM_Load<decltype(VMCallRecord::field)>((record) + offsetof(VMCallRecord, field))

// Enters `script` (its buffer checked and built) with the argc values at
// args, read through calleeArgs (args itself, or an aligned copy when
// `copied`); answers the new level's record top, where its stack starts.
__attribute__((always_inline)) inline uint8_t* VM_PushCallRecord(VMFrame* f, CCode* script, int argc, uint8_t* args, RValue* calleeArgs, bool copied,
                                  ZZObjectBase* locals, const VMFastOp* resumeOp = nullptr) {
    uint8_t* record = args - kCallRecordSize;
    QB_RECORD_STORE(record, pc, f->pc);
    QB_RECORD_STORE(record, resumeOp, resumeOp);
    QB_RECORD_STORE(record, argCount, VM_ArgCount);
    QB_RECORD_STORE(record, topOffset, f->recordTop ? f->recordTop - record : 0);
    QB_RECORD_STORE(record, self, f->self);
    QB_RECORD_STORE(record, other, f->other);
    QB_RECORD_STORE(record, codeObject, f->codeObject);
    QB_RECORD_STORE(record, locals, f->locals);
    QB_RECORD_STORE(record, localsGiven, f->localsGiven);
    QB_RECORD_STORE(record, argsCopied, copied);
    QB_RECORD_STORE(record, objectSelves, f->objectSelves);
    // The caller's arguments by their distance from the block's end, which a
    // grown stack keeps; arguments outside the block by address.
    const auto* argsAt = reinterpret_cast<const uint8_t*>(VM_Args);
    if (argsAt >= f->stackBlock && argsAt < VM_BlockEnd(f)) {
        QB_RECORD_STORE(record, argsDistance, VM_BlockEnd(f) - argsAt);
    } else {
        QB_RECORD_STORE(record, argsDistance, -1);
        QB_RECORD_STORE(record, callerArgs, VM_Args);
    }
    VM_Args = calleeArgs;
    VM_ArgCount = argc;
    f->pc = script->m_startOffset;
    VM_EnterCode(f, script);
    f->recordTop = record;
    // Without given locals the level makes its own on first use.
    f->locals = locals;
    f->localsGiven = locals ? kLocalsKept : kLocalsOwn;
    f->depth += 1;
    // The call's marker closes as its level is left (VM_PopCallRecord).
    if (__builtin_expect(g_ProfilerActive, 0)) g_Profiler.Push(kProfilerGroupCode, uint32_t(script->m_index));
    return record;
}

// Leaves the innermost call level: the caller's code, position, locals and
// arguments come back, the callee's arguments and the locals it made go.
// Answers where the caller's stack goes on (past the callee's arguments).
__attribute__((always_inline)) inline uint8_t* VM_PopCallRecord(VMFrame* f) {
    f->depth -= 1;
    // The level's try hooks and kept throws end with it.
    if (__builtin_expect(VM_TryLevelsHold(), 0)) VM_TryDropHooks(f, f->depth);
    uint8_t* record = f->recordTop;
    CCode* codeObject = QB_RECORD_LOAD(record, codeObject);
    if (!codeObject) return record + kCallRecordSize;
    if (__builtin_expect(g_ProfilerActive, 0)) g_Profiler.Pop();
    f->self = QB_RECORD_LOAD(record, self);
    f->other = QB_RECORD_LOAD(record, other);
    f->objectSelves = QB_RECORD_LOAD(record, objectSelves);
    f->pc = QB_RECORD_LOAD(record, pc);
    VM_EnterCode(f, codeObject);
    const int64_t topOffset = QB_RECORD_LOAD(record, topOffset);
    f->recordTop = topOffset ? record + topOffset : nullptr;
    if (f->locals && f->localsGiven == kLocalsOwn && g_VMHooks.freeLocals) g_VMHooks.freeLocals(f->locals);
    if (f->localsGiven >= kLocalsGivenOwn) g_VMHooks.freeGivenLocals(f->locals, f->localsGiven);
    f->locals = QB_RECORD_LOAD(record, locals);
    f->localsGiven = QB_RECORD_LOAD(record, localsGiven);
    // Plain numbers need no release.
    RValue* args = VM_Args;
    const int32_t argc = VM_ArgCount;
    for (int32_t i = 0; i < argc; ++i) {
        if (RValue_HoldsRef(&args[i])) RValue_SetUndefined(&args[i]);
    }
    if (QB_RECORD_LOAD(record, argsCopied)) VM_Free(args);
    const int64_t argsDistance = QB_RECORD_LOAD(record, argsDistance);
    VM_Args = argsDistance >= 0 ? reinterpret_cast<RValue*>(VM_BlockEnd(f) - argsDistance)
                                : QB_RECORD_LOAD(record, callerArgs);
    VM_ArgCount = QB_RECORD_LOAD(record, argCount);
    return record + kCallRecordSize + 16 * argc;
}

#undef QB_RECORD_STORE
#undef QB_RECORD_LOAD
