// The misc builtin family: events, external libraries, debug output, the
// window and clipboard, alarms, variables by name, dates and the game speed
// (Misc_RegisterFunctions, declared with the other registrars, registers all
// 102 in order; 81 without the external family in a restricted run).
#pragma once

#include "runner/core/value.h"

class CInstance;

// Prints one value and a line end on the main console.
void Misc_PrintValue(RValue* value);
// show_debug_message(value): the result is left as the caller set it.
void F_ShowDebugMessage(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The variable_global_* and variable_local_* builtins (reached by name).
void Variable_RegisterFunctions();
// The 21 external-library builtins, in their registration order.
void External_RegisterFunctions();
// show_debug_overlay(enable): the frame-rate line and timing bars on or off.
void F_ShowDebugOverlay(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// debug_event(text): an event record in the allocation log; a text starting
// with the first six characters of "DumpMemory" prints the memory total.
void F_DebugEvent(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
