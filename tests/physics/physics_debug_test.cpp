// Physics debug drawing on a recording device: which flags draw, colours,
// the fan of filled polygons, the transform's axes, one instance's shapes
// and joints, and particles under the shapes flag; particles drawn with a
// sprite.
#include <algorithm>
#include <cstring>

#include "graphics/draw_fixture.h"
#include "physics/physics_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/physics/physics_debug.h"
#include "runner/sprite/sprite_table.h"

namespace phytest {
namespace {

struct Drawn {
    uint32_t kind;
    std::vector<b2Vec2> points;
    std::vector<uint32_t> colours;
};

class DebugDrawing : public Physics {
protected:
    DebugDrawing() {
        qbtest::ResetDrawingCore();
        g_D3D = GR_D3DState();
        GpuPresentParams p;
        p.backBufferWidth = 640;
        p.backBufferHeight = 480;
        g_D3D.device = GpuDevice::CreateRecording(p);
        g_D3D.caps = g_D3D.device->Caps();
        GR_D3D_SetViewport(0, 0, 640, 480);
        g_GPUState.Apply();
        GR_Batch_SetMethod(2);
        GR_Draw_InitCirclePrecision();
        // Points as given, without the pixel-centre offset of primitives.
        g_Matrices.primitiveOffsetX = g_Matrices.primitiveOffsetY = 0;
        Device()->ClearRecords();
    }
    ~DebugDrawing() override {
        g_DrawColour = GR_DrawColourState();
        qbtest::ResetDrawingCore();
        g_D3D = GR_D3DState();
    }
    static GpuDevice* Device() { return g_D3D.device.get(); }
    static uint32_t VerticesOf(uint32_t kind, uint32_t primitives) {
        switch (kind) {
            case 2: return primitives * 2;
            case 3: return primitives + 1;
            case 4: return primitives * 3;
            case 5: case 6: return primitives + 2;
            default: return primitives;
        }
    }
    // Every draw since the last call, after a flush.
    std::vector<Drawn> Draws() {
        GraphicsFlush();
        std::vector<Drawn> out;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Device()->Records()) {
            if (r.op != GpuOp::DrawPrimitiveUP) continue;
            Drawn d{r.a, {}, {}};
            for (uint32_t i = 0, n = VerticesOf(r.a, r.b); i < n; ++i) {
                const uint8_t* v = bytes.data() + r.d + size_t(i) * r.c;
                float xy[2];
                uint32_t c;
                std::memcpy(xy, v, 8);
                std::memcpy(&c, v + 12, 4);
                d.points.emplace_back(xy[0], xy[1]);
                d.colours.push_back(c);
            }
            out.push_back(d);
        }
        Device()->ClearRecords();
        return out;
    }
    // The lines drawn, as pairs of points.
    std::vector<std::pair<b2Vec2, b2Vec2>> Lines(const std::vector<Drawn>& draws) {
        std::vector<std::pair<b2Vec2, b2Vec2>> out;
        for (const Drawn& d : draws) {
            if (d.kind != 2) continue;
            for (size_t i = 0; i + 1 < d.points.size(); i += 2) out.emplace_back(d.points[i], d.points[i + 1]);
        }
        return out;
    }
    static bool Near(const b2Vec2& a, float x, float y) { return std::fabs(a.x - x) < 1e-3f && std::fabs(a.y - y) < 1e-3f; }
    bool HasLine(const std::vector<std::pair<b2Vec2, b2Vec2>>& lines, float x1, float y1, float x2, float y2) {
        for (const auto& [p, q] : lines) {
            if ((Near(p, x1, y1) && Near(q, x2, y2)) || (Near(p, x2, y2) && Near(q, x1, y1))) return true;
        }
        return false;
    }
};

TEST_F(DebugDrawing, OrientedBoxesAndCoreShapesDrawNothingAndTheFlagsAreClearedAfter) {
    PutBox(1, 100, 100, 10, 10, 1);
    Draws();
    for (double flags : {16.0, 32.0, 48.0}) {
        Call(nullptr, "physics_world_draw_debug", {flags});
        EXPECT_TRUE(Draws().empty()) << flags;
        EXPECT_EQ(World()->Debug()->GetFlags(), 0u);
    }
    Call(nullptr, "physics_world_draw_debug", {1 | 16});
    EXPECT_FALSE(Draws().empty());
    EXPECT_EQ(World()->Debug()->GetFlags(), 0u);
    // The script's flags select the library's.
    EXPECT_EQ(PhysicsDebug_LibraryFlags(1 | 2 | 4 | 8 | 16 | 32 | 64),
              uint32_t(b2Draw::e_shapeBit | b2Draw::e_jointBit | b2Draw::e_centerOfMassBit | b2Draw::e_aabbBit |
                       b2Draw::e_pairBit));
    EXPECT_EQ(PhysicsDebug_LibraryFlags(4), uint32_t(b2Draw::e_centerOfMassBit));
    EXPECT_EQ(PhysicsDebug_LibraryFlags(8), uint32_t(b2Draw::e_aabbBit));
}

TEST_F(DebugDrawing, LibraryColoursBecomeScriptColours) {
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(1, 0.5f, 0)), 0x007FFFu);
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0, 0, 1)), 0xFF0000u);
    EXPECT_EQ(PhysicsDebug_Colour(b2Color(0.999f, 1, 1)), 0xFFFFFEu);
    World()->Debug()->DrawSegment(b2Vec2(1, 2), b2Vec2(3, 4), b2Color(1, 1, 1));
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].colours[0], 0xFFFFFFFFu);
    EXPECT_TRUE(Near(draws[0].points[0], 10, 20));
    EXPECT_TRUE(Near(draws[0].points[1], 30, 40));
}

