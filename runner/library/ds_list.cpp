#include "runner/library/ds_list.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"

CDS_List::~CDS_List() {
    Clear();
    QB_FREE(m_values);
}

void CDS_List::GrowTo(int64_t capacity) {
    // Positions are 32-bit: a list that would need more slots cannot be had.
    if (capacity > INT32_MAX) MemoryManager::OutOfMemory(static_cast<uint64_t>(capacity) * sizeof(RValue));
    MemoryManager::ReallocPtr(m_values, static_cast<size_t>(capacity) * sizeof(RValue), __FILE__, __LINE__);
    m_capacity = static_cast<int32_t>(capacity);
}

void CDS_List::Add(const RValue* value) {
    if (m_count >= m_capacity) GrowTo(int64_t(m_count) + std::max(m_capacity / 8, 16));
    DS_CopyValue(&m_values[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t pos, const RValue* value) {
    if (pos < 0 || pos > m_count) return;
    if (m_count >= m_capacity) GrowTo(int64_t(m_count) + 16);
    // Moved as they are: the slot at count is a leftover that owns nothing
    // worth keeping once released.
    DS_ReleaseValue(&m_values[m_count]);
    std::move_backward(m_values + pos, m_values + m_count, m_values + m_count + 1);
    m_values[pos].kind = VALUE_UNDEFINED;
    m_values[pos].flags = 0;
    DS_CopyValue(&m_values[pos], value);
    ++m_count;
}

void CDS_List::Set(int32_t pos, const RValue* value, RValue* old) {
    if (pos < 0) return;
    const int64_t count = pos >= m_count ? int64_t(pos) + 1 : m_count;
    if (count >= m_capacity) GrowTo(count + 16);
    m_count = static_cast<int32_t>(count);
    if (old) DS_CopyValue(old, &m_values[pos]);
    DS_CopyValue(&m_values[pos], value);
}

void CDS_List::Replace(int32_t pos, const RValue* value) {
    if (pos < 0 || pos >= m_count) return;
    DS_CopyValue(&m_values[pos], value);
}

void CDS_List::Delete(int32_t pos) {
    if (pos < 0 || pos >= m_count) return;
    RValue_Free(&m_values[pos]);
    std::move(m_values + pos + 1, m_values + m_count, m_values + pos);
    RValue& last = m_values[m_count - 1];
    last.kind = VALUE_REAL;
    last.flags = 0;
    last.val = 0.0;
    --m_count;
}

void CDS_List::Clear() {
    const bool wasBusy = m_busy;
    m_busy = true;
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* v = &m_values[i];
        if (DS_IsNestedReference(v)) DS_DestroyNested(v);
        v->kind &= 0x0000FFFFu;
        DS_ReleaseValue(v);
    }
    m_count = 0;
    m_busy = wasBusy;
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    const double precision = DS_Precision();
    for (int32_t i = 0; i < m_count; ++i) {
        if (Value_Compare(&m_values[i], value, precision) == 0) return i;
    }
    return -1;
}

void CDS_List::Sort(bool ascending) {
    const double precision = DS_Precision();
    for (int32_t i = 1; i < m_count; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            const int32_t c = Value_Compare(&m_values[j - 1], &m_values[j], precision);
            if ((c > 0) != ascending) break;
            std::swap(m_values[j - 1], m_values[j]);
        }
    }
}

void CDS_List::Shuffle() {
    const int32_t n = m_count;
    for (int32_t round = 0; round < 8 * n; ++round) {
        const int32_t i = static_cast<int32_t>(Random_Int(n));
        const int32_t j = static_cast<int32_t>(Random_Int(n));
        if (i < 0 || i >= n) dbg_csol->Output("ind1=%d", i);
        if (j < 0 || j >= n) dbg_csol->Output("ind2=%d", j);
        if (i >= 0 && i < n && j >= 0 && j < n) std::swap(m_values[i], m_values[j]);
    }
}

void CDS_List::Copy(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Slots of this list beyond the source's capacity are released before
    // the block shrinks to it.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) RValue_Free(&m_values[i]);
    const int32_t oldCapacity = m_capacity;
    GrowTo(source->m_capacity);
    for (int32_t i = oldCapacity; i < m_capacity; ++i) m_values[i] = RValue{{0.0}, 0, VALUE_REAL};
    m_count = source->m_count;
    for (int32_t i = 0; i < m_capacity; ++i) DS_CopyValue(&m_values[i], &source->m_values[i]);
}

void CDS_List::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (int32_t i = 0; i < m_count; ++i) visit(&m_values[i], context);
}
