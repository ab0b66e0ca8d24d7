// What the interpreter and the value code reach of script objects through
// their hooks: the object targets of push and pop (-9 object, -10 object and
// key, -11 the scope chain from the global object, -12 the locals' scope
// chain, -13 an argument of an enclosing scope), calls of function values,
// the throws of the operator handlers, and objects' primitive values.
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/value_block.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/call_record.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

const char* VariableName(VMFrame* f, int32_t target, int32_t id) {
    const char* n = Variable_GetName(f ? VM_FrameName(f) : nullptr, target, id);
    return n ? n : "<unknown variable>";
}

// A variable's name with its CRC32_String (-9 and -11 name instance variables).
struct HashedName {
    const char* text;
    uint32_t hash;
};

HashedName VariableNameHashed(int32_t id) {
    HashedName name{};
    name.text = Variable_InstanceSlotName(id, &name.hash);
    return name;
}

// A wrapper made for one access, when there is one.
using MadeWrapper = std::optional<JS_AccessWrapper>;

// The object a -9 or -10 access works on: primitives through their wrapper
// for the access (in *made); undefined, unset and the rest throw.
ZZObjectBase* Target(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* object, MadeWrapper* made) {
    if (JS_IsObject(object)) return object->pObj;
    const uint32_t kind = JS_Kind(object);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
        char text[2048];
        const char* targetName = Variable_TargetName(target);
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", targetName ? targetName : "<unknown>",
                      VariableName(f, target, id), id, index);
        if (kind == VALUE_UNSET) JS_ThrowReferenceError(text);
        else JS_ThrowTypeError(text);
        return nullptr;
    }
    made->emplace(object);
    if (ZZObjectBase* wrapper = (*made)->object()) return wrapper;
    JS_ThrowTypeError("unable to convert to object");
    return nullptr;
}

// The key of a -10 access as a property name; false after the throw.
bool KeyName(RValue* key, RValue* name, const char* failure) {
    const int status = F_JS_ToString(name, key);
    if (status == 1) JS_ThrowTypeError(failure);
    return status == 0 && JS_Kind(name) == VALUE_STRING;
}

// Slot s of an object when below its slot count and set.
__attribute__((noinline)) RValue* SetSlotByRef(ZZObjectBase* o, int32_t s) {
    RValue* v = &o->GetSlotRef(s);
    return JS_Kind(v) != VALUE_UNSET ? v : nullptr;
}

inline RValue* SetSlot(ZZObjectBase* o, int32_t s) {
    if (s < 0 || s >= o->m_numSlots) return nullptr;
    const int32_t at = !o->m_slots && !o->m_isInstance && o->m_slotMap ? o->m_slotMap->Find(s) : -1;
    if (at < 0) return SetSlotByRef(o, s);
    // A plain object's slot in its map, as GetSlotRef finds it.
    SlotWatch_Access(o, s);
    RValue* v = *o->m_slotMap->ValueAt(at);
    return JS_Kind(v) != VALUE_UNSET ? v : nullptr;
}

// An accessor record (as JS_IsAccessorRecord tells), in line: every read
// and write asks.
bool IsAccessor(const RValue* v) {
    return JS_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_slotKind == VALUE_ACCESSOR;
}

// The holder of a variable along a scope chain: its slot, else its list
// entry by id (byName: by name). An internal name has none: script code
// reaches no internal property of the global object.
RValue* HeldIn(ZZObjectBase* o, int32_t id, const HashedName* byName) {
    if (byName && JS_IsInternalName(byName->text)) return nullptr;
    if (RValue* v = SetSlot(o, id - kVariableSlotBase)) return v;
    if (!o->m_vars) return nullptr;
    CVariableListNode* n = byName ? o->m_vars->FindByName(byName->text, byName->hash) : o->m_vars->FindById(id);
    return n ? &n->value : nullptr;
}

ZZObjectBase* ChainStart(VMFrame* f, int32_t target) { return target == -11 ? g_pGlobal : VM_Locals(f); }

// The element of an enclosing scope's arguments that -13 names, or null;
// *holder is that arguments object.
RValue* EnclosingArgument(VMFrame* f, int32_t id, ZZObjectBase** holder) {
    const int depth = (id >> 8) & 0xFF, element = id & 0xFF;
    ZZObjectBase* scope = VM_Locals(f);
    for (int d = 0; d < depth && scope; ++d) scope = scope->m_pOuter;
    if (!scope) return nullptr;
    RValue* arguments = SetSlot(scope, 0);
    ZZObjectBase* store = arguments && JS_IsObject(arguments) ? JS_ElementStore(arguments->pObj) : nullptr;
    if (!store || element >= JS_ElementCount(store)) return nullptr;
    *holder = arguments->pObj;
    return &JS_Element(store, element);
}

