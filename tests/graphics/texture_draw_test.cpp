// Textured quads as the vertices they put into the batch (client memory, so
// the written vertices can be read back before the flush).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/texture_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/texture_draw.h"

namespace qbtest {
namespace {

class TextureDrawTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        GR_Batch_SetMethod(2);
        const auto px = std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu);
        m_page = GR_Texture_CreateFromPixels(64, 64, px.data(), 64 * 64 * 4);
        m_entry = TPageEntry{10, 20, 28, 25, 12, 12, 28, 25, 48, 48, int16_t(m_page)};
    }
    void TearDown() override {
        g_CornerIdEnabled = false;
        g_DrawColour = GR_DrawColourState();
        g_3D = GR_3DState();
        TextureTest::TearDown();
    }
    // The vertices written since the batch was last drawn.
    static std::vector<BatchVertex> Written() {
        const auto* v = reinterpret_cast<const BatchVertex*>(g_Batch.client);
        return std::vector<BatchVertex>(v, v + g_Batch.clientCount);
    }
    static void ExpectBox(const std::vector<BatchVertex>& v, float l, float t, float r, float b) {
        ASSERT_FALSE(v.empty());
        float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
        for (const BatchVertex& p : v) {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        EXPECT_EQ(minX, l);
        EXPECT_EQ(minY, t);
        EXPECT_EQ(maxX, r);
        EXPECT_EQ(maxY, b);
    }
    int m_page = -1;
    TPageEntry m_entry{};
};

TEST_F(TextureDrawTest, PageEntriesHonourTheirTrim) {
    ASSERT_TRUE(GR_TPage_Draw(&m_entry, 100, 50));
    auto v = Written();
    ASSERT_EQ(v.size(), 6u);
    ExpectBox(v, 112, 62, 140, 87);
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 45.0f / 64);
    GraphicsFlush();
    ASSERT_TRUE(GR_TPage_DrawExt(&m_entry, 24, 24, 100, 50, 2, 2, 0, 0xFFFFFF, 1));
    ExpectBox(Written(), 76, 26, 132, 76);
    GraphicsFlush();
    TPageEntry dead = m_entry;
    dead.texture = 77;
    EXPECT_FALSE(GR_TPage_Draw(&dead, 0, 0));
    EXPECT_FALSE(GR_TPage_Draw(nullptr, 0, 0));
    EXPECT_TRUE(Written().empty());
}

TEST_F(TextureDrawTest, PartsOfAPageEntryAreClippedToItsTrim) {
    struct Case {
        float left, top, width, height;
        bool drawn;
        float l, t, r, b;
        float u0, v0, u1, v1;  // page pixels: source + ratio x (offset into the trim, offset + size)
    };
    const Case cases[] = {
        {0, 0, 20, 20, true, 112, 62, 120, 70, 10, 20, 18, 28},   // moved by the trim, shrunk to 8 x 8
        {30, 0, 5, 48, true, 100, 62, 105, 87, 28, 20, 33, 45},   // ox 18: width kept, moved down by 12, height 25
        {20, 15, 4, 6, true, 100, 50, 104, 56, 18, 23, 22, 29},   // ox 8, oy 3: inside the trim
        {45, 0, 3, 48, false, 0, 0, 0, 0, 0, 0, 0, 0},            // beyond the 28 trimmed columns
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(GR_TPage_DrawPart(&m_entry, c.left, c.top, c.width, c.height, 100, 50, 1, 1, 0, 0xFFFFFF, 1));
        const auto v = Written();
        if (c.drawn) {
            ExpectBox(v, c.l, c.t, c.r, c.b);
            float u0 = v[0].u, u1 = v[0].u, v0 = v[0].v, v1 = v[0].v;
            for (const BatchVertex& p : v) {
                u0 = std::min(u0, p.u), u1 = std::max(u1, p.u), v0 = std::min(v0, p.v), v1 = std::max(v1, p.v);
            }
            EXPECT_FLOAT_EQ(u0, c.u0 / 64) << c.left;
            EXPECT_FLOAT_EQ(v0, c.v0 / 64) << c.left;
            EXPECT_FLOAT_EQ(u1, c.u1 / 64) << c.left;
            EXPECT_FLOAT_EQ(v1, c.v1 / 64) << c.left;
        } else {
            EXPECT_TRUE(v.empty());
        }
        GraphicsFlush();
    }
    // A page area twice the trim's size: each untrimmed pixel is two page pixels.
    TPageEntry half = m_entry;
    half.sourceWidth = 56;
    half.sourceHeight = 50;
    EXPECT_TRUE(GR_TPage_DrawPart(&half, 20, 15, 4, 6, 100, 50, 1, 1, 0, 0xFFFFFF, 1));
    const auto v = Written();
    ASSERT_EQ(v.size(), 6u);
    // Part layout: TL, TR, BL, TR, BR, BL.
    EXPECT_FLOAT_EQ(v[0].u, (10 + 2 * 8) / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, (20 + 2 * 3) / 64.0f);
    EXPECT_FLOAT_EQ(v[4].u, (10 + 2 * 8 + 2 * 4) / 64.0f);
    EXPECT_FLOAT_EQ(v[4].v, (20 + 2 * 3 + 2 * 6) / 64.0f);
    GraphicsFlush();
}

