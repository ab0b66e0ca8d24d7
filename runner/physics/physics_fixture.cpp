/*
 * Keeps the fixture definitions that scripts build up, by id, and turns them into library shapes
 * on request. A Set...Shape call drops the previous shape and its points, AddPoint then extends a
 * polygon or a chain, and FinishShape runs the checks before filling a PhysicsShapeSet. Lengths
 * are already in metres here. The table owns the definitions, so a pointer from Create or Find is
 * valid until that id, or the whole table, is deleted.
 */
#include "runner/physics/physics_fixture.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "runner/core/error_report.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics_checks.h"

namespace {

// Owns the definitions still in the table at exit.
struct FixtureTable : std::unordered_map<int32_t, CPhysicsFixture*> {
    // Runs before the map itself is destroyed, so the entries can still be walked.
    ~FixtureTable() {
        for (auto& [id, f] : *this) delete f;
    }
};

FixtureTable& Table() {
    // Built on first use, so it is ready even for a call made during static initialisation.
    static FixtureTable table;
    return table;
}

int32_t g_lastId = 0;

}  // namespace

CPhysicsFixture::CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {}

CPhysicsFixture::~CPhysicsFixture() { ClearShape(); }

// Resets the shape data only: damping, friction, density, filter bits and the like survive a
// change of shape. chainLoop is also left, as SetChainShape sets it.
void CPhysicsFixture::ClearShape() {
    delete[] points;
    points = nullptr;
    pointCount = pointCapacity = 0;
    shape = kPhysicsShapeNone;
    box = false;
    radius = boxHalfWidth = boxHalfHeight = 0;
}

// The capacity must be at least pointCount, since that many points are copied over.
void CPhysicsFixture::Reserve(int32_t capacity) {
    b2Vec2* grown = new b2Vec2[size_t(capacity)];
    if (pointCount > 0) std::memcpy(grown, points, sizeof(b2Vec2) * size_t(pointCount));
    delete[] points;
    points = grown;
    pointCapacity = capacity;
}

void CPhysicsFixture::SetCircleShape(float r) {
    ClearShape();
    shape = kPhysicsShapeCircle;
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float hx, float hy) {
    // Must come first, as it zeroes the sizes that are set below.
    ClearShape();
    shape = kPhysicsShapePolygon;
    box = true;
    boxHalfWidth = hx;
    boxHalfHeight = hy;
    // The corners stay as the polygon's points, clockwise on screen, so that
    // points added later extend the box as any polygon.
    Reserve(8);
    const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    std::memcpy(points, corners, sizeof corners);
    pointCount = 4;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    ClearShape();
    shape = kPhysicsShapeEdge;
    Reserve(2);
    points[0] = b2Vec2(x1, y1);
    points[1] = b2Vec2(x2, y2);
    pointCount = 2;
}

void CPhysicsFixture::SetPolygonShape() {
    ClearShape();
    shape = kPhysicsShapePolygon;
    Reserve(8);
}

void CPhysicsFixture::SetChainShape(bool loop) {
    ClearShape();
    shape = kPhysicsShapeChain;
    chainLoop = loop;
    Reserve(8);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (shape == kPhysicsShapePolygon) {
        if (pointCount >= 8) return false;
        // The four corners no longer describe the whole shape, so FinishShape must build from the
        // points instead of the half sizes.
        box = false;
        // The point is stored before the check and stays even if the check then fails.
        points[pointCount++] = b2Vec2(x, y);
        return CheckPolygon();
    }
    if (shape == kPhysicsShapeChain) {
        // Grows by half, from the first 8 to 12, 18 and then 27.
        if (pointCount >= pointCapacity) Reserve(pointCount * 3 / 2);
        points[pointCount++] = b2Vec2(x, y);
        return true;
    }
    return false;
}