// The name of a -9 variable as the reads and writes by id want it: its
// text, hash and whether it is internal, kept by id while the name tables
// stay as they were (each access asks).
struct PropertyName {
    uint64_t generation = ~uint64_t(0);
    bool newLayout = false;
    bool internal = false;
    uint32_t hash = 0;
    const char* text = nullptr;
};
std::vector<PropertyName> g_propertyNames;

__attribute__((noinline)) const PropertyName& LearnPropertyName(int32_t id) {
    static PropertyName unkept;
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    const bool keep = slot >= 0 && slot < Variable_ScopeNameCount(VARIABLE_SCOPE_INSTANCE);
    if (keep && size_t(slot) >= g_propertyNames.size()) g_propertyNames.resize(size_t(slot) + 1);
    PropertyName& p = keep ? g_propertyNames[size_t(slot)] : unkept;
    p.text = Variable_InstanceSlotName(id, &p.hash);
    p.internal = JS_IsInternalName(p.text);
    p.generation = Variable_NamesGeneration();
    p.newLayout = g_Header.newLayout;
    return p;
}

// The kept name of id while it holds, else null (no call on the way).
inline const PropertyName* KeptPropertyName(int32_t id) {
    const uint64_t slot = uint64_t(int64_t(id) - kVariableSlotBase);
    if (slot >= g_propertyNames.size()) return nullptr;
    const PropertyName& p = g_propertyNames[slot];
    return p.generation == Variable_NamesGeneration() && p.newLayout == g_Header.newLayout ? &p : nullptr;
}

inline const PropertyName& PropertyNameOf(int32_t id) {
    const PropertyName* kept = KeptPropertyName(id);
    return kept ? *kept : LearnPropertyName(id);
}

// Whether an object's own list holds a node of the name (which shadows a slot).
inline bool HasNode(const ZZObjectBase* o, const PropertyName& name) {
    return o->m_vars && o->m_vars->MayHoldPlainName(name.hash) && o->m_vars->FindByName(name.text, name.hash);
}

// Where a -9 read of variable `id` finds its value along the prototype
// chain: a node of its name, else its set slot; null when none holds it,
// and for an internal name, which script code does not read.
inline const RValue* NamedHolder(ZZObjectBase* start, int32_t id) {
    const PropertyName& name = PropertyNameOf(id);
    if (name.internal) return nullptr;
    int steps = 0;
    for (ZZObjectBase* o = start; o && steps < 100000; o = JS_Prototype(o), ++steps) {
        CVariableListNode* n =
            o->m_vars && o->m_vars->MayHoldPlainName(name.hash) ? o->m_vars->FindByName(name.text, name.hash) : nullptr;
        if (n) return &n->value;
        if (RValue* v = SetSlot(o, id - kVariableSlotBase)) return v;
    }
    return nullptr;
}

