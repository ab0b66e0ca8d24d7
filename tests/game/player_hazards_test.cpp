// The player's doors, spike walls, death, bunny catch and ending trigger, on
// a floor of oWall cells (tops at y 128). Tests set what the other objects'
// own events would (a door's lockGradient, the bunny the player met) and
// count what the step creates.
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"

namespace {

using game_test::CallByName;
using game_test::GameRoom;

constexpr int kFloor = 128;
constexpr double kNoone = -4;

struct HazardRoom {
    // Instances placed by `place` before the player at (x, y); the room starts after.
    template <class Place>
    HazardRoom(int x, int y, Place place, double hasWand = 1) {
        for (int cx = 0; cx < 640; cx += 32) room.Place("oWall", cx, kFloor);
        room.Preset("hasWand", hasWand);
        room.Preset("debugMode", 0);
        room.Preset("didDoor", 0);
        room.Preset("inputMethod", 0);
        for (const char* key : {"hasRedKey", "hasGreenKey", "hasBlueKey"}) room.Preset(key, 0);
        place(room);
        wall = 100001;
        player = room.Place("oPlayer", x, y);
        room.Start();
        room.SetGlobal("inControl", player);
        room.Set(player, "switchCool", 0);
        room.Set(player, "plyrNoDoorTicks", 0);
    }
    HazardRoom(int x = 100, int y = kFloor, double hasWand = 1) : HazardRoom(x, y, [](GameRoom&) {}, hasWand) {}

    double Count(const char* object) {
        return CallByName(room, wall, "instance_number", {static_cast<double>(GameRoom::ObjectIndex(object))});
    }
    double First(const char* object) {
        return CallByName(room, wall, "instance_find", {static_cast<double>(GameRoom::ObjectIndex(object)), 0});
    }
    bool PlayerExists() { return CallByName(room, wall, "instance_exists", {static_cast<double>(player)}) > 0.5; }
    // One run of the step script with up pressed this step (or held for `upHeld` steps).
    void StepWithUp(double up, double upHeld = 0) {
        room.Set(player, "cUp", up);
        room.Set(player, "cUpT", upHeld);
        room.Run(player, qbl_Script_scPlayerStep);
    }

    GameRoom room;
    int32_t wall = -1;  // the first floor cell, a bystander to call builtins from
    int32_t player = -1;
};

// sDoorOut_Sewer's box is 24 x 32 above its origin (x - 12 to x + 11); the
// player's mask is 12 x 21 above its feet (x - 6 to x + 5).
TEST(PlayerDoors, ADoorIsUsableOnlyWithGroundAndNoOtherUnitInTheDoorway) {
    struct Case {
        const char* what;
        int doorY;
        bool blocker;  // a push-only block overlapping the door's right edge, clear of the player
        bool usable;
    } cases[] = {
        {"a door on the floor, the player's own body in it", kFloor, false, true},
        {"a door over nothing", 64, false, false},
        {"a block in the doorway", kFloor, true, false},
    };
    for (const Case& c : cases) {
        int32_t door = -1;
        HazardRoom h(88, c.doorY, [&](GameRoom& room) {
            door = room.Place("oDoor", 100, c.doorY);
            // Its box, x 104 to 135, meets the door's (88 to 111) and misses the player's (82 to 93).
            if (c.blocker) room.Place("oControlBlockPushOnly", 120, c.doorY - 16);
        });
        h.room.Run(h.player, qbl_Script_scPlayerStep);
        EXPECT_EQ(h.room.Get(h.player, "atDoor"), c.usable ? door : kNoone) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "atDoorx"), 100) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "atDoory"), c.doorY) << c.what;
        // The player was taken out of the doorway test and put back.
        EXPECT_TRUE(h.PlayerExists()) << c.what;
    }
}

TEST(PlayerDoors, APlainDoorWinsOverAKeyDoorAndNoDoorLeavesNoone) {
    {
        int32_t plain = -1;
        HazardRoom both(100, kFloor, [&](GameRoom& room) {
            room.Place("oKeyDoor", 100, kFloor);
            plain = room.Place("oDoor", 100, kFloor);
        });
        both.room.Run(both.player, qbl_Script_scPlayerStep);
        EXPECT_EQ(both.room.Get(both.player, "atDoor"), plain);
    }
    HazardRoom none;
    none.room.Run(none.player, qbl_Script_scPlayerStep);
    EXPECT_EQ(none.room.Get(none.player, "atDoor"), kNoone);
}

