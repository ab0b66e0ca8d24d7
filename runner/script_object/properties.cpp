// Property access and definition: own and inherited lookups, [[Get]],
// [[CanPut]], [[DefineOwnProperty]], [[Delete]], descriptors, the elements
// of Array and Arguments objects, and [[Put]].
//
// Lookups along the chain see an accessor property as its accessor record,
// so that [[Get]] calls a getter and [[Put]] a setter with the object the
// access started from as this; only the "[[GetOwnProperty]]" internal
// method itself answers an own accessor with its getter's value.
#include <cmath>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// Reads and writes properties held in three places: a variable list searched by name, numbered
// slots, and an element store for index names. Reads funnel through OwnRaw for one object and
// PropertyRaw for the prototype chain, both of which hand back accessor records uncalled; JS_Get
// then runs the getter. Writes start at JS_Put, which asks JS_CanPut first and then calls a
// setter, writes an element or goes through JS_DefineOwnProperty. The default definition reads the
// current property, lets JS_DefineOver check the change and writes through a store callback. An
// object's own internal methods, where found, take the place of the defaults at each of these
// points.
constexpr int kChainLimit = 100000;

CVariableListNode* OwnNode(ZZObjectBase* o, const char* name) {
    return o && o->m_vars ? o->m_vars->FindByName(name) : nullptr;
}

// A copy of a stored property with its attribute word; an owned pointer
// stays with the object that holds it.
void CopyProperty(RValue* out, const RValue* stored) {
    // The old content of out is released first, so out must already be an initialised value.
    // Clearing the ownership bit on a pointer keeps a later RValue_Free of the copy from releasing
    // what the holder still uses.
    RValue_Free(out);
    *out = JS_Unset();
    RValue_Assign(out, stored);
    if (JS_Kind(out) == VALUE_PTR) out->flags &= ~RVALUE_FLAG_OWNS;
}

// A stored undefined counts as absent here, whereas PropertyRaw stops at it and only walks past an
// unset value. Code that uses both has to keep the two meanings apart.
bool Absent(const RValue* v) { return JS_Kind(v) == VALUE_UNSET || JS_Kind(v) == VALUE_UNDEFINED; }
bool IsData(const RValue* v) { return !Absent(v) && !JS_IsAccessorRecord(v); }

// The variable list is asked before the numbered slots, the same order Store and JS_DefaultDelete
// use, so all three settle on the same place for a name. Out is left unset when neither has it.
void StoredOwn(ZZObjectBase* o, RValue* out, const char* name) {
    RValue_Free(out);
    *out = JS_Unset();
    if (CVariableListNode* n = OwnNode(o, name)) {
        CopyProperty(out, &n->value);
    } else if (RValue* slot = JS_FindSlot(o, name)) {
        CopyProperty(out, slot);
    }
}

// The own property as stored (an accessor as its record), through the
// object's own "[[GetOwnProperty]]" when that is not the default.
void OwnRaw(ZZObjectBase* o, RValue* out, const char* name) {
    bool found = false;
    void* method = JS_FindInternalMethod(o, kJS_GetOwnProperty, &found);
    if (!found) {
        RValue_Free(out);
        *out = JS_Unset();
        return;
    }
    // A method that is found but null leaves out as the caller passed it, so callers in this file
    // start with an unset value.
    if (!method) return;
    // The runtime's own methods differ from the default only for elements.
    uint32_t index;
    // Calling the default method would run an own getter, so for it the stored value is read
    // directly. The same shortcut serves Array and Arguments for names that are not indexes:
    // "length" is read from storage, while "3" still goes to the object's method.
    const bool stored = method == reinterpret_cast<void*>(JS_DefaultGetOwnProperty) ||
                        ((method == reinterpret_cast<void*>(JS_Array_GetOwnProperty) ||
                          method == reinterpret_cast<void*>(JS_Arguments_GetOwnProperty)) &&
                         !JS_ArrayIndexName(name, &index));
    if (stored) {
        StoredOwn(o, out, name);
        return;
    }
    reinterpret_cast<JS_GetOwnPropertyMethod>(method)(o, out, name);
}

