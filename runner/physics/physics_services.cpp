#include "runner/physics/physics_services.h"

#include "runner/core/console.h"

void Physics_RegisterFunctions() { Console_NotAvailable("Physics_RegisterFunctions"); }
void Physics_InstallAssertHandler() { Console_NotAvailable("Physics_InstallAssertHandler"); }
// A room with a physics world gets neither motion nor collisions until this is built.
void Physics_StepWorld(CRoom*, bool) { Console_NothingToRun("Physics_StepWorld"); }