TEST(PlayerDoors, UpPressedAtAnOpenDoorLeavesThroughIt) {
    int32_t door = -1;
    HazardRoom h(100, kFloor, [&](GameRoom& room) { door = room.Place("oDoor", 100, kFloor); });
    h.room.Set(door, "lockGradient", 1);
    h.room.Set(h.player, "plyrFacingDir", -1);
    h.StepWithUp(1);
    EXPECT_FALSE(h.PlayerExists());
    ASSERT_EQ(h.Count("oPlayerLeaveRoom"), 1);
    const double leaver = h.First("oPlayerLeaveRoom");
    EXPECT_EQ(h.room.Get(leaver, "doorID"), door);
    EXPECT_EQ(h.room.Get(leaver, "dir"), -1);
    EXPECT_EQ(h.room.Get(leaver, "depth"), 149);  // the door's 150, less one
    EXPECT_EQ(h.room.Get(leaver, "x"), 100);
    EXPECT_EQ(h.room.Get(leaver, "y"), kFloor);
    EXPECT_EQ(h.room.Global("inControl"), kNoone);
    EXPECT_EQ(h.room.Global("didDoor"), 1);
}

TEST(PlayerDoors, ADoorIgnoresAHeldUpALockedDoorAndTheFirstSteps) {
    struct Case {
        const char* what;
        const char* object;
        double lockGradient, noDoorTicks, upHeld;
    } cases[] = {
        {"up held, not pressed", "oDoor", 1, 0, 1},
        {"a plain door not open", "oDoor", 0.5, 0, 0},
        {"a key door not open (its own check runs)", "oKeyDoor", 0, 0, 0},
        {"the first steps of a new player (2 lowered to 1)", "oDoor", 1, 2, 0},
    };
    for (const Case& c : cases) {
        int32_t door = -1;
        HazardRoom h(100, kFloor, [&](GameRoom& room) { door = room.Place(c.object, 100, kFloor); });
        h.room.Set(door, "lockGradient", c.lockGradient);
        h.room.Set(h.player, "plyrNoDoorTicks", c.noDoorTicks);
        h.StepWithUp(1, c.upHeld);
        EXPECT_TRUE(h.PlayerExists()) << c.what;
        EXPECT_EQ(h.Count("oPlayerLeaveRoom"), 0) << c.what;
        EXPECT_EQ(h.room.Global("didDoor"), 0) << c.what;
        EXPECT_EQ(h.room.Global("inControl"), h.player) << c.what;
    }
    // The counter reaches 0 in the step after: a press then goes through.
    int32_t door = -1;
    HazardRoom h(100, kFloor, [&](GameRoom& room) { door = room.Place("oDoor", 100, kFloor); });
    h.room.Set(door, "lockGradient", 1);
    h.room.Set(h.player, "plyrNoDoorTicks", 1);
    h.StepWithUp(1);
    EXPECT_FALSE(h.PlayerExists());
}

// Doors as the room makes them, nothing preset: a plain door is made open,
// so up at it leaves through it; a key door is made shut, so up runs its
// check and the player stays. Frames run on afterwards.
TEST(PlayerDoors, UpAtADoorAsTheRoomMakesItLeavesOrChecksTheLock) {
    const struct {
        const char* object;
        bool leaves;
    } cases[] = {{"oDoor", true}, {"oKeyDoor", false}};
    for (const auto& c : cases) {
        HazardRoom h(100, kFloor, [&](GameRoom& room) { room.Place(c.object, 100, kFloor); });
        h.StepWithUp(1);
        EXPECT_EQ(h.PlayerExists(), !c.leaves) << c.object;
        EXPECT_EQ(h.Count("oPlayerLeaveRoom"), c.leaves ? 1 : 0) << c.object;
        EXPECT_EQ(h.room.Global("didDoor"), c.leaves ? 1 : 0) << c.object;
        h.room.Frames(30);
        EXPECT_EQ(h.PlayerExists(), !c.leaves) << c.object;
    }
}

