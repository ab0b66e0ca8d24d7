// The player's wand on a floor of oWall cells (tops at y 128; the player's
// mask spans x - 6 .. x + 5, y - 21 .. y - 1): the aim, when a shot starts,
// the swing and the orb's launch (the step script run with the input record
// set as a step's gathering would leave it), the cool-down after the orb's
// return and the whole hand-over to a control block and back (whole frames,
// with keys played back).
#include <algorithm>
#include <cstdint>
#include <vector>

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

constexpr int kFloor = 128;
constexpr uint8_t kRight = 39, kC = 67;

struct WandRoom {
    // With `wallAhead`, a wall cell on the floor one pixel past the mask's right edge.
    template <class Place>
    WandRoom(int y, bool wallAhead, Place place) {
        for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
        if (wallAhead) room.Place("oWall", 106, kFloor - 32);
        place(room);
        player = room.Place("oPlayer", 100, y);
        room.Preset("hasWand", 1);
        room.Preset("inControl", player);
        room.Preset("plyrObject", player);
        room.Preset("debugMode", 0);
        room.Preset("inputMethod", 0);
        room.Start();
    }
    explicit WandRoom(int y = kFloor, bool wallAhead = false) : WandRoom(y, wallAhead, [](GameRoom&) {}) {}

    // One run of the step script with this input record.
    void Step(double deltaX, double deltaY, double but2, double but2T = 0) {
        room.Set(player, "cDeltaX", deltaX);
        room.Set(player, "cDeltaY", deltaY);
        room.Set(player, "cBut2", but2);
        room.Set(player, "cBut2T", but2T);
        room.Run(player, qbl_Script_scPlayerStep);
    }
    GameRoom room;
    int32_t player = -1;
};

// 90 - 90 * facing - cDeltaY * facing * 90, only while the player holds control.
TEST(PlayerWand, TheAimFollowsTheFacingAndTheVerticalInput) {
    const struct {
        double facing, deltaY;
        bool inControl;
        double aim;
    } cases[] = {
        {1, -1, true, 90},  {1, 0, true, 0},     {1, 1, true, -90},
        {-1, -1, true, 90}, {-1, 0, true, 180},  {-1, 1, true, 270},
        {1, 1, false, 45},  {-1, -1, false, 45},
    };
    for (const auto& c : cases) {
        WandRoom w;
        w.room.Set(w.player, "plyrFacingDir", c.facing);
        w.room.Set(w.player, "plyrAimDir", 45);
        if (!c.inControl) w.room.SetGlobal("inControl", qbl::noone);
        w.Step(0, c.deltaY, 0);
        EXPECT_EQ(w.room.Get(w.player, "plyrAimDir"), c.aim) << c.facing << ", " << c.deltaY << ", " << c.inControl;
    }
}

// A shot starts on a fresh press with the wand, in control, out of the
// cool-down, not pushing and with no jump wind-up; the ground is not needed.
// It takes control away at once; the swing's 32 is lowered in the same step.
TEST(PlayerWand, AShotStartsOnlyWhenEveryConditionHolds) {
    const struct {
        const char* why;
        double hasWand, but2T, cool, preJump;
        bool inControl, pushing, inAir;
        bool starts;
    } cases[] = {
        {"a fresh press", 1, 0, 0, 0, true, false, false, true},
        {"in the air", 1, 0, 0, 0, true, false, true, true},
        {"without the wand", 0, 0, 0, 0, true, false, false, false},
        {"held from before", 1, 1, 0, 0, true, false, false, false},
        {"during the cool-down", 1, 0, 1, 0, true, false, false, false},
        {"during a jump wind-up", 1, 0, 0, 3, true, false, false, false},
        {"without control", 1, 0, 0, 0, false, false, false, false},
        {"while pushing", 1, 0, 0, 0, true, true, false, false},
    };
    for (const auto& c : cases) {
        WandRoom w(c.inAir ? kFloor - 40 : kFloor, c.pushing);
        w.room.SetGlobal("hasWand", c.hasWand);
        w.room.Set(w.player, "switchCool", c.cool);
        w.room.Set(w.player, "plyrPreJumpTicks", c.preJump);
        if (!c.inControl) w.room.SetGlobal("inControl", qbl::noone);
        w.Step(c.pushing ? 1 : 0, 0, 1, c.but2T);
        if (c.pushing) {
            EXPECT_EQ(w.room.Get(w.player, "isPushing"), 1) << c.why;
        }
        EXPECT_EQ(w.room.Get(w.player, "plyrSwingTicks"), c.starts ? 31 : 0) << c.why;
        EXPECT_EQ(w.room.Global("inControl"), c.starts || !c.inControl ? qbl::noone : w.player) << c.why;
    }
}