TEST_F(TextureDrawTest, SmallAnglesDrawWithoutRotation) {
    struct Case {
        float angle;
        bool rotatedExt, rotatedGeneral;
    };
    for (const Case& c : {Case{0.0005f, false, false}, Case{0.005f, true, false}}) {
        GR_TPage_DrawExt(&m_entry, 0, 0, 100, 50, 1, 1, c.angle, 0xFFFFFF, 1);
        EXPECT_EQ(Written()[0].x != 112.0f, c.rotatedExt) << c.angle;
        GraphicsFlush();
        GR_TPage_DrawPart(&m_entry, 12, 12, 10, 10, 100, 50, 1, 1, c.angle, 0xFFFFFF, 1);
        EXPECT_EQ(Written()[1].x != 110.0f, c.rotatedExt) << c.angle;
        GraphicsFlush();
        GR_TPage_DrawGeneral(&m_entry, 12, 12, 10, 10, 100, 50, 1, 1, c.angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
        EXPECT_EQ(Written()[1].x != 110.0f, c.rotatedGeneral) << c.angle;
        GraphicsFlush();
    }
    // A positive angle turns counter-clockwise on a screen whose y grows downwards.
    GR_Texture_DrawPart(m_page, 0, 0, 10, 10, 0, 0, 1, 1, float(M_PI / 2), 0xFFFFFF, 1);
    const auto v = Written();
    EXPECT_NEAR(v[1].x, 0, 1e-5);
    EXPECT_NEAR(v[1].y, -10, 1e-5);
}

// An unturned page entry drawn scaled gives, byte for byte, the vertices of
// the same corners drawn stretched (the general writer): mirrored, fractional
// and large positions, an angle under the threshold and NaN, corner ids on.
TEST_F(TextureDrawTest, UnturnedExtQuadsGiveTheVerticesOfTheirCornersStretched) {
    struct Case {
        float xo, yo, x, y, xs, ys, angle;
        bool ids;
    };
    const Case cases[] = {
        {24, 24, 100, 50, 2, 2, 0, false},          {3, 3, 100.25f, 50.75f, 1, 1, 0, false},
        {8, 5, 0.1f, -7.3f, -1, 1, 0.0009f, true},  {0, 0, 1e7f, -1e7f, 0.3f, -2.5f, -0.0005f, false},
        {12.5f, 0, 33, 44, 1, 1, std::nanf(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " scaled " << c.xs << ", " << c.ys << " at " << c.angle);
        g_CornerIdEnabled = c.ids;
        ASSERT_TRUE(GR_TPage_DrawExt(&m_entry, c.xo, c.yo, c.x, c.y, c.xs, c.ys, c.angle, 0x3060C0, 0.75f));
        const auto ext = Written();
        GraphicsFlush();
        const float l = (m_entry.targetX - c.xo) * c.xs, t = (m_entry.targetY - c.yo) * c.ys;
        const float r = l + m_entry.targetWidth * c.xs, b = t + m_entry.targetHeight * c.ys;
        ASSERT_TRUE(GR_TPage_DrawStretched(&m_entry, c.x + l, c.y + t, c.x + r, c.y + t, c.x + r, c.y + b, c.x + l, c.y + b,
                                           0x3060C0, 0.75f));
        const auto stretched = Written();
        GraphicsFlush();
        ASSERT_EQ(ext.size(), stretched.size());
        EXPECT_EQ(std::memcmp(ext.data(), stretched.data(), ext.size() * sizeof(BatchVertex)), 0);
    }
}

TEST_F(TextureDrawTest, CornerIdsGoIntoTheLowestRedAndBlueBits) {
    g_CornerIdEnabled = true;
    GR_TPage_Draw(&m_entry, 0, 0);
    std::vector<uint32_t> colours;
    for (const BatchVertex& v : Written()) colours.push_back(v.colour);
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE}));
    GraphicsFlush();
    g_CornerIdEnabled = false;
    GR_TPage_Draw(&m_entry, 0, 0);
    EXPECT_EQ(Written()[0].colour, 0xFFFFFFFFu);
}

