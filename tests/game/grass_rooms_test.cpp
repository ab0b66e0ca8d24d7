// The grass area's rooms from the game's own data file, entered directly
// with the player at one of their doors: what their creation codes wire up
// (buttons and the lock blocks and eyes that follow them, latches kept in the
// save, plates riding their blocks, a wide button emitter, an unlocked key
// door, turned buttons). Each room's run of seeded random input is with every
// other room's (every_room_test.cpp).
#include <set>
#include <string>
#include <vector>

#include "game/game_file_rooms.h"
#include "game/key_playback.h"
#include "game/save_area.h"
#include "runner/audio/audio_emitter.h"
#include "runner/room/room_table.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;
using game_test::RoomIndex;

class GrassRooms : public game_test::GameFileRooms {};

// Button 101488 of the second grass room: four plain lock blocks open while
// it is pressed, the two that start active stand the other way, and its four
// red eyes show its state.
TEST_F(GrassRooms, TheSecondRoomsButtonDrivesItsBlocksAndEyes) {
    EnterAt("rmGrassLand2", 544, 768);
    const int32_t button = 101488;
    const int32_t plain[] = {101486, 101487, 101514, 101549};
    const int32_t inverted[] = {101569, 101597};
    const int32_t eyes[] = {101523, 101524, 101570, 101604};
    auto expectState = [&](bool pressed) {
        EXPECT_EQ(room.Get(button, "triggerActive"), pressed ? 1 : 0);
        for (int32_t lock : plain) EXPECT_EQ(Open(lock), pressed) << lock << " pressed " << pressed;
        for (int32_t lock : inverted) EXPECT_EQ(Open(lock), !pressed) << lock << " pressed " << pressed;
        for (int32_t eye : eyes) EXPECT_EQ(EyeOn(eye), pressed) << eye << " pressed " << pressed;
    };
    // The room's control block 101520 rests on the button.
    room.Frames(60);
    expectState(true);
    room.Set(101520, "x", 544 + 64);
    room.Frames(60);
    expectState(false);
    const int32_t weight = Weight(768, 800 - 16);
    room.Frames(60);
    expectState(true);
    room.Set(weight, "x", 100);
    room.Frames(60);
    expectState(false);
}

// The lock-ons of the third grass room latch on their buttons' first press;
// the room's saving writes each latch under its tag in the room's section,
// and the controller reads them back when the room is entered again.
TEST_F(GrassRooms, TheThirdRoomsLatchesAreSavedAndRestored) {
    game_test::SaveArea saves;
    saves.Use(room);
    EnterAt("rmGrassLand3", 512, 832);
    const int32_t latch1 = 101891, latch2 = 101892;
    const int32_t locks1[] = {101683, 101706, 101707, 101889, 101890};
    const int32_t eyes1[] = {101747, 101886, 101888};
    const int32_t locks2[] = {101708, 101709, 101710, 101868, 101869};
    room.Frames(30);
    EXPECT_EQ(room.Get(latch1, "triggerActive"), 0);
    EXPECT_EQ(room.Get(latch2, "triggerActive"), 0);
    // The first button pressed and let go again.
    const int32_t weight = Weight(368, 352 - 16);
    room.Frames(5);
    EXPECT_EQ(room.Get(101697, "triggerActive"), 1);
    room.Set(weight, "x", 100);
    room.Frames(60);
    EXPECT_EQ(room.Get(101697, "triggerActive"), 0);
    EXPECT_EQ(room.Get(latch1, "triggerActive"), 1) << "latched";
    EXPECT_EQ(room.Get(latch2, "triggerActive"), 0);
    for (int32_t lock : locks1) EXPECT_TRUE(Open(lock)) << lock;
    for (int32_t eye : eyes1) EXPECT_TRUE(EyeOn(eye)) << eye;
    for (int32_t lock : locks2) EXPECT_FALSE(Open(lock)) << lock;

    room.Run(Controller(), qbl_Script_scSaveGame, {1, 1, 1});
    const game_test::IniSections file = saves.Sections("save.sav");
    ASSERT_TRUE(file.count("rmGrassLand3"));
    const auto& section = file.at("rmGrassLand3");
    ASSERT_TRUE(section.count("oTriggerLockOn_1_on"));
    ASSERT_TRUE(section.count("oTriggerLockOn_2_on"));
    EXPECT_EQ(section.at("oTriggerLockOn_1_on"), "1.000000");
    EXPECT_EQ(section.at("oTriggerLockOn_2_on"), "0.000000");
    EXPECT_TRUE(section.count("oDoor_secreet_doorIsSolved")) << "the secret door's tag keeps its spelling";

    // Entered again: the creates start both latches off; the first begin step reads them back.
    EnterAt("rmGrassLand3", 512, 832);
    EXPECT_EQ(room.Get(latch1, "triggerActive"), 0);
    room.Frames(1);
    EXPECT_EQ(room.Get(latch1, "triggerActive"), 1);
    EXPECT_EQ(room.Get(latch2, "triggerActive"), 0);
    room.Frames(60);
    for (int32_t lock : locks1) EXPECT_TRUE(Open(lock)) << lock;
    for (int32_t lock : locks2) EXPECT_FALSE(Open(lock)) << lock;
}

