// CDS_Priority: the priority queue behind the ds_priority builtins, a bag of
// (value, priority) pairs searched linearly.
//
// Invariant: entry i is (values[i], priorities[i]) for 0 <= i < count; both
// arrays have the same capacity >= count and grow together; every slot below
// the capacity owns what it holds.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // The value slot of the lowest (highest) priority entry, null when empty.
    RValue* FindMin();
    RValue* FindMax();
    RValue* FindPriority(const RValue* value);
    void ChangePriority(const RValue* value, const RValue* priority);
    void DeleteValue(const RValue* value);
    void DeleteMin(RValue* result);
    void DeleteMax(RValue* result);
    int32_t Size() const { return m_count; }
    // Element i in stored order and its priority (0 <= i < size).
    RValue* ValueAt(int32_t i) { return &m_values[i]; }
    const RValue* PriorityAt(int32_t i) const { return &m_priorities[i]; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_valueCapacity; }
    void Clear();
    void Copy(const CDS_Priority* source);
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back, false (and the content unchanged) for a text that is not whole.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    int32_t Extreme(int32_t sign) const;
    int32_t FirstMatch(const RValue* value) const;
    void DeleteExtreme(RValue* result, int32_t sign);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    RValue* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    RValue* m_priorities = nullptr;
};
