// Drawing the physics state with the runner's primitives, in room pixels:
// the whole world through the library's debug-draw interface, or one
// instance's shapes and joints without it.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsObject;
class CPhysicsWorld;
struct PhysicsParticleColour;

// Script debug flags (phy_debug_render_*).
enum : uint32_t {
    kDebugShapes = 1,
    kDebugJoints = 2,
    kDebugCentres = 4,
    kDebugBoxes = 8,
    kDebugOrientedBoxes = 16,
    kDebugCoreShapes = 32,
    kDebugPairs = 64,
};

class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours, int32 count);
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    // The library's points (the ends of a distance joint's range): a filled
    // square of that many pixels.
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

private:
    float Px(float metres) const;
    const CPhysicsWorld* m_world;
};

// The library's flags for the script's; obb and core shapes select none.
uint32_t PhysicsDebug_LibraryFlags(uint32_t scriptFlags);
// The script colour (blue << 16 | green << 8 | red) of a library colour.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// One instance's shapes and joints, metres × invScale to pixels.
void PhysicsDebug_DrawObject(const CPhysicsObject* object, float invScale);
