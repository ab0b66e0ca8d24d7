#include "runner/object/interpreter_hooks.h"

#include <cstddef>
#include <type_traits>

#include "runner/core/array.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/script_table.h"
#include "runner/object/slot_watch.h"
#include "runner/object/variable_access.h"
#include "runner/vm/vm_hooks.h"

namespace {

bool GetValue(CInstance* self, int32_t id, int32_t index, RValue* out) { return Variable_GetValue(self, id, index, out); }
bool SetValue(CInstance* self, int32_t id, int32_t index, RValue* value) { return Variable_SetValue(self, id, index, value); }
void ClearNotFound() { VariableTargetNotFound = 0; }
bool NotFound() { return VariableTargetNotFound != 0; }
// A script object made self (a method's this, a with over its value) has no object index.
int32_t ObjectIndexOf(CInstance* instance) {
    const ZZObjectBase* object = instance;
    return object && object->m_isInstance ? instance->object_index : -1;
}

ZZObjectBase* NewLocals(int slots) { return Object_TakeLocals(slots); }
void FreeLocals(ZZObjectBase* locals) { Object_GiveLocals(locals); }
uint32_t ResetLocals(ZZObjectBase* locals) { return Object_ResetLocals(locals) ? uint32_t(locals->m_numSlots) : 0; }
RValue* SlotRef(ZZObjectBase* object, int32_t slot) { return &object->GetSlotRef(slot); }
// Only a plain array: an instance's slots lie one row apart.
RValue* SlotArray(ZZObjectBase* object, uint32_t* count) {
    const bool plain = object->m_slots && object->m_slotStride == 1;
    *count = plain ? uint32_t(object->m_numSlots) : 0;
    return plain ? object->m_slots : nullptr;
}
ZZObjectBase* GlobalObject() { return g_pGlobal; }
// Through its list when the locals keep their variables there, else its slot.
void DeclareLocal(ZZObjectBase* locals, int32_t id) {
    if (id <= kVariableSlotBase) return;
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    if (locals->m_numSlots == 0 && locals->m_vars) {
        locals->m_vars->SetVar(id, ARRAY_INDEX_NONE, &undefined);
    } else {
        RValue_SetUndefined(&locals->GetSlotRef(id - kVariableSlotBase));
    }
}

// A made flat slot, as GetSlotRef finds it; null for everything else (the
// array not made yet, a slot of the map, variables kept in a list).
RValue* FlatSlotOf(ZZObjectBase* object, int32_t slot) {
    if (!object || !object->m_slots || uint32_t(slot) >= uint32_t(object->m_numSlots)) return nullptr;
    SlotWatch_Access(object, slot);
    return &object->TouchFlatSlot(slot);
}
RValue* SelfSlot(CInstance* self, int32_t slot) { return FlatSlotOf(self, slot); }
// As a read or write through an instance id finds its instance (a marked one names none).
RValue* IdSlot(int32_t id, int32_t slot) {
    CInstance* instance = Instance_Lookup(id);
    return instance && !instance->marked ? FlatSlotOf(instance, slot) : nullptr;
}
RValue* GlobalSlot(int32_t slot) { return FlatSlotOf(g_pGlobal, slot); }
bool SlotsOf(ZZObjectBase* object, VMSlotView* out) {
    if (!object->m_slots) return false;
    // The view writes any slot straight.
    object->NoteAllTouched();
    *out = VMSlotView{object->m_slots, uint32_t(object->m_numSlots), object->m_slotStride};
    return true;
}
bool IdSlots(int32_t id, VMSlotView* out, const uint8_t** gone) {
    CInstance* instance = Instance_Lookup(id);
    if (!instance || instance->marked || !SlotsOf(instance, out)) return false;
    *gone = &instance->marked;
    return true;
}
bool SelfSlots(CInstance* self, VMSlotView* out) { return g_slotWatchLimit == 0 && SlotsOf(self, out); }
bool GlobalSlots(VMSlotView* out) { return g_slotWatchLimit == 0 && g_pGlobal && SlotsOf(g_pGlobal, out); }

// In collection order: the room's usable active instances for all, else the
// object's own and descendants' instances, then the pending ones not yet listed.
void Collect(int32_t target, std::vector<CInstance*>* out) {
    if (target == WITH_ALL) {
        if (!g_RoomActiveList) return;
        for (CInstance* i = g_RoomActiveList->first; i; i = i->next) {
            if (i->Usable()) out->push_back(i);
        }
        return;
    }
    CObject* object = Object_Data(target);
    if (!object) return;
    WithList_Clear();
    WithList_AddObjectList(object);
    WithList_AddPendingChanged(object);
    WithList_AddPendingReactivated(object);
    const int n = WithList_Count();
    if (n == 0) return;
    // The drain stores each instance's predecessor; rebuild the order from it.
    std::vector<CInstance*> before(size_t(n) + 1, nullptr);
    CInstance* last = nullptr;
    WithList_Drain(before.data(), &last);
    out->resize(size_t(n));
    for (int i = 0; i + 1 < n; ++i) (*out)[size_t(i)] = before[size_t(i) + 1];
    (*out)[size_t(n) - 1] = last;
}

CInstance* FindInstance(int32_t id) {
    CInstance* instance = Instance_Lookup(id);
    return instance && instance->Usable() ? instance : nullptr;
}

CCode* ScriptCode(int32_t index) {
    CScript* script = Script_Data(index);
    return script ? script->GetCode() : nullptr;
}

bool ScriptExists(int32_t index) { return Script_Exists(index); }
const char* ScriptName(int32_t index) { return Script_Name(index); }

}  // namespace

