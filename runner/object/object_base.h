// ZZObjectBase: the base of instances and script objects, the process-wide
// table of live objects, the object and value pools, and the collector of
// script objects.
//
// Invariant: a script object keeps its slots either in its flat array (slots
// 0..slot count - 1, side by side) or in its slot map; an instance keeps
// slots below its slot count in its flat array (made whole at the first use
// of any of them, from the instance slot pool, one slot every stride
// values; a pooled array goes back with every slot unset, and while taken
// every slot its touched bit leaves clear is unset) and any others
// in its slot map. A script object's flat array,
// once made, holds at least its capacity, and the capacity at least its
// slot count. Map cells all
// come from the value pool, and no slot moves while its object lives. A registered object sits at exactly its table index in
// ScriptObjectTable, and an unregistered one has index -1. Pooled objects are
// unregistered and have no slot map. Value-pool cells are never given back to
// the system.
#pragma once

#include <cstdint>

#include "runner/core/hash_map.h"
#include "runner/core/value.h"
#include "runner/object/slot_watch.h"

class CVariableList;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    // The value slot of a variable slot number, made when missing.
    virtual RValue& InternalGetSlotRef(int slot) = 0;
};

class ZZObjectBase : public CInstanceBase {
public:
    ZZObjectBase(int slotCount, uint32_t slotKind);
    ~ZZObjectBase() override;
    // Objects are cut from blocks of many and freed ones kept for the next
    // (scripts make them by the hundred thousand in a frame): no heap block
    // each. A class made from this one (an instance) takes its own way.
    static void* operator new(size_t bytes);
    static void operator delete(void* cell, size_t bytes);
    ZZObjectBase(const ZZObjectBase&) = delete;
    ZZObjectBase& operator=(const ZZObjectBase&) = delete;

    RValue& InternalGetSlotRef(int slot) override { return GetSlotRef(slot); }

    // Every variable access of compiled code comes through here: kept inline.
    RValue& GetSlotRef(int slot) {
        SlotWatch_Access(this, slot);
        if (m_slots && static_cast<uint32_t>(slot) < static_cast<uint32_t>(m_numSlots)) return TouchFlatSlot(slot);
        return SlotRefSlow(slot);
    }
    // A flat slot handed out for reading or writing: one never written may
    // be written through it, so it is noted (see NoteTouched).
    RValue& TouchFlatSlot(int n) {
        RValue& v = FlatSlot(n);
        if (v.kind == VALUE_UNSET) NoteTouched(n);
        return v;
    }
    // Pooled instance slots keep, in rows past the last slot, one bit for
    // each slot that may have been written since the array was taken; the
    // destroy releases only those. Anything handed the whole array notes
    // every slot.
    void NoteTouched(int slot);
    void NoteAllTouched();
    // Slot n of the flat array (n below the slot count, the array made).
    RValue& FlatSlot(int n) { return m_slots[static_cast<size_t>(n) * m_slotStride]; }
    const RValue& FlatSlot(int n) const { return m_slots[static_cast<size_t>(n) * m_slotStride]; }

    RValue& FindOrAllocValue(const char* name);
    bool IsExtensible() const;

    // Property adders (script-object runtime): nothing while not extensible.
    void AddObject(const char* name, ZZObjectBase* object, uint32_t propertyFlags);
    void AddBool(const char* name, bool value, uint32_t propertyFlags);
    void AddInt(const char* name, int32_t value, uint32_t propertyFlags);
    void AddReal(const char* name, double value, uint32_t propertyFlags);
    void AddString(const char* name, const char* value, uint32_t propertyFlags);
    void AddPtr(const char* name, void* value, uint32_t propertyFlags);
    void AddNull(const char* name, uint32_t propertyFlags);
    void AddRValue(const char* name, const RValue* value, uint32_t propertyFlags);

    void Mark(uint8_t* marks, int count);

    static ZZObjectBase* Alloc(int slotCount, uint32_t slotKind, bool allocate);
    static void Free(ZZObjectBase* object);
    static void FreePool();

    // The rarely read fields first; the two that every variable access reads
    // last, so that in an instance they share a cache line with the fields
    // every event call reads.
    SlotHashMap* m_slotMap = nullptr;
    ZZObjectBase* m_pNextInPool = nullptr;
    ZZObjectBase* m_pOuter = nullptr;     // next object of the scope chain
    CVariableList* m_vars = nullptr;      // only while script objects are enabled
    int32_t m_capacity = 0;
    uint32_t m_gcStamp = 0;
    uint32_t m_printStamp = 0;
    int32_t m_tableIndex = -1;
    int32_t m_isInstance = 0;
    uint32_t m_slotKind;
    int32_t m_numSlots = 0;
    // Flat slot n is m_slots[n * m_slotStride]. Instances share pooled
    // blocks that hold each slot of many instances side by side, so a walk
    // whose events read one variable reads a dense row, not a line each.
    uint32_t m_slotStride = 1;
    RValue* m_slots = nullptr;           // flat slots, or null

protected:
    // Unregisters the object from ScriptObjectTable (when registered).
    void Unregister();
    void ReleaseSlots();

private:
    // A slot outside the flat array: an instance's first use of its slots
    // makes the array; the map holds the rest.
    RValue& SlotRefSlow(int slot);
    RValue& AddSlot(int slot);
    RValue& SlotOutOfRange(int slot);
    RValue* PrepareProperty(const char* name, uint32_t propertyFlags);
};

