// Descriptor objects of stored properties, and the accessor records that
// show builtin variables and native routines as properties.
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// Builds the object that describes a stored property, and makes the two-slot records that stand
// for computed ones. In a record, slot 0 holds the getter function and slot 1 the setter; SetHalf
// writes them and DefineHalf reads them back as "get" and "set". The records for builtin variables
// are kept in the runtime holders and shared between instances.
void DefineBool(ZZObjectBase* o, const char* name, bool b) {
    RValue v = JS_Unset();
    JS_SetBool(&v, b);
    v.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
    JS_DefineOwnProperty(o, name, &v, false);
}

// Half 0 (getter) or 1 (setter) of a record as a function value, or undefined.
void DefineHalf(ZZObjectBase* o, const char* name, ZZObjectBase* record, int half) {
    const RValue& slot = record->FlatSlot(half);
    RValue v = JS_Undefined();
    // An empty half keeps the undefined set above, so "get" and "set" are both present on the
    // descriptor even when the record has one function.
    if ((JS_Kind(&slot) == VALUE_ACCESSOR || JS_Kind(&slot) == VALUE_OBJECT) && slot.pObj) JS_SetObject(&v, slot.pObj);
    v.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
    JS_DefineOwnProperty(o, name, &v, false);
}

// Writes the slot in place without releasing an earlier value, so it is meant for a record just
// made, as in both callers.
void SetHalf(ZZObjectBase* record, int half, ZZObjectBase* function) {
    RValue& slot = record->FlatSlot(half);
    slot.kind = VALUE_ACCESSOR;
    slot.flags = 0;
    slot.pObj = function;
}

}  // namespace

void JS_FromPropertyDescriptor(RValue* out, const RValue* property) {
    if (JS_Kind(property) == VALUE_UNSET || JS_Kind(property) == VALUE_UNDEFINED) {
        RValue_SetUndefined(out);
        return;
    }
    // A copy first: the property may be the out value itself.
    RValue held = JS_Unset();
    RValue_Assign(&held, property);
    JS_NewPlainObject(out);
    ZZObjectBase* o = out->pObj;
    if (!o) return RValue_Free(&held);
    if (JS_IsAccessorRecord(&held)) {
        DefineHalf(o, "get", held.pObj, 0);
        DefineHalf(o, "set", held.pObj, 1);
    } else {
        RValue value = JS_Unset();
        RValue_Assign(&value, &held);
        // These flags belong to the descriptor's own "value" field. The property's flags stay in
        // held, where the three booleans are read from.
        value.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
        JS_DefineOwnProperty(o, "value", &value, false);
        RValue_Free(&value);
        DefineBool(o, "writable", held.flags & JS_WRITABLE);
    }
    DefineBool(o, "enumerable", held.flags & JS_ENUMERABLE);
    DefineBool(o, "configurable", held.flags & JS_CONFIGURABLE);
    RValue_Free(&held);
}

ZZObjectBase* JS_NewAccessorPair(BuiltinVariableGetter getter, BuiltinVariableSetter setter) {
    ZZObjectBase* record = JS_NewAccessorRecord();
    // A null getter or setter leaves its slot as the new record had it.
    if (getter) SetHalf(record, 0, JS_NewBuiltinFunctionObject(reinterpret_cast<void*>(getter), 0));
    if (setter) SetHalf(record, 1, JS_NewBuiltinFunctionObject(reinterpret_cast<void*>(setter), 1));
    return record;
}

ZZObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter) {
    ZZObjectBase* record = JS_NewAccessorRecord();
    if (getter) SetHalf(record, 0, JS_NewNativeFunctionObject(getter, 0, false));
    if (setter) SetHalf(record, 1, JS_NewNativeFunctionObject(setter, 0, false));
    return record;
}

void JS_AddInstanceAccessors(CInstance* instance) {
    JS_Runtime& r = JS_Holders();
    ZZObjectBase* o = instance;
    const int count = Variable_BuiltIn_Count();
    // Growing adds null entries and keeps the records already made.
    if (int(r.instanceAccessors.size()) < count) r.instanceAccessors.resize(size_t(count), nullptr);
    for (int i = 0; i < count; ++i) {
        const BuiltinVariableRecord* v = Variable_BuiltIn_Record(i);
        if (!v || !v->name || Variable_IsBuiltinName(v->name)) continue;
        // A reference into the vector, so the record made below is stored for later instances. The
        // vector must not be resized while it is in use.
        ZZObjectBase*& record = r.instanceAccessors[size_t(i)];
        if (!record) record = JS_NewAccessorPair(v->getter, v->setter);
        o->AddObject(v->name, record, JS_ENUMERABLE);
    }
}