// A spike wall at (112, 96) stands on the floor; its circle (centre (128,
// 112), radius 22) reaches x 106 at the player's height. The player's mask
// ends at x + 5: at x 100 it stops at 105, at x 104 at 109.
TEST(PlayerSpikes, TheNearestSpikeWallOfEitherKindKillsInTheSameStep) {
    struct Case {
        const char* object;
        int playerX;
        bool dies;
    } cases[] = {
        {"oWall_Spikes", 104, true},
        {"oWall_Spikes", 100, false},
        {"oWall_Spikes_Grass", 104, true},
        {"oWall_Spikes_Grass", 100, false},
    };
    for (const Case& c : cases) {
        HazardRoom h(c.playerX, kFloor, [&](GameRoom& room) {
            room.Place(c.object, 112, 96);
            // The nearest wall of the other kind is far off and never counts.
            room.Place(c.object == std::string("oWall_Spikes") ? "oWall_Spikes_Grass" : "oWall_Spikes", 512, 96);
        });
        h.room.Run(h.player, qbl_Script_scPlayerStep);
        EXPECT_EQ(!h.PlayerExists(), c.dies) << c.object << " " << c.playerX;
        EXPECT_EQ(h.Count("oDeadPlayer"), c.dies ? 1 : 0) << c.object << " " << c.playerX;
        EXPECT_EQ(h.Count("oFadeDeath"), c.dies ? 1 : 0) << c.object << " " << c.playerX;
    }
}

TEST(PlayerDeath, TheDeadPlayerTakesThePlayersPlaceFacingAndWandlessPose) {
    struct Case {
        double hasWand, facing;
        const char* sprite;
    } cases[] = {
        {1, 1, "sPlayer_Death"},
        {1, -1, "sPlayer_Death"},
        {0, -1, "sPlayer_NoWand_Death"},
        {0, 1, "sPlayer_NoWand_Death"},
    };
    for (const Case& c : cases) {
        HazardRoom h(200, kFloor, c.hasWand);
        h.room.Set(h.player, "plyrFacingDir", c.facing);
        // Set by another instance (a spiked block, a laser) before the player's step.
        h.room.Set(h.player, "isDeath", 1);
        h.room.Frames(1);
        EXPECT_FALSE(h.PlayerExists());
        EXPECT_EQ(h.room.Global("inControl"), kNoone);
        ASSERT_EQ(h.Count("oDeadPlayer"), 1);
        EXPECT_EQ(h.Count("oFadeDeath"), 1);
        const double dead = h.First("oDeadPlayer");
        EXPECT_EQ(h.room.Get(dead, "x"), 200);
        EXPECT_EQ(h.room.Get(dead, "y"), kFloor);
        EXPECT_EQ(h.room.Get(dead, "facingDir"), c.facing);
        EXPECT_EQ(h.room.Get(dead, "sprite_index"), GameRoom::SpriteIndex(c.sprite)) << c.hasWand;
        h.room.Frames(1);
        EXPECT_EQ(h.room.Get(dead, "image_xscale"), c.facing);
    }
}

// A spike kill in the step that also presses up at an open door, or stands in
// the ending trigger: the player dies and neither leaves nor ends the game.
TEST(PlayerDeath, APlayerKilledInAStepNeitherLeavesThroughADoorNorStartsTheEnding) {
    int32_t door = -1, trigger = -1;
    HazardRoom h(104, kFloor, [&](GameRoom& room) {
        room.Place("oWall_Spikes", 112, 96);
        door = room.Place("oDoor", 104, kFloor);
        trigger = room.Place("oEndingTrigger", 96, 96);
    });
    h.room.Set(trigger, "mask_index", GameRoom::SpriteIndex("sWallMask"));
    h.room.Set(door, "lockGradient", 1);
    h.StepWithUp(1);
    EXPECT_FALSE(h.PlayerExists());
    EXPECT_EQ(h.Count("oDeadPlayer"), 1);
    EXPECT_EQ(h.Count("oFadeDeath"), 1);
    EXPECT_EQ(h.Count("oPlayerLeaveRoom"), 0);
    EXPECT_EQ(h.Count("oEndingFade"), 0);
    EXPECT_EQ(h.room.Global("didDoor"), 0);
}

