// The floating control blocks (no-gravity, spiked, powered, and the laser
// block's hover steering) in open space: the speed tables of steering, the
// limits and friction, the direction frames, the release of control and the
// cool-down, the spiked block's kill circle, pushes and spike loop, and the
// powered block's power from its trigger link. Blocks stand at (kX, kY);
// sMaskBlock spans x - 16 .. x + 15, the spiked block's box x - 10 .. x + 9;
// the player's mask spans x - 6 .. x + 5, y - 21 .. y - 1.
#include <cmath>
#include <string>
#include <vector>

#include "game/call_recorder.h"
#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"
#include "runner/audio/audio_voice.h"
#include "runner/object/instance.h"

namespace {

using game_test::GameRoom;
using game_test::KeyPlayback;
using game_test::LiveInstancesOf;

constexpr int32_t kX = 200, kY = 200;
constexpr uint8_t kRight = 39, kC = 67;
constexpr double kSettle = 17.0 / 12;  // v = 0.85 (v + 0.25)
// The runner's lengthdir works in single precision: the diagonal figures hold to it.
constexpr double kFloat = 1e-6;
const double kDiagonalSettle = 0.85 * 0.25 * std::cos(M_PI / 4) / 0.15;

struct Kind {
    const char* object;
    CompiledScriptFn step;
    CompiledScriptFn anims;
};
const Kind kNoGrav{"oControlBlockNoGrav", qbl_Script_scBlockNoGravStep, qbl_Script_scBlockNoGravAnims};
const Kind kSpike{"oControlBlockSpike", qbl_Script_scBlockSpikesStep, qbl_Script_scBlockSpikesAnims};
const Kind kPowered{"oControlBlockPowered", qbl_Script_scBlockPoweredStep, qbl_Script_scBlockPoweredAnims};
const Kind kLaser{"oControlBlockLaser", qbl_Script_scBlockLaserStep, qbl_Script_scBlockLaserAnims};
const Kind kKinds[] = {kNoGrav, kSpike, kPowered, kLaser};

bool Is(const Kind& k, const Kind& kind) { return std::string(k.object) == kind.object; }
bool IsPowered(const Kind& k) { return Is(k, kPowered); }
// Half the width of the kind's box: x - half .. x + half - 1.
int Half(const Kind& k) { return Is(k, kSpike) ? 10 : 16; }

// A powered block's creation code would link it; here startActive 1 with
// the unassigned self-link powers it.
void PowerIfNeeded(GameRoom& room, const Kind& k, int32_t block) {
    if (IsPowered(k)) room.Set(block, "startActive", 1);
}

// A room with the block and no player near it, started.
struct BlockRoom {
    explicit BlockRoom(const Kind& k, bool controlled = true) {
        block = room.Place(k.object, kX, kY);
        room.Preset("plyrObject", qbl::noone);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        if (controlled) room.Preset("inControl", block);
        room.Start();
        PowerIfNeeded(room, k, block);
    }
    GameRoom room;
    int32_t block = -1;
};

// The block steered with this input record, as a step's gathering leaves it.
void Steer(GameRoom& room, int32_t block, double dx, double dy, double but2 = 0, double but2T = 0) {
    room.SetGlobal("inControl", block);
    room.Set(block, "cDeltaX", dx);
    room.Set(block, "cDeltaY", dy);
    room.Set(block, "cBut1", 0);
    room.Set(block, "cBut1T", 0);
    room.Set(block, "cBut2", but2);
    room.Set(block, "cBut2T", but2T);
}

TEST(FloatingBlocks, SetUpValues) {
    struct Value {
        const char* name;
        double noGrav, spike, powered, laser;
    } values[] = {
        {"phyGrav", 0, 0, 0, 0},           {"phyFriction", 0.8, 0.8, 0.8, 0.8},
        {"phyOverMaxFriction", 0.85, 0.85, 0.85, 0.85},
        {"phyXBePush", 1, 1, 1, 1},        {"phyYBePush", 1, 0, 0, 1},
        {"phyMoveWithBelow", 0, 0, 0, 0},  {"phyMoveTop", 1, 1, 1, 1},
        {"canControl", 1, 1, 1, 1},        {"switchCool", 2, 2, 2, 2},
        {"blckMoveSpeed", 1.25, 1, 1, 1.25}, {"blckMoveAccel", 0.25, 0.25, 0.25, 0.25},
        {"isMovingX", 0, 0, 0, 0},         {"isMovingY", 0, 0, 0, 0},
        {"isOnGround", 0, 0, 0, 0},        {"canPush", 1, 1, 1, 1},
        {"soHum", -1, -1, -1, -1},         {"soHover", -1, -1, -1, -1},
    };
    for (int n = 0; n < 4; ++n) {
        GameRoom room;
        const int32_t block = room.Place(kKinds[n].object, kX, kY);
        room.Start();
        for (const Value& v : values) {
            const double expected[] = {v.noGrav, v.spike, v.powered, v.laser};
            EXPECT_EQ(room.Get(block, v.name), expected[n]) << kKinds[n].object << " " << v.name;
        }
        EXPECT_EQ(room.Get(block, "cBut2"), 0) << "an empty input record";
    }
    GameRoom room;
    const int32_t spike = room.Place(kSpike.object, kX, kY);
    const int32_t powered = room.Place(kPowered.object, kX + 100, kY);
    room.Start();
    EXPECT_EQ(room.Get(spike, "animImageIndex"), 0);
    EXPECT_EQ(room.Get(spike, "animSpeed"), 0.125);
    EXPECT_EQ(room.Get(powered, "active"), 0);
    EXPECT_EQ(room.Get(powered, "startActive"), 0);
    EXPECT_EQ(room.Get(powered, "targetTrigger"), powered) << "linked to itself";
    EXPECT_EQ(room.Get(powered, "didLand"), 0);
}

// A held straight input from rest, along either axis: the acceleration is
// added before the limit, so the speed passes the limit and settles at 17/12.
TEST(FloatingBlocks, SteeringFromRestFollowsEachKindsSpeedTable) {
    const std::vector<double> fast = {0.25, 0.5, 0.75, 1.0, 1.25, 1.275, 1.29625};
    const std::vector<double> slow = {0.25, 0.5, 0.75, 1.0, 1.0625, 1.115625};
    struct Axis {
        double dx, dy;
        const char* along;
        const char* across;
        double sign;
    } axes[] = {{1, 0, "xSpd", "ySpd", 1}, {0, -1, "ySpd", "xSpd", -1}, {0, 1, "ySpd", "xSpd", 1}};
    for (const Kind& k : kKinds) {
        const std::vector<double>& table = Is(k, kNoGrav) || Is(k, kLaser) ? fast : slow;
        for (const Axis& a : axes) {
            BlockRoom r(k);
            Steer(r.room, r.block, a.dx, a.dy);
            for (size_t step = 0; step < table.size(); ++step) {
                r.room.Run(r.block, k.step);
                EXPECT_NEAR(r.room.Get(r.block, a.along), a.sign * table[step], 1e-12) << k.object << " " << a.along << " step " << step + 1;
                EXPECT_NEAR(r.room.Get(r.block, a.across), 0, 1e-12) << k.object;
            }
            for (int n = 0; n < 300; ++n) r.room.Run(r.block, k.step);
            EXPECT_NEAR(r.room.Get(r.block, a.along), a.sign * kSettle, 1e-9) << k.object << " settles above the limit";
            EXPECT_EQ(r.room.Get(r.block, a.dx != 0 ? "isMovingX" : "isMovingY"), 1);
            EXPECT_EQ(r.room.Get(r.block, a.dx != 0 ? "isMovingY" : "isMovingX"), 0);
        }
    }
}

// A diagonal splits the acceleration and the limit by cos 45 degrees; it
// settles at about 1.0017 a axis. Without input each axis is multiplied by
// 0.8 a step, steered (no input) or free.
TEST(FloatingBlocks, DiagonalsSettleNearOneAndLettingGoSlowsByFourFifths) {
    for (const Kind& k : kKinds) {
        BlockRoom r(k);
        Steer(r.room, r.block, -1, 1);
        r.room.Run(r.block, k.step);
        EXPECT_NEAR(r.room.Get(r.block, "xSpd"), -0.25 * std::cos(M_PI / 4), kFloat) << k.object;
        EXPECT_NEAR(r.room.Get(r.block, "ySpd"), 0.25 * std::cos(M_PI / 4), kFloat) << k.object;
        for (int n = 0; n < 400; ++n) r.room.Run(r.block, k.step);
        EXPECT_NEAR(r.room.Get(r.block, "xSpd"), -kDiagonalSettle, kFloat) << k.object;
        EXPECT_NEAR(r.room.Get(r.block, "ySpd"), kDiagonalSettle, kFloat) << k.object;
        EXPECT_NEAR(kDiagonalSettle, 1.0017, 1e-4);

        for (const bool controlled : {true, false}) {
            r.room.Set(r.block, "xSpd", 1.25);
            r.room.Set(r.block, "ySpd", -0.5);
            Steer(r.room, r.block, 0, 0);
            if (!controlled) r.room.SetGlobal("inControl", qbl::noone);
            double x = 1.25, y = -0.5;
            for (int n = 0; n < 3; ++n) {
                r.room.Run(r.block, k.step);
                x *= 0.8;
                y *= 0.8;
                EXPECT_NEAR(r.room.Get(r.block, "xSpd"), x, 1e-12) << k.object << " controlled " << controlled;
                EXPECT_NEAR(r.room.Get(r.block, "ySpd"), y, 1e-12) << k.object << " controlled " << controlled;
            }
        }
    }
}

// From the settled right speed to up-and-right: 0.1768 added, then eased by
// 0.85; the vertical speed starts under its limit and is left.
TEST(FloatingBlocks, TurningToADiagonalEasesTheFastAxisDown) {
    BlockRoom r(kNoGrav);
    Steer(r.room, r.block, 1, 0);
    for (int n = 0; n < 300; ++n) r.room.Run(r.block, kNoGrav.step);
    Steer(r.room, r.block, 1, -1);
    r.room.Run(r.block, kNoGrav.step);
    const double c = 0.25 * std::cos(M_PI / 4);
    EXPECT_NEAR(r.room.Get(r.block, "xSpd"), (kSettle + c) * 0.85, kFloat);
    EXPECT_NEAR(r.room.Get(r.block, "xSpd"), 1.3544, 1e-4);
    EXPECT_NEAR(r.room.Get(r.block, "ySpd"), -c, kFloat);
    for (int n = 0; n < 300; ++n) r.room.Run(r.block, kNoGrav.step);
    EXPECT_NEAR(r.room.Get(r.block, "xSpd"), kDiagonalSettle, kFloat);
}

// The no-gravity block's frame by input pair; the powered block's the same
// pairs one frame on; the laser block's overlay 4 to 11 (none without input).
TEST(FloatingBlocks, FramesFollowTheInputPair) {
    struct Case {
        double dx, dy;
        double noGrav, powered, laserOverlay;
    } cases[] = {
        {0, 0, 1, 2, 0},   {1, 0, 2, 3, 4},   {1, -1, 3, 4, 5}, {0, -1, 4, 5, 6}, {-1, -1, 5, 6, 7},
        {-1, 0, 6, 7, 8},  {-1, 1, 7, 8, 9},  {0, 1, 8, 9, 10}, {1, 1, 9, 10, 11},
    };
    GameRoom room;
    const int32_t noGrav = room.Place(kNoGrav.object, kX, kY);
    const int32_t powered = room.Place(kPowered.object, kX + 100, kY);
    const int32_t laser = room.Place(kLaser.object, kX + 200, kY);
    room.Preset("plyrObject", qbl::noone);
    room.Start();
    room.Set(powered, "startActive", 1);
    for (const Case& c : cases) {
        Steer(room, noGrav, c.dx, c.dy);
        room.Run(noGrav, kNoGrav.anims);
        EXPECT_EQ(room.Get(noGrav, "image_index"), c.noGrav) << c.dx << ", " << c.dy;
        Steer(room, powered, c.dx, c.dy);
        room.Run(powered, kPowered.anims);
        EXPECT_EQ(room.Get(powered, "image_index"), c.powered) << c.dx << ", " << c.dy;
        Steer(room, laser, c.dx, c.dy);
        room.Run(laser, kLaser.anims);
        EXPECT_EQ(room.Get(laser, "animDirIndicator"), c.laserOverlay) << c.dx << ", " << c.dy;
        EXPECT_EQ(room.Get(laser, "image_index"), 0);
    }
    // Free, whatever the record held.
    room.SetGlobal("inControl", qbl::noone);
    room.Run(noGrav, kNoGrav.anims);
    EXPECT_EQ(room.Get(noGrav, "image_index"), 0);
    room.Run(laser, kLaser.anims);
    EXPECT_EQ(room.Get(laser, "animDirIndicator"), 0);
}

// Opposite keys cancel: no steering on that axis, the frame by the other axis alone.
TEST(FloatingBlocks, OppositeKeysHeldTogetherSteerOnlyTheOtherAxis) {
    BlockRoom r(kNoGrav);
    std::vector<std::vector<uint8_t>> frames(3, {37, 39, 38});  // left, right, up
    KeyPlayback keys(frames);
    r.room.Set(r.block, "xSpd", 1);
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.block, "cDeltaX"), 0);
    EXPECT_EQ(r.room.Get(r.block, "isMovingX"), 0);
    EXPECT_NEAR(r.room.Get(r.block, "xSpd"), 0.8, 1e-12);
    EXPECT_EQ(r.room.Get(r.block, "ySpd"), -0.25);
    EXPECT_EQ(r.room.Get(r.block, "image_index"), 4) << "up";
}

