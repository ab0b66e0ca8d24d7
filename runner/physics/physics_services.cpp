#include "runner/physics/physics_services.h"

#include "runner/core/console.h"

// No physics builtin is registered in this build. Start-up says nothing of
// it: a game whose code names one is told so by the loader's report of a
// name it cannot find, and a game without physics has nothing amiss.
void Physics_RegisterFunctions() {}
void Physics_InstallAssertHandler() { Console_NotAvailable("Physics_InstallAssertHandler"); }
// A room with a physics world gets neither motion nor collisions until this is built.
void Physics_StepWorld(CRoom*, bool) { Console_NothingToRun("Physics_StepWorld"); }
