#include "runner/run/run_services.h"

#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/object/event_dispatch.h"
#include "runner/run/entry.h"

void IO_Init() {
    Console_NotAvailable("IO_Init");
    // Asked for on the command line: say plainly that no file is made or read.
    if (g_Launch.record) dbg_csol->Output("Input recording to \"%s\": not available in this build\n", g_Launch.ioFile.c_str());
    if (g_Launch.playback) dbg_csol->Output("Input playback from \"%s\": not available in this build\n", g_Launch.ioFile.c_str());
}
void IO_Shutdown() {}
void Font_FreeAll() {}
void Interaction_RegisterFunctions() {
    // The event builtins are here; the rest of the family is not.
    Event_RegisterFunctions();
    Console_NotAvailable("Interaction_RegisterFunctions");
}
void Gamepad_RegisterFunctions() { Console_NotAvailable("Gamepad_RegisterFunctions"); }

void IO_StartFrame() {}
void IO_DrawVirtualKeys() {}
void IO_Clear() {}
void IO_ClearVirtualKeyStates() {}
void Joystick_Poll() {}
void HandleCollision() {}
void Gamepad_AnnounceAll() {}
bool Run_OtherGameRequested() { return !g_Chain.nextGame.empty(); }
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
bool Instance_AdvanceMotion(CInstance*) { return false; }
