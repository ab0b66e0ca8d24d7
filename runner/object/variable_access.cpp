// Reading and writing variables by id: on one object, on a target (all
// instances, an object's instances, one instance id), on the global object,
// and the global variables of a saved game.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/value.h"
#include "runner/core/value_serialise.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"

namespace {

// The number of global slots that a saved game holds; reading one back demands the same number.
int g_globalCount = 0;

// The cast is valid only when m_isInstance is set. For any other object the builtin getters and
// setters receive null.
CInstance* AsInstance(ZZObjectBase* object) {
    return (object && object->m_isInstance) ? static_cast<CInstance*>(object) : nullptr;
}

// Whether the name of a slot id (global or instance scope) is internal to
// the runtime, as `internal` answers: looked up once for each id while the
// name tables, their layout and the hook stay the same (every change of a
// table moves its generation), not by text on every access. Plain arrays,
// never destroyed: code run at exit may still ask.
constexpr uint8_t kNameUnknown = 0, kNamePlain = 1, kNameInternal = 2;
// Slots from 1048576 up are answered but not remembered, which bounds each scope's array to
// 1048576 bytes.
constexpr int64_t kMostVerdicts = 1 << 20;
struct NameVerdicts {
    uint8_t* at = nullptr;
    uint32_t size = 0;
};
NameVerdicts g_verdicts[2];  // global scope, instance scope
// These three values say under which names, layout and hook the bytes of both scopes were learned.
// A difference in any one makes all the bytes stale.
uint64_t g_verdictsGeneration = ~uint64_t(0);
bool g_verdictsLayout = false;
bool (*g_verdictsHook)(const char*) = nullptr;

// The slow path of InternalName: it asks the hook, then stores the answer if it can. When the slot
// is out of range or memory runs out, the answer is still right and is simply asked for again next
// time.
__attribute__((noinline)) bool LearnInternal(int32_t scope, int32_t id, bool (*internal)(const char*)) {
    const int64_t slot = int64_t(id) - kVariableSlotBase;
    const bool verdict = internal(Variable_GetName(nullptr, scope, id));
    if (slot < 0 || slot >= kMostVerdicts) return verdict;
    if (g_verdictsGeneration != Variable_NamesGeneration() || g_verdictsLayout != g_Header.newLayout ||
        g_verdictsHook != internal) {
        // Both scopes are wiped together because they share one key; wiping only the scope in use
        // would let stale bytes of the other pass as current.
        for (NameVerdicts& v : g_verdicts) {
            if (v.at) std::memset(v.at, kNameUnknown, v.size);
        }
        g_verdictsGeneration = Variable_NamesGeneration();
        g_verdictsLayout = g_Header.newLayout;
        g_verdictsHook = internal;
    }
    NameVerdicts& v = g_verdicts[scope == VARIABLE_SCOPE_GLOBAL ? 0 : 1];
    if (uint32_t(slot) >= v.size) {
        // Grown geometrically: ids met one after another cost few moves.
        uint32_t size = v.size ? v.size : 64;
        while (size <= uint32_t(slot)) size *= 2;
        // From an empty array, slot 100 doubles 64 once to 128. When the call fails, the old block
        // and its size stay in use, so neither field is changed before the null test.
        auto* grown = static_cast<uint8_t*>(std::realloc(v.at, size));
        if (!grown) return verdict;
        // The bytes realloc adds are indeterminate, so the new tail must be marked unknown before
        // any of it is read.
        std::memset(grown + v.size, kNameUnknown, size - v.size);
        v.at = grown;
        v.size = size;
    }
    v.at[slot] = verdict ? kNameInternal : kNamePlain;
    return verdict;
}

inline bool InternalName(int32_t scope, int32_t id, bool (*internal)(const char*)) {
    const NameVerdicts& v = g_verdicts[scope == VARIABLE_SCOPE_GLOBAL ? 0 : 1];
    // An id below kVariableSlotBase turns into a huge unsigned number, so the one comparison with
    // the size rejects ids that are too low, ids too high and an empty array.
    const uint64_t slot = uint64_t(int64_t(id) - kVariableSlotBase);
    if (slot < v.size && g_verdictsGeneration == Variable_NamesGeneration() && g_verdictsLayout == g_Header.newLayout &&
        g_verdictsHook == internal && v.at[slot] != kNameUnknown)
        return v.at[slot] == kNameInternal;
    return LearnInternal(scope, id, internal);
}

// A write by id from script code to a script object (self, other, the
// global object): its internal names are the runtime's own. The refusal
// (which throws) is asked only of a name that is internal.
bool Refused(int32_t scope, int32_t id) {
    bool (*refuse)(const char*) = ScriptObject_Hooks().refuseName;
    bool (*internal)(const char*) = ScriptObject_Hooks().internalName;
    if (!refuse || !ScriptObjects_Enabled()) return false;
    // Without an internalName hook the refusal is asked of every name; with one, the cached
    // verdict spares plain names the lookup by text.
    if (internal && !InternalName(scope, id, internal)) return false;
    const char* name = Variable_GetName(nullptr, scope, id);
    return name && refuse(name);
}

// A read by id from script code of a script object's variable whose name is
// internal to the runtime: absent to script code.
bool Hidden(int32_t scope, int32_t id) {
    bool (*internal)(const char*) = ScriptObject_Hooks().internalName;
    return internal && ScriptObjects_Enabled() && InternalName(scope, id, internal);
}

// What a read finds in a variable nothing has set.
bool ReadUnset(int32_t arrayIndex, RValue* result) {
    // Going through RValue_GetIndexed gives the same result and the same treatment of the index as
    // reading a slot that really is unset.
    RValue unset{};
    unset.kind = VALUE_UNSET;
    return RValue_GetIndexed(result, &unset, arrayIndex);
}

// An object with no slots but a variable list is read and written through the list; all others go
// through GetSlotRef, which is also the path that slot watching relies on.
bool UsesList(const ZZObjectBase* object) { return object->m_numSlots == 0 && object->m_vars; }

// Whether the instance's object is the given one or descends from it.
bool IsOfObject(const CInstance* inst, const CObject* object) {
    // The step limit ends the walk even if the parent links form a loop: with 3 objects at most 4
    // links are followed.
    int steps = Object_Count() + 1;
    for (const CObject* o = inst->object; o && steps-- > 0; o = o->m_parent) {
        if (o == object) return true;
    }
    return false;
}

// An instance id's instance unless missing or marked (a deactivated one is found).
CInstance* InstanceOfId(int32_t id) {
    CInstance* inst = Instance_Lookup(id);
    return (inst && !inst->marked) ? inst : nullptr;
}

CInstance* FirstActive() {
    if (!g_RoomActiveList) return nullptr;
    for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
        if (i->Usable()) return i;
    }
    return nullptr;
}

