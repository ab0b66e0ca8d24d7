// Checks made before every call of the physics library that a script can
// reach. The library's own assertions end the process and cannot be hooked,
// so each input that would trip one is refused here first: the refusal is
// reported as the assertion handler reports a library assertion (non-fatal),
// and the caller then creates and changes nothing.
#pragma once

#include <box2d/box2d.h>

// The library's assertion hook as the runner sees it: (condition, text).
using PhysicsAssertHook = void (*)(bool condition, const wchar_t* text);
extern PhysicsAssertHook g_PhysicsAssertHook;

// Reports "%ls %s" (the text, then the empty context) as a non-fatal script
// error when the condition is false.
void Physics_AssertHandler(bool condition, const wchar_t* text);

// Each check answers true when the input is safe; otherwise it reports the
// text of the assertion it guards and answers false.
bool PhysicsCheck(bool ok, const wchar_t* text);
bool PhysicsCheck_Finite(float v, const wchar_t* text);
bool PhysicsCheck_Finite(const b2Vec2& v, const wchar_t* text);

// Bodies.
bool PhysicsCheck_BodyDef(const b2BodyDef& def);
bool PhysicsCheck_Damping(float damping, bool angular);
bool PhysicsCheck_Density(float density);
// The mass the library would compute for the body with its fixtures, less
// `removed` (null: none), with `changed` at `density` (null: none) and a new
// fixture of `added` shape at `addedDensity` (null: none) at the list's head.
bool PhysicsCheck_BodyMass(const b2Body* body, const b2Fixture* removed, const b2Fixture* changed, float density,
                           const b2Shape* added, float addedDensity, bool fixedRotation);
bool PhysicsCheck_MassData(const b2Body* body, const b2MassData& mass);
// Friction is mixed as the square root of two fixtures' product, so two at
// the ceiling still multiply to a finite single.
constexpr float kPhysicsFrictionCeiling = 1.0e18f;
bool PhysicsCheck_Friction(float friction);

// Shapes, in metres.
// The farthest a fixture's shape may reach from its body's origin. Well past
// that (from about 2.6e9 m against a body of a metre) the library's
// time-of-impact code loses its simplex to rounding and asserts; a thousand
// kilometres leaves room of three orders and more than any room needs.
constexpr float kPhysicsShapeReach = 1.0e6f;
bool PhysicsCheck_Reach(float extent);
bool PhysicsCheck_Reach(const b2Vec2* points, int count);
bool PhysicsCheck_Circle(float radius);
bool PhysicsCheck_Box(float halfWidth, float halfHeight);
bool PhysicsCheck_Polygon(const b2Vec2* points, int count);
bool PhysicsCheck_Edge(const b2Vec2& a, const b2Vec2& b);
bool PhysicsCheck_Chain(const b2Vec2* points, int count, bool loop);

// Joints.
bool PhysicsCheck_JointBodies(const b2Body* a, const b2Body* b);
bool PhysicsCheck_Limits(float lower, float upper);
bool PhysicsCheck_PulleyRatio(float ratio);
bool PhysicsCheck_FrictionForce(float force, bool torque);
bool PhysicsCheck_GearRatio(float ratio);
// A gear moves the second body of each of its joints: both must be dynamic.
bool PhysicsCheck_GearBodies(b2Joint* joint1, b2Joint* joint2);