TEST_F(TextureDrawTest, ColoursTakeAlphaTruncatedAndClamped) {
    EXPECT_EQ(GR_Colour_ToARGB(0x0000FF, 0.5f), 0x7FFF0000u);
    EXPECT_EQ(GR_Colour_ToARGB(0x0000FF, 1.5f) >> 24, 255u);
    EXPECT_EQ(GR_Colour_ToARGB(0x0000FF, -0.2f) >> 24, 0u);
    // The General forms round the alpha byte instead.
    GR_TPage_DrawGeneral(&m_entry, 12, 12, 10, 10, 0, 0, 1, 1, 0, 0xFF, 0xFF00, 0xFF0000, 0, 0.5f);
    const auto v = Written();
    EXPECT_EQ(v[0].colour, 0x80FF0000u);
    EXPECT_EQ(v[1].colour, 0x8000FF00u);
    EXPECT_EQ(v[2].colour, 0x800000FFu);
    EXPECT_EQ(v[4].colour, 0x80000000u);
    GraphicsFlush();
    // An alpha that is not a number is transparent in both roundings.
    EXPECT_EQ(GR_Colour_ToARGB(0x0000FF, std::nanf("")) >> 24, 0u);
    GR_TPage_DrawGeneral(&m_entry, 12, 12, 10, 10, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, std::nanf(""));
    EXPECT_EQ(Written()[0].colour, 0x00FF0000u);
}

TEST_F(TextureDrawTest, WholeTexturesTileFromAnAnchorBeforeTheArea) {
    const auto px = std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu);
    const int tex = GR_Texture_CreateFromPixels(32, 32, px.data(), 32 * 32 * 4);
    Device()->ClearRecords();
    ASSERT_TRUE(GR_Texture_DrawTiled(tex, 0, 0, 40, 0, 1, 1, true, false, 0, 0, 100, 32, 0xFFFFFF, 1));
    GraphicsFlush();
    // Fans are drawn one at a time: anchors -24, 8, 40, 72.
    EXPECT_EQ(Count(GpuOp::DrawPrimitiveUP), 4);
    Device()->ClearRecords();
    GR_Texture_DrawTiled(tex, 0, 0, 40, 0, 1, 1, true, false, 0, 0, 100, 32, 0xFFFFFF, 1);
    EXPECT_EQ(Written()[0].x, 72.0f);  // the fourth fan: -24 + 3 x 32
    EXPECT_FALSE(GR_Texture_DrawTiled(tex, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 10, 10, 0xFFFFFF, 1));
}

