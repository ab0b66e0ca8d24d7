/*
 * Draws bodies, joints and particles as lines, triangles and ellipses in room pixels.
 * CPhysicsWorld::DrawDebug sets the translated flags on its renderer, lets the library call back
 * into the Draw methods, then adds the particles itself. PhysicsDebug_DrawObject bypasses that
 * path: it walks one body's fixtures and joints directly, in whatever draw colour is current. The
 * callbacks set the colour and leave it changed afterwards.
 */
#include "runner/physics/physics_debug.h"

#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"
#include "runner/physics/physics_families.h"
#include "runner/physics/physics_joints.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_particles.h"
#include "runner/physics/physics_world.h"
#include "runner/core/argument_getters.h"

namespace {

const char kNoWorld[] = "The current room does not have a physics world representation";

void SetColour(const b2Color& colour) { GR_Draw_SetColor(PhysicsDebug_Colour(colour)); }

}  // namespace

// The bits are mapped one by one because the two sets number them differently: script 4 (centres)
// becomes the library's 16, and script 8 (boxes) becomes its 4.
uint32_t PhysicsDebug_LibraryFlags(uint32_t f) {
    uint32_t out = 0;
    if (f & kDebugShapes) out |= b2Draw::e_shapeBit;
    if (f & kDebugJoints) out |= b2Draw::e_jointBit;
    if (f & kDebugCentres) out |= b2Draw::e_centerOfMassBit;
    if (f & kDebugBoxes) out |= b2Draw::e_aabbBit;
    if (f & kDebugPairs) out |= b2Draw::e_pairBit;
    return out;
}

uint32_t PhysicsDebug_Colour(const b2Color& c) {
    // Truncates rather than rounds, and expects 0 to 1: a library colour of (1, 0.5, 0) gives 255,
    // 127 and 0, packed as 0x007FFF.
    auto channel = [](float v) { return uint32_t(uint8_t(int(v * 255.0f))); };
    return channel(c.b) << 16 | channel(c.g) << 8 | channel(c.r);
}

// The world's scale is metres per pixel, hence the division: at a scale of 0.1, 2 m is 20 pixels.
float CPhysicsDebugRender::Px(float metres) const { return metres / m_world->scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
    SetColour(colour);
    for (int32 i = 0; i < n; ++i) {
        const b2Vec2& p = v[i];
        // The modulo joins the last vertex back to the first, closing the outline.
        const b2Vec2& q = v[(i + 1) % n];
        GR_Draw_Line(Px(p.x), Px(p.y), Px(q.x), Px(q.y));
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& colour) {
    if (n < 3) return;
    SetColour(colour);
    // A fan of n - 2 triangles around vertex 0, which covers the shape because the library's
    // polygons are convex. Five vertices give (0,1,2), (0,2,3) and (0,3,4).
    for (int32 i = 1; i + 1 < n; ++i) {
        GR_Draw_Triangle(Px(v[0].x), Px(v[0].y), Px(v[i].x), Px(v[i].y), Px(v[i + 1].x), Px(v[i + 1].y), false);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
    SetColour(colour);
    // The ellipse is given by its bounding box; the last argument is true for an outline and false
    // for a filled shape.
    GR_Draw_Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), true);
}

// The axis argument is ignored, so a solid circle does not show its body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
    SetColour(colour);
    GR_Draw_Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), false);
}

// Not a library callback: CPhysicsWorld::DrawDebug calls it with the particle arrays, which must
// both hold at least n entries. The colour is set per particle, as neighbours may differ.
void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const PhysicsParticleColour* colours, int32 n) {
    for (int32 i = 0; i < n; ++i) {
        const PhysicsParticleColour& k = colours[i];
        GR_Draw_SetColor(uint32_t(k.b) << 16 | uint32_t(k.g) << 8 | k.r);
        const b2Vec2& c = centres[i];
        GR_Draw_Ellipse(Px(c.x - r), Px(c.y - r), Px(c.x + r), Px(c.y + r), true);
    }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& colour) {
    SetColour(colour);
    GR_Draw_Line(Px(p.x), Px(p.y), Px(q.x), Px(q.y));
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    constexpr float kAxis = 0.4f;  // metres
    const b2Vec2 p = xf.p;
    const b2Vec2 x = p + kAxis * xf.q.GetXAxis();
    const b2Vec2 y = p + kAxis * xf.q.GetYAxis();
    // Colours are blue << 16 | green << 8 | red, so 255 draws the x axis red and 0xFF0000 draws
    // the y axis blue.
    GR_Draw_SetColor(255);
    GR_Draw_Line(Px(p.x), Px(p.y), Px(x.x), Px(x.y));
    GR_Draw_SetColor(0xFF0000);
    GR_Draw_Line(Px(p.x), Px(p.y), Px(y.x), Px(y.y));
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
    SetColour(colour);
    // The size is already in pixels, so only the centre goes through Px: a size of 4 reaches 2
    // pixels each way at any scale.
    const float h = size * 0.5f;
    GR_Draw_Rectangle(Px(p.x) - h, Px(p.y) - h, Px(p.x) + h, Px(p.y) + h, false);
}

