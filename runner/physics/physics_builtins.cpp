// The physics builtins of the world, the fixture definitions and the physics
// objects of instances, registered in the families' order; the debug
// drawing, joint and particle families take their places between them.
#include <cstdio>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics_builtins.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_families.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_services.h"
#include "runner/physics/physics_world.h"

namespace {

// Turns the overlap test's angle from degrees into radians: 90 becomes about 1.5708.
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetAll = -3;
// Targets from here up are read as instance ids and smaller ones as object indices, so the two
// ranges must not meet.
constexpr int32_t kInstanceIdBase = 100000;

const char kNoWorld[] = "The current room does not have a physics world representation";
const char kNoRoom[] = "No room is available to create a physics world for";
const char kNoObject[] = "The instance does not have an associated physics representation";
const char kNoFixture[] = "The physics fixture does not exist";
const char kNoWorldToBind[] = "Cannot bind a fixture if no physics world exists for the current room";
const char kNotValid[] = "  is not valid.";

// Returns nothing, so a void builtin can report and leave in one statement, return Report(text).
void Report(const char* text) { Error_ReportScript(text, false); }

// Gives the builtins the one signature that the registration tables take. The argument count has
// no name here, so a body reads its arguments by position without knowing how many came; the
// expected number stands in its table row.
#define QB_BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, CInstance*, int, [[maybe_unused]] RValue* args)

// Calls bind(instance) for every instance a target names (-1 self, -3 every
// usable instance of the room, an instance id, else an object's usable
// instances); false, after its report, for an instance id that names none.
template <typename Visit>
bool ForTargets(int32_t target, CInstance* self, const char* notValid, Visit visit) {
    // Self is swapped for its own id and then takes the instance id path below. Without a self the
    // target becomes 99999, just under the instance ids, and is looked up as an object index
    // instead.
    if (target == kTargetSelf) target = self ? self->id : kInstanceIdBase - 1;
    if (target == kTargetAll) {
        for (CInstance* i = g_RoomActiveList ? g_RoomActiveList->first : nullptr; i;) {
            // The next link is read before the visit, so the walk can go on even if the visit
            // takes this instance out of the list.
            CInstance* next = i->next;
            // A visitor that returns true ends the walk early. The function's own result is true
            // either way, since it tells whether the target was valid and not what the visitor
            // found.
            if (i->Usable() && visit(i)) return true;
            i = next;
        }
        return true;
    }
    if (target >= kInstanceIdBase) {
        CInstance* i = Instance_Lookup(target);
        if (!i) {
            Report(notValid);
            return false;
        }
        // One named instance is visited without the Usable test that the two walks make, and the
        // visitor's answer is dropped because nothing is left to stop.
        visit(i);
        return true;
    }
    const CObject* object = Object_Data(target);
    // An index with no object is not an error here: nobody is visited, nothing is reported, and
    // the caller keeps whatever default it set beforehand.
    if (!object) return true;
    for (auto* node = object->m_instances.First(); node;) {
        auto* next = node->next;
        if (node->item->Usable() && visit(node->item)) return true;
        node = next;
    }
    return true;
}

// The world, after the report of its absence.
CPhysicsWorld* World() {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Report(kNoWorld);
    return world;
}

// ---- the world ----

QB_BUILTIN(F_PhysicsWorldCreate) {
    const float scale = ZZGF(args, 0);
    // The room test must come before the g_PhysicsRoom pointers are followed in the next two
    // statements.
    if (!Physics_HasRoom()) return Report(kNoRoom);
    const int32_t speed = Physics_FramesPerSecond(*g_PhysicsRoom.speed);
    // A reference to the room's own pointer, so that the assignment further down stores the new
    // world in the room and not in a local copy.
    CPhysicsWorld*& world = *g_PhysicsRoom.world;
    // A second call in the same room keeps the world that is there and replaces only its scale and
    // update speed. Lengths that were multiplied by the old scale are not converted here.
    if (world) {
        world->scale = scale;
        world->updateSpeed = speed;
    } else {
        world = new CPhysicsWorld(scale, speed);
    }
}

// The world for the world's setters: no room, then no world, reported.
CPhysicsWorld* WorldForSetting() {
    if (!Physics_HasRoom()) {
        Report(kNoRoom);
        return nullptr;
    }
    return World();
}

QB_BUILTIN(F_PhysicsWorldGravity) {
    // Both components are handed over as given; the world's scale is not applied at this point,
    // unlike the lengths in the shape builtins.
    if (CPhysicsWorld* world = WorldForSetting()) world->SetGravity(ZZGF(args, 0), ZZGF(args, 1));
}

QB_BUILTIN(F_PhysicsWorldUpdateSpeed) {
    if (CPhysicsWorld* world = WorldForSetting()) world->updateSpeed = ZZGI32(args, 0);
}

QB_BUILTIN(F_PhysicsWorldUpdateIterations) {
    if (CPhysicsWorld* world = WorldForSetting()) world->iterations = ZZGI32(args, 0);
}

QB_BUILTIN(F_PhysicsPauseEnable) {
    // Asks for the world directly and not through WorldForSetting, so a missing room and a missing
    // world give the same report, one that names the function.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return Report("physics_pause_enable() The current room does not have a physics world representation");
    world->paused = ZZGB(args, 0);
}

// ---- fixture definitions ----

CPhysicsFixture* Fixture(RValue* args) {
    // The fixture's id is argument 0 in each builtin that calls this. Null means the report is
    // already made, so callers only have to skip their work.
    CPhysicsFixture* f = PhysicsFixture_Find(ZZGI32(args, 0));
    if (!f) Report(kNoFixture);
    return f;
}

// The fixture and the world whose scale sizes it: no fixture, then no world.
CPhysicsFixture* FixtureWithWorld(RValue* args, float* scale) {
    CPhysicsFixture* f = Fixture(args);
    if (!f) return nullptr;
    // The scale is written only once both the fixture and the world are found, so callers may use
    // it only under a non-null result.
    const CPhysicsWorld* world = World();
    if (!world) return nullptr;
    *scale = world->scale;
    return f;
}

QB_BUILTIN(F_PhysicsFixtureCreate) { RValue_SetReal(result, PhysicsFixture_Create()->id); }
QB_BUILTIN(F_PhysicsFixtureSetKinematic) {
    // There is no argument to read: the call can only switch the flag on, and no builtin in this
    // family switches it off.
    if (CPhysicsFixture* f = Fixture(args)) f->kinematic = true;
}
QB_BUILTIN(F_PhysicsFixtureSetAwake) {
    if (CPhysicsFixture* f = Fixture(args)) f->awake = ZZGB(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetDensity) {
    // Like the setters around it, this writes to the definition alone; no body is reached from
    // here.
    if (CPhysicsFixture* f = Fixture(args)) f->density = ZZGF(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetRestitution) {
    if (CPhysicsFixture* f = Fixture(args)) f->restitution = ZZGF(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetFriction) {
    const float friction = ZZGF(args, 1);
    // The fixture is tested first, so a bad id gives only the missing fixture report. A friction
    // that fails its check leaves the old value in place.
    if (CPhysicsFixture* f = Fixture(args); f && PhysicsCheck_Friction(friction)) f->friction = friction;
}
QB_BUILTIN(F_PhysicsFixtureSetCollisionGroup) {
    // Only the low 16 bits survive the cast, so 65537 is stored as 1. Negative groups down to
    // -32768 keep their value.
    if (CPhysicsFixture* f = Fixture(args)) f->group = static_cast<int16_t>(ZZGI32(args, 1));
}
QB_BUILTIN(F_PhysicsFixtureSetSensor) {
    if (CPhysicsFixture* f = Fixture(args)) f->sensor = ZZGB(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetLinearDamping) {
    if (CPhysicsFixture* f = Fixture(args)) f->linearDamping = ZZGF(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetAngularDamping) {
    if (CPhysicsFixture* f = Fixture(args)) f->angularDamping = ZZGF(args, 1);
}
QB_BUILTIN(F_PhysicsFixtureSetCircleShape) {
    float scale = 0;
    // Lengths from scripts are multiplied by the world's scale before they are stored: a radius of
    // 32 in a world of scale 0.1 becomes 3.2. The scale is read now, so a world must exist before
    // the shape is set.
    if (CPhysicsFixture* f = FixtureWithWorld(args, &scale)) f->SetCircleShape(ZZGF(args, 1) * scale);
}
QB_BUILTIN(F_PhysicsFixtureSetBoxShape) {
    float scale = 0;
    if (CPhysicsFixture* f = FixtureWithWorld(args, &scale)) f->SetBoxShape(ZZGF(args, 1) * scale, ZZGF(args, 2) * scale);
}
QB_BUILTIN(F_PhysicsFixtureSetEdgeShape) {
    float scale = 0;
    if (CPhysicsFixture* f = FixtureWithWorld(args, &scale)) {
        f->SetEdgeShape(ZZGF(args, 1) * scale, ZZGF(args, 2) * scale, ZZGF(args, 3) * scale, ZZGF(args, 4) * scale);
    }
}
QB_BUILTIN(F_PhysicsFixtureSetPolygonShape) {
    // Needs no world, because no length is passed; the points follow through
    // physics_fixture_add_point, which scales them.
    if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}
QB_BUILTIN(F_PhysicsFixtureSetChainShape) {
    if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(ZZGB(args, 1));
}
QB_BUILTIN(F_PhysicsFixtureAddPoint) {
    float scale = 0;
    CPhysicsFixture* f = FixtureWithWorld(args, &scale);
    // The null test comes first, so a missing fixture or world, already reported, does not bring
    // this second message as well.
    if (f && !f->AddPoint(ZZGF(args, 1) * scale, ZZGF(args, 2) * scale)) {
        Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    }
}
// Passes the id straight on without Fixture(), so this builtin itself makes no report for an id
// that names nothing.
QB_BUILTIN(F_PhysicsFixtureDelete) { PhysicsFixture_Delete(ZZGI32(args, 0)); }

// ---- physics objects of instances ----

QB_BUILTIN(F_PhysicsFixtureBind) {
    RValue_SetReal(result, Physics_BindFixture(ZZGI32(args, 0), ZZGI32(args, 1), self, 0, 0));
}
QB_BUILTIN(F_PhysicsFixtureBindExt) {
    // The two offsets go on unscaled, unlike the lengths given to the shape builtins.
    RValue_SetReal(result, Physics_BindFixture(ZZGI32(args, 0), ZZGI32(args, 1), self, ZZGF(args, 2), ZZGF(args, 3)));
}

// Self's physics object and the world's scale: no object, then no world.
CPhysicsObject* ObjectWithWorld(CInstance* self, float* scale) {
    CPhysicsObject* object = Physics_ObjectOf(self);
    // An object whose body is missing counts as no object, so callers may use the body without
    // testing it again.
    if (!object || !object->body) {
        Report(kNoObject);
        return nullptr;
    }
    const CPhysicsWorld* world = World();
    if (!world) return nullptr;
    *scale = world->scale;
    return object;
}

// For calls that involve no length: the same body test as ObjectWithWorld, but no world is asked
// for and so none is reported missing.
CPhysicsObject* Object(CInstance* self) {
    CPhysicsObject* object = Physics_ObjectOf(self);
    if (object && object->body) return object;
    Report(kNoObject);
    return nullptr;
}

// Only the first pair of arguments is scaled; the second pair reaches the method as given. With a
// scale of 0.1 the arguments 100, 50, 10, 0 arrive as 10, 5, 10, 0.
#define QB_APPLY(Name, Method)                                                                          \
    QB_BUILTIN(Name) {                                                                                  \
        float scale = 0;                                                                                \
        if (CPhysicsObject* o = ObjectWithWorld(self, &scale)) {                                        \
            o->Method(ZZGF(args, 0) * scale, ZZGF(args, 1) * scale, ZZGF(args, 2), ZZGF(args, 3));      \
        }                                                                                               \
    }
QB_APPLY(F_PhysicsApplyForce, ApplyForce)
QB_APPLY(F_PhysicsApplyImpulse, ApplyImpulse)
QB_APPLY(F_PhysicsApplyLocalForce, ApplyLocalForce)
QB_APPLY(F_PhysicsApplyLocalImpulse, ApplyLocalImpulse)

QB_BUILTIN(F_PhysicsApplyAngularImpulse) {
    float scale = 0;
    // The scale goes unused, but asking for it makes a missing world a reported error, which the
    // torque builtin below does not do.
    if (CPhysicsObject* o = ObjectWithWorld(self, &scale)) o->ApplyAngularImpulse(ZZGF(args, 0));
}
QB_BUILTIN(F_PhysicsApplyTorque) {
    if (CPhysicsObject* o = Object(self)) o->ApplyTorque(ZZGF(args, 0));
}
QB_BUILTIN(F_PhysicsMassProperties) {
    float scale = 0;
    if (CPhysicsObject* o = ObjectWithWorld(self, &scale)) {
        // Arguments 1 and 2 are lengths and are scaled; the first and the last are passed as they
        // are.
        o->SetMassProperties(ZZGF(args, 0), ZZGF(args, 1) * scale, ZZGF(args, 2) * scale, ZZGF(args, 3));
    }
}

// Argument 0 picks the fixture on self's object. Without a body the answer is -1, after the
// report.
#define QB_FIXTURE_GET(Name, Method)                                                 \
    QB_BUILTIN(Name) {                                                               \
        const CPhysicsObject* o = Object(self);                                     \
        RValue_SetReal(result, o ? double(o->Method(ZZGI32(args, 0))) : -1.0);       \
    }
// The result is 0 whether or not a value was set, so a script cannot tell failure from it.
#define QB_FIXTURE_SET(Name, Method)                                                 \
    QB_BUILTIN(Name) {                                                               \
        if (CPhysicsObject* o = Object(self)) o->Method(ZZGI32(args, 0), ZZGF(args, 1)); \
        RValue_SetReal(result, 0);                                                   \
    }
QB_FIXTURE_GET(F_PhysicsGetFriction, GetFriction)
QB_FIXTURE_GET(F_PhysicsGetDensity, GetDensity)
QB_FIXTURE_GET(F_PhysicsGetRestitution, GetRestitution)
QB_FIXTURE_SET(F_PhysicsSetFriction, SetFriction)
QB_FIXTURE_SET(F_PhysicsSetDensity, SetDensity)
QB_FIXTURE_SET(F_PhysicsSetRestitution, SetRestitution)

QB_BUILTIN(F_PhysicsTestOverlap) {
    // Set before the first early return, so that a missing object or world answers 0.
    RValue_SetReal(result, 0);
    if (!Object(self)) return;
    CPhysicsWorld* world = World();
    if (!world) return;
    const float x = ZZGF(args, 0) * world->scale, y = ZZGF(args, 1) * world->scale;
    const float angle = ZZGF(args, 2) * kPi / 180.0f;
    bool overlap = false;
    // Returning the overlap stops the walk at the first hit. Without that, a later instance that
    // does not touch would overwrite the hit, since the variable holds the answer of the last
    // test.
    ForTargets(ZZGI32(args, 3), self, "physics_test_overlap:   is not valid.", [&](CInstance* other) {
        overlap = world->TestOverlap(self, other, x, y, angle);
        return overlap;
    });
    RValue_SetReal(result, overlap ? 1 : 0);
}

QB_BUILTIN(F_PhysicsRemoveFixture) {
    RValue_SetReal(result, -1);
    if (!Physics_CurrentWorld()) return Report(kNoWorldToBind);
    const int32_t id = ZZGI32(args, 1);
    // Holds the answer for the last visited instance that has a body, and stays -1 if there was
    // none. If the first of two instances loses the fixture and the second never had it, the
    // result is 0.
    double answer = -1;
    ForTargets(ZZGI32(args, 0), self, kNotValid, [&](CInstance* instance) {
        CPhysicsObject* o = Physics_ObjectOf(instance);
        if (o && o->body) answer = o->RemoveFixture(id) ? 1 : 0;
        // False keeps the walk going, so the fixture is removed from every instance the target
        // names.
        return false;
    });
    RValue_SetReal(result, answer);
}

// Each row gives the script name, the function, its argument count and a flag handed on to
// Function_Add. Rows are added from top to bottom.
const PhysicsRegistration kWorld[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1, true},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2, true},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1, true},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1, true},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1, true},
};

// The counts include the fixture id in argument 0, so the edge shape with its four coordinates is
// listed with 5.
const PhysicsRegistration kFixtures[] = {
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0, true},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1, true},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2, true},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2, true},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2, true},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2, true},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2, true},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2, true},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2, true},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2, true},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2, true},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3, true},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5, true},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1, true},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2, true},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3, true},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1, true},
};