// Along the chain, accessors as their records.
void PropertyRaw(ZZObjectBase* o, RValue* out, const char* name) {
    // The step limit ends the walk even if the prototypes form a cycle. When nothing is found, out
    // is left unset from the last object asked.
    for (int steps = 0; o && steps < kChainLimit; ++steps, o = JS_Prototype(o)) {
        OwnRaw(o, out, name);
        if (JS_Kind(out) != VALUE_UNSET) return;
    }
}

// The element slot of an Arguments object that an index name inside its
// store gives, or null.
RValue* ArgumentsElement(ZZObjectBase* o, const char* name) {
    uint32_t index;
    if (!JS_ArrayIndexName(name, &index) || !JS_HasClass(o, "Arguments")) return nullptr;
    ZZObjectBase* store = JS_ElementStore(o);
    // The returned pointer aims into the element store, so it must be used before anything can
    // resize that store.
    return store && index < uint32_t(JS_ElementCount(store)) ? &JS_Element(store, int(index)) : nullptr;
}

// Stores a definition: an Arguments object's element of the name (which
// its "[[GetOwnProperty]]" answers before any property), the numbered slot
// of the name, an existing named property in place (also on an object no
// longer extensible), else a new one.
void Store(ZZObjectBase* o, const char* name, const RValue* descriptor, uint32_t attributes) {
    RValue* target = ArgumentsElement(o, name);
    if (!target) {
        if (CVariableListNode* n = OwnNode(o, name)) {
            target = &n->value;
        } else if (const int slot = JS_SlotOfName(o, name); slot >= 0) {
            target = &o->GetSlotRef(slot);
        }
    }
    if (!target) {
        o->AddRValue(name, descriptor, attributes);
        return;
    }
    // The copy is taken before the old value is freed, so a descriptor that shares its payload
    // with the target stays valid.
    RValue copy = JS_Unset();
    RValue_Assign(&copy, descriptor);
    RValue_Free(target);
    *target = copy;
    // The whole flag word is replaced, so no bit carried over by the assignment survives beside
    // the new attributes.
    target->flags = attributes;
}

bool Extensible(ZZObjectBase* o) {
    RValue e = JS_Unset();
    PropertyRaw(o, &e, "[[Extensible]]");
    // Only a real number above 0.5 counts as yes; a missing value or one of another kind reads as
    // not extensible.
    const bool yes = JS_Kind(&e) == VALUE_REAL && e.val > 0.5;
    RValue_Free(&e);
    return yes;
}

// An element write of an Arguments object inside its store.
bool PutElement(ZZObjectBase* o, const char* name, const RValue* descriptor) {
    uint32_t index;
    ZZObjectBase* store = JS_ElementStore(o);
    // False tells the caller that no element was written: the name is no index, there is no store,
    // or the index is at or past the count. With three elements, "2" is written and "3" is
    // refused.
    if (!JS_ArrayIndexName(name, &index) || !store || index >= uint32_t(JS_ElementCount(store))) return false;
    RValue copy = JS_Unset();
    RValue_Assign(&copy, descriptor);
    RValue& element = JS_Element(store, index);
    RValue_Free(&element);
    element = copy;
    element.flags = descriptor->flags;
    return true;
}

// An accessor property given accessors: a half the definition leaves out
// stays; a property that is not configurable takes no other function.
// Records may be shared (the instances' accessors): a new one is made.
int RedefineAccessor(ZZObjectBase* o, const char* name, RValue* current, RValue* desc, uint32_t attributes,
                     int reject, JS_DefinitionStore store) {
    ZZObjectBase* was = current->pObj;
    ZZObjectBase* given = desc->pObj;
    // Half 0 is the getter and half 1 the setter. An unset slot gives null, which the code below
    // takes as not mentioned.
    const auto half = [](ZZObjectBase* record, int h) -> ZZObjectBase* {
        const RValue& slot = record->FlatSlot(h);
        return JS_Kind(&slot) == VALUE_UNSET ? nullptr : slot.pObj;
    };
    if (!(current->flags & JS_CONFIGURABLE)) {
        for (int h = 0; h < 2; ++h) {
            // If the property holds getter f and no setter, a definition giving f again passes,
            // but one that gives any setter is refused, since it differs from the null held now.
            if (half(given, h) && half(given, h) != half(was, h)) return reject;
        }
    }
    ZZObjectBase* record = JS_NewAccessorRecord();
    for (int h = 0; h < 2; ++h) {
        // The given function wins over the old one. If neither record has this half, the new
        // record's slot is left untouched.
        ZZObjectBase* f = half(given, h) ? half(given, h) : half(was, h);
        if (!f) continue;
        RValue& slot = record->FlatSlot(h);
        slot.kind = VALUE_ACCESSOR;
        slot.flags = 0;
        slot.pObj = f;
    }
    RValue merged = JS_Unset();
    JS_SetObject(&merged, record);
    store(o, name, &merged, attributes);
    return 1;
}

}  // namespace

