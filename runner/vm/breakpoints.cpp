// The breakpoint table, the debugging loop's stepping and the deadline of
// debugger work.
//
// Invariant: an entry is free exactly when its address is null; only the
// first 255 entries are ever filled; while armed, every filled entry's address
// holds the break word and the entry keeps the word it replaced.
#include "runner/core/clock.h"
#include "runner/core/code.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_budget.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/debug_info.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

int32_t VM_StepMode = -1;
bool VM_BreakRequested = false;
const char* const* VM_DebugStrings = nullptr;
int32_t VM_DebugStringCount = 0;
int64_t VM_RunDeadline = 0;

namespace {

struct VMBreakpoint {
    uint32_t savedWord;
    uint32_t* address;
};

constexpr int kBreakpoints = 256;
constexpr int kUsable = 255;
VMBreakpoint g_breakpoints[kBreakpoints];
int g_debugCount = 0;
bool g_armed = false;
bool g_deadlinePassed = false;
bool g_waitRefused = false;

struct StopPosition {
    const CCode* code = nullptr;
    int line = -1;
    int depth = 0;
};
StopPosition g_lastStop;

}  // namespace

void VM_Init() {
    VM_ClearBreakpoints();
    g_debugCount = 0;
    VM_StepMode = -1;
    VM_BreakRequested = false;
    g_lastStop = StopPosition();
}

namespace {

// A buffer that goes takes its breakpoints with it (its words may go too).
void DropBreakpointsOf(const VMBuffer* buffer) {
    if (!buffer->m_words || buffer->m_size <= 0) return;
    const uint32_t* begin = buffer->m_words;
    const uint32_t* end = begin + buffer->m_size / 4;
    for (VMBreakpoint& b : g_breakpoints) {
        if (b.address >= begin && b.address < end) {
            if (g_armed) *b.address = b.savedWord;
            b = {0, nullptr};
        }
    }
}

// The word the code holds at an address: an armed breakpoint's saved one.
uint32_t CodeWordAt(const uint32_t* address) {
    if (g_armed) {
        for (const VMBreakpoint& b : g_breakpoints) {
            if (b.address == address) return b.savedWord;
        }
    }
    return *address;
}

}  // namespace

uint32_t VM_CodeWord(const uint32_t* address) { return CodeWordAt(address); }

bool VM_IsInstructionStart(const VMBuffer* buffer, int32_t offset) {
    if (!buffer || !buffer->m_words || offset < 0 || offset % 4 || offset >= buffer->m_size) return false;
    // A checked buffer's index numbers its instructions at their first
    // words, every other word 0: one look, where a walk costs the code's length.
    if (buffer->m_indexMap) return offset == 0 || buffer->m_indexMap[offset / 4] != 0;
    // Instructions follow one another from the buffer's first word, as the check decodes them.
    int32_t pc = 0;
    while (pc < offset) {
        const uint32_t word = CodeWordAt(buffer->m_words + pc / 4);
        pc += 4 + (VM_HasOperand(word) ? VM_OperandSize[VM_Type1(word)] : 0);
    }
    return pc == offset;
}

std::vector<bool> VM_InstructionStarts(const VMBuffer* buffer) {
    std::vector<bool> starts;
    if (!buffer || !buffer->m_words || buffer->m_size <= 0) return starts;
    starts.assign(size_t(buffer->m_size + 3) / 4, false);
    for (int32_t pc = 0; pc < buffer->m_size;) {
        starts[size_t(pc / 4)] = true;
        const uint32_t word = CodeWordAt(buffer->m_words + pc / 4);
        pc += 4 + (VM_HasOperand(word) ? VM_OperandSize[VM_Type1(word)] : 0);
    }
    return starts;
}

void VM_AddBreakpoint(uint32_t* address) {
    if (!address) return;
    g_VMBufferDestroyHook = DropBreakpointsOf;
    for (int i = 0; i < kUsable; ++i) {
        if (g_breakpoints[i].address == address) return;
    }
    for (int i = 0; i < kUsable; ++i) {
        if (!g_breakpoints[i].address) {
            g_breakpoints[i] = {*address, address};
            return;
        }
    }
}

