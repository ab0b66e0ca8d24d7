#include "runner/run/run_services.h"

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/object/event_dispatch.h"
#include "runner/run/entry.h"

void Interaction_RegisterFunctions() {
    // The event builtins are here; the rest of the family is not.
    Event_RegisterFunctions();
    Console_NotAvailable("Interaction_RegisterFunctions");
}
void Gamepad_RegisterFunctions() { Console_NotAvailable("Gamepad_RegisterFunctions"); }

void Joystick_Poll() {}
void Gamepad_AnnounceAll() {}
bool Run_OtherGameRequested() { return !g_Chain.nextGame.empty(); }
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
