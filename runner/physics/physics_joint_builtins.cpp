// The joint builtins: one creator per kind, motors, values and deleting.
#include <cmath>
#include <cstdio>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_families.h"
#include "runner/physics/physics_joints.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// Script angles come in degrees and are turned into radians with this: 90 becomes about 1.5708.
constexpr float kPi = 3.14159265358979f;
constexpr int32_t kInstanceIdBase = 100000;

const char kNoWorld[] = "The current room does not have a physics world representation";
const char kNoJoint[] = "A joint does not exist";

void Report(const char* text) { Error_ReportScript(text, false); }

#define QB_BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int, RValue* args)

// -1 self, -2 other, below 100000 an object's first usable instance, else an
// instance id; null when it names none.
CInstance* Resolve(int32_t target, CInstance* self, CInstance* other) {
    if (target == -1) return self;
    if (target == -2) return other;
    if (target >= kInstanceIdBase) {
        CInstance* i = Instance_Lookup(target);
        // An instance that is marked counts as not found, so no joint is made to it.
        return i && !i->marked ? i : nullptr;
    }
    const CObject* object = Object_Data(target);
    if (!object) return nullptr;
    // Only one instance is joined, even when the object has many; which one depends on the order
    // of the object's list.
    for (auto* node = object->m_instances.First(); node; node = node->next) {
        if (node->item->Usable()) return node->item;
    }
    return nullptr;
}

// The two bodies a creator joins, after the creator's checks in their order;
// null world when one failed (and was reported).
struct Joined {
    // Set last, together with both bodies, so creators need to test just this field.
    CPhysicsWorld* world = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
};

// Says nothing about which world the body is in; BodyIn settles that later.
bool HasBody(const CInstance* instance) {
    const CPhysicsObject* object = Physics_ObjectOf(instance);
    return object && object->body;
}

// A body counts only in the current room's world: one kept by an instance
// from another room's world cannot be joined to this one's.
b2Body* BodyIn(const CInstance* instance, const CPhysicsWorld* world) {
    // Dereferenced without a test, so HasBody must have passed for the instance first.
    const CPhysicsObject* object = Physics_ObjectOf(instance);
    return object->world == world ? object->body : nullptr;
}

// The shared front half of the creators. It resolves the instances in arguments 0 and 1, then
// checks bodies, gear joints, world and finally the pair itself. The order decides which single
// error a script sees when several things are wrong, so moving a check changes the message. A
// return before the end leaves the world null.
Joined Bodies(const char* name, RValue* args, CInstance* self, CInstance* other, bool gear) {
    Joined j;
    CInstance* instances[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int32_t target = ZZGI32(args, k);
        instances[k] = Resolve(target, self, other);
        if (!instances[k]) {
            char text[256];
            std::snprintf(text, sizeof text, "Unable to find instance: %d", target);
            Report(text);
            return j;
        }
    }
    CPhysicsWorld* world = Physics_CurrentWorld();
    char noObject[256];
    std::snprintf(noObject, sizeof noObject, "%s: An instance does not have an associated physics representation", name);
    if (!HasBody(instances[0]) || !HasBody(instances[1])) {
        // A missing world takes precedence over a missing body in the message.
        Report(world ? noObject : kNoWorld);
        return j;
    }
    // Only a gear names joints, in arguments 2 and 3; other creators have different values there,
    // which must not be read as joint ids.
    const PhysicsJointRecord* j1 = gear ? PhysicsJoint_Find(ZZGI32(args, 2)) : nullptr;
    const PhysicsJointRecord* j2 = gear ? PhysicsJoint_Find(ZZGI32(args, 3)) : nullptr;
    if (gear && (!j1 || !j2)) {
        Report(kNoJoint);
        return j;
    }
    if (!world) {
        Report(kNoWorld);
        return j;
    }
    b2Body* a = BodyIn(instances[0], world);
    b2Body* b = BodyIn(instances[1], world);
    if (!a || !b) {
        Report(noObject);
        return j;
    }
    // Joint lookup is by id alone, so a joint found may belong to another room's world; it is then
    // reported as if it did not exist.
    if (gear && (j1->world != world || j2->world != world)) {
        Report(kNoJoint);
        return j;
    }
    if (!PhysicsCheck_JointBodies(a, b)) return j;
    // Waking waits until the shared checks have passed, so a refusal in here leaves both bodies as
    // they were.
    a->SetAwake(true);
    b->SetAwake(true);
    j.world = world;
    j.a = a;
    j.b = b;
    return j;
}

