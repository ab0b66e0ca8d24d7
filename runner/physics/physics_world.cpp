/*
 * Runs one physics world on top of a Box2D world and keeps it in step with the game's instances.
 * Walks over the body list get from a body to its instance and from there to its physics object.
 * Step moves path-driven bodies, advances the simulation in slices, copies the results back to the
 * instances and then fires the collision events for the contacts the listener queued. While an
 * event runs, m_current and its two instances let the collision queries answer. Collision
 * categories are built from the objects' collision-event pairs, and together with the fixtures'
 * groups they decide what the filter lets touch.
 */
#include "runner/physics/physics_world.h"

#include <cmath>
#include <cstdio>

#include "runner/core/error_report.h"
#include "runner/core/game_options.h"
#include "runner/core/profile_markers.h"
#include "runner/core/timing.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/event_lists.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_debug.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_joints.h"
#include "runner/physics/physics_object.h"

PhysicsRoomLink g_PhysicsRoom;

namespace {

constexpr float kPi = 3.14159265358979f;

// The number of collision-event pairs that name the object on either side.
int PairsOf(int32_t object) {
    // A pair that names the object on both sides counts once.
    const CollisionPair* pairs = CollisionPair_Items();
    int n = 0;
    for (int i = 0, count = CollisionPair_Count(); i < count; ++i) {
        if (pairs[i].first == object || pairs[i].second == object) ++n;
    }
    return n;
}

}  // namespace

int32_t Physics_FramesPerSecond(int32_t roomSpeed) {
    if (!g_Header.version2) return roomSpeed;
    const double fps = g_GameSpeedClock.GetFPS();
    // Converting an out-of-range double to an integer is undefined, so the range is tested first.
    // The fraction is cut off, 59.94 becoming 59; NaN fails the test and gives 0, a rate on which
    // Step does nothing.
    return (fps > -2147483649.0 && fps < 2147483648.0) ? int32_t(fps) : 0;
}

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // Box2D never solves sensor contacts, so PostSolve does not see them and they are queued here
    // instead. Solid contacts are left to PostSolve, which queues them only once they have been
    // solved.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->Contacts().Push(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) { m_world->Contacts().Push(contact); }

bool CRunnerContactFilter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    const PhysicsBoundFixture* fa = Physics_BoundOf(a);
    const PhysicsBoundFixture* fb = Physics_BoundOf(b);
    if (!fa || !fb) return b2ContactFilter::ShouldCollide(a, b);
    // A shared nonzero group overrides the categories: two fixtures in group 2 collide, two in
    // group -2 do not. With different groups, or group 0, each side's mask must contain the
    // other's category. Fixtures without a bound record get Box2D's own filter.
    if (fa->group == fb->group && fa->group != 0) return fa->group > 0;
    return (fa->categoryBits & fb->maskBits) != 0 && (fb->categoryBits & fa->maskBits) != 0;
}

CPhysicsWorld::CPhysicsWorld(float s, int32_t u) : updateSpeed(u), scale(s) {
    m_world = new b2World(b2Vec2(0.0f, 10.0f));
    Init();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : updateSpeed(source.updateSpeed), iterations(source.iterations), scale(source.scale) {
    // Only the settings and the gravity carry over. The new library world starts without bodies,
    // and Init clears the category slots.
    m_world = new b2World(source.m_world->GetGravity());
    Init();
}

void CPhysicsWorld::Init() {
    m_listener = new CRunnerContactListener(this);
    m_world->SetContactListener(m_listener);
    m_world->SetContactFilter(&m_filter);
    m_debug = new CPhysicsDebugRender(this);
    m_world->SetDebugDraw(m_debug);
    m_particles = new PhysicsParticleSystem(m_world);
    // The hook clears each slot that still points to a freed group, so none is left dangling. The
    // lambda captures nothing and receives the world through the context argument.
    m_particles->SetGroupFreedHook(
        [](PhysicsParticleGroup* group, void* context) {
            for (PhysicsParticleGroup*& slot : static_cast<CPhysicsWorld*>(context)->groups) {
                if (slot == group) slot = nullptr;
            }
        },
        this);
    for (PhysicsCategorySlot& slot : categories) slot = PhysicsCategorySlot{};
}

CPhysicsWorld::~CPhysicsWorld() {
    // The listener is detached first, because destroying bodies ends their contacts and would call
    // back into a deleted listener.
    m_world->SetContactListener(nullptr);
    delete m_listener;
    RemoveAllJoints();
    delete m_particles;  // before the library world its bodies belong to
    m_world->SetDebugDraw(nullptr);
    delete m_debug;
    // Whichever room holds the instances, none keeps a body of this world.
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* instance = Physics_InstanceOf(b);
        CPhysicsObject* object = Physics_ObjectOf(instance);
        if (object && object->body == b) {
            object->body = nullptr;  // the library world frees it
            delete object;
            instance->physicsObject = nullptr;
        }
    }
    delete m_world;
}