// ---- the release of control --------------------------------------------------

// A player far away on a floor, for the returning orb to fly to.
int32_t PlayerFarAway(GameRoom& room) {
    for (int x = 568; x <= 632; x += 32) room.Place("oWall", x, 512);
    const int32_t player = room.Place("oPlayer", 600, 512);
    room.Preset("plyrObject", player);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    return player;
}

class FloatingBlockSounds : public game_test::GameAudioTest {
protected:
    static bool Playing(double voice) { return Audio_IsPlaying(static_cast<int32_t>(voice)); }
    // The kind's block steered from the start, with its node and the hum's group loaded.
    int32_t Room(GameRoom& room, const Kind& k) {
        const int32_t block = room.Place(k.object, kX, kY);
        PlayerFarAway(room);
        room.Preset("inControl", block);
        Start(room);
        LoadAudioGroupOne();
        room.Run(block, qbl_Script_scNodeCreate);
        PowerIfNeeded(room, k, block);
        return block;
    }
    static size_t PullBacks(const game_test::CallRecorder& calls) {
        size_t n = 0;
        for (const auto& args : calls.Of("audio_play_sound_on")) n += args.size() > 1 && args[1] == GameRoom::SoundIndex("soOrb_PullBack");
        return n;
    }
};

// Steered right for three steps (hum and hover on), then a fresh C with the
// cool-down over: control goes, one pull-back, one returning orb made where
// the block stood before that step's move; the loops stop and the frame
// shows the block free in that step; from the next step its input is empty
// though the keys are still held.
TEST_F(FloatingBlockSounds, AFreshReleasePressGivesControlBackOnceAndStopsTheLoops) {
    for (const Kind& k : kKinds) {
        GameRoom room;
        const int32_t block = Room(room, k);
        std::vector<std::vector<uint8_t>> frames = {{kRight}, {kRight}, {kRight}, {kRight, kC}, {kRight, kC}, {kRight}};
        KeyPlayback keys(frames);
        game_test::CallRecorder calls({"audio_play_sound_on"});
        room.Frames(3);
        ASSERT_EQ(room.Get(block, "switchCool"), 0) << k.object;
        const double hum = room.Get(block, "soHum"), hover = room.Get(block, "soHover");
        EXPECT_TRUE(Playing(hum)) << k.object;
        EXPECT_TRUE(Playing(hover)) << k.object;
        const double x = room.Get(block, "x"), y = room.Get(block, "y");
        room.Frames(1);
        EXPECT_EQ(room.Global("inControl"), qbl::noone) << k.object;
        const std::vector<CInstance*> orbs = LiveInstancesOf("oOrb");
        ASSERT_EQ(orbs.size(), 1u) << k.object;
        EXPECT_EQ(room.Get(orbs[0]->id, "xstart"), x) << k.object;
        EXPECT_EQ(room.Get(orbs[0]->id, "ystart"), y) << k.object;
        EXPECT_EQ(room.Get(orbs[0]->id, "orbReturn"), 1) << k.object;
        EXPECT_EQ(PullBacks(calls), 1u) << k.object;
        EXPECT_FALSE(Playing(hum)) << k.object;
        EXPECT_FALSE(Playing(hover)) << k.object;
        // The kind's look of a free block.
        if (Is(k, kNoGrav)) {
            EXPECT_EQ(room.Get(block, "image_index"), 0);
        } else if (Is(k, kPowered)) {
            EXPECT_EQ(room.Get(block, "image_index"), 1) << "powered, free";
        } else if (Is(k, kSpike)) {
            EXPECT_EQ(room.Get(block, "sprite_index"), GameRoom::SpriteIndex("sControlBlockSpikes_Off"));
        } else {
            EXPECT_EQ(room.Get(block, "animDirIndicator"), 0);
        }
        room.Frames(2);
        for (const char* n : {"cRight", "cDeltaX", "cBut2", "isMovingX"}) EXPECT_EQ(room.Get(block, n), 0) << k.object << " " << n;
        EXPECT_EQ(LiveInstancesOf("oOrb").size(), 1u) << k.object;
        EXPECT_EQ(PullBacks(calls), 1u) << k.object;
    }
}

