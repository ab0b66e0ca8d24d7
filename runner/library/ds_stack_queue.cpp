#include "runner/library/ds_stack_queue.h"

#include "runner/core/memory_manager.h"
#include "runner/library/ds_value.h"
#include "runner/library/ds_work.h"

// Writes release what they replace last, with the structure whole: a
// release that runs code may write to it.
static void ReleaseSlots(RValue* values, int32_t n) {
    for (int32_t i = 0; i < n; ++i) DS_ReleaseValue(&values[i]);
}

// Stack.

// A release may still write to a stack being deleted: what it wrote goes too.
CDS_Stack::~CDS_Stack() {
    do {
        Clear();
    } while (m_values);
}

void CDS_Stack::Push(const RValue* value) {
    if (m_capacity <= m_count) {
        // As a list's Add grows (the queue keeps its fixed step: its text
        // form writes its slots).
        const int64_t grown = DS_GrownCapacity(m_count, m_capacity);
        if (grown > INT32_MAX) MemoryManager::OutOfMemory(static_cast<uint64_t>(grown) * sizeof(RValue));
        m_capacity = static_cast<int32_t>(grown);
        MemoryManager::ReallocPtr(m_values, static_cast<size_t>(m_capacity) * sizeof(RValue), __FILE__, __LINE__);
    }
    // A popped value may still lie there.
    DS_Releases released;
    released.Write(&m_values[m_count], value);
    ++m_count;
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    return &m_values[--m_count];
}

RValue* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDS_Stack::Clear() {
    RValue* const values = m_values;
    const int32_t capacity = m_capacity;
    m_values = nullptr;
    m_count = 0;
    m_capacity = 0;
    // Popped values above the count are owned too.
    ReleaseSlots(values, capacity);
    QB_FREE(values);
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    const DS_CopiedBlock copy(m_values, m_capacity, source->m_values, source->m_capacity);
    if (copy.Made()) m_count = source->m_count;
}

void CDS_Stack::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (int32_t i = 0; i < m_count; ++i) visit(&m_values[i], context);
}

// Queue.

// The block leaves the queue before its values go; a release may still
// write to the queue being deleted, and what it wrote goes too.
CDS_Queue::~CDS_Queue() {
    while (m_values) {
        RValue* const values = m_values;
        const int32_t capacity = m_capacity;
        m_values = nullptr;
        m_end = m_head = m_capacity = 0;
        ReleaseSlots(values, capacity);
        QB_FREE(values);
    }
}

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_capacity <= m_end) {
        m_capacity = m_end + 16;
        MemoryManager::ReallocPtr(m_values, static_cast<size_t>(m_capacity) * sizeof(RValue), __FILE__, __LINE__);
    }
    DS_Releases released;
    released.Write(&m_values[m_end], value);
    ++m_end;
}

RValue* CDS_Queue::Dequeue(DS_Releases& released) {
    if (m_head == m_end) return nullptr;
    RValue* result = &m_values[m_head];
    ++m_head;
    if (m_head > 16 && m_head > m_end / 2) {
        const int32_t n = m_end - m_head;
        for (int32_t i = 0; i < n; ++i) released.Write(&m_values[i], &m_values[m_head + i]);
        m_end = n;
        m_head = 0;
    }
    return result;
}

void CDS_Queue::Clear() {
    // The block stays for the next growth, which then zero-fills only what
    // lies beyond its old size: the released slots read undefined.
    DS_Releases released;
    for (int32_t i = 0; i < m_capacity; ++i) released.Take(&m_values[i]);
    m_end = 0;
    m_head = 0;
    m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    const DS_CopiedBlock copy(m_values, m_capacity, source->m_values, source->m_capacity);
    if (!copy.Made()) return;
    m_end = source->m_end;
    m_head = source->m_head;
}

void CDS_Queue::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (int32_t i = 0; i < m_capacity; ++i) visit(&m_values[i], context);
}
