#include "runner/library/ds_table.h"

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
        MemoryManager::ReallocPtr(m_slots, static_cast<size_t>(m_used + 16) * sizeof(void*), __FILE__, __LINE__);
        m_capacity = m_used + 16;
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

void DS_DestroyNested(const RValue* value) {
    const int32_t index = Real_TruncInt32(value->val);
    // Taken out of its table before it is deleted, so a mark that leads back
    // to it finds nothing; one being cleared stays where it is.
    if (value->kind & kDsMarkMap) {
        CDS_Map* map = DS_Maps().Get(index);
        if (map && !map->Busy()) DS_Maps().Destroy(index);
    } else {
        CDS_List* list = DS_Lists().Get(index);
        if (list && !list->Busy()) DS_Lists().Destroy(index);
    }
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
