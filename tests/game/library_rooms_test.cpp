// The library area's rooms and the test rooms off the route, from the game's
// own data file, entered directly with the player at one of their doors (or,
// where a room has none, at a place of the test's choosing): what their
// creation codes set up (web tags kept in the save, the latched bonus room,
// laser blocks aimed as placed), the saving of rooms whose instances carry no
// tags. Each room's run of seeded random input is with every other room's
// (every_room_test.cpp).
#include <set>
#include <string>
#include <vector>

#include "game/game_file_rooms.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

class LibraryRooms : public game_test::GameFileRooms {
protected:
    std::string Tag(int32_t id) {
        RValue r = qbl::ValueOf(At(id), qbl::v::ID);
        const char* t = RValue_Kind(&r) == VALUE_STRING ? RValue_GetStringText(&r) : nullptr;
        std::string out = t ? t : "";
        RValue_Free(&r);
        return out;
    }
    // A lock block whose mask lets units through.
    bool Passable(int32_t lock) { return room.Get(lock, "mask_index") == GameRoom::SpriteIndex("sMaskNone"); }
};

// The secret room's 33 webs carry the tags 1 to 33, one each. A web saved as
// burned is restored by the controller's first begin step and leaves the room
// on its second step, without fire; every other web stays where it was placed.
TEST_F(LibraryRooms, TheSecretRoomsWebsKeepTheirBurnedStateByTag) {
    game_test::SaveArea saves;
    saves.Use(room);
    EnterAt("rmLibrarySecret", 800, 768);
    std::set<std::string> tags, want;
    int32_t seventeen = -1;
    for (CInstance* web : LiveInstancesOf("oSpiderWeb")) {
        tags.insert(Tag(web->id));
        if (Tag(web->id) == "oSpiderWeb_17") seventeen = web->id;
    }
    for (int n = 1; n <= 33; ++n) want.insert("oSpiderWeb_" + std::to_string(n));
    EXPECT_EQ(tags, want);
    ASSERT_EQ(seventeen, 103388);

    room.Set(seventeen, "burned", 1);
    room.Run(Controller(), qbl_Script_scSaveGame, {1, 1, 1});
    const game_test::IniSections file = saves.Sections("save.sav");
    ASSERT_TRUE(file.count("rmLibrarySecret"));
    EXPECT_EQ(file.at("rmLibrarySecret").at("oSpiderWeb_17_burned"), "1.000000");
    EXPECT_EQ(file.at("rmLibrarySecret").at("oSpiderWeb_16_burned"), "0.000000");

    EnterAt("rmLibrarySecret", 800, 768);
    // The room's laser maker is switched off, so that no beam burns a web meanwhile.
    for (CInstance* maker : LiveInstancesOf("oLaserMaker")) room.Set(maker->id, "startActive", 0);
    EXPECT_EQ(room.Get(seventeen, "burned"), 0) << "the create's, until the load";
    room.Frames(1);
    EXPECT_EQ(room.Get(seventeen, "burned"), 1);
    EXPECT_EQ(room.Get(seventeen, "burnGradient"), 0);
    EXPECT_EQ(room.Get(seventeen, "x"), 608);
    room.Frames(1);
    EXPECT_EQ(room.Get(seventeen, "x"), -1000);
    for (CInstance* web : LiveInstancesOf("oSpiderWeb")) {
        if (web->id == seventeen) continue;
        EXPECT_EQ(room.Get(web->id, "x"), room.Get(web->id, "xstart")) << web->id;
    }
    EXPECT_TRUE(LiveInstancesOf("oParticleFire").empty());
}

// The blue bonus room's record gives a speed of 30; the controller's create
// sets 60 for the live room. Its lock-on latches the button's first press:
// before it the eleven plain lock blocks stay closed and the five inverted
// ones open on their second step; after it the eleven stand open and the
// five closed, held or not, and the latch is saved under its tag.
TEST_F(LibraryRooms, TheBonusRoomsLatchOpensItsElevenAndClosesItsFive) {
    game_test::SaveArea saves;
    saves.Use(room);
    EnterAt("rmLibraryBonus", 528, 672);
    EXPECT_EQ(Room_Current()->m_speed, 60);
    EXPECT_EQ(room.Get(Controller(), "room_speed"), 60);
    EXPECT_EQ(Room_Template(RoomIndex("rmLibraryBonus"))->m_speed, 30);

    const int32_t button = 104229, latch = 104230;
    const int32_t plain[] = {104226, 104248, 104249, 104250, 104366, 104367,
                             104368, 104369, 104370, 104371, 104372};
    const int32_t inverted[] = {104251, 104252, 104253, 104254, 104373};
    EXPECT_EQ(room.Get(latch, "targetTrigger"), button);
    for (int32_t lock : plain) EXPECT_EQ(room.Get(lock, "targetTrigger"), latch) << lock;
    for (int32_t lock : inverted) EXPECT_EQ(room.Get(lock, "startActive"), 1) << lock;

    // The first step chooses the sprites and reads no trigger: all closed.
    room.Frames(1);
    for (int32_t lock : plain) EXPECT_FALSE(Passable(lock)) << lock;
    for (int32_t lock : inverted) EXPECT_FALSE(Passable(lock)) << lock;
    room.Frames(1);
    for (int32_t lock : plain) EXPECT_FALSE(Passable(lock)) << lock;
    for (int32_t lock : inverted) EXPECT_TRUE(Passable(lock)) << lock;
    room.Frames(30);
    EXPECT_EQ(room.Get(latch, "triggerActive"), 0);
    for (int32_t lock : plain) EXPECT_FALSE(Open(lock)) << lock;
    for (int32_t lock : inverted) EXPECT_TRUE(Open(lock)) << lock;

    // Pressed and held.
    const int32_t weight = Weight(528, 448 - 16);
    room.Frames(30);
    EXPECT_EQ(room.Get(button, "triggerActive"), 1);
    EXPECT_EQ(room.Get(latch, "triggerActive"), 1);
    for (int32_t lock : plain) EXPECT_TRUE(Open(lock)) << lock;
    for (int32_t lock : inverted) EXPECT_FALSE(Open(lock)) << lock;
    // Let go: the latch holds.
    room.Set(weight, "x", 100);
    room.Frames(30);
    EXPECT_EQ(room.Get(button, "triggerActive"), 0);
    EXPECT_EQ(room.Get(latch, "triggerActive"), 1);
    for (int32_t lock : plain) EXPECT_TRUE(Open(lock)) << lock;
    for (int32_t lock : inverted) EXPECT_FALSE(Open(lock)) << lock;

    room.Run(Controller(), qbl_Script_scSaveGame, {1, 1, 1});
    const game_test::IniSections file = saves.Sections("save.sav");
    ASSERT_TRUE(file.count("rmLibraryBonus"));
    EXPECT_EQ(file.at("rmLibraryBonus").at("oTriggerLockOn_1_on"), "1.000000");
}