// A bunny the player met at (120, 128), to its right: the catch takes
// control for 180 steps counting its own, with the letterbox at 36, and
// gives it back with the letterbox at 0.
TEST(PlayerBunny, ACatchHoldsThePlayerFor180StepsBehindTheLetterbox) {
    int32_t controller = -1, bunny = -1;
    HazardRoom h(100, kFloor, [&](GameRoom& room) {
        // The controller's own steps run: the set-up's globals it reads first.
        game_test::PresetSetUpGlobals(room, 100, kFloor);
        room.Preset("hasWand", 1);
        controller = room.Place("oController", 0, 0);
        bunny = room.Place("oBunny", 120, kFloor);
    });
    h.room.Set(controller, "letterboxTarget", 0);
    h.room.Set(h.player, "isBunny", bunny);
    h.room.Frames(1);
    EXPECT_EQ(h.room.Global("inControl"), kNoone);
    EXPECT_EQ(h.room.Get(h.player, "isBunnyTicks"), 179);
    EXPECT_EQ(h.room.Get(h.player, "isBunny"), kNoone);
    EXPECT_EQ(h.room.Get(h.player, "bunnyDirHold"), 1);
    EXPECT_EQ(h.room.Get(h.player, "plyrFacingDir"), 1);
    EXPECT_EQ(h.room.Get(controller, "letterboxTarget"), 36);
    // Moved onto the bunny, then hopped up and back: -2 across, -2 + 0.2 up.
    EXPECT_EQ(h.room.Get(h.player, "x"), 118);
    EXPECT_EQ(h.room.Get(h.player, "y"), kFloor - 2);
    for (int step = 2; step <= 179; ++step) {
        h.room.Frames(1);
        ASSERT_EQ(h.room.Global("inControl"), kNoone) << step;
        ASSERT_EQ(h.room.Get(controller, "letterboxTarget"), 36) << step;
        // Facing the bunny's side while hopping back.
        ASSERT_EQ(h.room.Get(h.player, "plyrFacingDir"), 1) << step;
    }
    EXPECT_EQ(h.room.Get(h.player, "isBunnyTicks"), 1);
    h.room.Frames(1);
    EXPECT_EQ(h.room.Global("inControl"), h.player);
    EXPECT_EQ(h.room.Get(controller, "letterboxTarget"), 0);
    EXPECT_EQ(h.room.Get(h.player, "isBunnyTicks"), -1);
}

TEST(PlayerBunny, TheCatchFacesTheBunnysSideAndWaitsForGroundAndControl) {
    struct Case {
        const char* what;
        int bunnyX;
        double facing, ySpd;
        bool inControl;
        bool caught;
        double dirHold, xSpd;
    } cases[] = {
        {"bunny to the left", 80, 1, 0, 1, true, -1, 2},
        {"bunny to the right, facing left", 130, -1, 0, 1, true, 1, -2},
        {"bunny at the player's x keeps the facing", 100, -1, 0, 1, true, -1, 2},
        {"without control", 130, 1, 0, 0, false, 0, 0},
        {"while moving vertically", 130, 1, 1, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t bunny = -1;
        HazardRoom h(100, kFloor, [&](GameRoom& room) { bunny = room.Place("oBunny", c.bunnyX, kFloor); });
        if (!c.inControl) h.room.SetGlobal("inControl", kNoone);
        h.room.Set(h.player, "plyrFacingDir", c.facing);
        h.room.Set(h.player, "ySpd", c.ySpd);
        h.room.Set(h.player, "isBunny", bunny);
        h.room.Run(h.player, qbl_Script_scPlayerStep);
        if (!c.caught) {
            EXPECT_EQ(h.room.Get(h.player, "isBunny"), bunny) << c.what;
            EXPECT_EQ(h.room.Get(h.player, "isBunnyTicks"), -1) << c.what;
            continue;
        }
        EXPECT_EQ(h.room.Get(h.player, "isBunnyTicks"), 179) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "bunnyDirHold"), c.dirHold) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "plyrFacingDir"), c.dirHold) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "x"), c.bunnyX) << c.what;
        // The hop back, after the air friction of the same step.
        EXPECT_DOUBLE_EQ(h.room.Get(h.player, "xSpd"), c.xSpd * 0.95) << c.what;
        EXPECT_EQ(h.room.Get(h.player, "ySpd"), -2) << c.what;
    }
}

TEST(PlayerEnding, TheTriggerCreatesTheEndingFadeOnce) {
    for (const int playerX : {100, 300}) {
        int32_t trigger = -1;
        HazardRoom h(playerX, kFloor, [&](GameRoom& room) { trigger = room.Place("oEndingTrigger", 96, 96); });
        // A marker region 32 x 32: the point 12 above the feet of a player at x 100 lies in it.
        h.room.Set(trigger, "mask_index", GameRoom::SpriteIndex("sWallMask"));
        h.room.Frames(3);
        EXPECT_EQ(h.Count("oEndingFade"), playerX == 100 ? 1 : 0) << playerX;
        EXPECT_TRUE(h.PlayerExists());
    }
}

}  // namespace
