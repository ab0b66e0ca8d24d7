// Read-back on the offscreen device: the screen (slot 0's surface or the back
// buffer), single pixels, screenshots into the save area, pixel writes into
// surfaces and grabs into bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "platform/image/png_image.h"
#include "runner/core/error_report.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/device.h"
#include "runner/graphics/read_back.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/buffer.h"
#include "runner/library/load_save.h"
#include "runner/room/room_commands.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

class ReadBackTest : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        StartWithDrawingBuiltins();
        GR_Surface_RegisterBuiltins();
        GR_ReadBack_RegisterBuiltins();
        GR_State_SetTexFilter(false);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        m_folders = LoadSave_FolderHooks();
        s_save = m_dir.path() + "/";
        LoadSave_FolderHooks().saveArea = []() -> const std::string& { return s_save; };
    }
    void TearDown() override {
        LoadSave_FolderHooks() = m_folders;
        StopDrawingBuiltins();
        GraphicsTest::TearDown();
    }
    double Num(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    // A rectangle in a script colour 0xBBGGRR, opaque.
    void Rect(int x1, int y1, int x2, int y2, uint32_t colour) {
        Call("draw_rectangle_colour", {Real(x1), Real(y1), Real(x2), Real(y2), Real(colour), Real(colour), Real(colour),
                                       Real(colour), Real(0)});
    }
    struct Png {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    static Png ReadPng(const std::string& name) {
        const std::string bytes = ReadFile(s_save + name);
        Png p;
        EXPECT_TRUE(Png_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &p.width, &p.height, &p.pixels))
            << name;
        return p;
    }
    TextureRecord* Record(int surface) { return GR_Texture_Get(GR_Surface_GetTexture(surface)); }

    TempDir m_dir;
    LoadSaveFolderHooks m_folders;
    static inline std::string s_save;
};

TEST_F(ReadBackTest, GetPixelOfPureRed) {
    Rect(3, 2, 3, 2, 0x0000FF);
    EXPECT_EQ(Num("draw_getpixel", {Real(3), Real(2)}), 255);
    EXPECT_EQ(Num("draw_getpixel_ext", {Real(3), Real(2)}), 4278190335.0);
    EXPECT_EQ(Num("draw_getpixel", {Real(4), Real(2)}), 0);
    // Outside the back buffer nothing is read.
    EXPECT_EQ(Num("draw_getpixel_ext", {Real(64), Real(0)}), 0);
    // With a surface as the target, the screen is that surface.
    const int id = int(Num("surface_create", {Real(8), Real(8)}));
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 1);  // blue
    EXPECT_EQ(Num("draw_getpixel", {Real(3), Real(2)}), double(0xFF0000));
}