void CPhysicsWorld::SetGravity(float x, float y) {
    if (!PhysicsCheck_Finite(b2Vec2(x, y), L"gravity.IsValid()")) return;
    m_world->SetGravity(b2Vec2(x, y));
    // Sleeping bodies do not respond to gravity, so dynamic ones are woken for the new pull. Zero
    // gravity would move nothing, and sleepers are left alone. A vector that fails the finite
    // check changes nothing.
    if (x == 0.0f && y == 0.0f) return;
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
    }
}

void CPhysicsWorld::Step(int32_t fps, bool movePathBodies) {
    const ProfilerSection marker(kSectionPhysicsWorldUpdate);
    if (fps <= 0) return;
    // This comes before the pause test, so bodies on paths keep following them while the
    // simulation is paused.
    if (movePathBodies) UpdatePathBodies();
    if (paused) return;
    // Recorded once before all the slices, so the previous position is that of the last frame and
    // not of the last slice.
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        if (CPhysicsObject* object = Physics_ObjectOf(Physics_InstanceOf(b))) {
            object->lastX = b->GetPosition().x;
            object->lastY = b->GetPosition().y;
        }
    }
    const float dt = 1.0f / float(updateSpeed);
    // n is the number of updates that fit in one frame, and the last slice takes the fraction.
    // With updateSpeed 60, 30 frames per second give two steps of 1/60, while 40 give n = 1.5: one
    // step of 1/60 and one of 1/120.
    for (float n = float(updateSpeed) / float(fps); n > 0.0f;) {
        // Spring stiffness follows the bodies' masses as they are now.
        PhysicsJoint_UpdateSprings(m_world);
        m_world->Step(n > 1.0f ? dt : n * dt, iterations, iterations);
        m_particles->Solve(n > 1.0f ? dt : n * dt);
        // From 2^24 steps on, one less is the same single: the count would never run out.
        if (n - 1.0f == n) break;
        n -= 1.0f;
    }
    m_world->ClearForces();
    // Instances are updated before the events, so event code sees the positions this step
    // produced. The events wait until stepping is over because Box2D locks its world during a
    // step, and bodies cannot be created or destroyed then.
    CopyBackToInstances();
    FireCollisionEvents();
}

void CPhysicsWorld::UpdatePathBodies() {
    if (!g_RoomActiveList) return;
    for (CInstance* i = g_RoomActiveList->first; i;) {
        // Taken before the end-of-path event runs, since that event may change the list around
        // this instance.
        CInstance* next = i->next;
        if (i->path_index >= 0) {
            if (i->UpdatePath()) Instance_PerformEvent(i, i, EVENT_OTHER, OTHER_END_OF_PATH);
            CPhysicsObject* object = Physics_ObjectOf(i);
            // Looked up after the event, which may have removed the body. Dynamic bodies are left
            // to the simulation; static and kinematic ones are placed where the path put the
            // instance.
            if (object && object->body && object->body->GetType() != b2_dynamicBody) {
                const b2Vec2 p(i->x * scale, i->y * scale);
                if (PhysicsCheck_Finite(p, L"position.IsValid()")) {
                    object->body->SetTransform(p, object->body->GetAngle());
                    object->body->SetAwake(true);
                }
            }
        }
        i = next;
    }
}

