// The units' snapshot and the checkpoint test: a change is control changing
// hands, a unit more than 4 px from its snapshot or a laser block with a new
// target; the player is safe away from the nearest spike block's circles,
// while no laser block turns, rests or moves, and on ground. A change is
// taken into the snapshot whether or not the player is safe.
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::GameRoom;

constexpr int kFloor = 128;

// The player on a floor (tops at y 128) with control, a laser block at rest
// on the floor, a control block, a player-only wall and an upward one-way
// wall (tops at y 96) far apart, and a spike block at (64, 96) left of the
// player's start; the controller asks. A first snapshot is taken.
struct SafeRoom {
    SafeRoom() {
        for (int x = 0; x < 1280; x += 32) room.Place("oWall", x, kFloor);
        controller = room.Place("oController", 0, 0);
        spikes = room.Place("oWall_Spikes", 64, 96);
        laser = room.Place("oControlBlockLaser", 500, 96);
        block = room.Place("oControlBlock", 700, 96);
        playerOnly = room.Place("oPlayerOnlyWall", 900, 96);
        oneWay = room.Place("oOneWayWall_Up", 1100, 96);
        player = room.Place("oPlayer", 200, kFloor);
        room.Preset("hasWand", 0);
        room.Preset("debugMode", 0);
        room.Start();
        room.SetGlobal("plyrObject", player);
        room.SetGlobal("inControl", player);
        const struct {
            const char* var;
            double value;
        } kRest[] = {
            {"blckRotateCurrent", 0}, {"blckRotateTarget", 0}, {"blckNoLaserTicks", 0}, {"xSpd", 0}, {"ySpd", 0}};
        for (const auto& r : kRest) room.Set(laser, r.var, r.value);
        room.Run(controller, qbl_Script_scUnitState);
    }
    double Check() { return room.Run(controller, qbl_Script_scPlayerIsSafeAndMoved); }
    void PlayerAt(double x, double y) {
        room.Set(player, "x", x);
        room.Set(player, "y", y);
    }

    GameRoom room;
    int32_t controller, spikes, laser, block, playerOnly, oneWay, player;
};

TEST(UnitSnapshot, TakesControlPositionAndTheLaserBlocksTarget) {
    SafeRoom s;
    s.room.Set(s.laser, "blckRotateTarget", 90);
    s.room.SetGlobal("inControl", s.block);
    s.room.Run(s.controller, qbl_Script_scUnitState);
    EXPECT_EQ(s.room.Get(s.block, "INCONTROL"), 1);
    EXPECT_EQ(s.room.Get(s.player, "INCONTROL"), 0);
    EXPECT_EQ(s.room.Get(s.player, "LAST_X"), 200);
    EXPECT_EQ(s.room.Get(s.player, "LAST_Y"), kFloor);
    EXPECT_EQ(s.room.Get(s.laser, "LAST_ROT"), 90);
    EXPECT_FALSE(s.room.IsSet(s.block, "LAST_ROT"));
}

TEST(UnitSnapshot, NothingChangedIsNoCheckpointAndKeepsTheSnapshot) {
    SafeRoom s;
    s.PlayerAt(204, kFloor);  // 4 px is not more than 4
    EXPECT_EQ(s.Check(), 0);
    EXPECT_EQ(s.room.Get(s.controller, "moved"), 0);
    EXPECT_EQ(s.room.Get(s.player, "LAST_X"), 200);
    s.PlayerAt(203, kFloor - 3);  // 3-4-5: 5 px
    EXPECT_EQ(s.Check(), 1);
    EXPECT_EQ(s.room.Get(s.controller, "moved"), 1);
    EXPECT_EQ(s.room.Get(s.player, "LAST_X"), 203);
    EXPECT_EQ(s.room.Get(s.player, "LAST_Y"), kFloor - 3);
}

TEST(UnitSnapshot, EachKindOfChangeCounts) {
    {
        SafeRoom s;
        s.room.SetGlobal("inControl", s.block);
        EXPECT_EQ(s.Check(), 1) << "control changed hands";
        EXPECT_EQ(s.room.Get(s.block, "INCONTROL"), 1);
    }
    {
        SafeRoom s;
        s.room.Set(s.block, "x", 695);
        EXPECT_EQ(s.Check(), 1) << "a block moved 5 px";
    }
    {
        SafeRoom s;
        s.room.Set(s.laser, "blckRotateTarget", 90);
        s.room.Set(s.laser, "blckRotateCurrent", 90);
        EXPECT_EQ(s.Check(), 1) << "a laser block's new target";
        EXPECT_EQ(s.room.Get(s.laser, "LAST_ROT"), 90);
    }
}

TEST(UnitSnapshot, WithoutAPlayerAChangeIsEnough) {
    for (const bool died : {false, true}) {
        SafeRoom s;
        if (died) {
            game_test::CallByName(s.room, s.player, "instance_destroy", {});  // plyrObject still names it
        } else {
            s.room.SetGlobal("plyrObject", -4);
        }
        s.room.Set(s.block, "x", 690);
        s.room.Set(s.laser, "blckNoLaserTicks", 5);  // would be unsafe with a player
        EXPECT_EQ(s.Check(), 1) << (died ? "the player destroyed" : "no player");
    }
}

TEST(UnitSnapshot, NearTheNearestSpikeBlockIsUnsafeAndTheChangeIsUsedUp) {
    SafeRoom s;
    s.PlayerAt(100, kFloor);  // the circle at (82, 112) reaches the player
    EXPECT_EQ(s.Check(), 0);
    EXPECT_EQ(s.room.Get(s.player, "LAST_X"), 100) << "the change is taken in";
    s.PlayerAt(103, kFloor);
    s.room.Set(s.spikes, "x", 1500);  // the hazard gone, but nothing moved more than 4 px since
    EXPECT_EQ(s.Check(), 0);
    s.PlayerAt(108, kFloor);
    EXPECT_EQ(s.Check(), 1);
}

TEST(UnitSnapshot, AnyBusyLaserBlockIsUnsafe) {
    const struct {
        const char* var;
        double value;
        double expected;
    } kCases[] = {
        {"blckRotateCurrent", 1.5, 0},
        {"blckRotateCurrent", 1, 1},
        {"blckNoLaserTicks", 1, 0},
        {"xSpd", 0.3, 0},
        {"xSpd", 0.2, 1},
        {"ySpd", -0.3, 0},
        {"ySpd", -0.2, 1},
    };
    for (const auto& c : kCases) {
        SafeRoom s;
        s.room.Set(s.laser, c.var, c.value);
        s.PlayerAt(205, kFloor);
        EXPECT_EQ(s.Check(), c.expected) << c.var << " " << c.value;
    }
}

TEST(UnitSnapshot, OnlyGroundUnderThePlayerIsSafe) {
    const struct {
        const char* on;
        double x, y, expected;
    } kCases[] = {
        {"the floor", 300, kFloor, 1},   {"a control block", 716, 96, 1}, {"a player-only wall", 916, 96, 1},
        {"a one-way wall", 1116, 96, 1}, {"the air", 300, 60, 0},
    };
    for (const auto& c : kCases) {
        SafeRoom s;
        s.PlayerAt(c.x, c.y);
        EXPECT_EQ(s.Check(), c.expected) << c.on;
    }
}

}  // namespace