void VM_RemoveBreakpoint(uint32_t* address) {
    for (int i = 0; i < kUsable; ++i) {
        if (g_breakpoints[i].address == address) {
            g_breakpoints[i] = {0, nullptr};
            return;
        }
    }
}

void VM_ClearBreakpoints() {
    g_armed = false;
    for (VMBreakpoint& b : g_breakpoints) b = {0, nullptr};
}

void VM_ArmBreakpoints() {
    g_armed = true;
    for (VMBreakpoint& b : g_breakpoints) {
        if (b.address) *b.address = VM_BreakWord;
    }
}

void VM_DisarmBreakpoints() {
    g_armed = false;
    for (int i = kBreakpoints - 1; i >= 0; --i) {
        if (g_breakpoints[i].address) *g_breakpoints[i].address = g_breakpoints[i].savedWord;
    }
}

bool VM_BreakpointsArmed() { return g_armed; }

int VM_BreakpointCount() {
    int n = 0;
    for (const VMBreakpoint& b : g_breakpoints) n += b.address ? 1 : 0;
    return n;
}

uint32_t VM_DebugStep(VMFrame* f, uint32_t word) {
    VMHooks& hooks = VM_Hooks();
    if (!hooks.debuggerConnected || !hooks.debuggerConnected()) return word;
    if (++g_debugCount > 20000) {
        g_debugCount = 0;
        const int64_t last = hooks.debuggerLastTick ? hooks.debuggerLastTick() : 0;
        if (Timing_Now() - last > 500000 && hooks.debuggerTick) hooks.debuggerTick();
    }
    bool stop = false;
    if (VM_StepMode >= 0 && f->codeObject) {
        const int line = DebugInfo_FindLineDirective(DebugInfo_FindLineEntry(VM_FrameLineTable(f), f->pc), VM_FrameSource(f), nullptr);
        // Without line information every line reads -1: a step then ends in
        // another code object, never within the same one.
        if (f->codeObject != g_lastStop.code || line != g_lastStop.line) {
            if (VM_StepMode == 0) {
                stop = true;
            } else if (VM_StepMode == 2) {
                stop = f->depth <= g_lastStop.depth && f->codeObject != g_lastStop.code;
            } else {
                // Step over, and any other kind the debugger sends.
                stop = f->depth <= g_lastStop.depth;
            }
        }
        if (stop) g_lastStop = {f->codeObject, line, f->depth};
    }
    if (!stop && VM_BreakRequested) stop = true;
    if (!stop) return word;
    VM_BreakRequested = false;
    VM_StepMode = -1;
    return 0xff0f0000u;
}

void VM_SetLastStop(const CCode* code, int line, int depth) { g_lastStop = {code, line, depth}; }

void VM_SetDeadline(int64_t deadline) {
    VM_RunDeadline = deadline;
    g_deadlinePassed = false;
    g_waitRefused = false;
    // The runner's core reads the same gate inside its own long walks (a
    // text form of a value).
    Function_SetWorkGate(deadline != 0 ? VM_RunStopped : nullptr);
}

bool VM_DeadlinePassed() { return g_deadlinePassed; }

bool VM_PastDeadline() {
    if (!g_deadlinePassed && VM_RunDeadline != 0 && Timing_Now() > VM_RunDeadline) g_deadlinePassed = true;
    return g_deadlinePassed;
}

// A request its memory budget refused stops the run as its deadline would.
bool VM_RunStopped() { return g_waitRefused || MemoryBudget::Refused() || VM_PastDeadline(); }

bool VM_RefuseWait() {
    if (VM_RunDeadline == 0) return false;
    g_waitRefused = true;
    return true;
}

bool VM_WaitRefused() { return g_waitRefused; }
