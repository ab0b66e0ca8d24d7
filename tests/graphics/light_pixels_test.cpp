// Our fixed-function shader lights vertices by the lights, material and
// ambient colour while the lighting state is on: diffuse = vertex colour x
// light colour x max(0, N . L) x attenuation, plus ambient x material ambient.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/graphics_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/texture_table.h"

namespace qbtest {
namespace {

struct Vertex3D {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex3D) == 36, "the batch's 3D vertex");

class LightPixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
        GR_State_SetLighting(true);
    }
    void TearDown() override {
        g_Lights = GR_LightState();
        g_DrawColour = GR_DrawColourState();
        GraphicsTest::TearDown();
    }
    // A white triangle about (32, 24), every vertex with this normal; the pixel at its middle.
    static uint32_t Lit(float nx, float ny, float nz) {
        GR_D3D_Clear(0, 1.0f, 0, 1);
        auto* v = static_cast<Vertex3D*>(GR_Batch_Alloc(4, GR_Texture_Get(g_D3D.whiteTexture), 36, 3));
        const float corners[3][2] = {{32, -6}, {32 + 15 * std::sqrt(3.0f), 39}, {32 - 15 * std::sqrt(3.0f), 39}};
        for (int i = 0; i < 3; ++i) v[i] = Vertex3D{corners[i][0], corners[i][1], 0, nx, ny, nz, 0xFFFFFFFFu, 0, 0};
        GraphicsFlush();
        uint32_t c = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 32, 24, 1, 1, &c);
        return c | 0xFF000000u;
    }
    static void ExpectRgb(uint32_t got, double r, double g, double b) {
        EXPECT_NEAR(double((got >> 16) & 0xFF), r, 1) << std::hex << got;
        EXPECT_NEAR(double((got >> 8) & 0xFF), g, 1) << std::hex << got;
        EXPECT_NEAR(double(got & 0xFF), b, 1) << std::hex << got;
    }
};

TEST_F(LightPixels, ADirectionalLightLightsByTheAngleToTheNormal) {
    GR_Light_DefineDirection(0, 0, 0, 1, 0x0000FF);  // red, shining into the screen
    GR_3D_LightEnable(0, true);
    ExpectRgb(Lit(0, 0, -1), 255, 0, 0);
    ExpectRgb(Lit(std::sqrt(3.0f) / 2, 0, -0.5f), 127.5, 0, 0);  // 60 degrees away
    ExpectRgb(Lit(0, 0, 1), 0, 0, 0);                             // turned away
    GR_3D_LightEnable(0, false);
    ExpectRgb(Lit(0, 0, -1), 0, 0, 0);
    // A zero direction lights nothing and leaves no NaN behind.
    GR_Light_DefineDirection(1, 0, 0, 0, 0xFFFFFF);
    GR_3D_LightEnable(1, true);
    ExpectRgb(Lit(0, 0, -1), 0, 0, 0);
}

TEST_F(LightPixels, APointLightFallsOffWithDistanceWithinItsRange) {
    // 50 from every corner, 40 of it straight out of the screen: N . L = 0.8,
    // attenuation 1 / (1 + 50 / 100).
    GR_Light_DefinePoint(2, 32, 24, -40, 100, 0xFFFFFF);
    GR_3D_LightEnable(2, true);
    const double level = 255 * 0.8 / 1.5;
    ExpectRgb(Lit(0, 0, -1), level, level, level);
    GR_Light_DefinePoint(2, 32, 24, -40, 49, 0xFFFFFF);  // out of range
    ExpectRgb(Lit(0, 0, -1), 0, 0, 0);
}

TEST_F(LightPixels, TheAmbientColourReachesVerticesWithAndWithoutNormals) {
    GR_3D_LightDefineAmbient(0x204060);  // material ambient 1: the colour itself
    ExpectRgb(Lit(0, 0, -1), 0x60, 0x40, 0x20);
    GR_Draw_SetColor(0xFFFFFF);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    GraphicsFlush();
    uint32_t c = 0;
    g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 15, 15, 1, 1, &c);
    ExpectRgb(c, 0x60, 0x40, 0x20);
    GR_State_SetLighting(false);
    GR_D3D_Clear(0, 1.0f, 0, 1);
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    GraphicsFlush();
    g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 15, 15, 1, 1, &c);
    ExpectRgb(c, 255, 255, 255);
}

}  // namespace
}  // namespace qbtest
