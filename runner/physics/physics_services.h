// What start-up asks of the physics glue.
#pragma once

// The physics builtins, in their families' order.
void Physics_RegisterFunctions();
// Points the library-assertion hook at the runner's handler.
void Physics_InstallAssertHandler();
