// Script objects: ECMAScript objects on the object base. A property is one
// value of the object's variable list (or of the numbered slot its name
// names), its attribute bits (1 enumerable, 2 configurable, 4 writable) in
// the value's flags word; internal properties are names beginning with "[[";
// an accessor property holds an accessor record (an object of slot kind 11,
// its kind word: getter in slot 0, setter in slot 1, each a function object
// referred to with kind 11).
//
// Result codes: 0 done; 1 not possible, no exception (the caller raises its
// own); 2 an exception is travelling to its handler: stop and pass 2 on.
#pragma once

#include <cstdint>

#include "runner/core/function_registry.h"
#include "runner/core/js_number.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"

class ZZObjectBase;
class CCode;

constexpr uint32_t JS_ENUMERABLE = 1, JS_CONFIGURABLE = 2, JS_WRITABLE = 4;

// Internal methods.
using JS_GetOwnPropertyMethod = void (*)(ZZObjectBase* object, RValue* out, const char* name);
using JS_DefineOwnPropertyMethod = int (*)(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
using JS_DeleteMethod = void (*)(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
using JS_HasInstanceMethod = int (*)(ZZObjectBase* function, RValue* value);

// The runtime's holders: objects made once at the runtime's start.
struct JS_Runtime {
    ZZObjectBase* objectPrototype = nullptr;
    ZZObjectBase* functionPrototype = nullptr;
    ZZObjectBase* arrayPrototype = nullptr;
    ZZObjectBase* stringPrototype = nullptr;
    ZZObjectBase* numberPrototype = nullptr;
    ZZObjectBase* booleanPrototype = nullptr;
    ZZObjectBase* errorPrototypes[7] = {};  // Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError
    ZZObjectBase* errorConstructors[7] = {};
};
JS_Runtime& JS_Holders();
// Forgets the holders (a new game, tests).
void JS_ResetRuntime();
// Fills the interpreter's and the value code's hooks; once at start-up.
void JS_InstallHooks();

// Values.
inline uint32_t JS_Kind(const RValue* v) { return v->kind & MASK_KIND_RVALUE; }
inline bool JS_IsObject(const RValue* v) { return JS_Kind(v) == VALUE_OBJECT && v->pObj; }
RValue JS_Unset();
RValue JS_Undefined();
void JS_SetObject(RValue* v, ZZObjectBase* object, uint32_t flags = 0);
void JS_SetBool(RValue* v, bool b);
// A value an accessor record is.
bool JS_IsAccessorRecord(const RValue* v);
ZZObjectBase* JS_NewAccessorRecord();

// Object model.
RValue* JS_FindOwnNode(ZZObjectBase* object, const char* name);  // the named property's value, or null
RValue* JS_FindSlot(ZZObjectBase* object, const char* name);     // the numbered slot of that name when set
int JS_SlotOfName(ZZObjectBase* object, const char* name);       // Variable_FindSlot: -1 when none
ZZObjectBase* JS_Prototype(ZZObjectBase* object);                // "[[Prototype]]" when an object
void JS_SetPrototype(ZZObjectBase* object, ZZObjectBase* prototype);  // null: the null prototype
void* JS_FindInternalMethod(ZZObjectBase* object, const char* name, bool* found);
bool JS_ObjectIsCallable(ZZObjectBase* object);
bool JS_IsCallable(const RValue* value);
bool JS_HasClass(ZZObjectBase* object, const char* className);
// The element store of an Array or Arguments object (slot 1), or null.
ZZObjectBase* JS_ElementStore(ZZObjectBase* object);
ZZObjectBase* JS_NewElementStore(int count);
int JS_ElementCount(ZZObjectBase* store);
RValue& JS_Element(ZZObjectBase* store, int index);
// All decimal digits, and their value (false past 2^31 - 1).
bool JS_IndexName(const char* name, int32_t* index);

// Plain and function objects.
void JS_NewPlainObject(RValue* out, ...);
ZZObjectBase* JS_NewNativeFunctionObject(BuiltinFunction routine, int32_t length, bool constructible);
ZZObjectBase* JS_NewBuiltinFunctionObject(void* accessor, int32_t length);
// Wrappers ToObject makes of primitives.
void JS_Number_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Property access and definition.
void JS_DefaultGetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_GetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_GetProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_Get(ZZObjectBase* object, RValue* out, const char* name);
bool JS_CanPut(ZZObjectBase* object, const char* name);
int JS_DefaultDefineOwnProperty(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
int JS_DefineOwnProperty(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_DefaultDelete(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
// The object's "[[Delete]]" (along the chain), else the default.
void JS_Delete(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
int JS_ToPropertyDescriptor(RValue* out, RValue* value);
bool JS_SameValue(const RValue* x, const RValue* y);
bool JS_SameKindEqual(const RValue* x, const RValue* y);
bool JS_ArrayGetElement(RValue* array, RValue* index, RValue* out);
void JS_ElementPut(ZZObjectBase* object, RValue* descriptor, const char* name);
// [[Put]]; a TypeError "NoMessage" with the throw flag when it may not.
void JS_Put(ZZObjectBase* object, RValue* value, const char* name, bool throwFlag);

// Calls.
int JS_CallFunctionObject(ZZObjectBase* self, RValue* result, ZZObjectBase* function, int argc, RValue* args);
int JS_CallFunctionValue(ZZObjectBase* self, RValue* result, RValue* function, int argc, RValue* args);
void JS_CallGetter(ZZObjectBase* self, RValue* result, RValue* accessor);
void JS_CallSetter(ZZObjectBase* self, RValue* value, RValue* accessor);
void JS_CreateArgumentsObject(RValue* result, ZZObjectBase* callee, int argc, RValue* args, bool strict);
void JS_Arguments_GetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
int JS_Function_HasInstance(ZZObjectBase* function, RValue* value);
void JS_FunctionPrototype_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EmptyNative(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ScriptFunction_Construct(RValue* result, CInstance* function, CInstance* other, int argc, RValue* args);
// The operator builtins of calls: "@@script_ref@@", "@@new@@", "@@instanceof@@".
void F_JS_ScriptRef(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_New(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_InstanceOf(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Exceptions: "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@".
void F_JS_TryHook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_TryUnhook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Throw(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishCatch(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishFinally(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_DispatchException();
// Whether a thrown value is travelling to its handler.
bool JS_Unwinding();

// Error objects.
void JS_InitErrors();
void JS_NewErrorObject(const char* className, ZZObjectBase* prototype, RValue* out, CInstance* self, CInstance* other,
                       int argc, RValue* args);
void JS_Error_prototype_toString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);

// Conversions and comparisons.
bool JS_ToBoolean(const RValue* value);
bool JS_IsPrimitive(const RValue* value);
int F_JS_ToObject(RValue* out, RValue* value);
int JS_ToObjectBuiltin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
int JS_ToObjectStrict(RValue* out, RValue* value);
int JS_Object_DefaultValue(RValue* result, ZZObjectBase* object, int hint);
int F_JS_ToPrimitive(RValue* out, RValue* value, int hint);
int F_JS_ToString(RValue* out, RValue* value);
double F_JS_ToInteger(RValue* value);
int F_JS_ToUint32(RValue* out, RValue* value);
int F_JS_ToInt32(RValue* out, RValue* value);
int JS_Compare(RValue* out, RValue* x, RValue* y, bool leftFirst);
int JS_AbstractEquals(RValue* out, RValue* x, RValue* y);

// Natives get the this object where the builtin signature has its instance.
inline CInstance* JS_AsInstance(ZZObjectBase* object) { return reinterpret_cast<CInstance*>(object); }
inline ZZObjectBase* JS_AsObject(CInstance* instance) { return reinterpret_cast<ZZObjectBase*>(instance); }