void Object_InstallInterpreterHooks() {
    VMHooks& h = VM_Hooks();
    h.getValue = GetValue;
    h.setValue = SetValue;
    h.getOnTarget = Variable_GetValueOnTarget;
    h.setOnTarget = Variable_SetValueOnTarget;
    h.globalGet = Variable_GlobalGet;
    h.globalSet = Variable_GlobalSet;
    h.clearNotFound = ClearNotFound;
    h.notFound = NotFound;
    h.objectIndexOf = ObjectIndexOf;
    h.objectName = Object_Name;
    h.targetName = Variable_TargetName;
    h.newLocals = NewLocals;
    h.freeLocals = FreeLocals;
    h.resetLocals = ResetLocals;
    h.slotRef = SlotRef;
    h.slotArray = SlotArray;
    h.globalObject = GlobalObject;
    h.declareLocal = DeclareLocal;
    h.selfSlot = SelfSlot;
    h.idSlot = IdSlot;
    h.globalSlot = GlobalSlot;
    h.idSlots = IdSlots;
    h.idGeneration = Instance_IdGeneration();
    h.selfSlots = SelfSlots;
    h.globalSlots = GlobalSlots;
    h.globalNamePlain = Variable_GlobalNamePlain;
    // The interpreter reads the flag through the instance pointer it holds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    h.instanceFlagOffset = int32_t(offsetof(CInstance, m_isInstance));
    static_assert(std::is_same_v<decltype(ZZObjectBase::m_slots), RValue*> &&
                  std::is_same_v<decltype(ZZObjectBase::m_numSlots), int32_t> &&
                  std::is_same_v<decltype(ZZObjectBase::m_slotStride), uint32_t>);
    h.slotsOffset = int32_t(offsetof(ZZObjectBase, m_slots));
    h.numSlotsOffset = int32_t(offsetof(ZZObjectBase, m_numSlots));
    h.slotStrideOffset = int32_t(offsetof(ZZObjectBase, m_slotStride));
#pragma GCC diagnostic pop
    h.collect = Collect;
    h.findInstance = FindInstance;
    h.scriptCode = ScriptCode;
    h.scriptExists = ScriptExists;
    h.scriptName = ScriptName;
}
