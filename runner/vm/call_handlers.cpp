// call: builtins of the registry, scripts (entered in the same frame),
// script_execute and extension functions.
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/stack_trace.h"
#include "runner/vm/builtin_call.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

// Up to 16 arguments are copied into the struct itself, 16 * 16 = 256 bytes; a longer list takes a
// heap block.
constexpr int kAlignedArgs = 16;

// Releases the n arguments at sp (aligned copy or the stack's own) and puts
// the result in their place.
uint8_t* Replace(uint8_t* sp, RValue* args, int argc, const RValue& result) {
    // The release comes before the store: for aligned arguments args is sp itself, so storing
    // first would put the result into the last argument's slot and then free it.
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    // The result lands in the last argument's slot. Three arguments move sp up by 32 bytes; none
    // moves it down by 16, which makes the room.
    sp += 16 * argc - 16;
    VM_StoreResult(sp, result);
    return sp;
}

// The arguments as aligned values: the stack's own when they are aligned,
// else a copy that takes over their references.
struct Arguments {
    // Points at the stack, at fixed or at heap. Whoever ends the call releases the references
    // through this pointer and not through sp.
    RValue* values;
    RValue fixed[kAlignedArgs];
    RValue* heap = nullptr;

    Arguments(uint8_t* sp, int argc) {
        // With no arguments nothing is read, so the alignment does not matter.
        if (!(reinterpret_cast<uintptr_t>(sp) & 7) || argc == 0) {
            values = reinterpret_cast<RValue*>(sp);
            return;
        }
        values = fixed;
        if (argc > kAlignedArgs) values = heap = static_cast<RValue*>(QB_ALLOC(sizeof(RValue) * size_t(argc), false));
        // The bytes move without touching a reference count, so the stack's own bytes must not be
        // released afterwards.
        std::memcpy(static_cast<void*>(values), sp, 16 * size_t(argc));
    }
    // Only the block goes here. The references in it must be released before, as Replace,
    // VM_BuiltinThrew and VM_BuiltinStopped do.
    ~Arguments() {
        if (heap) QB_FREE(heap);
    }
    // A copy would point into the other object's fixed array, or free the same heap block twice.
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
};

}  // namespace

// A throw leaves no result: it is released with the arguments, and the unwind starts just above
// them.
uint8_t* VM_BuiltinThrew(RValue* result, RValue* args, int argc, uint8_t* sp, VMFrame* f) {
    RValue_Free(result);
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    return VM_Unwind(f, sp + 16 * argc);
}

// Releases as for a throw, but the frame is given up instead of searched for a handler, and no
// result is stored.
uint8_t* VM_BuiltinStopped(RValue* result, RValue* args, int argc, uint8_t* sp, VMFrame* f) {
    RValue_Free(result);
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    VM_AbandonFrame(f);
    return sp + 16 * argc;
}

uint8_t* VM_CallBuiltinRecord(const BuiltinFunctionRecord* record, int argc, uint8_t* sp, VMFrame* f, bool* plain) {
    return VM_CallBuiltinAt(record, argc, sp, f, plain);
}

// On the path with copied arguments, plain turns true only when a result was stored; a throw or a
// stopped run leaves it false.
uint8_t* VM_CallBuiltin(int32_t index, int argc, uint8_t* sp, VMFrame* f, bool* plain) {
    *plain = false;
    const BuiltinFunctionRecord* record = Function_Record(index);
    if (!record || !record->function) {
        VM_Error(f, "DoCall :: builtin %d is not registered", index);
        VM_FreeArguments(sp, argc);
        return sp;
    }
    if (!(reinterpret_cast<uintptr_t>(sp) & 7) || argc == 0) return VM_CallBuiltinAt(record, argc, sp, f, plain);
    // Arguments after a 4-byte entry lie unaligned: the builtin gets an
    // aligned copy, which takes over their references.
    Arguments args(sp, argc);
    // A builtin that writes no result answers real 0.
    RValue result = VM_Real(0);
    // Local copies, so that VM_InstanceSelves changes what this builtin sees and not the frame's
    // self and other.
    CInstance* self = f->self;
    CInstance* other = f->other;
    if (f->objectSelves && !record->takesObjects) VM_InstanceSelves(&self, &other);
    // Kept for the way back, since a builtin may itself lead to another one.
    const BuiltinFunctionRecord* running = g_RunningBuiltin;
    g_RunningBuiltin = record;
    {
        // The inner block closes the trace and the marker before the checks below can unwind or
        // abandon the frame.
        StackTraceScope trace(record->name);
        const ProfilerMarkerScope marker(kProfilerGroupBuiltin, Function_IndexOf(record));
        record->function(&result, self, other, argc, args.values);
    }
    VM_CurrentFrame = f;
    g_RunningBuiltin = running;
    // A throw is looked at before the deadline, so when both hold the unwind is taken.
    if (__builtin_expect(g_VMTry.unwinding, 0)) return VM_BuiltinThrew(&result, args.values, argc, sp, f);
    if (__builtin_expect(VM_RunDeadline != 0, 0) && VM_RunStopped()) {
        return VM_BuiltinStopped(&result, args.values, argc, sp, f);
    }
    *plain = true;
    return Replace(sp, args.values, argc, result);
}

