// Drawing particle systems on the recording device: the quads of shape
// particles, the blend modes between additive and normal particles, the draw
// order, and the depth queries of the room redraw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/texture_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/mode_3d.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/sprite_services.h"

namespace qbtest {
namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class ParticleDrawing : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        GR_Batch_SetMethod(2);
        Particle_Init();
        GR_BuiltinTex_SetTable();
        Particle_InitShapeTextures();
        m_system = ParticleSystem_Create();
        m_type = ParticleType_Create();
    }
    void TearDown() override {
        Particle_Free();
        g_3D = GR_3DState();
        TextureTest::TearDown();
    }
    // A still particle of the type at (x, y).
    void Put(float x, float y, int type = -1) {
        ParticleSystem_CreateParticles(m_system, x, y, type < 0 ? m_type : type, 1);
    }
    // Every vertex drawn since the last call, after a flush.
    std::vector<Vertex> Drawn() {
        GraphicsFlush();
        std::vector<Vertex> out;
        const std::vector<uint8_t>& bytes = Device()->RecordedVertices();
        for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) {
            EXPECT_EQ(r.a, 4u) << "triangle lists";
            EXPECT_EQ(r.c, 24u);
            for (uint32_t i = 0; i < r.b * 3; ++i) {
                Vertex v;
                std::memcpy(&v, bytes.data() + r.d + size_t(i) * 24, 24);
                out.push_back(v);
            }
        }
        Device()->ClearRecords();
        return out;
    }
    // The destination blend factor the device had at each draw.
    std::vector<uint32_t> BlendAtDraws() {
        GraphicsFlush();
        std::vector<uint32_t> out;
        uint32_t dest = Device()->GetRenderState(kGpuRsDestBlend);
        for (const GpuRecord& r : Device()->Records()) {
            if (r.op == GpuOp::RenderState && r.a == kGpuRsDestBlend) dest = r.b;
            if (r.op == GpuOp::DrawPrimitiveUP) out.push_back(dest);
        }
        Device()->ClearRecords();
        return out;
    }
    int m_system = -1, m_type = -1;
};

// Size 1 spans 64 x 64 around the position truncated toward zero; the six
// vertices run TL, TR, BR, BR, BL, TL with the texture mapped whole.
TEST_F(ParticleDrawing, AShapeParticleIsAQuadAroundItsTruncatedPosition) {
    ParticleType_Color1(m_type, 0x0000FF);
    ParticleType_Alpha1(m_type, 0.5f);
    GR_Draw_SetDepth(0);
    Put(10.9f, -0.5f);
    Device()->ClearRecords();
    ParticleSystem_Draw(m_system);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    const float xs[6] = {-22, 42, 42, 42, -22, -22}, ys[6] = {-32, -32, 32, 32, 32, -32};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[size_t(i)].x, xs[i]) << i;
        EXPECT_EQ(v[size_t(i)].y, ys[i]) << i;
        EXPECT_EQ(v[size_t(i)].u, us[i]) << i;
        EXPECT_EQ(v[size_t(i)].v, vs[i]) << i;
        EXPECT_EQ(v[size_t(i)].colour, 0x7FFF0000u) << "red at alpha byte trunc(127.5)";
    }

    // The system's position moves it; size 0.5 with x scale 2 is 64 x 32.
    ParticleSystem_Position(m_system, 5, 7);
    ParticleType_Scale(m_type, 2, 1);
    ParticleSystem_Get(m_system)->particles[0].size = 0.5f;
    ParticleSystem_Draw(m_system);
    const std::vector<Vertex> w = Drawn();
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w[0].x, -17.0f);
    EXPECT_EQ(w[0].y, -10.0f);  // trunc(-0.5 + 7) - 16
    EXPECT_EQ(w[2].x, 47.0f);
    EXPECT_EQ(w[2].y, 22.0f);
}

TEST_F(ParticleDrawing, OnlyAnglesFromAHundredthOfADegreeTurnTheQuad) {
    struct Case {
        float angle;
        bool turned;
    };
    for (const Case& c : {Case{0.005f, false}, Case{-0.009f, false}, Case{0.02f, true}, Case{90, true}}) {
        ParticleSystem_ClearParticles(m_system);
        ParticleType_Orientation(m_type, c.angle, c.angle, 0, 0, false);
        Put(100, 100);
        ParticleSystem_Draw(m_system);
        const std::vector<Vertex> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        if (!c.turned) {
            EXPECT_EQ(v[0].x, 68.0f) << c.angle;
            EXPECT_EQ(v[0].y, 68.0f) << c.angle;
            continue;
        }
        // The top-left corner (-32, -32) goes to (x c + y s, -x s + y c).
        const float a = c.angle * 0.017453292f, cs = std::cos(a), sn = std::sin(a);
        EXPECT_NEAR(v[0].x, 100 + (-32 * cs - 32 * sn), 1e-4) << c.angle;
        EXPECT_NEAR(v[0].y, 100 + (32 * sn - 32 * cs), 1e-4) << c.angle;
        if (c.angle == 90) {
            EXPECT_NEAR(v[0].y, 132, 1e-4) << "a quarter turn counter-clockwise takes it to the bottom";
        }
    }
}

TEST_F(ParticleDrawing, DrawOrderIsOldestFirstOrNewestFirst) {
    for (float x : {100.0f, 200.0f, 300.0f}) Put(x, 50);
    ParticleSystem_Draw(m_system);
    std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].x, 68.0f);
    EXPECT_EQ(v[12].x, 268.0f);
    ParticleSystem_DrawOrder(m_system, false);
    ParticleSystem_Draw(m_system);
    v = Drawn();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].x, 268.0f);
    EXPECT_EQ(v[6].x, 168.0f);
    EXPECT_EQ(v[12].x, 68.0f);
}