TEST_F(DebugDrawing, FilledPolygonsAreATriangleFanFromTheFirstVertex) {
    const b2Vec2 v[5] = {{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 1}};
    World()->Debug()->DrawSolidPolygon(v, 5, b2Color(0, 1, 0));
    std::vector<b2Vec2> triangles;
    for (const Drawn& d : Draws()) {
        ASSERT_EQ(d.kind, 4u);
        triangles.insert(triangles.end(), d.points.begin(), d.points.end());
        for (uint32_t c : d.colours) EXPECT_EQ(c, 0xFF00FF00u);
    }
    ASSERT_EQ(triangles.size(), 9u);
    const int fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(Near(triangles[size_t(i)], v[fan[i]].x * 10, v[fan[i]].y * 10)) << i;
    World()->Debug()->DrawSolidPolygon(v, 2, b2Color(0, 1, 0));
    EXPECT_TRUE(Draws().empty());
    // The outline joins the last vertex to the first.
    World()->Debug()->DrawPolygon(v, 3, b2Color(1, 0, 0));
    const auto lines = Lines(Draws());
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(HasLine(lines, 20, 10, 0, 0));
}

TEST_F(DebugDrawing, TheTransformsAxesAreFourTenthsOfAMetreInRedAndBlue) {
    World()->Debug()->DrawTransform(b2Transform(b2Vec2(1, 2), b2Rot(0)));
    const auto draws = Draws();
    const auto lines = Lines(draws);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(HasLine(lines, 10, 20, 14, 20));  // 0.4 m at scale 0.1
    EXPECT_TRUE(HasLine(lines, 10, 20, 10, 24));
    std::vector<uint32_t> colours;
    for (const Drawn& d : draws) colours.insert(colours.end(), d.colours.begin(), d.colours.end());
    EXPECT_EQ(colours.front(), 0xFFFF0000u);  // 255: red
    EXPECT_EQ(colours.back(), 0xFF0000FFu);   // 0xFF0000: blue
}

TEST_F(DebugDrawing, CirclesAreEllipsesInTheirBox) {
    World()->Debug()->DrawCircle(b2Vec2(5, 5), 1, b2Color(1, 0, 0));
    World()->Debug()->DrawSolidCircle(b2Vec2(5, 5), 1, b2Vec2(1, 0), b2Color(1, 0, 0));
    for (const Drawn& d : Draws()) {
        float lo = 1e9f, hi = -1e9f;
        for (const b2Vec2& p : d.points) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        EXPECT_NEAR(lo, 40, 0.6f);
        EXPECT_NEAR(hi, 60, 0.6f);
    }
}