// Calls visit on every usable instance of the object's family list, then of
// the pending lists (matching the object or, with family, a descendant);
// stops early when visit answers false. Answers whether any was visited.
template <typename Visit>
bool EachOfObject(CObject* object, bool family, bool reactivated, Visit visit) {
    // The family flag narrows only the pending lists; the first loop goes through
    // m_familyInstances either way.
    bool any = false;
    for (auto* n = object->m_familyInstances.First(); n; n = n->next) {
        if (!n->item->Usable()) continue;
        any = true;
        // An early stop answers true, since the instance just visited counts.
        if (!visit(n->item)) return true;
    }
    const PendingInstances* lists[2] = {&Instance_PendingChanged(), reactivated ? &Instance_PendingReactivated() : nullptr};
    for (const PendingInstances* pending : lists) {
        if (!pending) continue;
        for (int k = 0; k < pending->count; ++k) {
            CInstance* inst = pending->items[k];
            if (!inst || !inst->Usable()) continue;
            if (family ? !IsOfObject(inst, object) : inst->object_index != object->m_index) continue;
            any = true;
            if (!visit(inst)) return true;
        }
    }
    return any;
}

CInstance* FirstOfObject(int32_t objectIndex, bool family) {
    CObject* object = Object_Data(objectIndex);
    if (!object) return nullptr;
    CInstance* found = nullptr;
    EachOfObject(object, family, true, [&](CInstance* inst) {
        found = inst;
        // Answering false stops the walk, so the first match in family list order wins, and the
        // pending lists are looked at only when that list has no usable instance.
        return false;
    });
    return found;
}

