// The lock block (startActive 0) on the floor at (320, 240), linked to the
// floor button: its first step only chooses the look; the gradient, frame,
// shadow and depth while it opens; the mask swaps and sounds at each change of
// direction; units pushed out of it in the step it closes.
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/puzzle_room.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinCall;
using game_test::GameRoom;
using game_test::PuzzleRoom;

constexpr int32_t kLockX = 320, kLockY = 240;

double Sprite(const char* name) { return GameRoom::SpriteIndex(name); }

struct LockRoom : PuzzleRoom {
    LockRoom() {
        lock = room.Place("oTriggerLockBlock", kLockX, kLockY);
        visitor = room.Place("oControlBlock", 448, kLockY);
        Start();
        Link(lock, button);
    }
    double Get(const char* name) const { return room.Get(lock, name); }
    // One frame; the lock sounds it played.
    std::vector<std::string> Step() {
        room.Frames(1);
        return Played(game_test::kLockSounds);
    }
    int32_t lock = -1, visitor = -1;
};

TEST(LockBlock, CreateSetsItUpLocked) {
    LockRoom p;
    const struct {
        const char* name;
        double value;
    } made[] = {{"active", 0},   {"startActive", 0}, {"lockGradient", 1}, {"shadowLength", 0},
                {"init", 0},     {"soLock", -1},     {"soUnlock", -1},    {"myDesign", 0},
                {"phyMaterial", 0}, {"falloffReference", 64}, {"falloffMax", 320}, {"falloffFactor", 1}};
    for (const auto& m : made) EXPECT_EQ(p.Get(m.name), m.value) << m.name;
    EXPECT_EQ(p.room.Get(p.lock, "targetTrigger"), p.button);
    EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskBlock"));
}

// Pressed from step 2 on: 16 steps of 1/16 from 1 to 0; the mask, and the
// one unlock sound, at the first of them.
TEST(LockBlock, OpensOverSixteenStepsWithFrameShadowAndDepthFollowingTheGradient) {
    struct Step {
        double gradient, frame, shadow;
    } steps[] = {
        {1, 3, 4},        {0.9375, 2, 3}, {0.875, 2, 3},  {0.8125, 2, 3},  {0.75, 2, 3},   {0.6875, 2, 2},
        {0.625, 1, 2},    {0.5625, 1, 2}, {0.5, 1, 2},    {0.4375, 1, 1},  {0.375, 1, 1},  {0.3125, 0, 1},
        {0.25, 0, 1},     {0.1875, 0, 0}, {0.125, 0, 0},  {0.0625, 0, 0},  {0, 0, 0},      {0, 0, 0},
    };
    LockRoom p;
    for (size_t n = 0; n < std::size(steps); ++n) {
        if (n == 1) p.Press();
        const std::vector<std::string> heard = p.Step();
        const std::string at = "step " + std::to_string(n + 1);
        EXPECT_EQ(p.Get("lockGradient"), steps[n].gradient) << at;
        EXPECT_EQ(p.Get("image_index"), steps[n].frame) << at;
        EXPECT_EQ(p.Get("shadowLength"), steps[n].shadow) << at;
        EXPECT_EQ(p.Get("mask_index"), Sprite(n == 0 ? "sMaskBlock" : "sMaskNone")) << at;
        EXPECT_EQ(heard, n == 1 ? std::vector<std::string>{"soLockBlock_Unlock_1"} : std::vector<std::string>{}) << at;
        // The draw sets the depth from the shadow: 6 locked, 10 open.
        p.room.Run(p.lock, qbl_Script_scTriggerLockBlockDraw);
        EXPECT_EQ(p.Get("depth"), 10 - steps[n].shadow) << at;
    }
    EXPECT_EQ(p.Get("soUnlock"), p.LastVoice("soLockBlock_Unlock_1"));
    EXPECT_EQ(p.Get("active"), 1);
}

