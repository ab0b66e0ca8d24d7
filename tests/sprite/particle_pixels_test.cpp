// Shape particles drawn on the offscreen device: the pixels a square shape
// covers, and additive particles adding to what lies below them.
#include <gtest/gtest.h>

#include "graphics/graphics_fixture.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/particle.h"

namespace qbtest {
namespace {

constexpr int kW = 128, kH = 96;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

class ParticlePixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(kW, kH);
        Particle_Init();
        GR_BuiltinTex_SetTable();
        Particle_InitShapeTextures();
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
        m_system = ParticleSystem_Create();
    }
    void TearDown() override {
        Particle_Free();
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    int Square(uint32_t colour, bool additive) {
        const int t = ParticleType_Create();
        ParticleType_Shape(t, 2);
        ParticleType_Color1(t, colour);
        ParticleType_Blend(t, additive);
        return t;
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] | 0xFF000000u; }
    int m_system = -1;
};

// Size 1 covers 64 x 64 pixels centred on the truncated position: (60.9,
// 40.7) is drawn around (60, 40), over columns 28 to 91 and rows 8 to 71.
TEST_F(ParticlePixels, ASquareOfSizeOneCoversSixtyFourPixelsEachWay) {
    ParticleSystem_CreateParticles(m_system, 60.9f, 40.7f, Square(0xFFFFFF, false), 1);
    ParticleSystem_Draw(m_system);
    GraphicsFlush();
    const auto px = BackBufferPixels();
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    for (const Probe& p : {Probe{28, 8, kWhite}, Probe{91, 71, kWhite}, Probe{60, 40, kWhite}, Probe{27, 40, kBlack},
                           Probe{92, 40, kBlack}, Probe{60, 7, kBlack}, Probe{60, 72, kBlack}}) {
        EXPECT_EQ(At(px, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

// Oldest first: blue with normal blending, then red added over it where they meet.
TEST_F(ParticlePixels, AdditiveParticlesAddToWhatLiesBelow) {
    ParticleSystem_CreateParticles(m_system, 40, 40, Square(0xFF0000, false), 1);
    ParticleSystem_CreateParticles(m_system, 80, 40, Square(0x0000FF, true), 1);
    ParticleSystem_Draw(m_system);
    GraphicsFlush();
    const auto px = BackBufferPixels();
    EXPECT_EQ(At(px, 20, 40), 0xFF0000FFu) << "blue alone";
    EXPECT_EQ(At(px, 60, 40), 0xFFFF00FFu) << "blue and red";
    EXPECT_EQ(At(px, 100, 40), 0xFFFF0000u) << "red alone";
}

}  // namespace
}  // namespace qbtest
