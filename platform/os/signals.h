// Signal handlers of the process and the little a handler may do: every call
// made from a handler here is async-signal-safe, and so must be the `last`
// calls given to them.
#pragma once

#include <cstddef>

// Crash signals (segmentation fault, bus error, arithmetic fault, illegal
// instruction, abort): the first thread to arrive writes text to standard
// output, calls last, and ends the process with exit code 1; a second thread
// waits for that end.
void Platform_InstallCrashHandlers(const char* text, void (*last)());

// SIGINT and SIGTERM: the first one sets the interrupted flag; the same
// request delivered twice in a row (within 250 ms) counts once; a later one
// writes text to standard error, calls last and ends the process by the
// signal. When graceSeconds is above 0 the first request also ends the
// process that way once that many seconds have passed without the process
// ending by itself (the alarm signal is taken for it). Installing clears the
// flag.
void Platform_InstallInterruptHandlers(const char* text, void (*last)(), unsigned graceSeconds = 0);
bool Platform_Interrupted();
