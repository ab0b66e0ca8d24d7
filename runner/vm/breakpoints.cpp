// The breakpoint table and the debugging loop's stepping.
//
// Invariant: an entry is free exactly when its address is null; only the
// first 255 entries are ever filled; while armed, every filled entry's address
// holds the break word and the entry keeps the word it replaced.
#include "runner/core/clock.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/debug_info.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

int32_t VM_StepMode = -1;
bool VM_BreakRequested = false;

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
int64_t g_lastService = 0;

struct StopPosition {
    const char* source = nullptr;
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

void VM_AddBreakpoint(uint32_t* address) {
    if (!address) return;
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
        const int64_t now = Timing_Now();
        if (now - g_lastService > 500000) {
            g_lastService = now;
            if (hooks.debuggerTick) hooks.debuggerTick();
        }
    }
    bool stop = false;
    if (VM_StepMode >= 0 && f->source) {
        const int line = DebugInfo_FindLineDirective(DebugInfo_FindLineEntry(f->lineTable, f->pc), f->source, nullptr);
        const bool newLine = f->source != g_lastStop.source || line != g_lastStop.line;
        if (newLine) {
            if (VM_StepMode == 0) stop = true;
            if (VM_StepMode == 1) stop = f->depth <= g_lastStop.depth;
            if (VM_StepMode == 2) stop = f->depth <= g_lastStop.depth && f->source != g_lastStop.source;
        }
        if (stop) g_lastStop = {f->source, line, f->depth};
    }
    if (!stop && VM_BreakRequested) stop = true;
    if (!stop) return word;
    VM_BreakRequested = false;
    VM_StepMode = -1;
    return 0xff0f0000u;
}

void VM_SetLastStop(const char* source, int line, int depth) { g_lastStop = {source, line, depth}; }
