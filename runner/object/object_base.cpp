#include "runner/object/object_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "runner/core/array.h"
#include "runner/core/asan_poison.h"
#include "runner/core/asset_lookup.h"
#include "runner/core/block_pool.h"
#include "runner/core/cell_stack.h"
#include "runner/core/crc32.h"
#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/library/ds_table.h"
#include "runner/object/event_names.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/vm/safe_points.h"

ZZObjectBase* g_pGlobal = nullptr;

namespace {

// Value pool: 1 MiB blocks cut into 16-byte cells, threaded on a free list.
constexpr size_t kPoolBlockBytes = 0x100014;
constexpr int kPoolCells = 65535;

struct ValuePoolData {
    uint8_t* blocks = nullptr;  // each block's first word links to the previous block
    RValue* freeCells = nullptr;
    int32_t used = 0;
    int32_t free = 0;
};
ValuePoolData g_valuePool;

RValue* FirstCell(uint8_t* block) {
    return reinterpret_cast<RValue*>((reinterpret_cast<uintptr_t>(block) + 20) & ~uintptr_t{15});
}

RValue*& CellLink(RValue* cell) { return *reinterpret_cast<RValue**>(cell); }

void ValuePool_AddBlock() {
    uint8_t* block = static_cast<uint8_t*>(QB_ALLOC(kPoolBlockBytes, false));
    std::memset(block + sizeof(void*), 0x78, kPoolBlockBytes - sizeof(void*));
    *reinterpret_cast<uint8_t**>(block) = g_valuePool.blocks;
    g_valuePool.blocks = block;
    RValue* cell = FirstCell(block);
    for (int i = 0; i < kPoolCells; ++i, ++cell) {
        CellLink(cell) = g_valuePool.freeCells;
        g_valuePool.freeCells = cell;
        ++g_valuePool.free;
    }
    // Free cells are poisoned; a cell is opened as it is handed out.
    Asan::Poison(FirstCell(block), sizeof(RValue) * kPoolCells);
}

RValue* ValuePool_Take() {
    if (!g_valuePool.freeCells) ValuePool_AddBlock();
    RValue* cell = g_valuePool.freeCells;
    Asan::Unpoison(cell, sizeof(RValue));
    g_valuePool.freeCells = CellLink(cell);
    --g_valuePool.free;
    ++g_valuePool.used;
    return cell;
}

// Only cells the pool gave out go back to it.
void ValuePool_Give(RValue* cell) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(cell);
    for (uint8_t* b = g_valuePool.blocks; b; b = *reinterpret_cast<uint8_t**>(b)) {
        const uint8_t* first = reinterpret_cast<const uint8_t*>(FirstCell(b));
        if (at >= first && at < first + sizeof(RValue) * kPoolCells) {
            if (Asan::IsPoisoned(cell)) Asan::ReportDoubleFree(cell);
            CellLink(cell) = g_valuePool.freeCells;
            g_valuePool.freeCells = cell;
            Asan::Poison(cell, sizeof(RValue));
            ++g_valuePool.free;
            --g_valuePool.used;
            return;
        }
    }
}

void ReleaseToUndefined(RValue* v) {
    RValue_Free(v);
    v->kind = VALUE_UNDEFINED;
    v->flags = 0;
    v->v64 = 0;
}

// Slot maps of the first size, emptied, for the next object that needs one:
// objects made by the hundred thousand in a frame (a literal naming an
// instance variable) would otherwise take and give back two heap blocks
// each, and the heap's pages go back to the system and fault in again.
// Kept up to a bound; past it a map goes back to the heap.
constexpr int kFirstSlotMapCapacity = 8;
constexpr size_t kSpareSlotMapsKept = 1 << 15;
// Never destroyed: objects freed at exit give their maps here. A plain
// global, not a function's static: every literal object takes and gives one.
std::vector<SlotHashMap*>& g_spareSlotMaps = *new std::vector<SlotHashMap*>();
std::vector<SlotHashMap*>& SpareSlotMaps() { return g_spareSlotMaps; }

SlotHashMap* TakeSlotMap() {
    std::vector<SlotHashMap*>& spare = SpareSlotMaps();
    if (spare.empty()) return new SlotHashMap(kFirstSlotMapCapacity);
    SlotHashMap* map = spare.back();
    spare.pop_back();
    // The next object's map and entries, cold after a collection.
    if (!spare.empty()) {
        __builtin_prefetch(spare.back(), 1);
        if (spare.size() > 1) __builtin_prefetch(&spare[spare.size() - 2]->EntryAt(0), 1);
    }
    return map;
}

void FreeSlotMap(SlotHashMap*& map) {
    if (!map) return;
    map->TakeAll([](RValue* cell) {
        ReleaseToUndefined(cell);
        ValuePool_Give(cell);
    });
    // Under the stress switch it goes back to the heap, where the sanitizer
    // sees any later use of it.
    std::vector<SlotHashMap*>& spare = SpareSlotMaps();
    if (map->Capacity() == kFirstSlotMapCapacity && spare.size() < kSpareSlotMapsKept && !ObjectGC_Stress()) {
        spare.push_back(map);
    } else {
        delete map;
    }
    map = nullptr;
}

