#include "runner/object/object.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/hash.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/event_dispatch.h"

uint8_t g_ArgumentRelative = 0;

namespace {

CHash<CObject*>* g_objects = nullptr;
int32_t g_objectCount = 0;
// The table by index: every event call looks its object up, and the hash's
// chains grow with the table (walks by index would be quadratic). Every index
// lies below the count, which the OBJT chunk's size bounds, or which grows by
// one object at a time.
std::vector<CObject*> g_dense;
// Objects object_delete took out of the table, freed with the rest.
std::vector<CObject*> g_deleted;

void DenseSet(int index, CObject* object) {
    if (index < 0) return;
    if (size_t(index) >= g_dense.size()) {
        if (!object) return;
        g_dense.resize(size_t(index) + 1, nullptr);
    }
    g_dense[size_t(index)] = object;
}

CHash<CObject*>& Table() {
    if (!g_objects) g_objects = new CHash<CObject*>(512);
    return *g_objects;
}

const char kEventText[] = "";

// Parent chains are checked at load, but scripts can change parents: every
// walk stops after as many steps as there are objects.
int ChainLimit() { return g_objectCount + 1; }

// Family-list joins: the next join's number, and how many times parents
// changed (or objects went) and every list was emptied.
uint64_t g_familySeq = 0;
uint32_t g_familyShape = 1;
uint32_t g_familyClears = 1;
constexpr int32_t kUnknownJoins = -1;  // until every list is emptied

}  // namespace

bool g_ObjectMarkerFlag = false;
uint32_t g_ObjectEventGeneration = 1;

CEvent::~CEvent() { delete m_code; }

bool CEvent::Load(const uint8_t* entry, const uint8_t* base) {
    uint32_t actions, action;
    std::memcpy(&actions, entry, 4);
    if (actions == 0) return true;
    std::memcpy(&action, entry + 4, 4);
    int32_t codeIndex;
    std::memcpy(&codeIndex, base + action + 32, 4);
    delete m_code;
    m_text = kEventText;
    m_code = new CCode(codeIndex, 0);
    return true;
}

CObject::CObject(int index) : m_index(index) { Clear(); }

CObject::~CObject() {
    Clear();
    m_instanceArray.Free();
    for (EventSlots& s : m_events) QB_FREE(s.events);
}

void CObject::Clear() {
    Object_EventsChanged();
    Object_FamilyShapeChanged();
    m_flags = OBJECT_VISIBLE | OBJECT_COLLISIONS;
    m_spriteIndex = -1;
    m_depth = 0;
    m_parentIndex = -1;
    m_maskIndex = -1;
    m_parent = nullptr;
    SetName(nullptr);
    QB_FREE(m_points);
    m_points = nullptr;
    m_pointCount = 0;
    for (EventSlots& s : m_events) {
        for (int n = 0; n < s.count; ++n) delete s.events[n];
        QB_FREE(s.events);
        s.events = nullptr;
        s.count = 0;
    }
    m_instances.Clear();
    m_instanceArray.Clear();
    m_familyInstances.Clear();
}

void CObject::SetName(const char* text) {
    QB_FREE(m_name);
    m_name = nullptr;
    if (!text || !*text) return;
    const size_t n = std::strlen(text) + 1;
    m_name = static_cast<char*>(MemoryManager::Alloc(n, "Object_Class", 81, false));
    std::memcpy(m_name, text, n);
}

void CObject::TakeName(char* text) {
    QB_FREE(m_name);
    m_name = text;
}

CEvent*& CObject::Slot(int type, int number) {
    Object_EventsChanged();
    EventSlots& s = m_events[type];
    if (number >= s.count) {
        s.events = static_cast<CEvent**>(MemoryManager::Realloc(s.events, sizeof(CEvent*) * size_t(number + 1), "Object_Class", 271));
        for (int i = s.count; i <= number; ++i) s.events[i] = nullptr;
        s.count = number + 1;
    }
    return s.events[number];
}

void CObject::SetEvent(int type, int number, CCode* code) {
    CEvent*& slot = Slot(type, number);
    if (!slot) slot = new CEvent();
    delete slot->m_code;
    slot->m_code = code;
    slot->m_text = kEventText;
}

