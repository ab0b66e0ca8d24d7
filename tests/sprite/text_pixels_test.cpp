// Text drawn on the offscreen device and read back: a font from a packaged
// font file lands where its glyph metrics say, and the built-in font draws
// the debug font's sheet inside its glyph rectangles.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "graphics/graphics_fixture.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/sprite/font.h"
#include "runner/sprite/font_table.h"
#include "runner/sprite/text_draw.h"
#include "sprite/font_folder.h"

namespace qbtest {
namespace {

constexpr int kWidth = 128, kHeight = 64;

struct Lit {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};

class TextPixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start(kWidth, kHeight);
        m_folder = std::make_unique<FontFolder>();
        Font_Init();
        GR_State_SetTexFilter(false);
        g_Text = GR_TextState();
        GR_Draw_SetColor(0xFFFFFF);
        GR_Draw_SetAlpha(1);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0, 1.0f, 0, 1);
    }
    void TearDown() override {
        GR_Text_Free();
        Font_Init();
        GR_Texture_Shutdown();
        m_folder.reset();
        GraphicsTest::TearDown();
    }
    // The box of the pixels with any coverage within columns [from, to).
    static Lit LitBox(const std::vector<uint32_t>& px, int from, int to) {
        Lit b;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = from; x < to; ++x) {
                if ((px[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu) == 0) continue;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        }
        return b;
    }
    std::unique_ptr<FontFolder> m_folder;
};

TEST_F(TextPixels, AFontFilesGlyphsLandWhereTheirMetricsSay) {
    const int font = Font_AddFromFile("DejaVuSans.ttf", 16, false, false, 32, 127);
    GR_Text_SetFont(font);
    CFontQB* f = Font_Data(font);
    // Two H: each glyph's coverage starts at the pen plus its offset, is as
    // wide as the glyph and ends its height below the line's top; the second
    // follows one shift on.
    GR_Text_Draw(10, 10, "HH", -1, -1);
    GraphicsFlush();
    const FontGlyph* h = f->GetGlyph('H');
    ASSERT_NE(h, nullptr);
    ASSERT_GT(h->width, 0);
    const auto px = BackBufferPixels();
    const int second = 10 + h->shift + h->offset;
    const Lit a = LitBox(px, 0, second), b = LitBox(px, second, kWidth);
    EXPECT_EQ(a.left, 10 + h->offset);
    EXPECT_EQ(a.right, 10 + h->offset + h->width - 1);
    EXPECT_EQ(a.bottom, 10 + h->height - 1);
    EXPECT_GT(a.top, 10) << "a capital stays below the ascender line";
    EXPECT_EQ(b.left, second);
    EXPECT_EQ(b.right, second + h->width - 1);
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.bottom, a.bottom);
}

TEST_F(TextPixels, TheBuiltInFontDrawsTheSheetInsideItsGlyph) {
    // "H" of the debug font: 11 x 13 at (94, 32) of the sheet; with the half
    // texel border its quad spans (19.5, 19.5) to (31.5, 33.5).
    GR_Text_Draw(20, 20, "H", -1, -1);
    GraphicsFlush();
    const Lit b = LitBox(BackBufferPixels(), 0, kWidth);
    ASSERT_GE(b.right, 0) << "something was drawn";
    EXPECT_GE(b.left, 19);
    EXPECT_LE(b.right, 31);
    EXPECT_GE(b.top, 19);
    EXPECT_LE(b.bottom, 33);
}

}  // namespace
}  // namespace qbtest
