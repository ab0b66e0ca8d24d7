#include "runner/services/platform_services.h"

#include "runner/core/console.h"
#include "runner/services/network_table.h"

void Steam_RegisterFunctions() { Console_NotAvailable("Steam_RegisterFunctions"); }
void Steam_Shutdown() { Console_NotAvailable("Steam_Shutdown"); }
// The network poll, then the Steam callbacks (not built yet).
void Platform_FrameUpdate() {
    Network_Update();
    Console_NothingToRun("Steam_RunCallbacks");
}