// Reads arguments n and n + 1. With a scale of 0.1, pixels (50, 20) become (5, 2) metres; a scale
// of 1 passes directions and unscaled points through.
b2Vec2 Point(RValue* args, int n, float scale) { return b2Vec2(ZZGF(args, n) * scale, ZZGF(args, n + 1) * scale); }

void Answer(RValue* result, const PhysicsJointRecord* record) { RValue_SetReal(result, record ? record->id : -1); }

QB_BUILTIN(F_JointDistanceCreate) {
    // Set before anything can fail, so an early return answers -1. The other creators do the same.
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_distance_create", args, self, other, false);
    if (!j.world) return;
    b2DistanceJointDef def;
    // Takes the rest length from the distance between the two world anchors: 30 pixels across and
    // 40 down at a scale of 0.1 are 3 and 4 metres, so the length is 5.
    def.Initialize(j.a, j.b, Point(args, 2, j.world->scale), Point(args, 4, j.world->scale));
    def.collideConnected = ZZGB(args, 6);
    PhysicsJointRecord* record = j.world->CreateJoint(def, kJointDistance);
    // Kept on the record as well, in metres, taken from the definition after Initialize has worked
    // it out.
    record->length = def.length;
    Answer(result, record);
}

QB_BUILTIN(F_JointRopeCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_rope_distance_create", args, self, other, false);
    if (!j.world) return;
    const float scale = j.world->scale;
    const float maxLength = ZZGF(args, 6) * scale;
    // Checked before the joint is made, because an infinite or NaN length would trip the library's
    // assertion.
    if (!PhysicsCheck_Finite(maxLength, L"b2IsValid(maxLength)")) return;
    // A distance joint that only holds its bodies from parting further.
    b2DistanceJointDef def;
    def.bodyA = j.a;
    def.bodyB = j.b;
    // The definition is filled by hand rather than by Initialize, so the world anchors must be
    // converted to each body's own frame here.
    def.localAnchorA = j.a->GetLocalPoint(Point(args, 2, scale));
    def.localAnchorB = j.b->GetLocalPoint(Point(args, 4, scale));
    // The gap between minimum and maximum leaves the bodies free to approach, and zero stiffness
    // puts no spring in that gap. Equal lengths would make a rigid rod instead.
    def.minLength = 0.0f;
    def.maxLength = maxLength;
    def.length = maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    def.collideConnected = ZZGB(args, 7);
    PhysicsJointRecord* record = j.world->CreateJoint(def, kJointRope);
    record->maxLength = maxLength;
    Answer(result, record);
}

QB_BUILTIN(F_JointRevoluteCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_revolute_create", args, self, other, false);
    if (!j.world) return;
    b2RevoluteJointDef def;
    def.Initialize(j.a, j.b, Point(args, 2, j.world->scale));
    // The limits are converted from degrees, but the motor speed below is passed on as given, and
    // the library reads it in radians per second.
    def.lowerAngle = ZZGF(args, 4) * kPi / 180.0f;
    def.upperAngle = ZZGF(args, 5) * kPi / 180.0f;
    def.enableLimit = ZZGB(args, 6);
    def.maxMotorTorque = ZZGF(args, 7);
    def.motorSpeed = ZZGF(args, 8);
    def.enableMotor = ZZGB(args, 9);
    def.collideConnected = ZZGB(args, 10);
    // The limits are checked even when the limit is switched off, since the definition carries
    // them either way.
    if (!PhysicsCheck_Limits(def.lowerAngle, def.upperAngle)) return;
    Answer(result, j.world->CreateJoint(def, kJointRevolute));
}

