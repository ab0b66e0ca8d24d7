// A table of owned objects by slot, the shape of every table of the audio
// system (sounds, voices, emitters, streams, buffer sounds, play queues).
//
// Invariant: every slot holds one object owned by the table or is empty
// (null); the count is the number of slots; no slot below m_firstFree is
// empty, so TakeSlot never rescans the full slots. Dropping a slot, by
// shrinking or emptying the table or by Free, deletes its object; growing
// only appends empty slots.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
class AudioTable {
public:
    AudioTable() = default;
    ~AudioTable() { Clear(); }
    AudioTable(const AudioTable&) = delete;
    AudioTable& operator=(const AudioTable&) = delete;

    int Count() const { return static_cast<int>(m_slots.size()); }
    // The object in slot i; null for an empty slot or one outside the table.
    T* Get(int i) const { return i >= 0 && i < Count() ? m_slots[size_t(i)] : nullptr; }

    // Appends empty slots up to count, or deletes the objects of the dropped slots.
    void Resize(int count) {
        if (count < 0) count = 0;
        for (int i = count; i < Count(); ++i) delete m_slots[size_t(i)];
        m_slots.resize(size_t(count), nullptr);
        if (m_firstFree > count) m_firstFree = count;
    }
    void Clear() { Resize(0); }

    // Puts the object in slot i (inside the table), deleting what was there.
    void Set(int i, T* object) {
        delete m_slots[size_t(i)];
        m_slots[size_t(i)] = object;
        if (!object && i < m_firstFree) m_firstFree = i;
    }
    // Deletes the object of slot i and leaves the slot empty.
    void Free(int i) {
        if (i >= 0 && i < Count()) Set(i, nullptr);
    }
    // The lowest empty slot, else the first of step new empty slots.
    int TakeSlot(int step) {
        for (int i = m_firstFree; i < Count(); ++i) {
            if (!m_slots[size_t(i)]) return m_firstFree = i;
        }
        const int first = Count();
        Resize(first + (step > 0 ? step : 1));
        return m_firstFree = first;
    }
    // A new slot at the end holding the object; its index.
    int Append(T* object) {
        m_slots.push_back(object);
        return Count() - 1;
    }

private:
    std::vector<T*> m_slots;
    int m_firstFree = 0;
};