// The plates of the staircase ride the control block at the foot of their
// column: the first step only notes where the block is, then each plate
// moves as its block moved, at most one step later, and stays where it is
// once the block is gone.
TEST_F(GrassRooms, PlatesFollowTheirBlockAtMostOneStepLate) {
    EnterAt("rmGrassLand3B", 544, 544);
    const int32_t block = 102262;
    const int32_t plates[] = {102403, 102404, 102405};
    struct Place {
        double x, y;
    };
    auto at = [&](int32_t id) { return Place{room.Get(id, "x"), room.Get(id, "y")}; };
    std::vector<Place> placed;
    for (int32_t plate : plates) placed.push_back(at(plate));
    const Place blockPlaced = at(block);
    // Moved before the plates' first step: they do not jump after it.
    room.Set(block, "x", blockPlaced.x - 32);
    room.Frames(1);
    for (size_t k = 0; k < std::size(plates); ++k) {
        EXPECT_EQ(room.Get(plates[k], "x"), placed[k].x) << plates[k];
        EXPECT_EQ(room.Get(plates[k], "y"), placed[k].y) << plates[k];
    }
    // From then on each plate keeps its offset to the block as the block
    // stood in this step or the one before.
    std::vector<Place> offsets;
    const Place noted = at(block);
    for (size_t k = 0; k < std::size(plates); ++k) offsets.push_back({placed[k].x - noted.x, placed[k].y - noted.y});
    Place before = noted;
    int moved = 0;
    for (int step = 0; step < 90; ++step) {
        if (step == 10) room.Set(block, "x", room.Get(block, "x") + 24);
        if (step == 40) room.Set(block, "y", room.Get(block, "y") - 48);
        room.Frames(1);
        const Place now = at(block);
        moved += now.x != before.x || now.y != before.y;
        for (size_t k = 0; k < std::size(plates); ++k) {
            const Place p = at(plates[k]);
            const bool withNow = p.x == now.x + offsets[k].x && p.y == now.y + offsets[k].y;
            const bool withBefore = p.x == before.x + offsets[k].x && p.y == before.y + offsets[k].y;
            EXPECT_TRUE(withNow || withBefore) << plates[k] << " step " << step;
        }
        before = now;
    }
    EXPECT_GT(moved, 2) << "the block was moved and fell";
    // Gone: the plates stay.
    std::vector<Place> left;
    for (int32_t plate : plates) left.push_back(at(plate));
    game_test::CallByName(room, block, "instance_destroy", {});
    room.Frames(30);
    for (size_t k = 0; k < std::size(plates); ++k) {
        EXPECT_EQ(room.Get(plates[k], "x"), left[k].x) << plates[k];
        EXPECT_EQ(room.Get(plates[k], "y"), left[k].y) << plates[k];
    }
}

class GrassRoomsHeard : public GrassRooms {
protected:
    GrassRoomsHeard() { audio = true; }
};

