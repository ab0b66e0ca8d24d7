/*
 * Pairs each Box2D joint with a heap-allocated record, so that callers can find, read, tune and
 * destroy the two together by a numeric id. The map leads from id to record, the record points to
 * the joint, and the joint's user data points back. Reads and writes go through numbered fields
 * resolved against the record's kind, which also decides the type the joint is cast to. Springs
 * are kept as frequency and damping ratio and turned into library coefficients when set, and again
 * whenever the world's springs are updated. On removal the library joint is destroyed first and
 * its record freed after it.
 */
#include "runner/physics/physics_joints.h"

#include <unordered_map>
#include <vector>

#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_world.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Built before start-up, emptied at exit; 512 buckets to begin with.
struct JointMap {
    JointMap() { records.reserve(512); }
    // Frees the records only; the joints themselves belong to their b2World.
    ~JointMap() {
        for (auto& [id, record] : records) delete record;
    }
    std::unordered_map<int32_t, PhysicsJointRecord*> records;
    int32_t lastId = 0;
};

// A function-local static is built on the first call, so even code that runs during another file's
// static initialisation gets a finished map.
JointMap& Map() {
    static JointMap map;
    return map;
}

// Reads back the pointer that CreateJoint stored as an integer. A joint with zero user data gives
// null, which the callers that walk library lists test for. The const_cast is there because
// GetUserData is not a const method.
PhysicsJointRecord* RecordOf(const b2Joint* joint) {
    return reinterpret_cast<PhysicsJointRecord*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// The library joint must already be destroyed, or its user data would point at freed memory. The
// id is read for the map before the record is deleted.
void Erase(PhysicsJointRecord* record) {
    Map().records.erase(record->id);
    delete record;
}

// Wakes both ends whether or not the setting that follows changes anything; a sleeping body would
// otherwise not respond to its motor.
void WakeBodies(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// The scale and inverse step of the current room's world, or of the joint's
// own world when the room has none.
const CPhysicsWorld* MeasureWorld(const PhysicsJointRecord* record) {
    const CPhysicsWorld* current = Physics_CurrentWorld();
    return current ? current : record->world;
}

// Moves the length and both limits together, whichever way the length changes. Going from 2 to 5,
// a minimum of 5 would be clamped to the old maximum of 2; with the maximum raised first, the
// limits end as 5 and 5. Going from 5 to 2, lowering the maximum first would stop at the old
// minimum of 5.
void SetRigidLength(b2DistanceJoint* j, float length) {
    j->SetLength(length);
    j->SetMaxLength(b2_maxFloat);  // so the lower bound is not held under the old upper one
    j->SetMinLength(length);
    j->SetMaxLength(length);
}

}  // namespace

// Null for an id that was never handed out or whose joint is gone. As ids are not reused, a stale
// id cannot reach a newer joint.
PhysicsJointRecord* PhysicsJoint_Find(int32_t id) {
    auto it = Map().records.find(id);
    return it == Map().records.end() ? nullptr : it->second;
}

PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint) { return joint ? RecordOf(joint) : nullptr; }

// The kind is passed apart from the definition because the library cannot tell a rope from a
// distance joint. Frequency, damping ratio and the two lengths stay 0 in the new record until the
// caller fills them in. Call it outside a world step, as Box2D creates no joints while the world
// is locked.
PhysicsJointRecord* CPhysicsWorld::CreateJoint(const b2JointDef& definition, int32_t kind) {
    auto* record = new PhysicsJointRecord();
    record->world = this;
    record->joint = m_world->CreateJoint(&definition);
    // Incremented before use, so the first id is 1 and 0 never names a joint.
    record->id = ++Map().lastId;
    record->kind = kind;
    record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    Map().records[record->id] = record;
    return record;
}

// The id is looked up among the joints of all worlds, and the removal runs in the world the record
// names, which need not be this one. False means that no such id is in the map.
bool CPhysicsWorld::RemoveJoint(int32_t id) {
    PhysicsJointRecord* record = PhysicsJoint_Find(id);
    if (!record) return false;
    PhysicsJoint_Remove(record);
    return true;
}

// The coefficients depend on the bodies' masses, so a density change would alter a spring's
// behaviour if they were not recomputed. Records with a frequency of 0 are skipped: their
// stiffness stays as it was last set.
void PhysicsJoint_UpdateSprings(b2World* world) {
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        PhysicsJointRecord* record = RecordOf(j);
        if (record && record->frequency > 0.0f) PhysicsJoint_UpdateSpring(record);
    }
}