// Far from the origin a float anchor plus a small tile rounds back to itself:
// the tiles are counted, so every draw ends after the tiles that cover the area.
TEST_F(TextureDrawTest, TiledWholeTexturesEndAtFarPositionsAndTinyTiles) {
    const auto px = std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu);
    const int tex = GR_Texture_CreateFromPixels(32, 32, px.data(), 32 * 32 * 4);
    const float nan = std::nanf("");
    struct Row {
        float x, y, scale;
        bool htiled, vtiled;
        float left, top, width, height;
        int fans;
        double lastX, lastY;  // the last tile's anchor
    } rows[] = {
        {40, 0, 1, true, false, 0, 0, 100, 32, 4, 72, 0},
        // A view at x 1e9 over an anchor at 0: the first tile is the one before it.
        {0, 0, 1, true, false, 1e9f, 0, 640, 32, 21, 999999968.0 + 20 * 32, 0},
        // One-pixel tiles on both axes, far out.
        {0, 0, 1.0f / 32, true, true, 1e9f, 1e9f, 64, 8, 65 * 9, 999999999.0 + 64, 999999999.0 + 8},
        // A far anchor over a near area.
        {1e9f, 0, 1, true, false, 0, 0, 100, 32, 4, 96, 0},
        {1e30f, 0, 1, true, true, 0, 0, 100, 64, 4 * 2, 96, 32},
        // The anchor only moves forward: an area wholly before it draws nothing.
        {0, 0, 1, true, false, -1e9f, 0, 640, 32, 0, 0, 0},
        // Not a number compares false everywhere: one tile, as a walk would give.
        {nan, 0, 1, true, false, 0, 0, 100, 32, 1, nan, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "x " << r.x << " scale " << r.scale << " area " << r.left << "," << r.top);
        Device()->ClearRecords();
        ASSERT_TRUE(GR_Texture_DrawTiled(tex, 0, 0, r.x, r.y, r.scale, r.scale, r.htiled, r.vtiled, r.left, r.top, r.width,
                                         r.height, 0xFFFFFF, 1));
        const auto last = Written();
        GraphicsFlush();
        EXPECT_EQ(Count(GpuOp::DrawPrimitiveUP), r.fans);
        if (r.fans == 0 || std::isnan(r.x)) continue;
        ASSERT_EQ(last.size(), 4u);
        EXPECT_EQ(last[0].x, float(r.lastX));
        EXPECT_EQ(last[0].y, float(r.lastY));
    }
    // A far area reached through a far anchor: the rounding of both never
    // draws more tiles than cover the area.
    Device()->ClearRecords();
    ASSERT_TRUE(GR_Texture_DrawTiled(tex, 0, 0, 0, 0, 1, 1, true, false, 1e30f, 0, 640, 32, 0xFFFFFF, 1));
    GraphicsFlush();
    EXPECT_LE(Count(GpuOp::DrawPrimitiveUP), 21);
}

TEST_F(TextureDrawTest, TiledPagesWithoutTilingAreOneExtQuadAndWideRowsSplit) {
    GR_TPage_DrawTiled(&m_entry, 24, 24, 100, 50, 2, 2, false, false, 0, 0, 0, 0, 0xFFFFFF, 1);
    const auto tiled = Written();
    GraphicsFlush();
    GR_TPage_DrawExt(&m_entry, 24, 24, 100, 50, 2, 2, 0, 0xFFFFFF, 1);
    const auto ext = Written();
    ASSERT_EQ(tiled.size(), ext.size());
    for (size_t i = 0; i < ext.size(); ++i) EXPECT_EQ(tiled[i].x, ext[i].x);
    GraphicsFlush();

    // A view 100,000 pixels wide with 48-pixel tiles: one row of tiles
    // 4.8 pixels apart, wider than the batch.
    g_View.viewLeft = 0;
    g_View.viewRight = 100000;
    g_View.viewTop = 0;
    g_View.viewBottom = 10;
    Device()->ClearRecords();
    const float xs = 0.1f, cw = 48 * xs;
    ASSERT_TRUE(GR_TPage_DrawTiled(&m_entry, 0, 0, 0, 0, xs, 1, true, false, 0, 0, 0, 0, 0xFFFFFF, 1));
    GraphicsFlush();
    uint64_t triangles = 0;
    for (const GpuRecord& r : Of(GpuOp::DrawPrimitiveUP)) triangles += r.b;
    const uint64_t cols = uint64_t(std::trunc(std::trunc(((100000.0f + cw - 1) / cw + 2) * cw) / cw));
    EXPECT_EQ(triangles, cols * 2);
    EXPECT_GT(cols * 6, GR_Batch_GetCapacity());
    EXPECT_GE(Count(GpuOp::DrawPrimitiveUP), 2);
}

TEST_F(TextureDrawTest, VerticesTakeTheDrawingDepth) {
    GR_3D_SetMode(true);
    GR_Draw_SetDepth(250);
    GR_TPage_Draw(&m_entry, 0, 0);
    EXPECT_EQ(Written()[0].z, 250.0f);
}

}  // namespace
}  // namespace qbtest