const char* ObjectName(int32_t objectIndex) {
    const CObject* object = Object_Data(objectIndex);
    return (object && object->GetName()) ? object->GetName() : "<undefined>";
}

RValue& Slot(ZZObjectBase* object, int32_t slot) { return object->GetSlotRef(slot); }

}  // namespace

// Ids below kBuiltinVariableIdLimit go to a getter, the rest to the object's list or slots. False
// for a builtin id can mean no record, no getter or a getter that failed.
bool Variable_GetValue(ZZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* result) {
    if (id < kBuiltinVariableIdLimit) {
        const BuiltinVariableRecord* r = Variable_BuiltIn_Record(id);
        return r && r->getter && r->getter(AsInstance(object), arrayIndex, result);
    }
    // Instances skip the test for internal names; it concerns other objects, whose hidden
    // variables read as unset instead of failing.
    if (!object->m_isInstance && Hidden(VARIABLE_SCOPE_INSTANCE, id)) return ReadUnset(arrayIndex, result);
    if (UsesList(object)) return object->m_vars->GetVar(id, arrayIndex, result);
    return RValue_GetIndexed(result, &Slot(object, id - kVariableSlotBase), arrayIndex);
}

bool Variable_SetValue(ZZObjectBase* object, int32_t id, int32_t arrayIndex, RValue* value) {
    if (id < kBuiltinVariableIdLimit) {
        const BuiltinVariableRecord* r = Variable_BuiltIn_Record(id);
        // A builtin variable that may not be set answers false, whereas a refused name below
        // answers true, as the write needs no further handling.
        if (!r || !r->canSet || !r->setter) return false;
        return r->setter(AsInstance(object), arrayIndex, value);
    }
    if (!object->m_isInstance && Refused(VARIABLE_SCOPE_INSTANCE, id)) return true;
    if (UsesList(object)) {
        object->m_vars->SetVar(id, arrayIndex, value);
        return true;
    }
    RValue_SetIndexed(&Slot(object, id - kVariableSlotBase), value, arrayIndex);
    return true;
}

bool Variable_GetOnInstanceId(int32_t instanceId, int32_t id, int32_t arrayIndex, RValue* result) {
    if (CInstance* inst = InstanceOfId(instanceId)) return Variable_GetValue(inst, id, arrayIndex, result);
    // Set on a miss but not cleared on success; Variable_GetValueOnTarget clears it before it
    // comes here.
    VariableTargetNotFound = 1;
    return false;
}

bool Variable_GetSlotOnInstanceId(int32_t instanceId, int32_t slot, int32_t arrayIndex, RValue* result) {
    CInstance* inst = InstanceOfId(instanceId);
    return inst && RValue_GetIndexed(result, &Slot(inst, slot), arrayIndex);
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, RValue* result) {
    if (CInstance* inst = FirstOfObject(objectIndex, true)) return Variable_GetValue(inst, id, arrayIndex, result);
    VariableTargetNotFound = 1;
    return false;
}

// Unlike the lookup by id, an instance on the pending lists counts here only if its object index
// is exactly this one, and a miss leaves VariableTargetNotFound alone.
bool Variable_GetSlotOnObject(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* result) {
    CInstance* inst = FirstOfObject(objectIndex, false);
    return inst && RValue_GetIndexed(result, &Slot(inst, slot), arrayIndex);
}