void PhysicsJoint_Remove(PhysicsJointRecord* record) {
    b2World* world = record->world->World();
    b2Joint* joint = record->joint;
    // A gear keeps its two joints' bodies: it goes before either joint.
    if (record->kind == kJointRevolute || record->kind == kJointPrismatic) {
        // Collected first and destroyed afterwards, because destroying a joint unlinks it from the
        // list being walked.
        std::vector<b2Joint*> gears;
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_gearJoint) continue;
            auto* gear = static_cast<b2GearJoint*>(j);
            if (gear->GetJoint1() == joint || gear->GetJoint2() == joint) gears.push_back(j);
        }
        for (b2Joint* gear : gears) {
            PhysicsJointRecord* g = RecordOf(gear);
            world->DestroyJoint(gear);
            if (g) Erase(g);
        }
    }
    world->DestroyJoint(joint);
    Erase(record);
}

// Takes the head of the body's list afresh on every pass instead of keeping a next pointer:
// removing one joint may also remove a gear, which could be the very next edge. Each pass destroys
// at least the head, so the loop ends.
void PhysicsJoint_RemoveAttached(b2Body* body) {
    while (b2JointEdge* edge = body->GetJointList()) {
        b2Joint* joint = edge->joint;
        if (PhysicsJointRecord* record = RecordOf(joint)) {
            PhysicsJoint_Remove(record);
        } else {
            body->GetWorld()->DestroyJoint(joint);
        }
    }
}

void CPhysicsWorld::RemoveAllJoints() {
    // Gears first, so none is left leaning on a destroyed joint.
    std::vector<PhysicsJointRecord*> gears, others;
    // Erasing while walking the map would invalidate the iterator, so the records are gathered
    // first. Those of other worlds stay, and the id counter is untouched.
    for (auto& [id, record] : Map().records) {
        if (record->world == this) (record->kind == kJointGear ? gears : others).push_back(record);
    }
    for (std::vector<PhysicsJointRecord*>* list : {&gears, &others}) {
        for (PhysicsJointRecord* record : *list) {
            // No search for leaning gears is needed here, since the first list has already dealt
            // with them.
            m_world->DestroyJoint(record->joint);
            Erase(record);
        }
    }
}

int32_t PhysicsJoint_Count() { return int32_t(Map().records.size()); }
// The last id handed out, 0 before the first joint; that joint may be gone by now.
int32_t PhysicsJoint_LastId() { return Map().lastId; }

