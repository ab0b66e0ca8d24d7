// The debugger's watches: bytecode the debugger compiled, linked to the
// game's variables, functions and the watch's own strings, checked as all
// bytecode is, and run without stopping the game.
#pragma once

#include <string>
#include <vector>

#include "runner/services/debugger_wire.h"

struct RValue;

// Command 10: reads the watch records and writes u32 n, then id and value each.
void Debug_EvaluateWatches(DebugReader& r, DebugWriter& w);
// Runs checked bytecode (length bytes, a multiple of 4) with the watch's
// strings; the result is the value it returns, or "Unable to evaluate" when
// the run raises an error (which is not shown) or is still running at the
// deadline of its request's watches (Debug_Settings().watchBudgetMs).
void Debug_EvaluateWatchCode(const char* name, uint32_t* code, int32_t length, const std::vector<std::string>& strings,
                             RValue* result);
// Shut-down: the hidden instance watches run on when no code is paused.
void Debug_FreeWatchInstance();
