// The control blocks on 32 x 32 masks (origin 16, 16: a block at y spans
// y - 16 .. y + 15) over an oWall floor whose cells start at y + 16: steering,
// the jump and its cut, the hand-back of control, speed caps and friction,
// settling on the unit below, dust, the scrape and hum sounds, the free
// block's empty input and the plain block's frames.
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/sound_hardware.h"
#include "runner/core/threads.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"
#include "runner/audio/audio_voice.h"
#include "runner/object/instance.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;

// The block's centre. With the origin at 16, 16 its mask covers 84..115 on both axes, so anything
// it stands on has to begin at y 116, which is kY + 16.
constexpr int32_t kX = 100, kY = 100;

// A block at (kX, kY), standing on a floor or in the air, in a started room.
int32_t Block(GameRoom& room, const char* object, bool onFloor = true) {
    // The object is placed before the caller starts the room; values its creation sets are
    // therefore overwritten only after room.Start().
    const int32_t block = room.Place(object, kX, kY);
    if (onFloor) {
        // Two cells are needed because the block's 84..115 straddles the boundary at x 96:
        // together they carry x 64..127. With one cell missing, the block would be only partly
        // supported.
        room.Place("oWall", 64, kY + 16);
        room.Place("oWall", 96, kY + 16);
    }
    return block;
}

// The block steered with this input in the record, as a step's gathering would leave it.
void Steer(GameRoom& room, int32_t block, double deltaX, double but1 = 0, double but1T = 0, double but2 = 0,
           double but2T = 0) {
    // Steering takes both parts: control must be with this block, and the record must hold the
    // input. Cases for a block that is not steered call this first and then take inControl away,
    // so the press stays in the record and only the ownership differs. The T values count how long
    // a button has been down: 0 with the button at 1 is a fresh press, anything above 0 a held
    // one.
    room.SetGlobal("inControl", block);
    room.Set(block, "cDeltaX", deltaX);
    room.Set(block, "cBut1", but1);
    room.Set(block, "cBut1T", but1T);
    room.Set(block, "cBut2", but2);
    room.Set(block, "cBut2T", but2T);
}

// The kind's own step script.
CompiledScriptFn StepOf(const std::string& object) {
    // Every name other than oControlBlock gets the push-only script, so a third kind would need
    // its own case here.
    return object == "oControlBlock" ? qbl_Script_scBlockStep : qbl_Script_scBlockPushOnlyStep;
}

// From rest the speed grows by 0.25 a step on the floor until it stays at 1.25, and by 0.125 in
// the air. The air case ends at 0.625, halfway to the cap, so it checks the rate and not the
// limit.
TEST(ControlBlock, RunningAcceleratesToTheCapOnTheGroundAndAtHalfRateInTheAir) {
    struct Case {
        bool onFloor;
        std::vector<double> xSpd;
    } cases[] = {
        {true, {0.25, 0.5, 0.75, 1.0, 1.25, 1.25, 1.25}},
        {false, {0.125, 0.25, 0.375, 0.5, 0.625}},
    };
    for (const Case& c : cases) {
        // A new room for each case, since the speed builds up over the steps and would otherwise
        // carry over.
        GameRoom room;
        const int32_t block = Block(room, "oControlBlock", c.onFloor);
        room.Start();
        Steer(room, block, 1);
        for (size_t step = 0; step < c.xSpd.size(); ++step) {
            // Only the step script runs, not a whole frame, so the record written by Steer stays
            // as it is and one call serves all the steps.
            room.Run(block, qbl_Script_scBlockStep);
            EXPECT_DOUBLE_EQ(room.Get(block, "xSpd"), c.xSpd[step]) << "floor " << c.onFloor << " step " << step;
        }
        EXPECT_EQ(room.Get(block, "isMoving"), 1);
        // Whether the block can push follows the ground, not the speed: it is running in both
        // cases, but only the one on the floor gets 1.
        EXPECT_EQ(room.Get(block, "canPush"), c.onFloor ? 1 : 0);
    }
}

