// The Object constructor, its functions and the Object prototype with its
// members.
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/error_report.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

// Implements the Object constructor, the functions on it and the prototype that ends the usual
// prototype chain. The constructor's functions mostly take their object from argument 0 and raise
// a TypeError when it is no object; the prototype's routines work on self. Paired functions share
// a worker: DefineProperties serves create and defineProperties, Names the two name lists,
// Restrict seal and freeze, and Test their queries. Conversions report 0 for done, 1 for a failure
// that still needs its TypeError and 2 for an exception already travelling. JS_InitObject builds
// both objects and records the prototype in the runtime's holders.
RValue* Argument(int argc, RValue* args, int i, RValue* undefined) {
    *undefined = JS_Undefined();
    // The caller lends the storage for the undefined value, so the pointer is not null even for a
    // missing argument and stays valid after the return. Another call with the same storage resets
    // it.
    return i < argc ? &args[i] : undefined;
}

// Argument i when it is an object.
ZZObjectBase* ObjectArgument(int argc, RValue* args, int i) {
    return i < argc && JS_IsObject(&args[i]) ? args[i].pObj : nullptr;
}

void Result(RValue* result, ZZObjectBase* o) { JS_SetObject(result, o); }

// A name's text; the empty text for a string without one.
const char* Text(const RValue* name) {
    const char* t = RValue_GetStringText(name);
    return t ? t : "";
}

// The property name of a value: 0 done, 1 after the TypeError, 2 a throw is travelling.
int NameOf(RValue* value, RValue* name) {
    const int status = F_JS_ToString(name, value);
    // Status 2 passes through untouched: its exception is already on the way and must not be
    // replaced.
    if (status == 1) JS_ThrowTypeError("Could not convert property name to a string");
    return status;
}

bool Absent(const RValue* v) { return JS_Kind(v) == VALUE_UNSET || JS_Kind(v) == VALUE_UNDEFINED; }

// Defines the enumerable properties of `properties` (descriptor objects) on
// o: every descriptor is made before the first definition. 0 done, 2 thrown.
int DefineProperties(ZZObjectBase* o, RValue* properties) {
    RValue props = JS_Unset();
    // Nothing is defined when the properties argument does not convert to an object.
    if (JS_ToObjectStrict(&props, properties) != 0 || !JS_IsObject(&props)) {
        RValue_Free(&props);
        JS_ThrowTypeError("NoMessage");
        return 2;
    }
    // Names and descriptors by turns; a later descriptor's getters may
    // collect while only this list holds the values made for the earlier.
    std::vector<RValue> pairs;
    // The collector guard gets the addresses of this pointer and count, not the values: the vector
    // may move its storage as it grows, so both are refreshed after each pair is added. The guard
    // is declared after the vector and so goes away before it.
    const RValue* heldPairs = nullptr;
    int heldCount = 0;
    const GCHeldValues held(&heldPairs, &heldCount);
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, props.pObj, JS_ENUMERABLE);
    RValue name = JS_Unset();
    int status = 0;
    // The walk yields no internal name: none is defined here.
    while (status == 0 && JS_PropertyIteratorNext(&it, &name)) {
        RValue value = JS_Unset();
        JS_Get(props.pObj, &value, Text(&name));
        if (JS_Unwinding()) {
            // An exception from the getter ends the walk, and no property has been defined by
            // then.
            status = 2;
        } else if (JS_Kind(&value) != VALUE_UNSET) {
            RValue descriptor = JS_Unset();
            if (JS_ToPropertyDescriptor(&descriptor, &value) != 0) {
                // Keeps apart a descriptor whose getter threw (2) and one that is simply not valid
                // (1), which gets its TypeError at the end.
                status = JS_Unwinding() ? 2 : 1;
                RValue_Free(&descriptor);
            } else {
                // The iterator writes the next name into the same variable, so the pair needs its
                // own copy. The list takes over the copy and the descriptor: neither is freed
                // here, but in the loop after the definitions.
                RValue copy = JS_Unset();
                RValue_Assign(&copy, &name);
                pairs.push_back(copy);
                pairs.push_back(descriptor);
                heldPairs = pairs.data();
                heldCount = int(pairs.size());
            }
        }
        RValue_Free(&value);
    }
    RValue_Free(&name);
    // Runs only when the whole walk succeeded, and stops at the first refused definition; those
    // made before it stay on the object.
    for (size_t i = 0; status == 0 && i + 1 < pairs.size(); i += 2) {
        if (JS_DefineOwnProperty(o, Text(&pairs[i]), &pairs[i + 1], true) == 2) status = 1;
    }
    // Frees the pairs whatever the status is, including those that were never defined.
    for (RValue& v : pairs) RValue_Free(&v);
    RValue_Free(&props);
    // Raised once the temporaries are released. The status becomes 2, so callers see one code for
    // a failure whose exception is already raised.
    if (status == 1) {
        JS_ThrowTypeError("NoMessage");
        status = 2;
    }
    return status;
}

