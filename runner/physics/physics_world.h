// CPhysicsWorld: a room's physics world (the library's world and what the
// runner keeps beside it: scale, update speed, iterations, pause, the 32
// collision categories, the contact stack that turns contacts into collision
// events), and the current room as the physics glue sees it.
//
// Invariant: every body of the library world that carries an instance is
// that instance's physics object's body, and the instance's physics object
// names this world; every fixture the runner makes carries its bound fixture
// in its user data. Category slots only fill while the world lives.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

#include "runner/physics/physics_contacts.h"
#include "runner/physics/physics_particles.h"

class CInstance;
class CObject;
class CPhysicsFixture;
class CPhysicsDebugRender;
class CPhysicsObject;
class CPhysicsWorld;
struct PhysicsJointRecord;

// The current room as the glue sees it, set by the room layer whenever the
// current room changes: its world slot (null while there is no room) and
// its speed.
struct PhysicsRoomLink {
    CPhysicsWorld** world = nullptr;
    const int32_t* speed = nullptr;
};
extern PhysicsRoomLink g_PhysicsRoom;
// The current room's world; null without a room or without a world.
inline CPhysicsWorld* Physics_CurrentWorld() { return g_PhysicsRoom.world ? *g_PhysicsRoom.world : nullptr; }
inline bool Physics_HasRoom() { return g_PhysicsRoom.world != nullptr; }
// Frames per second of the motion stage for a room speed: the room speed, or
// in the version-2 model the game-speed clock's rate truncated.
int32_t Physics_FramesPerSecond(int32_t roomSpeed);

struct PhysicsCategorySlot {
    int32_t object = -1;  // -1 free
    uint32_t category = 0;
    uint32_t mask = 0;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

// The 32-bit categories and masks of the runner's fixtures, with the group
// rule: a shared positive group always collides, a shared negative never.
class CRunnerContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A copy of a template world: its speed, iterations, scale and gravity only.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void SetGravity(float x, float y);
    void Step(int32_t framesPerSecond, bool movePathBodies);
    void UpdatePathBodies();
    void CopyBackToInstances();
    void FireCollisionEvents();

    // Bound-fixture id, or -1.
    int32_t CreateBodyFromObject(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    void DestroyBody(CPhysicsObject* object);
    bool TestOverlap(CInstance* instance, CInstance* other, float x, float y, float angle);

    // Makes the library joint and enters it in the joint map under the next id.
    PhysicsJointRecord* CreateJoint(const b2JointDef& definition, int32_t kind);
    // Removes the joint of that id (and a gear leaning on it); false for none.
    bool RemoveJoint(int32_t id);
    // Removes every joint of this world from the map, and from the library world.
    void RemoveAllJoints();

    int32_t AssignCollisionCategory(const CObject* object);
    int32_t AssignCategory(const CObject* representative);
    void ApplyCategoryFilters();

    // Draws the world's debug data under the script's debug flags.
    void DrawDebug(uint32_t flags);
    CPhysicsDebugRender* Debug() { return m_debug; }
    PhysicsParticleSystem& Particles() { return *m_particles; }

    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t i, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t i, float* x, float* y) const;

    b2World* World() { return m_world; }
    CPhysicsContactStack& Contacts() { return m_contacts; }
    const PhysicsContactRecord* CurrentContact() const { return m_current; }

    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;
    PhysicsCategorySlot categories[32];

    // The pending particle-group definition and its shape (none, circle,
    // box or polygon), kept from group to group.
    enum PendingShape : int32_t { kPendingNone, kPendingCircle, kPendingBox, kPendingPolygon };
    PhysicsParticleGroupDef pendingGroup;
    int32_t pendingShape = kPendingNone;
    b2CircleShape pendingCircle;
    b2PolygonShape pendingBox;
    b2Vec2 pendingPoints[b2_maxPolygonVertices];
    int32_t pendingPointCount = 0;
    // Group ids index this table; a free slot is null.
    std::vector<PhysicsParticleGroup*> groups;

private:
    void Init();
    // The manifold and index within it of point i of the current contact; false outside.
    bool FindPoint(const CInstance* instance, int32_t i, int32_t* manifold, int32_t* point) const;

    CPhysicsContactStack m_contacts;
    const PhysicsContactRecord* m_current = nullptr;
    CInstance* m_currentA = nullptr;  // the record's instances, kept while it is reported
    CInstance* m_currentB = nullptr;
    b2World* m_world = nullptr;
    CRunnerContactListener* m_listener = nullptr;
    CRunnerContactFilter m_filter;
    CPhysicsDebugRender* m_debug = nullptr;
    PhysicsParticleSystem* m_particles = nullptr;
};