QB_BUILTIN(F_JointPrismaticCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_prismatic_create", args, self, other, false);
    if (!j.world) return;
    const float scale = j.world->scale;
    b2PrismaticJointDef def;
    // The axis is a direction, not a place, so it is read with a scale of 1.
    def.Initialize(j.a, j.b, Point(args, 2, scale), Point(args, 4, 1.0f));
    // Travel limits are lengths and so are scaled: 100 pixels at 0.1 is 10 metres. Force and motor
    // speed are not scaled.
    def.lowerTranslation = ZZGF(args, 6) * scale;
    def.upperTranslation = ZZGF(args, 7) * scale;
    def.enableLimit = ZZGB(args, 8);
    def.maxMotorForce = ZZGF(args, 9);
    def.motorSpeed = ZZGF(args, 10);
    def.enableMotor = ZZGB(args, 11);
    def.collideConnected = ZZGB(args, 12);
    if (!PhysicsCheck_Limits(def.lowerTranslation, def.upperTranslation)) return;
    Answer(result, j.world->CreateJoint(def, kJointPrismatic));
}

QB_BUILTIN(F_JointPulleyCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_pulley_create", args, self, other, false);
    if (!j.world) return;
    const float scale = j.world->scale;
    const float ratio = ZZGF(args, 10);
    // Must precede Initialize, which itself asserts on the ratio.
    if (!PhysicsCheck_PulleyRatio(ratio)) return;
    b2PulleyJointDef def;
    // The local anchors are taken as given, unscaled.
    def.Initialize(j.a, j.b, Point(args, 2, scale), Point(args, 4, scale), j.a->GetWorldPoint(Point(args, 6, 1.0f)),
                   j.b->GetWorldPoint(Point(args, 8, 1.0f)), ratio);
    def.collideConnected = ZZGB(args, 11);
    Answer(result, j.world->CreateJoint(def, kJointPulley));
}

QB_BUILTIN(F_JointWheelCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_wheel_create", args, self, other, false);
    if (!j.world) return;
    b2WheelJointDef def;
    // As with the prismatic joint, the anchor is scaled and the axis is not.
    def.Initialize(j.a, j.b, Point(args, 2, j.world->scale), Point(args, 4, 1.0f));
    def.enableMotor = ZZGB(args, 6);
    def.maxMotorTorque = ZZGF(args, 7);
    def.motorSpeed = ZZGF(args, 8);
    def.collideConnected = ZZGB(args, 11);
    PhysicsJointRecord* record = j.world->CreateJoint(def, kJointWheel);
    // Frequency and damping ratio go on the record rather than in the definition.
    // PhysicsJoint_UpdateSpring is given nothing but the record, so both must be stored before it
    // is called.
    record->frequency = ZZGF(args, 9);
    record->dampingRatio = ZZGF(args, 10);
    PhysicsJoint_UpdateSpring(record);
    Answer(result, record);
}

QB_BUILTIN(F_JointGearCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_gear_create", args, self, other, true);
    if (!j.world) return;
    // Looked up a second time because Bodies hands back only the world and the bodies; it has
    // already made sure that both ids exist in this world.
    PhysicsJointRecord* j1 = PhysicsJoint_Find(ZZGI32(args, 2));
    PhysicsJointRecord* j2 = PhysicsJoint_Find(ZZGI32(args, 3));
    auto gearable = [](const PhysicsJointRecord* r) { return r->kind == kJointRevolute || r->kind == kJointPrismatic; };
    // A gear can link only revolute and prismatic joints. Another kind answers -1 without any
    // report, unlike the refusals in Bodies.
    if (!gearable(j1) || !gearable(j2)) return;
    const float ratio = ZZGF(args, 4);
    // The kinds are settled before the joints are passed on, and both checks run before the
    // definition reaches the library, which would assert on bad input.
    if (!PhysicsCheck_GearRatio(ratio) || !PhysicsCheck_GearBodies(j1->joint, j2->joint)) return;
    b2GearJointDef def;
    def.bodyA = j.a;
    def.bodyB = j.b;
    def.joint1 = j1->joint;
    def.joint2 = j2->joint;
    def.ratio = ratio;
    def.collideConnected = false;
    Answer(result, j.world->CreateJoint(def, kJointGear));
}

