// Textured quads on the offscreen device: the pixels a PNG page entry, a
// tinted quad and a render-target texture leave in the back buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

class TexturePixelsTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
        // A 16 x 16 page of four 8 x 8 quarters: red, green / blue, white.
        m_png = MakeRgbaPng(16, 16, [](int x, int y) { return y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite); });
        m_page = GR_Texture_LoadPage(m_png.data(), uint32_t(m_png.size()), 0, 0);
        GR_State_SetTexFilter(false);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
    }
    void TearDown() override {
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 64 + size_t(x)] | 0xFF000000u; }
    std::vector<uint8_t> m_png;
    int m_page = -1;
};

TEST_F(TexturePixelsTest, APageEntryLandsAtItsTrimOffsetWithThePagesTexels) {
    ASSERT_TRUE(GR_Texture_Exists(m_page));
    TPageEntry e{0, 0, 16, 16, 2, 3, 16, 16, 20, 20, int16_t(m_page)};
    ASSERT_TRUE(GR_TPage_Draw(&e, 10, 5));
    GraphicsFlush();
    const auto px = BackBufferPixels();
    // The quad covers (12, 8)-(28, 24).
    EXPECT_EQ(At(px, 15, 11), kRed);
    EXPECT_EQ(At(px, 24, 11), kGreen);
    EXPECT_EQ(At(px, 15, 20), kBlue);
    EXPECT_EQ(At(px, 24, 20), kWhite);
    EXPECT_EQ(At(px, 12, 8), kRed);
    EXPECT_EQ(At(px, 27, 23), kWhite);
    EXPECT_EQ(At(px, 11, 8), kBlack);
    EXPECT_EQ(At(px, 28, 23), kBlack);
    EXPECT_EQ(At(px, 12, 24), kBlack);
}

