// Sprites made at run time on the offscreen device, through the builtins:
// image files cut into strips, background removal, grabs of surfaces,
// merges, alpha from another sprite, saved frames and collisions by the
// new masks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "tools/image_files.h"
#include "graphics/png_fixture.h"
#include "platform/image/png_image.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/data_file/data_file.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/device.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/viewport.h"
#include "runner/library/load_save.h"
#include "runner/room/room_services.h"
#include "runner/sprite/sprite_draw.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {
using qbw::GifShape;
using qbw::MakeGif;
using qbw::MakeJpeg;
namespace {

constexpr uint32_t kMagenta = 0xFFFF00FFu, kWhite = 0xFFFFFFFFu;

class RuntimeSprites : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        StartWithDrawingBuiltins();
        GR_Surface_RegisterBuiltins();
        Resource_RegisterFunctions();
        GR_State_SetTexFilter(false);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        s_game = m_dir.path() + "/game/";
        s_save = m_dir.path() + "/save/";
        std::filesystem::create_directories(s_game);
        m_folders = LoadSave_FolderHooks();
        LoadSave_FolderHooks() = {Game, Save, Game};
        m_cwd = std::filesystem::current_path();
        std::filesystem::current_path(s_game);
        Sprite_Reset();
    }
    void TearDown() override {
        Sprite_FreeAll();
        Runner_FreeGameData();
        std::filesystem::current_path(m_cwd);
        LoadSave_FolderHooks() = m_folders;
        StopDrawingBuiltins();
        GraphicsTest::TearDown();
    }
    static const std::string& Game() { return s_game; }
    static const std::string& Save() { return s_save; }
    static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFile(s_game + name, std::string(bytes.begin(), bytes.end()));
    }
    double Num(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    // sprite_add in the current layout.
    int Add(const char* file, int frames, bool removeBack, bool smooth, int xo = 0, int yo = 0) {
        return int(Num("sprite_add", {Text(file), Real(frames), Real(removeBack), Real(smooth), Real(xo), Real(yo)}));
    }
    static uint32_t Pixel(int sprite, int frame, int x, int y) { return Sprite_Data(sprite)->m_bitmaps[size_t(frame)]->At(x, y); }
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

    TempDir m_dir;
    LoadSaveFolderHooks m_folders;
    std::filesystem::path m_cwd;
    std::vector<uint8_t> m_bytes;  // the data file, alive while loaded
    static inline std::string s_game, s_save;
};

TEST_F(RuntimeSprites, StripsAreCutIntoFramesOfWholeColumns) {
    Put("strip.png", MakeRgbaPng(100, 2, [](int x, int) { return 0xFF000000u | uint32_t(x); }));
    // 100 columns in 3 frames: 33 each, the last column dropped.
    const int s = Add("strip.png", 3, false, false, 4, 5);
    ASSERT_GE(s, 0);
    const CSprite* sp = Sprite_Data(s);
    EXPECT_EQ(sp->m_frameCount, 3);
    EXPECT_EQ(sp->m_width, 33);
    EXPECT_EQ(sp->m_height, 2);
    EXPECT_EQ(sp->m_xOrigin, 4);
    EXPECT_EQ(Pixel(s, 1, 0, 0), 0xFF000021u);  // column 33
    EXPECT_EQ(Pixel(s, 2, 32, 1), 0xFF000062u);  // column 98
    for (int frames : {0, -2}) {
        const int one = Add("strip.png", frames, false, false);
        EXPECT_EQ(Sprite_Data(one)->m_frameCount, 1) << frames;
        EXPECT_EQ(Sprite_Data(one)->m_width, 100) << frames;
    }
    // More frames than columns: refused, no sprite added.
    const int count = Sprite_Count();
    EXPECT_EQ(Add("strip.png", 101, false, false), -1);
    EXPECT_EQ(Sprite_Count(), count);
    EXPECT_EQ(Add("missing.png", 1, false, false), -1);
}

