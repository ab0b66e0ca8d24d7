// The phy_* builtin variables: an instance's body read and written through
// its physics object, in pixels and degrees. Without a physics object (or,
// for those in pixels, without a world in the current room) a variable
// answers false and does nothing; the collision variables need only the world.
#include "runner/physics/physics_variables.h"

#include <cmath>

#include "runner/core/game_options.h"
#include "runner/core/timing.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// Radians to degrees with pi in single precision.
constexpr double kDegrees = 180.0 / double(3.14159265358979f);

// Narrows a script number to single. A double beyond the largest single becomes infinity of the
// same sign first, because C++ leaves that conversion undefined: 1e39 gives INFINITY. NaN fails
// both comparisons and passes through as NaN.
float Single(RValue* v) {
    const double d = RValue_ToReal(v);
    if (d > 3.4028234663852886e38) return INFINITY;
    if (d < -3.4028234663852886e38) return -INFINITY;
    return float(d);
}
// Only values above one half count as true: 0.51 and 1 do, while 0.5, 0 and -1 do not.
bool Flag(RValue* v) { return RValue_ToReal(v) > 0.5; }
// Returns true so that a getter can store its value and report success in one statement.
bool Answer(RValue* result, double d) {
    RValue_SetReal(result, d);
    return true;
}

// The frame rate phy_speed_x and phy_speed_y divide by.
double FrameRate() {
    // With the version2 flag the rate comes from the game-speed clock, otherwise from the linked
    // room's speed, or 0 when no room is linked.
    if (g_Header.version2) return g_GameSpeedClock.GetFPS();
    return g_PhysicsRoom.speed ? double(*g_PhysicsRoom.speed) : 0.0;
}

// The body of an instance with a physics object, with the world's scale
// when the variable needs it.
struct Access {
    CPhysicsObject* object = nullptr;
    b2Body* body = nullptr;
    // Stays 0 unless Reach was called with needWorld, so an expression that uses the scale has to
    // ask for the world.
    float scale = 0;
};
// Fills the access step by step and stops at the first thing missing. The object is looked up
// afresh on each call, and one whose body is null counts as no object at all. A caller may use the
// access only after a true result.
bool Reach(CInstance* self, bool needWorld, Access* a) {
    a->object = Physics_ObjectOf(self);
    if (!a->object || !a->object->body) return false;
    a->body = a->object->body;
    if (!needWorld) return true;
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    a->scale = world->scale;
    return true;
}

// phy_speed_x² + phy_speed_y², in single precision.
float SpeedSquared(const Access& a) {
    // The division by the frame rate runs in double and is narrowed before squaring. With velocity
    // (18, 24), scale 0.1 and 60 frames per second the parts are 3 and 4, the result 25, and
    // phy_speed answers 5.
    const float x = float(a.body->GetLinearVelocity().x / a.scale / FrameRate());
    const float y = float(a.body->GetLinearVelocity().y / a.scale / FrameRate());
    return x * x + y * y;
}

#define QB_PHY_GET(Name, needWorld, expr)                               \
    bool GV_Phy##Name(CInstance* self, int32_t, RValue* result) {      \
        Access a;                                                       \
        if (!Reach(self, needWorld, &a)) return false;                  \
        return Answer(result, (expr));                                  \
    }
// Defines one setter. The statement sees a, the value as the single v, and the raw value for
// flags; the cast to void quiets the unused warning where v is not needed. It returns true once
// the body is reached, even if a check inside the statement turned the value down. A comma outside
// parentheses would split the statement into extra macro arguments.
#define QB_PHY_SET(Name, needWorld, stmt)                               \
    bool SV_Phy##Name(CInstance* self, int32_t, RValue* value) {       \
        Access a;                                                       \
        if (!Reach(self, needWorld, &a)) return false;                  \
        const float v = Single(value);                                  \
        (void)v;                                                        \
        stmt;                                                           \
        return true;                                                    \
    }

