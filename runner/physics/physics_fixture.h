// CPhysicsFixture: a fixture definition that scripts describe before any
// body exists, and the table of definitions by id.
//
// Invariant: the point array holds `pointCount` points of `pointCapacity`
// (none for a circle or no shape); a polygon never holds more than 8; ids are
// given out from 1 upwards and never reused; every definition in the table is
// owned by it.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

class CInstance;

enum PhysicsShapeKind : int32_t {
    kPhysicsShapeNone = -1,
    kPhysicsShapeCircle = 0,
    kPhysicsShapeEdge = 1,
    kPhysicsShapePolygon = 2,
    kPhysicsShapeChain = 3,
};

// The library shapes a definition makes: one shape, or a chain's two-sided
// edges (the library's own chains collide from one side only).
struct PhysicsShapeSet {
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::vector<b2EdgeShape> edges;
    const b2Shape* single = nullptr;  // null for edges
};

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Sizes and points in metres. Each shape replaces the one before.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when the shape takes no more points (or fails the polygon check).
    bool AddPoint(float x, float y);
    // The polygon's own order check; a failure ends the run.
    bool CheckPolygon();
    // The shapes to make for the instance's body; false when there is no
    // shape (noShape) or a check refused it (a polygon of too few points
    // ends the run).
    bool FinishShape(const CInstance* instance, PhysicsShapeSet* out, bool* noShape) const;

    float linearDamping = 0, angularDamping = 0;
    bool awake = true;
    int32_t pointCount = 0, pointCapacity = 0;
    b2Vec2* points = nullptr;
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id;
    // Shape data and library properties; the filter's bits are the runner's own.
    int32_t shape = kPhysicsShapeNone;
    float radius = 0;
    bool box = false;  // a polygon made as a box: its four corners, unchanged
    float boxHalfWidth = 0, boxHalfHeight = 0;
    float friction = 0.2f, restitution = 0, density = 0;
    bool sensor = false;
    uint32_t categoryBits = 1, maskBits = 0xFFFF;
    int16_t group = 0;

private:
    void ClearShape();
    void Reserve(int32_t capacity);
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Every definition of the table (shut-down, tests).
void PhysicsFixture_DeleteAll();
int32_t PhysicsFixture_Count();
