#include "runner/library/ds_priority.h"

#include "runner/core/memory_manager.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_value.h"
#include "runner/vm/work_poll.h"

// A release may still write to a queue being deleted: what it wrote goes too.
CDS_Priority::~CDS_Priority() {
    do {
        Clear();
    } while (m_values || m_priorities);
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_valueCapacity <= m_count) {
        // As a list's Add grows: by a fixed step the two arrays, growing in
        // turn, were copied whole at every 16th add.
        const int64_t grown = DS_GrownCapacity(m_count, m_valueCapacity);
        if (grown > INT32_MAX) MemoryManager::OutOfMemory(static_cast<uint64_t>(grown) * sizeof(RValue));
        const int32_t capacity = static_cast<int32_t>(grown);
        const size_t bytes = static_cast<size_t>(capacity) * sizeof(RValue);
        MemoryManager::ReallocPtr(m_values, bytes, __FILE__, __LINE__);
        MemoryManager::ReallocPtr(m_priorities, bytes, __FILE__, __LINE__);
        m_valueCapacity = m_priorityCapacity = capacity;
    }
    DS_Releases released;
    released.Write(&m_values[m_count], value);
    released.Write(&m_priorities[m_count], priority);
    ++m_count;
}

// The first entry of lowest (sign -1) or highest (sign 1) priority; -1 when
// empty, or when the scan stops at a watch's deadline (nothing is changed then).
int32_t CDS_Priority::Extreme(int32_t sign) const {
    if (m_count == 0) return -1;
    const double precision = DS_Precision();
    int32_t best = 0;
    VM_WorkPoll poll;
    for (int32_t i = 1; i < m_count; ++i) {
        if (poll.Stop()) return -1;
        if (Value_Compare(&m_priorities[i], &m_priorities[best], precision) * sign > 0) best = i;
    }
    return best;
}

int32_t CDS_Priority::FirstMatch(const RValue* value) const {
    const double precision = DS_Precision();
    VM_WorkPoll poll;
    for (int32_t i = 0; i < m_count && !poll.Stop(); ++i) {
        if (Value_Compare(&m_values[i], value, precision) == 0) return i;
    }
    return -1;
}

RValue* CDS_Priority::FindMin() {
    const int32_t i = Extreme(-1);
    return i < 0 ? nullptr : &m_values[i];
}

RValue* CDS_Priority::FindMax() {
    const int32_t i = Extreme(1);
    return i < 0 ? nullptr : &m_values[i];
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
    const int32_t i = FirstMatch(value);
    return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = FirstMatch(value);
    DS_Releases released;
    if (i >= 0) released.Write(&m_priorities[i], priority);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = FirstMatch(value);
    if (i < 0) return;
    DS_Releases released;
    // The last entry keeps its own copies.
    released.Write(&m_values[i], &m_values[m_count - 1]);
    released.Write(&m_priorities[i], &m_priorities[m_count - 1]);
    --m_count;
}

void CDS_Priority::DeleteExtreme(RValue* result, int32_t sign) {
    RValue_SetReal(result, 0.0);
    const int32_t i = Extreme(sign);
    if (i < 0) return;
    DS_Releases released;
    released.Write(result, &m_values[i]);
    released.Take(&m_values[i]);
    released.Take(&m_priorities[i]);
    const int32_t last = m_count - 1;
    m_values[i] = m_values[last];
    m_priorities[i] = m_priorities[last];
    // Moved out: the last slots no longer own anything.
    m_values[last] = RValue{{0.0}, 0, VALUE_REAL};
    m_priorities[last] = RValue{{0.0}, 0, VALUE_REAL};
    --m_count;
}

void CDS_Priority::DeleteMin(RValue* result) { DeleteExtreme(result, -1); }
void CDS_Priority::DeleteMax(RValue* result) { DeleteExtreme(result, 1); }

// Writes release what they replace last, with the queue whole: a release
// that runs code may write to it.
void CDS_Priority::Clear() {
    RValue* const values = m_values;
    RValue* const priorities = m_priorities;
    const int32_t valueCapacity = m_valueCapacity, priorityCapacity = m_priorityCapacity;
    m_values = m_priorities = nullptr;
    m_valueCapacity = m_priorityCapacity = 0;
    m_count = 0;
    for (int32_t i = 0; i < valueCapacity; ++i) RValue_Free(&values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i) RValue_Free(&priorities[i]);
    QB_FREE(values);
    QB_FREE(priorities);
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Made aside: a copy stopped part way leaves the queue as it was.
    VM_WorkPoll poll;
    RValue* values = nullptr;
    RValue* priorities = nullptr;
    if (!DS_CopyBlock(source->m_values, source->m_valueCapacity, poll, &values)) return;
    if (!DS_CopyBlock(source->m_priorities, source->m_priorityCapacity, poll, &priorities)) {
        DS_ReleaseBlock(values, source->m_valueCapacity);
        return;
    }
    RValue* const oldValues = m_values;
    RValue* const oldPriorities = m_priorities;
    const int32_t valueCapacity = m_valueCapacity, priorityCapacity = m_priorityCapacity;
    m_values = values;
    m_priorities = priorities;
    m_count = source->m_count;
    m_valueCapacity = source->m_valueCapacity;
    m_priorityCapacity = source->m_priorityCapacity;
    DS_ReleaseBlock(oldValues, valueCapacity);
    DS_ReleaseBlock(oldPriorities, priorityCapacity);
}

void CDS_Priority::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (int32_t i = 0; i < m_valueCapacity; ++i) visit(&m_values[i], context);
    for (int32_t i = 0; i < m_priorityCapacity; ++i) visit(&m_priorities[i], context);
}
