#include "runner/object/event_dispatch.h"

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/run_control.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/event_walk.h"
#include "runner/object/object.h"
#include "runner/vm/interpreter.h"

int32_t g_EventType = 0;
int32_t g_EventNumber = 0;
int32_t g_EventObject = -1;
int32_t g_EventAction = 0;

namespace {

int g_depth = 0;

// The nearest event of the chain from object; owner follows the walk.
CEvent* ChainLookup(const CObject* object, int type, int number, int* owner) {
    const CObject* o = object;
    for (int steps = Object_Count() + 1; o && steps > 0; --steps) {
        if (CEvent* e = o->GetEvent(type, number)) return e;
        if (o->m_parentIndex < 0) return nullptr;
        const CObject* parent = Object_Data(o->m_parentIndex);
        if (!parent) return nullptr;
        *owner = o->m_parentIndex;
        o = parent;
    }
    return nullptr;
}

}  // namespace

int Event_NestingDepth() { return g_depth; }

CEvent* Event_Lookup(CObject* object, int type, int number, int* owner) {
    if (!object) return nullptr;
    *owner = object->m_index;
    if (CEvent* e = ChainLookup(object, type, number, owner)) return e;
    if (type != EVENT_COLLISION) return nullptr;
    const CObject* other = Object_Data(number);
    if (!other) return nullptr;
    int p = other->m_parentIndex;
    for (int steps = Object_Count() + 1; p >= 0 && steps > 0; --steps) {
        const CObject* po = Object_Data(p);
        if (!po) break;
        *owner = object->m_index;
        if (CEvent* e = ChainLookup(object, EVENT_COLLISION, p, owner)) return e;
        p = po->m_parentIndex;
    }
    return nullptr;
}

namespace {

// The miss path, out of line so that the hit path inlines into PerformEvent.
__attribute__((noinline)) void Resolve(CObject* object, int type, int number, ResolvedEvent& r) {
    int found = object->m_index;
    CEvent* e = Event_Lookup(object, type, number, &found);
    r = {g_ObjectEventGeneration, type, number, found, e};
}

// Inline in PerformEvent; invalid arguments take the full lookup, which reports them every time.
inline CEvent* LookupCached(CObject* object, int type, int number, int* owner) {
    if (!object || type < 0 || type >= kEventTypeCount || number < 0) return Event_Lookup(object, type, number, owner);
    ResolvedEvent& r = object->m_resolved[unsigned(type * 5 + number) % kResolvedEventSlots];
    if (r.generation != g_ObjectEventGeneration || r.type != type || r.number != number) Resolve(object, type, number, r);
    *owner = r.owner;
    return r.event;
}

}  // namespace

CEvent* Event_LookupCached(CObject* object, int type, int number, int* owner) { return LookupCached(object, type, number, owner); }

namespace {

// The current event and the error context of a call of owner's event.
__attribute__((always_inline)) inline void EnterEvent(int owner, int type, int number) {
    g_EventObject = owner;
    g_EventType = type;
    g_EventNumber = number;
    g_ErrorContext.eventType = type;
    g_ErrorContext.eventNumber = number;
    g_ErrorContext.objectIndex = owner;
}

// One event call with its owner known, under a caller's state saved in
// saved, which this call leaves changed: run() runs the code.
template <typename Run>
__attribute__((always_inline)) inline void RunEventUnder(const SavedEventState& saved, int owner, int type, int number, Run run) {
    if (++g_depth > kEventNestingLimit) {
        saved.Restore();  // the report names the caller's event
        Error_ReportScript("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting", true);
        --g_depth;
        return;
    }
    EnterEvent(owner, type, number);
    run();
    --g_depth;
}

// One event call with its owner known: run() runs the code.
template <typename Run>
inline void RunEvent(int owner, int type, int number, Run run) {
    const SavedEventState saved;
    RunEventUnder(saved, owner, type, number, run);
    saved.Restore();
}

}  // namespace

void PerformEvent(CInstance* self, CInstance* other, int object, int type, int number) {
    int owner = object;
    CEvent* event = LookupCached(Object_Data(object), type, number, &owner);
    if (event) RunEvent(owner, type, number, [=] { event->Execute(self, other); });
}

