// The 2D shapes on the offscreen device made by start-up, and the pixels they
// light. Expected pixels are worked out from the shapes' vertices: the
// projection moves every position half a pixel up and left, the shapes add
// the primitive offset (1, 1) to most of theirs, a fill covers the pixel
// centres (integer positions) inside it, and a line or point exactly between
// two pixels lands on the upper or left one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "graphics/graphics_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/primitives.h"

namespace qbtest {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class PrimitivePixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);
        GR_Draw_SetColor(0xFFFFFF);
    }
    void TearDown() override {
        g_DrawColour = GR_DrawColourState();
        GraphicsTest::TearDown();
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 64 + size_t(x)] | kOpaque; }
    // Every pixel of the back buffer is white where `lit` says so and black elsewhere.
    static void ExpectLit(const std::function<bool(int, int)>& lit) {
        GraphicsFlush();
        const std::vector<uint32_t> px = BackBufferPixels();
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint32_t want = lit(x, y) ? kWhite : kOpaque;
                if (At(px, x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << At(px, x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(PrimitivePixels, AFilledRectangleCoversItsCornersInclusive) {
    GR_Draw_Rectangle(10, 10, 20, 20, false);
    ExpectLit([](int x, int y) { return x >= 10 && x <= 20 && y >= 10 && y <= 20; });
}

TEST_F(PrimitivePixels, AnOutlinedRectangleLightsItsBorderRowsAndColumnsWithTheCorners) {
    GR_Draw_Rectangle(10, 10, 20, 20, true);
    ExpectLit([](int x, int y) {
        const bool inX = x >= 10 && x <= 20, inY = y >= 10 && y <= 20;
        return (inX && (y == 10 || y == 20)) || (inY && (x == 10 || x == 20));
    });
}

TEST_F(PrimitivePixels, ATriangleWithIntegerCornersCoversThePixelCentresInsideIt) {
    // No offset: the corners land on (9.5, 9.5), (29.5, 9.5), (9.5, 29.5), so
    // the centres x >= 10, y >= 10, x + y < 39 are inside (those on the long
    // edge x + y = 39 lie on its right side, which leaves them out).
    GR_Draw_Triangle(10, 10, 30, 10, 10, 30, false);
    ExpectLit([](int x, int y) { return x >= 10 && y >= 10 && x + y < 39; });
}

TEST_F(PrimitivePixels, LinesAndPointsLightThePixelsOfTheirPositions) {
    GR_Draw_Point(5, 6);
    GR_Draw_Line(2, 2, 8, 2);     // (3.5 .. 9.5) on row 2.5: a line leaves out its first pixel
    GR_Draw_Line(40, 4, 40, 30);  // column 40, rows 5 .. 30
    ExpectLit([](int x, int y) {
        return (x == 5 && y == 6) || (y == 2 && x >= 3 && x <= 8) || (x == 40 && y >= 5 && y <= 30);
    });
}

TEST_F(PrimitivePixels, WideLinesCoverTheirWidthAboutTheOffsetLine) {
    // Corners (11, 19) .. (41, 23): the centres x 11..40, y 19..22.
    GR_Draw_LineWidth(10, 20, 40, 20, 4);
    ExpectLit([](int x, int y) { return x >= 11 && x <= 40 && y >= 19 && y <= 22; });
    GR_D3D_Clear(0x000000, 1.0f, 0, 1);
    // Upright: corners (13, 6) .. (17, 36) give x 13..16, y 6..35.
    GR_Draw_LineWidth(14, 35, 14, 5, 4);
    ExpectLit([](int x, int y) { return x >= 13 && x <= 16 && y >= 6 && y <= 35; });
}

TEST_F(PrimitivePixels, HealthBarsTakeTheMergedColourOverTheirPartOfTheArea) {
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    struct Case {
        float amount;
        int direction;
        int left, top, right, bottom;  // lit pixels of the bar
        uint32_t argb;
    };
    // Area (0, 0)-(39, 9), far edges + 1: 25 from the left reaches 10.75, so
    // x 0..10; 75 from the right starts at 9.75, so x 10..39; 40 from the
    // bottom starts at 5.4, so rows 5..9.
    const Case cases[] = {
        {25, 0, 0, 0, 10, 9, 0xFFC00040u},   // halfway from red to mid (0x800080)
        {75, 1, 10, 0, 39, 9, 0xFF4000C0u},  // halfway from mid to blue
        {40, 3, 0, 5, 39, 9, 0xFF990066u},   // red 0.2 and mid 0.8: 153 and 102
    };
    for (const Case& c : cases) {
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);
        GR_Draw_Healthbar(0, 0, 39, 9, c.amount, 0, red, GR_Colour_Merge(red, blue, 0.5f), blue, c.direction, false, false);
        GraphicsFlush();
        const std::vector<uint32_t> px = BackBufferPixels();
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 42; ++x) {
                const bool in = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                EXPECT_EQ(At(px, x, y), in ? c.argb : kOpaque) << c.amount << " at " << x << ", " << y;
            }
        }
    }
}

TEST_F(PrimitivePixels, AUserPrimitiveEndedTwiceIsDrawnTwice) {
    // Half-transparent white over black: once gives 127 of 255, twice
    // 127 + 128 x 127 / 255 = 190.75 (blending source alpha over its inverse).
    GR_Draw_SetAlpha(0.5f);
    GR_Draw_PrimitiveBegin(4, -1);
    GR_Draw_Vertex(0, 0);
    GR_Draw_Vertex(20, 0);
    GR_Draw_Vertex(0, 20);
    GR_Draw_PrimitiveEnd();
    GraphicsFlush();
    const uint32_t once = BackBufferPixels()[5 * 64 + 5] & 0xFF;
    GR_Draw_PrimitiveEnd();
    GraphicsFlush();
    const uint32_t twice = BackBufferPixels()[5 * 64 + 5] & 0xFF;
    EXPECT_NEAR(double(once), 127, 1);
    EXPECT_NEAR(double(twice), 190.75, 1);
}

}  // namespace
}  // namespace qbtest