// The orb leaves on the ninth step of the swing (eight after the press) from
// 12 pixels above the player's feet at 5 pixels a step, aimed as on the press
// step whatever is held after it; the swing ends after 32 steps.
TEST(PlayerWand, TheOrbLeavesEightStepsAfterThePressInTheDirectionAimed) {
    const struct {
        double facing, deltaY;
        double dir, xSpd, ySpd;
    } cases[] = {
        {1, 0, 0, 5, 0},     {-1, 0, 180, -5, 0}, {1, -1, 90, 0, -5},
        {1, 1, -90, 0, 5},   {-1, 1, 270, 0, 5},
    };
    for (const auto& c : cases) {
        WandRoom w;
        w.room.Set(w.player, "switchCool", 0);
        w.room.Set(w.player, "plyrFacingDir", c.facing);
        w.Step(0, c.deltaY, 1);
        EXPECT_EQ(w.room.Global("inControl"), qbl::noone);
        for (int step = 1; step <= 31; ++step) {
            // A second press and the opposite aim during the swing change nothing.
            w.Step(0, -c.deltaY, step == 3 ? 1 : 0);
            const std::vector<CInstance*> orbs = LiveInstancesOf("oOrb");
            EXPECT_EQ(w.room.Get(w.player, "plyrSwingTicks"), 31 - step) << step;
            if (step < 8) {
                EXPECT_TRUE(orbs.empty()) << step;
                continue;
            }
            ASSERT_EQ(orbs.size(), 1u) << step;
            if (step > 8) continue;
            const int32_t orb = orbs[0]->id;
            EXPECT_EQ(w.room.Get(orb, "x"), 100);
            EXPECT_EQ(w.room.Get(orb, "y"), kFloor - 12);
            EXPECT_EQ(w.room.Get(orb, "orbDir"), c.dir) << c.facing << ", " << c.deltaY;
            EXPECT_EQ(w.room.Get(orb, "xSpd"), c.xSpd) << c.facing << ", " << c.deltaY;
            EXPECT_EQ(w.room.Get(orb, "ySpd"), c.ySpd) << c.facing << ", " << c.deltaY;
            EXPECT_EQ(w.room.Get(orb, "orbReturn"), 0);
        }
        EXPECT_EQ(w.room.Global("inControl"), qbl::noone);
    }
}

// An orb placed on the player returns in its first step, frame 1, giving the
// player switchCool 10. The orb steps before the player in a frame, so the
// player's own step of frame 1 already sees 10 and lowers it: frames 1 to 10
// block a shot, a press in frame 11 starts one.
TEST(PlayerWand, AfterTheOrbReturnsTheNextShotWaitsTenSteps) {
    for (const int press : {10, 11}) {
        WandRoom w;
        w.room.SetGlobal("inControl", qbl::noone);
        std::vector<std::vector<uint8_t>> frames(press);
        frames[press - 1] = {kC};
        // The orb, made at the point it homes to, with control away from the player.
        const double made = game_test::CallByName(w.room, w.player, "instance_create", {100, kFloor - 12,
                                                  static_cast<double>(GameRoom::ObjectIndex("oOrb"))});
        w.room.Set(static_cast<int32_t>(made), "orbReturn", 1);
        KeyPlayback keys(frames);
        w.room.Frames(1);
        EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
        EXPECT_EQ(w.room.Global("inControl"), w.player);
        EXPECT_EQ(w.room.Get(w.player, "switchCool"), 9);
        w.room.Frames(press - 1);
        EXPECT_EQ(w.room.Get(w.player, "plyrSwingTicks"), press == 11 ? 31 : 0) << press;
        EXPECT_EQ(w.room.Global("inControl"), press == 11 ? qbl::noone : w.player) << press;
    }
}