void JS_DefaultGetOwnProperty(ZZObjectBase* o, RValue* out, const char* name) {
    StoredOwn(o, out, name);
    if (JS_IsAccessorRecord(out)) {
        // The record is moved to a local because the getter's result is written into out itself,
        // which starts as undefined.
        RValue accessor = *out;
        *out = JS_Undefined();
        JS_CallGetter(o, out, &accessor);
    }
}

void JS_GetOwnProperty(ZZObjectBase* o, RValue* out, const char* name) {
    bool found = false;
    void* method = JS_FindInternalMethod(o, kJS_GetOwnProperty, &found);
    if (!found) {
        RValue_Free(out);
        *out = JS_Unset();
        return;
    }
    if (method) reinterpret_cast<JS_GetOwnPropertyMethod>(method)(o, out, name);
}

void JS_GetOwnPropertyStored(ZZObjectBase* o, RValue* out, const char* name) { OwnRaw(o, out, name); }

void JS_GetProperty(ZZObjectBase* o, RValue* out, const char* name) {
    RValue_Free(out);
    *out = JS_Unset();
    PropertyRaw(o, out, name);
}

void JS_Get(ZZObjectBase* o, RValue* out, const char* name) {
    JS_GetProperty(o, out, name);
    if (!JS_IsAccessorRecord(out)) return;
    RValue accessor = *out;
    *out = JS_Undefined();
    JS_CallGetter(o, out, &accessor);
}

// An own property that is present decides alone: an accessor by whether it has a setter, data by
// its writable bit. Failing that, an inherited data property decides, so a read-only value on a
// prototype blocks the write on the object too. Otherwise the object must be extensible, as the
// write may have to add a property.
bool JS_CanPut(ZZObjectBase* o, const char* name) {
    RValue own = JS_Unset();
    OwnRaw(o, &own, name);
    bool answer;
    if (!Absent(&own)) {
        if (JS_IsAccessorRecord(&own)) {
            answer = JS_Kind(&own.pObj->FlatSlot(1)) != VALUE_UNSET && JS_Kind(&own.pObj->FlatSlot(1)) != VALUE_UNDEFINED;
        } else {
            answer = (own.flags & JS_WRITABLE) != 0;
        }
        RValue_Free(&own);
        return answer;
    }
    RValue_Free(&own);
    if (ZZObjectBase* proto = JS_Prototype(o)) {
        RValue inherited = JS_Unset();
        PropertyRaw(proto, &inherited, name);
        const bool data = IsData(&inherited);
        // The bit is read before the free, since the flags belong to the value being released.
        answer = (inherited.flags & JS_WRITABLE) != 0;
        RValue_Free(&inherited);
        if (data) return answer;
    }
    return o->IsExtensible();
}

