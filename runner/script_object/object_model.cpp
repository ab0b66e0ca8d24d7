// The object model: holders, internal properties and methods, accessor
// records, element stores, plain and function objects, and the wrappers of
// primitives.
#include <cmath>
#include <cstring>

#include "runner/core/error_report.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/script_object/text.h"

namespace {

JS_Runtime g_runtime;

// A chain longer than this has a loop (a script gave an object itself as
// "[[Prototype]]" somewhere along it): walks end there.
constexpr int kChainLimit = 100000;

void MarkHolders(uint8_t* marks, int count) {
    JS_Runtime& r = g_runtime;
    for (ZZObjectBase* o : {r.objectPrototype, r.functionPrototype, r.arrayPrototype, r.stringPrototype,
                            r.numberPrototype, r.booleanPrototype}) {
        if (o) o->Mark(marks, count);
    }
    for (ZZObjectBase* o : {r.regExpPrototype, r.datePrototype, r.engineGlobals, r.arrayLength}) {
        if (o) o->Mark(marks, count);
    }
    for (int i = 0; i < 7; ++i) {
        if (r.errorPrototypes[i]) r.errorPrototypes[i]->Mark(marks, count);
        if (r.errorConstructors[i]) r.errorConstructors[i]->Mark(marks, count);
    }
    for (ZZObjectBase* o : r.instanceAccessors) {
        if (o) o->Mark(marks, count);
    }
}

}  // namespace

JS_Runtime& JS_Holders() {
    // The holders live as long as the game: they are roots of every collection.
    static const bool marked = (ObjectGC_AddRootMarker(MarkHolders), true);
    (void)marked;
    return g_runtime;
}

void JS_ResetRuntime() {
    JS_FreeForInIterators();
    g_runtime = JS_Runtime{};
}

void JS_SetObject(RValue* v, ZZObjectBase* object, uint32_t flags) {
    RValue_Free(v);
    v->kind = VALUE_OBJECT;
    v->flags = flags;
    v->pObj = object;
}

void JS_SetBool(RValue* v, bool b) {
    RValue_Free(v);
    v->kind = VALUE_BOOL;
    v->flags = 0;
    v->val = b ? 1.0 : 0.0;
}

// An accessor record's kind word is its slot kind: that of an accessor
// function, which no other object is made with.
bool JS_IsAccessorRecord(const RValue* v) { return JS_IsObject(v) && v->pObj->m_slotKind == VALUE_ACCESSOR; }

ZZObjectBase* JS_NewAccessorRecord() {
    ZZObjectBase* o = ZZObjectBase::Alloc(2, VALUE_ACCESSOR, true);
    o->FlatSlot(0) = JS_Unset();
    o->FlatSlot(1) = JS_Unset();
    o->m_pOuter = nullptr;
    return o;
}

RValue* JS_FindOwnNode(ZZObjectBase* object, const char* name) {
    if (!object || !object->m_vars) return nullptr;
    CVariableListNode* n = object->m_vars->FindByName(name);
    return n ? &n->value : nullptr;
}

RValue* JS_FindOwnNode(ZZObjectBase* object, const JS_Name& name) {
    return object ? JS_FindOwnNodeIn(object->m_vars, name) : nullptr;
}

// Never destroyed: nodes of objects alive at exit hold them.
RefCountedString* g_JS_NameRecords[kJS_NameCount] = {};

RefCountedString* JS_MakeNameRecord(const JS_Name& name) {
    RefCountedString*& record = g_JS_NameRecords[name.id];
    if (!record) record = new RefCountedString(name.text);
    return record;
}

RValue JS_PrototypeValue(ZZObjectBase* prototype) {
    RValue v;
    v.flags = 0;
    if (prototype) {
        v.kind = VALUE_OBJECT;
        v.pObj = prototype;
    } else {
        v.kind = VALUE_NULL;
        v.val = 0.0;
    }
    return v;
}