// Losing power while steered: canControl 0 and the release in that step,
// with one orb even when C goes down in the same step; the loops stop.
TEST_F(FloatingBlockSounds, APoweredBlockLosingPowerGivesControlBackOnce) {
    GameRoom room;
    const int32_t block = Room(room, kPowered);
    room.Set(block, "startActive", 0);
    room.Set(block, "triggerActive", 1);  // its own link
    std::vector<std::vector<uint8_t>> frames = {{kRight}, {kRight}, {kRight}, {kRight, kC}, {kRight}};
    KeyPlayback keys(frames);
    game_test::CallRecorder calls({"audio_play_sound_on"});
    room.Frames(3);
    const double hum = room.Get(block, "soHum"), hover = room.Get(block, "soHover");
    EXPECT_TRUE(Playing(hum));
    EXPECT_EQ(room.Get(block, "image_index"), 3) << "controlled, right";
    room.Set(block, "triggerActive", 0);
    room.Frames(1);
    EXPECT_EQ(room.Get(block, "canControl"), 0);
    EXPECT_EQ(room.Global("inControl"), qbl::noone);
    EXPECT_EQ(LiveInstancesOf("oOrb").size(), 1u);
    EXPECT_EQ(PullBacks(calls), 1u);
    EXPECT_FALSE(Playing(hum));
    EXPECT_FALSE(Playing(hover));
    EXPECT_EQ(room.Get(block, "image_index"), 0);
    room.Frames(5);
    EXPECT_EQ(LiveInstancesOf("oOrb").size(), 1u);
    EXPECT_EQ(PullBacks(calls), 1u);
}