TEST(LockBlock, TheSoundsAreChosenAmongThreeAtEachChangeOfDirection) {
    LockRoom p;
    p.Step();
    p.Press();
    p.room.Frames(1);
    std::vector<std::vector<double>> offered;
    for (const BuiltinCall& c : p.sounds->Of("choose")) offered.push_back(c.args);
    const std::vector<double> unlocks = {double(GameRoom::SoundIndex("soLockBlock_Unlock_1")),
                                         double(GameRoom::SoundIndex("soLockBlock_Unlock_2")),
                                         double(GameRoom::SoundIndex("soLockBlock_Unlock_3"))};
    EXPECT_EQ(offered, std::vector<std::vector<double>>{unlocks});
    p.sounds->Clear();
    p.Release();
    p.room.Frames(1);
    offered.clear();
    for (const BuiltinCall& c : p.sounds->Of("choose")) offered.push_back(c.args);
    const std::vector<double> locks = {double(GameRoom::SoundIndex("soLockBlock_Lock_1")),
                                       double(GameRoom::SoundIndex("soLockBlock_Lock_2")),
                                       double(GameRoom::SoundIndex("soLockBlock_Lock_3"))};
    EXPECT_EQ(offered, std::vector<std::vector<double>>{locks});
}

// Its first step does not read the link, so a button pressed from the
// room's start opens it from step 2; the look comes from the design then.
TEST(LockBlock, TheFirstStepOnlyChoosesTheLook) {
    struct Case {
        double design;
        const char* sprite;
    } cases[] = {{0, "sBlockLock"},        {1, "sBlockLockGrass"}, {2, "sBlockLockLibrary"},
                 {3, "sBlockLockLibrary"}, {9, "sBlockLock"}};
    for (const Case& c : cases) {
        LockRoom p;
        p.room.Set(p.lock, "myDesign", c.design);
        p.Press();
        EXPECT_TRUE(p.Step().empty());
        EXPECT_EQ(p.room.Get(p.button, "triggerActive"), 1);
        EXPECT_EQ(p.Get("sprite_index"), Sprite(c.sprite)) << c.design;
        EXPECT_EQ(p.Get("active"), 0) << "not read in the first step";
        EXPECT_EQ(p.Get("lockGradient"), 1);
        EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskBlock"));
        EXPECT_EQ(p.Step(), std::vector<std::string>{"soLockBlock_Unlock_1"});
        EXPECT_EQ(p.Get("lockGradient"), 0.9375);
        EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskNone"));
    }
}

// Pressed for step 2 alone: open for one step, then solid again with a lock
// sound, and the block that walked in meanwhile (from the left) is put out
// to the left in that same step.
TEST(LockBlock, AOneStepPressFlickersAndPushesOutWhatEntered) {
    LockRoom p;
    p.Step();
    p.Press();
    EXPECT_EQ(p.Step(), std::vector<std::string>{"soLockBlock_Unlock_1"});
    EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskNone"));
    EXPECT_EQ(p.Get("lockGradient"), 0.9375);
    EXPECT_EQ(p.Get("image_index"), 2);
    p.Release();
    p.Move(p.visitor, kLockX - 10, kLockY);
    EXPECT_EQ(p.Step(), std::vector<std::string>{"soLockBlock_Lock_1"});
    EXPECT_EQ(p.Get("soLock"), p.LastVoice("soLockBlock_Lock_1"));
    EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskBlock"));
    EXPECT_EQ(p.Get("lockGradient"), 1);
    EXPECT_EQ(p.Get("image_index"), 3);
    EXPECT_EQ(p.Get("shadowLength"), 4);
    // Its right edge (x + 15) now just left of the block's left edge (304).
    EXPECT_EQ(p.room.Get(p.visitor, "x"), kLockX - 32);
    EXPECT_EQ(p.room.Get(p.visitor, "y"), kLockY);
    EXPECT_EQ(p.room.Get(p.visitor, "phyCheckInside"), qbl::noone);
    EXPECT_TRUE(p.Step().empty());
    EXPECT_EQ(p.room.Get(p.visitor, "x"), kLockX - 32);
}