void MarkHeldValue(const RValue* value, void* context) {
    auto* collection = static_cast<std::pair<uint8_t*, int>*>(context);
    GC_MarkValue(value, collection->first, collection->second);
}

// Values held only by data structures keep their script objects alive.
void MarkDataStructureValues(uint8_t* marks, int count) {
    std::pair<uint8_t*, int> collection{marks, count};
    DS_MarkValues(MarkHeldValue, &collection);
}

// The running code's own roots (interpreter stacks, levels, the thrown value).
void MarkRunningCode(uint8_t* marks, int count);

ZZObjectBase* g_objectPool = nullptr;
// Locals objects given back, their first m_numSlots slots unset (see
// Object_GiveLocals).
ZZObjectBase* g_localsPool = nullptr;
uint32_t g_collection = 0;
std::vector<GCRootMarker> g_rootMarkers{MarkDataStructureValues, MarkRunningCode, GCHeldValues::MarkAll,
                                        GCHeldObject::MarkAll};
RValue g_outOfRangeSlot = {};

void SetSlotKinds(RValue* slots, int n, uint32_t kind) {
    for (int i = 0; i < n; ++i) slots[i].kind = kind;
}

// Flat slot arrays of instances, one pool per slot count (a game has one
// instance slot count; tests change it). A pool block holds the slots of 64
// instances, slot by slot: slot n of every one of them side by side in row
// n. A row is 64 values and one spare line, so that one instance's slots,
// a row apart, fall in every cache set rather than in a few (a row of a
// power-of-two size would put slots n and n + 4 in one set). Plain globals,
// never freed: arrays may outlive static destruction. Counts past the table
// take a plain array from the heap (stride 1), and since the table only
// fills, a count keeps one source for the whole run.
constexpr int kSlotPoolSizes = 8;
constexpr int kSlotRowInstances = 64;
constexpr size_t kSlotRowGap = 64;
BlockPool* g_slotPools[kSlotPoolSizes];
static_assert(sizeof(RValue) == 16, "a slot row is values of 16 bytes");

// Past the slots, more rows hold each cell's touched slots, a bit a slot:
// a row gives each cell 16 bytes, the bits of 128 slots. A destroy reads the
// slots whose bits are set, and no other slot's line.
constexpr int kTouchRowSlots = 128;
int TouchRows(int count) { return std::max(1, (count + kTouchRowSlots - 1) / kTouchRowSlots); }
// The two words of touch row r of a cell.
uint64_t* TouchWords(RValue* slots, int count, uint32_t stride, int r) {
    return reinterpret_cast<uint64_t*>(&slots[size_t(count + r) * stride]);
}
void SetTouchRows(RValue* slots, int count, uint32_t stride, uint64_t bits) {
    for (int r = 0; r < TouchRows(count); ++r) {
        uint64_t* words = TouchWords(slots, count, stride, r);
        words[0] = words[1] = bits;
    }
}

BlockPool* SlotPool(int count, bool make) {
    for (BlockPool*& p : g_slotPools) {
        if (p && p->Rows() == count + TouchRows(count)) return p;
        if (!p && make) {
            return p = new BlockPool(sizeof(RValue), kSlotRowInstances, 16, 0, count + TouchRows(count), kSlotRowGap);
        }
    }
    return nullptr;
}

// Pooled slots go back unset (see GiveInstanceSlots), so a reused cell needs
// no fill: *unset says so. A fresh cell or a heap array holds anything.
RValue* TakeInstanceSlots(int count, uint32_t* stride, bool* unset) {
    if (BlockPool* pool = SlotPool(count, true)) {
        *stride = uint32_t(pool->RowBytes() / sizeof(RValue));
        bool fresh = true;
        void* cell = pool->Take(&fresh);
        *unset = !fresh;
        return static_cast<RValue*>(cell);
    }
    *stride = 1;
    *unset = false;
    return static_cast<RValue*>(QB_ALLOC(sizeof(RValue) * size_t(count), false));
}

// Releases every slot and gives the array back. Pooled slots are left unset
// in the same pass: one touch of each slot's line at destroy and none at the
// next take, and a slot never written is only read.
void GiveInstanceSlots(RValue* slots, int count, uint32_t stride) {
    if (stride == 1) {
        for (int i = 0; i < count; ++i) ReleaseToUndefined(&slots[i]);
        QB_FREE(slots);
        return;
    }
    // Slots never touched still hold unset values: their lines stay unread.
    for (int r = 0; r < TouchRows(count); ++r) {
        uint64_t* words = TouchWords(slots, count, stride, r);
        for (int w = 0; w < 2; ++w) {
            for (uint64_t bits = words[w]; bits; bits &= bits - 1) {
                const int i = r * kTouchRowSlots + w * 64 + __builtin_ctzll(bits);
                if (i >= count) break;
                RValue& v = slots[size_t(i) * stride];
                if (v.kind == VALUE_UNSET && v.v64 == 0 && v.flags == 0) continue;
                RValue_Free(&v);
                v = RValue{{0}, 0, VALUE_UNSET};
            }
            words[w] = 0;
        }
    }
    SlotPool(count, false)->Give(slots);
}

}  // namespace

bool ScriptObjects_Enabled() { return g_Header.scriptObjects; }