// Whether a value holds no reference: copied whole by a read.
inline bool HoldsNoReference(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_OBJECT || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// A value that holds no reference, copied whole over bytes that hold
// nothing, with its flags cleared in one store (the caller's read of it then
// forwards from the store).
inline void StoreWholeUnflagged(RValue* out, const RValue* v) {
#if defined(__SSE2__)
    VM_StoreBits(out, _mm_and_si128(VM_LoadBits(v), _mm_set_epi32(-1, 0, -1, -1)));
#else
    *out = *v;
    out->flags = 0;
#endif
}

// ReadNamed along the prototype chain.
__attribute__((noinline)) bool ReadNamedAlong(ZZObjectBase* o, int32_t id, RValue* out) {
    const RValue* v = NamedHolder(o, id);
    if (v && IsAccessor(v)) return false;
    if (HoldsNoReference(v ? JS_Kind(v) : VALUE_UNSET)) {
        StoreWholeUnflagged(out, v);
        return true;
    }
    RValue found = JS_Undefined();
    if (v && JS_Kind(v) != VALUE_UNSET) RValue_Assign(&found, v);
    found.flags = 0;
    std::memcpy(static_cast<void*>(out), &found, sizeof found);
    return true;
}

// The -9 read of an object value where no getter runs (the plain loop's):
// what ObjectRead answers, written over `out` (which holds nothing); false,
// with nothing changed, for a getter. An own set slot of a plain object's
// map at its home entry that no node of the name can shadow, holding no
// reference and no accessor and not watched, is answered here with no call
// on the way (NamedHolder's first round finds it); everything else takes
// the walk.
bool ReadNamed(const RValue* object, int32_t id, RValue* out) {
    ZZObjectBase* o = object->pObj;
    const PropertyName* name = KeptPropertyName(id);
    const int32_t s = id - kVariableSlotBase;
    if (name && !name->internal && !(o->m_vars && o->m_vars->MayHoldPlainName(name->hash)) && s >= 0 &&
        s < o->m_numSlots && !o->m_slots && !o->m_isInstance && o->m_slotMap &&
        !(uint32_t(s) < g_slotWatchLimit && g_slotWatched[s])) {
        const int32_t at = o->m_slotMap->FindAtHome(s);
        const RValue* v = at >= 0 ? *o->m_slotMap->ValueAt(at) : nullptr;
        if (v && HoldsNoReference(JS_Kind(v)) && !IsAccessor(v)) {
            StoreWholeUnflagged(out, v);
            return true;
        }
    }
    return ReadNamedAlong(o, id, out);
}

// The slot that both a -9 read and a -9 write of variable `id` on an
// object value reach, when it is the object's own set, writable data slot
// holding a number (real or bool) and no node of the name shadows it: the
// read answers its number and the write stores in place, with no getter or
// setter on the way (the plain loop's o.x = o.x op k). Both accesses are
// noted for the slot watches. Null, with nothing changed, for every other
// case (an instance's slots included).
RValue* NamedNumber(const RValue* object, int32_t id) {
    ZZObjectBase* o = object->pObj;
    const int32_t s = id - kVariableSlotBase;
    if (o->m_isInstance || s < 0 || s >= o->m_numSlots) return nullptr;
    const PropertyName& name = PropertyNameOf(id);
    if (name.internal || HasNode(o, name)) return nullptr;
    RValue* v = nullptr;
    if (o->m_slots) {
        v = &o->FlatSlot(s);
    } else if (o->m_slotMap) {
        const int32_t at = o->m_slotMap->Find(s);
        if (at < 0) return nullptr;
        v = *o->m_slotMap->ValueAt(at);
    } else {
        return nullptr;
    }
    const uint32_t kind = JS_Kind(v);
    if ((kind != VALUE_REAL && kind != VALUE_BOOL) || !(v->flags & JS_WRITABLE)) return nullptr;
    SlotWatch_Access(o, s);
    SlotWatch_Access(o, s);
    return v;
}

// The -9 write of an object value into its set, writable data slot (the
// plain loop's): what ObjectWrite does, the value then released; false,
// with nothing changed, for anything else (an internal name throws there).
bool WriteNamed(const RValue* object, int32_t id, RValue* value) {
    if (PropertyNameOf(id).internal) return false;
    RValue* slot = SetSlot(object->pObj, id - kVariableSlotBase);
    if (!slot || IsAccessor(slot) || !(slot->flags & JS_WRITABLE)) return false;
    const uint32_t flags = slot->flags;
    // What RValue_SetIndexed does with no index, but for an array inline.
    if (JS_Kind(value) == VALUE_ARRAY) RValue_SetIndexed(slot, value, ARRAY_INDEX_NONE);
    else RValue_Assign(slot, value);
    slot->flags = flags;
    RValue_Free(value);
    return true;
}

// Where a -11 read last found a name in the global object's own list (the
// standard library is there, so a read of Math would search a long list
// and compare texts each time). The node still holds that name there while
// the list is the watched one and has lost no node since, and the names are
// of the same generation and layout (the name of an id is then the same);
// a slot of the name, when set, still comes first.
struct FoundGlobal {
    uint64_t generation = 0;
    uint64_t removals = 0;
    CVariableListNode* node = nullptr;
    bool newLayout = false;
};
std::vector<FoundGlobal> g_foundGlobals;

// The node remembered for variable `id`, or null.
inline CVariableListNode* FoundGlobalNode(int32_t id) {
    const uint64_t at = uint64_t(int64_t(id) - kVariableSlotBase);
    if (at >= g_foundGlobals.size()) return nullptr;
    const FoundGlobal& found = g_foundGlobals[at];
    if (!found.node || g_pGlobal->m_vars != CVariableList::Watched() ||
        found.removals != CVariableList::WatchedRemovals() || found.generation != Variable_NamesGeneration() ||
        found.newLayout != g_Header.newLayout)
        return nullptr;
    return found.node;
}

void RememberGlobalNode(int32_t id, CVariableListNode* node) {
    const uint64_t at = uint64_t(int64_t(id) - kVariableSlotBase);
    // One entry for each of the game's instance names at most: the name of
    // an id past them is not one of the tables'.
    if (!node || at >= uint64_t(g_pGlobal->m_numSlots) ||
        at >= uint64_t(Variable_ScopeNameCount(VARIABLE_SCOPE_INSTANCE)))
        return;
    if (at >= g_foundGlobals.size()) g_foundGlobals.resize(size_t(g_pGlobal->m_numSlots));
    CVariableList::Watch(g_pGlobal->m_vars);
    g_foundGlobals[at] = {Variable_NamesGeneration(), CVariableList::WatchedRemovals(), node, g_Header.newLayout};
}

// Slot s of the global object when set, as SetSlot finds it; a flat slot
// is only read (not noted as touched: nothing writes it through here).
inline const RValue* SetGlobalSlot(ZZObjectBase* o, int32_t s) {
    if (!o->m_slots || uint32_t(s) >= uint32_t(o->m_numSlots)) return SetSlot(o, s);
    SlotWatch_Access(o, s);
    const RValue* v = &o->FlatSlot(s);
    return JS_Kind(v) != VALUE_UNSET ? v : nullptr;
}

// The holder along the -11 chain, as HeldIn finds it from the global object.
const RValue* ScopeHolder(int32_t id) {
    ZZObjectBase* global = g_pGlobal;
    if (!global) return nullptr;
    if (CVariableListNode* n = FoundGlobalNode(id)) {
        const RValue* v = SetGlobalSlot(global, id - kVariableSlotBase);
        return v ? v : &n->value;
    }
    const HashedName name = VariableNameHashed(id);
    if (const RValue* v = HeldIn(global, id, &name)) {
        // A node of the global object's list (no set slot) is remembered.
        if (!SetSlot(global, id - kVariableSlotBase))
            RememberGlobalNode(id, global->m_vars->FindByName(name.text, name.hash));
        return v;
    }
    for (ZZObjectBase* o = global->m_pOuter; o; o = o->m_pOuter) {
        if (const RValue* v = HeldIn(o, id, &name)) return v;
    }
    return nullptr;
}

// The -11 read of variable `id` where no getter runs (the plain loop's):
// what ObjectRead answers; false, with nothing changed, for a getter, an
// unset value or a variable nothing along the chain holds.
bool ReadScope(int32_t id, RValue* out) {
    const RValue* v = ScopeHolder(id);
    // An array takes the handler's read, which notes its owner.
    if (!v || JS_Kind(v) == VALUE_UNSET || JS_Kind(v) == VALUE_ARRAY || IsAccessor(v)) return false;
    // What RValue_Assign copies, read and stored whole: the loop moves the
    // value on whole, and a whole read of one stored in parts waits for them.
    const uint32_t kind = JS_Kind(v);
    if (kind >= 15 || !((kPayloadKinds >> kind) & 1u)) {
        RValue copy = *v;
        copy.v64 = 0;
        RValue_Free(out);
        *out = copy;
        return true;
    }
    if (kind == VALUE_STRING && v->pRefString) ++v->pRefString->m_refCount;
    RValue_Free(out);
    VM_StoreBits(out, VM_LoadBits(v));
    return true;
}

bool ObjectRead(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* object, RValue* key, RValue* out) {
    switch (target) {
        case -9: {
            MadeWrapper made;
            ZZObjectBase* start = Target(f, target, id, index, object, &made);
            if (!start) return false;
            RValue found = JS_Unset();
            if (const RValue* v = NamedHolder(start, id)) RValue_Assign(&found, v);
            if (JS_IsAccessorRecord(&found)) {
                RValue accessor = found;
                found = JS_Undefined();
                JS_CallGetter(start, &found, &accessor);
            }
            if (JS_Kind(&found) == VALUE_UNSET) found = JS_Undefined();
            found.flags = 0;
            RValue_Free(out);
            *out = found;
            if (made) made->End(out);
            return true;
        }
        case -10: {
            MadeWrapper made;
            ZZObjectBase* o = Target(f, target, id, index, object, &made);
            if (!o) return false;
            RValue_Free(out);
            *out = JS_Unset();
            // An index key reads an Array's element (an accessor's through
            // its getter); any other key, the property its text names.
            if (JS_HasClass(o, "Array") && JS_ArrayGetElement(object, key, out)) {
                if (!JS_ElementForScript(o, out)) return false;
            } else {
                RValue name = JS_Unset();
                if (KeyName(key, &name, "Could not convert property name to a string") &&
                    !JS_IsInternalName(RValue_GetStringText(&name)))
                    JS_Get(o, out, RValue_GetStringText(&name));
                RValue_Free(&name);
                if (JS_Unwinding()) return false;
            }
            if (JS_Kind(out) == VALUE_UNSET) *out = JS_Undefined();
            out->flags = 0;
            if (made) made->End(out);
            return true;
        }
        case -13: {
            // An element defined as an accessor answers its getter's value.
            ZZObjectBase* arguments = nullptr;
            RValue* v = EnclosingArgument(f, id, &arguments);
            if (!v) return false;
            RValue_Assign(out, v);
            return JS_ElementForScript(arguments, out);
        }
        default: {
            HashedName hashed{};
            const HashedName* name = nullptr;
            if (target == -11) {
                hashed = VariableNameHashed(id);
                name = &hashed;
            }
            for (ZZObjectBase* o = ChainStart(f, target); o; o = o->m_pOuter) {
                RValue* v = HeldIn(o, id, name);
                if (!v) continue;
                if (JS_IsAccessorRecord(v)) {
                    // The getter's this is the holder: the level's locals among them.
                    if (o == f->locals) VM_KeepLocals(f);
                    RValue accessor = *v;
                    JS_CallGetter(o, out, &accessor);
                    return true;
                }
                return RValue_GetIndexed(out, v, index);
            }
            return false;
        }
    }
}

bool ObjectWrite(VMFrame* f, int32_t target, int32_t id, int32_t index, RValue* object, RValue* key, RValue* value) {
    switch (target) {
        case -9: {
            // Only objects take properties; a slot of the name is written in place.
            if (!JS_IsObject(object)) return true;
            ZZObjectBase* o = object->pObj;
            const char* name = VariableName(f, -9, id);
            if (JS_RefuseInternalName(name)) return true;
            if (RValue* slot = SetSlot(o, id - kVariableSlotBase)) {
                if (JS_IsAccessorRecord(slot)) {
                    RValue accessor = *slot;
                    JS_CallSetter(o, value, &accessor);
                } else if (slot->flags & JS_WRITABLE) {
                    const uint32_t flags = slot->flags;
                    RValue_SetIndexed(slot, value, index);
                    slot->flags = flags;
                }
                return true;
            }
            JS_Put(o, value, name, false);
            return true;
        }
        case -10: {
            if (!JS_IsObject(object)) return true;
            RValue name = JS_Unset();
            if (KeyName(key, &name, "could not convert array-style access key to a string") &&
                !JS_RefuseInternalName(RValue_GetStringText(&name)))
                JS_Put(object->pObj, value, RValue_GetStringText(&name), false);
            RValue_Free(&name);
            return true;
        }
        case -13: {
            ZZObjectBase* arguments = nullptr;
            RValue* v = EnclosingArgument(f, id, &arguments);
            if (!v) {
                VM_Error(f, "Unable to find any instance for argument scope '%d / %d'", id & 0xFF, (id >> 8) & 0xFF);
                return true;
            }
            // As [[Put]] has it: an accessor element takes the value through
            // its setter, a read-only one keeps its value, and an undefined
            // one (never given) is written while the object is extensible,
            // as a new property with every attribute; others keep theirs.
            if (JS_IsAccessorRecord(v)) {
                RValue accessor = *v;
                JS_CallSetter(arguments, value, &accessor);
                return true;
            }
            const uint32_t kind = JS_Kind(v);
            const bool absent = kind == VALUE_UNDEFINED || kind == VALUE_UNSET;
            if (absent ? !arguments->IsExtensible() : !(v->flags & JS_WRITABLE)) return true;
            const uint32_t attributes = absent ? JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE : v->flags;
            RValue_Assign(v, value);
            v->flags = attributes;
            return true;
        }
        default: {
            HashedName hashed{};
            const HashedName* name = nullptr;
            if (target == -11) {
                hashed = VariableNameHashed(id);
                name = &hashed;
                // The global object's internal properties are as closed as any object's.
                if (JS_RefuseInternalName(hashed.text)) return true;
            }
            ZZObjectBase* first = ChainStart(f, target);
            for (ZZObjectBase* o = first; o; o = o->m_pOuter) {
                RValue* v = HeldIn(o, id, name);
                if (!v) continue;
                if (JS_IsAccessorRecord(v)) {
                    if (o == f->locals) VM_KeepLocals(f);
                    RValue accessor = *v;
                    JS_CallSetter(o, value, &accessor);
                    return true;
                }
                const uint32_t flags = JS_Kind(v) == VALUE_UNSET ? 7 : v->flags;
                RValue_SetIndexed(v, value, index);
                v->flags = flags;
                return true;
            }
            if (target == -12 || !first) return false;
            RValue* slot = id - kVariableSlotBase < first->m_numSlots ? &first->GetSlotRef(id - kVariableSlotBase)
                                                                      : &first->FindOrAllocValue(name ? name->text : nullptr);
            RValue_SetIndexed(slot, value, index);
            slot->flags = 7;
            return true;
        }
    }
}

void ObjectDelete(VMFrame* f, int32_t target, int32_t id, RValue* object, RValue* key, RValue* out) {
    JS_SetBool(out, true);
    if (target == -9 || target == -10) {
        if (JS_Kind(object) == VALUE_UNSET) {
            JS_ThrowReferenceError("Cannot find variable to delete");
            return;
        }
        if (!JS_IsObject(object)) return;
        RValue name = JS_Unset();
        if (target == -9) {
            RValue_SetString(&name, VariableName(f, -9, id));
        } else if (!KeyName(key, &name, "could not convert array-style access key to a string")) {
            RValue_Free(&name);
            return;
        }
        // An internal name is absent to script code: nothing to delete.
        const char* text = RValue_GetStringText(&name);
        if (!JS_IsInternalName(text)) JS_Delete(object->pObj, out, text, false);
        RValue_Free(&name);
        return;
    }
    // -7, -11, -12: the first holder along the chain, unless it may not be deleted.
    HashedName hashed{};
    const HashedName* name = nullptr;
    if (target == -11) {
        hashed = VariableNameHashed(id);
        name = &hashed;
    }
    ZZObjectBase* start = target == -7 ? VM_Locals(f) : ChainStart(f, target);
    for (ZZObjectBase* o = start; o; o = target == -7 ? nullptr : o->m_pOuter) {
        RValue* v = HeldIn(o, id, name);
        if (!v) continue;
        if (!(v->flags & 2)) {
            JS_SetBool(out, false);
            return;
        }
        RValue_Free(v);
        *v = JS_Unset();
        return;
    }
}

// An object this value as it is, a plain value through its wrapper for the
// call (in *made). A pointer is no object: script code can make one of any
// address (ptr), which a callee would read as an object.
bool ThisObject(VMFrame* f, RValue* self, MadeWrapper* made, ZZObjectBase** out) {
    if (JS_Kind(self) == VALUE_OBJECT) {
        *out = self->pObj;
        return true;
    }
    if (JS_IsPrimitive(self)) {
        made->emplace(self);
        if ((*out = (*made)->object())) return true;
    }
    VM_Error(f, "could not convert rvalue of kind=%d to object", int(JS_Kind(self)));
    return false;
}

// The this of a script level just entered is its self (the caller's
// objectSelves is kept in the level's record).
void EnterThis(VMFrame* f, ZZObjectBase* thisObject) {
    f->self = JS_AsInstance(thisObject);
    if (!thisObject->m_isInstance) f->objectSelves = true;
}

// callv of a function value whose "[[Call_Script]]" is the code: the call
// level of the script, entered here and run by the loop.
uint8_t* CallScriptValue(CCode* code, RValue* callee, RValue* self, int argc, uint8_t* sp, VMFrame* f) {
    uint8_t* past = sp + 32 + 16 * argc;
    MadeWrapper made;
    ZZObjectBase* thisObject = nullptr;
    if (!code || !ThisObject(f, self, &made, &thisObject)) {
        if (!code) VM_Error(f, "call to non-existent script\n");
        RValue_Free(callee);
        RValue_Free(self);
        VM_FreeArguments(sp + 32, argc);
        return past;
    }
    const int32_t depth = f->depth;
    // Code that needs no call objects runs in a level of its own locals, as
    // a script called by index does.
    if (!made && JS_CodeNeedsNoCallObjects(code)) {
        RValue_Free(callee);
        RValue_Free(self);
        uint8_t* at = VM_CallScript(code, code->m_name, argc, sp + 32, f, nullptr, nullptr);
        if (f->depth > depth) EnterThis(f, thisObject);
        return at;
    }
    // As for calls from native code: the call's objects go at its level's
    // end unless something reached them.
    bool needsArguments = true;
    const int32_t given = JS_CallObjectsGiven(code, &needsArguments);
    const bool hidden = given >= kLocalsGivenOwn;
    ZZObjectBase* locals = JS_NewCallLocals(callee->pObj, code);
    RValue arguments = JS_Unset();
    // Making the arguments object may run a getter (the callee's length).
    const GCHeldObject heldLocals(&locals);
    const GCHeldValues heldArguments(&arguments);
    if (needsArguments) {
        ValueBlock<8> block(argc);
        RValue* args = block.data();
        if (argc > 0) std::memcpy(static_cast<void*>(args), sp + 32, 16 * size_t(argc));
        JS_CreateArgumentsObject(&arguments, callee->pObj, argc, args, false);
    }
    RValue_Free(callee);
    RValue_Free(self);
    uint8_t* at =
        VM_CallScript(code, code->m_name, argc, sp + 32, f, locals, JS_IsObject(&arguments) ? arguments.pObj : nullptr);
    if (f->depth > depth) {
        EnterThis(f, thisObject);
        if (hidden) f->localsGiven = given;
        // A wrapper made for the call goes with the level when its code
        // cannot reach it; else it stays for the collector.
        if (made && hidden && !JS_CodeReachesThis(code)) made->TieToLevel(locals);
        else if (made) JS_NoteThisHanded(thisObject);
    } else if (hidden) {
        JS_FreeCallLocals(locals, given);
    }
    return at;
}

// callv of a function value whose "[[Call_Cpp]]" is the routine, its
// arguments as aligned values at args (each released here).
inline __attribute__((always_inline)) uint8_t* CallNativeWith(void* routine, RValue* callee, RValue* self, int argc,
                                                               RValue* args, uint8_t* sp, VMFrame* f) {
    uint8_t* past = sp + 32 + 16 * argc;
    MadeWrapper made;
    ZZObjectBase* thisObject = JS_Kind(self) == VALUE_OBJECT ? self->pObj : nullptr;
    if (!thisObject && !ThisObject(f, self, &made, &thisObject)) {
        RValue_Free(callee);
        RValue_Free(self);
        for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
        return past;
    }
    RValue result = JS_Undefined();
    JS_NoteNativeThis(thisObject, routine);
    CInstance* instance = JS_AsInstance(thisObject);
    CInstance* other = f->other;
    // Natives of the script objects (Math.abs) take them as they are: the
    // one asked last is kept, so the common case is a compare.
    if (routine != g_FunctionTakesObjectsLast && (!thisObject->m_isInstance || f->objectSelves) &&
        Function_NeedsInstanceSlow(routine)) {
        if (!thisObject->m_isInstance) instance = nullptr;
        if (other && !JS_AsObject(other)->m_isInstance) other = nullptr;
    }
    reinterpret_cast<BuiltinFunction>(routine)(&result, instance, other, argc, args);
    if (made) made->End(&result);
    VM_CurrentFrame = f;
    RValue_Free(callee);
    RValue_Free(self);
    for (int i = 0; i < argc; ++i) RValue_Free(&args[i]);
    if (VM_Unwinding()) {
        RValue_Free(&result);
        return VM_Unwind(f, past);
    }
    // As for a builtin called by index: a deadline is checked at the return.
    if (VM_RunMustStop()) {
        RValue_Free(&result);
        VM_AbandonFrame(f);
        return past;
    }
    // In two halves read field by field: the routine stored the fields one
    // by one, and a whole read of them would wait for those stores.
    past -= 16;
    uint64_t bits = result.v64;
    uint64_t tag = uint64_t(result.flags) | uint64_t(result.kind) << 32;
    // Kept apart: the compiler would join them into the one whole read.
    asm("" : "+r"(bits), "+r"(tag));
    VM_Store(past, bits);
    VM_Store(past + 8, tag);
    return past;
}

// The same with the arguments copied to an aligned block first: the stack
// keeps only 4-byte alignment.
__attribute__((noinline)) uint8_t* CallNativeCopied(void* routine, RValue* callee, RValue* self, int argc, uint8_t* sp,
                                                    VMFrame* f) {
    ValueBlock<8> block(argc);
    RValue* args = block.data();
    std::memcpy(static_cast<void*>(args), sp + 32, 16 * size_t(argc));
    return CallNativeWith(routine, callee, self, argc, args, sp, f);
}

// callv of a function value whose "[[Call_Cpp]]" is the routine. The
// arguments are used where they lie when that is 8-byte aligned (a block
// made on every call costs a third of the call).
uint8_t* CallNativeValue(void* routine, RValue* callee, RValue* self, int argc, uint8_t* sp, VMFrame* f) {
    if (argc > 0 && (reinterpret_cast<uintptr_t>(sp) & 7)) return CallNativeCopied(routine, callee, self, argc, sp, f);
    return CallNativeWith(routine, callee, self, argc, reinterpret_cast<RValue*>(sp + 32), sp, f);
}

// callv of the native routine JS_PlainScriptCall found, the callee and
// this at sp.
uint8_t* CallNativeAt(void* routine, uint32_t word, uint8_t* sp, VMFrame* f) {
    RValue callee = VM_Load<RValue>(sp), self = VM_Load<RValue>(sp + 16);
    return CallNativeValue(routine, &callee, &self, int(word & 0xFFFF), sp, f);
}

uint8_t* CallValue(uint32_t word, uint8_t* sp, VMFrame* f) {
    const int argc = int(word & 0xFFFF);
    RValue callee = VM_Load<RValue>(sp), self = VM_Load<RValue>(sp + 16);
    ZZObjectBase* function = JS_IsObject(&callee) ? callee.pObj : nullptr;
    const RValue* script = function ? JS_FindOwnNode(function, kJS_CallScript) : nullptr;
    if (script && JS_Kind(script) == VALUE_PTR && script->ptr) {
        return CallScriptValue(static_cast<CCode*>(script->ptr), &callee, &self, argc, sp, f);
    }
    const RValue* native = function ? JS_FindOwnNodeIn(function->m_vars, kJS_CallCpp) : nullptr;
    if (native && JS_Kind(native) == VALUE_PTR && native->ptr) return CallNativeValue(native->ptr, &callee, &self, argc, sp, f);
    if (JS_Kind(&callee) == VALUE_UNSET) {
        JS_ThrowReferenceError("Invalid callv target");
    } else {
        JS_ThrowTypeError(function ? "Invalid callv target #1" : "Invalid callv target #2");
    }
    RValue_Free(&callee);
    RValue_Free(&self);
    VM_FreeArguments(sp + 32, argc);
    return VM_Unwind(f, sp + 32 + 16 * argc);
}

void ThrowError(int errorClass, const char* message) {
    if (errorClass == 0) JS_ThrowTypeError(message);
    else JS_ThrowReferenceError(message);
}

int ToPrimitive(RValue* out, RValue* object, int hint) { return F_JS_ToPrimitive(out, object, hint); }

// The in operator's lookup: an internal name is absent to script code.
void ScriptProperty(ZZObjectBase* object, RValue* result, const char* name) {
    if (!JS_IsInternalName(name)) JS_GetProperty(object, result, name);
}

bool InternalName(const char* name) { return JS_IsInternalName(name); }

void CallFunction(ZZObjectBase* self, RValue* result, RValue* function, int argc, RValue* args) {
    JS_CallFunctionValue(self, result, function, argc, args);
}

bool IsCallable(const RValue* value) { return JS_Kind(value) == VALUE_OBJECT && JS_IsCallable(value); }

}  // namespace

void JS_InstallHooks() {
    VMHooks& h = VM_Hooks();
    h.objectRead = ObjectRead;
    h.objectWrite = ObjectWrite;
    h.readNamed = ReadNamed;
    h.readScope = ReadScope;
    h.writeNamed = WriteNamed;
    h.namedNumber = NamedNumber;
    h.objectDelete = ObjectDelete;
    h.callValue = CallValue;
    h.plainScriptCall = JS_PlainScriptCall;
    h.callNative = CallNativeAt;
    h.freeGivenLocals = JS_FreeCallLocals;
    h.throwError = ThrowError;
    h.safePoint = [] { ObjectGC_Collect(nullptr); };
    ScriptObjectHooks& s = ScriptObject_Hooks();
    s.toPrimitive = ToPrimitive;
    s.getProperty = ScriptProperty;
    s.internalName = InternalName;
    s.isCallable = IsCallable;
    s.callFunction = CallFunction;
    s.refuseName = JS_RefuseInternalName;
    Instance_Hooks().addScriptAccessors = JS_AddInstanceAccessors;
    JS_Holders();
}
