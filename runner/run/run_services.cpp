#include "runner/run/run_services.h"

#include "runner/core/console.h"
#include "runner/object/event_dispatch.h"
#include "runner/run/entry.h"

bool Script_Prepare() {
    Console_NotAvailable("Script_Prepare");
    return true;
}
bool TimeLine_Prepare() {
    Console_NotAvailable("TimeLine_Prepare");
    return true;
}
void IO_Init() {}
void IO_Shutdown() {}
void Sprite_FreeTable() {}
void Background_FreeTable() {}
void TimeLine_FreeAll() {}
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
void HandleTimeLines() {}
void HandleKeyboard() {}
void Joystick_Poll() {}
void HandleMouse() {}
void HandleOther() {}
void Async_Dispatch() {}
void HandleCollision() {}
void Gamepad_AnnounceAll() {}
bool Run_OtherGameRequested() { return !g_Chain.nextGame.empty(); }
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
bool Instance_AdvanceMotion(CInstance*) { return false; }
