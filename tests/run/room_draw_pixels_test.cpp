// One room drawn on the offscreen device and read back: the room colour, a
// tiled background slot and a sprite instance, through the application
// surface, without views and through a view smaller than its port.
#include <gtest/gtest.h>

#include <optional>

#include "graphics/graphics_fixture.h"
#include "graphics/png_fixture.h"
#include "run/room_run_fixture.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_draw.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_table.h"

namespace qbtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

class RoomPixels : public GraphicsTest {
protected:
    void TearDown() override {
        game.reset();
        GR_Texture_Shutdown();
        GraphicsTest::TearDown();
    }
    // A 64 x 48 window and room of red; the background (the page's left 8 x 8)
    // is green in its top 4 rows and clear below; the sprite (its right 8 x 8) white.
    void Run(bool view) {
        qbw::GameData g;
        g.header.windowWidth = 64;
        g.header.windowHeight = 48;
        g.pageEntries.push_back({.srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
        g.pageEntries.push_back({.srcX = 8, .srcW = 8, .srcH = 8, .tgtW = 8, .tgtH = 8, .width = 8, .height = 8});
        g.backgrounds.push_back({.name = "bg", .page = 0});
        g.sprites.push_back({.name = "spr", .width = 8, .height = 8, .frames = {1}});
        const int o = g.AddObject("obj");
        g.objects[size_t(o)].sprite = 0;
        const int r = g.AddRoom("room", 64, 48);
        qbw::Room& room = g.rooms[size_t(r)];
        room.colour = 0x0000FF;
        room.backgrounds[0] = {.visible = true, .background = 0};
        if (view) {
            room.viewsEnabled = true;
            room.views[0] = {.visible = true, .w = 32, .h = 24, .portW = 64, .portH = 48};
        }
        g.AddInstance(r, o, 20, 20);
        game.emplace(g);
        ASSERT_TRUE(game->loaded);
        Start(64, 48);
        png = MakeRgbaPng(16, 8, [](int x, int y) { return x >= 8 ? kWhite : y < 4 ? kGreen : 0u; });
        const int page = GR_Texture_LoadPage(png.data(), uint32_t(png.size()), 0, 0);
        Background_Data(0)->m_pageEntry->texture = int16_t(page);
        Sprite_Data(0)->PageEntry(0)->texture = int16_t(page);
        GR_State_SetTexFilter(false);
        StartFirstRoom();
        ASSERT_TRUE(Start_Frame());
        DrawRoom();
        GraphicsFlush();
        px = BackBufferPixels();
    }
    uint32_t At(int x, int y) const { return px.at(size_t(y) * 64 + size_t(x)) | 0xFF000000u; }

    std::optional<roomtest::Game> game;
    std::vector<uint8_t> png;
    std::vector<uint32_t> px;
};

TEST_F(RoomPixels, TheRoomColourATiledBackgroundAndASpriteLandWhereTheRulesPutThem) {
    Run(false);
    // Background rows y % 8 < 4 green over the red room; the sprite covers (20, 20) .. (27, 27).
    struct Case {
        int x, y;
        uint32_t want;
    } cases[] = {{0, 0, kGreen}, {63, 3, kGreen}, {0, 4, kRed}, {40, 7, kRed}, {5, 8, kGreen}, {20, 20, kWhite},
                 {27, 27, kWhite}, {28, 22, kRed}, {19, 20, kRed}, {27, 19, kGreen}, {63, 47, kRed}, {63, 40, kGreen}};
    for (const Case& k : cases) EXPECT_EQ(At(k.x, k.y), k.want) << k.x << ", " << k.y;
}

TEST_F(RoomPixels, AViewHalfTheSizeOfItsPortScalesTheRoomTwice) {
    Run(true);
    // Room (x, y) lands at (2x, 2y): the sprite covers (40, 40) .. (55, 55) (cut at the bottom of the
    // 48 rows), background rows y % 16 < 8.
    struct Case {
        int x, y;
        uint32_t want;
    } cases[] = {{0, 0, kGreen}, {0, 7, kGreen}, {0, 8, kRed}, {30, 15, kRed}, {10, 16, kGreen}, {40, 40, kWhite},
                 {55, 47, kWhite}, {56, 42, kRed}, {39, 41, kRed}, {41, 39, kGreen}};
    for (const Case& k : cases) EXPECT_EQ(At(k.x, k.y), k.want) << k.x << ", " << k.y;
}

}  // namespace
}  // namespace qbtest
