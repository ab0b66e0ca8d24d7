// Backgrounds made at run time on the offscreen device: colours, gradients,
// image files, copies of page images and alpha from another background,
// drawn through draw_background and read back from the back buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/primitives.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/library/load_save.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_services.h"
#include "support/test_support.h"
#include "tools/image_files.h"

namespace qbtest {
namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// The rectangle of back-buffer pixels that are not black.
struct Extent {
    // The limits start inside out, so the first lit pixel replaces all four. When nothing is lit,
    // right and bottom stay -1 and both sizes come out as 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int Width() const { return right < 0 ? 0 : right - left + 1; }
    int Height() const { return bottom < 0 ? 0 : bottom - top + 1; }
};

class RuntimeBackgrounds : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        StartWithDrawingBuiltins();
        Graphics_RegisterFunctions();
        // With filtering off, texels reach the back buffer unblended, which the exact colour
        // comparisons in these tests rely on.
        GR_State_SetTexFilter(false);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(kBlack, 1.0f, 0, 1);
        s_game = m_dir.path() + "/game/";
        s_save = m_dir.path() + "/save/";
        std::filesystem::create_directories(s_game);
        std::filesystem::create_directories(s_save);
        // The old hooks are kept so that TearDown can put them back. The replacements are static
        // functions without access to the fixture object, which is why the two folder strings are
        // static too.
        m_folders = LoadSave_FolderHooks();
        LoadSave_FolderHooks() = {Game, Save, Game};
        m_cwd = std::filesystem::current_path();
        // Tests write and load files by bare names such as bg.png, so the working folder must be
        // the game folder. It has to exist before this call.
        std::filesystem::current_path(s_game);
        Background_Reset();
    }
    void TearDown() override {
        // Backgrounds own textures, so they are freed while the graphics device is still up. The
        // working folder is left before m_dir goes out of use with the fixture.
        Background_FreeAll();
        std::filesystem::current_path(m_cwd);
        LoadSave_FolderHooks() = m_folders;
        StopDrawingBuiltins();
        GraphicsTest::TearDown();
    }
    static const std::string& Game() { return s_game; }
    static const std::string& Save() { return s_save; }

    static CBackground* Made(int index) { return Background_Data(index); }
    void Draw(int index, int x, int y) { Call("draw_background", {Real(index), Real(x), Real(y)}); }
    static Extent Lit() {
        // Queued drawing must be flushed first, or the pixels read back would lack the latest
        // draws.
        GraphicsFlush();
        const std::vector<uint32_t> px = BackBufferPixels();
        const int w = g_D3D.device->BackBuffer()->Width();
        Extent e;
        for (size_t i = 0; i < px.size(); ++i) {
            if (px[i] == kBlack) continue;
            // Pixels lie row by row: on a buffer 64 wide, index 133 is x 5, y 2.
            const int x = int(i) % w, y = int(i) / w;
            e.left = std::min(e.left, x), e.top = std::min(e.top, y);
            e.right = std::max(e.right, x), e.bottom = std::max(e.bottom, y);
        }
        return e;
    }
    static uint32_t At(int x, int y) {
        uint32_t c = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), x, y, 1, 1, &c);
        return c;
    }

    TempDir m_dir;
    LoadSaveFolderHooks m_folders;
    std::filesystem::path m_cwd;
    static inline std::string s_game, s_save;
};

TEST_F(RuntimeBackgrounds, ColourBackgroundDrawsItsColourOverItsSize) {
    const int b = Background_AddEmpty();
    Made(b)->CreateColour(5, 3, 0x00FF00, true);  // green, 0xBBGGRR
    EXPECT_EQ(Made(b)->GetWidth(), 5);
    EXPECT_EQ(Made(b)->GetHeight(), 3);
    EXPECT_GE(Made(b)->GetTexture(), 0);
    Draw(b, 10, 10);
    // Positions come from the lit extent and not from the 10, 10 passed to Draw, so the test fixes
    // size and colour but not the exact placing.
    const Extent e = Lit();
    EXPECT_EQ(e.Width(), 5);
    EXPECT_EQ(e.Height(), 3);
    for (int y = e.top; y <= e.bottom; ++y)
        for (int x = e.left; x <= e.right; ++x) EXPECT_EQ(At(x, y), 0xFF00FF00u) << x << "," << y;
}

