#include "runner/services/debugger_watch.h"

#include <algorithm>
#include <cstring>

#include "runner/core/clock.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/services/debugger_values.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"

namespace {

constexpr const char* kUnableToEvaluate = "Unable to evaluate";
// The push whose operand indexes the watch's own string table.
constexpr uint32_t kDebugStringPush = 0xC0070000u;
// The smallest watch record: id, name, code length and four empty lists.
constexpr uint32_t kWatchRecordMin = 28;

CInstance* g_watchInstance = nullptr;

// The self of a watch with no running code: no room list holds it, and a
// collection inside a watch (or at an update) must not free it.
void MarkWatchInstance(uint8_t* marks, int count) {
    if (g_watchInstance) g_watchInstance->Mark(marks, count);
}

struct FixUp {
    std::string name;
    std::vector<uint32_t> positions;
};

std::vector<FixUp> ReadFixUps(DebugReader& r) {
    std::vector<FixUp> list(r.Count(8));
    for (FixUp& f : list) {
        f.name = r.String();
        f.positions.resize(r.Count(4));
        for (uint32_t& p : f.positions) p = r.U32();
    }
    return list;
}

// A word the watch patches at byte p + 4 (a string push's at p - 4): only
// whole words inside the code, never its first.
bool PositionFits(uint32_t p, int32_t length) { return p >= 4 && p % 4 == 0 && int64_t(p) + 8 <= length; }

void SetUnable(RValue* result) {
    RValue_Free(result);
    RValue_InitString(result, kUnableToEvaluate);
}

}  // namespace

void Debug_EvaluateWatchCode(const char* name, uint32_t* code, int32_t length, const std::vector<std::string>& strings,
                             RValue* result) {
    if (!g_watchInstance) {
        g_watchInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
        Instance_ForgetBoxChange(g_watchInstance);
        ObjectGC_AddRootMarker(MarkWatchInstance);
    }
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    const bool suppressed = ErrorReport_Suppressed();
    const bool dialogs = g_Launch.errorDialogs;
    ErrorReport_SetSuppressed(true);
    g_Launch.errorDialogs = false;
    ErrorReport_ClearPending();
    // The watch must not stop where the game would: no step, no breakpoint.
    const int32_t stepMode = VM_StepMode;
    const bool breakRequested = VM_BreakRequested;
    const bool armed = VM_BreakpointsArmed();
    VM_StepMode = -1;
    VM_BreakRequested = false;
    if (armed) VM_DisarmBreakpoints();
    std::vector<const char*> texts;
    texts.reserve(strings.size());
    for (const std::string& s : strings) texts.push_back(s.c_str());
    VM_DebugStrings = texts.data();
    VM_DebugStringCount = int32_t(texts.size());

    // The game waits while a watch runs: it runs to its request's deadline,
    // and the debugger is not ticked from inside it (that would answer
    // requests inside this one and arm the breakpoints under the watch).
    DebugRequest* request = DebugRequest::Current();
    const int64_t outerDeadline = VM_RunDeadline;
    const int64_t deadline = request ? request->WatchDeadline()
                                     : Timing_Now() + int64_t(std::max(Debug_Settings().watchBudgetMs, 0)) * 1000;
    VM_SetDeadline(std::max<int64_t>(deadline, 1));
    void (*const tick)() = VM_Hooks().debuggerTick;
    VM_Hooks().debuggerTick = nullptr;

    auto* buffer = new VMBuffer();
    buffer->m_words = code;
    buffer->m_size = length;
    CCode watch(-1, 0);
    watch.m_name = name && *name ? name : "watch";
    watch.m_code = buffer;
    watch.m_ownsBuffers = true;
    VMFrame* running = VM_CurrentFrame;
    // The watch may keep what it reaches of the paused level's locals (a
    // function it makes, `arguments`): they stay for the collector.
    VM_KeepLocals(running);
    CInstance* self = running ? running->self : g_watchInstance;
    CInstance* other = running ? running->other : g_watchInstance;
    bool overBudget = false;
    {
        const MemoryBudget budget(Debug_Settings().watchMemoryBytes);
        VM_Execute(&watch, self, other, result, running ? running->locals : nullptr, 0, nullptr, 0, nullptr);
        overBudget = MemoryBudget::Refused();
    }
    VM_CurrentFrame = running;

    VM_Hooks().debuggerTick = tick;
    // Read on the clock: a watch that ended past the deadline was running at it.
    const bool late = VM_PastDeadline();
    const bool refused = VM_WaitRefused();
    VM_SetDeadline(outerDeadline);
    VM_DebugStrings = nullptr;
    VM_DebugStringCount = 0;
    if (armed) VM_ArmBreakpoints();
    VM_StepMode = stepMode;
    VM_BreakRequested = breakRequested;
    if (g_watchInstance) Instance_ForgetBoxChange(g_watchInstance);
    if (ErrorReport_Pending() || late || refused || overBudget) SetUnable(result);
    if (late && request) request->WatchNotEvaluated();
    ErrorReport_ClearPending();
    ErrorReport_SetSuppressed(suppressed);
    g_Launch.errorDialogs = dialogs;
}

