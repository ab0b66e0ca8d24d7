// The walk that every event stage shares: the objects listed for an event,
// in list order, and their own instances, passing over marked and
// deactivated instances and those made after the walk began.
#pragma once

#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"

// Calls fire(instance) for every instance reached under the pass stamp. The
// list count is read afresh before each object (once, at the start, with
// countOnce), and each instance's successor is taken before it fires.
template <typename Fire>
void Event_WalkListStamped(int type, int number, uint64_t stamp, Fire fire, bool countOnce = false) {
    const EventList& list = EventList_Get(type, number);
    const int fixedCount = list.count;
    for (int k = 0; k < (countOnce ? fixedCount : list.count); ++k) {
        const CObject* o = Object_Data(list.objects[k]);
        if (!o) continue;
        for (auto* node = o->m_instances.First(); node && node->item;) {
            auto* next = node->next;
            CInstance* i = node->item;
            if (!i->marked && !i->deactivated && i->passStamp <= stamp) fire(i);
            node = next;
        }
    }
}

// The same under a new pass stamp.
template <typename Fire>
void Event_WalkListWith(int type, int number, Fire fire, bool countOnce = false) {
    Event_WalkListStamped(type, number, g_EventPassNumber++, fire, countOnce);
}
