// The walk that every event stage shares: the objects listed for an event,
// in list order, and their own instances, passing over marked and
// deactivated instances and those made after the walk began.
#pragma once

#include <type_traits>

#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

// How many instances ahead an event walk asks for the lines it reads: far
// enough that a line from beyond the core's own cache (on a shared machine,
// a slow one) is in before the walk reaches it.
constexpr int kWalkAhead = 16;

// Calls fire(instance) for every instance of own reached under the pass
// stamp: those not marked, deactivated or made after the walk began.
template <typename Fire>
void Event_WalkInstances(const ObjectInstances& own, int type, int number, uint64_t stamp, Fire fire) {
    // Events can add instances, which may move the array: read it afresh each time.
    for (int n = 0; n < own.count; ++n) {
        if (n + kWalkAhead < own.count) {
            const CInstance* ahead = own.items[n + kWalkAhead];
            Instance_PrefetchWalked(ahead);
            // The alarm stage counts down before it fires.
            if (ahead && type == EVENT_ALARM && static_cast<unsigned>(number) < 12u) __builtin_prefetch(&ahead->alarm[number]);
        }
        CInstance* i = own.items[n];
        if (!i || i->marked || i->deactivated || i->passStamp > stamp) continue;
        fire(i);
    }
}

// Calls walk(object) for every object listed for the event, in list order.
// The list count is read afresh before each object (once, at the start,
// with countOnce).
template <typename Walk>
void Event_WalkListObjects(int type, int number, Walk walk, bool countOnce = false) {
    const EventList& list = EventList_Get(type, number);
    const int fixedCount = list.count;
    for (int k = 0; k < (countOnce ? fixedCount : list.count); ++k) {
        if (CObject* o = Object_Data(list.objects[k])) walk(o);
    }
}

// Calls fire(instance) for every instance reached under the pass stamp, or
// fire(instance, target) with the event resolved for the instance's listed
// object.
template <typename Fire>
void Event_WalkListStamped(int type, int number, uint64_t stamp, Fire fire, bool countOnce = false) {
    constexpr bool kWantsTarget = std::is_invocable_v<Fire, CInstance*, const EventTarget&>;
    Event_WalkListObjects(
        type, number,
        [&](CObject* o) {
            if constexpr (kWantsTarget) {
                const EventTarget target = Event_Target(o, type, number);
                Event_WalkInstances(o->m_instanceArray, type, number, stamp, [&](CInstance* i) { fire(i, target); });
            } else {
                Event_WalkInstances(o->m_instanceArray, type, number, stamp, fire);
            }
        },
        countOnce);
}

// The same under a new pass stamp.
template <typename Fire>
void Event_WalkListWith(int type, int number, Fire fire, bool countOnce = false) {
    Event_WalkListStamped(type, number, g_EventPassNumber++, fire, countOnce);
}