// The names of o's own properties (mask 0: all, 1: enumerable) as a new Array.
void Names(RValue* result, ZZObjectBase* o, int32_t mask) {
    // Walks twice: the first pass only counts, so the Array can be made at its final length, and
    // the second fills it, never storing past that count.
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, o, mask);
    RValue name = JS_Unset();
    int32_t count = 0;
    while (JS_PropertyIteratorNext(&it, &name)) ++count;
    RValue array = JS_Unset();
    JS_Array_New(&array, count);
    ZZObjectBase* store = JS_ElementStore(array.pObj);
    JS_PropertyIteratorInit(&it, o, mask);
    for (int32_t i = 0; i < count && JS_PropertyIteratorNext(&it, &name); ++i) {
        // Set anew for each name, because the iterator writes into the same variable; the element
        // is to be an ordinary enumerable, configurable and writable one.
        name.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
        JS_ArrayStore_Set(store, uint64_t(i), &name);
    }
    RValue_Free(&name);
    // The old result is released and the Array moved over it. The local is not freed afterwards,
    // as the result now holds it.
    RValue_Free(result);
    *result = array;
}

// The element slot of an Array or Arguments object that the name gives, or null.
RValue* OwnElement(ZZObjectBase* o, const char* name) {
    uint32_t index;
    if (!JS_ArrayIndexName(name, &index) || !(JS_HasClass(o, "Array") || JS_HasClass(o, "Arguments"))) return nullptr;
    ZZObjectBase* store = JS_ElementStore(o);
    // An index at or past the element count gives null: "7" on an Array of three elements is left
    // to the caller as a named property.
    return store && index < uint32_t(JS_ElementCount(store)) ? &JS_Element(store, int(index)) : nullptr;
}

// seal (clear 2) and freeze (clear 2 and 4). Each property is stored back as
// it is held: an accessor keeps its record, no getter runs.
void Restrict(RValue* result, int argc, RValue* args, uint32_t cleared) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    JS_PropertyIterator it;
    // Mask 0 takes in the properties that are not enumerable, so they are restricted too.
    JS_PropertyIteratorInit(&it, o, 0);
    RValue name = JS_Unset(), stored = JS_Unset();
    bool rejected = false;
    while (!rejected && JS_PropertyIteratorNext(&it, &name)) {
        // An element keeps its attribute bits in its slot of the store: a
        // definition by its name would only add a named property beside it.
        if (RValue* element = OwnElement(o, Text(&name))) {
            // With 1 for enumerable, 2 for configurable and 4 for writable, an ordinary element
            // has 7; seal leaves 5 and freeze leaves 1.
            element->flags &= ~cleared;
            continue;
        }
        JS_GetOwnPropertyStored(o, &stored, Text(&name));
        // A name with nothing stored under it is passed over, or an unset value would be defined
        // on the object.
        if (JS_Kind(&stored) == VALUE_UNSET) continue;
        stored.flags &= ~cleared;
        rejected = JS_DefaultDefineOwnProperty(o, Text(&name), &stored, true) == 2;
    }
    RValue_Free(&name);
    RValue_Free(&stored);
    // A refusal stops the walk and returns before the object is closed to new properties; those
    // handled before it stay restricted.
    if (rejected) return JS_ThrowTypeError("NoMessage");
    JS_SetExtensible(o, false);
    Result(result, o);
}

