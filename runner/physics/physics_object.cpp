/*
 * Wraps the Box2D body of an instance, passing changes of motion, mass and fixtures on to the
 * library, most of them after a check that can refuse the value. Each bound fixture stands for one
 * or more library pieces and is addressed by an id that is also its index in the object's list. A
 * static initialiser registers functions through which other layers build fixtures and bodies and
 * free an instance's physics object. Teardown runs through Destroy, which clears contacts, joints
 * and body in that order before the object is deleted.
 */
#include "runner/physics/physics_object.h"

#include <cmath>

#include "runner/collision/collision.h"
#include "runner/object/object.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_joints.h"
#include "runner/physics/physics_world.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// What the layers below ask of the glue, filled as the program starts: the
// bodies that instances of physics objects get at creation, and the freeing
// of an instance's physics object when it is destroyed.
void SetCircle(int id, float radius) {
    if (CPhysicsFixture* f = PhysicsFixture_Find(id)) f->SetCircleShape(radius);
}

void SetPolygon(int id) {
    if (CPhysicsFixture* f = PhysicsFixture_Find(id)) f->SetPolygonShape();
}

void AddPoint(int id, float x, float y) {
    if (CPhysicsFixture* f = PhysicsFixture_Find(id)) f->AddPoint(x, y);
}

void SetProperties(int id, const CObject* o) {
    CPhysicsFixture* f = PhysicsFixture_Find(id);
    if (!f || !o) return;
    f->density = o->m_density;
    f->restitution = o->m_restitution;
    // Box2D's group index is 16 bits wide, so values outside -32768 to 32767 do not survive the
    // cast.
    f->group = static_cast<int16_t>(o->m_group);
    f->linearDamping = o->m_linearDamping;
    f->angularDamping = o->m_angularDamping;
    // A friction the file stores out of range is reported and the fixture keeps its own.
    if (PhysicsCheck_Friction(o->m_friction)) f->friction = o->m_friction;
    f->sensor = o->m_sensor != 0;
    f->awake = o->m_awake != 0;
    // Only ever switches the flag on; an object that is not kinematic leaves the fixture's own
    // setting alone.
    if (o->m_kinematic) f->kinematic = true;
}

void CreateBody(CPhysicsWorld* world, int id, CInstance* instance, float ox, float oy) {
    if (world) world->CreateBodyFromObject(PhysicsFixture_Find(id), instance, ox, oy);
}

// Run for its side effects during static initialisation; the bool merely gives the lambda
// something to initialise. The fixture functions pass plain ids, so callers need not know the
// fixture type.
const bool g_hooksFilled = [] {
    PhysicsBodyServices& p = PhysicsBody_Services();
    p.fixtureCreate = [] { return int(PhysicsFixture_Create()->id); };
    p.setCircleShape = SetCircle;
    p.setPolygonShape = SetPolygon;
    p.addPoint = AddPoint;
    p.setProperties = SetProperties;
    p.createBody = CreateBody;
    p.fixtureDelete = [](int id) { PhysicsFixture_Delete(id); };
    Instance_Hooks().destroyPhysics = Physics_DestroyObject;
    return true;
}();

bool FiniteVector(float x, float y) { return PhysicsCheck_Finite(b2Vec2(x, y), L"v.IsValid()"); }

}  // namespace

// The body may be null, in which case the last position is not taken from it. Otherwise it starts
// at the body's present position, in the physics world's units.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* w, b2Body* b, float ox, float oy, int32_t slot)
    : world(w), body(b), offsetX(ox), offsetY(oy), categorySlot(slot) {
    if (body) {
        lastX = body->GetPosition().x;
        lastY = body->GetPosition().y;
    }
}

// Frees the bound fixtures but not the library body, which is Destroy's work. After Destroy the
// list is empty, so nothing is freed twice.
CPhysicsObject::~CPhysicsObject() {
    for (PhysicsBoundFixture* bound : m_fixtures) delete bound;
}

// Takes ownership of the bound fixture. The id must equal the index it is stored at, because
// Fixture looks it up that way; entries may therefore not be reordered or erased.
int32_t CPhysicsObject::AddFixture(PhysicsBoundFixture* bound) {
    bound->id = nextFixtureId++;
    m_fixtures.push_back(bound);
    return bound->id;
}

// Null for an id out of range and for a removed fixture, whose slot remains. The sign is tested
// before the cast, which would turn a negative id into a huge index.
PhysicsBoundFixture* CPhysicsObject::Fixture(int32_t id) const {
    return id >= 0 && size_t(id) < m_fixtures.size() ? m_fixtures[size_t(id)] : nullptr;
}

// Moves the body at once and keeps its angle. Setting a transform does not wake a body, so that is
// done separately.
void CPhysicsObject::SetPosition(float x, float y) {
    if (!PhysicsCheck_Finite(b2Vec2(x, y), L"position.IsValid()")) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
    // Box2D works in radians: 90 degrees becomes about 1.571. The check below sees the converted
    // value.
    const float angle = degrees * kPi / 180.0f;
    if (!PhysicsCheck_Finite(angle, L"b2IsValid(angle)")) return;
    body->SetTransform(body->GetPosition(), angle);
    body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!FiniteVector(vx, vy)) return;
    // The library ignores velocities on static bodies, so a non-zero one first turns the body
    // kinematic. A zero velocity leaves it static.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
}