namespace {

uint8_t* CallBuiltin(int32_t index, int argc, uint8_t* sp, VMFrame* f) {
    bool plain;
    return VM_CallBuiltin(index, argc, sp, f, &plain);
}

CCode* ScriptCode(int32_t index) { return VM_Hooks().scriptCode ? VM_Hooks().scriptCode(index) : nullptr; }

const char* ScriptName(int32_t index) {
    const char* n = VM_Hooks().scriptName ? VM_Hooks().scriptName(index) : nullptr;
    return n ? n : "<unknown>";
}

// Without its own hook, a script exists exactly when it has code.
bool ScriptExists(int32_t index) {
    if (VM_Hooks().scriptExists) return VM_Hooks().scriptExists(index);
    return ScriptCode(index) != nullptr;
}

}  // namespace

uint8_t* VM_CallScriptIndex(int32_t index, int argc, uint8_t* args, VMFrame* f) {
    // A script with code exists: one look-up on the common path.
    CCode* code = ScriptCode(index);
    // Missing code alone is no error: a script that exists is passed on with null code.
    if (!code && !ScriptExists(index)) {
        VM_Error(f, "call to non-existent script\n");
        VM_FreeArguments(args, argc);
        return args;
    }
    // The name is only for the trace.
    return VM_CallScript(code, g_Launch.trace ? ScriptName(index) : nullptr, argc, args, f, nullptr, nullptr);
}

uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    return CallBuiltin(VM_Load<int32_t>(operand), int(word & 0xFFFF), sp, f);
}

uint8_t* VM_CallScriptById(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    return VM_CallScriptIndex(VM_Load<int32_t>(operand) - kScriptIndexBase, int(word & 0xFFFF), sp, f);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    const uint32_t type = VM_Type1(word);
    const int argc = int(word & 0xFFFF);
    if (type == VM_VARIABLE) {
        // The callee, the this value and the arguments.
        if (VM_Hooks().callValue) return VM_Hooks().callValue(word, sp, f);
        VM_Error(f, "DoCall :: calling a function value needs script objects, which are not available");
        // The callee and the this value lie on the stack too, so a call with 3 arguments frees 5
        // values.
        VM_FreeArguments(sp, argc + 2);
        return sp;
    }
    if (type != VM_INT || !VM_HasOperand(word)) {
        VM_Error(f, "DoCall :: Execution Engine type error");
        return sp;
    }
    const int32_t id = VM_Load<int32_t>(operand);
    if (id < kScriptIndexBase) return CallBuiltin(id, argc, sp, f);
    // Compared by exact value ahead of the range tests, so that neither the script nor the
    // extension range can claim it.
    if (id == kScriptExecuteIndex) {
        // Argument 0 names the script; the call record takes its place.
        RValue first = VM_Load<RValue>(sp);
        // The index is read before the release, while the value still holds its reference.
        const int32_t index = ZZGI32(&first, 0);
        RValue_Free(&first);
        // The slot's reference is gone by now; a plain 0 keeps VM_FreeArguments below from
        // releasing it again.
        VM_Store(sp, VM_Real(0));
        if (!ScriptExists(index)) {
            VM_Error(f, "call to non-existent script\n");
            VM_FreeArguments(sp, argc);
            return sp;
        }
        // The script sees the arguments from the second on. With 3 arguments it gets 2 at sp + 16;
        // its return pops to sp + 48 and stores at sp + 32, the last slot, just where Replace
        // would put a builtin's result.
        return VM_CallScript(ScriptCode(index), ScriptName(index), argc - 1, sp + 16, f, nullptr, nullptr);
    }
    if (id < kExtensionIndexBase) return VM_CallScriptIndex(id - kScriptIndexBase, argc, sp, f);
    // An extension function that is not there leaves the result real 0.
    Arguments args(sp, argc);
    RValue result = VM_Real(0);
    if (VM_Hooks().extensionCall) VM_Hooks().extensionCall(id - kExtensionIndexBase, argc, args.values, &result);
    VM_CurrentFrame = f;
    return Replace(sp, args.values, argc, result);
}
