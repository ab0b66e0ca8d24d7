// What the value code asks of the script-object runtime and of the script
// object base: making an empty object, its print stamp, and the "toString"
// call of the text form. Bodies are stand-ins until the object model exists.
#pragma once

#include <cstdint>

struct RValue;
class ZZObjectBase;

// A new empty script object: one slot per instance variable of the compiled
// game, slots unset, no flat slot array. Null while the object model is absent.
ZZObjectBase* ScriptObject_NewEmpty();

// The object's own print stamp (not the collector's stamp).
uint32_t ScriptObject_GetPrintStamp(const ZZObjectBase* object);
void ScriptObject_SetPrintStamp(ZZObjectBase* object, uint32_t stamp);

// The object's own property of that name, else the first along its prototype
// chain; the result stays unset (kind 0xFFFFFF) when none has it.
void JS_GetProperty(ZZObjectBase* object, RValue* result, const char* name);
bool JS_IsCallable(const RValue* value);
// Calls the function with the object as this.
void JS_CallFunctionValue(ZZObjectBase* self, RValue* result, RValue* function, int argCount, RValue* args);