// The latch button of the third grass room's left side room makes its
// emitter in its first step, after its code widened the falloff.
TEST_F(GrassRoomsHeard, TheButtonWithFallOff800MakesItsEmitterOnItsFirstStep) {
    EnterAt("rmGrassLand3B", 544, 544);
    const int32_t button = 102296;
    EXPECT_EQ(room.Get(button, "fallOff"), 800);
    EXPECT_FALSE(room.IsSet(button, "node")) << "no emitter before the first step";
    room.Frames(1);
    ASSERT_TRUE(room.IsSet(button, "node"));
    const CAudioEmitter* e = Audio_GetEmitter(static_cast<int32_t>(room.Get(button, "node")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->maxDistance, 800);
    EXPECT_EQ(e->referenceDistance, 96);
    EXPECT_EQ(e->falloffFactor, 1);
}

// The key door back from the green bonus room starts unlocked: on its first
// step it shows itself open, and the player leaves through it without the
// green key.
TEST_F(GrassRooms, TheBonusRoomsKeyDoorIsOpenOnItsFirstStep) {
    room.SetGlobal("hasGreenKey", 0);
    EnterAt("rmGrassBonus", 528, 736);
    const int32_t door = 102905;
    EXPECT_EQ(room.Get(door, "lockLocked"), 0);
    room.Frames(1);
    EXPECT_EQ(room.Get(door, "lockGradient"), 1);
    EXPECT_EQ(room.Get(door, "lockPopped"), 1);
    // Up at it a while later takes the player out.
    std::vector<std::vector<uint8_t>> keys(40);
    keys.push_back({38});
    keys.resize(60);
    room.SetGlobal("inputMethod", 0);
    game_test::KeyPlayback playback(keys);
    room.Frames(60);
    EXPECT_EQ(room.Global("didDoor"), 1);
    EXPECT_EQ(LiveInstancesOf("oPlayerLeaveRoom").size(), 1u);
}

// A turned button senses on the side it faces and not behind it: -90 faces
// right, 90 left, 180 down. Its lock blocks follow.
TEST_F(GrassRooms, ATurnedButtonSensesInItsTurnedDirection) {
    const struct Case {
        const char* room;
        double spawnX, spawnY;
        int32_t button;
        double angle, faceX, faceY;
        int32_t plainLock;
    } cases[] = {
        {"rmGrassLand3AB", 272, 640, 102141, -90, 1, 0, 102125},
        {"rmGrassLand3AB", 272, 640, 102142, 90, -1, 0, 102126},
        {"rmGrassBonus", 528, 736, 102785, 180, 0, 1, 102736},
        {"rmGrassBonus", 528, 736, 102739, 90, -1, 0, 102747},
    };
    for (const Case& c : cases) {
        EnterAt(c.room, c.spawnX, c.spawnY);
        const double bx = room.Get(c.button, "x"), by = room.Get(c.button, "y");
        EXPECT_EQ(room.Get(c.button, "image_angle"), c.angle) << c.button;
        room.Frames(30);
        ASSERT_EQ(room.Get(c.button, "triggerActive"), 0) << c.button;
        // Behind the button: just clear of the line its press segments start on.
        const int32_t weight = Weight(bx - 17 * c.faceX, by - 17 * c.faceY);
        room.Frames(30);
        EXPECT_EQ(room.Get(c.button, "triggerActive"), 0) << c.button << " behind";
        EXPECT_FALSE(Open(c.plainLock)) << c.button << " behind";
        // In front of it, touching that line.
        room.Set(weight, "x", bx + 16 * c.faceX);
        room.Set(weight, "y", by + 16 * c.faceY);
        room.Frames(30);
        EXPECT_EQ(room.Get(c.button, "triggerActive"), 1) << c.button << " in front";
        EXPECT_TRUE(Open(c.plainLock)) << c.button << " in front";
    }
}

// The bramble room tags nothing: saving it and its checkpoint passes over its
// untagged doors and blocks without an error.
TEST_F(GrassRooms, TheBrambleRoomsUntaggedInstancesAreSkippedBySaves) {
    game_test::SaveArea saves;
    saves.Use(room);
    EnterAt("rmGrassBramble", 512, 352);
    room.Frames(2);
    for (const char* object : {"oDoor", "oControlBlockNoGrav"}) {
        for (CInstance* inst : LiveInstancesOf(object)) EXPECT_FALSE(room.IsSet(inst->id, "ID")) << inst->id;
    }
    room.Run(Controller(), qbl_Script_scSaveGame, {1, 1, 1});
    room.Run(Controller(), qbl_Script_scSafeBufferSave);
    const game_test::IniSections file = saves.Sections("save.sav");
    ASSERT_TRUE(file.count("rmGrassBramble"));
    for (const auto& [key, value] : file.at("rmGrassBramble")) {
        EXPECT_EQ(key.rfind("oDoor", 0), std::string::npos) << key;
        EXPECT_EQ(key.rfind("oControlBlock", 0), std::string::npos) << key;
    }
    const game_test::IniSections checkpoint = saves.Sections("checkpoint");
    ASSERT_TRUE(checkpoint.count("ROOM"));
    for (const auto& [key, value] : checkpoint.at("ROOM")) {
        EXPECT_EQ(key.rfind("oDoor", 0), std::string::npos) << key;
        EXPECT_EQ(key.rfind("oControlBlock", 0), std::string::npos) << key;
    }
}

}  // namespace