// isSealed and isFrozen over the enumerable own properties, as stored.
void Test(RValue* result, int argc, RValue* args, bool frozen) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, o, JS_ENUMERABLE);
    RValue name = JS_Unset(), stored = JS_Unset();
    bool answer = true;
    while (answer && JS_PropertyIteratorNext(&it, &name, &stored)) {
        // One configurable property settles both questions, and the loop ends with it.
        if (stored.flags & JS_CONFIGURABLE) answer = false;
        // The writable bit counts only for isFrozen, and not on an accessor, whose record has a
        // getter and setter in place of a value.
        if (frozen && !Absent(&stored) && !JS_IsAccessorRecord(&stored) && (stored.flags & JS_WRITABLE)) answer = false;
    }
    RValue_Free(&name);
    RValue_Free(&stored);
    // The object must also refuse new properties: an empty object that is still extensible is
    // neither sealed nor frozen.
    JS_SetBool(result, answer && !o->IsExtensible());
}

}  // namespace

// Object.prototype.

void JS_Object_prototype_toString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    // Reads the internal class from the object's own node, giving for instance "[object Array]";
    // without one the text is "[object Object]".
    const RValue* c = JS_FindOwnNode(JS_AsObject(self), kJS_Class);
    const char* text = c ? RValue_GetStringText(c) : nullptr;
    RValue_SetString(result, (std::string("[object ") + (text ? text : "Object") + "]").c_str());
}

void JS_Object_prototype_valueOf(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    // Answers the object itself; with a null self the result is left as it was.
    if (self) Result(result, JS_AsObject(self));
}

void JS_Object_prototype_isPrototypeOf(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    JS_SetBool(result, false);
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o || !self) return;
    int steps = 0;
    // Starts at the argument's prototype, so an object is not its own prototype. The step limit
    // ends the walk should the chain lead back into itself.
    for (ZZObjectBase* p = JS_Prototype(o); p && steps < 100000; p = JS_Prototype(p), ++steps) {
        if (p == JS_AsObject(self)) return JS_SetBool(result, true);
    }
}

void JS_Object_prototype_hasOwnProperty(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue undefined, name = JS_Unset();
    if (F_JS_ToString(&name, Argument(argc, args, 0, &undefined)) != 0 || !self) {
        RValue_Free(&name);
        return;
    }
    RValue own = JS_Unset();
    // For an internal name such as [[Class]] nothing is looked up: own stays unset and the answer
    // is false, although the object may hold such a node.
    if (!JS_IsInternalName(Text(&name))) JS_GetOwnProperty(JS_AsObject(self), &own, Text(&name));
    // The lookup can throw; the result is then left alone.
    if (!JS_Unwinding()) JS_SetBool(result, JS_Kind(&own) != VALUE_UNSET);
    RValue_Free(&own);
    RValue_Free(&name);
}

void JS_Object_prototype_propertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue undefined, name = JS_Unset();
    if (F_JS_ToString(&name, Argument(argc, args, 0, &undefined)) != 0 || !self) {
        RValue_Free(&name);
        return;
    }
    // Stays unset when the object has no such property, which gives the negative answer below.
    RValue own = JS_Unset();
    JS_GetOwnProperty(JS_AsObject(self), &own, Text(&name));
    if (!JS_Unwinding()) RValue_SetReal(result, !Absent(&own) && (own.flags & JS_ENUMERABLE) ? 1.0 : 0.0);
    RValue_Free(&own);
    RValue_Free(&name);
}

void JS_Object_prototype_toLocaleString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    RValue f = JS_Unset();
    // Looks toString up by name on the object, so a script's own version is the one called. A null
    // self leaves f unset, which is not callable and ends in the TypeError.
    if (self) JS_GetProperty(JS_AsObject(self), &f, "toString");
    if (!JS_IsCallable(&f)) {
        RValue_Free(&f);
        return JS_ThrowTypeError("NoMessage");
    }
    JS_CallFunctionObject(JS_AsObject(self), result, f.pObj, 0, nullptr);
}

// The constructor.

void JS_Object_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const uint32_t kind = argc > 0 ? JS_Kind(&args[0]) : VALUE_UNDEFINED;
    // A primitive is wrapped and an object is returned as it is, not copied. The default takes in
    // undefined, null and the remaining kinds, as well as a call without arguments.
    switch (kind) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            if (F_JS_ToObject(result, &args[0]) != 0) JS_ThrowTypeError("Could not convert argument to new Object");
            return;
        case VALUE_OBJECT: RValue_Assign(result, &args[0]); return;
        default: JS_NewPlainObject(result); return;
    }
}

