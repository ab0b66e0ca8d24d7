// What the operating system says of itself.
#pragma once

#include <cstdint>
#include <string>

// The kernel's major version times 65,536 plus its minor version; -1 when unknown.
int Platform_OSVersion();

// The user's locale name for messages: LC_ALL, else LC_MESSAGES, else LANG
// (the first that is set and not empty); "" when none is.
std::string Platform_UserLocale();

// True when some interface other than the loopback is up and running.
bool Platform_IsNetworkConnected();

// The calling thread's nice value (-20 highest to 19 lowest). Lowering it
// needs privilege beyond RLIMIT_NICE: the value is then clamped to the lowest
// one allowed. *applied is what the thread now has; false when nothing could be set.
bool Platform_SetThreadNice(int nice, int* applied);

// The machine's identifier: the first line of the file (normally
// /etc/machine-id), "NOT SUPPORTED" when it cannot be read or is empty.
std::string Platform_MachineId(const char* file = "/etc/machine-id");

// Bytes of every block in use on the C run-time heap (its own count, not a walk).
int64_t Platform_HeapBytesInUse();