TEST_F(DebugDrawing, OneInstancesShapesAndJoints) {
    CInstance* a = PutBox(1, 100, 100, 10, 10, 0);
    CInstance* b = PutBox(2, 200, 100, 10, 10, 1);
    Call(a, "physics_joint_revolute_create", {double(a->id), double(b->id), 150, 120, 0, 0, 0, 0, 0, 0, 0});
    Call(a, "physics_joint_distance_create", {double(a->id), double(b->id), 100, 100, 200, 100, 0});
    Call(a, "physics_joint_rope_create", {double(a->id), double(b->id), 100, 90, 200, 90, 150, 0});
    Draws();
    ErrorReport_SetLastError("");
    Call(a, "physics_draw_debug", {});
    const auto lines = Lines(Draws());
    // The box's four sides, the revolute's cross, the distance line; no rope line.
    EXPECT_TRUE(HasLine(lines, 90, 90, 110, 90));
    EXPECT_TRUE(HasLine(lines, 110, 110, 90, 110));
    EXPECT_TRUE(HasLine(lines, 148, 118, 152, 122));
    EXPECT_TRUE(HasLine(lines, 148, 122, 152, 118));
    EXPECT_TRUE(HasLine(lines, 100, 100, 200, 100));
    EXPECT_FALSE(HasLine(lines, 100, 90, 200, 90));
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(Message(), "");
    // Without a physics object: nothing drawn, nothing said.
    CInstance* bare = Put(3, 0, 0);
    Call(bare, "physics_draw_debug", {});
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(Message(), "");
    // Without a world: said.
    Room_SetCurrent(nullptr);
    delete room->m_physicsWorld;
    room->m_physicsWorld = nullptr;
    Room_SetCurrent(room);
    Call(bare, "physics_draw_debug", {});
    EXPECT_EQ(Message(), "The current room does not have a physics world representation");
    Call(bare, "physics_world_draw_debug", {1});
    EXPECT_EQ(Message(), "The current room does not have a physics world representation");
}