// In the step in which the orb has just taken the block (cool-down 10), a
// fresh press does nothing.
TEST(FloatingBlocks, APressRightAfterTheOrbTookTheBlockDoesNothing) {
    for (const Kind& k : kKinds) {
        BlockRoom r(k);
        r.room.Set(r.block, "switchCool", 10);
        Steer(r.room, r.block, 0, 0, 1, 0);
        r.room.Run(r.block, k.step);
        EXPECT_EQ(r.room.Global("inControl"), r.block) << k.object;
        EXPECT_TRUE(LiveInstancesOf("oOrb").empty()) << k.object;
        EXPECT_EQ(r.room.Get(r.block, "switchCool"), 9) << k.object;
    }
}

// In whole frames: the orb takes the block in frame 6, after the block's own
// step, so the cool-down is 10 after it and runs out in frame 16. C goes
// down in frame 7, the block's first controlled step, and is held to frame
// 20: nothing. A fresh press in frame 22 releases.
TEST(FloatingBlocks, ReleaseIsHeldBackByTheCoolDownAndNeedsAFreshPress) {
    for (const Kind& k : kKinds) {
        GameRoom room;
        const int32_t block = room.Place(k.object, 134 + Half(k), 300);  // its box starts at x 134
        PlayerFarAway(room);
        const int32_t orb = room.Place("oOrb", 100, 300);
        room.Start();
        PowerIfNeeded(room, k, block);
        room.Set(orb, "xSpd", 5);
        std::vector<std::vector<uint8_t>> frames(24);
        for (int f = 7; f <= 20; ++f) frames[f - 1] = {kC};
        frames[22 - 1] = {kC};
        KeyPlayback keys(frames);
        room.Frames(5);
        EXPECT_EQ(room.Global("inControl"), qbl::noone) << k.object;
        room.Frames(1);
        ASSERT_EQ(room.Global("inControl"), block) << k.object;
        EXPECT_EQ(room.Get(block, "switchCool"), 10) << k.object;
        room.Frames(1);
        EXPECT_EQ(room.Get(block, "cBut2"), 1) << k.object;
        EXPECT_EQ(room.Get(block, "cBut2T"), 0) << k.object << ": went down in this step";
        room.Frames(13);
        EXPECT_EQ(room.Get(block, "switchCool"), 0) << k.object;
        EXPECT_EQ(room.Global("inControl"), block) << k.object << ": held C does nothing";
        EXPECT_TRUE(LiveInstancesOf("oOrb").empty()) << k.object;
        room.Frames(1);
        EXPECT_EQ(room.Global("inControl"), block) << k.object;
        room.Frames(1);
        EXPECT_EQ(room.Global("inControl"), qbl::noone) << k.object << ": a fresh press";
        EXPECT_EQ(LiveInstancesOf("oOrb").size(), 1u) << k.object;
    }
}