bool Variable_GetValueOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result) {
    // Cleared first, so that after a false answer the flag tells a missing target (1) from a
    // variable that could not be read (0).
    VariableTargetNotFound = 0;
    if (target == WITH_ALL) {
        if (CInstance* inst = FirstActive()) return Variable_GetValue(inst, id, arrayIndex, result);
        VariableTargetNotFound = 1;
        return false;
    }
    if (target < 0) {
        VariableTargetNotFound = 1;
        return false;
    }
    // Numbers from kFirstInstanceId up are instance ids; those from 0 to just below it are object
    // indices.
    if (target >= kFirstInstanceId) return Variable_GetOnInstanceId(target, id, arrayIndex, result);
    return Variable_GetOnObject(target, id, arrayIndex, result);
}

// The same choice of target as Variable_GetValueOnTarget, but it takes a slot number with no base
// to subtract, has no builtin variables or name checks, and reports a miss only by answering
// false.
bool Variable_GetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result) {
    if (target == WITH_ALL) {
        CInstance* inst = FirstActive();
        return inst && RValue_GetIndexed(result, &Slot(inst, slot), arrayIndex);
    }
    if (target < 0) return false;
    if (target >= kFirstInstanceId) return Variable_GetSlotOnInstanceId(target, slot, arrayIndex, result);
    return Variable_GetSlotOnObject(target, slot, arrayIndex, result);
}

// Writes to every matching instance and answers with the result of the last write, so an earlier
// failure may be masked by a later success. No match raises an error, except for a negative target
// other than WITH_ALL, which just answers false.
bool Variable_SetValueOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
    bool result = false;
    if (target == WITH_ALL) {
        bool any = false;
        if (g_RoomActiveList) {
            for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
                if (!i->Usable()) continue;
                any = true;
                result = Variable_SetValue(i, id, arrayIndex, value);
            }
        }
        if (!any) Error_Runtime("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target < 0) return false;
    if (target >= kFirstInstanceId) {
        CInstance* inst = InstanceOfId(target);
        if (!inst) {
            Error_Runtime("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return Variable_SetValue(inst, id, arrayIndex, value);
    }
    CObject* object = Object_Data(target);
    const bool any = object && EachOfObject(object, true, true, [&](CInstance* inst) {
        result = Variable_SetValue(inst, id, arrayIndex, value);
        // Answering true keeps the walk going, so that all matches are written and not just the
        // first.
        return true;
    });
    if (!any) Error_Runtime("Unable to find any instance for object index '%d' name '%s'", target, ObjectName(target));
    return result;
}

// Raises no error of its own when nothing matches: the answer is false only for a negative target
// other than WITH_ALL.
bool Variable_SetSlotOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value) {
    if (target == WITH_ALL) {
        if (g_RoomActiveList) {
            for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
                if (i->Usable()) RValue_SetIndexed(&Slot(i, slot), value, arrayIndex);
            }
        }
        return true;
    }
    if (target < 0) return false;
    if (target >= kFirstInstanceId) {
        if (CInstance* inst = InstanceOfId(target)) RValue_SetIndexed(&Slot(inst, slot), value, arrayIndex);
        return true;
    }
    if (CObject* object = Object_Data(target)) {
        // Both arguments are false: pending instances must have exactly this object index, and the
        // reactivated ones are left out, unlike in Variable_SetValueOnTarget.
        EachOfObject(object, false, false, [&](CInstance* inst) {
            RValue_SetIndexed(&Slot(inst, slot), value, arrayIndex);
            return true;
        });
    }
    return true;
}

// An object index or instance without a named object gives "<undefined>" from ObjectName, while a
// target with no instance behind it gives "<unknown_object>".
const char* Variable_TargetName(int32_t target) {
    constexpr const char* kUnknown = "<unknown_object>";
    if (target == WITH_ALL) {
        if (CInstance* inst = FirstActive()) return ObjectName(inst->object_index);
        VariableTargetNotFound = 1;
        return kUnknown;
    }
    if (target < 0) return kUnknown;
    if (target < kFirstInstanceId) return ObjectName(target);
    CInstance* inst = InstanceOfId(target);
    return inst ? ObjectName(inst->object_index) : kUnknown;
}

