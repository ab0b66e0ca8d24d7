// Room templates from writer-made ROOM records: the background slots as the
// record gives them, stretched over the room by the size of their asset.
#include <gtest/gtest.h>

#include "run/room_run_fixture.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"

namespace roomtest {
namespace {

// A 640 x 480 room whose slots 0 to 3 hold: a stretched 64 x 32 background,
// the same unstretched, a stretched background whose page is 0 pixels wide,
// and a stretched background that does not exist.
qbw::GameData StretchGame() {
    qbw::GameData g = Game::Make();
    g.textures.push_back({0, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}});
    g.pageEntries.push_back(qbw::PageEntry{.width = 64, .height = 32});
    g.pageEntries.push_back(qbw::PageEntry{.width = 0, .height = 40});
    g.backgrounds.push_back(qbw::Background{.name = "bg_wide", .page = 0});
    g.backgrounds.push_back(qbw::Background{.name = "bg_flat", .page = 1});
    auto& slots = g.rooms[0].backgrounds;
    slots[0] = {.visible = true, .background = 0, .stretch = true};
    slots[1] = {.visible = true, .background = 0};
    slots[2] = {.visible = true, .background = 1, .stretch = true};
    slots[3] = {.visible = true, .background = 9, .stretch = true};
    return g;
}

TEST(RoomTemplate, StretchedBackgroundSlotsTakeTheRoomOverTheirAssetsSize) {
    Game game(StretchGame());
    ASSERT_TRUE(game.loaded);
    const CRoom* t = Room_Template(0);
    ASSERT_NE(t, nullptr);
    struct Case {
        int slot;
        float xscale, yscale;
        const char* what;
    };
    for (const Case& c : {Case{0, 10, 15, "640 / 64 and 480 / 32"}, Case{1, 1, 1, "not stretched"},
                          Case{2, 1, 12, "an axis of size 0 keeps 1"}, Case{3, 1, 1, "a missing background keeps 1"}}) {
        EXPECT_EQ(t->m_backgrounds[c.slot].xscale, c.xscale) << c.what;
        EXPECT_EQ(t->m_backgrounds[c.slot].yscale, c.yscale) << c.what;
    }
    // The live room carries the scales over.
    StartFirstRoom();
    EXPECT_EQ(Room_Current()->m_backgrounds[0].xscale, 10);
    EXPECT_EQ(Room_Current()->m_backgrounds[0].yscale, 15);
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

// The physics words are read from bytecode version 6 on: before it a room
// has no physics world and no gravity, whatever its record says.
TEST(RoomTemplate, PhysicsWordsAreReadFromBytecodeSixOn) {
    struct Case {
        uint8_t bytecodeVersion;
        bool world;
        int32_t gravityY;
    };
    for (const Case c : {Case{5, false, 0}, Case{6, true, 10}, Case{15, true, 10}}) {
        qbw::GameData g = Game::Make();
        g.header.bytecodeVersion = c.bytecodeVersion;
        g.rooms[0].physicsWorld = true;
        g.rooms[0].gravityY = 10.5f;
        Game game(g);
        ASSERT_TRUE(game.loaded) << int(c.bytecodeVersion);
        const CRoom* t = Room_Template(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_physicsWorld != nullptr, c.world) << int(c.bytecodeVersion);
        EXPECT_EQ(t->m_gravityY, c.gravityY) << int(c.bytecodeVersion);
    }
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

// A live room's tile array holds exactly its placed tiles; an added tile
// grows it by ten places.
TEST(RoomTemplate, TheLiveRoomsTilesAreSizedExactly) {
    for (const int placed : {0, 3, 12}) {
        qbw::GameData g = Game::Make();
        for (int k = 0; k < placed; ++k) g.rooms[0].tiles.push_back({.x = 16 * k});
        Game game(g);
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        CRoom* room = Room_Current();
        EXPECT_EQ(room->m_tileCount, placed);
        EXPECT_EQ(room->m_tileCapacity, placed);
        room->AddTile(RoomTile{});
        EXPECT_EQ(room->m_tileCapacity, placed + 10) << placed;
    }
}

}  // namespace
}  // namespace roomtest
