/*
 * Holds the growable table of native builtins and turns names and indices into calls. Registration
 * appends records; a lookup by name asks the script and extension hooks before scanning the table.
 * Calls by index split at the extension base: extension functions go to a hook, while builtins
 * have their record checked and then run under a stop gate, a running-name scope and a profiler
 * marker. Changing the records also marks a derived set of instance-only routines stale, and the
 * next question that reaches the set rebuilds it.
 */
#include "runner/core/function_registry.h"

#include <cstring>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/core/hash_map.h"
#include "runner/core/memory_manager.h"
#include "runner/core/profile_markers.h"
#include "runner/core/value.h"
#include "runner/core/value_block.h"

const BuiltinFunctionRecord* g_RunningBuiltin = nullptr;
BuiltinFunctionRecord* g_FunctionRecords = nullptr;
int g_FunctionCount = 0;

namespace {

int g_capacity = 0;
FunctionNameSources g_sources;
bool (*g_mustStop)() = nullptr;
bool (*g_workMustStop)() = nullptr;
std::vector<void (*)()> g_registrars;

// The functions of the records that take only instances, built again at
// the first question after the records change.
uint32_t RoutineHash(const void* routine) {
    // Function addresses differ mostly in a few middle bits; the multiplication spreads them into
    // the upper half, which is the part kept.
    const uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(routine)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(h >> 32);
}
using RoutineSet = CHashMap<const void*, uint8_t, RoutineHash>;
RoutineSet* g_instanceRoutines = nullptr;
bool g_instanceRoutinesStale = true;

// Both caches must go together: a routine remembered as taking objects may have just been added
// again without that mark.
void MarkInstanceRoutinesStale() {
    g_instanceRoutinesStale = true;
    g_FunctionTakesObjectsLast = nullptr;
}

const char* RunningNameForLog() { return g_RunningBuiltin ? g_RunningBuiltin->name : nullptr; }

// The allocation log attributes allocations to the running builtin.
struct RegisterLogSource {
    // Runs during static initialisation, so the log has its name source without any setup call.
    RegisterLogSource() { MemoryManager::SetRunningNameSource(RunningNameForLog); }
} g_registerLogSource;

}  // namespace

// Null after every record change, so a null routine then gets its answer inline without reaching
// the set.
const void* g_FunctionTakesObjectsLast = nullptr;

void Function_Add(const char* name, BuiltinFunction function, int argumentCount, bool flag) {
    if (g_FunctionCount == g_capacity) {
        // Grows in fixed steps: the 501st record raises the capacity from 500 to 1000. The array
        // may move here.
        g_capacity += kFunctionGrowth;
        MemoryManager::ReallocPtr(g_FunctionRecords, sizeof(BuiltinFunctionRecord) * static_cast<size_t>(g_capacity),
                                  "Code_Function", 71);
    }
    BuiltinFunctionRecord& r = g_FunctionRecords[g_FunctionCount++];
    // Zeroing first keeps the terminator: a 70-byte name is cut to 63 bytes and byte 64 stays NUL.
    // A null name leaves an empty one, which Function_Find refuses to look up.
    std::memset(r.name, 0, sizeof r.name);
    if (name) std::strncpy(r.name, name, sizeof r.name - 1);  // names are at most 63 bytes
    r.function = function;
    r.argumentCount = argumentCount;
    r.flag = flag ? 1 : 0;
    r.takesObjects = 0;
    r.reserved = -1;
    MarkInstanceRoutinesStale();
}

void Function_Replace(const char* name, BuiltinFunction function) {
    if (!name) return;
    for (int i = 0; i < g_FunctionCount; ++i) {
        if (std::strcmp(g_FunctionRecords[i].name, name) == 0) {
            g_FunctionRecords[i].function = function;
            MarkInstanceRoutinesStale();
            // Stops at the first match, the same record Function_Find returns. The argument count,
            // flag and takesObjects mark stay as registered.
            return;
        }
    }
}

void Function_TakesObjects(BuiltinFunction function) {
    for (int i = 0; i < g_FunctionCount; ++i) {
        // No early exit, because one function may be registered under several names.
        if (g_FunctionRecords[i].function == function) g_FunctionRecords[i].takesObjects = 1;
    }
    MarkInstanceRoutinesStale();
}

bool Function_NeedsInstanceSlow(const void* routine) {
    if (g_instanceRoutinesStale) {
        if (!g_instanceRoutines) g_instanceRoutines = new RoutineSet();
        g_instanceRoutines->Clear();
        for (int i = 0; i < g_FunctionCount; ++i) {
            const BuiltinFunctionRecord& r = g_FunctionRecords[i];
            const void* f = reinterpret_cast<const void*>(r.function);
            // One unmarked record is enough to put a function in the set. Adding a function again
            // after Function_TakesObjects therefore makes it instance-only until it is marked
            // again.
            if (f && !r.takesObjects && g_instanceRoutines->Find(f) < 0) g_instanceRoutines->Insert(f, 1);
        }
        g_instanceRoutinesStale = false;
    }
    const bool needs = routine && g_instanceRoutines->Find(routine) >= 0;
    // Only the "takes objects" answer is remembered; a routine that needs an instance searches the
    // set each time.
    if (!needs) g_FunctionTakesObjectsLast = routine;
    return needs;
}