// A page entry tiled over the view from a position between pixels: every
// pixel of the view shows the entry (the red quarter), none the page's
// texels beside it (green, blue) or the cleared target, at every quarter of
// a pixel on either axis, unscaled and scaled.
TEST_F(TexturePixelsTest, TiledPageEntriesShowNoSeamAtAnySubPixelOffset) {
    TPageEntry e{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(m_page)};
    GR_D3D_SetViewport(0, 0, 64, 48);
    GR_SetViewProjection(0, 0, 64, 48, 0);
    for (float scale : {1.0f, 2.0f}) {
        for (float fx : {0.0f, 0.25f, 0.5f, 0.75f}) {
            for (float fy : {0.0f, 0.25f, 0.5f, 0.75f}) {
                GR_D3D_Clear(0, 1.0f, 0, 1);
                ASSERT_TRUE(GR_TPage_DrawTiled(&e, 0, 0, 3 + fx, 5 + fy, scale, scale, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
                GraphicsFlush();
                const auto px = BackBufferPixels();
                int seams = 0, firstX = -1, firstY = -1;
                for (int y = 0; y < 48; ++y) {
                    for (int x = 0; x < 64; ++x) {
                        if (At(px, x, y) == kRed) continue;
                        if (seams++ == 0) firstX = x, firstY = y;
                    }
                }
                EXPECT_EQ(seams, 0) << "scale " << scale << ", offset " << fx << ", " << fy << ": first at " << firstX << ", "
                                    << firstY << " " << std::hex << At(px, std::max(firstX, 0), std::max(firstY, 0));
            }
        }
    }
}

TEST_F(TexturePixelsTest, ATintedPartOfTheWhiteQuarterTakesTheColour) {
    // The white quarter, scaled 2, tinted with the script colour of blue.
    ASSERT_TRUE(GR_Texture_DrawPart(m_page, 8, 8, 8, 8, 40, 20, 2, 2, 0, 0xFF0000, 1));
    GraphicsFlush();
    const auto px = BackBufferPixels();
    EXPECT_EQ(At(px, 40, 20), kBlue);
    EXPECT_EQ(At(px, 55, 35), kBlue);
    EXPECT_EQ(At(px, 56, 35), kBlack);
    EXPECT_EQ(At(px, 39, 20), kBlack);
}

TEST_F(TexturePixelsTest, DrawingIntoARenderTargetTextureAndThenWithIt) {
    const int target = GR_Texture_CreateEmpty(8, 8, true, false, 0);
    TextureRecord* r = GR_Texture_Get(target);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->depth, nullptr);
    ASSERT_TRUE(GR_D3D_PushRenderTarget());
    ASSERT_TRUE(GR_D3D_SetRenderTargetTexture(0, r));
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);  // script colour: green
    ASSERT_TRUE(GR_D3D_PopRenderTarget());
    EXPECT_EQ(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
    ASSERT_TRUE(GR_Texture_Draw(target, 30, 30));
    GraphicsFlush();
    const auto px = BackBufferPixels();
    EXPECT_EQ(At(px, 30, 30), kGreen);
    EXPECT_EQ(At(px, 37, 37), kGreen);
    EXPECT_EQ(At(px, 38, 37), kBlack);
    // Freed while the batch still holds it: the quad is drawn first, and nothing dangles.
    GR_Texture_Draw(target, 0, 0);
    GR_Texture_Free(target);
    EXPECT_EQ(g_Batch.kind, -1);
    EXPECT_EQ(At(BackBufferPixels(), 3, 3), kGreen);
}

TEST_F(TexturePixelsTest, TheSceneEndPopsTheTargetStackBackToTheBackBuffer) {
    const int target = GR_Texture_CreateEmpty(8, 8, true, false, 0);
    ASSERT_TRUE(GR_D3D_PushRenderTarget());
    ASSERT_TRUE(GR_D3D_SetRenderTargetTexture(0, GR_Texture_Get(target)));
    EXPECT_NE(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
    ASSERT_TRUE(GR_D3D_EndScene());
    EXPECT_EQ(GR_D3D_TargetDepth(), 0);
    EXPECT_EQ(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
}

TEST_F(TexturePixelsTest, SixteenBitRawPagesReachTheDeviceAsA4R4G4B4) {
    // Stored nibbles from the top: blue, green, red, alpha. 0x00FF is opaque red, 0x0F0F opaque green.
    std::vector<uint8_t> raw(16 + 4 * 2);
    std::memcpy(raw.data(), "RAW ", 4);
    const uint32_t header[3] = {2, 2, 1};
    std::memcpy(&raw[4], header, 12);
    const uint16_t px[4] = {0x00FF, 0x0F0F, 0x0F0F, 0x00FF};
    std::memcpy(&raw[16], px, 8);
    const int page = GR_Texture_LoadPage(raw.data(), uint32_t(raw.size()), 0, 0);
    ASSERT_NE(GR_Texture_Get(page), nullptr);
    ASSERT_TRUE(GR_Texture_DrawPart(page, 0, 0, 2, 2, 4, 4, 4, 4, 0, 0xFFFFFF, 1));
    GraphicsFlush();
    const auto out = BackBufferPixels();
    EXPECT_EQ(At(out, 5, 5), kRed);
    EXPECT_EQ(At(out, 9, 5), kGreen);
    EXPECT_EQ(At(out, 5, 9), kGreen);
    EXPECT_EQ(At(out, 9, 9), kRed);
}

TEST_F(TexturePixelsTest, ARegionUpdateSendsOnlyTheChangedRectangle) {
    std::vector<uint32_t> px(8 * 8, kRed);
    const int tex = GR_Texture_CreateFromPixels(8, 8, px.data(), 8 * 8 * 4);
    TextureRecord* r = GR_Texture_Get(tex);
    ASSERT_NE(r, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) r->cpu[size_t(y) * 8 + x] = kBlue;
    }
    // Only the rectangle (4, 0)-(8, 4), clipped from a larger one, goes to the device.
    EXPECT_TRUE(GR_D3D_UpdateTextureRegion(r, 4, -2, 10, 6));
    EXPECT_TRUE(GR_D3D_UpdateTextureRegion(r, 8, 0, 2, 2));  // outside: nothing, still true
    ASSERT_TRUE(GR_Texture_DrawPart(tex, 0, 0, 8, 8, 0, 0, 4, 4, 0, 0xFFFFFF, 1));
    GraphicsFlush();
    const auto out = BackBufferPixels();
    EXPECT_EQ(At(out, 2, 2), kRed);
    EXPECT_EQ(At(out, 18, 2), kBlue);
    EXPECT_EQ(At(out, 18, 14), kBlue);
    EXPECT_EQ(At(out, 18, 18), kRed);
}

}  // namespace
}  // namespace qbtest