// A free block never releases, whatever its record held before it was cleared.
TEST(FloatingBlocks, AFreeBlockNeverReleases) {
    for (const Kind& k : kKinds) {
        BlockRoom r(k, false);
        r.room.Set(r.block, "switchCool", 0);
        r.room.Set(r.block, "cBut2", 1);
        r.room.Set(r.block, "cBut2T", 0);
        r.room.Frames(1);
        EXPECT_TRUE(LiveInstancesOf("oOrb").empty()) << k.object;
        EXPECT_EQ(r.room.Get(r.block, "cBut2"), 0) << k.object;
    }
}

// ---- the spiked block ---------------------------------------------------------------

// Where the player's box meets the circle of radius 14 around the block's
// origin (distances from the origin to the nearest point of the box).
TEST(SpikedBlock, APlayerWhoseBoxMeetsTheCircleIsMarkedDeadControlledOrNot) {
    struct Case {
        const char* where;
        int px, py;
        bool dies;
    } cases[] = {
        {"standing on it (11 above)", kX, kY - 10, true},
        {"13 above", kX, kY - 12, true},
        {"15 above", kX, kY - 14, false},
        {"13 to the left", kX - 18, kY + 10, true},
        {"15 to the left", kX - 20, kY + 10, false},
        {"13 to the right", kX + 19, kY + 10, true},
        {"15 to the right", kX + 21, kY + 10, false},
        {"13 below", kX, kY + 34, true},
        {"15 below", kX, kY + 36, false},
        {"a corner 9, 9 off (12.7)", kX - 14, kY - 8, true},
        {"a corner 11, 11 off (15.6)", kX - 16, kY - 10, false},
    };
    for (const Case& c : cases) {
        for (const bool controlled : {false, true}) {
            GameRoom room;
            const int32_t block = room.Place(kSpike.object, kX, kY);
            const int32_t player = room.Place("oPlayer", c.px, c.py);
            room.Preset("plyrObject", player);
            room.Preset("inControl", controlled ? block : qbl::noone);
            room.Start();
            ASSERT_EQ(room.Get(player, "isDeath"), 0);
            room.Run(block, kSpike.step);
            EXPECT_EQ(room.Get(player, "isDeath"), c.dies ? 1 : 0) << c.where << " controlled " << controlled;
        }
    }
}