bool Function_Find(const char* name, int* index) {
    *index = -1;
    if (!name || !*name) return false;
    // The order decides who wins a shared name: a script hides an extension function, and both
    // hide a builtin. Script 7 yields index 100007, extension id 3 yields 500003.
    if (g_sources.findScript) {
        const int script = g_sources.findScript(name);
        if (script >= 0) {
            *index = kScriptIndexBase + script;
            return true;
        }
    }
    if (g_sources.findExtensionFunction) {
        const int id = g_sources.findExtensionFunction(name);
        if (id >= 0) {
            *index = kExtensionIndexBase + id;
            return true;
        }
    }
    if (g_sources.codeIsBytecode && g_sources.codeIsBytecode() && std::strcmp(name, "script_execute") == 0) {
        *index = kScriptExecuteIndex;
        return true;
    }
    for (int i = 0; i < g_FunctionCount; ++i) {
        if (std::strcmp(g_FunctionRecords[i].name, name) == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

void Function_GetInfo(int index, const char** name, BuiltinFunction* function, int* argumentCount, bool* flag) {
    if (index < 0 || index >= g_FunctionCount) return;
    const BuiltinFunctionRecord& r = g_FunctionRecords[index];
    *name = r.name;
    *function = r.function;
    *argumentCount = r.argumentCount;
    *flag = r.flag != 0;
}

void Function_Free() {
    MemoryManager::Free(g_FunctionRecords);
    g_FunctionRecords = nullptr;
    g_FunctionCount = 0;
    g_capacity = 0;
    // Would otherwise point into the freed array. Registrars, name sources and gates are kept for
    // the next load.
    g_RunningBuiltin = nullptr;
    MarkInstanceRoutinesStale();
}

void Function_AddRegistrar(void (*registrar)()) {
    for (auto r : g_registrars) {
        if (r == registrar) return;
    }
    g_registrars.push_back(registrar);
}

void Function_RunRegistrars() {
    // A registrar must not add a new registrar, since growing the vector would invalidate this
    // loop.
    for (auto r : g_registrars) r();
}

int Function_Count() { return g_FunctionCount; }
int Function_Capacity() { return g_capacity; }

// The hooks are copied, so the caller's struct need not outlive the call.
void Function_SetNameSources(const FunctionNameSources& sources) { g_sources = sources; }
void Function_SetRunGate(bool (*mustStop)()) { g_mustStop = mustStop; }
void Function_SetWorkGate(bool (*mustStop)()) { g_workMustStop = mustStop; }
bool Function_WorkMustStop() { return g_workMustStop && g_workMustStop(); }

const char* Function_RunningName() { return g_RunningBuiltin ? g_RunningBuiltin->name : ""; }

namespace {

// The registry builtin `index`, or null after reporting it missing.
const BuiltinFunctionRecord* FoundRecord(RValue* result, int index) {
    // The lookup compares unsigned, so -1 becomes 4294967295 and falls outside the registry.
    const BuiltinFunctionRecord* record = Function_Record(index);
    if (!record || !record->function) {
        // Set before reporting, because Error_Runtime can return and the caller then still reads a
        // result.
        RValue_SetUndefined(result);
        // A name the binding did not find leaves its record at -1.
        Error_Runtime("Unable to find function with index %d", index);
        return nullptr;
    }
    return record;
}

void RunRecord(const BuiltinFunctionRecord* record, CInstance* self, CInstance* other, RValue* result, int argc,
               RValue* block) {
    RValue_SetUndefined(result);
    if (g_mustStop && g_mustStop()) return;
    const RunningBuiltinScope running(record);
    const ProfilerMarkerScope marker(kProfilerGroupBuiltin, Function_IndexOf(record));
    record->function(result, self, other, argc, argc > 0 ? block : nullptr);
    // The answer is dropped because the builtin has already finished; the check before the next
    // one does the stopping.
    if (g_mustStop) g_mustStop();
}

// An extension function that is not there leaves the result real 0.
void CallExtension(RValue* result, int argc, int index, RValue* block) {
    RValue_SetReal(result, 0);
    if (g_sources.callExtension) g_sources.callExtension(index - kExtensionIndexBase, argc, block, result);
}

}  // namespace

void Function_CallByIndexBlock(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue* block) {
    if (index >= kExtensionIndexBase) {
        CallExtension(result, argc, index, block);
        return;
    }
    if (const BuiltinFunctionRecord* record = FoundRecord(result, index)) RunRecord(record, self, other, result, argc, block);
}

void Function_CallByIndex(CInstance* self, CInstance* other, RValue* result, int argc, int index, RValue** args) {
    if (index >= kExtensionIndexBase) {
        // The hook wants one contiguous array, so the scattered arguments are gathered; a negative
        // count is treated as zero.
        std::vector<RValue> values(static_cast<size_t>(argc > 0 ? argc : 0));
        for (int i = 0; i < argc; ++i) std::memcpy(&values[size_t(i)], args[i], sizeof(RValue));
        CallExtension(result, argc, index, values.data());
        return;
    }
    const BuiltinFunctionRecord* record = FoundRecord(result, index);
    // Leaves before any argument is read; the error is already reported and the result undefined.
    if (!record) return;
    // The builtin borrows the arguments: copied bit for bit, no references taken.
    ValueBlock<16> scratch(argc);
    RValue* block = scratch.data();
    // Word by word: a caller that has just stored a value field by field
    // has each word forwarded, where one 16-byte load would wait on them.
    // (The empty asm keeps the compiler from joining the two loads again.)
    for (int i = 0; i < argc; ++i) {
        uint64_t low, high;
        std::memcpy(&low, args[i], 8);
        std::memcpy(&high, reinterpret_cast<const char*>(args[i]) + 8, 8);
        __asm__("" : "+r"(low), "+r"(high));
        std::memcpy(&block[i], &low, 8);
        std::memcpy(reinterpret_cast<char*>(&block[i]) + 8, &high, 8);
    }
    RunRecord(record, self, other, result, argc, block);
}