int ValuePool_UsedCount() { return g_valuePool.used; }
int ValuePool_FreeCount() { return g_valuePool.free; }

int ObjectPool_Count() {
    int n = 0;
    for (ZZObjectBase* o = g_objectPool; o; o = o->m_pNextInPool) ++n;
    for (ZZObjectBase* o = g_localsPool; o; o = o->m_pNextInPool) ++n;
    return n;
}

ScriptObjectTableData& ScriptObjectTable() {
    static ScriptObjectTableData table = [] {
        ScriptObjectTableData t;
        t.capacity = 128;
        t.items = static_cast<ZZObjectBase**>(QB_ALLOC(sizeof(ZZObjectBase*) * 128, true));
        return t;
    }();
    return table;
}

int ScriptObjectTable_Add(ZZObjectBase* object) {
    ScriptObjectTableData& t = ScriptObjectTable();
    if (t.count >= t.capacity && t.capacity > 0) {
        const int32_t grown = t.capacity * 3 / 2;
        t.items = static_cast<ZZObjectBase**>(QB_REALLOC(t.items, sizeof(ZZObjectBase*) * grown));
        for (int32_t i = t.capacity; i < grown; ++i) t.items[i] = nullptr;
        t.capacity = grown;
    }
    if (t.capacity <= 0) {
        ++t.count;
        return -1;
    }
    int32_t at = t.hint < t.capacity ? t.hint : 0;
    for (int32_t tries = 0; tries < t.capacity; ++tries) {
        if (!t.items[at]) {
            t.items[at] = object;
            ++t.count;
            t.hint = at;
            return at;
        }
        if (++at >= t.capacity) at = 0;
    }
    return -1;
}

void ScriptObjectTable_Remove(ZZObjectBase* object) {
    ScriptObjectTableData& t = ScriptObjectTable();
    const int32_t at = object->m_tableIndex;
    if (at >= 0 && at < t.capacity && t.items[at] == object) {
        t.items[at] = nullptr;
        --t.count;
        t.hint = at;
    }
    object->m_tableIndex = -1;
}

ZZObjectBase::ZZObjectBase(int slotCount, uint32_t slotKind) : m_slotKind(slotKind) {
    if (ScriptObjects_Enabled()) m_vars = new CVariableList();
    m_numSlots = slotCount > 0 ? slotCount : 0;
    m_capacity = m_numSlots;
}

ZZObjectBase::~ZZObjectBase() {
    // A deleted object must not stay in the table: the next collection would follow it.
    Unregister();
    if (m_isInstance && m_slots) {
        FreeSlotMap(m_slotMap);
        GiveInstanceSlots(m_slots, m_numSlots, m_slotStride);
    } else {
        ReleaseSlots();
        QB_FREE(m_slots);
    }
    m_slots = nullptr;
    delete m_vars;
    m_vars = nullptr;
    m_numSlots = 0;
}

void ZZObjectBase::NoteTouched(int slot) {
    if (m_slotStride == 1) return;
    uint64_t* words = TouchWords(m_slots, m_numSlots, m_slotStride, slot / kTouchRowSlots);
    words[slot % kTouchRowSlots / 64] |= uint64_t(1) << (slot & 63);
}

void ZZObjectBase::NoteAllTouched() {
    if (!m_slots || m_slotStride == 1) return;
    SetTouchRows(m_slots, m_numSlots, m_slotStride, ~uint64_t(0));
}

void ZZObjectBase::ReleaseSlots() {
    FreeSlotMap(m_slotMap);
    if (!m_slots) return;
    // Locals objects come here at the end of every event: most of their
    // slots hold no reference and are only overwritten.
    RValue* const slots = m_slots;
    const size_t stride = m_slotStride, count = size_t(m_numSlots);
    for (size_t i = 0; i < count; ++i) {
        RValue& v = slots[i * stride];
        if (RValue_HoldsRef(&v)) RValue_Free(&v);
        v = RValue{{0}, 0, VALUE_UNDEFINED};
    }
}

void ZZObjectBase::Unregister() {
    if (m_tableIndex >= 0) ScriptObjectTable_Remove(this);
}

RValue& ZZObjectBase::SlotRefSlow(int slot) {
    if (static_cast<uint32_t>(slot) < static_cast<uint32_t>(m_numSlots)) {
        if (m_isInstance) {
            // Made whole at once, never grown, so that a slot never moves.
            bool unset = false;
            m_slots = TakeInstanceSlots(m_numSlots, &m_slotStride, &unset);
            if (!unset || m_slotKind != VALUE_UNSET) {
                for (int i = 0; i < m_numSlots; ++i) FlatSlot(i) = RValue{{0}, 0, m_slotKind};
                if (m_slotStride != 1) {
                    SetTouchRows(m_slots, m_numSlots, m_slotStride, m_slotKind == VALUE_UNSET ? 0 : ~uint64_t(0));
                }
            }
            return TouchFlatSlot(slot);
        }
    } else if (m_slots && !m_isInstance && (slot < 0 || this != g_pGlobal)) {
        return SlotOutOfRange(slot);
    }
    if (m_slotMap) {
        const int32_t at = m_slotMap->Find(slot);
        if (at >= 0) return **m_slotMap->ValueAt(at);
    }
    return AddSlot(slot);
}