TEST_F(RuntimeBackgrounds, GradientCornersAndMiddle) {
    // Horizontal, black to red over 4 columns: red = 255 * x / 4, half to even.
    const int h = Background_AddEmpty();
    // Colours go in as 0xBBGGRR, so 0x0000FF is red, while pixels read back hold red in bits 16 to
    // 23. Column 2 gives 127.5, which rounds to 128, and column 3 gives 191.25, so the end colour
    // itself is never reached.
    Made(h)->CreateGradient(4, 2, 0x000000, 0x0000FF, 0, false);
    Draw(h, 10, 10);
    Extent e = Lit();
    ASSERT_EQ(e.Width(), 3) << "column 0 is black";
    const uint32_t reds[] = {0, 64, 128, 191};
    for (int x = 1; x < 4; ++x) {
        // The black column 0 is invisible to Lit, so e.left is column 1 of the gradient and x - 1
        // is the offset from it.
        EXPECT_EQ(At(e.left + x - 1, e.top), 0xFF000000u | reds[x] << 16) << x;
        EXPECT_EQ(At(e.left + x - 1, e.bottom), 0xFF000000u | reds[x] << 16) << x;
    }
    // Vertical, blue to black over 4 rows: blue = 255 * (1 - y / 4).
    GR_D3D_Clear(kBlack, 1.0f, 0, 1);
    const int v = Background_AddEmpty();
    Made(v)->CreateGradient(2, 4, 0xFF0000, 0x000000, 1, false);
    Draw(v, 20, 20);
    e = Lit();
    ASSERT_EQ(e.Height(), 4);
    // Row 3 is 255 * (1 - 3 / 4) = 63.75, rounded to 64. No row reaches black, so all four count
    // towards the height.
    const uint32_t blues[] = {255, 191, 128, 64};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(At(e.right, e.top + y), 0xFF000000u | blues[y]) << y;
}

// A file's own alpha is kept whenever the background is not removed: by
// background_add and background_replace with remove back off, and by the
// alpha forms. With remove back on, the pixels are read opaque and the
// bottom-left pixel's colour (white) is cut out.
TEST_F(RuntimeBackgrounds, PngFileKeepsItsAlphaUnlessTheBackgroundIsRemoved) {
    // Bytes red, green, blue, alpha: a red pixel, a half-transparent blue one, then a white row.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(write_png_file("bg.png", rgba.data(), 2, 2));
    const int replaced = Background_AddEmpty();
    ASSERT_TRUE(Background_Replace(replaced, "bg.png", false, false, true));
    struct Case {
        const char* how;
        int index;
        uint32_t blue, white;
    };
    const int removed = Background_Add("bg.png", true, false, true);
    // The white pixel tells the alpha form from plain loading: both keep the blue pixel's 0x80,
    // but the alpha form also has the white row cut out. Only remove back makes the blue pixel
    // opaque.
    const Case cases[] = {
        {"background_add, remove back off", Background_Add("bg.png", false, false, true), 0x800000FFu, 0xFFFFFFFFu},
        {"background_replace, remove back off", replaced, 0x800000FFu, 0xFFFFFFFFu},
        {"background_add_alpha", Background_AddAlpha("bg.png", false), 0x800000FFu, 0x00FFFFFFu},
        {"background_add, remove back on", removed, 0xFF0000FFu, 0x00FFFFFFu},
    };
    for (const Case& c : cases) {
        ASSERT_GE(c.index, 0) << c.how;
        const CBitmap32* b = Made(c.index)->GetBitmap();
        ASSERT_NE(b, nullptr) << c.how;
        EXPECT_EQ(Made(c.index)->GetWidth(), 2) << c.how;
        EXPECT_EQ(Made(c.index)->GetHeight(), 2) << c.how;
        EXPECT_EQ(b->At(0, 0), 0xFFFF0000u) << c.how;
        EXPECT_EQ(b->At(1, 0), c.blue) << c.how;
        // Only the alpha of the white row is compared; its colour bits are left open, since they
        // do not show once the alpha is 0.
        EXPECT_EQ(b->At(0, 1) & 0xFF000000u, c.white & 0xFF000000u) << c.how;
    }
    // Drawn, the opaque pixels show as they are and the cut-out row not at all.
    Draw(removed, 10, 10);
    const Extent e = Lit();
    ASSERT_EQ(e.Width(), 2);
    ASSERT_EQ(e.Height(), 1);
    EXPECT_EQ(At(e.left, e.top), 0xFFFF0000u);
    EXPECT_EQ(At(e.right, e.top), 0xFF0000FFu);
}