// Stiffness is mass times the square of the angular frequency, and damping is twice the mass times
// ratio times angular frequency. Two bodies of mass 2 have a reduced mass of 1, so 1 Hz at ratio
// 0.5 gives a stiffness of about 39.5 and a damping of about 6.28. With no frequency both are
// written as 0, which makes distance and weld joints rigid and leaves a wheel unsprung.
void PhysicsJoint_UpdateSpring(PhysicsJointRecord* record) {
    b2Joint* j = record->joint;
    float stiffness = 0, damping = 0;
    const bool soft = record->frequency > 0.0f;
    switch (record->kind) {
        case kJointDistance:
            if (soft) b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2DistanceJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2DistanceJoint*>(j)->SetDamping(damping);
            break;
        case kJointWheel:
            if (soft) b2LinearStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(j)->SetDamping(damping);
            break;
        case kJointWeld:
            // A weld's spring resists rotation, so its coefficients come from the bodies'
            // rotational inertia and not their masses.
            if (soft) b2AngularStiffness(stiffness, damping, record->frequency, record->dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(j)->SetDamping(damping);
            break;
        default:
            break;
    }
}

// Only for records of kind distance, as the cast is unchecked. The record's length and frequency
// must be up to date before the call, since the mode and the limits are taken from them.
void PhysicsJoint_ApplyDistanceMode(PhysicsJointRecord* record) {
    auto* j = static_cast<b2DistanceJoint*>(record->joint);
    if (record->frequency > 0.0f) {
        j->SetLength(record->length);
        // The library's spring acts only while the minimum length is below the maximum, so the
        // limits are opened wide.
        j->SetMaxLength(b2_maxFloat);
        j->SetMinLength(0.0f);
    } else {
        SetRigidLength(j, record->length);
    }
    PhysicsJoint_UpdateSpring(record);
}

// Kinds without a motor are ignored, and their bodies are not woken.
void PhysicsJoint_EnableMotor(PhysicsJointRecord* record, bool flag) {
    b2Joint* j = record->joint;
    switch (record->kind) {
        case kJointRevolute:
            WakeBodies(j);
            static_cast<b2RevoluteJoint*>(j)->EnableMotor(flag);
            break;
        case kJointPrismatic:
            WakeBodies(j);
            static_cast<b2PrismaticJoint*>(j)->EnableMotor(flag);
            break;
        case kJointWheel:
            WakeBodies(j);
            static_cast<b2WheelJoint*>(j)->EnableMotor(flag);
            break;
        default:
            break;
    }
}

// Answers 0 for an unknown field and for one that does not apply to the joint's kind. Positions
// and lengths are divided by the scale: at 0.1, an anchor at 3.2 metres reads as 32.
float PhysicsJoint_GetValue(const PhysicsJointRecord* record, int32_t field) {
    const b2Joint* j = record->joint;
    const CPhysicsWorld* measure = MeasureWorld(record);
    const float scale = measure->scale;
    const float invDt = float(measure->updateSpeed);
    // Motor torque and force (fields 9 and 13) use the step rate of the joint's own world, while
    // the reactions (4 to 6) use that of the measuring world. The library multiplies the last
    // step's impulse by it: 0.5 at 60 steps a second gives 30.
    const float ownInvDt = float(record->world->updateSpeed);
    const int32_t kind = record->kind;
    // These casts are unchecked, so each use must come after a test of the kind.
    auto revolute = [j] { return static_cast<const b2RevoluteJoint*>(j); };
    auto prismatic = [j] { return static_cast<const b2PrismaticJoint*>(j); };
    auto wheel = [j] { return static_cast<const b2WheelJoint*>(j); };
    const bool spring = kind == kJointDistance || kind == kJointWheel || kind == kJointWeld;
    switch (field) {
        case 0: return j->GetAnchorA().x / scale;
        case 1: return j->GetAnchorA().y / scale;
        case 2: return j->GetAnchorB().x / scale;
        case 3: return j->GetAnchorB().y / scale;
        case 4: return j->GetReactionForce(invDt).x;
        case 5: return j->GetReactionForce(invDt).y;
        case 6: return j->GetReactionTorque(invDt);
        case 7:
            if (kind == kJointRevolute) return revolute()->GetMotorSpeed();
            if (kind == kJointPrismatic) return prismatic()->GetMotorSpeed();
            if (kind == kJointWheel) return wheel()->GetMotorSpeed();
            return 0;
        case 8:
            // In radians, unlike the limits in fields 19 and 20, which are converted to degrees.
            if (kind == kJointRevolute) return revolute()->GetJointAngle();
            if (kind == kJointWeld) return static_cast<const b2WeldJoint*>(j)->GetReferenceAngle();
            return 0;
        case 9:
            if (kind == kJointRevolute) return revolute()->GetMotorTorque(ownInvDt);
            if (kind == kJointWheel) return wheel()->GetMotorTorque(ownInvDt);
            return 0;
        case 10:
            if (kind == kJointRevolute) return revolute()->GetMaxMotorTorque();
            if (kind == kJointWheel) return wheel()->GetMaxMotorTorque();
            return 0;
        case 11:
            if (kind == kJointPrismatic) return prismatic()->GetJointTranslation() / scale;
            if (kind == kJointWheel) return wheel()->GetJointTranslation() / scale;
            return 0;
        case 12:
            if (kind == kJointPrismatic) return prismatic()->GetJointSpeed();
            if (kind == kJointWheel) return wheel()->GetJointLinearSpeed();
            return 0;
        case 13: return kind == kJointPrismatic ? prismatic()->GetMotorForce(ownInvDt) : 0;
        case 14: return kind == kJointPrismatic ? prismatic()->GetMaxMotorForce() : 0;
        case 15:
            // Taken from the record because the library raises very short lengths to its own
            // minimum.
            if (kind == kJointDistance) return record->length / scale;
            if (kind == kJointPulley) return static_cast<const b2PulleyJoint*>(j)->GetLengthA() / scale;
            return 0;
        case 16: return kind == kJointPulley ? static_cast<const b2PulleyJoint*>(j)->GetLengthB() / scale : 0;
        // The library keeps only stiffness and damping, so the ratio and frequency can be had from
        // the record alone.
        case 17: return spring ? record->dampingRatio : 0;
        case 18: return spring ? record->frequency : 0;
        case 19: return kind == kJointRevolute ? revolute()->GetLowerLimit() * 180.0f / kPi : 0;
        case 20: return kind == kJointRevolute ? revolute()->GetUpperLimit() * 180.0f / kPi : 0;
        case 21: return kind == kJointRevolute && revolute()->IsLimitEnabled() ? 1 : 0;
        case 22: return kind == kJointRope ? record->maxLength / scale : 0;
        case 23: return kind == kJointFriction ? static_cast<const b2FrictionJoint*>(j)->GetMaxForce() : 0;
        case 24: return kind == kJointFriction ? static_cast<const b2FrictionJoint*>(j)->GetMaxTorque() : 0;
        default: return 0;
    }
}

// Fields 8, 9, 11, 12, 13 and 16 pass the range test but end in the default case, so they are
// read-only, as are 0 to 6.
void PhysicsJoint_SetValue(PhysicsJointRecord* record, int32_t field, float value) {
    if (field < 7 || field > 24) return;
    b2Joint* j = record->joint;
    const int32_t kind = record->kind;
    const bool spring = kind == kJointDistance || kind == kJointWheel || kind == kJointWeld;
    switch (field) {
        case 7:
            // Checked before the kind is looked at, so a bad speed is refused even for a joint
            // without a motor. Field 14 tests the kind first.
            if (!PhysicsCheck_Finite(value, L"b2IsValid(speed)")) return;
            if (kind == kJointRevolute) {
                WakeBodies(j);
                static_cast<b2RevoluteJoint*>(j)->SetMotorSpeed(value);
            } else if (kind == kJointPrismatic) {
                WakeBodies(j);
                static_cast<b2PrismaticJoint*>(j)->SetMotorSpeed(value);
            } else if (kind == kJointWheel) {
                WakeBodies(j);
                static_cast<b2WheelJoint*>(j)->SetMotorSpeed(value);
            }
            return;
        case 10:
            if (!PhysicsCheck_Finite(value, L"b2IsValid(torque)")) return;
            if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->SetMaxMotorTorque(value);
            if (kind == kJointWheel) static_cast<b2WheelJoint*>(j)->SetMaxMotorTorque(value);
            return;
        case 14:
            if (kind == kJointPrismatic && PhysicsCheck_Finite(value, L"b2IsValid(force)")) {
                static_cast<b2PrismaticJoint*>(j)->SetMaxMotorForce(value);
            }
            return;
        case 15:
            if (kind == kJointDistance && PhysicsCheck_Finite(value, L"b2IsValid(length)")) {
                record->length = value;
                // A sprung joint keeps its open limits and only gets a new rest length; a rigid
                // one needs its limits moved as well.
                if (record->frequency > 0.0f) {
                    static_cast<b2DistanceJoint*>(j)->SetLength(value);
                } else {
                    SetRigidLength(static_cast<b2DistanceJoint*>(j), value);
                }
            }
            return;
        case 17:
        case 18:
            if (!spring || !PhysicsCheck_Finite(value, field == 17 ? L"b2IsValid(dampingRatio)" : L"b2IsValid(frequencyHz)")) {
                return;
            }
            (field == 17 ? record->dampingRatio : record->frequency) = value;
            // A new frequency can switch a distance joint between sprung and rigid, so its limits
            // are redone too. Applying at once matters most for a frequency of 0, which
            // PhysicsJoint_UpdateSprings skips: the old stiffness would stay in force.
            if (kind == kJointDistance) {
                PhysicsJoint_ApplyDistanceMode(record);
            } else {
                PhysicsJoint_UpdateSpring(record);
            }
            return;
        case 19:
        case 20:
            if (kind == kJointRevolute) {
                auto* r = static_cast<b2RevoluteJoint*>(j);
                const float angle = value * kPi / 180.0f;
                // One limit is replaced and the other read back, then the pair is checked as a
                // whole. To move 0..45 up to 90..120 degrees, set the upper limit first; lower
                // first would hand the check 90 and 45, an inverted pair.
                const float lower = field == 19 ? angle : r->GetLowerLimit();
                const float upper = field == 20 ? angle : r->GetUpperLimit();
                if (PhysicsCheck_Limits(lower, upper)) r->SetLimits(lower, upper);
            }
            return;
        case 21:
            if (kind == kJointRevolute) static_cast<b2RevoluteJoint*>(j)->EnableLimit(value > 0.5f);
            return;
        case 22:
            if (kind == kJointRope && PhysicsCheck_Finite(value, L"b2IsValid(maxLength)")) {
                record->maxLength = value;
                // Only the upper bound moves, so the rope can still go slack below it.
                static_cast<b2DistanceJoint*>(j)->SetMaxLength(value);
            }
            return;
        case 23:
            if (kind == kJointFriction && PhysicsCheck_FrictionForce(value, false)) {
                static_cast<b2FrictionJoint*>(j)->SetMaxForce(value);
            }
            return;
        case 24:
            if (kind == kJointFriction && PhysicsCheck_FrictionForce(value, true)) {
                static_cast<b2FrictionJoint*>(j)->SetMaxTorque(value);
            }
            return;
        default:
            return;
    }
}