// Checks desc against current and writes only through store, so the caller chooses where the value
// lands. The result is 1 when the definition is accepted, including when nothing needs changing, 0
// when it is refused quietly and 2 when it is refused and the caller asked for an error. Raising
// that error is left to the caller.
int JS_DefineOver(ZZObjectBase* o, const char* name, RValue* current, RValue* desc, bool throwFlag,
                  JS_DefinitionStore store) {
    const int reject = throwFlag ? 2 : 0;
    const uint32_t attributes = desc->flags & 7;
    const uint32_t was = current->flags & 7;
    if (Absent(current)) {
        if (!Extensible(o)) return reject;
        store(o, name, desc, attributes);
        return 1;
    }
    // An unset descriptor changes nothing, not even attributes. A descriptor with attributes alone
    // comes from JS_ToPropertyDescriptor as undefined instead, and so goes on to the checks below.
    if (JS_Kind(desc) == VALUE_UNSET) return 1;
    if (JS_SameKindEqual(current, desc) && attributes == was) return 1;
    // A locked property cannot be unlocked again, nor made enumerable when it was not.
    if (!(was & JS_CONFIGURABLE)) {
        if (attributes & JS_CONFIGURABLE) return reject;
        if ((attributes & JS_ENUMERABLE) && !(was & JS_ENUMERABLE)) return reject;
    }
    const bool currentData = IsData(current), descData = IsData(desc);
    if (!descData && !JS_IsAccessorRecord(desc)) {
        // Attributes alone (no value, no getter or setter): the property keeps
        // what it holds, a value or an accessor record, and takes the word.
        if (currentData && !(was & (JS_CONFIGURABLE | JS_WRITABLE)) && (attributes & JS_WRITABLE)) return reject;
        // Passing current instead of desc keeps the content. A value 5 that is writable,
        // enumerable and configurable, given a descriptor with only the last two bits, stays 5 and
        // becomes read-only.
        store(o, name, current, attributes);
        return 1;
    }
    if (currentData != descData) {
        // A data property becomes an accessor or the other way round, only
        // while it is configurable.
        if (!(was & JS_CONFIGURABLE)) return reject;
        store(o, name, desc, attributes);
        return 1;
    }
    // Absent values and attribute-only descriptors have returned by now, so both sides are
    // accessor records here and their pObj can be used.
    if (!currentData) return RedefineAccessor(o, name, current, desc, attributes, reject, store);
    // A value neither configurable nor writable is fixed: 5 cannot be redefined as 6, nor made
    // writable again.
    if (!(was & JS_CONFIGURABLE) && !(was & JS_WRITABLE)) {
        if (attributes & JS_WRITABLE) return reject;
        if (!JS_SameKindEqual(current, desc)) return reject;
    }
    store(o, name, desc, attributes);
    return 1;
}

int JS_DefaultDefineOwnProperty(ZZObjectBase* o, const char* name, RValue* desc, bool throwFlag) {
    RValue current = JS_Unset();
    // Reading the raw form makes an accessor compare as its record and keeps a definition from
    // running the getter.
    OwnRaw(o, &current, name);
    const int answer = JS_DefineOver(o, name, &current, desc, throwFlag, Store);
    RValue_Free(&current);
    return answer;
}

int JS_DefineOwnProperty(ZZObjectBase* o, const char* name, RValue* desc, bool throwFlag) {
    bool found = false;
    void* method = JS_FindInternalMethod(o, kJS_DefineOwnProperty, &found);
    // The default applies both when no method is found and when the one found is null. JS_Delete
    // does the same, but JS_GetOwnProperty reports an unset value when none is found.
    if (!method) return JS_DefaultDefineOwnProperty(o, name, desc, throwFlag);
    return reinterpret_cast<JS_DefineOwnPropertyMethod>(method)(o, name, desc, throwFlag);
}

void JS_DefaultDelete(ZZObjectBase* o, RValue* out, const char* name, bool throwFlag) {
    // Deleting something that does not exist succeeds, so the answer starts as true and only a
    // non-configurable property turns it false.
    JS_SetBool(out, true);
    uint32_t index;
    // Index names on these two classes are settled entirely in this branch; even an index past the
    // end returns true without a search of the named properties.
    if (JS_ArrayIndexName(name, &index) && (JS_HasClass(o, "Array") || JS_HasClass(o, "Arguments"))) {
        ZZObjectBase* store = JS_ElementStore(o);
        if (store && index < uint32_t(JS_ElementCount(store))) {
            RValue& element = JS_Element(store, index);
            // A sealed or frozen element stays, as a non-configurable property does.
            if (!Absent(&element) && !(element.flags & JS_CONFIGURABLE)) {
                if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
                JS_SetBool(out, false);
                return;
            }
            RValue_Free(&element);
            // The element is overwritten in place, so the count and the later indexes stay as they
            // were: deleting index 1 of a, b, c leaves a, undefined, c.
            element = JS_Undefined();
        }
        return;
    }
    CVariableListNode* node = OwnNode(o, name);
    RValue* slot = node ? nullptr : JS_FindSlot(o, name);
    RValue* v = node ? &node->value : slot;
    if (!v) return;
    if (!(v->flags & JS_CONFIGURABLE)) {
        if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        JS_SetBool(out, false);
        return;
    }
    // A list node can be taken out altogether, but a numbered slot keeps its position and is set
    // to unset, which lookups read as missing.
    if (node) {
        o->m_vars->RemoveNode(node);
    } else {
        RValue_Free(slot);
        *slot = JS_Unset();
    }
}

