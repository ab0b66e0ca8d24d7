/*
 * Tests values against the conditions that Box2D asserts, so that a bad one can be refused before
 * the library sees it. A failure goes through PhysicsCheck, which hands the condition's text to
 * g_PhysicsAssertHook and returns false for the caller to act on. The hook starts out null; with
 * Physics_AssertHandler in it, the text becomes a script error. The polygon and mass checks redo
 * the library's arithmetic on local copies and leave the bodies and shapes they read unchanged.
 */
#include "runner/physics/physics_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runner/core/error_report.h"

PhysicsAssertHook g_PhysicsAssertHook = nullptr;

namespace {

// The context text printed after the assertion's; start-up empties it.
char g_context[1] = "";

// Welding distance and minimum area of the library's polygon set-up.
constexpr float kWeldSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
// Inertia is compared with a little room: ours and the library's sums are
// made in the same order, but a rounding apart must not let one through.
constexpr float kInertiaRoom = 4.0f * b2_epsilon;

// The library's polygon set-up up to its hull: welds points closer than half
// the linear slop, wraps the rest; the hull's size, or 0 when the wrap does
// not close within the points it has.
int Hull(const b2Vec2* points, int count, b2Vec2* hull) {
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    // Points beyond the library's maximum are ignored here; PhysicsCheck_Polygon has already
    // refused such counts.
    for (int i = 0; i < count && i < b2_maxPolygonVertices; ++i) {
        bool unique = true;
        for (int j = 0; j < n; ++j) {
            // Compares with the points kept so far, so the first of a cluster stays and the later
            // ones are dropped.
            if (b2DistanceSquared(points[i], ps[j]) < kWeldSquared) {
                unique = false;
                break;
            }
        }
        if (unique) ps[n++] = points[i];
    }
    // Leaves the hull unwritten, so a caller must see a result of at least 3 before reading it.
    if (n < 3) return n;
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        const float x = ps[i].x;
        // Starts from the rightmost point, and the lowest of those on a tie, which is certain to
        // be a corner of the hull. Of (1,1), (1,0) and (0,0) it takes (1,0).
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int index[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        if (m >= n) return 0;  // the library would run past its hull array
        index[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            // The candidate must differ from the current corner, or r would be zero and every
            // cross product with it.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[index[m]];
            const b2Vec2 v = ps[j] - ps[index[m]];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies clockwise of the candidate. Taking the most
            // clockwise point each time winds the hull counter-clockwise: from (1,0) with
            // candidate (0,0), the point (1,1) gives -1 and wins.
            if (c < 0.0f) ie = j;
            // Among points on one line the farthest wins, so points in the middle of an edge drop
            // out of the hull.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    for (int i = 0; i < m; ++i) hull[i] = ps[index[i]];
    return m;
}

// The area the library's polygon mass and centroid compute (a fan from the first vertex).
float FanArea(const b2Vec2* v, int count) {
    const b2Vec2 s = v[0];
    float area = 0.0f;
    for (int i = 0; i < count; ++i) {
        // The first and last turns add nothing, as one of their edges is zero. For the unit square
        // taken counter-clockwise the other two add 0.5 each; clockwise order would make the area
        // negative.
        const b2Vec2 e1 = v[i] - s;
        const b2Vec2 e2 = i + 1 < count ? v[i + 1] - s : v[0] - s;
        area += 0.5f * b2Cross(e1, e2);
    }
    return area;
}

bool AllFinite(const b2Vec2* points, int count) {
    for (int i = 0; i < count; ++i) {
        if (!points[i].IsValid()) return false;
    }
    return true;
}

// Adds one fixture's mass the way the library's mass reset does.
void AddMass(const b2Shape* shape, float density, float* mass, b2Vec2* centre, float* inertia) {
    if (density == 0.0f) return;
    b2MassData md;
    shape->ComputeMass(&md, density);
    *mass += md.mass;
    *centre += md.mass * md.center;
    *inertia += md.I;
}

}  // namespace

void Physics_AssertHandler(bool condition, const wchar_t* text) {
    if (condition) return;
    char message[1024];
    // A null text prints as empty, and a message too long for the buffer is cut short.
    std::snprintf(message, sizeof message, "%ls %s", text ? text : L"", g_context);
    Error_ReportScript(message, false);
}

bool PhysicsCheck(bool ok, const wchar_t* text) {
    if (!ok && g_PhysicsAssertHook) g_PhysicsAssertHook(false, text);
    return ok;
}

bool PhysicsCheck_Finite(float v, const wchar_t* text) { return PhysicsCheck(std::isfinite(v), text); }
bool PhysicsCheck_Finite(const b2Vec2& v, const wchar_t* text) { return PhysicsCheck(v.IsValid(), text); }

bool PhysicsCheck_BodyDef(const b2BodyDef& def) {
    // The chain stops at the first failure, so a bad definition makes one report.
    return PhysicsCheck_Finite(def.position, L"bd->position.IsValid()") &&
           PhysicsCheck_Finite(def.linearVelocity, L"bd->linearVelocity.IsValid()") &&
           PhysicsCheck_Finite(def.angle, L"b2IsValid(bd->angle)") &&
           PhysicsCheck_Finite(def.angularVelocity, L"b2IsValid(bd->angularVelocity)") &&
           PhysicsCheck_Damping(def.linearDamping, false) && PhysicsCheck_Damping(def.angularDamping, true);
}

bool PhysicsCheck_Damping(float damping, bool angular) {
    // NaN would already fail the comparison; the finite test is what keeps infinity out.
    const bool ok = std::isfinite(damping) && damping >= 0.0f;
    return PhysicsCheck(ok, angular ? L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f"
                                    : L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
}

bool PhysicsCheck_Density(float density) {
    return PhysicsCheck(std::isfinite(density) && density >= 0.0f, L"b2IsValid(density) && density >= 0.0f");
}

// Works out the body's mass as it would be after one fixture is removed, given a new density or
// added, and refuses the change if the rotational inertia would not stay positive. A null body is
// treated as a dynamic one without fixtures.
bool PhysicsCheck_BodyMass(const b2Body* body, const b2Fixture* removed, const b2Fixture* changed, float density,
                           const b2Shape* added, float addedDensity, bool fixedRotation) {
    if (body && body->GetType() != b2_dynamicBody) return true;
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    // A new fixture goes to the head of the body's list.
    if (added) AddMass(added, addedDensity, &mass, &centre, &inertia);
    for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) {
        if (f == removed) continue;
        AddMass(f->GetShape(), f == changed ? density : f->GetDensity(), &mass, &centre, &inertia);
    }
    if (mass > 0.0f) centre *= 1.0f / mass;
    // With no inertia or with fixed rotation there is nothing to compare, so the change passes.
    if (!(inertia > 0.0f) || fixedRotation) return true;
    // Moves the inertia from the body's origin to its centre of mass. Mass 2 with its centre at
    // (3,0) and inertia 20 leaves 20 - 2 * 9 = 2, which passes.
    const float about = inertia - mass * b2Dot(centre, centre);
    return PhysicsCheck(about > inertia * kInertiaRoom, L"m_I > 0.0f");
}

bool PhysicsCheck_MassData(const b2Body* body, const b2MassData& md) {
    if (!PhysicsCheck(std::isfinite(md.mass) && std::isfinite(md.I) && md.center.IsValid(),
                      L"b2IsValid(massData->mass) && massData->center.IsValid() && b2IsValid(massData->I)")) {
        return false;
    }
    if (body->GetType() != b2_dynamicBody || !(md.I > 0.0f) || body->IsFixedRotation()) return true;
    // The library takes a mass of zero or less as 1, so the test must too: mass 0, centre (1,0)
    // and inertia 0.5 give -0.5 and fail.
    const float mass = md.mass <= 0.0f ? 1.0f : md.mass;
    const float about = md.I - mass * b2Dot(md.center, md.center);
    return PhysicsCheck(about > md.I * kInertiaRoom, L"m_I > 0.0f");
}

bool PhysicsCheck_Friction(float friction) {
    // The text spells the ceiling out, so it has to change along with kPhysicsFrictionCeiling.
    return PhysicsCheck(std::isfinite(friction) && friction >= 0.0f && friction <= kPhysicsFrictionCeiling,
                        L"b2IsValid(friction) && friction >= 0.0f && friction <= 1e18f");
}

bool PhysicsCheck_Reach(float extent) {
    return PhysicsCheck(std::fabs(extent) <= kPhysicsShapeReach, L"0 < count && count < 3");
}

bool PhysicsCheck_Reach(const b2Vec2* points, int count) {
    for (int i = 0; i < count; ++i) {
        // The larger coordinate decides: (3,-7) is tested as 7.
        if (!PhysicsCheck_Reach(std::max(std::fabs(points[i].x), std::fabs(points[i].y)))) return false;
    }
    return true;
}

bool PhysicsCheck_Circle(float radius) {
    return PhysicsCheck(std::isfinite(radius) && radius >= 0.0f, L"b2IsValid(m_radius) && m_radius >= 0.0f");
}

bool PhysicsCheck_Box(float hx, float hy) {
    if (!PhysicsCheck(std::isfinite(hx) && std::isfinite(hy) && hx > 0.0f && hy > 0.0f, L"hx > 0.0f && hy > 0.0f")) {
        return false;
    }
    const b2Vec2 corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    // The area is four times hx times hy, so 1 and 0.5 give 2. The limit is twice the one in the
    // text, which leaves room for rounding.
    return PhysicsCheck(FanArea(corners, 4) > 2.0f * b2_epsilon, L"area > b2_epsilon");
}

bool PhysicsCheck_Polygon(const b2Vec2* points, int count) {
    // The count is tested first because the local hull array and the loop over the points depend
    // on it.
    if (!PhysicsCheck(count >= 3 && count <= b2_maxPolygonVertices, L"3 <= count && count <= b2_maxPolygonVertices") ||
        !PhysicsCheck(AllFinite(points, count), L"b2IsValid(vertices[i])")) {
        return false;
    }
    b2Vec2 hull[b2_maxPolygonVertices];
    const int m = Hull(points, count, hull);
    // The hull size must pass before FanArea reads the first hull point.
    return PhysicsCheck(m >= 3, L"b2PolygonShape::Set: collinear or coincident points") &&
           PhysicsCheck(FanArea(hull, m) > 2.0f * b2_epsilon, L"area > b2_epsilon");
}

bool PhysicsCheck_Edge(const b2Vec2& a, const b2Vec2& b) {
    return PhysicsCheck(a.IsValid() && b.IsValid(), L"b2IsValid(v1) && b2IsValid(v2)") &&
           PhysicsCheck(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop,
                        L"b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
}

bool PhysicsCheck_Chain(const b2Vec2* points, int count, bool loop) {
    if (loop ? !PhysicsCheck(count >= 3, L"count >= 3") : !PhysicsCheck(count >= 2, L"count >= 2")) return false;
    if (!PhysicsCheck(AllFinite(points, count), L"b2IsValid(vertices[i])")) return false;
    // Four open points have three edges. A loop has four, and the modulo joins the last point to
    // the first.
    const int edges = loop ? count : count - 1;
    for (int i = 0; i < edges; ++i) {
        const b2Vec2& a = points[i];
        const b2Vec2& b = points[(i + 1) % count];
        if (!PhysicsCheck(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop,
                          L"b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop")) {
            return false;
        }
    }
    return true;
}

bool PhysicsCheck_JointBodies(const b2Body* a, const b2Body* b) { return PhysicsCheck(a != b, L"def->bodyA != def->bodyB"); }

bool PhysicsCheck_Limits(float lower, float upper) {
    // Equal limits are allowed.
    return PhysicsCheck(std::isfinite(lower) && std::isfinite(upper) && lower <= upper, L"lower <= upper");
}

bool PhysicsCheck_PulleyRatio(float ratio) {
    return PhysicsCheck(std::isfinite(ratio) && ratio > b2_epsilon, L"ratio > b2_epsilon");
}

bool PhysicsCheck_FrictionForce(float force, bool torque) {
    return PhysicsCheck(std::isfinite(force) && force >= 0.0f,
                        torque ? L"b2IsValid(torque) && torque >= 0.0f" : L"b2IsValid(force) && force >= 0.0f");
}

// Zero and negative ratios pass; only NaN and infinity are refused.
bool PhysicsCheck_GearRatio(float ratio) { return PhysicsCheck(std::isfinite(ratio), L"b2IsValid(ratio)"); }

bool PhysicsCheck_GearBodies(b2Joint* joint1, b2Joint* joint2) {
    // The gear takes body B of each joint as its own two bodies, hence the names in the texts.
    // Both joints must be non-null.
    return PhysicsCheck(joint1->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyA->m_type == b2_dynamicBody") &&
           PhysicsCheck(joint2->GetBodyB()->GetType() == b2_dynamicBody, L"m_bodyB->m_type == b2_dynamicBody");
}