// Positions and velocities are divided by the scale on reading and multiplied by it on writing. A
// setter for one axis passes the body's present value for the other, which therefore stays as it
// was. The speed pair also converts between per second and per frame: writing 3 to phy_speed_x at
// scale 0.1 and 60 frames per second sets a velocity of 18. Rotation and angular velocity are
// handed over without conversion here. Clearing the fixed-rotation flag must first pass the mass
// check, while setting it needs none.
QB_PHY_GET(Rotation, false, a.body->GetAngle() * kDegrees)
QB_PHY_SET(Rotation, false, a.object->SetRotation(v))
QB_PHY_GET(PositionX, true, a.body->GetPosition().x / a.scale)
QB_PHY_SET(PositionX, true, a.object->SetPosition(v * a.scale, a.body->GetPosition().y))
QB_PHY_GET(PositionY, true, a.body->GetPosition().y / a.scale)
QB_PHY_SET(PositionY, true, a.object->SetPosition(a.body->GetPosition().x, v * a.scale))
QB_PHY_GET(AngularVelocity, false, a.body->GetAngularVelocity() * kDegrees)
QB_PHY_SET(AngularVelocity, false, a.object->SetAngularVelocity(v))
QB_PHY_GET(LinearVelocityX, true, a.body->GetLinearVelocity().x / a.scale)
QB_PHY_SET(LinearVelocityX, true, a.object->SetLinearVelocity(v * a.scale, a.body->GetLinearVelocity().y))
QB_PHY_GET(LinearVelocityY, true, a.body->GetLinearVelocity().y / a.scale)
QB_PHY_SET(LinearVelocityY, true, a.object->SetLinearVelocity(a.body->GetLinearVelocity().x, v * a.scale))
QB_PHY_GET(SpeedX, true, a.body->GetLinearVelocity().x / a.scale / FrameRate())
QB_PHY_SET(SpeedX, true,
           a.object->SetLinearVelocity(float(v * a.scale * FrameRate()), a.body->GetLinearVelocity().y))
QB_PHY_GET(SpeedY, true, a.body->GetLinearVelocity().y / a.scale / FrameRate())
QB_PHY_SET(SpeedY, true,
           a.object->SetLinearVelocity(a.body->GetLinearVelocity().x, float(v * a.scale * FrameRate())))
QB_PHY_GET(AngularDamping, false, a.body->GetAngularDamping())
QB_PHY_SET(AngularDamping, false, if (PhysicsCheck_Damping(v, true)) a.body->SetAngularDamping(v))
QB_PHY_GET(LinearDamping, false, a.body->GetLinearDamping())
QB_PHY_SET(LinearDamping, false, if (PhysicsCheck_Damping(v, false)) a.body->SetLinearDamping(v))
QB_PHY_GET(Bullet, false, a.body->IsBullet() ? 1 : 0)
QB_PHY_SET(Bullet, false, a.body->SetBullet(Flag(value)))
QB_PHY_GET(FixedRotation, false, a.body->IsFixedRotation() ? 1 : 0)
QB_PHY_SET(FixedRotation, false,
           if (Flag(value) || PhysicsCheck_BodyMass(a.body, nullptr, nullptr, 0.0f, nullptr, 0.0f, false))
               a.body->SetFixedRotation(Flag(value)))
QB_PHY_GET(Active, false, a.body->IsEnabled() ? 1 : 0)
QB_PHY_SET(Active, false, a.body->SetEnabled(Flag(value)))
QB_PHY_GET(Mass, false, a.body->GetMass())
QB_PHY_GET(Inertia, false, a.body->GetInertia())
QB_PHY_GET(ComX, true, a.body->GetWorldCenter().x / a.scale)
QB_PHY_GET(ComY, true, a.body->GetWorldCenter().y / a.scale)
QB_PHY_GET(Speed, true, std::sqrt(SpeedSquared(a)))
QB_PHY_GET(Dynamic, false, a.body->GetType() == b2_dynamicBody ? 1 : 0)
QB_PHY_GET(Kinematic, false, a.body->GetType() == b2_kinematicBody ? 1 : 0)
QB_PHY_GET(Sleeping, false, a.body->IsAwake() ? 0 : 1)
QB_PHY_GET(PositionXprevious, true, a.object->lastX / a.scale)
QB_PHY_GET(PositionYprevious, true, a.object->lastY / a.scale)