bool CPhysicsFixture::CheckPolygon() {
    const int n = pointCount;
    if (n < 3) return true;
    for (int i = 0; i < n; ++i) {
        const int i1 = (i + 1) % n;
        const float ex = points[i1].x - points[i].x;
        const float ey = points[i1].y - points[i].y;
        for (int k = 0; k < n; ++k) {
            if (k == i || k == i1) continue;
            // The cross product of the edge with the vector to vertex k, positive when k lies on
            // the inner side of a clockwise polygon with y down. For corners (-2,-1), (2,-1),
            // (2,1), the first edge is (4,0) and the third corner gives 2 * 4 = 8; walked the
            // other way it gives -8 and is refused. The small tolerance lets collinear points
            // pass.
            const float side = (points[k].y - points[i].y) * ex - (points[k].x - points[i].x) * ey;
            if (side <= -0.00001f) {
                Error_Runtime("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
        }
    }
    return true;
}

// Each case checks its numbers before any library setter sees them. The instance serves just to
// name the object in an error. Start with a fresh set: the edge cases do not touch `single`, so an
// old pointer would remain.
bool CPhysicsFixture::FinishShape(const CInstance* instance, PhysicsShapeSet* out, bool* noShape) const {
    *noShape = false;
    switch (shape) {
        case kPhysicsShapeCircle:
            if (!PhysicsCheck_Circle(radius) || !PhysicsCheck_Reach(radius)) return false;
            out->circle.m_radius = radius;
            out->circle.m_p.SetZero();
            out->single = &out->circle;
            return true;
        case kPhysicsShapePolygon:
            if (pointCount <= 2) {
                Error_Runtime("Too few vertices in polygon shape fixture for %s", Object_Name(instance->object_index));
                return false;  // only a chained run or a suppressed error gets here
            }
            // An untouched box goes through SetAsBox with its half sizes; one that has gained a
            // point is built from its points.
            if (box && pointCount == 4) {
                if (!PhysicsCheck_Box(boxHalfWidth, boxHalfHeight) || !PhysicsCheck_Reach(std::max(boxHalfWidth, boxHalfHeight))) {
                    return false;
                }
                out->polygon.SetAsBox(boxHalfWidth, boxHalfHeight);
            } else {
                if (!PhysicsCheck_Polygon(points, pointCount) || !PhysicsCheck_Reach(points, pointCount)) return false;
                out->polygon.Set(points, pointCount);
            }
            out->single = &out->polygon;
            return true;
        case kPhysicsShapeEdge:
            if (!PhysicsCheck_Edge(points[0], points[1]) || !PhysicsCheck_Reach(points, 2)) return false;
            out->edges.resize(1);
            out->edges[0].SetTwoSided(points[0], points[1]);
            return true;
        case kPhysicsShapeChain: {
            if (!PhysicsCheck_Chain(points, pointCount, chainLoop) || !PhysicsCheck_Reach(points, pointCount)) return false;
            const int n = pointCount;
            // Four points make 4 edges when looped and 3 when open; the modulo below wraps only on
            // a loop's closing edge.
            const int edges = chainLoop ? n : n - 1;
            out->edges.resize(size_t(edges));
            for (int i = 0; i < edges; ++i) out->edges[size_t(i)].SetTwoSided(points[i], points[(i + 1) % n]);
            return true;
        }
        default:
            *noShape = true;
            return false;
    }
}

CPhysicsFixture* PhysicsFixture_Create() {
    // Incremented before use, so the first id is 1. Deleting definitions does not lower the
    // counter.
    CPhysicsFixture* f = new CPhysicsFixture(++g_lastId);
    Table()[f->id] = f;
    return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second;
}

bool PhysicsFixture_Delete(int32_t id) {
    auto it = Table().find(id);
    if (it == Table().end()) return false;
    delete it->second;
    Table().erase(it);
    return true;
}

void PhysicsFixture_DeleteAll() {
    for (auto& [id, f] : Table()) delete f;
    // Without this the table's destructor would delete the same definitions again at exit.
    Table().clear();
}

int32_t PhysicsFixture_Count() { return int32_t(Table().size()); }