void CPhysicsWorld::CopyBackToInstances() {
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        CInstance* instance = Physics_InstanceOf(b);
        const CPhysicsObject* object = Physics_ObjectOf(instance);
        if (!object) continue;
        const b2Vec2& p = b->GetPosition();
        const float a = b->GetAngle();
        float rx = object->offsetX, ry = object->offsetY;
        // The offset turns with the body: (10, 0) at a quarter turn becomes (0, 10). Both results
        // are computed from the stored offset, not from the half-updated rx.
        if (rx != 0.0f || ry != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            rx = object->offsetX * c - object->offsetY * s;
            ry = object->offsetY * c + object->offsetX * s;
        }
        instance->x = p.x / scale + rx;
        instance->y = p.y / scale + ry;
        // The sign flips because image_angle runs opposite to the body's angle: a body at pi/2
        // gives -90. CreateBodyFromObject applies the inverse when it sets the starting angle.
        instance->image_angle = -a * 180.0f / kPi;
        instance->bboxDirty = 1;
        Instance_QueueSpatialUpdate(instance);
    }
}

void CPhysicsWorld::FireCollisionEvents() {
    PhysicsContactRecord record;
    while (m_contacts.Pop(&record)) {
        if (!record.fixtureA || !record.fixtureB) continue;
        CInstance* a = Physics_InstanceOf(record.fixtureA->GetBody());
        CInstance* b = Physics_InstanceOf(record.fixtureB->GetBody());
        if (!a || !b) continue;
        // The current collision points at a local record, so it is valid only during these two
        // events and has to be cleared afterwards. Each instance gets the event once with the
        // other as its partner, a going first.
        m_current = &record;
        m_currentA = a;
        m_currentB = b;
        Instance_PerformEvent(a, b, EVENT_COLLISION, b->object_index);
        Instance_PerformEvent(b, a, EVENT_COLLISION, a->object_index);
        m_current = nullptr;
        m_currentA = m_currentB = nullptr;
    }
}

// Turns a flat point index into a manifold and a point within it. With manifolds of 2 and 1
// points, index 2 gives manifold 1, point 0. It fails outside a collision event, for an instance
// that is not part of the collision, and for an index below 0 or past the last point.
bool CPhysicsWorld::FindPoint(const CInstance* instance, int32_t i, int32_t* manifold, int32_t* point) const {
    if (!m_current || !instance || (instance != m_currentA && instance != m_currentB) || i < 0) return false;
    int32_t before = 0;
    for (int32_t m = 0; m < m_current->manifoldCount; ++m) {
        const int32_t total = before + m_current->local[m].pointCount;
        if (i < total) {
            *manifold = m;
            *point = i - before;
            return true;
        }
        before = total;
    }
    return false;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    if (!m_current || !instance || (instance != m_currentA && instance != m_currentB)) return 0;
    int32_t n = 0;
    for (int32_t m = 0; m < m_current->manifoldCount; ++m) n += m_current->local[m].pointCount;
    return n;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t i, float* x, float* y) const {
    int32_t m = 0, k = 0;
    if (!FindPoint(instance, i, &m, &k)) return false;
    *x = m_current->world[m].points[k].x / scale;
    *y = m_current->world[m].points[k].y / scale;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t i, float* x, float* y) const {
    int32_t m = 0, k = 0;
    if (!FindPoint(instance, i, &m, &k)) return false;
    *x = m_current->world[m].normal.x;
    *y = m_current->world[m].normal.y;
    return true;
}