void JS_Object_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const uint32_t kind = argc > 0 ? JS_Kind(&args[0]) : VALUE_UNDEFINED;
    // Only a missing argument, undefined and null make a new object here; the other kinds go
    // through the general conversion.
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) return JS_NewPlainObject(result);
    if (JS_ToObjectBuiltin(result, self, other, argc, args) != 0) JS_ThrowTypeError("NoMessage");
}

// The Object constructor's functions.

void JS_Object_getPrototypeOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    if (const RValue* p = JS_FindOwnNode(o, kJS_Prototype)) {
        RValue_Assign(result, p);
        // The result is a plain value, so it must not carry attribute bits of the slot it came
        // from.
        result->flags = 0;
    } else {
        RValue_Free(result);
        // An object without a prototype node answers null, not undefined.
        result->kind = VALUE_NULL, result->flags = 0, result->v64 = 0;
    }
}

void JS_Object_getOwnPropertyDescriptor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue undefined, name = JS_Unset();
    // A failed name conversion has its exception already, so only the cleanup is left to do.
    if (NameOf(Argument(argc, args, 1, &undefined), &name) == 0) {
        // The property as stored: an accessor describes its getter and
        // setter, it is not read through the getter.
        RValue own = JS_Unset();
        if (!JS_IsInternalName(Text(&name))) JS_GetOwnPropertyStored(o, &own, Text(&name));
        if (!JS_Unwinding()) JS_FromPropertyDescriptor(result, &own);
        RValue_Free(&own);
    }
    RValue_Free(&name);
}

void JS_Object_getOwnPropertyNames(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    Names(result, o, 0);
}

void JS_Object_keys(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    Names(result, o, JS_ENUMERABLE);
}

void JS_Object_create(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Null is allowed, for an object without a prototype; a missing argument is refused like the
    // other kinds.
    if (argc < 1 || (!JS_IsObject(&args[0]) && JS_Kind(&args[0]) != VALUE_NULL)) return JS_ThrowTypeError("NoMessage");
    JS_NewPlainObject(result);
    ZZObjectBase* made = result->pObj;
    JS_SetPrototype(made, JS_IsObject(&args[0]) ? args[0].pObj : nullptr);
    // The descriptors' getters may collect: the new object is held by the result alone.
    const GCHeldValues held(result);
    // The status is not needed: when it is not 0 the exception has been raised already.
    if (argc >= 2) DefineProperties(made, &args[1]);
}

void JS_Object_defineProperty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue undefined, name = JS_Unset(), descriptor = JS_Unset();
    const int named = NameOf(Argument(argc, args, 1, &undefined), &name);
    // The name is settled before the descriptor is read, so an internal name is turned away
    // without running the descriptor's getters.
    if (named == 0 && !JS_RefuseInternalName(Text(&name))) {
        if (JS_ToPropertyDescriptor(&descriptor, Argument(argc, args, 2, &undefined)) != 0) {
            // An exception from one of the descriptor's getters is kept; only a descriptor that is
            // merely not valid gets this TypeError.
            if (!JS_Unwinding()) JS_ThrowTypeError("NoMessage");
        } else if (JS_DefineOwnProperty(o, Text(&name), &descriptor, true) == 2) {
            JS_ThrowTypeError("NoMessage");
        } else {
            Result(result, o);
        }
    }
    RValue_Free(&descriptor);
    RValue_Free(&name);
}

void JS_Object_defineProperties(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    RValue undefined;
    // The object is answered only when the definitions all succeeded; otherwise the exception is
    // under way and the result stays untouched.
    if (DefineProperties(o, Argument(argc, args, 1, &undefined)) == 0) Result(result, o);
}

void JS_Object_seal(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Restrict(result, argc, args, JS_CONFIGURABLE);
}

void JS_Object_freeze(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Restrict(result, argc, args, JS_CONFIGURABLE | JS_WRITABLE);
}

void JS_Object_preventExtensions(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    // Only the object's own flag changes: its present properties keep their attributes, unlike
    // under seal and freeze.
    JS_SetExtensible(o, false);
    Result(result, o);
}

void JS_Object_isSealed(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Test(result, argc, args, false); }
void JS_Object_isFrozen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) { Test(result, argc, args, true); }