// Blend modes change only where additive and normal particles alternate, the
// drawing assumes normal blending at its start, and normal blending is set
// at its end whatever came before.
TEST_F(ParticleDrawing, AdditiveAndNormalParticlesAlternateBlendModes) {
    const int add = ParticleType_Create(), shape = ParticleType_Create();
    ParticleType_Blend(add, true);
    // Other textures than the plain type's: each change of texture is a draw of its own.
    ParticleType_Shape(add, 1);
    ParticleType_Shape(shape, 1);
    Put(0, 0, add);
    Put(0, 0, shape);
    Put(0, 0, m_type);
    Put(0, 0, add);
    ParticleSystem_Draw(m_system);
    EXPECT_EQ(BlendAtDraws(),
              (std::vector<uint32_t>{kGpuBlendOne, kGpuBlendInvSrcAlpha, kGpuBlendInvSrcAlpha, kGpuBlendOne}))
        << "the two normal particles of different shapes share the normal mode";
    EXPECT_EQ(g_GPUState.GetRenderState(kStDestBlend), 6u) << "normal at the end";

    // An empty system after additive blending: normal blending all the same.
    const int empty = ParticleSystem_Create();
    GR_State_SetBlendMode(1);
    ParticleSystem_Draw(empty);
    EXPECT_EQ(g_GPUState.GetRenderState(kStDestBlend), 6u);

    // A script's additive blending stays for the normal particles before the first additive one.
    ParticleSystem_ClearParticles(m_system);
    Put(0, 0, m_type);
    Put(0, 0, add);
    GraphicsFlush();
    GR_State_SetBlendMode(1);
    Device()->ClearRecords();
    ParticleSystem_Draw(m_system);
    EXPECT_EQ(BlendAtDraws(), (std::vector<uint32_t>{kGpuBlendOne, kGpuBlendOne}));
}

TEST_F(ParticleDrawing, ParticlesThatCannotBeDrawnAreSkipped) {
    const int bad = ParticleType_Create(), gone = ParticleType_Create(), dead = ParticleType_Create();
    ParticleType_Shape(bad, 14);
    ParticleType_Life(dead, 0, 0);
    Put(0, 0, bad);
    Put(0, 0, gone);
    Put(0, 0, dead);
    Put(300, 0, m_type);
    ParticleType_Destroy(gone);
    ParticleSystem_Draw(m_system);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 268.0f);
}

TEST_F(ParticleDrawing, DrawingTakesTheCurrentDepthAndKeepsTheInterpolationSetting) {
    GR_State_SetTexFilter(false);
    GR_Draw_SetDepth(0);
    g_3D.depth = 250;
    Put(0, 0);
    ParticleSystem_Draw(m_system);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].z, 250.0f);
    EXPECT_FALSE(GR_State_GetTexFilter());
}

// The depth questions the version-1 room redraw asks; systems whose automatic
// draw is off count for none of them.
TEST_F(ParticleDrawing, DepthQueriesSeeOnlyAutomaticallyDrawnSystems) {
    ParticleSystem_Destroy(m_system);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1000000000.0);
    EXPECT_EQ(ParticleSystem_GetNextDepth(5), -1000000000.0);
    int ids[5];
    const float depths[5] = {10, 5, 4.5f, 0, 20};
    for (int i = 0; i < 5; ++i) {
        ids[i] = ParticleSystem_Create();
        ParticleSystem_Depth(ids[i], depths[i]);
    }
    ParticleSystem_AutomaticDraw(ids[4], false);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 10.0);
    EXPECT_EQ(ParticleSystem_GetNextDepth(5), 4.5);
    EXPECT_EQ(ParticleSystem_GetNextDepth(10), 5.0);
    EXPECT_EQ(ParticleSystem_GetNextDepth(30), 10.0);
    EXPECT_EQ(ParticleSystem_GetNextDepth(0), -1000000000.0);
    ParticleSystem_AutomaticDraw(ids[1], false);
    EXPECT_EQ(ParticleSystem_GetNextDepth(10), 4.5);
}

TEST_F(ParticleDrawing, DrawAtDepthDrawsEverySystemWithinAHundredthInIdOrder) {
    ParticleSystem_Destroy(m_system);
    const float depths[] = {3.009f, 3.02f, 3.001f, 3.005f, 2.995f};
    for (int i = 0; i < 5; ++i) {
        const int s = ParticleSystem_Create();
        ParticleSystem_Depth(s, depths[i]);
        ParticleSystem_CreateParticles(s, float(100 * (i + 1)), 0, m_type, 1);
        if (i == 3) ParticleSystem_AutomaticDraw(s, false);
    }
    ParticleSystem_DrawAtDepth(3.0);
    const std::vector<Vertex> v = Drawn();
    ASSERT_EQ(v.size(), 18u) << "3.009, 3.001 and 2.995";
    EXPECT_EQ(v[0].x, 68.0f);
    EXPECT_EQ(v[6].x, 268.0f);
    EXPECT_EQ(v[12].x, 468.0f);

    // The layer redraw's entry draws only systems it may draw automatically.
    ParticleSystem_DrawIfAutomatic(3);
    ParticleSystem_DrawIfAutomatic(99);
    EXPECT_TRUE(Drawn().empty());
    ParticleSystem_DrawIfAutomatic(0);
    EXPECT_EQ(Drawn().size(), 6u);
}

}  // namespace
}  // namespace qbtest
