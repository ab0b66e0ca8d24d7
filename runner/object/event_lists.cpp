#include "runner/object/event_lists.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "runner/core/game_options.h"
#include "runner/core/memory_manager.h"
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

// The objects by index (null where none), taken once per build: the table's
// lookup by index is too slow to repeat for every list.
std::vector<CObject*> g_objects;
// Which lists some object has an event of itself: the others stay empty without a walk.
bool g_owned[kEventTypeCount][kEventListNumbers];

void TakeObjects() {
    // Every build follows a change of events or parents.
    Object_EventsChanged();
    g_objects.assign(size_t(Object_Count()), nullptr);
    for (auto& type : g_owned) std::fill(std::begin(type), std::end(type), false);
    for (size_t i = 0; i < g_objects.size(); ++i) {
        CObject* o = Object_Data(int(i));
        g_objects[i] = o;
        for (int t = 0; o && t < kEventTypeCount; ++t) {
            for (int n = 0; n < o->m_events[t].count && n < kEventListNumbers; ++n) {
                if (o->GetEvent(t, n)) g_owned[t][n] = true;
            }
        }
    }
}

template <typename Own>
const std::vector<uint8_t>& Inherited(Own own) {
    static std::vector<uint8_t> marks;
    static std::vector<int> path;
    const int count = int(g_objects.size());
    marks.assign(size_t(count), kUnresolved);
    for (int i = 0; i < count; ++i) {
        if (marks[size_t(i)] != kUnresolved || !g_objects[size_t(i)]) continue;
        path.clear();
        int p = i;
        while (p >= 0 && marks[size_t(p)] == kUnresolved) {
            marks[size_t(p)] = kOnPath;
            path.push_back(p);
            const int q = g_objects[size_t(p)]->m_parentIndex;
            p = q >= 0 && q < count && g_objects[size_t(q)] ? q : -1;
        }
        bool tail = p >= 0 && marks[size_t(p)] == kYes;
        if (p >= 0 && marks[size_t(p)] == kOnPath) {
            // A loop: every object on it sees the whole loop.
            for (size_t k = path.size(); k-- > 0;) {
                tail = tail || own(g_objects[size_t(path[k])]);
                if (path[k] == p) break;
            }
        }
        for (size_t k = path.size(); k-- > 0;) {
            tail = tail || own(g_objects[size_t(path[k])]);
            marks[size_t(path[k])] = tail ? kYes : kNo;
        }
    }
    return marks;
}

void BuildOne(int type, int number) {
    EventList& list = g_lists[type][number];
    list.count = 0;
    if (!g_owned[type][number]) return;
    const std::vector<uint8_t>& has = Inherited([&](const CObject* o) { return o->GetEvent(type, number) != nullptr; });
    for (size_t i = 0; i < g_objects.size(); ++i) {
        if (has[i] == kYes) Append(list, g_objects[i]->m_index);
    }
}

void BuildRange(int type, int lastNumber) {
    ClearType(type);
    for (int n = 0; n <= lastNumber && n < kEventListNumbers; ++n) BuildOne(type, n);
}

void BuildCollisionPairs();

}  // namespace

const EventList& EventList_Get(int type, int number) {
    if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kEventListNumbers) return g_empty;
    return g_lists[type][number];
}

void Object_BuildEventList(int type, int lastNumber) {
    TakeObjects();
    BuildRange(type, lastNumber);
}

void Object_BuildEventLists() {
    TakeObjects();
    ClearType(EVENT_CREATE);
    BuildOne(EVENT_CREATE, 0);
    ClearType(EVENT_DESTROY);
    BuildOne(EVENT_DESTROY, 0);
    BuildRange(EVENT_ALARM, 12);
    BuildRange(EVENT_STEP, 16);
    ClearType(EVENT_COLLISION);
    BuildRange(EVENT_KEYBOARD, 128);
    BuildRange(EVENT_MOUSE, 128);
    BuildRange(EVENT_OTHER, 128);
    ClearType(EVENT_DRAW);
    BuildOne(EVENT_DRAW, 0);
    BuildRange(EVENT_KEYPRESS, 128);
    BuildRange(EVENT_KEYRELEASE, 128);
    BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
    TakeObjects();
    BuildCollisionPairs();
}

namespace {

void BuildCollisionPairs() {
    MemoryManager::Free(g_pairs);
    g_pairs = nullptr;
    g_pairCount = g_pairCapacity = 0;
    const int count = int(g_objects.size());
    bool anyWithoutPhysics = false;
    for (CObject* o : g_objects) anyWithoutPhysics |= o && !o->m_usesPhysics;
    const bool flagsOnly = g_Options.spatialIndex && anyWithoutPhysics;
    // The event numbers some object has, then for each one a single walk over
    // the chains; pairs are kept in the order of the first object, then the other.
    std::vector<int> numbers;
    std::vector<uint8_t> listed(size_t(count), 0);
    for (CObject* o : g_objects) {
        const int slots = o ? o->m_events[EVENT_COLLISION].count : 0;
        for (int n = 0; n < slots && n < count; ++n) {
            if (!listed[size_t(n)] && o->GetEvent(EVENT_COLLISION, n)) {
                listed[size_t(n)] = 1;
                numbers.push_back(n);
            }
        }
    }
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
        CObject* a = g_objects[size_t(ai)];
        CObject* ob = g_objects[size_t(b)];
        a->m_flags |= OBJECT_COLLISION_EVENTS;
        if (ob) ob->m_flags |= OBJECT_COLLISION_EVENTS;
        if (flagsOnly) continue;
        if (stored.count(key(std::min(ai, b), std::max(ai, b)))) continue;
        if (g_pairCount >= g_pairCapacity) {
            g_pairCapacity = g_pairCount + 5;
            g_pairs = static_cast<CollisionPair*>(
                MemoryManager::Realloc(g_pairs, sizeof(CollisionPair) * size_t(g_pairCapacity), "Object_Lists", 90));
        }
        g_pairs[g_pairCount++] = {ai, b, a, ob, 1};
        stored.insert(key(ai, b));
    }
}

}  // namespace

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
