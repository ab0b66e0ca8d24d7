// The misc builtin family: printing values on the main console
// (Misc_RegisterFunctions is declared with the other registrars).
#pragma once

#include "runner/core/value.h"

class CInstance;

// Prints one value and a line end on the main console.
void Misc_PrintValue(RValue* value);
// show_debug_message(value): the result is left as the caller set it.
void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The variable_global_* and variable_local_* builtins (reached by name).
void Variable_RegisterFunctions();
