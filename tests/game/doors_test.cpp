// The door: its set-up, the link it follows (itself when unlinked, so open;
// a trigger that is off closes it in 16 steps), the frame offset it draws
// while moving, the sprites of each room design and the always-save door,
// and the player let in only when it is fully open.
#include <string>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;

constexpr int kFloor = 128;
constexpr double kNoone = -4;

// A floor, a door on it at (300, 128), a lock-on trigger (off, and linked to
// itself, so it stays off) and, when asked, the player standing in the door.
struct DoorRoom {
    explicit DoorRoom(bool withPlayer = false, double roomDesign = 0) {
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
        door = room.Place("oDoor", 300, kFloor);
        lockOn = room.Place("oTriggerLockOn", 500, 64);
        if (withPlayer) player = room.Place("oPlayer", 300, kFloor);
        room.Preset("roomDesign", roomDesign);
        room.Preset("hasWand", 0);
        room.Preset("debugMode", 0);
        room.Preset("didDoor", 0);
        room.Preset("inputMethod", 0);
        room.Start();
        if (withPlayer) room.SetGlobal("inControl", player);
    }
    // The frame offset scDoorDraw draws at (its frame less doorIndex).
    double DrawnOffset() {
        BuiltinRecorder draws({"draw_sprite"});
        room.Run(door, qbl_Script_scDoorDraw);
        const std::vector<BuiltinCall> calls = draws.Of("draw_sprite");
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty()) return -1;
        EXPECT_EQ(calls[0].args.at(0), room.Get(door, "doorStyle"));
        EXPECT_EQ(calls[0].args.at(2), 300);
        EXPECT_EQ(calls[0].args.at(3), kFloor);
        return calls[0].args.at(1) - room.Get(door, "doorIndex");
    }
    bool PlayerExists() { return CallByName(room, door, "instance_exists", {double(player)}) > 0.5; }
    // One player step with up pressed in it.
    void PressUp() {
        room.Set(player, "cUp", 1);
        room.Set(player, "cUpT", 0);
        room.Run(player, qbl_Script_scPlayerStep);
    }

    GameRoom room;
    int32_t door = -1, lockOn = -1, player = -1;
};

TEST(Door, SetUpGivesAnOpenSelfLinkedDoorLeadingToItsOwnPlace) {
    DoorRoom d;
    const struct {
        const char* name;
        double value;
    } values[] = {
        {"targetTrigger", double(d.door)},
        {"triggerActive", 1},
        {"startActive", 0},
        {"active", 0},
        {"lockGradient", 1},
        {"doorStyle", double(GameRoom::SpriteIndex("sDoorOut_Sewer"))},
        {"doorIndex", 0},
        {"doorDestinationRoom", 0},  // the test room
        {"doorDestinationX", 300},
        {"doorDestinationY", kFloor},
        {"doorIsExit", 0},
        {"doorAlwaysSave", 0},
        {"doorIsSolved", 0},
        {"init", 0},
    };
    for (const auto& v : values) EXPECT_EQ(d.room.Get(d.door, v.name), v.value) << v.name;
    EXPECT_FALSE(d.room.IsSet(d.door, "ID")) << "the save tag is the creation code's";
}

TEST(Door, AnUnlinkedDoorStaysOpen) {
    DoorRoom d;
    for (int step = 1; step <= 40; ++step) {
        d.room.Frames(1);
        ASSERT_EQ(d.room.Get(d.door, "lockGradient"), 1) << step;
        ASSERT_EQ(d.DrawnOffset(), 0) << step;
    }
    EXPECT_EQ(d.room.Get(d.door, "active"), 1);
}