// Loading an image into a slot clears the record; the table sets its index
// and name again and the name is found in the map, by every loader.
TEST_F(RuntimeSprites, ALoadedSpriteKeepsItsIndexAndName) {
    Put("dot.png", MakeRgbaPng(2, 1, [](int, int) { return 0xFF112233u; }));
    const int first = Add("dot.png", 1, false, false);
    const int second = Add("dot.png", 1, false, false);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    SpriteLoadSettings settings;
    auto check = [](const char* how, int index) {
        ASSERT_GE(index, 0) << how;
        const CSprite* sp = Sprite_Data(index);
        EXPECT_EQ(sp->m_frameCount, 1) << how;
        EXPECT_EQ(sp->m_index, index) << how;
        ASSERT_NE(sp->m_name, nullptr) << how;
        EXPECT_STREQ(sp->m_name, Sprite_Name(index)) << how;
        EXPECT_EQ(Sprite_Find(sp->m_name), index) << how;
    };
    check("sprite_add", first);
    EXPECT_EQ(Num("sprite_replace", {Real(second), Text("dot.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), 1);
    check("sprite_replace", second);
    check("the alpha form of add", Sprite_AddAlpha("dot.png", settings));
    EXPECT_TRUE(Sprite_ReplaceFromFile(first, "dot.png", settings));
    check("the alpha form of replace", first);
}

// A deleted sprite keeps its slot; the next one goes at the end. The older
// sprite_add layout (8 arguments) takes the four flags as given.
TEST_F(RuntimeSprites, DeletedSlotsStayTakenAndTheLayoutFollowsTheArgumentCount) {
    Put("dot.png", MakeRgbaPng(2, 1, [](int, int) { return 0xFF112233u; }));
    const int a = Add("dot.png", 1, false, false);
    ASSERT_GE(a, 0);
    EXPECT_EQ(Num("sprite_delete", {Real(a)}), 1);
    EXPECT_EQ(Num("sprite_delete", {Real(a)}), -1);
    EXPECT_EQ(Num("sprite_delete", {Real(a + 50)}), -1);
    EXPECT_EQ(Num("sprite_exists", {Real(a)}), 0);
    const RValue name = Call("sprite_get_name", {Real(a)});
    EXPECT_STREQ(RValue_GetStringText(&name), "<undefined>");
    EXPECT_EQ(Num("sprite_get_width", {Real(a)}), -1);

    const int current = Add("dot.png", 1, true, false, 1, 2);
    const int older = int(Num("sprite_add", {Text("dot.png"), Real(1), Real(1), Real(0), Real(1), Real(0), Real(3), Real(4)}));
    EXPECT_EQ(current, a + 1);
    EXPECT_EQ(older, a + 2);
    struct Case {
        int sprite;
        double precise, transparent, smooth, preload, xo, yo;
    };
    // Current: precise 0, transparent = remove back; older: as given. A sprite
    // loaded from a file is always preloaded, whatever the flag.
    const Case cases[] = {{current, 0, 1, 0, 1, 1, 2}, {older, 1, 0, 1, 1, 3, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(Num("sprite_get_precise", {Real(c.sprite)}), c.precise) << c.sprite;
        EXPECT_EQ(Num("sprite_get_transparent", {Real(c.sprite)}), c.transparent) << c.sprite;
        EXPECT_EQ(Num("sprite_get_smooth", {Real(c.sprite)}), c.smooth) << c.sprite;
        EXPECT_EQ(Num("sprite_get_preload", {Real(c.sprite)}), c.preload) << c.sprite;
        EXPECT_EQ(Num("sprite_get_xoffset", {Real(c.sprite)}), c.xo) << c.sprite;
        EXPECT_EQ(Num("sprite_get_yoffset", {Real(c.sprite)}), c.yo) << c.sprite;
    }

    // A rectangle that cannot be grabbed still makes the new, empty sprite.
    const int empty = int(Num("sprite_create_from_screen", {Real(0), Real(0), Real(0), Real(5), Real(0), Real(0), Real(0), Real(0)}));
    EXPECT_EQ(empty, a + 3);
    EXPECT_EQ(Num("sprite_exists", {Real(empty)}), 1);
    EXPECT_EQ(Num("sprite_get_number", {Real(empty)}), 0);
    EXPECT_EQ(error, "");
}

TEST_F(RuntimeSprites, FormatsAreFoundFromTheBytes) {
    // A PNG named as a JPEG, a JPEG and a GIF: each by its own bytes.
    Put("png.jpg", MakeRgbaPng(2, 1, [](int, int) { return 0x80102030u; }));
    std::vector<uint8_t> gray(64, 0x40);
    Put("photo.bin", MakeJpeg(8, 8, 1, gray));
    GifShape g;
    g.globalMap = {{0, 0, 0}, {10, 20, 30}};
    g.raster = std::vector<uint8_t>(16, 1);
    Put("anim.gif", MakeGif(g));
    const int a = Add("png.jpg", 1, false, false), b = Add("photo.bin", 1, false, false), c = Add("anim.gif", 1, false, false);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    // Without removal the file's own alpha stays, and the sprite is not transparent.
    EXPECT_EQ(Pixel(a, 0, 1, 0), 0x80102030u);
    EXPECT_FALSE(Sprite_Data(a)->m_transparent);
    EXPECT_EQ(Pixel(b, 0, 7, 7), 0xFF404040u);
    EXPECT_EQ(Pixel(c, 0, 3, 3), 0xFF0A141Eu);
    Put("junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(Add("junk.png", 1, false, false), -1);
}

TEST_F(RuntimeSprites, RemovedBackgroundWithSmoothingAndItsMasks) {
    // 5 x 5 magenta with a 3 x 3 white square; the bottom-left pixel gives the key.
    Put("square.png", MakeRgbaPng(5, 5, [](int x, int y) { return x >= 1 && x <= 3 && y >= 1 && y <= 3 ? kWhite : kMagenta; }));
    const int s = Add("square.png", 1, true, true);
    ASSERT_GE(s, 0);
    const CSprite* sp = Sprite_Data(s);
    EXPECT_TRUE(sp->m_transparent);
    EXPECT_EQ(Pixel(s, 0, 2, 1) >> 24, 159u);  // three transparent neighbours
    EXPECT_EQ(Pixel(s, 0, 1, 1) >> 24, 95u);   // five
    EXPECT_EQ(Pixel(s, 0, 2, 2) >> 24, 255u);
    EXPECT_EQ(Pixel(s, 0, 0, 0) >> 24, 0u);
    // The box is the visible pixels; sprite_add asks no precise masks.
    EXPECT_EQ(sp->m_bbox.left, 1);
    EXPECT_EQ(sp->m_bbox.bottom, 3);
    EXPECT_FALSE(sp->m_masksReady);
    // The older layout with precise set: masks from alpha, and the sprite collides by them.
    const int p = int(Num("sprite_add", {Text("square.png"), Real(1), Real(1), Real(1), Real(0), Real(1), Real(0), Real(0)}));
    CSprite* precise = Sprite_Data(p);
    ASSERT_TRUE(precise->m_masksReady);
    const RectI box = {10, 10, 14, 14};
    EXPECT_TRUE(precise->CollisionPoint(0, box, 10, 10, 1, 1, 0, 12, 12));
    EXPECT_FALSE(precise->CollisionPoint(0, box, 10, 10, 1, 1, 0, 10, 10));
    EXPECT_FALSE(precise->CollisionPoint(0, box, 10, 10, 1, 1, 0, 14, 12));
}

TEST_F(RuntimeSprites, SpritesFromSurfacesDrawAndGrowByFrames) {
    const int surface = int(Num("surface_create", {Real(8), Real(8)}));
    ASSERT_EQ(Num("surface_set_target", {Real(surface)}), 1);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red
    ASSERT_EQ(Num("surface_reset_target"), 1);
    const int s = int(Num("sprite_create_from_surface",
                          {Real(surface), Real(0), Real(0), Real(4), Real(2), Real(0), Real(0), Real(1), Real(1)}));
    ASSERT_GE(s, 0);
    CSprite* sp = Sprite_Data(s);
    EXPECT_EQ(sp->m_frameCount, 1);
    EXPECT_EQ(sp->m_width, 4);
    EXPECT_EQ(sp->m_height, 2);
    EXPECT_TRUE(sp->m_precise);
    EXPECT_FALSE(sp->m_preload);
    EXPECT_EQ(Pixel(s, 0, 3, 1), 0xFFFF0000u);
    // Its frame draws through its own texture.
    sp->DrawSimple(0, 21, 11);
    GraphicsFlush();
    uint32_t c = 0;
    g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 20, 10, 1, 1, &c);
    EXPECT_EQ(c, 0xFFFF0000u);
    g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), 24, 10, 1, 1, &c);
    EXPECT_EQ(c, 0xFF000000u);

    // A grab of 8 x 8 added to the 4 x 2 sprite is stored at 4 x 2.
    Call("sprite_add_from_surface", {Real(s), Real(surface), Real(0), Real(0), Real(8), Real(8), Real(0), Real(0)});
    EXPECT_EQ(sp->m_frameCount, 2);
    EXPECT_EQ(sp->m_bitmaps[1]->GetWidth(), 4);
    EXPECT_EQ(sp->m_bitmaps[1]->GetHeight(), 2);
    // From the screen, within the view rectangle: the back buffer's pixels, opaque without removal.
    Call("draw_rectangle_colour", {Real(30), Real(20), Real(31), Real(20), Real(0xFF0000), Real(0xFF0000), Real(0xFF0000),
                                   Real(0xFF0000), Real(0)});
    g_View.viewLeft = 0, g_View.viewTop = 0, g_View.viewRight = 64, g_View.viewBottom = 48;
    const int screen = int(Num("sprite_create_from_screen", {Real(30), Real(20), Real(3), Real(2), Real(0), Real(0), Real(0), Real(0)}));
    EXPECT_EQ(Sprite_Data(screen)->m_width, 3);
    EXPECT_EQ(Pixel(screen, 0, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(screen, 0, 2, 0), 0xFF000000u);
    // No such surface: a new, empty sprite all the same.
    const int empty = int(Num("sprite_create_from_surface",
                              {Real(99), Real(0), Real(0), Real(4), Real(2), Real(0), Real(0), Real(0), Real(0)}));
    EXPECT_EQ(empty, screen + 1);
    EXPECT_EQ(Sprite_Data(empty)->m_frameCount, 0);
}

// A grab of the screen is as large as asked, cut only to the view: where the
// screen (here a 100 x 100 surface as the target) ends, the rows read fill
// its left part. Asked past the view, it is cut to the view's size.
TEST_F(RuntimeSprites, AScreenGrabKeepsTheSizeAskedWithinTheView) {
    const int surface = int(Num("surface_create", {Real(100), Real(100)}));
    ASSERT_EQ(Num("surface_set_target", {Real(surface)}), 1);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red
    struct Row {
        int x, w;        // the grab's x and width, at y 0 with height 100
        int width;       // the sprite's width
        int redColumns;  // its columns read from the surface
    };
    const Row rows[] = {{50, 100, 100, 50}, {0, 100, 100, 100}, {90, 1000, 100, 10}, {99, 1, 1, 1}};
    std::vector<int> made;
    for (const Row& r : rows) {
        made.push_back(int(Num("sprite_create_from_screen",
                               {Real(r.x), Real(0), Real(r.w), Real(100), Real(0), Real(0), Real(0), Real(0)})));
    }
    ASSERT_EQ(Num("surface_reset_target"), 1);
    for (size_t k = 0; k < made.size(); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(k);
        const CSprite* sp = Sprite_Data(made[k]);
        ASSERT_EQ(sp->m_frameCount, 1);
        EXPECT_EQ(sp->m_width, r.width);
        EXPECT_EQ(sp->m_height, 100);
        EXPECT_EQ(Pixel(made[k], 0, 0, 99), 0xFFFF0000u);
        EXPECT_EQ(Pixel(made[k], 0, r.redColumns - 1, 0), 0xFFFF0000u);
        if (r.redColumns < r.width) {
            EXPECT_NE(Pixel(made[k], 0, r.redColumns, 0), 0xFFFF0000u);
        }
    }
}

// A sprite made at run time draws through its own page entries on every
// drawing builtin, draw_sprite_pos among them.
TEST_F(RuntimeSprites, EveryDrawingBuiltinDrawsAFrameOfItsOwnTexture) {
    GR_Sprite_RegisterBuiltins();
    const int surface = int(Num("surface_create", {Real(8), Real(8)}));
    ASSERT_EQ(Num("surface_set_target", {Real(surface)}), 1);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red
    ASSERT_EQ(Num("surface_reset_target"), 1);
    const int s = int(Num("sprite_create_from_surface",
                          {Real(surface), Real(0), Real(0), Real(4), Real(2), Real(0), Real(0), Real(0), Real(0)}));
    ASSERT_GE(s, 0);
    g_View.cullLeft = 0, g_View.cullTop = 0, g_View.cullRight = 64, g_View.cullBottom = 48;
    g_View.cullStale = false;
    const RValue sp = Real(s), z = Real(0), one = Real(1), white = Real(0xFFFFFF);
    struct Case {
        const char* builtin;
        std::vector<RValue> args;  // each draws a red 4 x 2 at (x, 30)
        int x;
    };
    const Case cases[] = {
        {"draw_sprite", {sp, z, Real(2), Real(30)}, 2},
        {"draw_sprite_ext", {sp, z, Real(10), Real(30), one, one, z, white, one}, 10},
        {"draw_sprite_pos", {sp, z, Real(18), Real(30), Real(22), Real(30), Real(22), Real(32), Real(18), Real(32), one}, 18},
        {"draw_sprite_part", {sp, z, z, z, Real(4), Real(2), Real(26), Real(30)}, 26},
        {"draw_sprite_part_ext", {sp, z, z, z, Real(4), Real(2), Real(34), Real(30), one, one, white, one}, 34},
        {"draw_sprite_general",
         {sp, z, z, z, Real(4), Real(2), Real(42), Real(30), one, one, z, white, white, white, white, one}, 42},
        {"draw_sprite_stretched", {sp, z, Real(50), Real(30), Real(4), Real(2)}, 50},
        {"draw_sprite_stretched_ext", {sp, z, Real(58), Real(30), Real(4), Real(2), white, one}, 58},
    };
    for (const Case& c : cases) Call(c.builtin, c.args);
    GraphicsFlush();
    for (const Case& c : cases) {
        uint32_t in = 0, out = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), c.x + 1, 31, 1, 1, &in);
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), c.x + 5, 31, 1, 1, &out);
        EXPECT_EQ(in, 0xFFFF0000u) << c.builtin;
        EXPECT_EQ(out, 0xFF000000u) << c.builtin;
    }
}