// Fully open, with a block standing inside right of its centre: in the step
// the trigger goes off the block is solid again and the unit is out to the
// right; a unit elsewhere is not touched.
TEST(LockBlock, ClosingOnAUnitPushesItOutInTheSameStep) {
    LockRoom p;
    p.Press();
    for (int n = 0; n < 17; ++n) p.Step();
    ASSERT_EQ(p.Get("lockGradient"), 0);
    p.Move(p.visitor, kLockX + 10, kLockY);
    p.Step();
    ASSERT_EQ(p.room.Get(p.visitor, "x"), kLockX + 10) << "nothing pushes while open";
    ASSERT_EQ(p.room.Get(p.visitor, "y"), kLockY);
    p.Release();
    EXPECT_EQ(p.Step(), std::vector<std::string>{"soLockBlock_Lock_1"});
    EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskBlock"));
    EXPECT_EQ(p.Get("lockGradient"), 0.0625);
    EXPECT_EQ(p.room.Get(p.visitor, "x"), kLockX + 32) << "its left edge just right of the block's (335)";
    EXPECT_EQ(p.room.Get(p.visitor, "y"), kLockY);
    EXPECT_EQ(p.room.Get(p.presser, "x"), PuzzleRoom::kAwayX);
    for (int n = 0; n < 15; ++n) EXPECT_TRUE(p.Step().empty());
    EXPECT_EQ(p.Get("lockGradient"), 1);
    EXPECT_EQ(p.Get("image_index"), 3);
}

// A block standing on the lock block stays up while it is locked and falls
// through onto the floor once it opens: the empty mask meets nothing.
TEST(LockBlock, LockedItHoldsAUnitOpenItLetsItThrough) {
    LockRoom p;
    p.Move(p.visitor, kLockX, kLockY - 32);
    p.room.Frames(10);
    EXPECT_EQ(p.room.Get(p.visitor, "y"), kLockY - 32);
    p.Press();
    p.room.Frames(20);
    EXPECT_EQ(p.Get("mask_index"), Sprite("sMaskNone"));
    EXPECT_EQ(p.room.Get(p.visitor, "y"), kLockY) << "on the floor inside the open block";
    EXPECT_EQ(p.room.Get(p.visitor, "x"), kLockX);
    EXPECT_EQ(game_test::CallByName(p.room, p.visitor, "place_meeting", {kLockX, kLockY, double(p.lock)}), 0);
}

TEST(LockBlock, TheDrawUsesTheChosenLookAndShowsTheNodeWhileNodesAreShown) {
    for (const double show : {0.0, 1.0}) {
        GameRoom room;
        const int32_t lock = room.Place("oTriggerLockBlock", kLockX, kLockY);
        room.Start();
        room.SetGlobal("showNodes", show);
        room.Set(lock, "sprite_index", Sprite("sBlockLockGrass"));
        room.Set(lock, "image_index", 2);
        room.Set(lock, "shadowLength", 3);
        game_test::BuiltinRecorder draws({"draw_sprite", "draw_self", "draw_set_colour", "draw_circle", "draw_text"});
        qbl_Object_oTriggerLockBlock_Draw_0(room.Instance(lock), room.Instance(lock));
        EXPECT_EQ(room.Get(lock, "depth"), 7);
        EXPECT_TRUE(draws.Of("draw_self").empty());
        ASSERT_EQ(draws.Of("draw_sprite").size(), 1u);
        EXPECT_EQ(draws.Of("draw_sprite")[0].args, (std::vector<double>{Sprite("sBlockLockGrass"), 2, kLockX, kLockY}));
        const std::vector<BuiltinCall> colours = draws.Of("draw_set_colour");
        if (show == 0) {
            EXPECT_TRUE(colours.empty());
            continue;
        }
        ASSERT_EQ(colours.size(), 2u);
        EXPECT_EQ(colours[0].args, std::vector<double>{8421376});
        ASSERT_EQ(draws.Of("draw_circle").size(), 2u);
        EXPECT_EQ(draws.Of("draw_circle")[0].args[2], 64);
        EXPECT_EQ(draws.Of("draw_circle")[1].args[2], 320);
    }
}

}  // namespace
