// Branches, returns, exit, discard and break, the pre-resolved conversion of
// an Int to a value, and the handler table.
#include "runner/core/error_report.h"
#include "runner/core/profile_markers.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/safe_points.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

constexpr int32_t kArrayRowLength = 32000;

void Jump(uint32_t word, VMFrame* f) { f->pc = f->currentOffset + 4 * VM_BranchWords(word); }

// Every 4,096th branch pumps the messages and holds a run to its deadline.
// A collection asked for moves the count there and runs first: the stack is
// whole, the branch's own operand taken.
void CountBranch(VMFrame* f) {
    if ((++VM_BranchCount & 0xFFF) != 0) return;
    if (VM_SafePointWanted && !VM_AtSafePoint(nullptr, true)) return;
    if (VM_Hooks().processMessages) VM_Hooks().processMessages();
    if (VM_RunMustStop()) VM_AbandonFrame(f);
}

}  // namespace

// The pump runs after the jump: a run that the pump's work ends stays ended.
uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    Jump(word, f);
    CountBranch(f);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    if (VM_Load<int32_t>(sp) != 0) Jump(word, f);
    CountBranch(f);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    if (VM_Load<int32_t>(sp) == 0) Jump(word, f);
    CountBranch(f);
    return sp + 4;
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    // Whatever the entry's type, the caller receives a whole value.
    RValue value;
    const uint32_t type = VM_Type1(word);
    if (__builtin_expect(VM_SafePointWanted, 0)) {
        // A safe point: the returned value still on top of the level's stack.
        if (type == VM_VARIABLE) {
            value = VM_Load<RValue>(sp);
            VM_AtSafePoint(&value, false);
        } else {
            VM_AtSafePoint(nullptr, false);
        }
    }
    uint8_t* past = type == VM_SHORT ? sp : VM_EntryToWholeValue(&value, type, sp);
    if (type == VM_SHORT) {
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_UNDEFINED;
    }
    // What the level leaves below the value goes with it.
    VM_ReleaseLeftovers(f, past, VM_FrameIndexMap(f)[f->currentOffset / 4]);
    if (f->depth <= 0) {
        past -= 16;
        VM_Store(past, value);
        f->returned = true;
        f->ended = true;
        f->pc = f->codeSize;
        return past;
    }
    uint8_t* at = VM_PopCallFrame(f->recordTop, f) - 16;
    VM_Store(at, value);
    return at;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* f) {
    VM_ReleaseLeftovers(f, sp, VM_FrameIndexMap(f)[f->currentOffset / 4]);
    if (f->depth <= 0) {
        f->ended = true;
        f->pc = f->codeSize;
        return sp;
    }
    uint8_t* at = VM_PopCallFrame(f->recordTop, f) - 16;
    VM_Store(at, VM_Real(0));
    return at;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f) {
    if (VM_Opcode(word) == OP_BREAK) return DoBreak(word, sp, operand, f);
    const uint32_t type = VM_Type1(word);
    if (type > VM_STRING) return sp;
    if (type == VM_VARIABLE && (VM_Load<RValue>(sp).kind & MASK_KIND_RVALUE) == VALUE_UNSET) {
        VM_ThrowReferenceError(f, "DoPopNull : Could not find variable");
        return VM_Unwind(f, VM_DropEntry(type, sp));
    }
    return VM_DropEntry(type, sp);
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f) {
    const uint32_t code = word & 0xFFFF;
    if (code == 0xFFFF) {
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) {
            VM_Error(f, "Array index must be +'ve");
        } else if (index >= kArrayRowLength) {
            VM_Error(f, "Array index must be < %d", kArrayRowLength);
        }
        return sp;
    }
    if (code != 0) return sp;
    VMHooks& hooks = VM_Hooks();
    const bool waits = hooks.debuggerConnected && hooks.debuggerConnected() && hooks.debuggerWaitWhilePaused;
    // The wait is not the game's time: the profile stops until the debugger
    // resumes the game. Without a debugger there is no wait, and nothing
    // would resume the profile.
    if (waits) g_Profiler.SetPaused(true);
    f->pc = f->currentOffset;
    VM_DisarmBreakpoints();
    if (waits) {
        // Watches may run script code meanwhile: the level holds its whole stack.
        f->paused = true;
        hooks.debuggerWaitWhilePaused();
        f->paused = false;
    }
    const uint32_t saved = VM_FrameWords(f)[f->pc / 4];
    const auto* operand = reinterpret_cast<const uint8_t*>(VM_FrameWords(f) + f->pc / 4 + 1);
    // Past the whole instruction (operand included), as the check steps.
    f->pc += 4 + (VM_HasOperand(saved) ? VM_OperandSize[VM_Type1(saved)] : 0);
    if (VM_Opcode(saved) == OP_BREAK && (saved & 0xFFFF) == 0) {
        // A break written in the code itself: running it again would never end.
        VM_ArmBreakpoints();
        return sp;
    }
    VM_CurrentFrame = f;
    sp = VM_FrameHandlers(f)[VM_FrameIndexMap(f)[(f->currentOffset) / 4]](saved, sp, operand, f);
    VM_CurrentFrame = f;
    VM_ArmBreakpoints();
    return sp;
}

uint8_t* VM_PushIntAsVariable(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*) {
    const int32_t n = VM_Load<int32_t>(sp);
    sp -= 12;
    VM_Store(sp, VM_Real(n));
    return sp;
}

VMHandler VM_HandlerTable[32] = {
    Push,          DoPushLocal,   DoPushGlobal,  DoPushBuiltin, DoPushInt,     Pop,           DoDup,
    DoConv,        DoMul,         DoDiv,         DoRem,         DoMod,         DoAdd,
    DoSub,         DoAnd,         DoOr,          DoXor,         DoNeg,         DoNot,
    DoShl,         DoShr,         DoSet,         DoBranch,      DoBranchTrue,  DoBranchFalse,
    DoCall,        DoPushEnv,     DoPopEnv,      DoRet,         DoExit,        DoPopNull,     DoPopNull,
};
