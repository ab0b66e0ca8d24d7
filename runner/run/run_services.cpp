#include "runner/run/run_services.h"

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/input/input_builtins.h"
#include "runner/object/event_dispatch.h"
#include "runner/run/entry.h"

void Interaction_RegisterFunctions() {
    // The event and input builtins are here; the dialogs and the rest of the family are not.
    Event_RegisterFunctions();
    Input_RegisterFunctions();
    Console_NotAvailable("Interaction_RegisterFunctions");
}

bool Run_OtherGameRequested() { return !g_Chain.nextGame.empty(); }
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