namespace {

// Whether a name is stored in a numbered slot of the object (as the adders
// place it) instead of a node; the slots of names are worked out again only
// when the game's names change.
bool NameHasSlot(ZZObjectBase* o, const JS_Name& name) {
    struct Known {
        uint64_t generation = ~uint64_t(0);
        int slot = -1;
    };
    static Known known[kJS_NameCount];
    Known& k = known[name.id];
    if (k.generation != Variable_NamesGeneration()) {
        k.slot = Variable_FindInstanceSlot(name.text);
        k.generation = Variable_NamesGeneration();
    }
    return k.slot >= 0 && k.slot < o->m_numSlots;
}

// Whether any internal name is stored in a numbered slot of objects of
// this many slots: worked out again only when the game's names change.
uint64_t g_internalSlotsGeneration = ~uint64_t(0);
int g_lowestInternalSlot = -1;  // the lowest slot of an internal name, -1 for none
[[gnu::noinline]] void FindLowestInternalSlot() {
    int& lowest = g_lowestInternalSlot;
    lowest = -1;
    for (const JS_Name* name : {&kJS_Prototype, &kJS_Class, &kJS_Extensible, &kJS_GetOwnProperty, &kJS_Delete,
                                &kJS_DefineOwnProperty, &kJS_CallScript, &kJS_CallCpp, &kJS_CallCppBuiltin,
                                &kJS_Construct, &kJS_HasInstance, &kJS_Scope, &kJS_FormalParameters, &kJS_Code,
                                &kJS_PrimitiveValue}) {
        const int slot = Variable_FindInstanceSlot(name->text);
        if (slot >= 0 && (lowest < 0 || slot < lowest)) lowest = slot;
    }
    g_internalSlotsGeneration = Variable_NamesGeneration();
}
// (The check in line: every new plain object asks.)
inline bool AnyNameHasSlot(const ZZObjectBase* o) {
    if (g_internalSlotsGeneration != Variable_NamesGeneration()) FindLowestInternalSlot();
    return g_lowestInternalSlot >= 0 && g_lowestInternalSlot < o->m_numSlots;
}

}  // namespace

void JS_AddNewInternals(ZZObjectBase* o, const JS_InternalValue* items, int count) {
    // When the object is extensible and has none of the (distinct) names, in
    // a node or a slot, each adder would link a new node.
    bool direct = o->m_vars && o != g_pGlobal;
    const bool empty = direct && o->m_vars->Count() == 0;
    if (direct && !empty) direct = o->IsExtensible();
    const bool anySlot = AnyNameHasSlot(o);
    for (int i = 0; i < count && direct; ++i) {
        const JS_Name& name = *items[i].name;
        direct = !(anySlot && NameHasSlot(o, name)) && (empty || !o->m_vars->FindByName(name.text, name.hash));
    }
    if (!direct) {
        for (int i = 0; i < count; ++i) o->AddRValue(items[i].name->text, &items[i].value, items[i].value.flags);
        return;
    }
    constexpr int kMost = 8;
    for (int from = 0; from < count; from += kMost) {
        CVariableList::Named named[kMost];
        const int n = count - from < kMost ? count - from : kMost;
        for (int i = 0; i < n; ++i) {
            named[i] = {JS_NameRecord(*items[from + i].name), items[from + i].name->hash, items[from + i].value};
        }
        o->m_vars->LinkNewNamed(named, n);
    }
}

int JS_SlotOfName(ZZObjectBase* object, const char* name) {
    const int slot = object == g_pGlobal && !ScriptObjects_Enabled() ? Variable_FindGlobalSlot(name)
                                                                      : Variable_FindInstanceSlot(name);
    return slot >= 0 && slot < object->m_numSlots ? slot : -1;
}

RValue* JS_FindSlot(ZZObjectBase* object, const char* name) {
    const int slot = object ? JS_SlotOfName(object, name) : -1;
    if (slot < 0) return nullptr;
    RValue* v = nullptr;
    if (object->m_slots && !object->m_isInstance) {
        v = &object->FlatSlot(slot);
    } else if (object->m_isInstance) {
        v = &object->GetSlotRef(slot);
    } else if (object->m_slotMap) {
        const int32_t at = object->m_slotMap->Find(slot);
        if (at >= 0) v = *object->m_slotMap->ValueAt(at);
    }
    return v && JS_Kind(v) != VALUE_UNSET ? v : nullptr;
}

