#include "runner/object/instance_queue.h"

#include "runner/object/instance.h"

void InstanceQueue::Add(CInstance* instance) {
    if (Contains(instance)) return;
    m_items.push_back(instance);
    instance->*m_slot = static_cast<int32_t>(m_items.size());
}

bool InstanceQueue::Contains(const CInstance* instance) const {
    const int32_t slot = instance->*m_slot - 1;
    return slot >= 0 && static_cast<size_t>(slot) < m_items.size() && m_items[slot] == instance;
}

void InstanceQueue::Remove(CInstance* instance) {
    if (!Contains(instance)) return;
    m_items[instance->*m_slot - 1] = nullptr;
    instance->*m_slot = 0;
}

void InstanceList_ReinsertByDepth(CInstanceList* list, const std::vector<CInstance*>& queued) {
    std::vector<CInstance*> moving;
    moving.reserve(queued.size());
    for (CInstance* i : queued) {
        if (i && !i->deactivated) moving.push_back(i);
    }
    for (CInstance* i : moving) CInstanceList::Remove(list, i);
    // Each insertion finds its place through the list's depth index.
    for (CInstance* i : moving) CInstanceList::InsertByDepth(list, i);
}
