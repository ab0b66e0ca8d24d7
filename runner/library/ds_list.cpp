#include "runner/library/ds_list.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_budget.h"
#include "runner/core/memory_manager.h"
#include "runner/core/random.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/library/ds_work.h"
#include "runner/vm/work_poll.h"

// A release may still write to a list being deleted: what it wrote goes too.
CDS_List::~CDS_List() {
    DS_Busy::Forget(this);
    do {
        Clear();
    } while (m_count > 0);
    QB_FREE(m_values);
}

bool CDS_List::GrowTo(int64_t capacity) {
    if (capacity > m_capacity && !MemoryBudget::AllowItems(uint64_t(capacity - m_capacity), sizeof(RValue))) {
        return false;
    }
    // Positions are 32-bit: a list that would need more slots cannot be had.
    if (capacity > INT32_MAX) MemoryManager::OutOfMemory(static_cast<uint64_t>(capacity) * sizeof(RValue));
    MemoryManager::ReallocPtr(m_values, static_cast<size_t>(capacity) * sizeof(RValue), __FILE__, __LINE__);
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

// Writes release what they replace last, with the list whole: a release
// that runs code may write to this list.
void CDS_List::Add(const RValue* value) {
    DS_Releases released;
    if (m_count >= m_capacity && !GrowTo(DS_GrownCapacity(m_count, m_capacity))) return;
    released.Write(&m_values[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t pos, const RValue* value) {
    if (pos < 0 || pos > m_count) return;
    DS_Releases released;
    // As Add grows: a fixed step made n inserts cost n / 16 growths.
    if (m_count >= m_capacity && !GrowTo(DS_GrownCapacity(m_count, m_capacity))) return;
    // Moved as they are: the slot at count is a leftover that owns nothing
    // worth keeping once released.
    released.Take(&m_values[m_count]);
    std::move_backward(m_values + pos, m_values + m_count, m_values + m_count + 1);
    m_values[pos].kind = VALUE_UNDEFINED;
    m_values[pos].flags = 0;
    DS_CopyValue(&m_values[pos], value);
    ++m_count;
}

void CDS_List::Set(int32_t pos, const RValue* value, RValue* old) {
    if (pos < 0) return;
    DS_Releases released;
    const int64_t count = pos >= m_count ? int64_t(pos) + 1 : m_count;
    // As Add grows (a far position from an empty list still gets 16 more).
    if (count >= m_capacity && !GrowTo(DS_GrownCapacity(count, m_capacity))) return;
    m_count = static_cast<int32_t>(count);
    if (old) released.Write(old, &m_values[pos]);
    released.Write(&m_values[pos], value);
}

void CDS_List::Replace(int32_t pos, const RValue* value) {
    if (pos < 0 || pos >= m_count) return;
    DS_Releases released;
    released.Write(&m_values[pos], value);
}

void CDS_List::Delete(int32_t pos) {
    if (pos < 0 || pos >= m_count) return;
    DS_Releases released;
    released.Take(&m_values[pos]);
    std::move(m_values + pos + 1, m_values + m_count, m_values + pos);
    RValue& last = m_values[m_count - 1];
    last.kind = VALUE_REAL;
    last.flags = 0;
    last.val = 0.0;
    --m_count;
}

// The values leave the list before any structure they name is destroyed or
// any of them goes: either may run code that writes to this list or
// destroys it, which then finds it empty and touches nothing of it after.
void CDS_List::Clear() {
    const DS_Busy busy(this);
    std::vector<RValue> nested;
    DS_Releases released;
    for (int32_t i = 0; i < m_count; ++i) {
        if (DS_IsNestedReference(&m_values[i])) nested.push_back(m_values[i]);
        m_values[i].kind &= 0x0000FFFFu;
        released.Take(&m_values[i]);
    }
    m_count = 0;
    for (const RValue& v : nested) DS_DestroyNested(&v);
}

void DS_ListReleaseBlock(RValue* values, int32_t count, int32_t capacity) {
    for (int32_t i = 0; i < count; ++i) {
        if (DS_IsNestedReference(&values[i])) DS_DestroyNested(&values[i]);
    }
    DS_ReleaseBlock(values, capacity);
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    const double precision = DS_Precision();
    VM_WorkPoll poll;
    for (int32_t i = 0; i < m_count && !poll.Stop(); ++i) {
        if (Value_Compare(&m_values[i], value, precision) == 0) return i;
    }
    return -1;
}

namespace {

// A value's place in a sort: reals (and bools) before texts, then by value,
// then by position, so equal values keep their order.
struct SortKey {
    int32_t group;
    double real;
    const char* text;
    int32_t position;
};

bool KeyLess(const SortKey& a, const SortKey& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.group == 0) {
        if (a.real != b.real) return a.real < b.real;
    } else if (const int c = std::strcmp(a.text, b.text); c != 0) {
        return c < 0;  // strcmp orders unsigned bytes, as Value_Compare does
    }
    return a.position < b.position;
}

// A sort that must stop part way: thrown from inside the comparison, past
// the standard sort, which leaves only the sort's own copy unordered.
struct SortStopped {};

// Keys for values whose comparisons form a consistent order, where a stable
// merge sort gives exactly what the insertion sort would. False for anything
// else: other kinds, bools beside texts (each compares greater than the
// other), NaNs and infinities, and reals closer than the precision without
// being equal (that equality does not chain). Throws SortStopped.
bool SortKeys(const RValue* values, int32_t n, double precision, std::vector<SortKey>& keys, VM_WorkPoll& poll) {
    keys.resize(static_cast<size_t>(n));
    bool bools = false, texts = false;
    for (int32_t i = 0; i < n; ++i) {
        if (poll.Stop()) throw SortStopped();
        const RValue* v = &values[i];
        const uint32_t kind = RValue_Kind(v);
        if (kind == VALUE_REAL || kind == VALUE_BOOL) {
            if (!std::isfinite(v->val)) return false;
            bools |= kind == VALUE_BOOL;
            keys[i] = {0, v->val, nullptr, i};
        } else if (kind == VALUE_STRING && v->pRefString) {
            texts = true;
            keys[i] = {1, 0.0, v->pRefString->m_thing ? v->pRefString->m_thing : "", i};
        } else {
            return false;
        }
    }
    if (bools && texts) return false;
    std::stable_sort(keys.begin(), keys.end(), [&poll](const SortKey& a, const SortKey& b) {
        if (poll.Stop()) throw SortStopped();
        return KeyLess(a, b);
    });
    for (int32_t i = 1; i < n; ++i) {
        const SortKey& a = keys[i - 1];
        const SortKey& b = keys[i];
        if (a.group == 0 && b.group == 0 && a.real != b.real && std::fabs(b.real - a.real) <= precision) return false;
    }
    return true;
}

// The order of the positions after a sort, worked out aside; false when the
// work must stop. Lists of reals or of texts take a merge sort; what it
// cannot order the same way takes the insertion sort itself.
bool SortedOrder(const RValue* values, int32_t n, bool ascending, std::vector<int32_t>& order) {
    const double precision = DS_Precision();
    VM_WorkPoll poll;
    std::vector<SortKey> keys;
    order.resize(static_cast<size_t>(n));
    try {
        if (SortKeys(values, n, precision, keys, poll)) {
            if (!ascending) std::reverse(keys.begin(), keys.end());
            for (int32_t i = 0; i < n; ++i) order[i] = keys[i].position;
            return true;
        }
    } catch (const SortStopped&) {
        return false;
    }
    std::iota(order.begin(), order.end(), 0);
    for (int32_t i = 1; i < n; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            if (poll.Stop()) return false;
            const int32_t c = Value_Compare(&values[order[j - 1]], &values[order[j]], precision);
            if ((c > 0) != ascending) break;
            std::swap(order[j - 1], order[j]);
        }
    }
    return true;
}

}  // namespace

// Ascending keeps equal values in their order; descending puts them in the
// reverse of it. The values move only once the order is whole: a sort
// stopped part way leaves the list as it was.
void CDS_List::Sort(bool ascending) {
    if (m_count < 2) return;
    std::vector<int32_t> order;
    if (!MemoryBudget::AllowItems(uint64_t(m_count), sizeof(SortKey) + sizeof(RValue)) ||
        !SortedOrder(m_values, m_count, ascending, order)) {
        return;
    }
    std::vector<RValue> sorted(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) sorted[i] = m_values[order[i]];
    std::copy(sorted.begin(), sorted.end(), m_values);
}

void CDS_List::Shuffle() {
    const int32_t n = m_count;
    DS_ShuffleSlots(m_values, n, 8 * int64_t(n), [n](RValue* values) {
        const int32_t i = static_cast<int32_t>(Random_Int(n));
        const int32_t j = static_cast<int32_t>(Random_Int(n));
        if (i < 0 || i >= n) dbg_csol->Output("ind1=%d", i);
        if (j < 0 || j >= n) dbg_csol->Output("ind2=%d", j);
        if (i >= 0 && i < n && j >= 0 && j < n) std::swap(values[i], values[j]);
    });
}

void CDS_List::Copy(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    const DS_CopiedBlock copy(m_values, m_capacity, source->m_values, source->m_capacity);
    if (copy.Made()) m_count = source->m_count;
}

void CDS_List::VisitValues(void (*visit)(const RValue*, void*), void* context) const {
    for (int32_t i = 0; i < m_count; ++i) visit(&m_values[i], context);
}
