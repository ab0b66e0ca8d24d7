#include "runner/object/event_lists.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data_file/game_header.h"
#include "runner/object/object.h"

namespace {

EventList g_lists[kEventTypeCount][kEventListNumbers];
const EventList g_empty;
CollisionPair* g_pairs = nullptr;
int32_t g_pairCount = 0;
int32_t g_pairCapacity = 0;

void Append(EventList& list, int32_t index) {
    if (list.count >= list.capacity) {
        list.capacity += 5;
        list.objects = static_cast<int32_t*>(
            MemoryManager::Realloc(list.objects, sizeof(int32_t) * size_t(list.capacity), "Object_Lists", 156));
    }
    list.objects[list.count++] = index;
}

void ClearType(int type) {
    for (EventList& l : g_lists[type]) l.count = 0;
}

// For every object index, whether the object or one up its parent chain
// passes `own`. One walk with marks resolves each object once, however deep
// the chains; a chain that loops (scripts can make one) counts what its loop
// holds, as the chain walk of CObject::FindEvent finds it.
enum : uint8_t { kUnresolved, kOnPath, kNo, kYes };
template <typename Own>
const std::vector<uint8_t>& Inherited(Own own) {
    static std::vector<uint8_t> marks;
    static std::vector<int> path;
    const int count = Object_Count();
    marks.assign(size_t(count), kUnresolved);
    for (int i = 0; i < count; ++i) {
        if (marks[size_t(i)] != kUnresolved || !Object_Data(i)) continue;
        path.clear();
        int p = i;
        while (p >= 0 && marks[size_t(p)] == kUnresolved) {
            marks[size_t(p)] = kOnPath;
            path.push_back(p);
            const int q = Object_Data(p)->m_parentIndex;
            p = q >= 0 && q < count && Object_Data(q) ? q : -1;
        }
        bool tail = p >= 0 && marks[size_t(p)] == kYes;
        if (p >= 0 && marks[size_t(p)] == kOnPath) {
            // A loop: every object on it sees the whole loop.
            for (size_t k = path.size(); k-- > 0;) {
                tail = tail || own(Object_Data(path[k]));
                if (path[k] == p) break;
            }
        }
        for (size_t k = path.size(); k-- > 0;) {
            tail = tail || own(Object_Data(path[k]));
            marks[size_t(path[k])] = tail ? kYes : kNo;
        }
    }
    return marks;
}

void BuildOne(int type, int number) {
    EventList& list = g_lists[type][number];
    list.count = 0;
    const std::vector<uint8_t>& has = Inherited([&](const CObject* o) { return o->GetEvent(type, number) != nullptr; });
    Object_ForEach([&](CObject* o) {
        if (has[size_t(o->m_index)] == kYes) Append(list, o->m_index);
    });
}

}  // namespace

const EventList& EventList_Get(int type, int number) {
    if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kEventListNumbers) return g_empty;
    return g_lists[type][number];
}

void Object_BuildEventList(int type, int lastNumber) {
    ClearType(type);
    for (int n = 0; n <= lastNumber && n < kEventListNumbers; ++n) BuildOne(type, n);
}

void Object_BuildEventLists() {
    ClearType(EVENT_CREATE);
    BuildOne(EVENT_CREATE, 0);
    ClearType(EVENT_DESTROY);
    BuildOne(EVENT_DESTROY, 0);
    Object_BuildEventList(EVENT_ALARM, 12);
    Object_BuildEventList(EVENT_STEP, 16);
    ClearType(EVENT_COLLISION);
    Object_BuildEventList(EVENT_KEYBOARD, 128);
    Object_BuildEventList(EVENT_MOUSE, 128);
    Object_BuildEventList(EVENT_OTHER, 128);
    ClearType(EVENT_DRAW);
    BuildOne(EVENT_DRAW, 0);
    Object_BuildEventList(EVENT_KEYPRESS, 128);
    Object_BuildEventList(EVENT_KEYRELEASE, 128);
    Object_BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
    MemoryManager::Free(g_pairs);
    g_pairs = nullptr;
    g_pairCount = g_pairCapacity = 0;
    const int count = Object_Count();
    bool anyWithoutPhysics = false;
    Object_ForEach([&](CObject* o) { anyWithoutPhysics |= !o->m_usesPhysics; });
    const bool flagsOnly = g_Options.spatialIndex && anyWithoutPhysics;
    // The event numbers some object has, then for each one a single walk over
    // the chains; pairs are kept in the order of the first object, then the other.
    std::vector<int> numbers;
    std::vector<uint8_t> listed(size_t(count), 0);
    Object_ForEach([&](CObject* o) {
        const EventSlots& slots = o->m_events[EVENT_COLLISION];
        for (int n = 0; n < slots.count && n < count; ++n) {
            if (!listed[size_t(n)] && o->GetEvent(EVENT_COLLISION, n)) {
                listed[size_t(n)] = 1;
                numbers.push_back(n);
            }
        }
    });
    std::vector<std::pair<int32_t, int32_t>> found;  // (object, other)
    for (int b : numbers) {
        const std::vector<uint8_t>& has = Inherited([b](const CObject* o) { return o->GetEvent(EVENT_COLLISION, b) != nullptr; });
        for (int a = 0; a < count; ++a) {
            if (has[size_t(a)] == kYes) found.emplace_back(a, b);
        }
    }
    std::sort(found.begin(), found.end());
    std::unordered_set<uint64_t> stored;
    auto key = [](int32_t x, int32_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); };
    for (const auto& [ai, b] : found) {
        CObject* a = Object_Data(ai);
        a->m_flags |= OBJECT_COLLISION_EVENTS;
        if (CObject* ob = Object_Data(b)) ob->m_flags |= OBJECT_COLLISION_EVENTS;
        if (flagsOnly) continue;
        if (stored.count(key(std::min(ai, b), std::max(ai, b)))) continue;
        if (g_pairCount >= g_pairCapacity) {
            g_pairCapacity = g_pairCount + 5;
            g_pairs = static_cast<CollisionPair*>(
                MemoryManager::Realloc(g_pairs, sizeof(CollisionPair) * size_t(g_pairCapacity), "Object_Lists", 90));
        }
        g_pairs[g_pairCount++] = {ai, b, a, Object_Data(b), 1};
        stored.insert(key(ai, b));
    }
}

int CollisionPair_Count() { return g_pairCount; }
const CollisionPair* CollisionPair_Items() { return g_pairs; }

void EventLists_Free() {
    for (auto& type : g_lists) {
        for (EventList& l : type) {
            MemoryManager::Free(l.objects);
            l = EventList{};
        }
    }
    MemoryManager::Free(g_pairs);
    g_pairs = nullptr;
    g_pairCount = g_pairCapacity = 0;
}