ZZObjectBase* Object_NewWithSlots(int slotCount);
// A level's locals object, as Object_NewWithSlots makes it, and its end.
// They come and go with every event run: given back, an object's slots are
// released straight to unset and it waits in a pool of its own, so that
// taking it again for as many slots or fewer writes only its count.
ZZObjectBase* Object_TakeLocals(int slotCount);
void Object_GiveLocals(ZZObjectBase* locals);
// What Object_GiveLocals does to a locals object's values, the object kept
// (and registered) for another run: false, with nothing done, for one it
// would not pool.
bool Object_ResetLocals(ZZObjectBase* locals);

// The table of every registered object.
struct ScriptObjectTableData {
    ZZObjectBase** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t hint = 0;
};
ScriptObjectTableData& ScriptObjectTable();
int ScriptObjectTable_Add(ZZObjectBase* object);
// Clears the object's place (count - 1, the hint moves there, index -1).
void ScriptObjectTable_Remove(ZZObjectBase* object);

// Value-pool statistics, for tests of reuse.
int ValuePool_UsedCount();
int ValuePool_FreeCount();
// Objects waiting in the object pool.
int ObjectPool_Count();

// The global object (variables of global scope), a root of every collection.
extern ZZObjectBase* g_pGlobal;

// Whether script objects are enabled (header window flag 0x8000).
bool ScriptObjects_Enabled();

// One collection. With an object: whether it is unreachable, nothing freed.
// With null: frees every unreachable object and returns false.
bool ObjectGC_Collect(ZZObjectBase* query);
void GC_MarkValue(const RValue* value, uint8_t* marks, int count);
uint32_t ObjectGC_CollectionNumber();
// Owners of further roots add a marker that every collection calls with its
// mark bytes; the marker calls GC_MarkValue on each value it holds (maps on
// keys and values) or Mark on each object. The data-structure tables
// register theirs here, the room switch one for kept rooms and carried
// copies, the layer manager one for its scratch instance. Adding a marker
// twice calls it once.
using GCRootMarker = void (*)(uint8_t* marks, int count);
// Past this many objects made since the last collection, the running code's
// next safe point collects (runner/vm/safe_points.h); below it only the
// update's collection runs. Before the first collection, and after one
// that left few objects alive, it comes sooner: past twice as many as that
// one left, but never before kObjectGC_CollectSoonest. A small heap is marked quickly, and garbage
// freed sooner is made again while still in the cache, on pages already there.
constexpr uint32_t kObjectGC_CollectAfter = 32768;
constexpr uint32_t kObjectGC_CollectSoonest = 8192;
// A large heap paces the collections by its size: the next comes no sooner
// than this many times as many objects made as the last one left alive, so
// that each collection's walk of the live heap is paid for by as many new
// objects, and a frame's collection work grows with what it makes, not with
// its square; a frame that keeps all it makes holds at most (1 + this)
// times its live objects.
constexpr uint32_t kObjectGC_PaceFactor = 1;
uint32_t ObjectGC_MadeSinceCollection();
// The count of objects made that the next collection waits for.
uint32_t ObjectGC_CollectionDue();
// The stress mode (QB_SCRIPT_GC_STRESS=1 in the environment at start): every
// safe point collects, and freed objects stay poisoned for a while before the
// pool hands them out again.
void ObjectGC_SetStress(bool on);
bool ObjectGC_Stress();
void ObjectGC_AddRootMarker(GCRootMarker marker);
void ObjectGC_RemoveRootMarker(GCRootMarker marker);

// Values a native routine holds in its own variables across a call into
// script code, where a collection may run: every collection keeps what they
// hold while the guard lives. Guards nest as the routines do.
class GCHeldValues {
public:
    // count values `stride` bytes apart (a member of each record of an array).
    GCHeldValues(const RValue* values, int count, size_t stride = sizeof(RValue));
    explicit GCHeldValues(const RValue* value) : GCHeldValues(value, 1) {}
    // A list that may grow while held (its data and size read at each collection).
    GCHeldValues(const RValue* const* values, const int* count);
    ~GCHeldValues();
    GCHeldValues(const GCHeldValues&) = delete;
    GCHeldValues& operator=(const GCHeldValues&) = delete;
    static void MarkAll(uint8_t* marks, int count);

private:
    const RValue* m_values = nullptr;
    int m_count = 0;
    size_t m_stride = sizeof(RValue);
    const RValue* const* m_grown = nullptr;
    const int* m_grownCount = nullptr;
    GCHeldValues* m_below;
};
// The same for objects held by pointer.
class GCHeldObject {
public:
    explicit GCHeldObject(ZZObjectBase* const* object);
    ~GCHeldObject();
    GCHeldObject(const GCHeldObject&) = delete;
    GCHeldObject& operator=(const GCHeldObject&) = delete;
    static void MarkAll(uint8_t* marks, int count);

private:
    ZZObjectBase* const* m_object;
    GCHeldObject* m_below;
};

// Fills the hooks lower layers have for the object layer: making a script
// object (RValue_NewObject), the object name in error reports and the
// object table of the asset-name search. Called once at start-up.
void Object_InstallHooks();