RValue& ZZObjectBase::AddSlot(int slot) {
    if (!m_slotMap) m_slotMap = TakeSlotMap();
    RValue* cell = ValuePool_Take();
    cell->kind = m_slotKind;
    cell->flags = 0;
    cell->v64 = 0;
    m_slotMap->Insert(slot, cell);
    return *cell;
}

// Slot numbers come from the binding of compiled code; one outside the flat
// array is reported and answered with a scratch value instead of a stray write.
// The global object alone keeps slots past its array in its map: a name a
// script first gives a value by name at run time (variable_global_set).
RValue& ZZObjectBase::SlotOutOfRange(int slot) {
    Error_Runtime("Variable slot %d is outside the object's %d slots", slot, m_numSlots);
    ReleaseToUndefined(&g_outOfRangeSlot);
    return g_outOfRangeSlot;
}

void* ZZObjectBase::operator new(size_t bytes) { return CellNew<ZZObjectBase>(bytes); }

void ZZObjectBase::operator delete(void* cell, size_t bytes) { CellDelete<ZZObjectBase>(cell, bytes); }

namespace {

// Objects made since the last collection; past g_collectionDue the
// collector runs at the running code's next safe point, so that a long
// frame's garbage stays bounded (at most some 25 MB of objects at ~750 bytes
// each).
uint32_t g_madeSinceCollection = 0;
// Before the first collection the heap is as small as it will be.
uint32_t g_collectionDue = kObjectGC_CollectSoonest;

// QB_SCRIPT_GC_STRESS=1: a collection at every safe point, and freed objects
// kept poisoned for a while rather than handed out again (the tests' search
// for values the collector cannot see).
bool StressFromEnvironment() {
    const char* v = std::getenv("QB_SCRIPT_GC_STRESS");
    return v && *v && std::strcmp(v, "0") != 0;
}
bool g_stress = StressFromEnvironment();

inline void NoteMade() {
    if (++g_madeSinceCollection >= g_collectionDue || g_stress) {
        if (ScriptObjects_Enabled()) VM_RequestSafePoint();
    }
}

// Stress mode's freed objects, poisoned, oldest first.
constexpr size_t kQuarantined = 1 << 14;
std::deque<ZZObjectBase*> g_quarantine;

size_t SlotBytes(const ZZObjectBase* o) { return o->m_slots && o->m_slotStride == 1 ? sizeof(RValue) * size_t(o->m_capacity) : 0; }

// Puts a freed (pooled) object aside poisoned; the oldest goes back to the pool.
void Quarantine(ZZObjectBase* o) {
    if (g_quarantine.size() >= kQuarantined) {
        ZZObjectBase* back = g_quarantine.front();
        g_quarantine.pop_front();
        Asan::Unpoison(back, sizeof(ZZObjectBase));
        Asan::Unpoison(back->m_slots, SlotBytes(back));
        back->m_pNextInPool = g_objectPool;
        g_objectPool = back;
    }
    Asan::Poison(o->m_slots, SlotBytes(o));
    Asan::Poison(o, sizeof(ZZObjectBase));
    g_quarantine.push_back(o);
}

}  // namespace

void ObjectGC_SetStress(bool on) { g_stress = on; }
bool ObjectGC_Stress() { return g_stress; }
uint32_t ObjectGC_MadeSinceCollection() { return g_madeSinceCollection; }
uint32_t ObjectGC_CollectionDue() { return g_collectionDue; }

ZZObjectBase* ZZObjectBase::Alloc(int n, uint32_t kind, bool allocate) {
    NoteMade();
    ZZObjectBase* o = g_objectPool;
    if (o) {
        g_objectPool = o->m_pNextInPool;
        o->m_pNextInPool = nullptr;
        // After a collection the pool is cold: the next object's list and
        // the object after it are fetched now (the next one was last time).
        if (const ZZObjectBase* next = g_objectPool) {
            if (next->m_vars) __builtin_prefetch(next->m_vars, 1);
            if (const ZZObjectBase* after = next->m_pNextInPool) {
                __builtin_prefetch(after, 1);
                __builtin_prefetch(reinterpret_cast<const char*>(after) + sizeof(ZZObjectBase) - 1, 1);
            }
        }
        if (n > o->m_capacity) {
            o->m_capacity = n;
            // A flat array it already has must hold the n slots written below,
            // whether or not more were asked for.
            if (allocate || o->m_slots) o->m_slots = static_cast<RValue*>(QB_REALLOC(o->m_slots, sizeof(RValue) * n));
        }
        o->m_numSlots = n;
        o->m_slotKind = kind;
        if (kind != VALUE_UNDEFINED && o->m_slots) SetSlotKinds(o->m_slots, n, kind);
    } else {
        o = new ZZObjectBase(n, kind);
    }
    if (allocate && !o->m_slots && n > 0) {
        // The array holds the whole capacity, which a pooled object may have
        // raised without making one: a later reuse within the capacity writes
        // its slots without growing the array.
        const int size = std::max(n, o->m_capacity);
        o->m_slots = static_cast<RValue*>(QB_ALLOC(sizeof(RValue) * size_t(size), true));
        if (kind != VALUE_UNDEFINED) SetSlotKinds(o->m_slots, n, kind);
    }
    o->m_tableIndex = ScriptObjectTable_Add(o);
    return o;
}

