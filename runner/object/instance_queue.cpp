#include "runner/object/instance_queue.h"

#include <algorithm>
#include <cmath>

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

namespace {

// InsertByDepth's order: a NaN depth is above every other, NaNs equal.
bool DepthBelow(float a, float b) {
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}

// Below this many instances, inserting each from the tail costs less than
// a walk over the whole list.
constexpr size_t kMergeFrom = 8;

}  // namespace

void InstanceList_ReinsertByDepth(CInstanceList* list, const std::vector<CInstance*>& queued) {
    std::vector<CInstance*> moving;
    moving.reserve(queued.size());
    for (CInstance* i : queued) {
        if (i && !i->deactivated) moving.push_back(i);
    }
    const bool many = moving.size() >= kMergeFrom;
    // Many at once are merged in one walk, after which the depth index is
    // stale; taking them out need not keep it meanwhile.
    if (many) list->depthIndexStale = true;
    for (CInstance* i : moving) CInstanceList::Remove(list, i);

    bool ordered = many;
    for (CInstance* i = list->first; ordered && i && i->next; i = i->next) {
        ordered = !DepthBelow(i->next->listDepth, i->listDepth);
    }
    if (!ordered) {
        for (CInstance* i : moving) CInstanceList::InsertByDepth(list, i);
        return;
    }

    // InsertByDepth puts each after every instance of a depth not above its
    // own, earlier insertions included: a stable sort of the moving ones,
    // merged after the staying ones of equal depth.
    std::stable_sort(moving.begin(), moving.end(),
                     [](const CInstance* a, const CInstance* b) { return DepthBelow(a->depth, b->depth); });
    CInstance* stay = list->first;
    CInstance* tail = nullptr;
    auto append = [&](CInstance* i) {
        i->prev = tail;
        if (tail) tail->next = i;
        else list->first = i;
        tail = i;
    };
    for (CInstance* i : moving) {
        while (stay && !DepthBelow(i->depth, stay->listDepth)) {
            CInstance* next = stay->next;
            append(stay);
            stay = next;
        }
        i->listDepth = i->depth;
        append(i);
    }
    while (stay) {
        CInstance* next = stay->next;
        append(stay);
        stay = next;
    }
    if (tail) tail->next = nullptr;
    list->last = tail;
    list->count += static_cast<int32_t>(moving.size());
}
