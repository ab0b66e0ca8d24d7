// For every event (type, number), the objects that have or inherit it, and
// the pairs of objects with collision events between them.
//
// Invariant: each list holds object indices in ascending order, each index at
// most once, and only indices whose object found the event when the lists
// were last built; the pair list holds each unordered pair once, as
// (min, max). Lists keep their arrays across rebuilds.
#pragma once

#include <cstdint>

class CObject;

struct EventList {
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t* objects = nullptr;
};
constexpr int kEventListNumbers = 256;

struct CollisionPair {
    int32_t first;
    int32_t second;
    CObject* firstObject;
    CObject* secondObject;
    uint8_t active;
};

// The list of (type, number); an empty list for numbers outside the table.
const EventList& EventList_Get(int type, int number);
void Object_BuildEventLists();
void Object_BuildEventList(int type, int lastNumber);
void Object_BuildCollisionPairs();
int CollisionPair_Count();
const CollisionPair* CollisionPair_Items();
void EventLists_Free();
