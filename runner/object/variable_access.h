// Reading and writing variables by id: on one object, on a target (all
// instances, an object's instances, one instance id), on the global object,
// and the global variables of a saved game.
#pragma once

#include <cstdint>
#include <vector>


#include "runner/core/variables.h"

struct RValue;
class ZZObjectBase;
class IValueStream;

// The slot of a name on an object: global slots on the global object while
// script objects are off, instance slots otherwise.
int Variable_FindSlot(ZZObjectBase* object, const char* name);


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

// The global object's variables. An id past the game's own globals (a name
// first met at run time) gets a slot of its own on first use; a builtin
// variable's id names no global: it reads unset and stores nothing.
bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, RValue* result);
void Variable_GlobalSet(int32_t id, int32_t arrayIndex, const RValue* value);
// Whether reads and writes of the global of this id from script code find its
// slot as it is: false when its name is internal to the script objects.
bool Variable_GlobalNamePlain(int32_t id);
// The number of global variables a saved game carries.
void Variable_SetGlobalCount(int count);
int Variable_GlobalCount();
void Variable_SaveGlobals(IValueStream* buffer);
bool Variable_LoadGlobals(IValueStream* buffer);
// The globals block read apart from the globals, to be applied once a whole
// saved game has been read. Read is false for another game's count (after
// the runtime error) or a block cut short; the stream tells of a broken value.
struct SavedGlobals {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();
};
bool Variable_ReadGlobals(IValueStream* buffer, SavedGlobals* out);
void Variable_ApplyGlobals(SavedGlobals* saved);
