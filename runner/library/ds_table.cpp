#include "runner/library/ds_table.h"

#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/core/value_convert.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_value.h"

int32_t DsTableBase::AllocIndex() {
    for (int32_t i = m_freeHint; i < m_used; ++i) {
        if (!m_slots[i]) {
            m_freeHint = i;
            return i;
        }
    }
    if (m_used >= m_capacity) {
        // As a list's Add grows: 16 slots while the table is small, then an eighth more.
        const int64_t grown = DS_GrownCapacity(m_used, m_capacity);
        if (grown > INT32_MAX) MemoryManager::OutOfMemory(static_cast<uint64_t>(grown) * sizeof(void*));
        const int32_t capacity = static_cast<int32_t>(grown);
        MemoryManager::ReallocPtr(m_slots, static_cast<size_t>(capacity) * sizeof(void*), __FILE__, __LINE__);
        m_capacity = capacity;
    }
    m_slots[m_used] = nullptr;
    m_freeHint = m_used;
    return m_used++;
}

void* DsTableBase::Take(int32_t index) {
    void* s = GetRaw(index);
    if (!s) return nullptr;
    m_slots[index] = nullptr;
    if (index < m_freeHint) m_freeHint = index;
    return s;
}

void DsTableBase::Reset() {
    QB_FREE(m_slots);
    m_slots = nullptr;
    m_capacity = m_used = m_freeHint = 0;
}

DsTable<CDS_Map>& DS_Maps() {
    static DsTable<CDS_Map> t;
    return t;
}
DsTable<CDS_List>& DS_Lists() {
    static DsTable<CDS_List> t;
    return t;
}
DsTable<CDS_Stack>& DS_Stacks() {
    static DsTable<CDS_Stack> t;
    return t;
}
DsTable<CDS_Queue>& DS_Queues() {
    static DsTable<CDS_Queue> t;
    return t;
}
DsTable<CDS_Priority>& DS_Priorities() {
    static DsTable<CDS_Priority> t;
    return t;
}
DsTable<CDS_Grid>& DS_Grids() {
    static DsTable<CDS_Grid> t;
    return t;
}

namespace {

// A structure taken out of its table for destruction, and how far the walk
// has come through its nested references.
struct DestroyFrame {
    CDS_Map* map = nullptr;  // one of map and list
    CDS_List* list = nullptr;
    const MapElement* next = nullptr;  // map: the next element to look at
    int32_t position = 0;              // list: the next position
};

// The structures being emptied, innermost last; a forgotten one reads null.
std::vector<const void*> g_busy;

// The walk in progress, innermost structure last.
std::vector<DestroyFrame> g_destroying;
bool g_walking = false;

// Takes the structure a marked value names (the map mark wins) out of its
// table, so a mark that leads back to it finds nothing; one that is gone or
// being cleared is left alone.
bool TakeNested(const RValue* value, DestroyFrame* frame) {
    const int32_t index = Real_TruncInt32(value->val);
    if (value->kind & kDsMarkMap) {
        CDS_Map* map = DS_Maps().Get(index);
        if (!map || DS_Busy::Is(map)) return false;
        *frame = DestroyFrame{static_cast<CDS_Map*>(DS_Maps().Take(index)), nullptr, map->FindFirst(), 0};
    } else {
        CDS_List* list = DS_Lists().Get(index);
        if (!list || DS_Busy::Is(list)) return false;
        *frame = DestroyFrame{nullptr, static_cast<CDS_List*>(DS_Lists().Take(index)), nullptr, 0};
    }
    return true;
}

// The frame's next nested reference in its own clearing order, or null.
const RValue* NextNested(DestroyFrame& f) {
    if (f.list) {
        while (f.position < f.list->Size()) {
            const RValue* v = f.list->GetValue(f.position++);
            if (DS_IsNestedReference(v)) return v;
        }
        return nullptr;
    }
    while (f.next) {
        const MapElement* e = f.next;
        f.next = f.map->Next(e);
        if (DS_IsNestedReference(&e->value)) return &e->value;
    }
    return nullptr;
}

}  // namespace

DS_Busy::DS_Busy(const void* structure) : m_at(g_busy.size()) { g_busy.push_back(structure); }

DS_Busy::~DS_Busy() { g_busy.resize(m_at); }

bool DS_Busy::Is(const void* structure) {
    for (const void* s : g_busy) {
        if (s == structure) return true;
    }
    return false;
}

void DS_Busy::Forget(const void* structure) {
    for (const void*& s : g_busy) {
        if (s == structure) s = nullptr;
    }
}

// Depth first, in each structure's clearing order, as destroying one inside
// the other would go, but on a work list: a chain of marks may be deeper
// than the native stack. A structure is deleted once everything it names is
// gone, so its own clearing finds nothing more to destroy.
void DS_DestroyNested(const RValue* value) {
    DestroyFrame first;
    if (!TakeNested(value, &first)) return;
    g_destroying.push_back(first);
    if (g_walking) return;  // the running walk reaches it
    g_walking = true;
    while (!g_destroying.empty()) {
        if (const RValue* v = NextNested(g_destroying.back())) {
            DestroyFrame child;
            if (TakeNested(v, &child)) g_destroying.push_back(child);
            continue;
        }
        const DestroyFrame done = g_destroying.back();
        g_destroying.pop_back();
        delete done.map;
        delete done.list;
    }
    g_walking = false;
}

template <typename T>
static void VisitTable(const DsTable<T>& table, DsValueVisitor visit, void* context) {
    for (int32_t i = 0; i < table.Used(); ++i) {
        if (const T* s = table.Get(i)) s->VisitValues(visit, context);
    }
}

void DS_MarkValues(DsValueVisitor visit, void* context) {
    VisitTable(DS_Maps(), visit, context);
    VisitTable(DS_Lists(), visit, context);
    VisitTable(DS_Stacks(), visit, context);
    VisitTable(DS_Queues(), visit, context);
    VisitTable(DS_Priorities(), visit, context);
    VisitTable(DS_Grids(), visit, context);
}

void DS_FreeAll() {
    DS_Maps().DestroyAll();
    DS_Lists().DestroyAll();
    DS_Stacks().DestroyAll();
    DS_Queues().DestroyAll();
    DS_Priorities().DestroyAll();
    DS_Grids().DestroyAll();
}

template <typename T>
static T* const* Walk(const DsTable<T>& table, int32_t* used) {
    if (used) *used = table.Used();
    return table.Slots();
}

CDS_Stack* const* DS_GetStacks(int32_t* used) { return Walk(DS_Stacks(), used); }
CDS_Queue* const* DS_GetQueues(int32_t* used) { return Walk(DS_Queues(), used); }
CDS_Priority* const* DS_GetPriorities(int32_t* used) { return Walk(DS_Priorities(), used); }
CDS_Grid* const* DS_GetGrids(int32_t* used) { return Walk(DS_Grids(), used); }
