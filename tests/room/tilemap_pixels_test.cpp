// Tilemaps and single tiles drawn by their builtins on the offscreen device
// and read back: each cell lands where its column and row put it, turned as
// its word says unless a mask hides the turn.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "room/layer_call.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/sprite/background_table.h"

namespace qbtest {
namespace {

using layertest::Number;
using layertest::Real;

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr uint32_t kMirror = 0x10000000;

// A tile set of four 8 x 8 tiles in one row of a 32 x 8 page: tile 0 (never
// drawn) magenta, 1 red, 2 green on its left half and blue on its right, 3 white.
class TilemapPixels : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        savedLaunch = g_Launch;
        g_Launch.headless = true;
        Start(64, 48);
        png = MakeRgbaPng(32, 8, [](int x, int) {
            const int tile = x / 8;
            return tile == 0 ? 0xFFFF00FFu : tile == 1 ? kRed : tile == 3 ? kWhite : x % 8 < 4 ? kGreen : kBlue;
        });
        entry = TPageEntry{0, 0, 32, 8, 0, 0, 32, 8, 32, 8, 0};
        entry.texture = int16_t(GR_Texture_LoadPage(png.data(), uint32_t(png.size()), 0, 0));
        tileset = Background_AddEmpty();
        CBackground* b = Background_Data(tileset);
        b->m_pageEntry = &entry;
        b->m_width = 32, b->m_height = 8;
        b->m_tileWidth = 8, b->m_tileHeight = 8, b->m_tileColumns = 4, b->m_framesPerTile = 1, b->m_tileCount = 4;
        frames = {0, 1, 2, 3};
        b->m_tileFrames = reinterpret_cast<const uint8_t*>(frames.data());
        GR_State_SetTexFilter(false);
        room.emplace();
    }
    void TearDown() override {
        room.reset();
        Background_FreeAll();
        GR_Texture_Shutdown();
        g_Launch = savedLaunch;
        GraphicsTest::TearDown();
    }
    LaunchSettings savedLaunch;
    // A new frame cleared to black.
    static void Clear() {
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0x000000, 1.0f, 0, 1);
    }
    uint32_t At(int x, int y) const { return px.at(size_t(y) * 64 + size_t(x)) | 0xFF000000u; }
    void ReadBack() {
        GraphicsFlush();
        px = BackBufferPixels();
    }

    std::vector<uint8_t> png;
    TPageEntry entry{};
    int tileset = -1;
    std::vector<uint32_t> frames;
    std::optional<layertest::Builtins> room;
    std::vector<uint32_t> px;
};

TEST_F(TilemapPixels, TilemapDrawPutsEachCellAtItsPlaceTurnedUnlessTheMaskHidesIt) {
    const double layer = Number("layer_create", {Real(0)});
    Number("layer_x", {Real(layer), Real(30)});  // neither the layer's offset nor the map's own place is used
    const double map = Number("layer_tilemap_create", {Real(layer), Real(5), Real(5), Real(tileset), Real(3), Real(2)});
    // Row 0: red, empty, tile 2 mirrored; row 1: white, tile 2, empty.
    const double cells[2][3] = {{1, 0, 2 + kMirror}, {3, 2, 0}};
    for (int cy = 0; cy < 2; ++cy) {
        for (int cx = 0; cx < 3; ++cx) Number("tilemap_set", {Real(map), Real(cells[cy][cx]), Real(cx), Real(cy)});
    }
    Clear();
    Number("tilemap_draw", {Real(map), Real(8), Real(16)});
    ReadBack();
    // Cells of 8 x 8 from (8, 16); a mirrored tile 2 is blue on its left half.
    struct Case {
        int x, y;
        uint32_t want;
    } drawn[] = {
        {8, 16, kRed},    {15, 23, kRed},  {16, 16, kBlack}, {23, 23, kBlack}, {24, 16, kBlue}, {27, 23, kBlue},
        {28, 16, kGreen}, {31, 23, kGreen}, {8, 24, kWhite}, {15, 31, kWhite}, {16, 24, kGreen}, {19, 31, kGreen},
        {20, 24, kBlue},  {23, 31, kBlue},  {24, 24, kBlack}, {7, 16, kBlack},  {8, 15, kBlack}, {32, 16, kBlack},
        {8, 32, kBlack},
    };
    for (const Case& k : drawn) EXPECT_EQ(At(k.x, k.y), k.want) << k.x << ", " << k.y;

    // A mask without the turn bits draws the tile unturned; the cell keeps them.
    Number("tilemap_set_mask", {Real(map), Real(0x7FFFF)});
    Clear();
    Number("tilemap_draw", {Real(map), Real(8), Real(16)});
    ReadBack();
    EXPECT_EQ(At(24, 16), kGreen);
    EXPECT_EQ(At(28, 16), kBlue);
    EXPECT_EQ(Number("tilemap_get", {Real(map), Real(2), Real(0)}), 2 + kMirror);
    EXPECT_EQ(room->DebugText(), "");
}

TEST_F(TilemapPixels, DrawTileDrawsOneTileOrSaysWhyNot) {
    Clear();
    Number("draw_tile", {Real(tileset), Real(3), Real(0), Real(40), Real(8)});
    Number("draw_tile", {Real(tileset), Real(0), Real(0), Real(8), Real(8)});  // the empty tile: nothing, silently
    ReadBack();
    EXPECT_EQ(At(40, 8), kWhite);
    EXPECT_EQ(At(47, 15), kWhite);
    EXPECT_EQ(At(48, 8), kBlack);
    EXPECT_EQ(At(8, 8), kBlack);
    EXPECT_EQ(room->DebugText(), "");
    Number("draw_tile", {Real(tileset), Real(4), Real(0), Real(0), Real(0)});
    EXPECT_EQ(room->DebugText(), "draw_tile() - tile index outside tile set count\n");
    Number("draw_tile", {Real(tileset + 5), Real(1), Real(0), Real(0), Real(0)});
    EXPECT_EQ(room->DebugText(),
              "draw_tile() - tile index outside tile set count\ndraw_tile() - couldn't find specified tilemap\n");
}

}  // namespace
}  // namespace qbtest