// The second body of a prismatic and a pulley joint, a circle: an outline
// around the body, a line from the prismatic's anchor A to the body, and the
// pulley's rope from this body's anchor up to its own ground anchor and
// across between the ground anchors.
TEST_F(DebugDrawing, OneInstancesCircleAndTheJointsItIsTheSecondBodyOf) {
    CInstance* a = PutBox(1, 100, 100, 10, 10, 0);
    CInstance* b = Put(2, 200, 100);
    const int f = int(Call(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_circle_shape", {double(f), 10});
    Call(nullptr, "physics_fixture_set_density", {double(f), 1});
    Call(b, "physics_fixture_bind", {double(f), -1});
    Call(a, "physics_joint_prismatic_create", {double(a->id), double(b->id), 150, 120, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    Call(a, "physics_joint_pulley_create", {double(a->id), double(b->id), 100, 20, 200, 30, 0, 0, 0, 0, 1, 0});
    Draws();
    ErrorReport_SetLastError("");
    Call(b, "physics_draw_debug", {});
    const auto draws = Draws();
    const auto lines = Lines(draws);
    EXPECT_TRUE(HasLine(lines, 150, 120, 200, 100));  // prismatic: anchor A to the body
    EXPECT_TRUE(HasLine(lines, 200, 100, 200, 30));   // pulley: anchor B to ground anchor B
    EXPECT_TRUE(HasLine(lines, 100, 20, 200, 30));    // and between the ground anchors
    EXPECT_EQ(lines.size(), 3u);
    // The circle: one outline in its box around the body.
    std::vector<const Drawn*> strips;
    for (const Drawn& d : draws) {
        if (d.kind == 3) strips.push_back(&d);
    }
    ASSERT_EQ(strips.size(), 1u);
    float lo = 1e9f, hi = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const b2Vec2& p : strips[0]->points) {
        lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    EXPECT_NEAR(lo, 190, 0.6f);
    EXPECT_NEAR(hi, 210, 0.6f);
    EXPECT_NEAR(top, 90, 0.6f);
    EXPECT_NEAR(bottom, 110, 0.6f);
    EXPECT_EQ(Message(), "");
}

TEST_F(DebugDrawing, ParticlesAreDrawnUnderTheShapesFlagInTheirColours) {
    Call(nullptr, "physics_particle_create", {0, 100, 100, 0, 0, 0x0000FF, 1, 0});
    Call(nullptr, "physics_particle_create", {0, 300, 100, 0, 0, 0x00FF00, 1, 0});
    Call(nullptr, "physics_world_draw_debug", {2});
    EXPECT_TRUE(Draws().empty());
    Call(nullptr, "physics_world_draw_debug", {1});
    const auto draws = Draws();
    std::vector<uint32_t> colours;
    float lo = 1e9f, hi = -1e9f;
    for (const Drawn& d : draws) {
        colours.insert(colours.end(), d.colours.begin(), d.colours.end());
        for (const b2Vec2& p : d.points) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
    }
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), 0xFFFF0000u);
    EXPECT_EQ(colours.back(), 0xFF00FF00u);
    EXPECT_NEAR(lo, 90, 0.6f);  // radius 1 m: ± 10 px
    EXPECT_NEAR(hi, 310, 0.6f);
}

// A sprite of two frames on one page, origin (4, 6): frame 0 trimmed to
// 10 x 8 placed at (2, 3) in its frame, frame 1 of no width.
class ParticleSprites : public DebugDrawing {
protected:
    ParticleSprites() {
        // Sprites are culled: the view covers the room's first 640 x 480 pixels.
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = 640, g_View.cullBottom = 480;
        g_View.cullStale = false;
        const std::vector<uint32_t> px(16 * 16, 0xFFFFFFFFu);
        m_page = GR_Texture_CreateFromPixels(16, 16, px.data(), 16 * 16 * 4);
        sprite = Sprite_AddEmpty();
        CSprite* s = Sprite_Data(sprite);
        s->m_width = s->m_height = 16;
        s->m_xOrigin = 4;
        s->m_yOrigin = 6;
        s->m_frameCount = 2;
        s->m_ownsPageEntries = true;
        s->m_ownedEntries = {TPageEntry{0, 0, 10, 8, 2, 3, 10, 8, 16, 16, int16_t(m_page)},
                             TPageEntry{0, 0, 1, 5, 2, 3, 0, 5, 16, 16, int16_t(m_page)}};
        s->m_pageEntries = {&s->m_ownedEntries[0], &s->m_ownedEntries[1]};
        s->ComputeCullRadius();
        // Water in red at full alpha; a wall in green at half; a viscous one in blue at a quarter.
        Call(nullptr, "physics_particle_create", {0, 100, 100, 0, 0, 0x0000FF, 1, 0});
        Call(nullptr, "physics_particle_create", {kParticleWall, 200, 50, 0, 0, 0x00FF00, 0.5, 3});
        Call(nullptr, "physics_particle_create", {kParticleViscous, 300, 70, 0, 0, 0xFF0000, 0.25, 3});
        Draws();
    }
    ~ParticleSprites() override {
        Sprite_Delete(sprite);
        GR_Texture_Free(m_page);
    }
    struct Quad {
        float l, t, r, b;
        uint32_t colour;
    };
    // Each quad's box and colour, checking it is two triangles of one colour.
    std::vector<Quad> Quads(const std::vector<Drawn>& draws) {
        std::vector<b2Vec2> points;
        std::vector<uint32_t> colours;
        for (const Drawn& d : draws) {
            EXPECT_EQ(d.kind, 4u);
            points.insert(points.end(), d.points.begin(), d.points.end());
            colours.insert(colours.end(), d.colours.begin(), d.colours.end());
        }
        EXPECT_EQ(points.size() % 6, 0u);
        std::vector<Quad> out;
        for (size_t q = 0; q + 6 <= points.size(); q += 6) {
            Quad box{1e9f, 1e9f, -1e9f, -1e9f, colours[q]};
            for (size_t k = q; k < q + 6; ++k) {
                box.l = std::min(box.l, points[k].x), box.r = std::max(box.r, points[k].x);
                box.t = std::min(box.t, points[k].y), box.b = std::max(box.b, points[k].y);
                EXPECT_EQ(colours[k], colours[q]);
            }
            out.push_back(box);
        }
        return out;
    }
    static void ExpectQuad(const Quad& q, float l, float t, float r, float b, uint32_t colour) {
        EXPECT_NEAR(q.l, l, 1e-3f);
        EXPECT_NEAR(q.t, t, 1e-3f);
        EXPECT_NEAR(q.r, r, 1e-3f);
        EXPECT_NEAR(q.b, b, 1e-3f);
        EXPECT_EQ(q.colour, colour);
    }
    std::vector<Quad> Draw(std::initializer_list<double> args) {
        Call(nullptr, "physics_particle_draw", args);
        return Quads(Draws());
    }
    std::vector<Quad> DrawExt(std::initializer_list<double> args) {
        Call(nullptr, "physics_particle_draw_ext", args);
        return Quads(Draws());
    }
    int sprite = -1;

private:
    int m_page = -1;
};

TEST_F(ParticleSprites, EachSelectedParticleIsAQuadOfTheFrameInItsOwnColour) {
    // Flags 0, or a bit shared with the type flags; the frame's trim minus the origin.
    auto quads = Draw({kParticleWall, 0, double(sprite), 0});
    ASSERT_EQ(quads.size(), 2u);
    ExpectQuad(quads[0], 98, 97, 108, 105, 0xFFFF0000u);
    ExpectQuad(quads[1], 198, 47, 208, 55, 0x7F00FF00u);
    // A category selects by user data; the wall and the viscous one are category 3.
    quads = Draw({kParticleWall | kParticleViscous, 3, double(sprite), 0});
    ASSERT_EQ(quads.size(), 2u);
    ExpectQuad(quads[0], 198, 47, 208, 55, 0x7F00FF00u);
    ExpectQuad(quads[1], 298, 67, 308, 75, 0x3F0000FFu);
    // Type flags 0 select only water, which is not of category 3.
    EXPECT_TRUE(Draw({0, 3, double(sprite), 0}).empty());
    // A frame of no width is drawn one pixel wide.
    quads = Draw({0, 0, double(sprite), 1});
    ASSERT_EQ(quads.size(), 1u);
    ExpectQuad(quads[0], 98, 97, 99, 102, 0xFFFF0000u);
    // No such sprite: nothing.
    EXPECT_TRUE(Draw({~0u, 0, 99, 0}).empty());
    EXPECT_EQ(Message(), "");
}

TEST_F(ParticleSprites, TheExtendedFormScalesTurnsAndColoursEveryParticleAlike) {
    struct Case {
        double alpha;
        uint32_t argb;
    };
    // Scaled about the particle; the given colour and alpha (truncated, clamped).
    for (const Case& c : {Case{0.5, 0x7FFFFF00u}, Case{2, 0xFFFFFF00u}, Case{-1, 0x00FFFF00u}}) {
        const auto quads = DrawExt({kParticleWall, 0, double(sprite), 0, 2, 3, 0, 0x00FFFF, c.alpha});
        ASSERT_EQ(quads.size(), 2u) << c.alpha;
        ExpectQuad(quads[0], 96, 91, 116, 115, c.argb);
        ExpectQuad(quads[1], 196, 41, 216, 65, c.argb);
    }
    // 90 degrees turns counter-clockwise on screen: a corner (x, y) goes to (y, -x).
    Call(nullptr, "physics_particle_draw_ext", {0, 0, double(sprite), 0, 1, 1, 90, 0xFFFFFF, 1});
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].points.size(), 6u);
    const b2Vec2 corners[4] = {{-2, -3}, {8, -3}, {8, 5}, {-2, 5}};  // TL TR BR BL about the particle
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(draws[0].points[size_t(k)].x, 100 + corners[k].y, 1e-3f) << k;
        EXPECT_NEAR(draws[0].points[size_t(k)].y, 100 - corners[k].x, 1e-3f) << k;
    }
    // Below a thousandth of a radian no turn is applied; just above it is.
    auto quads = DrawExt({0, 0, double(sprite), 0, 1, 1, 0.05, 0xFFFFFF, 1});  // 0.00087 rad
    ASSERT_EQ(quads.size(), 1u);
    ExpectQuad(quads[0], 98, 97, 108, 105, 0xFFFFFFFFu);
    quads = DrawExt({0, 0, double(sprite), 0, 1, 1, 0.06, 0xFFFFFF, 1});  // 0.00105 rad
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_GT(std::fabs(quads[0].l - 98), 1e-3f);
}

}  // namespace
}  // namespace phytest