// A laser block aimed by its code or its placement starts with its drawn
// angle on its aim and stays there: the first library room's block "3",
// placed unturned, at 180; the second room's four and library room 4A's two
// at their placed angles.
TEST_F(LibraryRooms, LaserBlocksStartOnTheirAimWithNoTurnPending) {
    const struct Case {
        const char* room;
        double x, y;
        int32_t block;
        double placed, aim;
    } cases[] = {
        {"rmLibrary1", 880, 768, 103098, 0, 180},   {"rmLibrary1", 880, 768, 103097, 0, 0},
        {"rmLibrary2", 800, 736, 103269, 90, 90},   {"rmLibrary2", 800, 736, 103270, 270, 270},
        {"rmLibrary2", 800, 736, 103279, 90, 90},   {"rmLibrary2", 800, 736, 103287, 0, 0},
        {"rmLibrary4A", 288, 736, 105055, 0, 0},    {"rmLibrary4A", 288, 736, 105056, 180, 180},
    };
    for (const Case& c : cases) {
        EnterAt(c.room, c.x, c.y);
        EXPECT_EQ(room.Get(c.block, "image_angle"), c.placed) << c.block;
        EXPECT_EQ(room.Get(c.block, "blckRotateTarget"), c.aim) << c.block;
        EXPECT_EQ(room.Get(c.block, "blckRotateCurrent"), c.aim) << c.block;
        for (int step = 0; step < 30; ++step) {
            room.Frames(1);
            ASSERT_EQ(room.Get(c.block, "blckRotateCurrent"), c.aim) << c.block << " step " << step;
            ASSERT_EQ(room.Get(c.block, "blckRotateSpeed"), 0) << c.block << " step " << step;
        }
        EXPECT_EQ(room.Get(c.block, "blckRotateTarget"), c.aim) << c.block;
    }
}

// Rooms whose saved kinds carry no tags, one of each kind of room: library
// room 2B (its doors), library room 3A (doors, laser blocks, a bunny) and
// the first test room (doors and a powered block). Loading them, saving and
// the checkpoint pass over those instances: no key of theirs is written.
TEST_F(LibraryRooms, UntaggedInstancesAreSkippedBySaves) {
    game_test::SaveArea saves;
    saves.Use(room);
    const struct Case {
        const char* room;
        double x, y;
        std::vector<const char*> objects;
    } cases[] = {
        {"rmLibrary2B", 640, 768, {"oDoor"}},
        {"rmLibrary3A", 720, 736, {"oDoor", "oControlBlockLaser", "oBunny"}},
        {"rmTest1", 1144, 1120, {"oDoor", "oControlBlockPowered"}},
    };
    for (const Case& c : cases) {
        EnterAt(c.room, c.x, c.y);
        room.Frames(2);
        size_t untagged = 0;
        for (const char* object : c.objects) {
            for (CInstance* inst : LiveInstancesOf(object)) {
                EXPECT_FALSE(room.IsSet(inst->id, "ID")) << c.room << " " << inst->id;
                ++untagged;
            }
        }
        EXPECT_GE(untagged, c.objects.size()) << c.room;
        room.Run(Controller(), qbl_Script_scSaveGame, {1, 1, 1});
        room.Run(Controller(), qbl_Script_scSafeBufferSave);
        const game_test::IniSections file = saves.Sections("save.sav");
        ASSERT_TRUE(file.count(c.room)) << c.room;
        const game_test::IniSections checkpoint = saves.Sections("checkpoint");
        ASSERT_TRUE(checkpoint.count("ROOM")) << c.room;
        for (const auto* section : {&file.at(c.room), &checkpoint.at("ROOM")}) {
            for (const auto& [key, value] : *section) {
                for (const char* object : c.objects) EXPECT_EQ(key.rfind(object, 0), std::string::npos) << key;
                EXPECT_NE(key[0], '_') << c.room << " " << key;
            }
        }
    }
}

}  // namespace
