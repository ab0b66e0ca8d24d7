// Functions of shared libraries that scripts call: a definition loads the
// library, finds the export and keeps its argument and result kinds under an
// index; a call converts script values to the C arguments and the result back.
//
// Invariant: indices start at 0 and grow by one per successful definition;
// nothing removes a record, so an index stays valid for the process (a freed
// library only makes its records uncallable).
#pragma once

#include <cstddef>
#include <string>

struct RValue;
class Mutex;

constexpr int kDllArgumentMax = 16;
constexpr int kDllSlots = 17;
// The fixed buffers of the mapped library name and of the decorated export
// name: a name that does not fit is refused, never cut.
constexpr size_t kDllLibraryNameBuffer = 1024;
constexpr size_t kDllDecoratedNameBuffer = 512;
enum : int { DLL_KIND_REAL = 0, DLL_KIND_STRING = 1 };

// The index of the new definition, or -1 (after its message on the debug
// console). kinds holds argc entries: 0 real, anything else a string. The
// call type plays no part: one convention serves both here.
int DLL_Define(const char* library, const char* name, int callType, int argc, const int* kinds, bool resultIsString);
// The result is real 0 first, so every refusal (bad index, another argument
// count, a freed library, "-ext") leaves real 0.
void DLL_Call(int index, int argc, const RValue* args, RValue* result);
// Unloads the library (the name is mapped as a definition maps it) and makes
// every function of it uncallable.
void DLL_Free(const char* library);
int DLL_FunctionCount();
// Forgets every definition (libraries stay loaded): the exit clean-up and tests.
void DLL_Reset();

// Where a definition looks for the library: the save area, then the game
// folder, or the loader's search for a bare name. False (after the message)
// for a name outside both folders or one that does not fit the buffer.
bool DLL_MapLibraryName(const char* library, std::string* mapped);

// Taken by the runner functions handed to a library ("RegisterCallbacks"),
// which libraries call from their own threads: the async request list's lock,
// which posting and the async stage's walk take too.
Mutex& DLL_CallbackLock();