// Sprites of w x h frames of one colour each, made from a strip.
int Strip(int w, int h, const std::vector<uint32_t>& colours) {
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (uint32_t c : colours) px.insert(px.end(), size_t(w), c);
    const int s = Sprite_AddEmpty();
    SpriteLoadSettings set;
    set.images = int(colours.size());
    set.keepAlpha = true;
    EXPECT_TRUE(Sprite_Data(s)->LoadFromBitmap(px.data(), w * int(colours.size()), h, set));
    return s;
}

TEST_F(RuntimeSprites, MergeAndAlphaFromSprite) {
    const int big = Strip(8, 8, {0xFF111111u}), small = Strip(4, 4, {0xFF222222u, 0xFF333333u});
    Call("sprite_merge", {Real(big), Real(small)});
    EXPECT_EQ(error, "");
    const CSprite* b = Sprite_Data(big);
    EXPECT_EQ(b->m_frameCount, 3);
    EXPECT_EQ(b->m_bitmaps[2]->GetWidth(), 8);  // stretched to the destination
    EXPECT_EQ(Pixel(big, 2, 7, 7), 0xFF333333u);
    Call("sprite_merge", {Real(big), Real(99)});
    EXPECT_TRUE(Reported("Cannot merge to or from non-existing sprite"));

    // A data-file sprite has no bitmaps to merge into.
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    g.pageEntries.push_back({.srcW = 2, .srcH = 2, .tgtW = 2, .tgtH = 2, .width = 2, .height = 2});
    g.sprites.push_back({.name = "spr", .width = 2, .height = 2, .frames = {0}});
    m_bytes = qbw::WriteGameData(g);
    DataFileError fail;
    ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &fail)) << fail.Message();
    const int a = Strip(2, 1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u});
    const int src = Strip(2, 1, {0xFF303030u, 0xFF0A0A0Au, 0xFF141414u});
    Call("sprite_merge", {Real(0), Real(a)});
    EXPECT_TRUE(Reported("sprite_merge() requires the destination sprite to have been duplicated"));
    Call("sprite_set_alpha_from_sprite", {Real(a), Real(0)});
    EXPECT_TRUE(Reported("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"));
    // Five frames from three: frame 3 takes source frame 0 (brightness 0x30), frame 4 source frame 1.
    Call("sprite_set_alpha_from_sprite", {Real(a), Real(src)});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Pixel(a, 0, 0, 0), 0x30000000u);
    EXPECT_EQ(Pixel(a, 3, 1, 0), 0x30000000u);
    EXPECT_EQ(Pixel(a, 4, 0, 0), 0x0A000000u);
}