// In whole frames: the block steps before the player, whose own step then
// dies in the same frame.
TEST(SpikedBlock, APlayerStandingOnAFreeSpikedBlockDiesInThatFrame) {
    GameRoom room;
    room.Place(kSpike.object, kX, kY);
    const int32_t player = room.Place("oPlayer", kX, kY - 10);
    room.Preset("plyrObject", player);
    room.Preset("inControl", player);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    room.Start();
    room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oPlayer").empty());
    EXPECT_EQ(LiveInstancesOf("oDeadPlayer").size(), 1u);
}

// A no-gravity block driven up or sideways into each kind from one pixel
// away, 3 pixels in one move: a pushed unit moves the whole 3 with it (only
// a unit moving up pushes vertically, and a unit lifted so settles back onto
// its lifter: 2 up in all). The no-gravity block is pushed both ways; the
// spiked and powered blocks only sideways: the mover stops at them.
TEST(SpikedBlock, UnitsPushItSidewaysButNeverVertically) {
    struct Target {
        Kind kind;
        bool pushedUp;
    } targets[] = {{kNoGrav, true}, {kSpike, false}, {kPowered, false}};
    for (const Target& t : targets) {
        const int half = Half(t.kind);
        for (const bool up : {true, false}) {
            GameRoom room;
            const int32_t target = room.Place(t.kind.object, kX, kY);
            const int start = up ? kY + half + 17 : kX - half - 17;
            const int32_t mover = up ? room.Place(kNoGrav.object, kX, start) : room.Place(kNoGrav.object, start, kY);
            room.Preset("plyrObject", qbl::noone);
            room.Start();
            room.Set(mover, up ? "ySpd" : "xSpd", up ? -3 : 3);
            room.Run(mover, qbl_Script_scPhyAct);
            const bool pushed = up ? t.pushedUp : true;
            const char* axis = up ? "y" : "x";
            EXPECT_EQ(room.Get(target, axis), (up ? kY - 2 : kX + 3) * pushed + (up ? kY : kX) * !pushed)
                << t.kind.object << (up ? " from below" : " from the side");
            EXPECT_EQ(room.Get(mover, axis), up ? start - (pushed ? 3 : 1) : start + (pushed ? 3 : 1)) << t.kind.object;
        }
    }
}

