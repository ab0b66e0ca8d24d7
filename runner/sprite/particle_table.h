// An id table of particle types or systems: slot i holds record i or null.
//
// Invariant: an id names a record exactly when it indexes a non-null slot;
// a new record takes the first null slot, else one slot is appended.
#pragma once

#include <memory>
#include <vector>

template <typename T>
class ParticleTable {
public:
    T* Get(int id) const { return id < 0 || size_t(id) >= m_slots.size() ? nullptr : m_slots[size_t(id)].get(); }
    int SlotCount() const { return int(m_slots.size()); }
    // A new default record in the first empty slot; its id.
    int Add() {
        size_t slot = m_firstFree;
        while (slot < m_slots.size() && m_slots[slot]) ++slot;
        if (slot == m_slots.size()) m_slots.emplace_back();
        m_slots[slot] = std::make_unique<T>();
        m_firstFree = slot + 1;
        return int(slot);
    }
    void Remove(int id) {
        if (!Get(id)) return;
        m_slots[size_t(id)].reset();
        if (size_t(id) < m_firstFree) m_firstFree = size_t(id);
    }
    // Every record and the slots themselves.
    void Empty() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_firstFree = 0;
    }

private:
    std::vector<std::unique_ptr<T>> m_slots;
    // Every slot below it is taken, so a search for the first empty slot
    // starts here: filling the table one by one stays linear.
    size_t m_firstFree = 0;
};