TEST_F(RuntimeSprites, FramesAndStripsAreSavedAsPng) {
    const int s = Strip(2, 1, {0x80FF0000u, 0xFF00FF00u});
    Call("sprite_save", {Real(s), Real(1), Text("frame.png")});
    Call("sprite_save_strip", {Real(s), Text("strips/all.png")});
    const Png frame = ReadPng("frame.png"), strip = ReadPng("strips/all.png");
    EXPECT_EQ(frame.width, 2);
    EXPECT_EQ(frame.pixels, (std::vector<uint32_t>{0xFF00FF00u, 0xFF00FF00u}));
    EXPECT_EQ(strip.width, 4);
    EXPECT_EQ(strip.pixels, (std::vector<uint32_t>{0x80FF0000u, 0x80FF0000u, 0xFF00FF00u, 0xFF00FF00u}));
    // A frame outside the sprite: the console line, no file.
    Call("sprite_save", {Real(s), Real(2), Text("none.png")});
    EXPECT_FALSE(FileExists(s_save + "none.png"));
    EXPECT_EQ(Num("sprite_delete", {Real(s)}), 1);
    EXPECT_EQ(Num("sprite_delete", {Real(s)}), -1);
}

std::vector<std::string>* g_console = nullptr;

// A strip is one 32-bit bitmap, at most 16384 pixels a side: three frames
// 6000 wide are refused with a console line and no file; two are written.
TEST_F(RuntimeSprites, AStripWiderThanABitmapSideIsRefusedAloud) {
    const int surface = int(Num("surface_create", {Real(6000), Real(1)}));
    ASSERT_EQ(Num("surface_set_target", {Real(surface)}), 1);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red
    ASSERT_EQ(Num("surface_reset_target"), 1);
    const std::vector<RValue> grab = {Real(surface), Real(0), Real(0), Real(6000), Real(1), Real(0), Real(0), Real(0), Real(0)};
    const int s = int(Num("sprite_create_from_surface", grab));
    std::vector<RValue> add = {Real(s), Real(surface), Real(0), Real(0), Real(6000), Real(1), Real(0), Real(0)};
    Call("sprite_add_from_surface", add);
    ASSERT_EQ(Sprite_Data(s)->m_frameCount, 2);
    std::vector<std::string> lines;
    g_console = &lines;
    void (*was)(const char*) = g_ConsoleCaptureHook;
    g_ConsoleCaptureHook = [](const char* text) { g_console->emplace_back(text); };
    Call("sprite_save_strip", {Real(s), Text("two.png")});
    Call("sprite_add_from_surface", add);
    ASSERT_EQ(Sprite_Data(s)->m_frameCount, 3);
    Call("sprite_save_strip", {Real(s), Text("three.png")});
    g_ConsoleCaptureHook = was;
    g_console = nullptr;
    const Png two = ReadPng("two.png");
    EXPECT_EQ(two.width, 12000);
    EXPECT_EQ(two.pixels[11999], 0xFFFF0000u);
    EXPECT_FALSE(FileExists(s_save + "three.png"));
    EXPECT_EQ(lines, (std::vector<std::string>{"sprite_save_strip() failed - strip larger than 16384 pixels\n"}));
}

}  // namespace
}  // namespace qbtest