// An aligner 3 pixels to the right pulls a moving block by 3 x 0.1, then
// friction: 0.24. The spiked block has no aligner call.
TEST(SpikedBlock, AlignersPullEveryFloatingKindButTheSpikedOne) {
    for (const Kind& k : kKinds) {
        GameRoom room;
        const int32_t block = room.Place(k.object, kX, kY);
        room.Place("oAligner", kX + 3, kY);
        room.Preset("plyrObject", qbl::noone);
        room.Start();
        room.Set(block, "ySpd", 1);
        room.Run(block, k.step);
        EXPECT_NEAR(room.Get(block, "xSpd"), Is(k, kSpike) ? 0 : 0.24, 1e-12) << k.object;
    }
}

// The loop advances 1/8 frame a step: frame 0 for steps 1 to 7, 1 for 8 to
// 15, 0 again from 16; control switches the sprite (at steps 5 and 12) and
// the loop keeps its phase.
TEST(SpikedBlock, TheSpikeLoopKeepsItsPhaseAcrossTheSpriteSwitch) {
    BlockRoom r(kSpike, false);
    const double off = GameRoom::SpriteIndex("sControlBlockSpikes_Off"), on = GameRoom::SpriteIndex("sControlBlockSpikes_On");
    for (int step = 1; step <= 20; ++step) {
        if (step == 5) r.room.SetGlobal("inControl", r.block);
        if (step == 12) r.room.SetGlobal("inControl", qbl::noone);
        r.room.Frames(1);
        const bool controlled = step >= 5 && step < 12;
        EXPECT_EQ(r.room.Get(r.block, "sprite_index"), controlled ? on : off) << step;
        EXPECT_DOUBLE_EQ(r.room.Get(r.block, "animImageIndex"), step * 0.125) << step;
        const int frame = static_cast<int>(std::floor(r.room.Get(r.block, "image_index"))) % 2;
        EXPECT_EQ(frame, step >= 8 && step <= 15 ? 1 : 0) << step;
    }
}

