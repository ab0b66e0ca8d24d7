// CDS_List: the growable array of values behind the ds_list builtins.
//
// Invariant: 0 <= count <= capacity; the list owns the values of positions
// 0 .. count - 1; slots from count up hold real 0 when never used or vacated
// by a delete, and undefined after a clear. A position's value may carry a
// nesting mark naming a list or map the list owns.
#pragma once

#include <cstdint>

#include "runner/core/value.h"

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    int32_t Capacity() const { return m_capacity; }
    // The slot of a position, null outside 0 .. count - 1.
    RValue* GetValue(int32_t pos) { return pos >= 0 && pos < m_count ? &m_values[pos] : nullptr; }
    // Any slot below the capacity, for walkers and tests of leftovers.
    const RValue* Slot(int32_t i) const { return &m_values[i]; }

    void Add(const RValue* value);
    void Insert(int32_t pos, const RValue* value);
    // old, when given, receives what the position held before.
    void Set(int32_t pos, const RValue* value, RValue* old);
    void Replace(int32_t pos, const RValue* value);
    void Delete(int32_t pos);
    // Destroys the nested structures that marked values name, then releases.
    void Clear();
    int32_t FindIndex(const RValue* value) const;
    void Sort(bool ascending);
    void Shuffle();
    void Copy(const CDS_List* source);
    // Calls visit on every value of positions 0 .. count - 1.
    void VisitValues(void (*visit)(const RValue*, void*), void* context) const;

    // The text form: a new memory-manager text of uppercase hex; and reading
    // one back, false (and the content unchanged) for a text that is not whole.
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy);

private:
    // False (nothing changed) when the memory budget refuses the growth.
    bool GrowTo(int64_t capacity);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
};

// Lets go of a list's old block of `capacity` slots, no longer the list's:
// the structures its first `count` marked values name are destroyed first,
// then every slot is released and the block freed.
void DS_ListReleaseBlock(RValue* values, int32_t count, int32_t capacity);
