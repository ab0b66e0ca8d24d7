#include "runner/vm/try_state.h"

#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/call_record.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/level_plans.h"
#include "runner/vm/vm_stack.h"

VMTryState g_VMTry;

namespace {

bool RunningCallOf(const VMFrame* f, const char* builtin, uint32_t argc) {
    if (!f || !f->code || f->ended || f->currentOffset < 0 || f->currentOffset + 8 > f->codeSize) return false;
    const uint32_t word = VM_FrameWords(f)[f->currentOffset / 4];
    int index = -1;
    return VM_Opcode(word) == OP_CALL && VM_Type1(word) == VM_INT && (word & 0xFFFF) == argc &&
           Function_Find(builtin, &index) && int32_t(VM_FrameWords(f)[f->currentOffset / 4 + 1]) == index;
}

void PopHook() {
    VMTryHook* h = g_VMTry.hooks;
    g_VMTry.hooks = h->below;
    if (g_VMTry.handler == h) g_VMTry.handler = nullptr;
    delete h;
}

// Drops every kept throw the test picks.
template <typename Test>
void DropKept(Test test) {
    for (VMKeptThrow** at = &g_VMTry.kept; *at;) {
        VMKeptThrow* k = *at;
        if (!test(k)) {
            at = &k->below;
            continue;
        }
        *at = k->below;
        VM_TryFreeKept(k);
    }
}

// A with record left while unwinding gives back the self and other it saved.
void ReleaseEntry(VMEntryKind kind, uint8_t* at, VMFrame* f) {
    if (kind == VM_ENTRY_WITH) {
        f->other = VM_Load<CInstance*>(at + 24);
        f->self = VM_Load<CInstance*>(at + 32);
        VM_NoteSelves(f);
    }
}

bool IsBelow(const uint32_t* entries, int32_t stack, int32_t wanted) {
    for (; stack > wanted; stack = int32_t(entries[stack] >> 2)) {
    }
    return stack == wanted;
}

}  // namespace

int32_t VM_CallerInstruction(const VMFrame* f) {
    // A call.i's operand (a function id) is never negative, so a word with
    // its top bit set just before pc is the one-word callv itself.
    if (f->pc >= 4 && (VM_FrameWords(f)[f->pc / 4 - 1] & 0x80000000u)) return f->pc - 4;
    return f->pc - 8;
}

void VM_TryHook(int32_t catchPos, int32_t finallyPos) {
    VMFrame* f = VM_CurrentFrame;
    if (!RunningCallOf(f, "@@try_hook@@", 2)) return;
    // A catch may lead back to its own hook: a loop without a branch.
    if (VM_RunMustStop()) {
        VM_AbandonFrame(f);
        return;
    }
    const int32_t stack = VM_LevelPlan(VM_LevelPlans(f->code), VM_FrameIndexMap(f)[f->currentOffset / 4]);
    if (stack < 0) return;
    // The try statement starts again: its finally block was left before.
    if (finallyPos != -1 && g_VMTry.kept) {
        DropKept([&](const VMKeptThrow* k) { return k->frame == f && k->depth == f->depth && k->finallyPos == finallyPos; });
    }
    g_VMTry.hooks = new VMTryHook{g_VMTry.hooks, catchPos, finallyPos, f, f->depth, stack, ++g_VMTry.made};
}

void VM_TryUnhook() {
    const VMFrame* f = VM_CurrentFrame;
    VMTryHook* h = g_VMTry.hooks;
    if (f && h && h->frame == f && h->depth == f->depth) PopHook();
}

void VM_TrySetException(const RValue* value) {
    RValue copy = VM_Real(0);
    RValue_Assign(&copy, value);
    RValue_Free(&g_VMTry.exception);
    g_VMTry.exception = copy;
    g_VMTry.pending = true;
}

bool VM_TryHasHandler() {
    for (const VMTryHook* h = g_VMTry.hooks; h; h = h->below) {
        if (h->catchPos != -1 || h->finallyPos != -1) return true;
    }
    return false;
}

bool VM_TryDispatch() {
    VMTryHook* h = g_VMTry.hooks;
    // A hook with neither position catches nothing.
    while (h && h->catchPos == -1 && h->finallyPos == -1) h = h->below;
    g_VMTry.handler = h;
    g_VMTry.handlerFrame = h ? h->frame : nullptr;
    g_VMTry.unwinding = true;
    if (!h && !VM_CurrentFrame) g_VMTry.unwinding = false;
    return h != nullptr;
}

void VM_TryEndWithoutHandler() {
    if (g_VMTry.unwinding && !g_VMTry.handler) g_VMTry.unwinding = false;
}