const PhysicsRegistration kObjects[] = {
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2, true},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4, true},
    {"physics_apply_force", F_PhysicsApplyForce, 4, true},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4, true},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1, true},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4, true},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4, true},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1, true},
    {"physics_mass_properties", F_PhysicsMassProperties, 4, true},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4, true},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2, true},
    {"physics_get_friction", F_PhysicsGetFriction, 1, true},
    {"physics_get_density", F_PhysicsGetDensity, 1, true},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1, true},
    {"physics_set_friction", F_PhysicsSetFriction, 2, true},
    {"physics_set_density", F_PhysicsSetDensity, 2, true},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2, true},
};

// Taking the array by reference lets the compiler supply the row count, so a new row needs no
// other change.
template <size_t N>
void Register(const PhysicsRegistration (&family)[N]) {
    Physics_Register(family, int(N));
}

}  // namespace

int32_t Physics_BindFixture(int32_t fixtureId, int32_t target, CInstance* self, float offsetX, float offsetY) {
    // The fixture is looked up before the world, so if both are missing only the fixture is
    // reported, and no instance is touched in either case.
    CPhysicsFixture* fixture = PhysicsFixture_Find(fixtureId);
    if (!fixture) {
        Report(kNoFixture);
        return -1;
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) {
        Report(kNoWorldToBind);
        return -1;
    }
    // Each bind overwrites this, so with three instances the third one's id is returned. It stays
    // -1 when the target matches nobody.
    int32_t last = -1;
    ForTargets(target, self, kNotValid, [&](CInstance* instance) {
        last = world->CreateBodyFromObject(fixture, instance, offsetX, offsetY);
        return false;
    });
    return last;
}

// The order of these calls is the order in which functions are added, so moving a family, or
// putting a new one in the middle, shifts the ones after it.
void Physics_RegisterFunctions() {
    Register(kWorld);
    PhysicsDebug_RegisterFunctions();
    Register(kFixtures);
    Register(kObjects);
    PhysicsJoint_RegisterFunctions();
    PhysicsParticle_RegisterFunctions();
}

// The array must hold at least count rows; names are passed on without a test for duplicates.
void Physics_Register(const PhysicsRegistration* family, int count) {
    for (int i = 0; i < count; ++i) Function_Add(family[i].name, family[i].function, family[i].arguments, family[i].flag);
}

// Until this has run, the hook is null and failed physics checks are refused without a message.
void Physics_InstallAssertHandler() { g_PhysicsAssertHook = Physics_AssertHandler; }
