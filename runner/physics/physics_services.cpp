#include "runner/physics/physics_services.h"

#include "runner/core/console.h"

void Physics_RegisterFunctions() { Console_NotAvailable("Physics_RegisterFunctions"); }
void Physics_InstallAssertHandler() { Console_NotAvailable("Physics_InstallAssertHandler"); }
void Physics_StepWorld(CRoom*, bool) {}