ZZObjectBase* Object_NewWithSlots(int slotCount) {
    ZZObjectBase* o = ZZObjectBase::Alloc(slotCount, VALUE_UNSET, true);
    o->m_pOuter = nullptr;
    return o;
}

void ZZObjectBase::Free(ZZObjectBase* o) {
    o->Unregister();
    if (o->m_isInstance) {
        delete o;
        return;
    }
    o->ReleaseSlots();
    if (o->m_vars && o->m_vars->Count() > 0) o->m_vars->Reset();
    o->m_pOuter = nullptr;
    if (g_stress) {
        Quarantine(o);
        return;
    }
    o->m_pNextInPool = g_objectPool;
    g_objectPool = o;
}

void ZZObjectBase::FreePool() {
    for (ZZObjectBase** pool : {&g_objectPool, &g_localsPool}) {
        while (ZZObjectBase* o = *pool) {
            *pool = o->m_pNextInPool;
            delete o;
        }
    }
    for (SlotHashMap* map : SpareSlotMaps()) delete map;
    SpareSlotMaps().clear();
}

ZZObjectBase* Object_TakeLocals(int slotCount) {
    const int n = slotCount > 0 ? slotCount : 0;
    ZZObjectBase* o = g_localsPool;
    // Its slots up to its last count are unset already; a larger count takes
    // the general way.
    if (!o || n > o->m_numSlots) return Object_NewWithSlots(n);
    NoteMade();
    g_localsPool = o->m_pNextInPool;
    o->m_pNextInPool = nullptr;
    o->m_numSlots = n;
    o->m_slotKind = VALUE_UNSET;
    o->m_tableIndex = ScriptObjectTable_Add(o);
    return o;
}

namespace {

// A locals object of the usual make: plain flat slots and no instance.
bool PlainLocals(const ZZObjectBase* o) {
    return !o->m_isInstance && o->m_slotStride == 1 && (o->m_numSlots == 0 || o->m_slots);
}

}  // namespace

bool Object_ResetLocals(ZZObjectBase* o) {
    if (!PlainLocals(o)) return false;
    if (o->m_slotMap) FreeSlotMap(o->m_slotMap);
    // What Free and a later Alloc of unset slots would write, in one pass of
    // one 16-byte store a slot (the count read once: a release cannot change it).
    RValue* const slots = o->m_slots;
    const int count = o->m_numSlots;
    const RValue unset{{0}, 0, VALUE_UNSET};
    for (int i = 0; i < count; ++i) {
        if (RValue_HoldsRef(&slots[i])) RValue_Free(&slots[i]);
        std::memcpy(static_cast<void*>(&slots[i]), &unset, sizeof unset);
    }
    if (o->m_vars && o->m_vars->Count() > 0) o->m_vars->Reset();
    o->m_pOuter = nullptr;
    return true;
}

void Object_GiveLocals(ZZObjectBase* o) {
    if (!PlainLocals(o) || g_stress) {
        ZZObjectBase::Free(o);
        return;
    }
    if (o->m_tableIndex >= 0) ScriptObjectTable_Remove(o);
    Object_ResetLocals(o);
    o->m_pNextInPool = g_localsPool;
    g_localsPool = o;
}

RValue& ZZObjectBase::FindOrAllocValue(const char* name) {
    // A name with a slot below the slot count uses the slot; the rest live in the list.
    const int slot = this == g_pGlobal ? Variable_FindGlobalSlot(name) : Variable_FindInstanceSlot(name);
    if (slot >= 0 && slot < m_numSlots) return GetSlotRef(slot);
    if (!m_vars) m_vars = new CVariableList();
    if (CVariableListNode* n = m_vars->FindByName(name)) return n->value;
    CVariableListNode* n = CVariableList::NewNamedNode(name);
    m_vars->Link(n);
    return n->value;
}

bool ZZObjectBase::IsExtensible() const {
    // Only the object's own "[[Extensible]]" counts: builders link the
    // prototype before the rest of the internals, so a prototype closed to
    // new properties must not close the objects still being made from it.
    if (!m_vars) return true;
    constexpr const char* kName = "[[Extensible]]";
    const CVariableListNode* n = m_vars->FindByName(kName, CRC32_Constant(kName));
    if (!n) return true;
    double d;
    switch (RValue_Kind(&n->value)) {
        case VALUE_UNSET: return true;
        case VALUE_REAL:
        case VALUE_BOOL: d = n->value.val; break;
        case VALUE_INT32: d = n->value.v32; break;
        case VALUE_INT64: d = double(n->value.v64); break;
        default: return false;  // no number: none of the runtime's writes makes one
    }
    return d != 0.0;  // NaN counts as not 0
}

RValue* ZZObjectBase::PrepareProperty(const char* name, uint32_t propertyFlags) {
    if (!IsExtensible()) return nullptr;
    RValue* slot = &FindOrAllocValue(name);
    RValue_Free(slot);
    slot->flags = propertyFlags;
    slot->v64 = 0;
    return slot;
}

