/*
 * Gives the object-runtime calls inert bodies: creation yields null, nothing tests as callable,
 * and property reads leave the caller's result untouched.
 */
#include "runner/script_object/script_object_services.h"

ZZObjectBase* ScriptObject_NewEmpty() { return nullptr; }
uint32_t ScriptObject_GetPrintStamp(const ZZObjectBase*) { return 0; }
void ScriptObject_SetPrintStamp(ZZObjectBase*, uint32_t) {}
void JS_GetProperty(ZZObjectBase*, RValue*, const char*) {}
bool JS_IsCallable(const RValue*) { return false; }
void JS_CallFunctionValue(ZZObjectBase*, RValue*, RValue*, int, RValue*) {}