QB_BUILTIN(F_JointWeldCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_weld_create", args, self, other, false);
    if (!j.world) return;
    b2WeldJointDef def;
    def.Initialize(j.a, j.b, Point(args, 2, j.world->scale));
    // Replaces the angle that Initialize took from the bodies' present rotations. The sign is
    // turned and degrees become radians, so 90 gives about -1.5708.
    def.referenceAngle = -ZZGF(args, 4) * kPi / 180.0f;
    def.collideConnected = ZZGB(args, 7);
    PhysicsJointRecord* record = j.world->CreateJoint(def, kJointWeld);
    // Stored before the spring update, as for the wheel joint.
    record->frequency = ZZGF(args, 5);
    record->dampingRatio = ZZGF(args, 6);
    PhysicsJoint_UpdateSpring(record);
    Answer(result, record);
}

QB_BUILTIN(F_JointFrictionCreate) {
    RValue_SetReal(result, -1);
    const Joined j = Bodies("physics_joint_friction_create", args, self, other, false);
    if (!j.world) return;
    b2FrictionJointDef def;
    def.Initialize(j.a, j.b, Point(args, 2, j.world->scale));
    def.maxForce = ZZGF(args, 4);
    def.maxTorque = ZZGF(args, 5);
    def.collideConnected = ZZGB(args, 6);
    // Both values are tested before creation; the flag tells the check whether it was given a
    // force or a torque. If the force is refused, the torque is not looked at.
    if (!PhysicsCheck_FrictionForce(def.maxForce, false) || !PhysicsCheck_FrictionForce(def.maxTorque, true)) return;
    Answer(result, j.world->CreateJoint(def, kJointFriction));
}

// Finds the joint named by argument 0 and reports a missing one, so callers just skip their work
// on null. The current world plays no part in this lookup.
PhysicsJointRecord* Joint(RValue* args) {
    PhysicsJointRecord* record = PhysicsJoint_Find(ZZGI32(args, 0));
    if (!record) Report(kNoJoint);
    return record;
}

QB_BUILTIN(F_JointEnableMotor) {
    if (PhysicsJointRecord* record = Joint(args)) PhysicsJoint_EnableMotor(record, ZZGB(args, 1));
}

QB_BUILTIN(F_JointGetValue) {
    const PhysicsJointRecord* record = Joint(args);
    // A missing joint answers 0 after the report, which a script cannot tell from a real value of
    // 0.
    RValue_SetReal(result, record ? double(PhysicsJoint_GetValue(record, ZZGI32(args, 1))) : 0.0);
}

QB_BUILTIN(F_JointSetValue) {
    // Argument 1 selects which value to change and argument 2 is the new one, passed on without
    // scaling here.
    if (PhysicsJointRecord* record = Joint(args)) PhysicsJoint_SetValue(record, ZZGI32(args, 1), ZZGF(args, 2));
}

QB_BUILTIN(F_JointDelete) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return Report(kNoWorld);
    // Goes through the current world by id instead of through Joint, so an unknown id is not
    // reported at this point.
    world->RemoveJoint(ZZGI32(args, 0));
}

// Each count must cover the highest argument its function reads: the prismatic creator reads up to
// index 12 and so is registered with 13.
const PhysicsRegistration kJoints[] = {
    {"physics_joint_distance_create", F_JointDistanceCreate, 7, true},
    {"physics_joint_rope_create", F_JointRopeCreate, 8, true},
    {"physics_joint_revolute_create", F_JointRevoluteCreate, 11, true},
    {"physics_joint_prismatic_create", F_JointPrismaticCreate, 13, true},
    {"physics_joint_pulley_create", F_JointPulleyCreate, 12, true},
    {"physics_joint_wheel_create", F_JointWheelCreate, 12, true},
    {"physics_joint_gear_create", F_JointGearCreate, 5, true},
    {"physics_joint_weld_create", F_JointWeldCreate, 8, true},
    {"physics_joint_friction_create", F_JointFrictionCreate, 7, false},
    {"physics_joint_enable_motor", F_JointEnableMotor, 2, true},
    {"physics_joint_get_value", F_JointGetValue, 2, true},
    {"physics_joint_set_value", F_JointSetValue, 3, true},
    {"physics_joint_delete", F_JointDelete, 1, true},
};

}  // namespace

// The count follows from the table, so a new row needs no change here.
void PhysicsJoint_RegisterFunctions() { Physics_Register(kJoints, sizeof kJoints / sizeof kJoints[0]); }