void ZZObjectBase::AddObject(const char* name, ZZObjectBase* object, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f)) {
        v->kind = VALUE_OBJECT;
        v->pObj = object;
    }
}
void ZZObjectBase::AddBool(const char* name, bool value, uint32_t f) { AddReal(name, value ? 1.0 : 0.0, f); }
void ZZObjectBase::AddInt(const char* name, int32_t value, uint32_t f) { AddReal(name, value, f); }
void ZZObjectBase::AddReal(const char* name, double value, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f)) {
        v->kind = VALUE_REAL;
        v->val = value;
    }
}
void ZZObjectBase::AddString(const char* name, const char* value, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f)) RValue_InitString(v, value);
}
void ZZObjectBase::AddPtr(const char* name, void* value, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f & ~RVALUE_FLAG_OWNS)) {
        v->kind = VALUE_PTR;
        v->ptr = value;
    }
}
void ZZObjectBase::AddNull(const char* name, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f)) {
        v->kind = VALUE_NULL;
        v->val = 0.0;
    }
}
void ZZObjectBase::AddRValue(const char* name, const RValue* value, uint32_t f) {
    if (RValue* v = PrepareProperty(name, f)) {
        v->kind = VALUE_UNDEFINED;
        RValue_Assign(v, value);
        v->flags = f;
    }
}

// The collector.

namespace {
GCHeldValues* g_heldValues = nullptr;
GCHeldObject* g_heldObjects = nullptr;
}  // namespace

GCHeldValues::GCHeldValues(const RValue* values, int count, size_t stride)
    : m_values(values), m_count(count), m_stride(stride), m_below(g_heldValues) {
    g_heldValues = this;
}
GCHeldValues::GCHeldValues(const RValue* const* values, const int* count)
    : m_grown(values), m_grownCount(count), m_below(g_heldValues) {
    g_heldValues = this;
}
// Guards end in the reverse order of their start (they live in nested routines).
GCHeldValues::~GCHeldValues() { g_heldValues = m_below; }
void GCHeldValues::MarkAll(uint8_t* marks, int count) {
    for (const GCHeldValues* h = g_heldValues; h; h = h->m_below) {
        const RValue* values = h->m_grown ? *h->m_grown : h->m_values;
        const int n = h->m_grown ? *h->m_grownCount : h->m_count;
        const auto* at = reinterpret_cast<const uint8_t*>(values);
        for (int i = 0; values && i < n; ++i) {
            GC_MarkValue(reinterpret_cast<const RValue*>(at + h->m_stride * size_t(i)), marks, count);
        }
    }
}

GCHeldObject::GCHeldObject(ZZObjectBase* const* object) : m_object(object), m_below(g_heldObjects) { g_heldObjects = this; }
GCHeldObject::~GCHeldObject() { g_heldObjects = m_below; }
void GCHeldObject::MarkAll(uint8_t* marks, int count) {
    for (const GCHeldObject* h = g_heldObjects; h; h = h->m_below) {
        if (*h->m_object) (*h->m_object)->Mark(marks, count);
    }
}

uint32_t ObjectGC_CollectionNumber() { return g_collection; }

void ObjectGC_AddRootMarker(GCRootMarker marker) {
    if (std::find(g_rootMarkers.begin(), g_rootMarkers.end(), marker) == g_rootMarkers.end()) g_rootMarkers.push_back(marker);
}

void Object_InstallHooks() {
    // Slots unset, no flat array: they are made on first use.
    ScriptObject_Hooks().newEmpty = [] { return ZZObjectBase::Alloc(Instance_SlotCount(), VALUE_UNSET, false); };
    // An index that names no object stays "<unknown>" in the report.
    ErrorReport_Hooks().objectName = [](int index) -> const char* {
        return Object_Exists(index) ? Object_Name(index) : nullptr;
    };
    ErrorReport_Hooks().eventName = Event_GetDisplayName;
    Asset_SetNameFinder(AssetKind::Object, Object_Find);
}
void ObjectGC_RemoveRootMarker(GCRootMarker marker) {
    std::erase(g_rootMarkers, marker);
}

namespace {

// Marking follows objects and arrays through a stack of pending work
// rather than by recursion, so that a chain of any depth (arrays nested a
// million deep, objects each holding the next) cannot exhaust the machine
// stack. Only what leads somewhere is pushed: an object, or an array tagged
// in its low bit.
//
// The heap it walks is mostly cold (the standard library's thousands of
// objects, between collections of a long frame's garbage), and an object's
// nodes are a linked chain: walked one object at a time, every node is a
// miss waiting on the one before. So an object goes through stages, each a
// few places long, fetching what the next stage reads: its record (fetched
// when pushed), then its list and slot map, then the chains of several
// objects walked a node each in turn, so that their misses overlap. What is
// marked does not depend on the order.
uintptr_t* g_pending = nullptr;
size_t g_pendingCount = 0;
size_t g_pendingCapacity = 0;
bool g_marking = false;

constexpr uintptr_t kArrayTag = 1;

[[gnu::noinline]] void GrowPending() {
    const size_t capacity = g_pendingCapacity ? g_pendingCapacity * 2 : 1024;
    // The manager ends the process with its message when memory runs out.
    g_pending = static_cast<uintptr_t*>(QB_REALLOC(g_pending, capacity * sizeof(uintptr_t)));
    g_pendingCapacity = capacity;
}

inline void PushWork(uintptr_t work) {
    if (g_pendingCount == g_pendingCapacity) GrowPending();
    g_pending[g_pendingCount++] = work;
}

inline void PushObject(ZZObjectBase* o) {
    __builtin_prefetch(o);
    PushWork(reinterpret_cast<uintptr_t>(o));
}

[[gnu::always_inline]] inline void PushPending(const RValue* v) {
    const uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) {
        if (v->pObj) PushObject(v->pObj);
    } else if (kind == VALUE_ARRAY && v->pRefArray) {
        PushWork(reinterpret_cast<uintptr_t>(v->pRefArray) | kArrayTag);
    }
}

