/*
 * Gives scripts a narrow view of the main window, the text clipboard and the thread priority. The
 * window calls read the shared g_Window and g_D3D and tolerate a missing window or device. A
 * priority level is first turned into a nice value, then handed to the platform or to the
 * replacement kept in g_applier, and the log tells when the outcome differs from the request.
 */
#include "runner/services/system_window_builtins.h"

#include <cstdint>

#include "platform/os/system_info.h"
#include "platform/window/window.h"
#include "runner/core/argument_getters.h"
#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/window_state.h"

namespace {

// Null means Platform_SetThreadNice is used.
PriorityApplier g_applier = nullptr;

// Scripts get a token, never an address: nothing a script holds can reach memory.
void SetToken(RValue* result, bool exists, int token) {
    // Fills each field by hand, so a reused result keeps no old flags or upper pointer bits.
    result->kind = VALUE_PTR;
    result->flags = 0;
    result->v64 = 0;
    result->ptr = exists ? reinterpret_cast<void*>(static_cast<intptr_t>(token)) : nullptr;
}

}  // namespace

// The signs run opposite ways, since a higher nice value means a lower priority: level 2 gives
// -10.
int Priority_NiceForLevel(int level) {
    switch (level) {
        case -3: return 19;   // idle class, idle thread
        case -2: return 10;   // normal class, lowest thread
        case -1: return 5;    // normal class, below-normal thread
        case 1: return -5;    // normal class, above-normal thread
        case 2: return -10;   // high class, highest thread
        case 3: return -20;   // real-time class, time-critical thread
        default: return 0;
    }
}

void Priority_SetApplier(PriorityApplier applier) { g_applier = applier; }

bool Window_HasFocus() { return g_Window.window && Window_HasFocus(g_Window.window); }

void F_SetProgramPriority(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const int nice = Priority_NiceForLevel(ZZGI32(args, 0));
    // Preset to the request, so an applier that leaves it alone counts as having applied it
    // exactly.
    int applied = nice;
    const bool set = (g_applier ? g_applier : Platform_SetThreadNice)(nice, &applied);
    if (!set) {
        dbg_csol->Output("set_program_priority: the priority could not be changed\n");
    } else if (applied != nice) {
        dbg_csol->Output("set_program_priority: nice %d needs privileges, clamped to %d\n", nice, applied);
    }
}

void F_SetApplicationTitle(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const char* text = ZZGS(args, 0);
    // A null title becomes an empty one.
    if (g_Window.window) Window_SetTitle(g_Window.window, text ? text : "");
}

void F_ClipboardHasText(RValue* result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(result, Window_HasClipboardText() ? 1 : 0);
}

void F_ClipboardGetText(RValue* result, CInstance*, CInstance*, int, RValue*) {
    const std::string text = Window_HasClipboardText() ? Window_GetClipboardText() : std::string();
    RValue_SetString(result, text.empty() ? nullptr : text.c_str());
}

void F_ClipboardSetText(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // A missing argument is handled like a null text: answer 0, clipboard untouched.
    const char* text = argc >= 1 ? ZZGS(args, 0) : nullptr;
    if (!text) {
        RValue_SetReal(result, 0);
        return;
    }
    // An empty text leaves the clipboard empty.
    Window_SetClipboardText(text);
}

void F_WindowHandle(RValue* result, CInstance*, CInstance*, int, RValue*) {
    SetToken(result, g_Window.window != nullptr, kWindowHandleToken);
}

void F_WindowDevice(RValue* result, CInstance*, CInstance*, int, RValue*) {
    SetToken(result, g_D3D.device != nullptr, kWindowDeviceToken);
}

