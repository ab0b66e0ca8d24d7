// A data-file sprite drawn on the offscreen device: the pixels its frame's
// page entry leaves in the back buffer.
#include <gtest/gtest.h>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "runner/data_file/data_file.h"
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
        g.sprites.push_back({.name = "spr", .width = 8, .height = 8, .xOrigin = 4, .yOrigin = 4, .frames = {0, 1}});
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
        for (int i = 0; i < 2; ++i) Sprite_Data(0)->PageEntry(i)->texture = int16_t(m_page);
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

}  // namespace
}  // namespace qbtest