TEST_F(ReadBackTest, ScreenSaveIsOpaqueAndClipsAtTheLeft) {
    Rect(0, 0, 0, 47, 0x0000FF);  // column 0 red, the rest black
    Call("screen_save", {Text("shots/all.png")});
    const Png all = ReadPng("shots/all.png");
    EXPECT_EQ(all.width, 64);
    EXPECT_EQ(all.height, 48);
    EXPECT_EQ(all.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(all.pixels[1], 0xFF000000u);
    // x = -10 and width 50 save 40 columns from x = 0.
    Call("screen_save_part", {Text("part.png"), Real(-10), Real(1), Real(50), Real(3)});
    const Png part = ReadPng("part.png");
    EXPECT_EQ(part.width, 40);
    EXPECT_EQ(part.height, 3);
    EXPECT_EQ(part.pixels[0], 0xFFFF0000u);
    // Nothing left of the rectangle: no file.
    Call("screen_save_part", {Text("none.png"), Real(-10), Real(0), Real(10), Real(3)});
    EXPECT_FALSE(FileExists(s_save + "none.png"));

    // The screen's transparent pixels are saved opaque; the same surface saved as a surface keeps its alpha.
    const int id = int(Num("surface_create", {Real(6), Real(5)}));
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    GR_D3D_Clear(0x400000FFu, 1.0f, 0, 1);  // red at alpha 0x40
    Call("screen_save", {Text("target.png")});
    ASSERT_EQ(Num("surface_reset_target"), 1);
    Call("surface_save", {Real(id), Text("surface.png")});
    const Png target = ReadPng("target.png"), surface = ReadPng("surface.png");
    EXPECT_EQ(target.width, 6);  // cut to the surface that is the screen
    EXPECT_EQ(target.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(surface.pixels[0], 0x40FF0000u);
}

TEST_F(ReadBackTest, TheScreenSaveCommandWritesTheWholeBackBuffer) {
    Rect(0, 0, 0, 47, 0x0000FF);  // column 0 red, the rest black
    Command_ScreenSave("cmd/all.png");
    const Png all = ReadPng("cmd/all.png");
    EXPECT_EQ(all.width, 64);
    EXPECT_EQ(all.height, 48);
    EXPECT_EQ(all.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(all.pixels[1], 0xFF000000u);
    EXPECT_EQ(all.pixels[size_t(47) * 64], 0xFFFF0000u);

    ErrorReport_SetLastError("");
    Command_ScreenSave("");
    const RefCountedString* e = ErrorReport_LastError();
    EXPECT_NE(std::string(e && e->m_thing ? e->m_thing : "").find("Trying to save screen to empty image file name."),
              std::string::npos);
}

TEST_F(ReadBackTest, WritesReadsAndGrabsOfSurfaces) {
    const int id = int(Num("surface_create", {Real(128), Real(128)}));
    TextureRecord* r = Record(id);
    ASSERT_NE(r, nullptr);
    std::vector<uint32_t> block(6);
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0x80000000u | uint32_t(i + 1);
    // A 3 x 2 block at (126, 10): only its first 2 columns fit.
    GR_D3D_WriteSurfacePixels(block.data(), r, 126, 10, 3, 2);
    int w = 3, h = 2;
    std::vector<uint32_t> back;
    ASSERT_TRUE(GR_D3D_ReadSurfacePixels(r, 125, 10, &w, &h, &back));
    EXPECT_EQ(back, (std::vector<uint32_t>{0, 0x80000001u, 0x80000002u, 0, 0x80000004u, 0x80000005u}));
    // A 10 x 10 read at (123, 123): 10 x 10 whose last 5 columns and rows are 0.
    GR_D3D_WriteSurfacePixels(std::vector<uint32_t>(25, 0xFF00FF00u).data(), r, 123, 123, 5, 5);
    w = 10, h = 10;
    ASSERT_TRUE(GR_D3D_ReadSurfacePixels(r, 123, 123, &w, &h, &back));
    ASSERT_EQ(back.size(), 100u);
    EXPECT_EQ(back[0], 0xFF00FF00u);
    EXPECT_EQ(back[size_t(4) * 10 + 4], 0xFF00FF00u);
    EXPECT_EQ(back[5], 0u);
    EXPECT_EQ(back[size_t(5) * 10], 0u);
    // A request far larger than the surface is held to the surface's size.
    w = 1 << 20, h = 1 << 20;
    ASSERT_TRUE(GR_D3D_ReadSurfacePixels(r, 0, 0, &w, &h, &back));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    EXPECT_EQ(back.size(), size_t(128 * 128));

    // A grab keeps the device byte order: blue, green, red, alpha.
    const std::unique_ptr<TBitmap> b(GR_Surface_GrabBitmap(id, 126, 10, 2, 1));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetPixelFormat(), kBitmap32);
    EXPECT_EQ(b->GetWidth(), 2);
    const uint8_t* p = b->GetScanLine(0, nullptr, nullptr);
    EXPECT_EQ((std::vector<uint8_t>(p, p + 8)), (std::vector<uint8_t>{1, 0, 0, 0x80, 2, 0, 0, 0x80}));
    EXPECT_EQ(GR_Surface_GrabBitmap(id + 7, 0, 0, 1, 1), nullptr);
}

TEST_F(ReadBackTest, BuffersTakeAndGiveASurfacesPixelsRowByRow) {
    const int id = int(Num("surface_create", {Real(2), Real(2)}));
    const std::vector<uint32_t> px = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    GR_D3D_WriteSurfacePixels(px.data(), Record(id), 0, 0, 2, 2);
    // Rows of 8 bytes from offset 3, with 2 bytes between them: 3 + 8 + 2 + 8 = 21 bytes needed.
    Buffer_Standard b(21, BUFFER_FIXED, 1);
    b.GetSurface(id, 0, 3, 2);
    auto word = [&b](int at) {
        uint32_t v;
        std::memcpy(&v, b.m_pData + at, 4);
        return v;
    };
    EXPECT_EQ(word(3), px[0]);
    EXPECT_EQ(word(7), px[1]);
    EXPECT_EQ(word(13), px[2]);
    EXPECT_EQ(word(17), px[3]);
    EXPECT_EQ(b.m_pData[11], 0);  // the gap is left alone
    // Back the other way, changed.
    const uint32_t changed = 0x80402010u;
    std::memcpy(b.m_pData + 17, &changed, 4);
    b.SetSurface(id, 3, 2);
    int w = 2, h = 2;
    std::vector<uint32_t> back;
    ASSERT_TRUE(GR_D3D_ReadSurfacePixels(Record(id), 0, 0, &w, &h, &back));
    EXPECT_EQ(back, (std::vector<uint32_t>{px[0], px[1], px[2], changed}));
    // A row past the end, or a gap that walks back before the start: nothing moves.
    std::memset(b.m_pData, 0xAB, 21);
    b.GetSurface(id, 0, 4, 2);
    b.GetSurface(id, 0, 3, -20);
    b.GetSurface(id + 1, 0, 0, 0);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(b.m_pData[i], 0xAB) << i;
}

}  // namespace
}  // namespace qbtest