// Globals.

bool Variable_GlobalGet(int32_t id, int32_t arrayIndex, RValue* result) {
    ZZObjectBase* global = g_pGlobal;
    // A builtin variable's id names no global: read as unset.
    if (!global || id < kVariableSlotBase) return false;
    if (Hidden(VARIABLE_SCOPE_GLOBAL, id)) return ReadUnset(arrayIndex, result);
    bool found;
    if (UsesList(global)) {
        found = global->m_vars->GetVar(id, arrayIndex, result);
    } else {
        found = RValue_GetIndexed(result, &Slot(global, id - kVariableSlotBase), arrayIndex);
    }
    // A slot that reads as unset is looked for again by name: first in the global object's own
    // list, then among the builtin functions. An object without a list skips both steps.
    if (!global->m_vars || RValue_Kind(result) != VALUE_UNSET) return found;
    const char* name = Variable_GetName(nullptr, VARIABLE_SCOPE_GLOBAL, id);
    if (CVariableListNode* n = global->m_vars->FindByName(name)) {
        RValue_Assign(result, &n->value);
        return true;
    }
    int index = -1;
    if (Function_Find(name, &index)) {
        const BuiltinFunctionRecord* record = Function_Record(index);
        // A function's name read as a global gives a new object on each read, with the function
        // pointer stored under "[[Call_Cpp]]", or null when the index has no record.
        ZZObjectBase* callable = RValue_NewObject(result);
        callable->AddPtr("[[Call_Cpp]]", record ? reinterpret_cast<void*>(record->function) : nullptr, 0);
        return true;
    }
    return found;
}

// Tells whether reads and writes of this global can do without the hooks. With no internalName
// hook but a refuseName one the answer is false, because Refused would then ask about every name.
bool Variable_GlobalNamePlain(int32_t id) {
    if (!g_Header.scriptObjects) return true;
    const ScriptObjectHooks& hooks = ScriptObject_Hooks();
    if (!hooks.internalName) return !hooks.refuseName;
    return !InternalName(VARIABLE_SCOPE_GLOBAL, id, hooks.internalName);
}

void Variable_GlobalSet(int32_t id, int32_t arrayIndex, const RValue* value) {
    ZZObjectBase* global = g_pGlobal;
    if (!global || id < kVariableSlotBase || Refused(VARIABLE_SCOPE_GLOBAL, id)) return;
    if (UsesList(global)) {
        global->m_vars->SetVar(id, arrayIndex, value);
        return;
    }
    RValue& slot = Slot(global, id - kVariableSlotBase);
    // State and flags must be read before the write. A slot that already held a value gets its old
    // flags back, and one set for the first time gets 7.
    const bool wasUnset = RValue_Kind(&slot) == VALUE_UNSET;
    const uint32_t flags = slot.flags;
    RValue_SetIndexed(&slot, value, arrayIndex);
    slot.flags = wasUnset ? 7 : flags;
}

void Variable_SetGlobalCount(int count) { g_globalCount = count; }
int Variable_GlobalCount() { return g_globalCount; }

// The stream holds the global count, that many values, the flag count, then the flags.
// Variable_ReadGlobals and Variable_LoadGlobals read in this order, so a change here must be made
// in both.
void Variable_SaveGlobals(IValueStream* buffer) {
    buffer->WriteInt(g_globalCount);
    for (int i = 0; i < g_globalCount; ++i) {
        // Without a global object an undefined value is written for each slot, so the number of
        // values still agrees with the count.
        RValue* slot = g_pGlobal ? &Slot(g_pGlobal, i) : nullptr;
        RValue undefined{};
        RValue_SetUndefined(&undefined);
        RValue_Serialise(slot ? slot : &undefined, buffer);
    }
    const int flags = Variable_FlagCount();
    buffer->WriteInt(flags);
    for (int i = 0; i < flags; ++i) buffer->WriteInt(Variable_GetFlag(kVariableSlotBase + i));
}

