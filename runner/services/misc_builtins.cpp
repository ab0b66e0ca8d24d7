/*
 * Registers the misc family of script functions one by one and prints script values on the main
 * console. Misc_RegisterFunctions() adds most names itself and calls the variable, date and
 * external-library registrars in between, so its order is the family's registration order.
 * F_ShowDebugMessage() is a thin script face over Misc_PrintValue().
 */
#include "runner/services/misc_builtins.h"

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/date.h"
#include "runner/object/event_dispatch.h"
#include "runner/services/platform_services.h"
#include "runner/services/system_window_builtins.h"

// A string is printed straight from its own storage, and a null text becomes an empty line. Other
// kinds are first turned into text in a temporary buffer that is freed here.
void Misc_PrintValue(RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetStringText(value);
        rel_csol->Output("%s\n", text ? text : "");
        return;
    }
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, false));
    // Terminated before the conversion, so the buffer holds a valid string even if nothing is
    // written to it.
    start[0] = '\0';
    char* end = start;
    RValue_ToString(end, start, capacity, value);
    rel_csol->Output("%s\n", start);
    MemoryManager::Free(start);
}

void F_ShowDebugMessage(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc >= 1) Misc_PrintValue(&args[0]);
}

void Misc_RegisterFunctions() {
    Function_Add("event_inherited", F_EventInherited, 0, false);
    Function_Add("event_perform", F_EventPerform, 2, false);
    Function_Add("event_user", F_EventUser, 1, false);
    Function_Add("event_perform_object", F_EventPerformObject, 3, false);
    // Skipped as a whole, so those names do not exist in such a run, while the functions that
    // follow keep their relative order.
    if (!g_Launch.noExternalBuiltins) External_RegisterFunctions();
    Function_Add("window_handle", F_WindowHandle, 0, false);
    Function_Add("window_device", F_WindowDevice, 0, false);
    Function_Add("show_debug_message", F_ShowDebugMessage, 1, false);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, false);
    Function_Add("debug_event", F_DebugEvent, 1, false);
    Function_Add("set_program_priority", F_SetProgramPriority, 1, false);
    Function_Add("set_application_title", F_SetApplicationTitle, 1, false);
    Function_Add("alarm_set", F_AlarmSet, 2, false);
    Function_Add("alarm_get", F_AlarmGet, 1, false);
    Variable_RegisterFunctions();
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
    Date_RegisterFunctions();
    Function_Add("game_set_speed", F_GameSetSpeed, 2, true);
    Function_Add("game_get_speed", F_GameGetSpeed, 1, true);
}