EventTarget Event_Target(CObject* object, int type, int number) {
    EventTarget t;
    t.object = object ? object->m_index : -1;
    t.generation = g_ObjectEventGeneration;
    t.event = LookupCached(object, type, number, &t.owner);
    if (t.event) t.compiled = Code_CompiledEvent(t.event->m_code);
    return t;
}

namespace {

// The call of a target under a caller's state saved in saved.
__attribute__((always_inline)) inline void PerformTargetUnder(const SavedEventState& saved, CInstance* self, const EventTarget& target, int type, int number) {
    if (g_RoomRequest != -1 && !Event_PassesRoomChangeFilter(self, type)) return;
    // Changed to another object in this stage, or events changed since the target was resolved.
    if (self->object_index != target.object || target.generation != g_ObjectEventGeneration) {
        saved.Restore();
        PerformEvent(self, self, self->object_index, type, number);
        return;
    }
    if (target.compiled) {
        RunEventUnder(saved, target.owner, type, number,
                      [&] { Code_RunCompiledEvent(target.compiled, target.event->m_code, self, self); });
    } else if (target.event) {
        RunEventUnder(saved, target.owner, type, number, [&] { target.event->Execute(self, self); });
    }
}

}  // namespace

void Instance_PerformTargetUnder(const SavedEventState& saved, CInstance* self, const EventTarget& target, int type, int number) {
    PerformTargetUnder(saved, self, target, type, number);
}

namespace {

// The instances of one object, each run by run(i) under the caller's state
// saved in saved. The nesting level is the same for every call of the walk
// (nested calls put back what they take), so it is set once for the walk;
// the current event is set before the first call and after each; an
// instance that needs more than the call (a room change pending, its object
// changed, events changed) takes the general call at the walk's own level.
template <typename Run>
void RunWalk(const SavedEventState& saved, const ObjectInstances& own, const EventTarget& target, int type, int number, uint64_t stamp, Run run) {
    const int32_t owner = target.owner, object = target.object;
    const uint32_t generation = target.generation;
    // The usual instance is called with nothing unusual: the other paths are laid out aside.
    const auto call = [&](CInstance* i) __attribute__((always_inline)) {
        if (__builtin_expect(!i || i->marked || i->deactivated || i->passStamp > stamp, 0)) return;
        if (__builtin_expect(g_RoomRequest != -1 || i->object_index != object || generation != g_ObjectEventGeneration, 0)) {
            --g_depth;
            PerformTargetUnder(saved, i, target, type, number);
            ++g_depth;
            EnterEvent(owner, type, number);
            return;
        }
        run(i);
        // A call need not put the event back (room assignment does not).
        EnterEvent(owner, type, number);
    };
    EnterEvent(owner, type, number);
    ++g_depth;
    // Events can add instances, which may move the array: read it afresh
    // each time. While there are kAhead more, ask for the one kAhead on.
    int n = 0;
    for (; n + kWalkAhead < own.count; ++n) {
        Instance_PrefetchListed(own.items[n + kWalkAhead]);
        call(own.items[n]);
    }
    for (; n < own.count; ++n) call(own.items[n]);
    --g_depth;
}

}  // namespace

// Here, beside the call, so that the whole call inlines into the walk; the
// caller's event state is put back once, after the walk.
void Event_PerformList(int type, int number, bool countOnce) {
    const SavedEventState saved;
    const uint64_t stamp = g_EventPassNumber++;
    Event_WalkListObjects(
        type, number,
        [&](CObject* o) {
            const EventTarget target = Event_Target(o, type, number);
            if (target.compiled && g_depth < kEventNestingLimit) {
                const CompiledEventFn compiled = target.compiled;
                const CCode* code = target.event->m_code;
                RunWalk(saved, o->m_instanceArray, target, type, number, stamp,
                        [&](CInstance* i) __attribute__((always_inline)) { Code_RunCompiledEvent(compiled, code, i, i); });
                return;
            }
            // The instances' runs of the event's bytecode pass one locals object on.
            const VMLocalsReuse reuse;
            // ... and, where nothing unusual watches, one frame and stack block.
            if (target.event && g_depth < kEventNestingLimit) {
                VMEventWalk walk(target.event->m_code);
                if (walk.ready()) {
                    RunWalk(saved, o->m_instanceArray, target, type, number, stamp, [&](CInstance* i) __attribute__((always_inline)) {
                        // As CEvent::Execute: the run starts with the relative flag clear.
                        const uint8_t relative = g_ArgumentRelative;
                        g_ArgumentRelative = 0;
                        ErrorReport_ClearPending();
                        walk.Run(i);
                        g_ArgumentRelative = relative;
                    });
                    return;
                }
            }
            Event_WalkInstances(o->m_instanceArray, type, number, stamp, [&](CInstance* i) __attribute__((always_inline)) {
                PerformTargetUnder(saved, i, target, type, number);
            });
        },
        countOnce);
    saved.Restore();
}

