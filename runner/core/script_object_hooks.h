// What the value code asks of the script-object runtime: making an empty
// object, the object's print stamp, and the "toString" call of the text form.
// The object model fills these at start-up; while a hook is empty the value
// code acts as if the model were absent (no object is made, a print stamp
// reads 0, no object has a callable "toString").
#pragma once

#include <cstdint>

struct RValue;
class ZZObjectBase;

struct ScriptObjectHooks {
    // A new empty script object: one slot per instance variable of the
    // compiled game, slots unset, no flat slot array.
    ZZObjectBase* (*newEmpty)() = nullptr;
    // The object's own print stamp (not the collector's stamp).
    uint32_t (*getPrintStamp)(const ZZObjectBase* object) = nullptr;
    void (*setPrintStamp)(ZZObjectBase* object, uint32_t stamp) = nullptr;
    // The object's own property of that name, else the first along its
    // prototype chain, as script code sees them; the result stays unset
    // when none has it.
    void (*getProperty)(ZZObjectBase* object, RValue* result, const char* name) = nullptr;
    bool (*isCallable)(const RValue* value) = nullptr;
    // Calls the function with the object as this.
    void (*callFunction)(ZZObjectBase* self, RValue* result, RValue* function, int argCount, RValue* args) = nullptr;
    // The primitive value of an object (hint 0 number, 1 string) into out:
    // status 0 done, 1 it has none, 2 a conversion routine has thrown.
    int (*toPrimitive)(RValue* out, RValue* object, int hint) = nullptr;
    // A variable name script code may not write on a script object (one
    // internal to the runtime): true, after the TypeError, when refused.
    bool (*refuseName)(const char* name) = nullptr;
    // Whether a name is internal to the runtime: script code reads no
    // property of it either.
    bool (*internalName)(const char* name) = nullptr;
};
ScriptObjectHooks& ScriptObject_Hooks();
