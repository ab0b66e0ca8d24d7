// Joints between the bodies of instances, kept in one map by id across
// every world and room; CPhysicsWorld::CreateJoint enters them, and its
// RemoveJoint and RemoveAllJoints take them out.
//
// Invariant: every record in the map names a live library joint of its own
// world, whose user data is the record; ids are handed out from 1 and never
// reused or reset. A library joint never outlives its record: explicit
// removal, a body's destruction and a world's destruction all take the
// record out of the map in the same call, and a gear that leans on a joint
// is removed before that joint.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsWorld;

// The library's joint kinds, with the rope (a distance joint to the library)
// kept apart.
enum PhysicsJointKind : int32_t {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointMouse = 5,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
};

struct PhysicsJointRecord {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    // Distance, wheel and weld springs as scripts set them; the library's
    // stiffness and damping are made from them before each step.
    float frequency = 0, dampingRatio = 0;
    float length = 0;     // distance: the length as set, in metres
    float maxLength = 0;  // rope: the longest it gets, as set, in metres
};

PhysicsJointRecord* PhysicsJoint_Find(int32_t id);
PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint);
// The springs of every joint of the library world, from their records.
void PhysicsJoint_UpdateSprings(b2World* world);
// Removes the record and its library joint (gears that lean on it first).
void PhysicsJoint_Remove(PhysicsJointRecord* record);
// Removes every joint attached to the body.
void PhysicsJoint_RemoveAttached(b2Body* body);
int32_t PhysicsJoint_Count();
int32_t PhysicsJoint_LastId();

void PhysicsJoint_EnableMotor(PhysicsJointRecord* record, bool flag);
float PhysicsJoint_GetValue(const PhysicsJointRecord* record, int32_t field);
void PhysicsJoint_SetValue(PhysicsJointRecord* record, int32_t field, float value);
// The library's stiffness and damping of a spring joint from its frequency
// and damping ratio (at the bodies' present masses).
void PhysicsJoint_UpdateSpring(PhysicsJointRecord* record);
// A distance joint with a spring has no length limits; without one it holds
// its length rigidly. Sets the spring too.
void PhysicsJoint_ApplyDistanceMode(PhysicsJointRecord* record);
