// The call of a registry builtin from interpreted code, as the call handler
// and the plain loop's call op both make it: the builtin borrows the
// arguments where they lie, its trace entry and the running builtin name it
// while it runs, then the arguments are let go and its result takes their
// place.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runner/core/function_registry.h"
#include "runner/core/profile_markers.h"
#include "runner/core/stack_trace.h"
#include "runner/core/value.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_stack.h"

// The value a callee has just written field by field, stored whole at `at`:
// each field is read as wide as it was written (a whole-value load would
// wait for the callee's stores to drain), then the value goes out in one
// 16-byte store, from which the next op's loads forward.
__attribute__((always_inline)) inline void VM_StoreResult(uint8_t* at, const RValue& v) {
    uint64_t payload;
    std::memcpy(&payload, &v, 8);
    uint32_t flags = v.flags, kind = v.kind;
    asm("" : "+r"(flags), "+r"(kind));  // kept as two loads
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                     _mm_set_epi64x(int64_t(uint64_t(flags) | uint64_t(kind) << 32), int64_t(payload)));
#else
    std::memcpy(at, &payload, 8);
    std::memcpy(at + 8, &flags, 4);
    std::memcpy(at + 12, &kind, 4);
#endif
}

// What a call does when its builtin left a throw travelling: no result,
// and the arguments go on the way to the handler.
uint8_t* VM_BuiltinThrew(RValue* result, RValue* args, int argc, uint8_t* sp, VMFrame* f);
// What a call does when the run with a deadline must stop at its builtin's
// return: the result and the arguments go, and the run ends.
uint8_t* VM_BuiltinStopped(RValue* result, RValue* args, int argc, uint8_t* sp, VMFrame* f);

// Calls `record` (registered, with a function) with the argc values at sp,
// which lie 8-byte aligned; *plain as VM_CallBuiltin gives it.
__attribute__((always_inline)) inline uint8_t* VM_CallBuiltinAt(const BuiltinFunctionRecord* record, int argc,
                                                                uint8_t* sp, VMFrame* f, bool* plain) {
    RValue* const args = reinterpret_cast<RValue*>(sp);
    RValue result;
    VM_StoreReal(&result, 0.0);
    CInstance* self = f->self;
    CInstance* other = f->other;
    if (__builtin_expect(f->objectSelves, 0) && !record->takesObjects) VM_InstanceSelves(&self, &other);
    const BuiltinFunctionRecord* const running = g_RunningBuiltin;
    g_RunningBuiltin = record;
    {
        StackTraceScope trace(record->name);
        const ProfilerMarkerScope marker(kProfilerGroupBuiltin, Function_IndexOf(record));
        record->function(&result, self, other, argc, args);
    }
    VM_CurrentFrame = f;
    g_RunningBuiltin = running;
    if (__builtin_expect(g_VMTry.unwinding, 0)) {
        *plain = false;
        return VM_BuiltinThrew(&result, args, argc, sp, f);
    }
    // A builtin that takes long (or many short ones) must not outrun a deadline.
    if (__builtin_expect(VM_RunDeadline != 0, 0) && VM_RunStopped()) {
        *plain = false;
        return VM_BuiltinStopped(&result, args, argc, sp, f);
    }
    // Texts, the common reference among arguments, are let go in line; the
    // entries are not cleared, as the result takes their place.
    for (RValue *a = args, *end = args + argc; a != end; ++a) {
        if (!RValue_HoldsRef(a)) continue;
        if ((a->kind & MASK_KIND_RVALUE) == VALUE_STRING) {
            if (RefCountedString* s = a->pRefString; s && --s->m_refCount <= 0) RefCountedString_Destroy(s);
        } else {
            RValue_Free(a);
        }
    }
    sp += 16 * argc - 16;
    VM_StoreResult(sp, result);
    *plain = true;
    return sp;
}

// The same out of line, for the plain loop's call op: in line there, it
// would cost every other op of the loop registers.
uint8_t* VM_CallBuiltinRecord(const BuiltinFunctionRecord* record, int argc, uint8_t* sp, VMFrame* f, bool* plain);