void JS_Object_isExtensible(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* o = ObjectArgument(argc, args, 0);
    if (!o) return JS_ThrowTypeError("NoMessage");
    // Reads the flag from the object's own node. Its absence is reported as a runtime error, not a
    // script exception, since an object is expected to have been given one when it was made.
    const RValue* e = JS_FindOwnNode(o, kJS_Extensible);
    if (!e) return Error_Runtime("Object is missing [[Extensible]] this should not happen");
    JS_SetBool(result, JS_ToBoolean(e));
}

// The builder.

void JS_InitObject() {
    // The prototype is created as a bare object and given its internal properties by hand, because
    // the holder that names the Object prototype is filled only further down.
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    ZZObjectBase* prototype = RValue_NewObject(&v);
    // A null prototype ends the chain here, which is what stops the walk in isPrototypeOf.
    prototype->AddNull("[[Prototype]]", JS_WRITABLE | JS_CONFIGURABLE);
    prototype->AddString("[[Class]]", "Object", 0);
    prototype->AddBool("[[Extensible]]", true, 0);
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_Object_Call, 0, false);
    prototype->AddObject("constructor", constructor, JS_WRITABLE | JS_CONFIGURABLE);
    const struct {
        const char* name;
        BuiltinFunction routine;
    } members[] = {
        {"toString", JS_Object_prototype_toString},
        {"toLocaleString", JS_Object_prototype_toLocaleString},
        {"valueOf", JS_Object_prototype_valueOf},
        {"hasOwnProperty", JS_Object_prototype_hasOwnProperty},
        {"isPrototypeOf", JS_Object_prototype_isPrototypeOf},
        {"propertyIsEnumerable", JS_Object_prototype_propertyIsEnumerable},
    };
    for (const auto& m : members) {
        prototype->AddObject(m.name, JS_NewNativeFunctionObject(m.routine, 0, false), JS_WRITABLE | JS_CONFIGURABLE);
        // valueOf answers its this itself.
        if (m.routine != JS_Object_prototype_valueOf) JS_NoteRoutineLeavesThis(m.routine);
    }
    // The default routines for looking up, defining and deleting own properties are kept as
    // pointers under internal names.
    prototype->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_DefaultGetOwnProperty), 0);
    prototype->AddPtr("[[DefineOwnProperty]]", reinterpret_cast<void*>(JS_DefaultDefineOwnProperty), 0);
    prototype->AddPtr("[[Delete]]", reinterpret_cast<void*>(JS_DefaultDelete), 0);
    // From here on, code that reads the holder finds this prototype.
    r.objectPrototype = prototype;
    // Links the function prototype if it was built before this one; otherwise the link has to be
    // made elsewhere.
    if (r.functionPrototype) JS_SetPrototype(r.functionPrototype, prototype);

    constructor->AddInt("length", 1, 0);
    // A plain call runs JS_Object_Call, while new goes through this routine.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_Object_Construct), 0);
    // Slot 0 of a constructor takes its prototype object, as for Boolean and Number.
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("Object", constructor, 0);
    const struct {
        const char* name;
        int32_t length;
        BuiltinFunction routine;
    } functions[] = {
        {"getPrototypeOf", 1, JS_Object_getPrototypeOf},
        {"getOwnPropertyDescriptor", 2, JS_Object_getOwnPropertyDescriptor},
        {"getOwnPropertyNames", 1, JS_Object_getOwnPropertyNames},
        {"create", 2, JS_Object_create},
        {"defineProperty", 3, JS_Object_defineProperty},
        {"defineProperties", 2, JS_Object_defineProperties},
        {"seal", 1, JS_Object_seal},
        {"freeze", 1, JS_Object_freeze},
        {"preventExtensions", 1, JS_Object_preventExtensions},
        {"isSealed", 1, JS_Object_isSealed},
        {"isFrozen", 1, JS_Object_isFrozen},
        {"isExtensible", 1, JS_Object_isExtensible},
        {"keys", 1, JS_Object_keys},
    };
    for (const auto& f : functions) {
        // Writable and configurable but not enumerable: scripts can replace these functions, and
        // Object.keys on the constructor does not list them.
        constructor->AddObject(f.name, JS_NewNativeFunctionObject(f.routine, f.length, false), JS_WRITABLE | JS_CONFIGURABLE);
    }
}