TEST_F(RuntimeBackgrounds, JpegAndGifFilesAreDecodedByTheirBytes) {
    // The file names mislead on purpose: the JPEG is called photo.png and the GIF anim.bin, so an
    // extension cannot pick the right decoder. One grey component of 0x40 becomes 0xFF404040, and
    // colour map entry 1, (10, 20, 30), becomes 0xFF0A141E.
    const std::vector<uint8_t> jpeg = qbw::MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x40));
    qbw::GifShape g;
    g.globalMap = {{0, 0, 0}, {10, 20, 30}};
    g.raster = std::vector<uint8_t>(16, 1);
    const std::vector<uint8_t> gif = qbw::MakeGif(g);
    WriteFile(s_game + "photo.png", std::string(jpeg.begin(), jpeg.end()));
    WriteFile(s_game + "anim.bin", std::string(gif.begin(), gif.end()));
    const int a = Background_Add("photo.png", false, false, false), b = Background_Add("anim.bin", false, false, false);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Made(a)->GetWidth(), 8);
    EXPECT_EQ(Made(a)->GetBitmap()->At(7, 7), 0xFF404040u);
    EXPECT_EQ(Made(b)->GetWidth(), 4);
    EXPECT_EQ(Made(b)->GetBitmap()->At(3, 3), 0xFF0A141Eu);
}

TEST_F(RuntimeBackgrounds, DeletedBackgroundDrawsNothing) {
    const int b = Background_AddEmpty();
    Made(b)->CreateColour(4, 4, 0xFFFFFF, false);
    // The texture number is read before the delete, because the background can no longer be asked
    // for it afterwards.
    const int64_t texture = Made(b)->GetTexture();
    ASSERT_TRUE(Background_Delete(b));
    EXPECT_EQ(GR_Texture_Get(texture), nullptr) << "the texture goes with it";
    Draw(b, 10, 10);
    EXPECT_TRUE(Reported("Trying to draw non-existing background."));
    EXPECT_EQ(Lit().Width(), 0);
}

TEST_F(RuntimeBackgrounds, BadSizesAndFilesGiveNoImageAndNoCrash) {
    // A side of 0 or less stays in the record while the image is 1 pixel on that side.
    const struct {
        int w, h;
    } sizes[] = {{0, 3}, {-4, 3}, {3, 0}};
    for (const auto& s : sizes) {
        const int b = Background_AddEmpty();
        Made(b)->CreateColour(s.w, s.h, 0xFFFFFF, false);
        EXPECT_EQ(Made(b)->GetWidth(), s.w);
        EXPECT_EQ(Made(b)->GetBitmap()->GetWidth(), std::max(s.w, 1));
        EXPECT_EQ(Made(b)->GetBitmap()->GetHeight(), std::max(s.h, 1));
        // Stretching to 8 x 8 would turn even the single white pixel of the substitute image into
        // a visible block, so an empty extent shows that the draw was skipped.
        Call("draw_background_stretched", {Real(b), Real(10), Real(10), Real(8), Real(8)});
        EXPECT_EQ(Lit().Width(), 0) << s.w << " x " << s.h;
    }

    const int count = Background_Count();
    EXPECT_EQ(Background_Add("missing.png", false, false, false), -1);
    // Both files open with the leading bytes of their format and then hold plain text, so
    // recognising the format is not enough to load them.
    WriteFile(s_game + "bad.png", "\x89PNG not an image");
    WriteFile(s_game + "bad.gif", "GIF89a not an image");
    EXPECT_EQ(Background_Add("bad.png", false, false, false), -1);
    EXPECT_EQ(Background_Add("bad.gif", false, false, false), -1);
    EXPECT_EQ(Background_Count(), count) << "failed loads are taken back";

    // Replacing with bytes no decoder takes leaves the background without a texture.
    const int b = Background_AddEmpty();
    // The background first gets a real image, so the -1 below shows that the failed replace
    // dropped the old texture and not that there never was one.
    Made(b)->CreateColour(2, 2, 0xFFFFFF, false);
    EXPECT_FALSE(Background_Replace(b, "bad.png", false, false, false));
    EXPECT_EQ(Made(b)->GetTexture(), -1);
    Draw(b, 10, 10);
    EXPECT_EQ(Lit().Width(), 0);
}