int32_t CPhysicsWorld::AssignCategory(const CObject* representative) {
    const int32_t index = representative->m_index;
    // All slots are searched for the object before a free one is taken, so an object never holds
    // two. The slot's position gives its bit: slot 3 has category 8. Once all 32 are used the
    // error is reported and -1 returned.
    for (int i = 0; i < 32; ++i) {
        if (categories[i].object == index) return i;
    }
    for (int i = 0; i < 32; ++i) {
        if (categories[i].object == -1) {
            categories[i] = {index, 1u << i, 0};
            return i;
        }
    }
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  Object_Name(index));
    Error_ReportScript(text, false);
    return -1;
}

int32_t CPhysicsWorld::AssignCollisionCategory(const CObject* object) {
    if (!object) return -1;
    const int32_t me = object->m_index;
    std::vector<int32_t> others;
    const CollisionPair* pairs = CollisionPair_Items();
    for (int i = 0, count = CollisionPair_Count(); i < count; ++i) {
        if (pairs[i].first == me && pairs[i].second != -1) others.push_back(pairs[i].second);
        else if (pairs[i].second == me && pairs[i].first != -1) others.push_back(pairs[i].first);
    }
    // An object without collision pairs takes no slot, which saves the 32 for objects that need
    // one.
    if (others.empty()) return -1;
    const int mine = PairsOf(me);
    const CObject* representative = object;
    // Climbs while the parent has the same number of pairs, so that relatives can share a slot.
    // With 2 pairs on the object, 2 on its parent and 3 on its grandparent, the parent represents
    // it. The guard bounds the climb should the parent links form a loop.
    for (int guard = Object_Count(); guard > 0; --guard) {
        const CObject* parent = Object_Data(representative->m_parentIndex);
        if (!parent || PairsOf(parent->m_index) != mine) break;
        representative = parent;
    }
    const int32_t slot = AssignCategory(representative);
    if (slot < 0) return -1;
    for (int32_t other : others) {
        for (PhysicsCategorySlot& that : categories) {
            if (that.object != other) continue;
            // Both masks are extended because the filter tests both directions. An object paired
            // with itself can find its own slot here and so gets its own category in its mask.
            categories[slot].mask |= that.category;
            that.mask |= categories[slot].category;
        }
    }
    return slot;
}

void CPhysicsWorld::ApplyCategoryFilters() {
    for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
        CPhysicsObject* object = Physics_ObjectOf(Physics_InstanceOf(b));
        if (!object || object->categorySlot < 0) continue;
        const PhysicsCategorySlot& slot = categories[object->categorySlot];
        for (int32_t id = 0; id < object->nextFixtureId; ++id) {
            PhysicsBoundFixture* bound = object->Fixture(id);
            // Fixtures already up to date are skipped. For the others Refilter is needed, since
            // Box2D does not notice a change in the bound record by itself.
            if (!bound || (bound->categoryBits == slot.category && bound->maskBits == slot.mask)) continue;
            bound->categoryBits = slot.category;
            bound->maskBits = slot.mask;
            for (b2Fixture* piece : bound->pieces) piece->Refilter();
        }
    }
}

