// Variable names, ids and access: the id space shared by compiled code and
// the interpreter, the tables that map names to ids and back, the registry of
// builtin variables, the per-variable flag table, and reading and writing a
// variable by id on an instance, a target or the global object.
//
// Invariant: an id below 10000 is the index of a builtin-variable record
// (count <= 500, records at and past count are empty); an id of 100000 and up
// is a slot, and slot s of the table of all names is the name that
// Variable_AddName answered 100000 + s for (names are never removed or
// reordered while the process runs). The global-name and instance-name tables
// hold a name (or null) per slot of their size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;
class ZZObjectBase;
class IValueStream;

constexpr int32_t kVariableSlotBase = 100000;
constexpr int32_t kBuiltinVariableIdLimit = 10000;
constexpr int kBuiltinVariableMax = 500;

// Scope numbers of variable names.
enum : int32_t {
    VARIABLE_SCOPE_BUILTIN = -6,
    VARIABLE_SCOPE_GLOBAL = -5,
    VARIABLE_SCOPE_INSTANCE = -1,
    VARIABLE_SCOPE_LOCAL = -7,
};

using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariableRecord {
    char* name;  // memory-manager copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: the variable cannot be set
    uint8_t canSet;
};

// The builtin-variable registry.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_GetName(int index);
int Variable_BuiltIn_Count();
const BuiltinVariableRecord* Variable_BuiltIn_Record(int index);  // null outside [0, count)
void Variable_BuiltIn_Free();

// The per-variable flag table (1: the interpreter treats the slot as global).
void Variable_InitFlags();
uint8_t Variable_GetFlag(int32_t id);
void Variable_SetFlag(int32_t id, uint8_t flag);
int Variable_FlagCount();
// Replaces the table with count zero bytes (a saved game's; 0 frees it).
void Variable_ResizeFlags(int count);

// Names and ids.
int32_t Variable_AddName(const char* name);
int32_t Variable_FindName(const char* name);
int32_t Variable_GetIdByName(const char* name);
int Variable_NameCount();
void Variable_InitNameTables(int globalCount, int instanceCount);
int32_t Variable_RegisterName(const char* name, int32_t scope, int32_t slot);
int Variable_FindInstanceSlot(const char* name);
int Variable_FindGlobalSlot(const char* name);
int Variable_FindSlot(ZZObjectBase* object, const char* name);
const char* Variable_SlotName(const char* codeName, int32_t scope, int32_t id);
const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id);
// Forgets every name table and the code-locals list (tests, and a new game).
void Variable_ResetNames();

// The code-locals list of the function chunk.
struct CodeLocals {
    std::string codeName;
    std::vector<std::string> names;
};
// Reads the list; names are offsets from base (the list has been checked).
void Function_LoadFuncEntries(const uint8_t* data, const uint8_t* base);
const std::vector<CodeLocals>& Variable_CodeLocals();

// Set by target reads when no instance matched.
extern uint8_t VariableTargetNotFound;

// Access by id; arrayIndex is a flat index or ARRAY_INDEX_NONE.
bool Variable_GetValue(ZZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_SetValue(ZZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t arrayIndex, RValue* result);
bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* result);
bool Variable_GetValueOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result);
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result);
bool Variable_SetValueOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value);
const char* Variable_TargetName(int32_t target);

// The global object's variables.
bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, RValue* result);
void Variable_GlobalSet(int32_t id, int32_t arrayIndex, const RValue* value);
// The number of global variables a saved game carries.
void Variable_SetGlobalCount(int count);
int Variable_GlobalCount();
void Variable_SaveGlobals(IValueStream* buffer);
bool Variable_LoadGlobals(IValueStream* buffer);
