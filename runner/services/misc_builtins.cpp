#include "runner/services/misc_builtins.h"

#include "runner/core/console.h"
#include "runner/core/function_registry.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/date.h"
#include "runner/services/platform_services.h"

void Misc_PrintValue(RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetStringText(value);
        rel_csol->Output("%s\n", text ? text : "");
        return;
    }
    size_t capacity = 256;
    char* start = static_cast<char*>(QB_ALLOC(capacity, false));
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
    Variable_RegisterFunctions();
    Date_RegisterFunctions();
    Function_Add("show_debug_message", F_ShowDebugMessage, 1, false);
}