namespace qbtest {
namespace {

// A data-file sprite whose second frame is trimmed: its page area lands at (2, 1) of a 12 x 10 frame.
class DataFileFrames : public RuntimeSprites {
protected:
    void SetUp() override {
        RuntimeSprites::SetUp();
        m_png = MakeRgbaPng(16, 8, [](int x, int) { return x < 8 ? 0xFFFF0000u : 0xFF00FF00u; });
        const int page = GR_Texture_LoadPage(m_png.data(), uint32_t(m_png.size()), 0, 0);
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.pageEntries.push_back({.srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 12, .height = 10});
        g.pageEntries.push_back({.srcX = 8, .srcW = 8, .srcH = 8, .tgtX = 2, .tgtY = 1, .tgtW = 8, .tgtH = 8, .width = 12, .height = 10});
        g.sprites.push_back({.name = "spr", .width = 12, .height = 10, .frames = {0, 1}});
        m_bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(m_bytes.data(), m_bytes.size(), &error)) << error.Message();
        for (int i = 0; i < 2; ++i) Sprite_Data(0)->PageEntry(i)->texture = int16_t(page);
    }
    std::vector<uint8_t> m_png;
};

TEST_F(DataFileFrames, DuplicatesReadTheirFramesBackAroundTheTrim) {
    const int copy = Sprite_Duplicate(0);
    ASSERT_GE(copy, 0);
    const CSprite* c = Sprite_Data(copy);
    EXPECT_FALSE(c->IsDataFileSprite());
    ASSERT_EQ(c->m_bitmaps.size(), 2u);
    EXPECT_EQ(Pixel(copy, 0, 7, 7), 0xFFFF0000u);
    EXPECT_EQ(Pixel(copy, 0, 8, 7), 0u);
    EXPECT_EQ(Pixel(copy, 1, 2, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(copy, 1, 9, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(copy, 1, 1, 1), 0u);
    EXPECT_EQ(Pixel(copy, 1, 10, 9), 0u);
    // Its frames draw through textures of its own.
    EXPECT_NE(c->PageEntry(1)->texture, Sprite_Data(0)->PageEntry(1)->texture);
    // The data-file sprite itself: saving it finds no bitmaps.
    Call("sprite_save_strip", {Real(0), Text("strip.png")});
    EXPECT_FALSE(FileExists(s_save + "strip.png"));
}

TEST_F(DataFileFrames, AFrameAddedToADataFileSpriteKeepsItsEarlierFrames) {
    const int surface = int(Num("surface_create", {Real(12), Real(10)}));
    ASSERT_EQ(Num("surface_set_target", {Real(surface)}), 1);
    GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 1);  // blue
    ASSERT_EQ(Num("surface_reset_target"), 1);
    Call("sprite_add_from_surface", {Real(0), Real(surface), Real(0), Real(0), Real(12), Real(10), Real(0), Real(0)});
    const CSprite* s = Sprite_Data(0);
    EXPECT_EQ(s->m_frameCount, 3);
    EXPECT_FALSE(s->IsDataFileSprite());
    EXPECT_EQ(Pixel(0, 1, 2, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(0, 2, 11, 9), 0xFF0000FFu);
}

}  // namespace
}  // namespace qbtest
