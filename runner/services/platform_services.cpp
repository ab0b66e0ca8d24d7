#include "runner/services/platform_services.h"

#include "runner/core/console.h"
#include "runner/services/network_table.h"

void Steam_RegisterFunctions() { Console_NotAvailable("Steam_RegisterFunctions"); }
void Steam_Shutdown() { Console_NotAvailable("Steam_Shutdown"); }
void Debug_InitStub() {}
bool Debug_WaitForDebugger() {
    Console_NotAvailable("Debug_WaitForDebugger");
    return false;
}
// The network poll, then the Steam callbacks (not built yet).
void Platform_FrameUpdate() {
    Network_Update();
    Console_NothingToRun("Steam_RunCallbacks");
}
void Debug_Tick() { Console_NothingToRun("Debug_Tick"); }
