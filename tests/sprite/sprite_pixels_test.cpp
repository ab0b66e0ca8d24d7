// A data-file sprite drawn on the offscreen device: the pixels its frame's
// page entry leaves in the back buffer.
#include <gtest/gtest.h>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_draw.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/sprite_table.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;

class SpritePixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(64, 48);
        // A 16 x 8 page: red on the left half, green on the right.
        m_png = MakeRgbaPng(16, 8, [](int x, int) { return x < 8 ? kRed : kGreen; });
        m_page = GR_Texture_LoadPage(m_png.data(), uint32_t(m_png.size()), 0, 0);
        GR_State_SetTexFilter(false);
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.pageEntries.push_back({.srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
        g.pageEntries.push_back({.srcX = 8, .srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
        // A trimmed frame: its 5 x 6 texels sit at (1, 2) of the 8 x 8 cell.
        g.pageEntries.push_back(
            {.srcX = 2, .srcY = 1, .srcW = 5, .srcH = 6, .tgtX = 1, .tgtY = 2, .tgtW = 5, .tgtH = 6, .width = 8, .height = 8});
        g.sprites.push_back({.name = "spr", .width = 8, .height = 8, .xOrigin = 4, .yOrigin = 4, .frames = {0, 1}});
        g.sprites.push_back({.name = "spr_trim", .width = 8, .height = 8, .xOrigin = 3, .yOrigin = 3, .frames = {2}});
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
        for (int i = 0; i < 2; ++i) Sprite_Data(0)->PageEntry(i)->texture = int16_t(m_page);
        Sprite_Data(1)->PageEntry(0)->texture = int16_t(m_page);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
        g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = 64, g_View.cullBottom = 48;
        g_View.cullStale = false;
    }
    void TearDown() override {
        Runner_FreeGameData();
        GR_D3D_PopAllRenderTargets();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 64 + size_t(x)] | 0xFF000000u; }
    std::vector<uint8_t> m_png, m_bytes;
    int m_page = -1;
};

TEST_F(SpritePixels, FramesLandScaledAroundTheirOrigin) {
    CSprite* s = Sprite_Data(0);
    s->Draw(0, 20, 20, 2, 2, 0, 0xFFFFFF, 1);  // covers (12, 12)-(28, 28)
    s->DrawSimple(7, 40, 10);                   // frame 1 covers (36, 6)-(44, 14)
    GraphicsFlush();
    const auto px = BackBufferPixels();
    EXPECT_EQ(At(px, 12, 12), kRed);
    EXPECT_EQ(At(px, 27, 27), kRed);
    EXPECT_EQ(At(px, 11, 12), kBlack);
    EXPECT_EQ(At(px, 28, 27), kBlack);
    EXPECT_EQ(At(px, 36, 6), kGreen);
    EXPECT_EQ(At(px, 43, 13), kGreen);
    EXPECT_EQ(At(px, 44, 13), kBlack);
}

// The plain draw of a frame writes its rectangle straight into the batch; the
// same corners through the general quad (of the draw-by-corners form) must
// give the same pixels: blended, at fractions of a pixel, trimmed, with the
// draw alpha and with corner ids.
TEST_F(SpritePixels, APlainDrawLeavesThePixelsOfTheGeneralQuad) {
    // Texels of many alphas, so that the blend shows every difference.
    m_png = MakeRgbaPng(16, 8, [](int x, int y) { return (uint32_t(40 + x * 13 + y * 7) << 24) | uint32_t(x * 16) << 16 | uint32_t(y * 30) << 8 | 0x40u; });
    m_page = GR_Texture_LoadPage(m_png.data(), uint32_t(m_png.size()), 0, 0);
    g_GPUState.SetRenderState(kStBlendEnable, 1);
    CSprite* s = Sprite_Data(1);
    TPageEntry* e = s->PageEntry(0);
    e->texture = int16_t(m_page);
    struct Case {
        float x, y, alpha;
        bool ids;
    };
    const Case cases[] = {{10, 10, 1, false}, {20.5f, 7.25f, 1, false}, {-1.75f, 30.5f, 0.5f, false},
                          {50.125f, 40.875f, 0.3f, true}, {33.5f, 20.5f, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " alpha " << c.alpha << (c.ids ? " ids" : ""));
        g_CornerIdEnabled = c.ids;
        GR_Draw_SetAlpha(c.alpha);
        // Twice over itself, so that the second blends onto the first.
        GR_D3D_Clear(0xFF203040u, 1.0f, 0, 1);
        for (int k = 0; k < 2; ++k) s->DrawSimple(0, c.x, c.y);
        GraphicsFlush();
        const auto plain = BackBufferPixels();
        GR_D3D_Clear(0xFF203040u, 1.0f, 0, 1);
        const float x = c.x - 3, y = c.y - 3, l = e->targetX, t = e->targetY;
        const float r = l + e->targetWidth, b = t + e->targetHeight;
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(GR_TPage_DrawStretched(e, x + l, y + t, x + r, y + t, x + r, y + b, x + l, y + b, 0xFFFFFF, c.alpha));
        }
        GraphicsFlush();
        const auto general = BackBufferPixels();
        EXPECT_EQ(plain, general);
        EXPECT_NE(std::count(plain.begin(), plain.end(), plain[0]), std::ptrdiff_t(plain.size())) << "something was drawn";
    }
    g_CornerIdEnabled = false;
    GR_Draw_SetAlpha(1);
}

}  // namespace
}  // namespace qbtest
