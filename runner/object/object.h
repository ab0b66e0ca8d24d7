// CObject: an object definition, the class of a set of instances, with its
// event table; CEvent, the holder of one event's code; and the object table
// keyed by object index.
//
// Invariant: an instance is in the own list of exactly the object it is bound
// to, and in the family lists of that object and each of its ancestors; the
// object table holds each live object once under its index, and the object
// count never shrinks. Slot n of event type t exists when n < the type's
// count; an event without code counts as absent everywhere.
#pragma once

#include <cstdint>

#include "runner/core/code.h"
#include "runner/core/linked_list.h"
#include "runner/core/value.h"

class CInstance;
class CCode;

constexpr uint32_t OBJECT_SOLID = 1u << 0;
constexpr uint32_t OBJECT_VISIBLE = 1u << 1;
constexpr uint32_t OBJECT_PERSISTENT = 1u << 2;
constexpr uint32_t OBJECT_COLLISION_EVENTS = 1u << 3;
constexpr uint32_t OBJECT_COLLISIONS = 1u << 4;

constexpr int kEventTypeCount = 12;
enum : int {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
};
enum : int { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };
enum : int {
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_USER0 = 10,
};

// The relative flag of the drag-and-drop actions (argument_relative): set by
// action_set_relative, read by every action with a relative form. Each event
// starts with it clear and gives the caller's value back when it ends.
extern uint8_t g_ArgumentRelative;

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // entry: the event entry past its number word (action count, action offsets).
    bool Load(const uint8_t* entry, const uint8_t* base);
    bool Compile() { return true; }
    // Inline: every event call of the frame comes through here.
    bool Execute(CInstance* self, CInstance* other) {
        RValue scratch{};
        scratch.kind = VALUE_UNDEFINED;
        const uint8_t relative = g_ArgumentRelative;
        g_ArgumentRelative = 0;
        const bool ok = Code_ExecuteOrReport(self, other, m_code, &scratch, 1);
        g_ArgumentRelative = relative;
        // Compiled events leave it untouched: no call to release nothing.
        if (scratch.kind != VALUE_UNDEFINED) RValue_Free(&scratch);
        return ok;
    }
    void Clear() {}
    bool HasCode() const { return m_text != nullptr; }

    CCode* m_code = nullptr;
    const char* m_text = nullptr;  // non-null exactly when the event has code
};

// An event resolved through the parent chains, kept while the generation holds.
struct ResolvedEvent {
    uint32_t generation = 0;
    int32_t type = -1;
    int32_t number = -1;
    int32_t owner = -1;
    CEvent* event = nullptr;
};
constexpr int kResolvedEventSlots = 8;

// An object's own instances as a dense array in the order added, for the
// event walks. A removed instance leaves a null entry (each instance keeps
// its place in objectSlot) until nulls are more than half of the entries.
// Instances leave their object's lists only between stages, never while a
// walk runs, so a walk by index stays valid while its events add entries.
struct ObjectInstances {
    CInstance** items = nullptr;
    int32_t count = 0;  // entries, nulls included
    int32_t capacity = 0;
    int32_t holes = 0;

    void Add(CInstance* instance);
    void Remove(CInstance* instance);
    void Clear();
    void Free();
};

struct EventSlots {
    int32_t count = 0;
    CEvent** events = nullptr;
};

class CObject {
public:
    explicit CObject(int index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Clear();
    void SetName(const char* text);
    void TakeName(char* text);
    const char* GetName() const { return m_name; }

    bool LoadFromChunk(const uint8_t* entry, const uint8_t* base);
    bool Compile();
    // This object alone; an invalid type or number is a fatal script error.
    CEvent* GetEvent(int type, int number) const;
    // The nearest event through the parent chain.
    CEvent* FindEvent(int type, int number) const;
    bool HasEvent(int type, int number) const { return FindEvent(type, number) != nullptr; }
    bool IsDescendantOf(int ancestor) const;
    // Puts an event with the code object at (type, number) (tests and scripts adding events).
    void SetEvent(int type, int number, CCode* code);
    // Deletes this object's own event at (type, number); nothing when it has none.
    void ClearEvent(int type, int number);

    // Own list, then the family list of this object and of every ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();
    // Whether the instance is on this object's family list, and the sequence
    // number of its first node there: from what the instance keeps of its
    // one join when that is known, else from the list's index.
    bool FamilyPlace(const CInstance* instance, uint64_t* seq) const;

    uint32_t m_flags = 0x12;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    char* m_name = nullptr;
    int32_t m_index;
    uint8_t m_usesPhysics = 0;
    uint8_t m_sensor = 0;
    int32_t m_shape = 0;
    float m_density = 0, m_restitution = 0;
    int32_t m_group = 0;
    float m_linearDamping = 0, m_angularDamping = 0, m_friction = 0;
    uint8_t m_awake = 0, m_kinematic = 0;
    int32_t m_pointCount = 0;
    float* m_points = nullptr;
    CObject* m_parent = nullptr;
    EventSlots m_events[kEventTypeCount];
    SLinkedList<CInstance*> m_instances;        // own instances, in the order added
    ObjectInstances m_instanceArray;            // the same, as an array
    SLinkedList<CInstance*> m_familyInstances;  // own and descendants' instances
    // Events found for this object, looked up by (type, number); see Object_EventsChanged.
    ResolvedEvent m_resolved[kResolvedEventSlots];

private:
    CEvent*& Slot(int type, int number);
};

// Resolved events stay valid until this generation moves on. Whatever
// changes an object's events, a parent index or the table calls
// Object_EventsChanged (the table, the event setters, Object_ResolveParents
// and the event-list builders already do).
extern uint32_t g_ObjectEventGeneration;
inline void Object_EventsChanged() { ++g_ObjectEventGeneration; }

// Parents changed or an object went away: the family lists may no longer
// match what their instances keep of their joins, which the lists' own
// index answers until each instance joins again.
void Object_FamilyShapeChanged();

// The object table.
void Object_Init();
CObject* Object_Data(int index);  // null when absent
bool Object_Exists(int index);
int Object_Count();
const char* Object_Name(int index);  // "<undefined>" when absent
int Object_Find(const char* name);   // exact, first in table order; -1 when none
// Stores an object under its index (loader and tests); the count covers it.
void Object_Insert(CObject* object);
// A new object named "__newobject<index>" at index = count.
int Object_Add();
// The loader: the count of the OBJT chunk, absent trailing entries included.
void Object_SetCount(int count);
bool Object_Delete(int index);
void Object_ResolveParents();
void Object_ClearAllInstanceLists();
bool Object_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
bool Object_Prepare();
void Object_FreeAll();
// Calls fn on every object in table order.
template <typename Fn>
void Object_ForEach(Fn fn) {
    for (int i = 0, n = Object_Count(); i < n; ++i) {
        if (CObject* o = Object_Data(i)) fn(o);
    }
}

// Set by an OBJT sprite word with the marker bit (shown by the debug overlay).
extern bool g_ObjectMarkerFlag;
