#include "runner/object/event_lists.h"

#include <algorithm>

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

void BuildOne(int type, int number) {
    EventList& list = g_lists[type][number];
    list.count = 0;
    Object_ForEach([&](CObject* o) {
        if (o->FindEvent(type, number)) Append(list, o->m_index);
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
    Object_ForEach([&](CObject* a) {
        for (int b = 0; b < count; ++b) {
            if (!a->FindEvent(EVENT_COLLISION, b)) continue;
            a->m_flags |= OBJECT_COLLISION_EVENTS;
            if (CObject* ob = Object_Data(b)) ob->m_flags |= OBJECT_COLLISION_EVENTS;
            if (flagsOnly) continue;
            const int32_t lo = std::min(a->m_index, b), hi = std::max(a->m_index, b);
            bool known = false;
            for (int i = 0; i < g_pairCount && !known; ++i) known = g_pairs[i].first == lo && g_pairs[i].second == hi;
            if (known) continue;
            if (g_pairCount >= g_pairCapacity) {
                g_pairCapacity = g_pairCount + 5;
                g_pairs = static_cast<CollisionPair*>(
                    MemoryManager::Realloc(g_pairs, sizeof(CollisionPair) * size_t(g_pairCapacity), "Object_Lists", 90));
            }
            g_pairs[g_pairCount++] = {a->m_index, b, a, Object_Data(b), 1};
        }
    });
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