// Whole frames with keys: the shot (C) in frame 12, once the set-up's
// cool-down has run out; the orb made in frame 20 at x 100 passes through
// the player and meets the block (x 184 .. 215) in frame 36 at x 180; the
// block, steered from the next frame through its own step, moves right when
// the right key is held once its cool-down is out, and C in frame 55 sends a
// returning orb to the player, which then holds control again.
TEST(PlayerWand, ControlPassesToABlockThroughItsOwnStepAndBack) {
    int32_t block = -1;
    WandRoom w(kFloor, false, [&](GameRoom& room) { block = room.Place("oControlBlock", 200, kFloor - 16); });
    std::vector<std::vector<uint8_t>> frames(160);
    frames[12 - 1] = {kC};
    for (int f = 40; f <= 49; ++f) frames[f - 1] = {kRight};
    frames[55 - 1] = {kC};
    KeyPlayback keys(frames);
    int frame = 0;
    auto until = [&](int last) {
        while (frame < last) {
            w.room.Frames(1);
            ++frame;
        }
    };
    until(11);
    EXPECT_EQ(w.room.Global("inControl"), w.player);
    until(12);
    EXPECT_EQ(w.room.Global("inControl"), qbl::noone);
    until(19);
    EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
    until(20);
    std::vector<CInstance*> orbs = LiveInstancesOf("oOrb");
    ASSERT_EQ(orbs.size(), 1u);
    const int32_t orb = orbs[0]->id;
    EXPECT_EQ(w.room.Get(orb, "x"), 100);
    until(21);
    EXPECT_EQ(w.room.Get(orb, "x"), 105);
    EXPECT_EQ(w.room.Get(orb, "orbReturn"), 0);
    until(35);
    ASSERT_EQ(LiveInstancesOf("oOrb").size(), 1u);
    EXPECT_EQ(w.room.Get(orb, "x"), 175);
    EXPECT_EQ(w.room.Global("inControl"), qbl::noone);
    until(36);
    EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
    EXPECT_EQ(w.room.Global("inControl"), block);
    EXPECT_EQ(w.room.Get(block, "switchCool"), 10);
    until(49);
    EXPECT_EQ(w.room.Global("inControl"), block);
    EXPECT_GT(w.room.Get(block, "x"), 200);
    EXPECT_EQ(w.room.Get(w.player, "x"), 100);
    until(55);
    EXPECT_EQ(w.room.Global("inControl"), qbl::noone);
    orbs = LiveInstancesOf("oOrb");
    ASSERT_EQ(orbs.size(), 1u);
    EXPECT_EQ(w.room.Get(orbs[0]->id, "orbReturn"), 1);
    while (frame < 160 && w.room.Global("inControl") != w.player) until(frame + 1);
    EXPECT_EQ(w.room.Global("inControl"), w.player);
    EXPECT_TRUE(LiveInstancesOf("oOrb").empty());
    // Given 10 by the orb and lowered by the player's own step after it.
    EXPECT_EQ(w.room.Get(w.player, "switchCool"), 9);
}

// ---- sounds, on the loopback device -------------------------------------------

class WandSounds : public game_test::GameAudioTest {
protected:
    static bool Playing(const char* sound) {
        return Audio_IsPlaying(GameRoom::SoundIndex(sound));
    }
    static bool PlayingOneOf(const char* a, const char* b, const char* c) {
        return Playing(a) || Playing(b) || Playing(c);
    }
};

// The shot sound on the player's node into soShoot as the orb leaves (frame
// 20 for a press in frame 12); the flight loop from the orb's first step; a
// deflect sound from the hit marker where the orb meets the wall (x 140: in
// the orb's seventh step, at x 135); the loop stopped by the orb's end.
TEST_F(WandSounds, TheShotTheFlightLoopAndTheBouncePlayTheirSounds) {
    GameRoom room;
    for (int x = 0; x < 640; x += 32) room.Place("oWall", x, kFloor);
    room.Place("oWall", 140, kFloor - 32);
    const int32_t player = room.Place("oPlayer", 100, kFloor);
    room.Preset("hasWand", 1);
    room.Preset("inControl", player);
    room.Preset("plyrObject", player);
    room.Preset("debugMode", 0);
    room.Preset("inputMethod", 0);
    Start(room);
    LoadAudioGroupOne();
    room.Run(player, qbl_Script_scNodeCreate, {60, 180, 1});
    std::vector<std::vector<uint8_t>> frames(200);
    frames[12 - 1] = {kC};
    KeyPlayback keys(frames);

    room.Frames(19);
    EXPECT_EQ(room.Get(player, "soShoot"), -1);
    room.Frames(1);
    const CAudioVoice* shot = Audio_GetVoice(static_cast<int32_t>(room.Get(player, "soShoot")));
    ASSERT_NE(shot, nullptr);
    const int shoot[] = {GameRoom::SoundIndex("soOrb_Shoot_1"), GameRoom::SoundIndex("soOrb_Shoot_2"),
                         GameRoom::SoundIndex("soOrb_Shoot_3")};
    EXPECT_NE(std::find(std::begin(shoot), std::end(shoot), shot->soundId), std::end(shoot)) << shot->soundId;
    EXPECT_FALSE(Playing("soOrb_Loop"));
    room.Frames(1);
    EXPECT_TRUE(Playing("soOrb_Loop"));

    room.Frames(5);
    EXPECT_FALSE(PlayingOneOf("soOrb_Deflect_1", "soOrb_Deflect_2", "soOrb_Deflect_3"));
    room.Frames(1);
    ASSERT_EQ(LiveInstancesOf("oOrbHit").size(), 1u);
    EXPECT_TRUE(PlayingOneOf("soOrb_Deflect_1", "soOrb_Deflect_2", "soOrb_Deflect_3"));
    EXPECT_TRUE(Playing("soOrb_Loop"));

    for (int n = 0; n < 150 && !LiveInstancesOf("oOrb").empty(); ++n) room.Frames(1);
    ASSERT_TRUE(LiveInstancesOf("oOrb").empty());
    EXPECT_EQ(room.Global("inControl"), player);
    // A stopped voice is let go at the next audio tick.
    room.Frames(1);
    EXPECT_FALSE(Playing("soOrb_Loop"));
}

}  // namespace