void Debug_EvaluateWatches(DebugReader& r, DebugWriter& w) {
    const uint32_t n = Debug_Items(r.Count(kWatchRecordMin));
    DebugRequest* request = DebugRequest::Current();
    w.U32(n);
    for (uint32_t i = 0; i < n && !w.Over(); ++i) {
        const uint32_t id = r.U32();
        const std::string name = r.String();
        const uint32_t length = r.U32();
        const uint8_t* bytes = r.Bytes(length);
        const std::vector<FixUp> variables = ReadFixUps(r);
        const std::vector<FixUp> functions = ReadFixUps(r);
        std::vector<std::string> strings(r.Count(4));
        for (std::string& s : strings) s = r.String();
        std::vector<uint32_t> pushes(r.Count(4));
        for (uint32_t& p : pushes) p = r.U32();

        RValue result{};
        result.kind = VALUE_UNSET;
        const int32_t size = int32_t(length);
        bool fits = bytes && length > 0 && length % 4 == 0;
        auto* code = fits ? static_cast<uint32_t*>(QB_ALLOC(length, false)) : nullptr;
        if (code) std::memcpy(code, bytes, length);
        for (const FixUp& v : variables) {
            if (!fits) break;
            const int32_t variable = Variable_GetIdByName(v.name.c_str());
            for (uint32_t p : v.positions) {
                if (!(fits = PositionFits(p, size))) break;
                // The interpreter reads the id from the low 28 bits as the loader writes it.
                uint32_t& word = code[p / 4 + 1];
                word = (word & 0xF0000000u) | (uint32_t(variable) & 0x0FFFFFFFu);
            }
        }
        for (const FixUp& f : functions) {
            if (!fits) break;
            int index = -1;
            // A function the game lacks: the watch cannot run.
            if (!(fits = Function_Find(f.name.c_str(), &index))) break;
            for (uint32_t p : f.positions) {
                if (!(fits = PositionFits(p, size))) break;
                code[p / 4 + 1] = uint32_t(index);
            }
        }
        for (uint32_t p : pushes) {
            if (!fits) break;
            if ((fits = PositionFits(p, size))) code[p / 4 - 1] = kDebugStringPush;
        }
        if (fits && request && request->WatchesLate()) {
            // The request's watches have had their time.
            request->WatchNotEvaluated();
            SetUnable(&result);
        } else if (fits) {
            Debug_EvaluateWatchCode(name.c_str(), code, size, strings, &result);
        } else {
            SetUnable(&result);
        }
        w.U32(id);
        Debug_WriteValue(w, &result);
        RValue_Free(&result);
        QB_FREE(code);
    }
}

void Debug_FreeWatchInstance() {
    ObjectGC_RemoveRootMarker(MarkWatchInstance);
    delete g_watchInstance;
    g_watchInstance = nullptr;
}