void CObject::ClearEvent(int type, int number) {
    if (type < 0 || type >= kEventTypeCount || number < 0 || number >= m_events[type].count) return;
    CEvent*& slot = Slot(type, number);
    delete slot;
    slot = nullptr;
}

CEvent* CObject::GetEvent(int type, int number) const {
    if (type < 0 || type >= kEventTypeCount || number < 0) {
        Error_ReportScript("Invalid event argument", true);
        return nullptr;
    }
    const EventSlots& s = m_events[type];
    if (number >= s.count) return nullptr;
    CEvent* e = s.events[number];
    return e && e->HasCode() ? e : nullptr;
}

CEvent* CObject::FindEvent(int type, int number) const {
    const CObject* o = this;
    for (int steps = ChainLimit(); o && steps > 0; --steps) {
        if (CEvent* e = o->GetEvent(type, number)) return e;
        if (o->m_parentIndex < 0) return nullptr;
        o = Object_Data(o->m_parentIndex);
    }
    return nullptr;
}

bool CObject::IsDescendantOf(int ancestor) const {
    int p = m_parentIndex;
    for (int steps = ChainLimit(); p >= 0 && steps > 0; --steps) {
        const CObject* o = Object_Data(p);
        if (!o) return false;
        if (p == ancestor) return true;
        p = o->m_parentIndex;
    }
    return false;
}

bool CObject::Compile() {
    for (int t = 0; t < kEventTypeCount; ++t) {
        g_EventType = t;
        for (int n = 0; n < m_events[t].count; ++n) {
            CEvent* e = m_events[t].events[n];
            if (!e || !e->HasCode()) continue;
            g_EventNumber = n;
            if (!e->Compile()) return false;
        }
    }
    return true;
}

void ObjectInstances::Add(CInstance* instance) {
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 16;
        items = static_cast<CInstance**>(QB_REALLOC(items, sizeof(CInstance*) * size_t(capacity)));
    }
    instance->objectSlot = count;
    items[count++] = instance;
}

void ObjectInstances::Remove(CInstance* instance) {
    const int32_t at = instance->objectSlot;
    // An instance changed to another object is still listed under its old one.
    if (at < 0 || at >= count || items[at] != instance) return;
    items[at] = nullptr;
    instance->objectSlot = -1;
    if (++holes * 2 <= count) return;
    int32_t kept = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (CInstance* i = items[k]) {
            i->objectSlot = kept;
            items[kept++] = i;
        }
    }
    count = kept;
    holes = 0;
}

// Instances keep their stale places: Remove checks the entry, Add sets the place.
void ObjectInstances::Clear() { count = holes = 0; }

void ObjectInstances::Free() {
    QB_FREE(items);
    items = nullptr;
    count = capacity = holes = 0;
}

// Every join of family lists takes one number, the same on every list it
// enters, so an instance's place is one number whichever family asks.
void CObject::AddInstance(CInstance* instance) {
    m_instances.Append(instance);
    m_instanceArray.Add(instance);
    const uint64_t seq = g_familySeq++;
    int steps = ChainLimit();
    for (CObject* o = this; o && steps-- > 0; o = o->m_parent) o->m_familyInstances.Append(instance, seq);
    // Lists all emptied since its last join hold none of its nodes; a join
    // that lived through a change of parents leaves nodes no record can say.
    if (instance->familyClears != g_familyClears) instance->familyJoins = 0;
    if (instance->familyJoins > 0 && instance->familyShape != g_familyShape) instance->familyJoins = kUnknownJoins;
    if (instance->familyJoins >= 0) ++instance->familyJoins;
    instance->familyObject = instance->familyJoins == 1 ? this : nullptr;
    instance->familySeq = seq;
    instance->familyShape = g_familyShape;
    instance->familyClears = g_familyClears;
}

