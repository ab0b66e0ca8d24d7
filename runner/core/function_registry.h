// The builtin function registry: every script-visible native function by name
// and by index, and the resolution of names into the one index space that
// compiled code and the interpreter call through.
//
// Invariant: records 0 to count - 1 are registered builtins in registration
// order; capacity is a multiple of 500 and never below count; a record's name
// is NUL-terminated inside the record. Records move when the array grows, so
// callers keep indices, never record pointers, across registrations.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

using BuiltinFunction = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

constexpr int kFunctionNameMax = 64;  // bytes, terminator included
constexpr int kFunctionGrowth = 500;
constexpr int kScriptIndexBase = 100000;
constexpr int kScriptExecuteIndex = 499999;
constexpr int kExtensionIndexBase = 500000;

struct BuiltinFunctionRecord {
    char name[kFunctionNameMax];
    BuiltinFunction function;
    int32_t argumentCount;  // -1: any number
    uint8_t flag;
    // 1: given self and other as they are, script objects too (the builtins
    // of the script-object runtime and those that hand their self on); 0:
    // given only instances, null in place of a script object.
    uint8_t takesObjects;
    int32_t reserved;       // -1 at registration
};

// Appends a record; a name registered before gets a second record.
void Function_Add(const char* name, BuiltinFunction function, int argumentCount, bool flag);
// Gives the first record of that exact name a new function; nothing when none has it.
void Function_Replace(const char* name, BuiltinFunction function);
// Every record of this function takes script objects as self and other
// (BuiltinFunctionRecord::takesObjects); its registrar says so after adding it.
void Function_TakesObjects(BuiltinFunction function);
// Whether a routine is the function of a registered builtin that takes only
// instances: native function values of the script-object runtime may hold
// one, and give it null in place of a script object.
bool Function_NeedsInstanceSlow(const void* routine);
// The routine last found to take script objects: natives of the script
// objects (Math.abs) are called in loops, and the set is built again only
// when the records change (which forgets it).
extern const void* g_FunctionTakesObjectsLast;
inline bool Function_NeedsInstance(const void* routine) {
    if (routine == g_FunctionTakesObjectsLast) return false;
    return Function_NeedsInstanceSlow(routine);
}
// Scripts, then extension functions, then "script_execute" for bytecode games,
// then builtins; index -1 and false when nothing has the name.
bool Function_Find(const char* name, int* index);
// Leaves the outputs untouched for an index outside the registry.
void Function_GetInfo(int index, const char** name, BuiltinFunction* function, int* argumentCount, bool* flag);
void Function_Free();
// Registrars of builtins from outside the runner (stand-ins of tests and
// tools): each load empties the registry, registers the runner's builtins and
// then runs these again. Adding one twice keeps one.
void Function_AddRegistrar(void (*registrar)());
void Function_RunRegistrars();

int Function_Count();
int Function_Capacity();
// The registry's records and their count, read in place by every call.
extern BuiltinFunctionRecord* g_FunctionRecords;
// A record's index in the registry (what the profiler keys a builtin by).
inline uint32_t Function_IndexOf(const BuiltinFunctionRecord* record) { return uint32_t(record - g_FunctionRecords); }
extern int g_FunctionCount;
// Null outside the registry.
inline const BuiltinFunctionRecord* Function_Record(int index) {
    return uint32_t(index) < uint32_t(g_FunctionCount) ? &g_FunctionRecords[index] : nullptr;
}

// Where the registry finds the names it does not own: scripts (script index or
// -1), extension functions (id or -1), and whether the game's code is bytecode.
struct FunctionNameSources {
    int (*findScript)(const char* name) = nullptr;
    int (*findExtensionFunction)(const char* name) = nullptr;
    // Runs extension function id (the index minus 500000); false when it cannot.
    bool (*callExtension)(int32_t id, int argc, RValue* args, RValue* result) = nullptr;
    bool (*codeIsBytecode)() = nullptr;
};
void Function_SetNameSources(const FunctionNameSources& sources);

// The builtin being run: its name is what argument errors print.
extern const BuiltinFunctionRecord* g_RunningBuiltin;
const char* Function_RunningName();  // "" when none runs

// Names a builtin the running one for as long as it lives; the one before
// runs again after.
class RunningBuiltinScope {
public:
    explicit RunningBuiltinScope(const BuiltinFunctionRecord* record) : m_saved(g_RunningBuiltin) {
        g_RunningBuiltin = record;
    }
    ~RunningBuiltinScope() { g_RunningBuiltin = m_saved; }
    RunningBuiltinScope(const RunningBuiltinScope&) = delete;
    RunningBuiltinScope& operator=(const RunningBuiltinScope&) = delete;

private:
    const BuiltinFunctionRecord* m_saved;
};

// Calls registry builtin `index` for compiled code: the arguments are copied
// bit for bit (borrowed, not referenced), the result starts undefined. An index
// outside the registry (a name the binding did not find) is a runtime error;
// an index of 500000 or more is an extension function, a runtime error when it
// cannot be called.
void Function_CallByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue** args);
// The same with the arguments already side by side in a block the caller
// gives up for the call (the builtin may overwrite it): no copy is made.
void Function_CallByIndexBlock(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue* block);
// Set by the interpreter: whether a run with a deadline must stop. Past it
// the calls above start no builtin, and each builtin's return reads it.
void Function_SetRunGate(bool (*mustStop)());
// Set by the interpreter while a run has a deadline (a watch), null
// otherwise: whether work inside a builtin that grows with its data must
// stop now. Function_WorkMustStop answers false without one.
void Function_SetWorkGate(bool (*mustStop)());
bool Function_WorkMustStop();