void VM_TryDropHooks(VMFrame* f, int32_t depth) {
    while (g_VMTry.hooks && g_VMTry.hooks->frame == f && g_VMTry.hooks->depth > depth) PopHook();
    if (g_VMTry.kept) DropKept([&](const VMKeptThrow* k) { return k->frame == f && k->depth > depth; });
}

VMKeptThrow* VM_TryTakeKept() {
    const VMFrame* f = VM_CurrentFrame;
    if (!g_VMTry.kept || !f || !f->code) return nullptr;
    const VMLevelPlans* plans = VM_LevelPlans(f->code);
    const int32_t finallyPos = plans ? VM_LevelFinallyOf(plans, f->currentOffset) : -1;
    VMKeptThrow* found = nullptr;
    for (VMKeptThrow* k = g_VMTry.kept; k && !found; k = k->below) {
        if (k->frame == f && k->depth == f->depth && (finallyPos == -1 || k->finallyPos == finallyPos)) found = k;
    }
    if (!found) return nullptr;
    // Younger ones of the level belong to blocks inside this one, left
    // without their finish.
    const uint64_t made = found->made;
    DropKept([&](const VMKeptThrow* k) { return k->frame == f && k->depth == f->depth && k->made > made; });
    for (VMKeptThrow** at = &g_VMTry.kept; *at; at = &(*at)->below) {
        if (*at == found) {
            *at = found->below;
            break;
        }
    }
    return found;
}

void VM_TryFreeKept(VMKeptThrow* kept) {
    RValue_Free(&kept->value);
    delete kept;
}

uint8_t* VM_Unwind(VMFrame* f, uint8_t* sp) {
    if (!g_VMTry.unwinding) return sp;
    VMTryHook* hook = g_VMTry.handler;
    if (!hook || f != g_VMTry.handlerFrame) {
        VM_AbandonFrame(f);
        VM_TryDropHooks(f, -1);
        return sp;
    }
    // The levels above the hook's end, each letting go of what it holds.
    const VMLevelPlans* plans = VM_LevelPlans(f->code);
    int32_t stack = VM_LevelPlan(plans, VM_FrameIndexMap(f)[f->currentOffset / 4]);
    uint8_t* top = f->recordTop - VM_LevelBytes(plans, stack);
    while (f->depth > hook->depth) {
        if (stack > 0) VM_ReleaseStack(plans, stack, top);
        top = VM_PopCallRecord(f);
        f->currentOffset = VM_CallerInstruction(f);
        plans = VM_LevelPlans(f->code);
        stack = VM_LevelPlan(plans, VM_FrameIndexMap(f)[f->currentOffset / 4]);
    }
    const uint32_t* entries = VM_LevelEntries(plans);
    if (stack < 0 || !IsBelow(entries, stack, hook->stack)) {
        // The level holds less than where the hook was made: nowhere to land.
        g_VMTry.unwinding = false;
        g_VMTry.handler = nullptr;
        VM_TryDropHooks(f, -1);
        VM_Error(f, "Exception handler of %s finds its stack gone", VM_FrameName(f) ? VM_FrameName(f) : "<unknown>");
        return top;
    }
    // Finally blocks entered after the hook was made are left; a throw that
    // lands at a finally block is kept for it.
    if (g_VMTry.kept) DropKept([&](const VMKeptThrow* k) { return k->made > hook->made; });
    if (hook->catchPos == -1) {
        RValue value = VM_Real(0);
        RValue_Assign(&value, &g_VMTry.exception);
        g_VMTry.kept = new VMKeptThrow{g_VMTry.kept, value, f, f->depth, hook->finallyPos, ++g_VMTry.made};
    }
    // Cut back to where the hook was made.
    while (stack != hook->stack) {
        const auto kind = VMEntryKind(entries[stack] & 3);
        ReleaseEntry(kind, top, f);
        VM_ReleaseEntry(kind, top);
        top += kVMEntryBytes[kind];
        stack = int32_t(entries[stack] >> 2);
    }
    top -= 16;
    RValue copy = VM_Real(0);
    RValue_Assign(&copy, &g_VMTry.exception);
    VM_Store(top, copy);
    f->pc = hook->catchPos != -1 ? hook->catchPos : hook->finallyPos;
    g_VMTry.unwinding = false;
    g_VMTry.handler = nullptr;
    return top;
}

void VM_TryReset() {
    while (g_VMTry.hooks) PopHook();
    DropKept([](const VMKeptThrow*) { return true; });
    RValue_Free(&g_VMTry.exception);
    g_VMTry.exception = VM_Real(0);
    g_VMTry.pending = false;
    g_VMTry.unwinding = false;
    g_VMTry.handlerFrame = nullptr;
}