TEST_F(RuntimeBackgrounds, ImageBeyondTheDeviceLimitBecomesRed) {
    const int limit = GR_D3D_GetMaxTextureSize();
    const std::vector<uint32_t> white(size_t(limit + 10) * 2, 0xFFFFFFFFu);
    const int b = Background_AddEmpty();
    // The call still returns true for an oversized image: the width is cut to the limit and the
    // pixels turn red. The source is all white, so the red cannot come from it.
    EXPECT_TRUE(Made(b)->CreateFromPixels(white.data(), limit + 10, 2, false, false, false, false));
    EXPECT_EQ(Made(b)->GetWidth(), limit);
    EXPECT_EQ(Made(b)->GetHeight(), 2);
    EXPECT_EQ(Made(b)->GetBitmap()->At(limit - 1, 1), 0xFFFF0000u);
}

TEST_F(RuntimeBackgrounds, PageImageReadBackIntoABitmapOfItsOwn) {
    const int source = Background_AddEmpty();
    Made(source)->CreateGradient(4, 1, 0x000000, 0x0000FF, 0, false);
    // A page entry over columns 2 and 3 of the source's texture.
    const int16_t id = int16_t(Made(source)->GetTexture());
    // The gradient's reds are 0, 64, 128 and 191, so columns 2 and 3 read back as 0x80 and 0xBF.
    // The entry is a local that the backgrounds only borrow.
    TPageEntry entry{2, 0, 2, 1, 0, 0, 2, 1, 2, 1, id};
    const int b = Background_AddEmpty();
    CBackground* copy = Made(b);
    copy->m_pageEntry = &entry;
    // Setting the page entry by hand does not fill in the size, so width and height are set to
    // match it.
    copy->m_width = 2, copy->m_height = 1;
    ASSERT_TRUE(copy->MakeBitmapFromTexture());
    EXPECT_EQ(copy->m_pageEntry, nullptr);
    EXPECT_GE(copy->GetTexture(), 0);
    EXPECT_EQ(copy->GetBitmap()->At(0, 0), 0xFF800000u);
    EXPECT_EQ(copy->GetBitmap()->At(1, 0), 0xFFBF0000u);
    EXPECT_FALSE(copy->MakeBitmapFromTexture()) << "it has a bitmap now";

    // A duplicate of a page background reads the page back and draws from its own texture.
    const int page = Background_AddEmpty();
    Made(page)->m_pageEntry = &entry;
    Made(page)->m_width = 2, Made(page)->m_height = 1;
    const int dup = Background_Duplicate(page);
    ASSERT_GE(dup, 0);
    EXPECT_EQ(Made(dup)->m_pageEntry, nullptr);
    ASSERT_NE(Made(dup)->GetBitmap(), nullptr);
    EXPECT_EQ(Made(dup)->GetBitmap()->At(1, 0), 0xFFBF0000u);
    // The borrowed entry ends with this test, before TearDown frees the backgrounds, so the
    // pointer is dropped. Doing it before the draw also shows that the duplicate no longer needs
    // the page.
    Made(page)->m_pageEntry = nullptr;
    Draw(dup, 10, 10);
    const Extent e = Lit();
    ASSERT_EQ(e.Width(), 2);
    EXPECT_EQ(At(e.right, e.top), 0xFFBF0000u);

    // Alpha from another background's brightness; none without a bitmap.
    const int grey = Background_AddEmpty();
    Made(grey)->CreateColour(2, 1, 0x303030, false);
    // Only the alpha byte changes: grey 0x30 has brightness 0x30, so 0xFF800000 becomes
    // 0x30800000.
    copy->SetAlphaFromBackground(*Made(grey));
    EXPECT_EQ(copy->GetBitmap()->At(0, 0), 0x30800000u);
    CBackground noBitmap;
    // A page entry alone does not count as a bitmap here, so the alpha set just before must
    // survive the call.
    noBitmap.m_pageEntry = &entry;
    copy->SetAlphaFromBackground(noBitmap);
    EXPECT_EQ(copy->GetBitmap()->At(0, 0), 0x30800000u);
    noBitmap.m_pageEntry = nullptr;
}

}  // namespace
}  // namespace qbtest
