// The player on a floor of oWall cells (tops at y 128): its set-up, the
// movement phases of its step (driven with the input record set as a step's
// gathering would leave it), landing and its sound, its events, and
// create_player; the save tag and scrApproach.
#include <algorithm>
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "game/save_area.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_services.h"
#include "runner/audio/audio_voice.h"
#include "runner/core/array.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "support/audio_loopback.h"

namespace {

using game_test::GameRoom;

constexpr int kFloor = 128;

void Floor(GameRoom& room) {
    for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
}

using game_test::CallByName;

// The input record of one step: a direction and the jump button (held for
// `held` earlier steps).
struct Input {
    double deltaX = 0;
    double but1 = 0;
    double but1T = 0;
};

void SetInput(GameRoom& room, int32_t player, const Input& in) {
    room.Set(player, "cDeltaX", in.deltaX);
    room.Set(player, "cBut1", in.but1);
    room.Set(player, "cBut1T", in.but1T);
}

// The player's step script alone (nothing moves), or the script and the
// physics as the step event runs them.
void StepScript(GameRoom& room, int32_t player, const Input& in) {
    SetInput(room, player, in);
    room.Run(player, qbl_Script_scPlayerStep);
}
void StepAndMove(GameRoom& room, int32_t player, const Input& in) {
    StepScript(room, player, in);
    room.Run(player, qbl_Script_scPhyAct);
}

struct PlayerRoom {
    // With `wallAhead`, a wall cell on the floor one pixel past the mask's right edge (x + 5).
    explicit PlayerRoom(int x = 100, int y = kFloor, bool wallAhead = false) {
        Floor(room);
        room.Preset("hasWand", 0);
        room.Preset("debugMode", 0);
        if (wallAhead) room.Place("oWall", x + 6, kFloor - 32);
        player = room.Place("oPlayer", x, y);
        room.Start();
        room.Set(player, "switchCool", 0);
    }
    GameRoom room;
    int32_t player = -1;
};

TEST(Player, SetUpGivesThePlayersValuesOverTheUnitDefaults) {
    PlayerRoom p;
    GameRoom& room = p.room;
    const int32_t id = p.player;
    room.Set(id, "switchCool", 10);
    struct Value {
        const char* name;
        double value;
    } values[] = {{"phyGroundFriction", 0.85}, {"phyAirFriction", 0.95}, {"phyOverMaxFriction", 0.5},
                  {"phyMoveWithBelow", 1},      {"phyMoveTop", 0},        {"phyIsBlock", 0},
                  {"plyrRunSpeed", 1.5},        {"plyrPushSpeed", 0.75},  {"plyrRunAccel", 0.25},
                  {"plyrAirControl", 0.75},     {"plyrJumpSpeed", 4},     {"plyrReleaseJumpSpeed", 2},
                  {"plyrFallSpeed", 10},        {"plyrFacingDir", 1},     {"plyrFacingLastDir", 1},
                  {"plyrNoDoorTicks", 10},      {"switchCool", 10},       {"canControl", 1},
                  {"isOnGround", 1},            {"isBunny", qbl::noone},  {"isBunnyTicks", -1},
                  {"bunnyDirHold", 1},          {"animSpeed", 0.125},     {"IDLE", 0},
                  {"CHANGEDIR", 9},             {"SWING", 7},             {"animState", 0},
                  {"animLastState", 0},         {"canStepPuff", 1},       {"soLand", -1},
                  {"soJump", -1},               {"plyrPreJumpTicks", 0},  {"unitDoSave", 1}};
    for (const Value& v : values) EXPECT_EQ(room.Get(id, v.name), v.value) << v.name;
    EXPECT_EQ(room.Get(id, "animSpriteIndex"), GameRoom::SpriteIndex("sMaskNone"));
    // The save tag.
    RValue tag{};
    ASSERT_TRUE(Variable_GetValue(room.Instance(id), qbl::v::ID.id, ARRAY_INDEX_NONE, &tag));
    ASSERT_NE(RValue_GetStringText(&tag), nullptr);
    EXPECT_EQ(std::string(RValue_GetStringText(&tag)), "PLAYER");
    RValue_Free(&tag);
}

TEST(Player, ACreatedPlayerLiftsOneOverlappingUnitBy32) {
    GameRoom room;
    Floor(room);
    const int32_t a = room.Place("oControlBlockPushOnly", 100, 112);
    const int32_t b = room.Place("oControlBlockPushOnly", 104, 112);
    const int32_t player = room.Place("oPlayer", 100, kFloor);
    room.Start();
    const double lifted = (room.Get(a, "y") == 80) + (room.Get(b, "y") == 80);
    EXPECT_EQ(lifted, 1);
    EXPECT_EQ(room.Get(a, "y") + room.Get(b, "y"), 112 + 80);
    EXPECT_EQ(room.Get(player, "y"), kFloor);
}

TEST(Player, RunningSettlesAtTheRunSpeed) {
    PlayerRoom p;
    const double expected[] = {0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.5, 1.5};
    for (double e : expected) {
        StepScript(p.room, p.player, {1});
        EXPECT_EQ(p.room.Get(p.player, "xSpd"), e);
        EXPECT_EQ(p.room.Get(p.player, "isMoving"), 1);
    }
}

// Walking into a wall at run speed: the push cap, reached through the over-cap halving.
TEST(Player, PushingBringsTheRunSpeedDownToThePushSpeed) {
    PlayerRoom p(106, kFloor, true);
    p.room.Set(p.player, "xSpd", 1.5);
    const double expected[] = {0.875, 0.75, 0.75};
    for (double e : expected) {
        StepScript(p.room, p.player, {1});
        EXPECT_EQ(p.room.Get(p.player, "isPushing"), 1);
        EXPECT_EQ(p.room.Get(p.player, "xSpd"), e);
    }
}

TEST(Player, FrictionWithoutADirectionOnTheGroundAndInTheAir) {
    struct Case {
        int y;
        double start, afterOne, afterTwo, facing;
    } cases[] = {
        {kFloor, 1, 0.85, 0.7225, 1},
        {kFloor - 40, 1, 0.95, 0.9025, 1},
        {kFloor, -1, -0.85, -0.7225, -1},
    };
    for (const Case& c : cases) {
        PlayerRoom p(100, c.y);
        p.room.Set(p.player, "xSpd", c.start);
        StepScript(p.room, p.player, {});
        EXPECT_DOUBLE_EQ(p.room.Get(p.player, "xSpd"), c.afterOne) << c.y;
        StepScript(p.room, p.player, {});
        EXPECT_DOUBLE_EQ(p.room.Get(p.player, "xSpd"), c.afterTwo) << c.y;
        EXPECT_EQ(p.room.Get(p.player, "plyrFacingDir"), c.facing) << c.start;
    }
}

TEST(Player, FallSpeedAboveTheCapIsHalvedButNotBelowIt) {
    struct Case {
        double start, afterOne, afterTwo;
    } cases[] = {{15, 10, 10}, {30, 15, 10}, {-30, -15, -10}, {9, 9, 9}};
    for (const Case& c : cases) {
        PlayerRoom p(100, kFloor - 100);
        p.room.Set(p.player, "ySpd", c.start);
        StepScript(p.room, p.player, {});
        EXPECT_EQ(p.room.Get(p.player, "ySpd"), c.afterOne) << c.start;
        StepScript(p.room, p.player, {});
        EXPECT_EQ(p.room.Get(p.player, "ySpd"), c.afterTwo) << c.start;
    }
}

// Pressed at step 0 and held (or let go at `release`): the wind-up reads 3,
// 2, 1 and the player leaves the ground at step 3 with ySpd -4; with the
// button up the rise is cut to 2 from the step after the launch.
TEST(Player, AJumpLeavesTheGroundThreeStepsAfterThePressAndReleaseCutsTheRise) {
    for (int release : {1, 4, 99}) {
        PlayerRoom p;
        GameRoom& room = p.room;
        for (int step = 0; step <= 4; ++step) {
            const bool held = step < release;
            StepScript(room, p.player, {0, held ? 1.0 : 0.0, static_cast<double>(step)});
            if (step < 3) {
                EXPECT_EQ(room.Get(p.player, "plyrPreJumpTicks"), 3 - step) << release << " step " << step;
            } else if (step == 3) {
                EXPECT_EQ(room.Get(p.player, "ySpd"), -4) << release;
                EXPECT_EQ(room.Get(p.player, "didJump"), 1) << release;
                EXPECT_EQ(room.Get(p.player, "isOnGround"), 0) << release;
            } else if (held) {
                EXPECT_LT(room.Get(p.player, "ySpd"), -3) << release;
            } else {
                EXPECT_EQ(room.Get(p.player, "ySpd"), -2) << release;
            }
            room.Run(p.player, qbl_Script_scPhyAct);
            if (step < 3) {
                EXPECT_EQ(room.Get(p.player, "y"), kFloor) << release << " step " << step;
            }
        }
        EXPECT_LT(room.Get(p.player, "y"), kFloor - 4) << release;
    }
}

// How high a jump goes: gravity (0.2) is added before each move, so a held
// jump rises 3.8 + 3.6 + ... + 0.2 = 38 pixels; let go after the launch step
// (3.8) the rise is cut to 2 and then rises 1.8 + 1.6 + ... + 0.2 = 9 more.
// Ledges a jump must reach are laid out by these heights.
TEST(Player, AHeldJumpRises38PixelsAndACutOne13) {
    const struct {
        int heldSteps;
        int rise;
    } cases[] = {{99, 38}, {4, 13}};
    for (const auto& c : cases) {
        PlayerRoom p;
        double top = kFloor;
        for (int step = 0; step < 60; ++step) {
            const bool held = step < c.heldSteps;
            StepAndMove(p.room, p.player, {0, held ? 1.0 : 0.0, static_cast<double>(step)});
            top = std::min(top, p.room.Get(p.player, "y"));
        }
        EXPECT_EQ(kFloor - top, c.rise) << c.heldSteps;
        EXPECT_EQ(p.room.Get(p.player, "y"), kFloor) << "landed again, " << c.heldSteps;
    }
}

TEST(Player, AJumpStartsOnlyOnAFreshPressOnTheGroundWithNothingRunning) {
    struct Case {
        const char* why;
        int y;
        double but1T, switchCool, swing, expected;
    } cases[] = {
        {"a fresh press", kFloor, 0, 0, 0, 3},
        {"held from before", kFloor, 1, 0, 0, 0},
        {"cool-down", kFloor, 0, 1, 0, 0},
        {"swinging", kFloor, 0, 0, 5, 0},
        {"in the air", kFloor - 40, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PlayerRoom p(100, c.y);
        p.room.Set(p.player, "switchCool", c.switchCool);
        p.room.Set(p.player, "plyrSwingTicks", c.swing);
        StepScript(p.room, p.player, {0, 1, c.but1T});
        EXPECT_EQ(p.room.Get(p.player, "plyrPreJumpTicks"), c.expected) << c.why;
    }
}

TEST(Player, ControlCoolDownCountsDownToZero) {
    PlayerRoom p;
    p.room.Set(p.player, "switchCool", 2);
    const double expected[] = {1, 0, 0};
    for (double e : expected) {
        StepScript(p.room, p.player, {});
        EXPECT_EQ(p.room.Get(p.player, "switchCool"), e);
    }
}

// Running right at 1.5, then holding left: the new facing at once, the
// speed damped by 0.8 after the acceleration for nine steps, then not.
TEST(Player, ATurnFacesTheNewWayAtOnceAndDampsForNineSteps) {
    PlayerRoom p;
    p.room.Set(p.player, "xSpd", 1.5);
    const double expected[] = {1.0,        0.6,         0.28,       0.024,       -0.1808,
                               -0.34464,   -0.475712,   -0.5805696, -0.66445568, -0.91445568};
    for (size_t n = 0; n < std::size(expected); ++n) {
        StepScript(p.room, p.player, {-1});
        EXPECT_NEAR(p.room.Get(p.player, "xSpd"), expected[n], 1e-9) << "step " << n + 1;
        EXPECT_EQ(p.room.Get(p.player, "plyrFacingDir"), -1) << "step " << n + 1;
        EXPECT_EQ(p.room.Get(p.player, "plyrChangeDirTicks"), 19 - static_cast<double>(n)) << "step " << n + 1;
    }
}

// A turn under way (started by holding left at 1.5: speed 1.0 and 19 ticks
// left) ends in the step a jump wind-up starts, a swing runs or the ground
// is left: the counter is cleared, the speed is not damped (1.0 − 0.25 on the
// ground, − 0.25 × 0.75 in the air) and the facing follows the speed again.
TEST(Player, ATurnEndsWhenAJumpWindUpStartsASwingRunsOrTheGroundIsLeft) {
    struct Case {
        const char* why;
        Input input;
        double swing, y, xSpd;
    } cases[] = {
        {"a jump wind-up", {-1, 1, 0}, 0, kFloor, 0.75},
        {"a swing", {-1}, 5, kFloor, 0.75},
        {"off the ground", {-1}, 0, kFloor - 40, 0.8125},
    };
    for (const Case& c : cases) {
        PlayerRoom p;
        p.room.Set(p.player, "xSpd", 1.5);
        StepScript(p.room, p.player, {-1});
        ASSERT_EQ(p.room.Get(p.player, "plyrChangeDirTicks"), 19) << c.why;
        p.room.Set(p.player, "plyrSwingTicks", c.swing);
        p.room.Set(p.player, "y", c.y);
        StepScript(p.room, p.player, c.input);
        EXPECT_EQ(p.room.Get(p.player, "plyrChangeDirTicks"), 0) << c.why;
        EXPECT_DOUBLE_EQ(p.room.Get(p.player, "xSpd"), c.xSpd) << c.why;
        EXPECT_EQ(p.room.Get(p.player, "plyrFacingDir"), 1) << c.why;
    }
}

TEST(Player, ATurnCannotStartInTheAir) {
    PlayerRoom p(100, kFloor - 40);
    p.room.Set(p.player, "xSpd", 1.5);
    StepScript(p.room, p.player, {-1});
    EXPECT_EQ(p.room.Get(p.player, "plyrChangeDirTicks"), 0);
    EXPECT_DOUBLE_EQ(p.room.Get(p.player, "xSpd"), 1.5 - 0.25 * 0.75);
    EXPECT_EQ(p.room.Get(p.player, "plyrFacingDir"), 1);
}

// Landing with audio on (loopback device): a fall of 28 pixels lands hard,
// sets the landing counter and plays a stone land sound on the player's
// node; a fall of one pixel does neither.
class PlayerSound : public game_test::GameAudioTest {};

TEST_F(PlayerSound, AHardLandingSetsTheCounterAndPlaysTheMaterialsLandSound) {
    struct Case {
        int height;
        bool hard;
    } cases[] = {{28, true}, {1, false}};
    for (const Case& c : cases) {
        GameRoom room;
        Floor(room);
        const int32_t player = room.Place("oPlayer", 100, kFloor - c.height);
        Start(room);
        room.Run(player, qbl_Script_scNodeCreate, {60, 180, 1});
        bool landed = false;
        for (int step = 0; step < 60 && !landed; ++step) {
            StepAndMove(room, player, {});
            landed = room.Get(player, "y") == kFloor;
        }
        ASSERT_TRUE(landed) << c.height;
        StepAndMove(room, player, {});
        EXPECT_EQ(room.Get(player, "plyrLandTicks"), c.hard ? 12 : 0) << c.height;
        EXPECT_EQ(room.Get(player, "didLand"), 0) << c.height;
        const double voice = room.Get(player, "soLand");
        if (!c.hard) {
            EXPECT_EQ(voice, -1);
            continue;
        }
        const CAudioVoice* played = Audio_GetVoice(static_cast<int32_t>(voice));
        ASSERT_NE(played, nullptr);
        const int stone[] = {GameRoom::SoundIndex("soPlayer_Land_Stone_1"), GameRoom::SoundIndex("soPlayer_Land_Stone_2"),
                             GameRoom::SoundIndex("soPlayer_Land_Stone_3")};
        EXPECT_NE(std::find(std::begin(stone), std::end(stone), played->soundId), std::end(stone)) << played->soundId;
        StepAndMove(room, player, {});
        EXPECT_EQ(room.Get(player, "plyrLandTicks"), 11);
    }
}

// A player without control sees an empty record: a held direction in the
// record is cleared before the step script, so only friction acts.
TEST(Player, ThePlayersStepClearsTheInputWhenItHasNoControl) {
    PlayerRoom p;
    p.room.Set(p.player, "xSpd", 1);
    p.room.Set(p.player, "cDeltaX", 1);
    p.room.Frames(1);
    EXPECT_DOUBLE_EQ(p.room.Get(p.player, "xSpd"), 0.85);
    EXPECT_EQ(p.room.Get(p.player, "cDeltaX"), 0);
}

TEST(CreatePlayer, MakesOnePlayerWithControlAndASecondCallChangesNothing) {
    GameRoom room;
    Floor(room);
    const int32_t controller = room.Place("oController", 0, 0);
    const int32_t block = room.Place("oControlBlockPushOnly", 300, 112);
    room.Start();
    game_test::SaveArea saves;  // the new player is saved
    saves.Use(room);
    room.Set(controller, "roomBEAT", 0);  // as the controller's create leaves it
    room.Set(block, "x", 310);
    room.SetGlobal("inControl", block);
    room.Run(controller, qbl_Script_create_player, {100, kFloor});
    const double player = room.Global("plyrObject");
    ASSERT_GT(player, 0);
    EXPECT_EQ(CallByName(room, controller, "instance_number", {static_cast<double>(GameRoom::ObjectIndex("oPlayer"))}), 1);
    EXPECT_EQ(room.Get(player, "x"), 100);
    EXPECT_EQ(room.Global("inControl"), player);
    EXPECT_EQ(room.Get(controller, "IC"), player);
    // The player's creation refreshed every unit while the block held control.
    EXPECT_EQ(room.Get(block, "INCONTROL"), 1);
    EXPECT_EQ(room.Get(block, "LAST_X"), 310);
    EXPECT_EQ(room.Get(player, "INCONTROL"), 0);

    room.SetGlobal("inControl", block);
    room.Set(controller, "IC", 7);
    room.Run(controller, qbl_Script_create_player, {200, kFloor});
    EXPECT_EQ(CallByName(room, controller, "instance_number", {static_cast<double>(GameRoom::ObjectIndex("oPlayer"))}), 1);
    EXPECT_EQ(room.Global("plyrObject"), player);
    EXPECT_EQ(room.Global("inControl"), block);
    EXPECT_EQ(room.Get(controller, "IC"), 7);
}

TEST(CreatePlayer, WithoutAControllerMakesNoPlayer) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 300, 112);
    room.Start();
    room.Run(block, qbl_Script_create_player, {100, kFloor});
    EXPECT_EQ(CallByName(room, block, "instance_number", {static_cast<double>(GameRoom::ObjectIndex("oPlayer"))}), 0);
}

TEST(SharedScripts, ApproachStepsTowardsTheTargetWithoutPassingIt) {
    GameRoom room;
    const int32_t any = room.Place("oAligner", 0, 0);
    room.Start();
    struct Case {
        double value, target, step, expected;
    } cases[] = {{3, 10, 4, 7}, {9, 10, 4, 10}, {10, 3, 4, 6}, {5, 3, 4, 3}, {10, 10, 4, 10}, {0.5, 1, 0.25, 0.75}};
    for (const Case& c : cases) {
        EXPECT_EQ(room.Run(any, qbl_Script_scrApproach, {c.value, c.target, c.step}), c.expected)
            << c.value << " " << c.target << " " << c.step;
    }
}

}  // namespace