ZZObjectBase* JS_Prototype(ZZObjectBase* object) {
    const RValue* p = JS_FindOwnNode(object, kJS_Prototype);
    return p && JS_IsObject(p) ? p->pObj : nullptr;
}

void* JS_FindInternalMethod(ZZObjectBase* object, const JS_Name& name, bool* found) {
    *found = false;
    for (int steps = 0; object && steps < kChainLimit; ++steps, object = JS_Prototype(object)) {
        if (const RValue* v = JS_FindOwnNode(object, name)) {
            *found = true;
            return JS_Kind(v) == VALUE_PTR ? v->ptr : nullptr;
        }
    }
    return nullptr;
}

bool JS_ObjectIsCallable(ZZObjectBase* object) {
    return JS_FindOwnNode(object, kJS_CallScript) || JS_FindOwnNode(object, kJS_CallCpp);
}

bool JS_IsCallable(const RValue* value) {
    switch (JS_Kind(value)) {
        case VALUE_UNDEFINED:
        case VALUE_UNSET:
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL: return false;
        case VALUE_OBJECT: return value->pObj && JS_ObjectIsCallable(value->pObj);
        default: Error_Runtime("unhandled type for JS_IsCallable"); return false;
    }
}

bool JS_HasClass(ZZObjectBase* object, const char* className) {
    const RValue* c = JS_FindOwnNode(object, kJS_Class);
    const char* text = c ? RValue_GetStringText(c) : nullptr;
    return text && std::strcmp(text, className) == 0;
}

RValue* JS_PeekSlot(ZZObjectBase* object, int slot) {
    if (slot < 0 || slot >= object->m_numSlots) return nullptr;
    if (object->m_slots) return &object->FlatSlot(slot);
    if (!object->m_slotMap) return nullptr;
    const int32_t at = object->m_slotMap->Find(slot);
    return at >= 0 ? *object->m_slotMap->ValueAt(at) : nullptr;
}

ZZObjectBase* JS_ElementStore(ZZObjectBase* object) {
    if (!object || object->m_numSlots < 2) return nullptr;
    RValue* slot = JS_PeekSlot(object, 1);
    if (!slot || !JS_IsObject(slot)) return nullptr;
    // Only an object whose slots lie flat can be read as a store: slot 1 of
    // an object literal may hold any object under an instance variable's name.
    ZZObjectBase* store = slot->pObj;
    return store->m_slots || store->m_numSlots == 0 ? store : nullptr;
}

ZZObjectBase* JS_NewElementStore(int count) {
    ZZObjectBase* store = ZZObjectBase::Alloc(count, VALUE_UNDEFINED, true);
    store->m_pOuter = nullptr;
    for (int i = 0; i < count; ++i) store->FlatSlot(i) = JS_Undefined();
    return store;
}

int JS_ElementCount(ZZObjectBase* store) { return store ? store->m_numSlots : 0; }
RValue& JS_Element(ZZObjectBase* store, int index) { return store->FlatSlot(index); }

bool JS_ArrayIndexName(const char* name, uint32_t* index) {
    // Canonical: no sign, no leading zero (but "0" itself), digits only.
    if (!name || !*name || (name[0] == '0' && name[1])) return false;
    uint64_t v = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + uint64_t(*p - '0');
        if (v > kArrayIndexLimit) return false;
    }
    *index = uint32_t(v);
    return true;
}

bool JS_ArrayIndexKey(const RValue* key, uint32_t* index) {
    double d;
    switch (JS_Kind(key)) {
        case VALUE_REAL: d = key->val; break;
        case VALUE_INT32: d = key->v32; break;
        case VALUE_INT64: d = double(key->v64); break;
        case VALUE_STRING: return JS_ArrayIndexName(RValue_GetStringText(key), index);
        default: return false;
    }
    // -0 names element 0, as its text "0" does.
    if (!(d >= 0 && d <= double(kArrayIndexLimit)) || d != std::floor(d)) return false;
    *index = uint32_t(d);
    return true;
}

void JS_SetExtensible(ZZObjectBase* object, bool extensible) {
    RValue& v = object->FindOrAllocValue("[[Extensible]]");
    RValue_Free(&v);
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.val = extensible ? 1.0 : 0.0;
}