TEST(ControlBlock, OneStepOfHorizontalSpeedUnderInputFrictionAndTheCap) {
    // With input, the acceleration is added first; a result beyond 1.25 is then multiplied by 0.75
    // but never brought below 1.25. So 1.4 becomes 1.65, then 1.2375, and ends at 1.25, while 3
    // ends at 2.4375 and needs further steps. Without input there is only friction, a factor of
    // 0.7 on the floor and 0.95 in the air.
    struct Case {
        double xSpd, deltaX;
        bool onFloor;
        double expected;
    } cases[] = {
        {3, 1, true, 2.4375},   // (3 + 0.25) * 0.75
        {1.4, 1, true, 1.25},   // 1.65 * 0.75 is below the cap
        {-3, -1, false, -2.34375},  // (-3 - 0.125) * 0.75
        {1, 0, true, 0.7},
        {1, 0, false, 0.95},
        {3, 0, true, 2.1},  // no cap without input
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = Block(room, "oControlBlock", c.onFloor);
        room.Start();
        Steer(room, block, c.deltaX);
        room.Set(block, "xSpd", c.xSpd);
        room.Run(block, qbl_Script_scBlockStep);
        EXPECT_DOUBLE_EQ(room.Get(block, "xSpd"), c.expected) << c.xSpd << " input " << c.deltaX << " floor " << c.onFloor;
    }
}

TEST(ControlBlock, TheCoolDownRunsOutInTheFirstFiveSteps) {
    GameRoom room;
    const int32_t block = Block(room, "oControlBlock");
    room.Start();
    EXPECT_EQ(room.Get(block, "switchCool"), 5);
    EXPECT_EQ(room.Get(block, "canControl"), 1);
    // Five counts down by one a step: four steps leave 1, the next 0, and the last shows that it
    // rests at 0 instead of going negative.
    room.Frames(4);
    EXPECT_EQ(room.Get(block, "switchCool"), 1);
    room.Frames(1);
    EXPECT_EQ(room.Get(block, "switchCool"), 0);
    room.Frames(1);
    EXPECT_EQ(room.Get(block, "switchCool"), 0);
}