// An object held only by an array element is still live. Each array is
// followed once per collection: cycles end and shared arrays cost one visit.
void VisitArray(RefCountedArray* a) {
    if (a->gcStamp == g_collection) return;
    a->gcStamp = g_collection;
    for (int r = 0; r < a->rowCount; ++r) {
        for (int c = 0; c < a->rows[r].length; ++c) PushPending(&a->rows[r].elements[c]);
    }
}

// A small first-in first-out queue of objects between two stages.
template <int N>
struct Stage {
    ZZObjectBase* items[N];
    int head = 0;
    int size = 0;
    bool Full() const { return size == N; }
    bool Empty() const { return size == 0; }
    void Put(ZZObjectBase* o) { items[(head + size++) % N] = o; }
    ZZObjectBase* Take() {
        ZZObjectBase* o = items[head];
        head = (head + 1) % N;
        --size;
        return o;
    }
};

// Stamps and marks the object (false when this collection has seen it),
// and puts its scope chain's next object (the enclosing call's locals,
// which a closure's code reads through a locals object) in the work.
inline bool Open(ZZObjectBase* o, uint8_t* marks, int count) {
    if (o->m_gcStamp >= g_collection) return false;
    o->m_gcStamp = g_collection;
    if (o->m_tableIndex >= 0 && o->m_tableIndex < count) marks[o->m_tableIndex] = 1;
    if (o->m_pOuter) PushObject(o->m_pOuter);
    if (o->m_slots) {
        for (int i = 0; i < o->m_numSlots; ++i) PushPending(&o->FlatSlot(i));
    }
    if (o->m_vars) __builtin_prefetch(o->m_vars);
    if (o->m_slotMap) __builtin_prefetch(o->m_slotMap);
    return true;
}

// Visits everything pending. A call made while a walk is under way (none
// is today) leaves its work to that walk.
void DrainPending(uint8_t* marks, int count) {
    if (g_marking) return;
    g_marking = true;
    constexpr int kChains = 16;
    Stage<8> fetched;  // records on their way: stamp and slots next
    Stage<8> opened;   // lists and slot maps on their way
    const CVariableListNode* chains[kChains];
    int walking = 0;
    // A list with a bucket array gives its buckets' chains one by one.
    const CVariableList* bucketed = nullptr;
    int bucket = 0;
    for (;;) {
        // A node of each chain under way.
        for (int i = 0; i < walking;) {
            const CVariableListNode* n = chains[i];
            PushPending(&n->key);
            PushPending(&n->value);
            if ((n = n->next) != nullptr) {
                __builtin_prefetch(n);
                chains[i++] = n;
            } else {
                chains[i] = chains[--walking];
            }
        }
        // (Room for the two chains an object may bring.)
        while (walking <= kChains - 2) {
            if (bucketed) {
                if (const CVariableListNode* first = bucketed->MadeBucket(bucket)) {
                    __builtin_prefetch(first);
                    chains[walking++] = first;
                }
                if (++bucket == CVariableList::kBuckets) bucketed = nullptr;
                continue;
            }
            if (opened.Empty()) break;
            const ZZObjectBase* o = opened.Take();
            if (o->m_slotMap) {
                int32_t position = 0;
                while (RValue** cell = o->m_slotMap->GetNext(&position, nullptr)) PushPending(*cell);
            }
            if (const CVariableList* vars = o->m_vars) {
                if (vars->HasBuckets()) {
                    bucketed = vars;
                    bucket = 0;
                } else {
                    for (const CVariableListNode* first : {vars->FewNodes(), vars->RunNodes()}) {
                        if (!first) continue;
                        __builtin_prefetch(first);
                        chains[walking++] = first;
                    }
                }
            }
        }
        while (!opened.Full() && !fetched.Empty()) {
            ZZObjectBase* o = fetched.Take();
            if (Open(o, marks, count) && (o->m_vars || o->m_slotMap)) opened.Put(o);
        }
        while (!fetched.Full() && g_pendingCount > 0) {
            const uintptr_t work = g_pending[--g_pendingCount];
            if (work & kArrayTag) {
                VisitArray(reinterpret_cast<RefCountedArray*>(work & ~kArrayTag));
            } else {
                fetched.Put(reinterpret_cast<ZZObjectBase*>(work));
            }
        }
        if (walking == 0 && !bucketed && opened.Empty() && fetched.Empty() && g_pendingCount == 0) break;
    }
    // A deep walk's stack is not kept between collections.
    if (g_pendingCapacity > 65536) {
        QB_FREE(g_pending);
        g_pending = nullptr;
        g_pendingCapacity = 0;
    }
    g_marking = false;
}

}  // namespace