// ---- the powered block ------------------------------------------------------------

// Powered when exactly one of startActive and its trigger's value is true:
// frame 1 and open to the orb; else frame 0 and closed. Steered while
// unpowered, it neither accelerates nor keeps control.
TEST(PoweredBlock, ItIsPoweredByItsTriggerOrByItsAbsence) {
    struct Case {
        double startActive, trigger;
        bool powered;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, false}};
    for (const Case& c : cases) {
        BlockRoom r(kPowered, false);
        r.room.Set(r.block, "startActive", c.startActive);
        r.room.Set(r.block, "triggerActive", c.trigger);  // its own link
        r.room.Frames(1);
        EXPECT_EQ(r.room.Get(r.block, "active"), c.trigger);
        EXPECT_EQ(r.room.Get(r.block, "image_index"), c.powered ? 1 : 0) << c.startActive << " " << c.trigger;
        EXPECT_EQ(r.room.Get(r.block, "canControl"), c.powered ? 1 : 0) << c.startActive << " " << c.trigger;
        Steer(r.room, r.block, 1, 0);
        r.room.Set(r.block, "switchCool", 0);
        r.room.Run(r.block, kPowered.step);
        EXPECT_EQ(r.room.Get(r.block, "xSpd"), c.powered ? 0.25 : 0) << c.startActive << " " << c.trigger;
        EXPECT_EQ(r.room.Global("inControl"), c.powered ? r.block : qbl::noone);
        EXPECT_EQ(LiveInstancesOf("oOrb").size(), c.powered ? 0u : 1u);
    }
}

// The link read: a live trigger's value; a link to nothing, or to an
// instance that never had a triggerActive (its own, by default), reads 0
// and the step goes on without a runtime error.
TEST(PoweredBlock, ALinkToNothingOrToAnUnsetTriggerReadsInactive) {
    GameRoom room;
    const int32_t block = room.Place(kPowered.object, kX, kY);
    const int32_t on = room.Place("oAligner", 0, 0);
    const int32_t off = room.Place("oAligner", 40, 0);
    const int32_t unset = room.Place("oAligner", 80, 0);
    room.Preset("plyrObject", qbl::noone);
    room.Start();
    room.Set(on, "triggerActive", 1);
    room.Set(off, "triggerActive", 0);
    const struct {
        const char* what;
        double target;
        double active;
    } cases[] = {
        {"a live trigger that is on", double(on), 1},
        {"a live trigger that is off", double(off), 0},
        {"an instance without a triggerActive", double(unset), 0},
        {"its own link, never assigned", double(block), 0},
        {"an id no instance has", 199999, 0},
        {"noone", qbl::noone, 0},
    };
    for (const auto& c : cases) {
        room.Set(block, "active", 0.5);
        room.Set(block, "targetTrigger", c.target);
        room.Run(block, kPowered.step);
        EXPECT_EQ(room.Get(block, "active"), c.active) << c.what;
        EXPECT_EQ(room.Get(block, "canControl"), c.active) << c.what;
    }
    room.Frames(2);
    EXPECT_EQ(room.Get(block, "image_index"), 0) << "an unpowered block runs on";
}

}  // namespace