// Frees the values gathered by Variable_ReadGlobals, including those from a read that failed
// halfway.
SavedGlobals::~SavedGlobals() {
    for (RValue& v : values) RValue_Free(&v);
}

// Reads into the holder only, so a failure leaves the running game's globals as they were;
// Variable_ApplyGlobals makes the change afterwards.
bool Variable_ReadGlobals(IValueStream* buffer, SavedGlobals* out) {
    int32_t count = 0;
    if (!buffer->ReadInt(count)) return false;
    if (count != g_globalCount) {
        Error_Runtime("Save game format has changed");
        return false;
    }
    // The count has been matched with g_globalCount by now, so a damaged stream cannot ask for an
    // arbitrary reserve.
    out->values.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        RValue v{};
        RValue_SetUndefined(&v);
        RValue_Deserialise(&v, buffer);
        // The holder takes over the value, which is why it is not freed here.
        out->values.push_back(v);
    }
    int32_t flags = 0;
    if (!buffer->ReadInt(flags) || flags < 0) return false;
    for (int32_t i = 0; i < flags; ++i) {
        int32_t flag = 0;
        if (!buffer->ReadInt(flag)) return false;
        out->flags.push_back(flag != 0 ? 1 : 0);
    }
    return true;
}

void Variable_ApplyGlobals(SavedGlobals* saved) {
    for (size_t i = 0; i < saved->values.size(); ++i) {
        if (g_pGlobal) RValue_Assign(&Slot(g_pGlobal, int(i)), &saved->values[i]);
    }
    // The table is sized before the flags are set, so each index written below lies within it.
    Variable_ResizeFlags(static_cast<int>(saved->flags.size()));
    for (size_t i = 0; i < saved->flags.size(); ++i) {
        Variable_SetFlag(kVariableSlotBase + static_cast<int32_t>(i), saved->flags[i]);
    }
}

// Reads straight into the live slots, without the holder that Variable_ReadGlobals fills. A count
// that differs is reported and leaves globals and flags untouched.
bool Variable_LoadGlobals(IValueStream* buffer) {
    int32_t count = 0;
    buffer->ReadInt(count);
    if (count != g_globalCount) {
        Error_Runtime("Save game format has changed");
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (g_pGlobal) {
            RValue_Deserialise(&Slot(g_pGlobal, i), buffer);
        } else {
            RValue scratch{};
            RValue_SetUndefined(&scratch);
            // The value is read and thrown away, because the stream must move past it to reach the
            // flags.
            RValue_Deserialise(&scratch, buffer);
            RValue_Free(&scratch);
        }
    }
    int32_t flags = 0;
    buffer->ReadInt(flags);
    // The flags are read before the table is sized: a damaged count cannot
    // allocate more than the stream holds.
    std::vector<uint8_t> read;
    for (int32_t i = 0; i < flags; ++i) {
        int32_t flag = 0;
        if (!buffer->ReadInt(flag)) break;
        read.push_back(flag != 0 ? 1 : 0);
    }
    // Sized by the flags actually read: if 10 are announced and the stream ends after 4, the table
    // gets 4.
    Variable_ResizeFlags(static_cast<int>(read.size()));
    for (size_t i = 0; i < read.size(); ++i) Variable_SetFlag(kVariableSlotBase + static_cast<int32_t>(i), read[i]);
    return true;
}

// The global object uses the global name table only while script objects are off; with them on,
// and for any other object or null, the name is looked up among the instance slots.
int Variable_FindSlot(ZZObjectBase* object, const char* name) {
    if (object && object == g_pGlobal && !ScriptObjects_Enabled()) return Variable_FindGlobalSlot(name);
    return Variable_FindInstanceSlot(name);
}