// Here k multiplies, being pixels per metre, whereas Px divides by the scale. Circles and polygons
// are drawn as outlines; other shapes, such as the edges of a chain, are passed over.
void PhysicsDebug_DrawObject(const CPhysicsObject* object, float k) {
    const b2Body* body = object->body;
    const b2Transform& xf = body->GetTransform();
    const b2Vec2 at = body->GetPosition();
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // Around the body's position: the circle's own offset is not drawn.
            const float r = shape->m_radius;
            GR_Draw_Ellipse((at.x - r) * k, (at.y - r) * k, (at.x + r) * k, (at.y + r) * k, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            for (int32 i = 0; i < n; ++i) {
                // Vertices are stored in the body's own frame, so the transform applies its
                // rotation and position before scaling.
                const b2Vec2 p = b2Mul(xf, polygon->m_vertices[i]);
                const b2Vec2 q = b2Mul(xf, polygon->m_vertices[(i + 1) % n]);
                GR_Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
            }
        }
    }
    // The library lists a joint under both of its bodies, so one joining two instances is drawn by
    // each of them.
    for (const b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        const PhysicsJointRecord* record = PhysicsJoint_FindByJoint(j);
        // Joints without a record of the runner's have no kind to choose a drawing by.
        if (!record) continue;
        const b2Vec2 a = j->GetAnchorA();
        const b2Vec2 b = j->GetAnchorB();
        switch (record->kind) {
            case kJointRevolute: {
                const float x = a.x * k, y = a.y * k;
                // A cross reaching 2 pixels each way from the anchor, the same size at any scale.
                GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
                GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
                break;
            }
            case kJointPrismatic:
                GR_Draw_Line(a.x * k, a.y * k, at.x * k, at.y * k);
                break;
            case kJointDistance:
                GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
                break;
            case kJointPulley: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(j);
                const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
                // The body may be either end of the pulley, so its own anchor is paired with the
                // ground anchor of the same side; the line between the two ground anchors is drawn
                // from either end.
                const bool isA = j->GetBodyA() == body;
                const b2Vec2 mine = isA ? a : b, ground = isA ? ga : gb;
                GR_Draw_Line(mine.x * k, mine.y * k, ground.x * k, ground.y * k);
                GR_Draw_Line(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
                break;
            }
            // The remaining kinds, rope, wheel, gear, weld and friction among them, draw nothing.
            default:
                break;
        }
    }
}

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    m_debug->SetFlags(PhysicsDebug_LibraryFlags(flags));
    m_world->DebugDraw();
    // The library knows nothing of these particles, so they are drawn here, under the same flag as
    // the shapes.
    if ((flags & kDebugShapes) && m_particles && m_particles->Count() > 0) {
        m_debug->DrawParticles(m_particles->Positions(), m_particles->Radius(), m_particles->Colours(), m_particles->Count());
    }
    // With no flags left, a later DebugDraw on this renderer draws nothing until they are set
    // again.
    m_debug->SetFlags(0);
}

namespace {

#define QB_BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, CInstance*, int, [[maybe_unused]] RValue* args)

QB_BUILTIN(F_PhysicsWorldDrawDebug) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return Error_ReportScript(kNoWorld, false);
    world->DrawDebug(ZZGU32(args, 0));
}

QB_BUILTIN(F_PhysicsDrawDebug) {
    const CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return Error_ReportScript(kNoWorld, false);
    const CPhysicsObject* object = Physics_ObjectOf(self);
    // An instance without a body is passed over silently; only a missing world is reported.
    if (object && object->body) PhysicsDebug_DrawObject(object, 1.0f / world->scale);
}

const PhysicsRegistration kDebug[] = {
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1, true},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0, true},
};

}  // namespace

// The count is written out, so it must change along with the rows of kDebug.
void PhysicsDebug_RegisterFunctions() { Physics_Register(kDebug, 2); }
