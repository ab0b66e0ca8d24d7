// The builtins compiled code calls for its object operators: typeof, new,
// delete, instanceof, the literals, for-in, try and throw, and the test hooks.
// They are registered in every run, script objects on or off.
#include <cstring>

#include "runner/core/array.h"
#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// "$ERROR", "ERROR" and "testFailed": the argument's text is the whole report.
void F_JS_TestError(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    RValue none = JS_Undefined();
    Error_Runtime("%s", ZZGS(argc > 0 ? args : &none, 0));
}

// Releases the value passed; no property is removed.
void F_JS_Delete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) RValue_SetUndefined(&args[0]);
    RValue_SetUndefined(result);
}

void ObjectResult(RValue* result, CInstance* who) {
    if (who) {
        JS_SetObject(result, JS_AsObject(who));
    } else {
        RValue_SetUndefined(result);
    }
}

void F_JS_This(RValue* result, CInstance* self, CInstance*, int, RValue*) { ObjectResult(result, self); }
void F_JS_Other(RValue* result, CInstance*, CInstance* other, int, RValue*) { ObjectResult(result, other); }
void F_JS_GlobalScopeValue(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ObjectResult(result, JS_AsInstance(JS_GlobalScope()));
}

// A runner array of the arguments; no script object is made.
void F_JS_NewQBLArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetUndefined(result);
    result->kind = VALUE_ARRAY;
    result->pRefArray = Code_AllocArray(result);
    for (int i = 0; i < argc; ++i) Array_SetValue(result, &args[i], i);
}

void F_JS_NewArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_Array_New(result, argc);
    ZZObjectBase* store = JS_IsObject(result) ? JS_ElementStore(result->pObj) : nullptr;
    if (!store) return;
    for (int i = 0; i < argc; ++i) {
        RValue copy = JS_Unset();
        RValue_Assign(&copy, &args[i]);
        copy.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
        JS_ArrayStore_Set(store, uint64_t(i), &copy);
        RValue_Free(&copy);
    }
}

// Pairs of name and value; a name of a numbered slot goes to the slot, the
// rest are linked in as they come (a literal's names are not checked for
// repeats). An internal name ends the literal with a TypeError.
// The instance slot of a name a literal gives as a string: the last
// record's answer is kept (with a reference, so that the record stays
// that text) while the game's names stand; a literal in a loop names the
// same records every time.
int InstanceSlotOfKey(const RValue* key, const char* name) {
    static RefCountedString* record = nullptr;
    static uint64_t generation = 0;
    static int slot = -1;
    RefCountedString* r = JS_Kind(key) == VALUE_STRING ? key->pRefString : nullptr;
    if (r && r == record && generation == Variable_NamesGeneration()) return slot;
    slot = Variable_FindInstanceSlot(name);
    if (r) {
        ++r->m_refCount;
        if (record) record->Release();
        record = r;
        generation = Variable_NamesGeneration();
    }
    return slot;
}

void F_JS_NewObject(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_NewPlainObject(result);
    ZZObjectBase* o = JS_IsObject(result) ? result->pObj : nullptr;
    if (!o) return;
    for (int i = 0; i + 1 < argc; i += 2) {
        RValue converted = JS_Unset();
        // A string is its own name (the argument, which the caller holds
        // while the call runs).
        const RValue* key = &args[i];
        if (JS_Kind(key) != VALUE_STRING) {
            // A key's toString may collect: the object is held by the result alone.
            const GCHeldValues held(result);
            if (F_JS_ToString(&converted, &args[i]) != 0) {
                RValue_Free(&converted);
                continue;
            }
            key = &converted;
        }
        const char* name = key == &args[i] ? (key->pRefString ? key->pRefString->m_thing : nullptr) : RValue_GetStringText(key);
        if (!name) {
            RValue_Free(&converted);
            continue;
        }
        if (JS_RefuseInternalName(name)) return RValue_Free(&converted);
        const int found = InstanceSlotOfKey(key, name);
        const int slot = found < o->m_numSlots ? found : -1;
        RValue* target;
        if (slot >= 0 && slot < o->m_numSlots) {
            target = &o->GetSlotRef(slot);
            RValue_Free(target);
        } else {
            if (!o->m_vars) o->m_vars = new CVariableList();
            CVariableListNode* n = CVariableList::NewNamedNode(name);
            o->m_vars->Link(n);
            target = &n->value;
        }
        *target = JS_Unset();
        RValue_Assign(target, &args[i + 1]);
        target->flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
        RValue_Free(&converted);
    }
}

// Arguments: the setter, then the getter. A half that is not an object stays unset.
void F_JS_NewProperty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* record = JS_NewAccessorRecord();
    const int halves[2][2] = {{1, 0}, {0, 1}};  // {argument, slot}
    for (const auto& h : halves) {
        if (h[0] >= argc || !JS_IsObject(&args[h[0]])) continue;
        RValue& slot = record->FlatSlot(h[1]);
        slot.kind = VALUE_ACCESSOR;
        slot.flags = 0;
        slot.pObj = args[h[0]].pObj;
    }
    JS_SetObject(result, record);
}

}  // namespace

void F_JS_Typeof(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue none = JS_Unset();
    const RValue* v = argc > 0 ? &args[0] : &none;
    const char* type = "[[unknown]]";
    switch (JS_Kind(v)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: type = "number"; break;
        case VALUE_STRING: type = "string"; break;
        case VALUE_UNDEFINED:
        case VALUE_UNSET: type = "undefined"; break;
        case VALUE_NULL: type = "object"; break;
        case VALUE_BOOL: type = "boolean"; break;
        case VALUE_OBJECT:
            if (!v->pObj) break;
            type = JS_ObjectIsCallable(v->pObj) ? "function" : "object";
            break;
        default: break;
    }
    RValue_SetString(result, type);
}

void JS_RegisterOperatorFunctions() {
    const struct {
        const char* name;
        BuiltinFunction routine;
        int count;
    } operators[] = {
        {"$ERROR", F_JS_TestError, 1},
        {"ERROR", F_JS_TestError, 1},
        {"testFailed", F_JS_TestError, 1},
        {"@@typeof@@", F_JS_Typeof, 1},
        {"@@new@@", F_JS_New, 1},
        {"@@delete@@", F_JS_Delete, 1},
        {"@@try_hook@@", F_JS_TryHook, 2},
        {"@@try_unhook@@", F_JS_TryUnhook, 0},
        {"@@throw@@", F_JS_Throw, 1},
        {"@@finish_catch@@", F_JS_FinishCatch, 0},
        {"@@finish_finally@@", F_JS_FinishFinally, 0},
        {"@@script_ref@@", F_JS_ScriptRef, 0},
        {"@@instanceof@@", F_JS_InstanceOf, 2},
        {"@@This@@", F_JS_This, 0},
        {"@@Other@@", F_JS_Other, 0},
        {"@@GlobalScope@@", F_JS_GlobalScopeValue, 0},
        {"@@NewQBLArray@@", F_JS_NewQBLArray, 0},
        {"@@NewArray@@", F_JS_NewArray, 0},
        {"@@NewObject@@", F_JS_NewObject, 0},
        {"@@NewProperty@@", F_JS_NewProperty, 0},
        {"@@ForInIterator@@", F_JS_ForInIterator, 0},
        {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0},
        {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0},
    };
    // They work on script objects: self and other reach them as they are.
    for (const auto& op : operators) {
        Function_Add(op.name, op.routine, op.count, true);
        Function_TakesObjects(op.routine);
    }
}