bool Event_PassesRoomChangeFilter(const CInstance* self, int type) {
    if (g_RoomRequest == -1) return true;
    if (!self->persistent && !(g_RoomPersistent && *g_RoomPersistent)) return false;
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER;
}

void Instance_PerformEventObject(CInstance* self, CInstance* other, int object, int type, int number) {
    if (!self || !Event_PassesRoomChangeFilter(self, type)) return;
    PerformEvent(self, other, object, type, number);
}

void Instance_PerformEvent(CInstance* self, CInstance* other, int type, int number) {
    if (!self || !Event_PassesRoomChangeFilter(self, type)) return;
    PerformEvent(self, other, self->object_index, type, number);
}

void Instance_PerformEventAll(int type, int number) {
    if (g_RoomRequest != -1 || !g_RoomActiveList) return;
    for (CInstance* i = g_RoomActiveList->first; i;) {
        CInstance* next = i->next;
        if (!i->marked && !i->deactivated && Event_PassesRoomChangeFilter(i, type)) {
            PerformEvent(i, i, i->object_index, type, number);
        }
        i = next;
    }
}

void F_EventPerform(RValue* result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_SetUndefined(result);
    Instance_PerformEvent(self, other, ZZGI32(args, 0), ZZGI32(args, 1));
}

void F_EventUser(RValue* result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_SetUndefined(result);
    // A user event past the int range is no event: nothing runs.
    const int64_t number = int64_t{ZZGI32(args, 0)} + OTHER_USER0;
    if (number > INT32_MAX) return;
    Instance_PerformEvent(self, other, EVENT_OTHER, int32_t(number));
}

void F_EventPerformObject(RValue* result, CInstance* self, CInstance* other, int, RValue* args) {
    RValue_SetUndefined(result);
    Instance_PerformEventObject(self, other, ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2));
}

void F_EventInherited(RValue* result, CInstance* self, CInstance* other, int, RValue*) {
    RValue_SetUndefined(result);
    const CObject* current = Object_Data(g_EventObject);
    if (!current || !Object_Exists(current->m_parentIndex)) return;
    Instance_PerformEventObject(self, other, current->m_parentIndex, g_EventType, g_EventNumber);
}

void F_AlarmSet(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    RValue_SetUndefined(result);
    if (self) self->SetAlarm(ZZGI32(args, 0), ZZGI32(args, 1));
}

void F_AlarmGet(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    RValue_SetReal(result, self ? self->GetAlarm(ZZGI32(args, 0)) : -1);
}

void F_GameSetSpeed(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetUndefined(result);
    const double value = ZZGR(args, 0);
    const int unit = ZZGI32(args, 1);
    if (value < 0) {
        Error_Report("game_set_speed() - game time can't run backwards", false);
        return;
    }
    if (value == 0) {
        g_GameSpeedClock.SetFPS(0);
    } else if (unit == 0) {
        g_GameSpeedClock.SetFPS(value);
    } else if (unit == 1) {
        g_GameSpeedClock.SetFPS(1000000.0 / value);
    }
}

void F_GameGetSpeed(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const int unit = ZZGI32(args, 0);
    if (!(g_GameSpeedClock.target > 0)) {
        RValue_SetReal(result, 0);
    } else if (unit == 1) {
        RValue_SetReal(result, 1000000.0 / g_GameSpeedClock.GetFPS());
    } else {
        RValue_SetReal(result, g_GameSpeedClock.GetFPS());
    }
}