// Unlike a linear velocity, a spin does not change the type of a static body; it is simply not
// applied.
void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float w = degreesPerSecond * kPi / 180.0f;
    if (!PhysicsCheck_Finite(w, L"b2IsValid(w)")) return;
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
    body->SetAwake(true);
}

// The point comes first here and the force second, the reverse of Box2D's order. Both are in world
// coordinates, and bodies that are not dynamic are left alone.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (body->GetType() != b2_dynamicBody || !FiniteVector(px, py) || !FiniteVector(fx, fy)) return;
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

// Changes the velocity immediately, where a force acts over the next step.
void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (body->GetType() != b2_dynamicBody || !FiniteVector(px, py) || !FiniteVector(ix, iy)) return;
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (body->GetType() != b2_dynamicBody || !FiniteVector(px, py) || !FiniteVector(fx, fy)) return;
    // The force is only rotated, while the point is rotated and moved. For a body at (10, 0)
    // turned by 90 degrees, a local force (1, 0) becomes (0, 1) and a local point (1, 0) becomes
    // (10, 1).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    if (body->GetType() != b2_dynamicBody || !FiniteVector(px, py) || !FiniteVector(ix, iy)) return;
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (body->GetType() != b2_dynamicBody || !PhysicsCheck_Finite(torque, L"b2IsValid(torque)")) return;
    body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (body->GetType() != b2_dynamicBody || !PhysicsCheck_Finite(impulse, L"b2IsValid(impulse)")) return;
    body->ApplyAngularImpulse(impulse, true);
}

// The centre is in body coordinates and the inertia is about the body's origin, not that centre:
// mass 2 at (1, 0) with inertia 5 leaves 3 about the centre. A later SetDensity or RemoveFixture
// recomputes the mass from the fixtures and discards these values.
void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia) {
    b2MassData md;
    md.mass = mass;
    md.center.Set(cx, cy);
    md.I = inertia;
    if (!PhysicsCheck_MassData(body, md)) return;
    body->SetMassData(&md);
}

// The first piece answers for all, as the setters write the same value to each. An unknown id
// gives 0, just like a real friction of 0.
float CPhysicsObject::GetFriction(int32_t id) const {
    const PhysicsBoundFixture* bound = Fixture(id);
    return bound ? bound->First()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetDensity(int32_t id) const {
    const PhysicsBoundFixture* bound = Fixture(id);
    return bound ? bound->First()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetRestitution(int32_t id) const {
    const PhysicsBoundFixture* bound = Fixture(id);
    return bound ? bound->First()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFriction(int32_t id, float value) {
    PhysicsBoundFixture* bound = Fixture(id);
    if (bound && PhysicsCheck_Friction(value)) {
        // Contacts that already exist keep their mixed friction; new ones use this value.
        for (b2Fixture* piece : bound->pieces) piece->SetFriction(value);
    }
}

void CPhysicsObject::SetRestitution(int32_t id, float value) {
    if (PhysicsBoundFixture* bound = Fixture(id)) {
        for (b2Fixture* piece : bound->pieces) piece->SetRestitution(value);
    }
}

void CPhysicsObject::SetDensity(int32_t id, float value) {
    PhysicsBoundFixture* bound = Fixture(id);
    if (!bound || !PhysicsCheck_Density(value)) return;
    // A chain's pieces carry no mass, so the first stands for the bound fixture.
    if (!PhysicsCheck_BodyMass(body, nullptr, bound->First(), value, nullptr, 0.0f, body->IsFixedRotation())) return;
    for (b2Fixture* piece : bound->pieces) piece->SetDensity(value);
    // Setting a density does not update the body's mass in Box2D, so it is recomputed once after
    // the last piece.
    body->ResetMassData();
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    PhysicsBoundFixture* bound = Fixture(id);
    if (!bound) return false;
    // Checked before anything is touched, so a refusal leaves the body whole. The caller gets
    // false here as for an unknown id.
    if (!PhysicsCheck_BodyMass(body, bound->First(), nullptr, 0.0f, nullptr, 0.0f, body->IsFixedRotation())) return false;
    // Must come before the pieces are destroyed, since First points at one of them.
    world->Contacts().ClearFixture(bound->First());
    for (b2Fixture* piece : bound->pieces) body->DestroyFixture(piece);
    delete bound;
    // The slot is emptied, not erased, so later ids keep their index: removing 1 from 0, 1, 2
    // leaves 2 where it was.
    m_fixtures[size_t(id)] = nullptr;
    return true;
}

void CPhysicsObject::Destroy() {
    if (body) {
        for (const PhysicsBoundFixture* bound : m_fixtures) {
            if (bound) world->Contacts().ClearFixture(bound->First());
        }
        // Box2D destroys a body's joints along with it, which would leave their records pointing
        // at freed joints, so they are removed through their records first.
        PhysicsJoint_RemoveAttached(body);
        world->World()->DestroyBody(body);
        // A second call then skips the library part.
        body = nullptr;
    }
    for (PhysicsBoundFixture* bound : m_fixtures) delete bound;
    m_fixtures.clear();
}

// Does nothing for an instance without a physics object. The pointer is cleared last so that the
// instance does not keep a freed object.
void Physics_DestroyObject(CInstance* instance) {
    CPhysicsObject* object = Physics_ObjectOf(instance);
    if (!object) return;
    object->Destroy();
    delete object;
    instance->physicsObject = nullptr;
}