void JS_Delete(ZZObjectBase* o, RValue* out, const char* name, bool throwFlag) {
    bool found = false;
    void* method = JS_FindInternalMethod(o, kJS_Delete, &found);
    if (!method) method = reinterpret_cast<void*>(JS_DefaultDelete);
    reinterpret_cast<JS_DeleteMethod>(method)(o, out, name, throwFlag);
}

// Packs a script's descriptor object into one value: the data value or an accessor record, or
// undefined when neither is given, with the attributes in its flags. Returns 0 on success and 1 on
// failure, in which case out is not touched.
int JS_ToPropertyDescriptor(RValue* out, RValue* value) {
    if (!JS_IsObject(value)) return 1;
    ZZObjectBase* o = value->pObj;
    RValue result = JS_Undefined();
    // A getter of a later field may collect: the value or accessor record
    // made so far is held here alone.
    const GCHeldValues heldResult(&result);
    bool data = false;
    RValue field = JS_Unset();
    // Fields are looked up along the prototype chain and their getters run. A field that is
    // present but undefined still counts as read; only an unset one is missing. Each call replaces
    // the previous field, so its value must be used or copied before the next.
    const auto read = [&](const char* name) {
        JS_GetProperty(o, &field, name);
        if (JS_IsAccessorRecord(&field)) {
            RValue accessor = field;
            field = JS_Undefined();
            JS_CallGetter(o, &field, &accessor);
        }
        return JS_Kind(&field) != VALUE_UNSET;
    };
    int status = 0;
    if (read("value")) {
        RValue_Assign(&result, &field);
        data = true;
    }
    result.flags = 0;
    const struct {
        const char* name;
        uint32_t bit;
    } bits[] = {{"enumerable", JS_ENUMERABLE}, {"configurable", JS_CONFIGURABLE}, {"writable", JS_WRITABLE}};
    uint32_t flags = 0;
    for (const auto& b : bits) {
        if (!read(b.name)) continue;
        if (JS_ToBoolean(&field)) flags |= b.bit;
        // Mentioning writable at all, even as false, makes this a data descriptor, so writable
        // false together with a get field fails below.
        if (b.bit == JS_WRITABLE) data = true;
    }
    ZZObjectBase* record = nullptr;
    for (int half = 0; half < 2 && status == 0; ++half) {
        if (!read(half == 0 ? "get" : "set")) continue;
        if ((!JS_IsCallable(&field) && JS_Kind(&field) != VALUE_UNDEFINED) || data) {
            status = 1;
            break;
        }
        // One record serves both halves. Placing it in result at once puts it under the hold set
        // up above before the setter field is read, which may run script code.
        if (!record) {
            record = JS_NewAccessorRecord();
            RValue_Free(&result);
            JS_SetObject(&result, record);
        }
        // An undefined get or set is accepted but leaves its half unset, which RedefineAccessor
        // treats as left out.
        if (JS_IsObject(&field)) {
            RValue& slot = record->FlatSlot(half);
            slot.kind = VALUE_ACCESSOR;
            slot.flags = 0;
            slot.pObj = field.pObj;
        }
    }
    RValue_Free(&field);
    if (status != 0) {
        RValue_Free(&result);
        return 1;
    }
    result.flags = flags;
    // The value moves into out without another copy, so result must not be freed on this path.
    RValue_Free(out);
    *out = result;
    return 0;
}

bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t k = JS_Kind(x);
    // No conversion takes place between number kinds: a real 1 and an int32 1 are different.
    if (k != JS_Kind(y)) return false;
    switch (k) {
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_REAL: return x->val == y->val;
        case VALUE_INT32: return x->v32 == y->v32;
        case VALUE_INT64: return x->v64 == y->v64;
        case VALUE_BOOL: return (x->val != 0) == (y->val != 0);
        case VALUE_STRING: {
            const char* a = RValue_GetStringText(x);
            const char* b = RValue_GetStringText(y);
            return std::strcmp(a ? a : "", b ? b : "") == 0;
        }
        case VALUE_OBJECT: return x->pObj == y->pObj;
        // Kinds not listed are unequal even to themselves, pointers among them.
        default: return false;
    }
}

bool JS_SameKindEqual(const RValue* x, const RValue* y) {
    const uint32_t k = JS_Kind(x);
    if (k != JS_Kind(y) || k > VALUE_NULL) return false;
    switch (k) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_NULL:
        case VALUE_OBJECT: return JS_SameValue(x, y);
        default: return false;
    }
}

// False means no answer was produced and out is untouched: not an object, a key that is no index
// on an array, or no such own property. An array index past the end does give an answer, undefined
// with true. Prototypes are not consulted, and an accessor comes out as its record.
bool JS_ArrayGetElement(RValue* array, RValue* index, RValue* out) {
    if (!JS_IsObject(array)) return false;
    ZZObjectBase* o = array->pObj;
    if (JS_HasClass(o, "Array")) {
        uint32_t i;
        if (!JS_ArrayIndexKey(index, &i)) return false;
        ZZObjectBase* store = JS_ElementStore(o);
        RValue_Free(out);
        *out = JS_Undefined();
        if (store && i < uint32_t(JS_ElementCount(store))) CopyProperty(out, &JS_Element(store, int(i)));
        return true;
    }
    CVariableListNode* n = o->m_vars ? o->m_vars->FindByKey(index) : nullptr;
    if (!n) return false;
    CopyProperty(out, &n->value);
    return true;
}

// Replaces an accessor record by its getter's result in place. False means an error is unwinding
// after that call, so the caller should stop instead of using the value.
bool JS_ElementForScript(ZZObjectBase* array, RValue* value) {
    if (!JS_IsAccessorRecord(value)) return true;
    RValue accessor = *value;
    *value = JS_Undefined();
    JS_CallGetter(array, value, &accessor);
    return !JS_Unwinding();
}

void JS_ElementPut(ZZObjectBase* o, RValue* desc, const char* name) {
    // PutElement overwrites without looking at attributes, so permission to write has to be
    // settled beforehand, as JS_Put does through JS_CanPut.
    if (!PutElement(o, name, desc)) JS_DefineOwnProperty(o, name, desc, false);
}

void JS_Put(ZZObjectBase* o, RValue* value, const char* name, bool throwFlag) {
    if (!JS_CanPut(o, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue own = JS_Unset();
    OwnRaw(o, &own, name);
    RValue desc = JS_Unset();
    RValue_Assign(&desc, value);
    // An own data property with a value skips the chain lookup. In the other cases the lookup may
    // turn up a setter, own or inherited; if it does not, the value becomes a new property of o
    // itself with all three attributes, leaving any prototype's value alone.
    if (Absent(&own) || JS_IsAccessorRecord(&own)) {
        RValue found = JS_Unset();
        JS_GetProperty(o, &found, name);
        if (JS_IsAccessorRecord(&found)) {
            JS_CallSetter(o, value, &found);
        } else {
            desc.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
            // With the default definition, 2 comes back only when throwFlag is set, so a quiet
            // write that is refused raises nothing.
            if (JS_DefineOwnProperty(o, name, &desc, throwFlag) == 2) JS_ThrowTypeError("NoMessage");
        }
        RValue_Free(&found);
    } else {
        // Assignment changes the value only: a property that was writable but not enumerable keeps
        // exactly those attributes.
        desc.flags = own.flags & 7;
        if (JS_HasClass(o, "Array")) {
            JS_Array_PutByName(o, &desc, name);
        } else if (JS_HasClass(o, "Arguments")) {
            JS_ElementPut(o, &desc, name);
        } else if (JS_DefineOwnProperty(o, name, &desc, throwFlag) == 2) {
            JS_ThrowTypeError("NoMessage");
        }
    }
    RValue_Free(&desc);
    RValue_Free(&own);
}
