// CObject: an object definition, the class of a set of instances, and the
// object table keyed by object index.
//
// Invariant: an instance is in the own list of exactly the object it is bound
// to, and in the family lists of that object and each of its ancestors; the
// object table holds each live object once under its index, and the object
// count never shrinks.
#pragma once

#include <cstdint>

#include "runner/run/linked_list.h"

class CInstance;

constexpr uint32_t OBJECT_SOLID = 1u << 0;
constexpr uint32_t OBJECT_VISIBLE = 1u << 1;
constexpr uint32_t OBJECT_PERSISTENT = 1u << 2;
constexpr uint32_t OBJECT_COLLISION_EVENTS = 1u << 3;
constexpr uint32_t OBJECT_COLLISIONS = 1u << 4;

class CObject {
public:
    explicit CObject(int index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Clear();
    void SetName(const char* text);
    const char* GetName() const { return m_name; }

    // Own list, then the family list of this object and of every ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);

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
    SLinkedList<CInstance*> m_instances;        // own instances, in the order added
    SLinkedList<CInstance*> m_familyInstances;  // own and descendants' instances
};

// The object table.
void Object_Init();
CObject* Object_Data(int index);  // null when absent
bool Object_Exists(int index);
int Object_Count();
// Stores an object under its index (loader and tests); the count covers it.
void Object_Insert(CObject* object);
// A new object named "__newobject<index>" at index = count.
int Object_Add();
void Object_FreeAll();
