// The drawing core end to end on the offscreen device made by start-up:
// vertices through the batch, the room view projection start-up loads, the
// cached states, and the pixels they give (row 0 at the top).
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics_fixture.h"

namespace qbtest {
namespace {

struct V16 {
    float x, y, z;
    uint32_t colour;
};

class DrawPixelsTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);  // opaque black: alpha comes with the script colour's top byte
    }
    static void Triangles(const V16* v, int count) {
        void* p = GR_Batch_Alloc(4, nullptr, 16, uint32_t(count));
        std::memcpy(p, v, sizeof(V16) * size_t(count));
    }
    static uint32_t Pixel(int x, int y) {
        uint32_t c = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), x, y, 1, 1, &c);
        return c;
    }
};

TEST_F(DrawPixelsTest, AQuadWithIntegerCornersCoversExactlyItsPixels) {
    const uint32_t red = 0xFFFF0000u;
    const V16 q[6] = {{2, 3, 0, red}, {10, 3, 0, red}, {2, 7, 0, red}, {10, 3, 0, red}, {10, 7, 0, red}, {2, 7, 0, red}};
    Triangles(q, 6);
    GraphicsFlush();
    EXPECT_EQ(g_Batch.drawCalls, 1u);
    const std::vector<uint32_t> px = BackBufferPixels();
    ASSERT_EQ(px.size(), 64u * 48u);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 7;
            ASSERT_EQ(px[size_t(y) * 64 + x] | 0xFF000000u, inside ? red : 0xFF000000u) << x << ", " << y;
        }
    }
}

TEST_F(DrawPixelsTest, CullModesOneAndTwoCullClockwiseAndCounterClockwiseTriangles) {
    // On the screen (rows from the top) the first triangle runs clockwise, the second counter-clockwise.
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const V16 t[6] = {{4, 4, 0, red}, {28, 4, 0, red}, {4, 28, 0, red}, {36, 4, 0, blue}, {36, 28, 0, blue}, {60, 4, 0, blue}};
    struct Case {
        uint32_t mode;
        uint32_t left, right;
    };
    for (const Case& c : {Case{0, red, blue}, Case{1, 0xFF000000u, blue}, Case{2, red, 0xFF000000u}, Case{9, red, blue}}) {
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);
        g_GPUState.SetRenderState(kStCullMode, c.mode);
        Triangles(t, 6);
        GraphicsFlush();  // the cull mode reaches the device before the batch it now opens
        GraphicsFlush();
        EXPECT_EQ(Pixel(8, 8) | 0xFF000000u, c.left) << "cull mode " << c.mode;
        EXPECT_EQ(Pixel(40, 8) | 0xFF000000u, c.right) << "cull mode " << c.mode;
    }
}

TEST_F(DrawPixelsTest, BlendModesThroughTheCache) {
    const uint32_t src = 0x80C02010u;  // ARGB, half transparent
    const uint32_t dst = 0xFF406080u;
    const V16 q[6] = {{-1, -1, 0, src}, {65, -1, 0, src}, {-1, 49, 0, src}, {65, -1, 0, src}, {65, 49, 0, src}, {-1, 49, 0, src}};
    const double sa = 0x80 / 255.0;
    struct Case {
        int mode;
        double sf, df;  // factors for the colour bytes; -1: inverse source colour
    };
    for (const Case& c : {Case{0, sa, 1 - sa}, Case{1, sa, 1}, Case{2, sa, -1}, Case{3, 0, -1}}) {
        // The clear takes a script colour: blue in the low byte.
        GR_D3D_Clear(0xFF806040u, 1.0f, 0, 1);
        GR_State_SetBlendMode(c.mode);
        Triangles(q, 6);
        GraphicsFlush();
        GraphicsFlush();
        const uint32_t got = Pixel(20, 20);
        for (int shift : {0, 8, 16}) {
            const double s = ((src >> shift) & 0xFF) / 255.0, d = ((dst >> shift) & 0xFF) / 255.0;
            const double df = c.df < 0 ? 1 - s : c.df;
            EXPECT_NEAR(double((got >> shift) & 0xFF), std::min(1.0, s * c.sf + d * df) * 255, 1.5)
                << "mode " << c.mode << " byte at bit " << shift;
        }
    }
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

using BatchFrameTest = GraphicsTest;

TEST_F(BatchFrameTest, TheFrameEndDrawsTheOpenBatchAndStartsTheNextBatchFrame) {
    Start(64, 48);
    const uint64_t frame = g_Batch.frame;
    const uint32_t white = 0xFFFFFFFFu;
    const V16 q[3] = {{0, 0, 0, white}, {64, 0, 0, white}, {0, 48, 0, white}};
    std::memcpy(GR_Batch_Alloc(4, nullptr, 16, 3), q, sizeof q);
    Frame();
    EXPECT_EQ(g_Batch.kind, -1);
    EXPECT_EQ(g_Batch.frame, frame + 1);
    EXPECT_EQ(g_Batch.drawCalls, 1u);
    Frame();
    EXPECT_EQ(g_Batch.drawCalls, 0u);  // counted per frame
    EXPECT_EQ(g_Batch.frame, frame + 2);
}

}  // namespace
}  // namespace qbtest