void CObject::RemoveInstance(CInstance* instance) {
    // Only the removal of a join under this object ends it; any removal
    // leaves the record to the lists' index until the next join.
    const bool own = m_instances.Remove(instance);
    if (instance->familyShape != g_familyShape) instance->familyJoins = kUnknownJoins;
    if (own && instance->familyJoins > 0) --instance->familyJoins;
    m_instanceArray.Remove(instance);
    int steps = ChainLimit();
    for (CObject* o = this; o && steps-- > 0; o = o->m_parent) o->m_familyInstances.Remove(instance);
    instance->familyObject = nullptr;
}

bool CObject::FamilyPlace(const CInstance* instance, uint64_t* seq) const {
    if (instance->familyObject && instance->familyShape == g_familyShape && instance->familyClears == g_familyClears) {
        int steps = ChainLimit();
        for (const CObject* o = instance->familyObject; o && steps-- > 0; o = o->m_parent) {
            if (o == this) {
                *seq = instance->familySeq;
                return true;
            }
        }
        return false;
    }
    const auto* node = m_familyInstances.FirstOf(const_cast<CInstance*>(instance));
    if (!node) return false;
    *seq = node->seq;
    return true;
}

void Object_FamilyShapeChanged() { ++g_familyShape; }

void CObject::ClearInstanceLists() {
    m_instances.Clear();
    m_instanceArray.Clear();
    m_familyInstances.Clear();
}

void Object_Init() {
    Object_FreeAll();
    Table();
}

CObject* Object_Data(int index) {
    return static_cast<unsigned>(index) < g_dense.size() ? g_dense[size_t(index)] : nullptr;
}
bool Object_Exists(int index) { return Object_Data(index) != nullptr; }
int Object_Count() { return g_objectCount; }

const char* Object_Name(int index) {
    const CObject* o = Object_Data(index);
    if (!o) return "<undefined>";
    return o->m_name ? o->m_name : "";
}

int Object_Find(const char* name) {
    if (!g_objects || !name) return -1;
    for (int b = 0; b < g_objects->BucketCount(); ++b) {
        for (auto* n = g_objects->BucketAt(b).first; n; n = n->next) {
            if (n->value && n->value->m_name && std::strcmp(n->value->m_name, name) == 0) return n->key;
        }
    }
    return -1;
}

void Object_Insert(CObject* object) {
    // Every object present lies below the count: an index at or past it is
    // new, and its chain holds nothing to replace (the loader's case).
    if (object->m_index < g_objectCount) Table().DeleteWithValue(object->m_index, HASH_DELETE_VALUE);
    Table().Insert(object->m_index, object);
    DenseSet(object->m_index, object);
    if (object->m_index >= g_objectCount) g_objectCount = object->m_index + 1;
    Object_EventsChanged();
}

int Object_Add() {
    const int index = g_objectCount;
    CObject* o = new CObject(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    Table().Insert(index, o);
    DenseSet(index, o);
    ++g_objectCount;
    Object_EventsChanged();
    return index;
}

void Object_SetCount(int count) {
    if (count > g_objectCount) g_objectCount = count;
    Object_EventsChanged();
}

bool Object_Delete(int index) {
    // Out of the table, but kept to the game's end: instances of it still
    // point at it (their events, their drawing).
    if (CObject* o = Object_Data(index)) g_deleted.push_back(o);
    if (g_objects) g_objects->Delete(index);
    DenseSet(index, nullptr);
    Object_EventsChanged();
    return true;
}

void Object_ResolveParents() {
    Object_EventsChanged();
    Object_FamilyShapeChanged();
    Object_ForEach([](CObject* o) {
        if (o->m_parentIndex >= 0 && o->m_parentIndex < 100000) {
            if (CObject* p = Object_Data(o->m_parentIndex)) o->m_parent = p;
        }
    });
}

void Object_ClearAllInstanceLists() {
    Object_ForEach([](CObject* o) { o->ClearInstanceLists(); });
    ++g_familyClears;
}

void Object_FreeAll() {
    for (CObject* o : g_deleted) delete o;
    g_deleted.clear();
    if (g_objects) g_objects->Clear(HASH_DELETE_VALUE);
    delete g_objects;
    g_objects = nullptr;
    g_dense.clear();
    g_objectCount = 0;
    Object_EventsChanged();
}
