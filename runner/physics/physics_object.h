// CPhysicsObject: an instance's body in a physics world, its origin offset
// and the fixtures bound to it by id.
//
// Invariant: the body's user data is the instance; every library fixture of
// the body belongs to exactly one bound fixture, whose pieces carry it in
// their user data. A bound fixture is one library fixture, or for a chain
// one two-sided edge per segment; its first piece stands for all of them.
// Bound ids run from 0 and are never reused.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "runner/object/instance.h"

class CPhysicsWorld;

struct PhysicsBoundFixture {
    int32_t id = 0;
    uint32_t categoryBits = 0, maskBits = 0;
    int16_t group = 0;
    std::vector<b2Fixture*> pieces;

    b2Fixture* First() const { return pieces.empty() ? nullptr : pieces.front(); }
};

// The bound fixture a library fixture belongs to.
inline PhysicsBoundFixture* Physics_BoundOf(const b2Fixture* f) {
    return reinterpret_cast<PhysicsBoundFixture*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}
// The instance a body carries; null for none.
inline CInstance* Physics_InstanceOf(const b2Body* b) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(b)->GetUserData().pointer);
}

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot);
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Enters the pieces under the next bound id; answers the id.
    int32_t AddFixture(PhysicsBoundFixture* bound);
    PhysicsBoundFixture* Fixture(int32_t id) const;

    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassProperties(float mass, float centreX, float centreY, float inertia);
    float GetFriction(int32_t id) const;
    float GetDensity(int32_t id) const;
    float GetRestitution(int32_t id) const;
    void SetFriction(int32_t id, float value);
    void SetDensity(int32_t id, float value);
    void SetRestitution(int32_t id, float value);
    bool RemoveFixture(int32_t id);
    // Destroys the body in its world and empties the bound fixtures.
    void Destroy();

    CPhysicsWorld* world;
    b2Body* body;
    float offsetX, offsetY;  // pixels
    float lastX = 0, lastY = 0;  // metres, before the frame's step
    int32_t categorySlot;
    int32_t nextFixtureId = 0;

private:
    std::vector<PhysicsBoundFixture*> m_fixtures;  // by id; null once removed
};

inline CPhysicsObject* Physics_ObjectOf(const CInstance* instance) {
    return instance ? static_cast<CPhysicsObject*>(instance->physicsObject) : nullptr;
}

// Destroys and frees the instance's physics object, if it has one.
void Physics_DestroyObject(CInstance* instance);