void GC_MarkValue(const RValue* value, uint8_t* marks, int count) {
    const size_t before = g_pendingCount;
    PushPending(value);
    if (g_pendingCount != before) DrainPending(marks, count);
}

void ZZObjectBase::Mark(uint8_t* marks, int count) {
    PushObject(this);
    DrainPending(marks, count);
}

namespace {

struct RunningCodeMarks {
    uint8_t* marks;
    int count;
};

void MarkRunningCode(uint8_t* marks, int count) {
    RunningCodeMarks context{marks, count};
    VMRootVisitor visitor;
    visitor.context = &context;
    visitor.value = [](const RValue* v, void* c) {
        auto* m = static_cast<RunningCodeMarks*>(c);
        GC_MarkValue(v, m->marks, m->count);
    };
    visitor.instance = [](CInstance* i, void* c) {
        auto* m = static_cast<RunningCodeMarks*>(c);
        if (i) static_cast<ZZObjectBase*>(i)->Mark(m->marks, m->count);
    };
    visitor.object = [](ZZObjectBase* o, void* c) {
        auto* m = static_cast<RunningCodeMarks*>(c);
        o->Mark(m->marks, m->count);
    };
    VM_VisitRoots(visitor);
}

// A long frame's dead objects are cold when the sweep frees them, and each
// is a chain of records (the object, its list and nodes, its slot map): the
// records of objects further on are fetched while this one is freed, so
// that their misses overlap rather than follow one another.
void PrefetchSweep(const ScriptObjectTableData& t, const uint8_t* marks, int n, int i) {
    constexpr int kObjectAhead = 16;
    constexpr int kRecordsAhead = 8;
    constexpr int kNodesAhead = 4;
    if (const int j = i + kObjectAhead; j < n && marks[j] == 0 && t.items[j]) {
        __builtin_prefetch(t.items[j], 1);
        __builtin_prefetch(reinterpret_cast<const char*>(t.items[j]) + sizeof(ZZObjectBase) - 1, 1);
    }
    if (const int j = i + kRecordsAhead; j < n && marks[j] == 0 && t.items[j]) {
        const ZZObjectBase* o = t.items[j];
        if (o->m_vars) __builtin_prefetch(o->m_vars, 1);
        if (o->m_slotMap) __builtin_prefetch(o->m_slotMap, 1);
    }
    if (const int j = i + kNodesAhead; j < n && marks[j] == 0 && t.items[j]) {
        const ZZObjectBase* o = t.items[j];
        if (o->m_vars) o->m_vars->PrefetchNodes();
        if (o->m_slotMap && o->m_slotMap->Capacity() > 0) __builtin_prefetch(&o->m_slotMap->EntryAt(0), 1);
    }
}

}  // namespace

bool ObjectGC_Collect(ZZObjectBase* query) {
    if (!ScriptObjects_Enabled()) return false;
    if (!query) {
        g_madeSinceCollection = 0;
        VM_CancelSafePoint();
    }
    ++g_collection;
    ScriptObjectTableData& t = ScriptObjectTable();
    const int n = t.capacity;
    uint8_t* marks = static_cast<uint8_t*>(QB_ALLOC(n > 0 ? n : 1, true));
    if (g_pGlobal) g_pGlobal->Mark(marks, n);
    // The current room's lists, and every instance of the id table (made at
    // run time, perhaps in no room list yet). Rooms kept for a later visit and
    // the copies carried between rooms are in neither: the room switch adds
    // its own marker for them, as data structures add theirs.
    for (CInstanceList* list : {g_RoomActiveList, g_RoomDeactivatedList}) {
        if (!list) continue;
        for (CInstance* i = list->first; i; i = i->next) i->Mark(marks, n);
    }
    Instance_MarkAll(marks, n);
    for (GCRootMarker marker : g_rootMarkers) marker(marks, n);
    bool result = false;
    if (query) {
        result = query->m_tableIndex >= 0 && query->m_tableIndex < n && marks[query->m_tableIndex] == 0;
    } else {
        for (int i = 0; i < n && i < t.capacity; ++i) {
            PrefetchSweep(t, marks, n < t.capacity ? n : t.capacity, i);
            if (marks[i] != 0 || !t.items[i]) continue;
            // What Free's ScriptObjectTable_Remove does, here where the index is known.
            ZZObjectBase* o = t.items[i];
            if (o->m_tableIndex == i) {
                t.items[i] = nullptr;
                --t.count;
                t.hint = i;
                o->m_tableIndex = -1;
            }
            ZZObjectBase::Free(o);
        }
        const uint64_t live = uint64_t(t.count > 0 ? t.count : 0);
        const uint64_t small = std::clamp<uint64_t>(2 * live, kObjectGC_CollectSoonest, kObjectGC_CollectAfter);
        g_collectionDue = uint32_t(std::min<uint64_t>(std::max(small, kObjectGC_PaceFactor * live), UINT32_MAX));
    }
    QB_FREE(marks);
    if (g_stress) VM_RequestSafePoint();
    return result;
}
