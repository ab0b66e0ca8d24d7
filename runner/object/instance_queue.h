// A queue of instances waiting for a change to be applied after a stage
// (depth changes, object changes), and the batch re-insertion by depth.
//
// Invariant: an instance is on the queue exactly when items[slot - 1] is the
// instance, where slot is the instance's own field for this queue; every
// other entry is an instance queued once or null (taken off again). So
// queueing and taking off cost the same however long the queue is, and a
// slot left over from an emptied queue is simply not believed.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct CInstanceList;

class InstanceQueue {
public:
    explicit InstanceQueue(int32_t CInstance::*slot) : m_slot(slot) {}

    // Appends the instance unless it is queued already.
    void Add(CInstance* instance);
    // Takes the instance off the queue (nothing when it is not on it).
    void Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
    void Clear() { m_items.clear(); }
    bool Empty() const { return m_items.empty(); }
    // In queue order; null where an instance was taken off.
    const std::vector<CInstance*>& Items() const { return m_items; }

private:
    int32_t CInstance::*m_slot;
    std::vector<CInstance*> m_items;
};

// Takes every queued instance that is not deactivated out of the list, then
// inserts each again by depth in queue order: the list InsertByDepth one by
// one gives, built in one merge when the rest of the list is in depth order.
void InstanceList_ReinsertByDepth(CInstanceList* list, const std::vector<CInstance*>& queued);
