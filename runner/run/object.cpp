/*
 * Keeps the object definitions in a table by index, and for each the lists of its own and its
 * descendants' instances. Adding and removing an instance walk the same m_parent chain, so the
 * chain must not change while instances are listed.
 */
#include "runner/run/object.h"

#include <cstdio>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/run/hash.h"
#include "runner/run/run_services.h"

namespace {

CHash<CObject*>* g_objects = nullptr;
int32_t g_objectCount = 0;

CHash<CObject*>& Table() {
    if (!g_objects) g_objects = new CHash<CObject*>(512);
    return *g_objects;
}

}  // namespace

CObject::CObject(int index) : m_index(index) { Clear(); }

CObject::~CObject() { Clear(); }

void CObject::Clear() {
    // The constructor comes here too, so the frees below rely on the null member initialisers.
    // m_index stays, being the table's key.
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
    m_instances.Clear();
    m_familyInstances.Clear();
}

void CObject::SetName(const char* text) {
    // The old name goes first, so text must not point into it. Null and empty text both leave the
    // name null.
    QB_FREE(m_name);
    m_name = nullptr;
    if (!text || !*text) return;
    const size_t n = std::strlen(text) + 1;
    m_name = static_cast<char*>(MemoryManager::Alloc(n, "Object_Class", 81, false));
    std::memcpy(m_name, text, n);
}

void CObject::AddInstance(CInstance* instance) {
    m_instances.Append(instance);
    // The parent chain ends at a missing parent; a cycle ends after as many steps as objects.
    int steps = g_objectCount + 1;
    for (CObject* o = this; o && steps-- > 0; o = o->m_parent) o->m_familyInstances.Append(instance);
}

void CObject::RemoveInstance(CInstance* instance) {
    m_instances.Remove(instance);
    int steps = g_objectCount + 1;
    for (CObject* o = this; o && steps-- > 0; o = o->m_parent) o->m_familyInstances.Remove(instance);
}

void Object_Init() {
    Object_FreeAll();
    Table();
}

CObject* Object_Data(int index) { return g_objects ? g_objects->Find(index) : nullptr; }
bool Object_Exists(int index) { return Object_Data(index) != nullptr; }
int Object_Count() { return g_objectCount; }

void Object_Insert(CObject* object) {
    Table().DeleteWithValue(object->m_index, HASH_DELETE_VALUE);
    Table().Insert(object->m_index, object);
    // Inserting index 7 when the count is 3 makes it 8; indices nobody filled still look up as
    // null.
    if (object->m_index >= g_objectCount) g_objectCount = object->m_index + 1;
}

int Object_Add() {
    // The count lies above every index in use, so the new object replaces none.
    const int index = g_objectCount;
    CObject* o = new CObject(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    Table().Insert(index, o);
    ++g_objectCount;
    return index;
}

void Object_FreeAll() {
    if (g_objects) g_objects->Clear(HASH_DELETE_VALUE);
    delete g_objects;
    g_objects = nullptr;
    // The count falls with the table, so new indices start at 0 again.
    g_objectCount = 0;
}