void JS_SetPrototype(ZZObjectBase* object, ZZObjectBase* prototype) {
    if (prototype) {
        object->AddObject("[[Prototype]]", prototype, 0);
    } else {
        object->AddNull("[[Prototype]]", 0);
    }
}

void JS_NewPlainObject(RValue* out, ...) {
    ZZObjectBase* o = RValue_NewObject(out);
    if (!o) return;
    out->flags = 0;
    // A new object's empty list takes the internals as one shared run, made
    // again when the Object prototype changes: most objects die before
    // anything reads them as nodes.
    if (o->m_vars && o->m_vars->Count() == 0 && o != g_pGlobal && !AnyNameHasSlot(o)) {
        static CVariableList::Template* made = nullptr;
        static ZZObjectBase* madeFor = nullptr;
        if (!made || madeFor != g_runtime.objectPrototype) {
            const JS_Name* names[6] = {&kJS_Prototype, &kJS_Class, &kJS_Extensible,
                                       &kJS_GetOwnProperty, &kJS_Delete, &kJS_DefineOwnProperty};
            const RValue values[6] = {JS_PrototypeValue(g_runtime.objectPrototype), JS_TextValue(kJS_ObjectText),
                                      JS_RealValue(1.0), JS_PtrValue(reinterpret_cast<void*>(JS_DefaultGetOwnProperty)),
                                      JS_PtrValue(reinterpret_cast<void*>(JS_DefaultDelete)),
                                      JS_PtrValue(reinterpret_cast<void*>(JS_DefaultDefineOwnProperty))};
            CVariableList::Named items[6];
            for (int i = 0; i < 6; ++i) items[i] = {JS_NameRecord(*names[i]), names[i]->hash, values[i]};
            CVariableList::ReleaseTemplate(made);
            made = CVariableList::NewTemplate(items, 6);
            madeFor = g_runtime.objectPrototype;
        }
        o->m_vars->LinkTemplate(made);
        return;
    }
    const JS_InternalValue internals[] = {
        {&kJS_Prototype, JS_PrototypeValue(g_runtime.objectPrototype)},
        {&kJS_Class, JS_TextValue(kJS_ObjectText)},
        {&kJS_Extensible, JS_RealValue(1.0)},
        {&kJS_GetOwnProperty, JS_PtrValue(reinterpret_cast<void*>(JS_DefaultGetOwnProperty))},
        {&kJS_Delete, JS_PtrValue(reinterpret_cast<void*>(JS_DefaultDelete))},
        {&kJS_DefineOwnProperty, JS_PtrValue(reinterpret_cast<void*>(JS_DefaultDefineOwnProperty))},
    };
    JS_AddNewInternals(o, internals, int(sizeof internals / sizeof internals[0]));
}

namespace {

ZZObjectBase* NewFunctionObject(const JS_Name& callName, void* routine, int32_t length, bool constructible) {
    RValue v = JS_Unset();
    ZZObjectBase* o = RValue_NewObject(&v);
    const JS_InternalValue internals[] = {
        {&kJS_Prototype, JS_PrototypeValue(g_runtime.functionPrototype)},
        {&kJS_Class, JS_TextValue(kJS_FunctionText)},
        {&kJS_Extensible, JS_RealValue(1.0)},
        {&callName, JS_PtrValue(routine)},
        {&kJS_HasInstance, JS_PtrValue(reinterpret_cast<void*>(JS_Function_HasInstance))},
        {&kJS_Construct, JS_PtrValue(reinterpret_cast<void*>(JS_NewPlainObject))},
    };
    JS_AddNewInternals(o, internals, constructible ? 6 : 5);
    o->AddInt("length", length, 0);
    return o;
}

}  // namespace

ZZObjectBase* JS_NewNativeFunctionObject(BuiltinFunction routine, int32_t length, bool constructible) {
    return NewFunctionObject(kJS_CallCpp, reinterpret_cast<void*>(routine), length, constructible);
}

ZZObjectBase* JS_NewBuiltinFunctionObject(void* accessor, int32_t length) {
    return NewFunctionObject(kJS_CallCppBuiltin, accessor, length, true);
}