bool GV_PhyCollisionPoints(CInstance* self, int32_t, RValue* result) {
    // Needs no physics object. Outside a collision event the count is 0, which is still a
    // successful answer; only a missing world returns false.
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    return Answer(result, world->GetCollisionPointCount(self));
}

// Point or normal i of the collision being reported; false without one.
template <bool Normal, bool Y>
bool GV_PhyCollision(CInstance* self, int32_t index, RValue* result) {
    const CPhysicsWorld* world = Physics_CurrentWorld();
    float x = 0, y = 0;
    if (!world) return false;
    // Both lookups fill x and y together, and the Y argument then picks which one is answered. The
    // index runs over the points of all manifolds in the collision.
    const bool found = Normal ? world->GetCollisionNormal(self, index, &x, &y) : world->GetCollisionPoint(self, index, &x, &y);
    if (!found) return false;
    return Answer(result, Y ? y : x);
}

// The collision rows share one template: its first argument picks the normal over the point, its
// second picks y over x.
const PhysicsVariable kVariables[] = {
    {"phy_rotation", GV_PhyRotation, SV_PhyRotation},
    {"phy_position_x", GV_PhyPositionX, SV_PhyPositionX},
    {"phy_position_y", GV_PhyPositionY, SV_PhyPositionY},
    {"phy_angular_velocity", GV_PhyAngularVelocity, SV_PhyAngularVelocity},
    {"phy_linear_velocity_x", GV_PhyLinearVelocityX, SV_PhyLinearVelocityX},
    {"phy_linear_velocity_y", GV_PhyLinearVelocityY, SV_PhyLinearVelocityY},
    {"phy_speed_x", GV_PhySpeedX, SV_PhySpeedX},
    {"phy_speed_y", GV_PhySpeedY, SV_PhySpeedY},
    {"phy_angular_damping", GV_PhyAngularDamping, SV_PhyAngularDamping},
    {"phy_linear_damping", GV_PhyLinearDamping, SV_PhyLinearDamping},
    {"phy_bullet", GV_PhyBullet, SV_PhyBullet},
    {"phy_fixed_rotation", GV_PhyFixedRotation, SV_PhyFixedRotation},
    {"phy_active", GV_PhyActive, SV_PhyActive},
    {"phy_mass", GV_PhyMass, nullptr},
    {"phy_inertia", GV_PhyInertia, nullptr},
    {"phy_com_x", GV_PhyComX, nullptr},
    {"phy_com_y", GV_PhyComY, nullptr},
    {"phy_speed", GV_PhySpeed, nullptr},
    {"phy_dynamic", GV_PhyDynamic, nullptr},
    {"phy_kinematic", GV_PhyKinematic, nullptr},
    {"phy_sleeping", GV_PhySleeping, nullptr},
    {"phy_position_xprevious", GV_PhyPositionXprevious, nullptr},
    {"phy_position_yprevious", GV_PhyPositionYprevious, nullptr},
    {"phy_collision_points", GV_PhyCollisionPoints, nullptr},
    {"phy_collision_x", GV_PhyCollision<false, false>, nullptr},
    {"phy_collision_y", GV_PhyCollision<false, true>, nullptr},
    {"phy_col_normal_x", GV_PhyCollision<true, false>, nullptr},
    {"phy_col_normal_y", GV_PhyCollision<true, true>, nullptr},
};

}  // namespace

// The count is taken from the array itself, so a new row needs no other change. The table is
// static and the caller must not free it.
const PhysicsVariable* Physics_Variables(int* count) {
    *count = int(sizeof kVariables / sizeof kVariables[0]);
    return kVariables;
}
