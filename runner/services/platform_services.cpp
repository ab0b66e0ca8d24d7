#include "runner/services/platform_services.h"

#include "runner/core/console.h"

void Network_RegisterFunctions() { Console_NotAvailable("Network_RegisterFunctions"); }
void Steam_RegisterFunctions() { Console_NotAvailable("Steam_RegisterFunctions"); }
void Network_DestroyAllSockets() { Console_NotAvailable("Network_DestroyAllSockets"); }
void Steam_Shutdown() { Console_NotAvailable("Steam_Shutdown"); }
void Debug_InitStub() {}
bool Debug_WaitForDebugger() {
    Console_NotAvailable("Debug_WaitForDebugger");
    return false;
}
// The network poll and the Steam callbacks: neither is built yet.
void Platform_FrameUpdate() { Console_NothingToRun("Platform_FrameUpdate"); }
void Debug_Tick() { Console_NothingToRun("Debug_Tick"); }