int32_t CPhysicsWorld::CreateBodyFromObject(CPhysicsFixture* fixture, CInstance* instance, float ox, float oy) {
    if (!fixture || !instance) return -1;
    PhysicsShapeSet shapes;
    bool noShape = false;
    if (!fixture->FinishShape(instance, &shapes, &noShape)) {
        if (noShape) {
            char text[1024];
            std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", Object_Name(instance->object_index));
            Error_Report(text, true);
        }
        return -1;
    }
    CPhysicsObject* object = Physics_ObjectOf(instance);
    b2Body* body = object ? object->body : nullptr;
    // An object whose body is gone cannot take another fixture.
    if (object && !body) return -1;
    const int32_t slot = AssignCollisionCategory(instance->object);
    if (!object) {
        b2BodyDef def;
        // Density decides first: above 0 the body is dynamic even if the fixture is marked
        // kinematic. At 0 or below, the kinematic flag chooses between kinematic and static.
        def.type = fixture->density > 0.0f ? b2_dynamicBody : (fixture->kinematic ? b2_kinematicBody : b2_staticBody);
        def.angle = -instance->image_angle * kPi / 180.0f;
        float rx = ox, ry = oy;
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(def.angle), s = std::sin(def.angle);
            rx = ox * c - oy * s;
            ry = oy * c + ox * s;
        }
        // The turned offset is subtracted in pixels before scaling; CopyBackToInstances adds it
        // back.
        def.position.Set((instance->x - rx) * scale, (instance->y - ry) * scale);
        def.linearDamping = fixture->linearDamping;
        def.angularDamping = fixture->angularDamping;
        def.allowSleep = true;
        def.awake = fixture->awake;
        def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        if (!PhysicsCheck_BodyDef(def)) return -1;
        // The mass checks run before anything is created, so a refused fixture leaves no new body
        // behind.
        if (def.type == b2_dynamicBody &&
            !PhysicsCheck_BodyMass(nullptr, nullptr, nullptr, 0.0f, shapes.single, fixture->density, false)) {
            return -1;
        }
        body = m_world->CreateBody(&def);
    } else if (fixture->density > 0.0f &&
               !PhysicsCheck_BodyMass(body, nullptr, nullptr, 0.0f, shapes.single, fixture->density, body->IsFixedRotation())) {
        return -1;
    }
    PhysicsBoundFixture* bound = new PhysicsBoundFixture();
    // Without a slot both masks are 0, so the fixture can collide with other bound fixtures only
    // through a shared positive group.
    bound->categoryBits = slot >= 0 ? categories[slot].category : 0;
    bound->maskBits = slot >= 0 ? categories[slot].mask : 0;
    bound->group = fixture->group;
    b2FixtureDef fd;
    fd.friction = fixture->friction;
    fd.restitution = fixture->restitution;
    fd.density = fixture->density;
    fd.isSensor = fixture->sensor;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(bound);
    if (shapes.single) {
        fd.shape = shapes.single;
        bound->pieces.push_back(body->CreateFixture(&fd));
    } else {
        bound->pieces.reserve(shapes.edges.size());
        for (const b2EdgeShape& edge : shapes.edges) {
            // One definition serves each edge in turn, as Box2D copies the shape when it creates a
            // fixture. The pieces share one bound record and count as one fixture with one id.
            fd.shape = &edge;
            bound->pieces.push_back(body->CreateFixture(&fd));
        }
    }
    if (object) return object->AddFixture(bound);
    object = new CPhysicsObject(this, body, ox, oy, slot);
    instance->physicsObject = object;
    const int32_t id = object->AddFixture(bound);
    // The new slot may have widened the masks of other objects' slots, so bodies already in the
    // world are brought up to date. This runs after the object is attached to the instance.
    ApplyCategoryFilters();
    return id;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (object) object->Destroy();
}

// Tests the instance as if it stood at the given place, without moving it. The position is in
// world units and the angle in radians, as they are compared directly with the other body's own
// transform. Categories and groups play no part.
bool CPhysicsWorld::TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle) {
    const CPhysicsObject* a = Physics_ObjectOf(instance);
    const CPhysicsObject* b = Physics_ObjectOf(other);
    if (!a || !b || !a->body || !b->body) return false;
    if (!PhysicsCheck_Finite(b2Vec2(x, y), L"position.IsValid()") || !PhysicsCheck_Finite(angle, L"b2IsValid(angle)")) {
        return false;
    }
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    // Child 0 of each shape: a chain's first piece.
    for (const b2Fixture* f = a->body->GetFixtureList(); f; f = f->GetNext()) {
        if (Physics_BoundOf(f)->First() != f) continue;
        for (const b2Fixture* g = b->body->GetFixtureList(); g; g = g->GetNext()) {
            if (Physics_BoundOf(g)->First() != g) continue;
            if (b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, at, b->body->GetTransform())) return true;
        }
    }
    return false;
}
