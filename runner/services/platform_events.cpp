/*
 * Runs script calls that were queued as flat runs of values, holds a pause flag that lasts from
 * one update to the next, and shows modal messages. Producers and the drain share one queue index,
 * and the drain holds the callback lock throughout, so scripts run with it held. A pause request
 * only sets a flag; the next update turns it into the state that the query functions read.
 */
#include "runner/services/platform_events.h"

#include <algorithm>
#include <cstdio>

#include "platform/dialog/dialog.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/graphics/device.h"
#include "runner/graphics/window.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/object/script_run.h"
#include "runner/services/achievements.h"
#include "runner/vm/interpreter.h"

namespace {

Mutex g_callbackLock;
int g_callbackQueue = -1;
bool g_pauseRequested = false;
bool g_paused = false;

// Takes the oldest value of the queue into out (a copy that keeps its references).
bool Take(CDS_Queue* queue, RValue* out) {
    DS_Releases released;
    const RValue* v = queue->Dequeue(released);
    if (!v) return false;
    RValue_Assign(out, v);
    return true;
}

// Consumes the rest of one call after its head. With 12, 2, "a", 5 in the queue, the head 12 is
// the script, 2 is the count, and "a" and 5 become its arguments. A count that is not a real gives
// no arguments, and a queue that runs out early leaves the remaining ones undefined.
void RunOne(CDS_Queue* queue, const RValue& head) {
    RValue count{};
    Take(queue, &count);
    const double n = RValue_Kind(&count) == VALUE_REAL ? count.val : 0;
    RValue_Free(&count);
    const int argc = n > 0 ? int(std::min(n, 1e6)) : 0;
    RValue* args = argc > 0 ? new RValue[argc]() : nullptr;
    for (int i = 0; i < argc; ++i) {
        if (!Take(queue, &args[i])) RValue_SetUndefined(&args[i]);
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    // Cleared first so that an error left from earlier is not reported as this script's; cleared
    // again after reporting so that it does not carry into the next queued call.
    ErrorReport_ClearPending();
    Script_Run(int(head.val), nullptr, nullptr, argc, &result, args);
    if (ErrorReport_Pending()) {
        const RefCountedString* last = ErrorReport_LastError();
        Error_Report(last && last->m_thing ? last->m_thing : "", false);
        ErrorReport_ClearPending();
    }
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    delete[] args;
    RValue_Free(&result);
}

}  // namespace

void Zolt_CreateCallbackLock() {
    if (!g_callbackLock.IsInitialised()) g_callbackLock.Init("comsqblcallbacks");
}

void Zolt_SetCallbackQueue(int queueIndex) { g_callbackQueue = queueIndex; }
int Zolt_CallbackQueue() { return g_callbackQueue; }

void Zolt_RunQueuedCallbacks() {
    if (g_callbackQueue == -1) return;
    Zolt_CreateCallbackLock();
    const MutexLock lock(g_callbackLock);
    CDS_Queue* queue = DS_Queues().Get(g_callbackQueue);
    if (!queue) return;
    RValue head{};
    while (Take(queue, &head)) {
        // Any other head is dropped alone, and the following value is then tried as a head.
        const bool script = RValue_Kind(&head) == VALUE_REAL && head.val >= 0;
        if (script) RunOne(queue, head);
        RValue_Free(&head);
    }
}

void Platform_RequestPauseEvent() { g_pauseRequested = true; }

void Zolt_Update() {
    Achievement_ServiceCache();
    // The request is tested before the clearing branch, so a request made on every frame keeps the
    // state set. A single one sets it in this update and the next update clears it.
    if (g_pauseRequested) {
        dbg_csol->Output("Pause event has been registered for this frame\n");
        g_paused = true;
        g_pauseRequested = false;
    } else if (g_paused) {
        dbg_csol->Output("Pause event has been unregistered\n");
        g_paused = false;
    }
}

bool Zolt_IsPaused() { return g_paused; }

void Zolt_OSPauseEvent(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, g_paused ? 1 : 0); }

void Zolt_ResetEvents() {
    g_pauseRequested = g_paused = false;
    g_callbackQueue = -1;
}

const char* Platform_DialogCaption() {
    return g_Header.displayName.empty() ? kDefaultCaption : g_Header.displayName.c_str();
}

int Platform_ShowMessage(const char* text) {
    constexpr int kOk = 1;
    // A refused wait answers OK without showing the text, so callers cannot tell it from a real
    // press.
    if (VM_RefuseWait()) return kOk;
    if (g_Launch.headless) {
        std::fprintf(stderr, "%s\n", text);
        return kOk;
    }
    GR_Display_ExitFullscreen();
    Dialog_ShowMessage(Platform_DialogCaption(), text);
    return kOk;
}
