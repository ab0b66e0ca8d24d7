// Variable names and ids: the id space shared by compiled code and the
// interpreter, the tables that map names to ids and back, the registry of
// builtin variables and the per-variable flag table. Reading and writing a
// variable by id acts on instances and lives with them (object/variable_access.h).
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

// Set by target reads when no instance matched; variable-list reads clear it.
extern uint8_t VariableTargetNotFound;

// Names and ids.
int32_t Variable_AddName(const char* name);
int32_t Variable_FindName(const char* name);
int32_t Variable_GetIdByName(const char* name);
int Variable_NameCount();
void Variable_InitNameTables(int globalCount, int instanceCount);
int32_t Variable_RegisterName(const char* name, int32_t scope, int32_t slot);
int Variable_FindInstanceSlot(const char* name);
int Variable_FindGlobalSlot(const char* name);
const char* Variable_SlotName(const char* codeName, int32_t scope, int32_t id);
const char* Variable_GetName(const char* codeName, int32_t scope, int32_t id);
// The names of global or instance slots (the separate tables of the new
// layout, the table of all names otherwise): their count, and slot s's name
// (null when it has none).
int Variable_ScopeNameCount(int32_t scope);
const char* Variable_ScopeNameAt(int32_t scope, int slot);
// Forgets every name table and the code-locals list (tests, and a new game).
void Variable_ResetNames();
// Moves whenever a name is added to, changed in or dropped from the tables:
// what a reader worked out from names by slot holds while it stays.
// (Inline: a scope read of a script object asks at every read.)
extern uint64_t g_namesGeneration;
inline uint64_t Variable_NamesGeneration() { return g_namesGeneration; }
// The name of an instance variable id (as Variable_GetName gives it for
// instance scope) with its CRC32_String, both kept from the last ask while
// the tables stay as they were.
const char* Variable_InstanceSlotName(int32_t id, uint32_t* hash);

// The code-locals list of the function chunk.
struct CodeLocals {
    std::string codeName;
    std::vector<std::string> names;
};
void Variable_SetCodeLocals(std::vector<CodeLocals> locals);
const std::vector<CodeLocals>& Variable_CodeLocals();
