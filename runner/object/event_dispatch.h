// Finding an event's code through the parent chains and firing it on an
// instance, with the current-event state, the nesting limit and the filter
// that applies while a room change is pending.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"

class CObject;
class CEvent;
class CInstance;
struct RValue;

// The current event (read by event_type, event_number, event_object, event_action).
// With the event fields of g_ErrorContext, the event state of a call. Code
// that runs an event puts back what it found; other code may leave them
// changed (room assignment sets the event object of each instance it
// places). So nothing that calls out may trust them to come back: an event
// walk enters its event again after every call (six stores, cheaper than
// comparing them).
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventAction;
constexpr int kEventNestingLimit = 32;
int Event_NestingDepth();

// The event to run for the object, through its parents (and, for collision
// events, the other object's parents); owner gets the index of the object
// that declares it.
CEvent* Event_Lookup(CObject* object, int type, int number, int* owner);
// Event_Lookup through the object's cache of resolved events.
CEvent* Event_LookupCached(CObject* object, int type, int number, int* owner);
// An object's event (type, number) resolved once for a walk over its instances.
struct EventTarget {
    int32_t object = -1;
    int32_t owner = -1;
    CEvent* event = nullptr;
    CompiledEventFn compiled = nullptr;  // what the event's code runs, when a compiled event
    uint32_t generation = 0;
};
EventTarget Event_Target(CObject* object, int type, int number);
// The current-event state of the caller, taken on construction and put back
// by Restore. The calls of a stage's walk share one: each call sets what it
// changes and nested calls put back what they set, so the caller's state
// comes back once after the walk rather than after every call.
class SavedEventState {
public:
    SavedEventState() : m_object(g_EventObject), m_type(g_EventType), m_number(g_EventNumber) {
        // Whole-size copies, padding included: a member-wise copy of the 25
        // bytes overlaps its own stores and stalls the next save.
        static_assert(std::is_trivially_copyable_v<ErrorContext>, "the context is saved by memcpy");
        std::memcpy(static_cast<void*>(&m_context), &g_ErrorContext, sizeof m_context);
    }
    void Restore() const {
        g_EventObject = m_object;
        g_EventType = m_type;
        g_EventNumber = m_number;
        std::memcpy(static_cast<void*>(&g_ErrorContext), &m_context, sizeof m_context);
    }

private:
    int32_t m_object, m_type, m_number;
    ErrorContext m_context;
};
// Instance_PerformEvent(self, self, type, number) for an instance listed
// under the target's object, leaving the event state changed: the walk that
// saved it in saved restores it once after its calls.
void Instance_PerformTargetUnder(const SavedEventState& saved, CInstance* self, const EventTarget& target, int type, int number);
// Instance_PerformTargetUnder of (type, number) on every instance the shared list
// walk reaches under a new pass stamp (the list count read once with countOnce).
void Event_PerformList(int type, int number, bool countOnce);
// Runs the event of the object on self with other; no filter.
void PerformEvent(CInstance* self, CInstance* other, int object, int type, int number);
// The room-change filter, then PerformEvent.
void Instance_PerformEventObject(CInstance* self, CInstance* other, int object, int type, int number);
void Instance_PerformEvent(CInstance* self, CInstance* other, int type, int number);
// Every active instance of the current room, each as its own other; nothing
// while a room change is pending.
void Instance_PerformEventAll(int type, int number);
// Whether the filter lets the event reach the instance now.
bool Event_PassesRoomChangeFilter(const CInstance* self, int type);

// Builtins.
void F_EventPerform(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventUser(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventPerformObject(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_EventInherited(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmSet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AlarmGet(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameSetSpeed(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GameGetSpeed(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