TEST(ControlBlock, AJumpNeedsAFreshPressOnTheGroundAfterTheCoolDown) {
    // The first case meets all the conditions; each of the others breaks exactly one, so a failure
    // names the condition that was lost.
    struct Case {
        const char* what;
        bool onFloor;
        double cool, but1T;
        bool jumps;
    } cases[] = {
        {"a fresh press on the ground", true, 0, 0, true},
        {"during the cool-down", true, 1, 0, false},
        {"a held button", true, 0, 3, false},
        {"in the air", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = Block(room, "oControlBlock", c.onFloor);
        room.Start();
        // This has to come after Start, because creation sets the cool-down to 5. The value 1 is
        // the smallest that must still refuse the jump.
        room.Set(block, "switchCool", c.cool);
        Steer(room, block, 0, 1, c.but1T);
        room.Run(block, qbl_Script_scBlockStep);
        EXPECT_EQ(room.Get(block, "ySpd"), c.jumps ? -4 : 0) << c.what;
        EXPECT_EQ(room.Get(block, "didJump"), c.jumps ? 1 : 0) << c.what;
        // The block counts as off the ground in the very step it jumps, before the physics script
        // has moved it.
        EXPECT_EQ(room.Get(block, "isOnGround"), c.onFloor && !c.jumps ? 1 : 0) << c.what;
        EXPECT_EQ(LiveInstancesOf("oParticlePuff").size(), c.jumps ? 8u : 0u) << c.what;
    }
}

TEST(ControlBlock, ReleasingJumpCutsTheRiseToTwoButNeverAFall) {
    GameRoom room;
    const int32_t block = Block(room, "oControlBlock");
    room.Start();
    // Whole frames use up the cool-down first; without them the press below would be refused and
    // there would be no rise to cut.
    room.Frames(5);
    Steer(room, block, 0, 1, 0);
    room.Run(block, qbl_Script_scBlockStep);
    ASSERT_EQ(room.Get(block, "ySpd"), -4);
    // Gravity takes the speed from -4 to -3.8, and the move is rounded to whole pixels, from y 100
    // to 96.
    room.Run(block, qbl_Script_scPhyAct);
    EXPECT_EQ(room.Get(block, "y"), kY - 4) << "-3.8 after gravity, 4 whole pixels up";
    Steer(room, block, 0, 1, 1);
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_DOUBLE_EQ(room.Get(block, "ySpd"), -3.8) << "held: no cut";
    // The button is up while didJump is still 1 from the press above, so the rise of -3.8 is
    // limited to -2.
    Steer(room, block, 0, 0);
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_EQ(room.Get(block, "ySpd"), -2);
    room.Set(block, "ySpd", 1.5);
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_EQ(room.Get(block, "ySpd"), 1.5) << "a fall is not cut";

    // A fall that began without a jump is never cut.
    room.Set(block, "didJump", 0);
    // Negative is upward, so this is a rise faster than the limit of 2 with the button still
    // released. It keeps its -3 only because didJump is 0: the flag decides, not the speed alone.
    room.Set(block, "ySpd", -3);
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_EQ(room.Get(block, "ySpd"), -3);
}

TEST(ControlBlock, ButtonTwoHandsControlBackWithAReturningOrb) {
    // As with the jump, the first case succeeds and each of the others takes away one condition:
    // the finished cool-down, the fresh press or the steering.
    struct Case {
        const char* what;
        double cool, but2T;
        bool steered;
        bool handsBack;
    } cases[] = {
        {"a fresh press while steered", 0, 0, true, true},
        {"during the cool-down", 2, 0, true, false},
        {"a held button", 0, 1, true, false},
        {"not steered", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = Block(room, "oControlBlock");
        room.Start();
        room.Set(block, "switchCool", c.cool);
        Steer(room, block, 0, 0, 0, 1, c.but2T);
        // Steer has just given control to the block; taking it back leaves the fresh press in the
        // record, so being steered is the only thing that differs from the first case.
        if (!c.steered) room.SetGlobal("inControl", qbl::noone);
        room.Run(block, qbl_Script_scBlockStep);
        const std::vector<CInstance*> orbs = LiveInstancesOf("oOrb");
        if (!c.handsBack) {
            EXPECT_TRUE(orbs.empty()) << c.what;
            // A refused hand-back must leave control exactly where it was, with the block or with
            // nobody.
            EXPECT_EQ(room.Global("inControl"), c.steered ? block : qbl::noone) << c.what;
            continue;
        }
        EXPECT_EQ(room.Global("inControl"), qbl::noone);
        // This stops the test when the count is wrong, since the next line reads the first
        // element.
        ASSERT_EQ(orbs.size(), 1u);
        const int32_t orb = orbs[0]->id;
        EXPECT_EQ(room.Get(orb, "x"), kX);
        EXPECT_EQ(room.Get(orb, "y"), kY);
        EXPECT_EQ(room.Get(orb, "orbReturn"), 1);
    }
}

// Settling toward the centre of a carrying unit, for both block kinds (at rest,
// so friction leaves 0 before the pull is added).
TEST(ControlBlock, BothKindsSettleTowardTheCentreOfACarrierWithinSixPixels) {
    // The offset is the block's x less the carrier's. At 5 to the right the pull is -0.1, at 5 to
    // the left 0.1; at exactly 6 there is none, and a unit below that does not carry gives none at
    // any distance.
    struct Case {
        double offset, carries, expected;
    } cases[] = {{5, 1, -0.1}, {-5, 1, 0.1}, {6, 1, 0}, {5, 0, 0}};
    for (const char* object : {"oControlBlock", "oControlBlockPushOnly"}) {
        for (const Case& c : cases) {
            GameRoom room;
            // The lower block's mask starts at 132 - 16 = 116, directly under the upper one's last
            // row at 115.
            const int32_t below = room.Place("oControlBlockPushOnly", kX, kY + 32);
            const int32_t block = room.Place(object, kX + static_cast<int32_t>(c.offset), kY);
            room.Start();
            room.SetGlobal("inControl", qbl::noone);
            room.Set(below, "phyMoveTop", c.carries);
            // The link to the unit below and its carrying flag are written by hand, so the step
            // script is tried on just these values without a physics pass.
            room.Set(block, "belowInst", below);
            room.Run(block, StepOf(object));
            EXPECT_DOUBLE_EQ(room.Get(block, "xSpd"), c.expected) << object << " offset " << c.offset << " carries " << c.carries;
        }
    }
}

// A block that is not steered runs with an empty record whatever was in it.
TEST(ControlBlock, AFreeBlockSeesNoInputAndShowsFrameZero) {
    const char* names[] = {"cLeft", "cRight", "cUp", "cDown", "cBut1", "cBut2", "cLeftT", "cRightT",
                           "cUpT", "cDownT", "cBut1T", "cBut2T", "cAnyDir", "cDeltaX", "cDeltaY"};
    // The two ways of being free: nobody has control, or another unit, here the push-only block,
    // has it.
    for (const bool playerInControl : {false, true}) {
        GameRoom room;
        const int32_t block = Block(room, "oControlBlock");
        const int32_t other = room.Place("oControlBlockPushOnly", 300, kY);
        room.Start();
        room.SetGlobal("inControl", playerInControl ? other : qbl::noone);
        for (const char* n : names) room.Set(block, n, 1);
        // A whole frame is needed here, because the record is emptied as part of it. Had the ones
        // been used, the block would show frame 5 and gain a speed of 0.25, so the zeros below
        // prove they were not.
        room.Frames(1);
        for (const char* n : names) EXPECT_EQ(room.Get(block, n), 0) << n;
        EXPECT_EQ(room.Get(block, "image_index"), 0);
        EXPECT_EQ(room.Get(block, "xSpd"), 0);
    }
}

TEST(ControlBlock, FramesShowSteeringAndTheJumpButton) {
    // A free block shows 0 whatever its record says. A steered one shows 1 at rest, 2 to the right
    // and 3 to the left, with 3 added while the jump button is down: left with the button is 3 + 3
    // = 6.
    struct Case {
        bool steered;
        double deltaX, but1, frame;
    } cases[] = {
        {false, 0, 1, 0}, {false, -1, 0, 0}, {true, 0, 0, 1}, {true, 1, 0, 2},
        {true, -1, 0, 3}, {true, 0, 1, 4},  {true, 1, 1, 5},  {true, -1, 1, 6},
    };
    GameRoom room;
    const int32_t block = Block(room, "oControlBlock");
    room.Start();
    for (const Case& c : cases) {
        Steer(room, block, c.deltaX, c.but1);
        if (!c.steered) room.SetGlobal("inControl", qbl::noone);
        room.Run(block, qbl_Script_scBlockAnims);
        EXPECT_EQ(room.Get(block, "image_index"), c.frame) << c.steered << " " << c.deltaX << " " << c.but1;
    }
}

TEST(PushOnlyBlock, SetUpMakesAWoodenBlockTheOrbCannotTake) {
    GameRoom room;
    const int32_t block = Block(room, "oControlBlockPushOnly");
    room.Start();
    EXPECT_EQ(room.Get(block, "phyIsBlock"), 0);
    EXPECT_EQ(room.Get(block, "phyMaterial"), 1);
    // This is what sets it apart from the plain block, which starts with 1 here.
    EXPECT_EQ(room.Get(block, "canControl"), 0);
    EXPECT_EQ(room.Get(block, "blckFallSpeed"), 20);
    EXPECT_FALSE(room.IsSet(block, "cBut1")) << "no input record";
}

TEST(PushOnlyBlock, OneStepOfFrictionAndTheFallCap) {
    // The vertical cap works like the running cap, in both directions: beyond 20 the speed is
    // multiplied by 0.75 but not brought below 20. So 30 becomes 22.5 and is still too fast after
    // one step, 24 would become 18 and stops at 20, and exactly 20 is left alone. Horizontal
    // friction is the same 0.7 and 0.95 as for the plain block.
    struct Case {
        bool onFloor;
        double xSpd, ySpd, xExpected, yExpected;
    } cases[] = {
        {true, 2, 0, 1.4, 0},      {false, 2, 30, 1.9, 22.5}, {false, 0, 24, 0, 20},
        {false, 0, -25, 0, -20},   {false, 0, 20, 0, 20},     {false, -2, 22, -1.9, 20},
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = Block(room, "oControlBlockPushOnly", c.onFloor);
        room.Start();
        room.Set(block, "xSpd", c.xSpd);
        room.Set(block, "ySpd", c.ySpd);
        room.Run(block, qbl_Script_scBlockPushOnlyStep);
        EXPECT_DOUBLE_EQ(room.Get(block, "xSpd"), c.xExpected) << c.xSpd << " floor " << c.onFloor;
        EXPECT_DOUBLE_EQ(room.Get(block, "ySpd"), c.yExpected) << c.ySpd;
        EXPECT_EQ(room.Get(block, "canPush"), c.onFloor ? 1 : 0);
    }
}

// A landing: eight puffs 16 pixels below, spread 16 either side, drifting
// slowly; the puffs have played their frames and gone within 41 steps.
TEST(PushOnlyBlock, ALandingMakesEightPuffsUnderTheBlock) {
    for (const char* object : {"oControlBlockPushOnly", "oControlBlock"}) {
        GameRoom room;
        const int32_t block = Block(room, object);
        room.Start();
        room.SetGlobal("inControl", qbl::noone);
        // The landing is announced by hand. The step script clears the flag as it makes the dust,
        // so one landing gives one set of puffs.
        room.Set(block, "didLand", 1);
        room.Run(block, StepOf(object));
        EXPECT_EQ(room.Get(block, "didLand"), 0);
        const std::vector<CInstance*> puffs = LiveInstancesOf("oParticlePuff");
        ASSERT_EQ(puffs.size(), 8u) << object;
        for (CInstance* p : puffs) {
            EXPECT_EQ(room.Get(p->id, "y"), kY + 16);
            const double x = room.Get(p->id, "x");
            EXPECT_GE(x, kX - 16);
            EXPECT_LE(x, kX + 16);
            EXPECT_EQ(x, static_cast<int>(x)) << "a whole offset";
            for (const char* speed : {"xSpd", "ySpd"}) {
                // The lower bound belongs to the range and the upper one does not, hence the two
                // different comparisons.
                EXPECT_GE(room.Get(p->id, speed), -0.25);
                EXPECT_LT(room.Get(p->id, speed), 0.25);
            }
        }
        room.Frames(41);
        EXPECT_TRUE(LiveInstancesOf("oParticlePuff").empty()) << object;
    }
}

// ---- sounds, on the loopback device -------------------------------------------

class BlockSounds : public game_test::GameAudioTest {
protected:
    // The block's node, made now that audio runs.
    void Node(GameRoom& room, int32_t block) { room.Run(block, qbl_Script_scNodeCreate); }
    // Script variables hold the voice as a double, while the audio calls take an integer handle.
    static float Gain(double voice) { return Audio_SoundGetGain(static_cast<int32_t>(voice)); }
    static bool Playing(double voice) { return Audio_IsPlaying(static_cast<int32_t>(voice)); }
    void ScrapeFades(const std::string& object, const std::vector<float>& gains);
};

// One step of scraping, then the countdown: the gain follows it and the loop
// stops in the step after it runs out.
void BlockSounds::ScrapeFades(const std::string& object, const std::vector<float>& gains) {
    GameRoom room;
    const int32_t block = Block(room, object.c_str());
    // This is the fixture's own start, not room.Start(); the node has to be made after it, as it
    // needs the audio running.
    Start(room);
    Node(room, block);
    const bool plain = object == "oControlBlock";
    // The plain block scrapes by steering, the push-only one by being pushed.
    if (plain) {
        Steer(room, block, -1);
    } else {
        room.Set(block, "isPushed", 1);
    }
    double voice = -1;
    for (size_t n = 0; n < gains.size(); ++n) {
        room.Run(block, StepOf(object));
        // The cause of the scraping is removed after the first step, so that step gives full gain
        // and each later one belongs to the countdown.
        if (n == 0) {
            voice = room.Get(block, "soPush");
            if (plain) {
                Steer(room, block, 0);
            } else {
                room.Set(block, "isPushed", 0);
            }
        }
        EXPECT_EQ(room.Get(block, "soPush"), voice) << "one voice for the loop";
        EXPECT_TRUE(Playing(voice)) << "step " << n;
        EXPECT_FLOAT_EQ(Gain(voice), gains[n]) << "step " << n;
    }
    // The count is already 0 while the loop still sounds at its last gain, 0.2 or 1/8. That is why
    // stopping it takes one more step.
    EXPECT_EQ(room.Get(block, "blckPushTicks"), 0);
    room.Run(block, StepOf(object));
    EXPECT_FALSE(Playing(voice)) << "stopped in the step after";
}

TEST_F(BlockSounds, TheControlBlocksScrapeFadesOverFiveSteps) {
    ScrapeFades("oControlBlock", {1.0f, 0.8f, 0.6f, 0.4f, 0.2f});
}

TEST_F(BlockSounds, ThePushOnlyBlocksScrapeFadesOverEightSteps) {
    // The countdown is eight steps long instead of five, so the gain falls by 1/8 a step where the
    // plain block's falls by 0.2.
    ScrapeFades("oControlBlockPushOnly", {1.0f, 7 / 8.0f, 6 / 8.0f, 5 / 8.0f, 4 / 8.0f, 3 / 8.0f, 2 / 8.0f, 1 / 8.0f});
}

// The hum's sound lives in audio group 1, loaded here from the game's own group file.
TEST_F(BlockSounds, TheHumPlaysOnlyWhileSteered) {
    GameRoom room;
    const int32_t block = Block(room, "oControlBlock");
    Start(room);
    // The group is loaded before the first steered step, which is the one that has to find the
    // hum's sound.
    LoadAudioGroupOne();
    Node(room, block);

    room.SetGlobal("inControl", qbl::noone);
    for (int n = 0; n < 3; ++n) room.Run(block, qbl_Script_scBlockStep);
    EXPECT_EQ(room.Get(block, "soHum"), -1) << "never played while free";

    Steer(room, block, 0);
    room.Run(block, qbl_Script_scBlockStep);
    const double hum = room.Get(block, "soHum");
    // An assertion, because the checks after it use this handle and would mean nothing with the -1
    // of a hum that never started.
    ASSERT_GE(hum, 400000) << "a voice";
    EXPECT_TRUE(Playing(hum));
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_EQ(room.Get(block, "soHum"), hum) << "the loop is not started again";

    // Handing control back stops the hum in the same step.
    room.Set(block, "switchCool", 0);
    // A fresh press of button two, with the cool-down set to 0 above so that it is not refused.
    // The script gives up control and ends the hum in the same run, so no further step is needed
    // for silence.
    Steer(room, block, 0, 0, 0, 1, 0);
    room.Run(block, qbl_Script_scBlockStep);
    EXPECT_FALSE(Playing(hum));
}

}  // namespace
