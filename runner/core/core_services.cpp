/*
 * Gives two shut-down steps empty bodies, so calling them does nothing.
 */
#include "runner/core/core_services.h"

#include "runner/core/console.h"

void Code_Main_Free() {}
void Code_Variable_Free() {}