// lockGradient k/16 after step 16 - k; round((1 - k/16) x 8) with halves to
// the even neighbour.
TEST(Door, LinkedToAnInactiveTriggerItClosesIn16StepsDrawingEachOffset) {
    DoorRoom d;
    d.room.Set(d.door, "targetTrigger", d.lockOn);
    const double offsets[17] = {0, 0, 1, 2, 2, 2, 3, 4, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    EXPECT_EQ(d.DrawnOffset(), offsets[0]) << "as made";
    for (int step = 1; step <= 16; ++step) {
        d.room.Frames(1);
        EXPECT_EQ(d.room.Get(d.door, "lockGradient"), (16 - step) / 16.0) << step;
        EXPECT_EQ(d.DrawnOffset(), offsets[step]) << step;
    }
    d.room.Frames(5);
    EXPECT_EQ(d.room.Get(d.door, "lockGradient"), 0) << "shut it stays";
    EXPECT_EQ(d.room.Get(d.door, "active"), 0);
}

// A link to nothing reads as off; startActive turns either reading round.
TEST(Door, TheLinkTestOfNothingAndOfAnInvertedLink) {
    const struct {
        const char* what;
        double target;  // 0: the lock-on (off); -1: the door itself (on); else that id
        double startActive;
        double gradient;  // after 16 steps
    } cases[] = {
        {"linked to an instance that does not exist", 999999, 0, 0},
        {"linked to noone", kNoone, 0, 0},
        {"nothing, inverted", 999999, 1, 1},
        {"an off trigger, inverted", 0, 1, 1},
        {"itself, inverted", -1, 1, 0},
    };
    for (const auto& c : cases) {
        DoorRoom d;
        const double target = c.target == 0 ? d.lockOn : c.target == -1 ? d.door : c.target;
        d.room.Set(d.door, "targetTrigger", target);
        d.room.Set(d.door, "startActive", c.startActive);
        d.room.Frames(16);
        EXPECT_EQ(d.room.Get(d.door, "lockGradient"), c.gradient) << c.what;
    }
}

TEST(Door, EachRoomDesignHasItsExitAndEntranceSprites) {
    const struct {
        double design;
        const char* out;
        const char* in;
    } looks[] = {
        {0, "sDoorOut_Sewer", "sDoorIn_Sewer"},
        {1, "sDoorOut_Grass", "sDoorIn_Grass"},
        {2, "sDoorOut_Library", "sDoorIn_Library"},
        {3, "sDoorOut_Library", "sDoorIn_Library"},
        {1.75, "sDoorOut_Grass", "sDoorIn_Grass"},  // its whole-number part
    };
    for (const auto& l : looks) {
        for (const double exit : {0.0, 1.0}) {
            DoorRoom d(false, l.design);
            d.room.Set(d.door, "doorIsExit", exit);
            d.room.Frames(1);
            EXPECT_EQ(d.room.Get(d.door, "sDoorOut"), GameRoom::SpriteIndex(l.out)) << l.design;
            EXPECT_EQ(d.room.Get(d.door, "sDoorIn"), GameRoom::SpriteIndex(l.in)) << l.design;
            EXPECT_EQ(d.room.Get(d.door, "doorStyle"), GameRoom::SpriteIndex(exit == 1 ? l.out : l.in)) << l.design;
            // Fixed at the first step: a later design changes nothing.
            d.room.SetGlobal("roomDesign", 0);
            d.room.Frames(1);
            EXPECT_EQ(d.room.Get(d.door, "sDoorOut"), GameRoom::SpriteIndex(l.out)) << l.design;
        }
    }
}

// doorIsExit 0 with doorAlwaysSave 1: the entrance sprite in the first step,
// the exit sprite from the second, and the solved mark cleared in every step.
TEST(Door, AnAlwaysSaveDoorBecomesAnExitThatIsNeverSolved) {
    DoorRoom d;
    d.room.Set(d.door, "doorAlwaysSave", 1);
    d.room.Frames(1);
    EXPECT_EQ(d.room.Get(d.door, "doorStyle"), GameRoom::SpriteIndex("sDoorIn_Sewer"));
    EXPECT_EQ(d.room.Get(d.door, "doorIsExit"), 1);
    d.room.Frames(1);
    EXPECT_EQ(d.room.Get(d.door, "doorStyle"), GameRoom::SpriteIndex("sDoorOut_Sewer"));
    for (int step = 3; step <= 5; ++step) {
        d.room.Set(d.door, "doorIsSolved", 1);  // as the fade marks it
        d.room.Frames(1);
        EXPECT_EQ(d.room.Get(d.door, "doorIsSolved"), 0) << step;
    }
}

// Closed by an off trigger, then the trigger turns on for good: the door
// opens over 16 steps, and up at it lets the player in only once it is at
// exactly 1.
TEST(Door, ThePlayerGetsInOnlyWhenTheDoorIsFullyOpen) {
    DoorRoom d(true);
    d.room.Set(d.door, "targetTrigger", d.lockOn);
    d.room.Frames(20);
    ASSERT_EQ(d.room.Get(d.door, "lockGradient"), 0);
    d.room.Set(d.lockOn, "triggerActive", 1);
    for (int step = 1; step <= 15; ++step) {
        d.room.Frames(1);
        ASSERT_EQ(d.room.Get(d.door, "lockGradient"), step / 16.0) << step;
        d.PressUp();
        EXPECT_TRUE(d.PlayerExists()) << "opening, step " << step;
        EXPECT_EQ(d.room.Global("didDoor"), 0) << step;
    }
    d.room.Frames(1);
    ASSERT_EQ(d.room.Get(d.door, "lockGradient"), 1);
    d.PressUp();
    EXPECT_FALSE(d.PlayerExists());
    EXPECT_EQ(d.room.Global("didDoor"), 1);
    EXPECT_EQ(game_test::LiveInstancesOf("oPlayerLeaveRoom").size(), 1u);
}

}  // namespace
