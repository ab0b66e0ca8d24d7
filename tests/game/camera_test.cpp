// The camera's step run directly on a placed camera (no frames, so nothing
// else moves): following, look-up and look-down, camera regions, the orb,
// the bucket and the dead player, the main shaft's pull, the shake, the GUI
// slide, the view it sets and, over frames of a play room, the listener.
#include <cmath>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/play_room.h"
#include "game/qbl.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_system.h"

namespace {

using game_test::GameRoom;

struct CameraRoom {
    // A player at (px, py), steered, and the camera; regions placed by the test before Start.
    explicit CameraRoom(double px = 320, double py = 128, const char* name = "rmTest") {
        room.Name(name);
        room.Preset("hasWand", 0);
        room.Preset("debugMode", 0);
        camera = room.Place("oCamera", 0, 0);
        player = room.Place("oPlayer", static_cast<int32_t>(px), static_cast<int32_t>(py));
    }
    void Start(bool steered = true) {
        room.Start();
        room.SetGlobal("plyrObject", player);
        room.SetGlobal("inControl", steered ? player : -4);
    }
    void Step() { room.Run(camera, qbl_Script_scCameraStep); }
    double Get(const char* v) const { return room.Get(camera, v); }
    GameRoom room;
    int32_t camera = -1;
    int32_t player = -1;
};

TEST(Camera, SetUpGivesTheStartValues) {
    CameraRoom c;
    c.Start();
    const struct {
        const char* name;
        double value;
    } values[] = {{"cameraShake", 0},     {"target", double(c.camera)}, {"targetX", 0},       {"targetY", 0},
                  {"tweenFactorX", 0.075}, {"tweenFactorY", 0.1},       {"startTweenFactorX", 0.075},
                  {"startTweenFactorY", 0.1}, {"lastDeltaY", 0},        {"lookOffset", 0},   {"lookSpeed", 6},
                  {"lookDist", 64},        {"lookTicksMax", 30},        {"lookTicks", 30},   {"guiSlide", 128},
                  {"guiSlideTarget", 128}, {"guiSlideMax", 128},        {"guiDisplayTicks", 0},
                  {"guiDisplayTicksMax", 180}, {"keyAnimIndex", 0},     {"keyAnimSpeed", 0.25},
                  {"listenerDelay", 45}};
    for (const auto& v : values) EXPECT_EQ(c.Get(v.name), v.value) << v.name;
    EXPECT_EQ(game_test::CallByName(c.room, c.camera, "instance_number",
                                    {double(GameRoom::ObjectIndex("oPlantRenderer"))}),
              1);
}

// Each step covers 7.5% of the way across and 10% of the way down, and the
// view is the 321 x 181 window around the camera.
TEST(Camera, EasesTowardsTheSteeredPlayerAndPlacesTheView) {
    CameraRoom c(320, 128);
    c.Start();
    c.Step();
    EXPECT_EQ(c.Get("target"), c.player);
    EXPECT_EQ(c.Get("targetX"), 320);
    EXPECT_EQ(c.Get("targetY"), 112);
    EXPECT_FLOAT_EQ(float(c.Get("x")), 24.0f);
    EXPECT_FLOAT_EQ(float(c.Get("y")), 11.2f);
    c.Step();
    EXPECT_FLOAT_EQ(float(c.Get("x")), float(24 + (320 - 24.0) * 0.075));
    EXPECT_FLOAT_EQ(float(c.Get("view_xview")), float(c.Get("x") - 160));
    EXPECT_FLOAT_EQ(float(c.Get("view_yview")), float(c.Get("y") - 90));
    for (const char* size : {"view_wview", "view_wport"}) EXPECT_EQ(c.Get(size), 321) << size;
    for (const char* size : {"view_hview", "view_hport"}) EXPECT_EQ(c.Get(size), 181) << size;
}

// Down held from rest: the first step is new input, 30 steps count down, the
// 32nd looks 6 pixels, then 6 more a step up to 64; a release resets at once.
TEST(Camera, LookDownStartsOnThe32ndHeldStepAndClampsAt64) {
    CameraRoom c(320, 128);
    c.Start();
    const struct {
        int step;
        double offset, ticks;
    } held[] = {{1, 0, 30}, {2, 0, 29}, {31, 0, 0}, {32, 6, 0}, {33, 12, 0}, {41, 60, 0}, {42, 64, 0}, {50, 64, 0}};
    c.room.Set(c.player, "cDeltaY", 1);
    int done = 0;
    for (const auto& h : held) {
        for (; done < h.step; ++done) c.Step();
        EXPECT_EQ(c.Get("lookOffset"), h.offset) << "held step " << h.step;
        EXPECT_EQ(c.Get("lookTicks"), h.ticks) << "held step " << h.step;
        EXPECT_EQ(c.Get("targetY"), 128 - 16 + h.offset);
    }
    // Turning to up is new input: back to rest, and up counts down afresh.
    c.room.Set(c.player, "cDeltaY", -1);
    c.Step();
    EXPECT_EQ(c.Get("lookOffset"), 0);
    EXPECT_EQ(c.Get("lookTicks"), 30);
    for (int i = 0; i < 41; ++i) c.Step();
    EXPECT_EQ(c.Get("lookOffset"), -64);
    c.room.Set(c.player, "cDeltaY", 0);
    c.Step();
    EXPECT_EQ(c.Get("lookOffset"), 0);
    EXPECT_EQ(c.Get("lastDeltaY"), 0);
}

// A region 128 x 128 around (300, 100) holds the player's test point (320, 112).
TEST(Camera, ARegionPullsTheTargetByItsWeights) {
    const struct {
        double doX, doY, offX, offY, weightX, weightY;
        double targetX, targetY;
    } cases[] = {
        {1, 1, 0, 0, 1, 1, 300, 100},
        {1, 1, 0, 0, 0.5, 0.5, 310, 114},
        {1, 1, 10, -20, 1, 1, 310, 80},
        {0, 1, 0, 0, 1, 1, 320, 100},
        {1, 0, 0, 0, 1, 1, 300, 128},
        {0, 0, 0, 0, 1, 1, 320, 128},
    };
    for (const auto& k : cases) {
        CameraRoom c(320, 128);
        const int32_t region = c.room.Place("oCameraTarget", 300, 100, 4, 4);
        c.Start();
        EXPECT_EQ(c.room.Get(region, "camWeightX"), 1) << "the create's defaults";
        c.room.Set(region, "camDoX", k.doX);
        c.room.Set(region, "camDoY", k.doY);
        c.room.Set(region, "camOffX", k.offX);
        c.room.Set(region, "camOffY", k.offY);
        c.room.Set(region, "camWeightX", k.weightX);
        c.room.Set(region, "camWeightY", k.weightY);
        // Down held all along: inside a region the target is the region, so there is no looking.
        c.room.Set(c.player, "cDeltaY", 1);
        for (int i = 0; i < 40; ++i) c.Step();
        EXPECT_EQ(c.Get("target"), region);
        EXPECT_EQ(c.Get("targetX"), k.targetX) << k.doX << k.doY << k.offX << k.weightX;
        EXPECT_EQ(c.Get("targetY"), k.targetY) << k.doY << k.offY << k.weightY;
        EXPECT_EQ(c.Get("lookOffset"), 0);
    }
}

// Where two regions overlap, the one placed first in the room applies.
TEST(Camera, OfTwoOverlappingRegionsTheFirstPlacedApplies) {
    CameraRoom c(320, 128);
    const int32_t first = c.room.Place("oCameraTarget", 300, 100, 4, 4);
    const int32_t second = c.room.Place("oCameraTarget", 340, 120, 4, 4);
    c.Start();
    c.room.Set(second, "camOffX", 50);
    c.Step();
    EXPECT_EQ(c.Get("target"), first);
    EXPECT_EQ(c.Get("targetX"), 300);
}

// The region is looked up at the followed unit's x and 16 pixels above its y.
// The region at (300, 100), scale 4, covers x 236 to 363 and y 36 to 163: a
// player just below or just above it is in or out by where that point falls.
TEST(Camera, TheRegionIsProbedSixteenPixelsAboveTheFollowedUnit) {
    const struct {
        double px, py;
        bool inside;
    } cases[] = {
        {320, 179, true},   // the point at y 163, the region's last row; the feet below it
        {320, 180, false},  // the point at y 164
        {320, 52, true},    // the point at y 36, the region's first row
        {320, 51, false},   // the point at y 35 though the unit itself stands in the region
        {363, 128, true},   // x unshifted: the last column
        {364, 128, false},
        {236, 128, true},
        {235, 128, false},
    };
    for (const auto& k : cases) {
        CameraRoom c(k.px, k.py);
        const int32_t region = c.room.Place("oCameraTarget", 300, 100, 4, 4);
        c.Start();
        c.Step();
        EXPECT_EQ(c.Get("target"), k.inside ? region : c.player) << k.px << ", " << k.py;
    }
}

// With the orb in flight and nothing steered, the target point halves its distance to the orb.
TEST(Camera, TheTargetHalvesItsDistanceToAFlyingOrb) {
    CameraRoom c(320, 128);
    const int32_t orb = c.room.Place("oOrb", 400, 64);
    c.Start(false);
    const double xs[] = {200, 300, 350, 375};
    const double ys[] = {32, 48, 56, 60};
    for (int i = 0; i < 4; ++i) {
        c.Step();
        EXPECT_EQ(c.Get("target"), GameRoom::ObjectIndex("oOrb"));
        EXPECT_EQ(c.Get("targetX"), xs[i]) << "step " << i + 1;
        EXPECT_EQ(c.Get("targetY"), ys[i]) << "step " << i + 1;
    }
    // Steered again, the point is the midpoint of the player and the orb.
    c.room.SetGlobal("inControl", c.player);
    c.Step();
    EXPECT_EQ(c.Get("targetX"), (320 + 400) / 2.0);
    EXPECT_EQ(c.Get("targetY"), (128 + 64) / 2.0);
    (void)orb;
}

TEST(Camera, TheBucketIsFollowedLowerAndFaster) {
    CameraRoom c(320, 128);
    const int32_t bucket = c.room.Place("oBucket", 500, 300);
    c.Start();
    c.room.SetGlobal("inControl", bucket);
    c.Step();
    EXPECT_EQ(c.Get("targetX"), 500);
    EXPECT_EQ(c.Get("targetY"), 332);
    EXPECT_EQ(c.Get("tweenFactorY"), 0.15);
    EXPECT_FLOAT_EQ(float(c.Get("y")), float(332 * 0.15));
    c.room.SetGlobal("inControl", c.player);
    c.Step();
    EXPECT_EQ(c.Get("tweenFactorY"), 0.1) << "reset every step";
}

TEST(Camera, WithoutAPlayerTheDeadPlayerIsFollowed) {
    CameraRoom c(320, 128);
    const int32_t dead = c.room.Place("oDeadPlayer", 50, 60);
    c.Start(false);
    c.room.SetGlobal("plyrObject", -4);
    c.room.Set(c.camera, "lookOffset", 30);
    c.Step();
    EXPECT_EQ(c.Get("target"), GameRoom::ObjectIndex("oDeadPlayer"));
    EXPECT_EQ(c.Get("targetX"), 48);
    EXPECT_EQ(c.Get("targetY"), 44);
    EXPECT_EQ(c.Get("lookOffset"), 0);
    (void)dead;
}

TEST(Camera, TheMainShaftPullsTowardsItsCentreLine) {
    const struct {
        const char* room;
        double x, targetX;
    } cases[] = {{"rmMainShaft", 1024, 1024}, {"rmMainShaft", 1099, 1089}, {"rmMainShaft", 949, 959}, {"rmTest", 1099, 1099}};
    for (const auto& k : cases) {
        CameraRoom c(k.x, 128, k.room);
        c.Start();
        c.Step();
        EXPECT_EQ(c.Get("targetX"), k.targetX) << k.room << " x " << k.x;
    }
}

// The amplitude loses a quarter each step; each step's offsets stay within it.
TEST(Camera, ShakeDecaysByAQuarterAndStaysWithinItsAmplitude) {
    CameraRoom c(320, 128);
    c.Start();
    c.room.Set(c.camera, "cameraShake", 8);
    double amplitude = 8;
    const double expected[] = {6, 4.5, 3.375, 2.53125};
    for (double next : expected) {
        c.Step();
        EXPECT_DOUBLE_EQ(c.Get("cameraShake"), next);
        for (const char* offset : {"cameraShakeX", "cameraShakeY"}) {
            EXPECT_GE(c.Get(offset), -amplitude) << offset;
            EXPECT_LT(c.Get(offset), amplitude) << offset;
        }
        amplitude = next;
    }
}

TEST(Camera, TheGuiSlidesInWhileShownAndOutAfter) {
    CameraRoom c;
    c.Start();
    c.Step();
    EXPECT_EQ(c.Get("guiSlide"), 128) << "hidden while nothing shows it";
    c.room.Set(c.camera, "guiDisplayTicks", 3);
    const double shown[] = {112, 98, 85.75};
    for (double slide : shown) {
        c.Step();
        EXPECT_DOUBLE_EQ(c.Get("guiSlide"), slide);
        EXPECT_EQ(c.Get("guiSlideTarget"), 0);
    }
    EXPECT_EQ(c.Get("guiDisplayTicks"), 0);
    c.Step();
    EXPECT_EQ(c.Get("guiSlideTarget"), 128);
    EXPECT_DOUBLE_EQ(c.Get("guiSlide"), 85.75 + (128 - 85.75) * 0.125);
}

class CameraAudio : public game_test::GameAudioTest {};

// Over frames of a play room: the listener is parked for the first 45 end
// steps, then follows the camera; room end parks it again.
TEST_F(CameraAudio, TheListenerIsParkedFor45StepsThenFollowsTheCamera) {
    game_test::PlayRoom p(100, game_test::kFloorTop);
    p.room.AddRoom("rmNext");
    Start(p.room);
    ASSERT_NE(g_Audio.listener, nullptr);
    const CAudioListener& l = *g_Audio.listener;
    // The room's create ran before the audio was prepared, which set the listener anew: set up again.
    const int32_t camera = static_cast<int32_t>(p.room.Global("cameraObject"));
    p.room.Run(camera, qbl_Script_scCameraSetup);
    EXPECT_EQ(l.lookAtX, 0);
    EXPECT_EQ(l.lookAtY, 0);
    EXPECT_EQ(l.lookAtZ, 1000);
    EXPECT_EQ(l.upX, 0);
    EXPECT_EQ(l.upY, -1);
    EXPECT_EQ(l.upZ, 0);
    for (int frame = 1; frame <= 45; ++frame) {
        p.room.Frames(1);
        ASSERT_EQ(l.x, -2000) << "frame " << frame;
        ASSERT_EQ(l.y, -2000) << "frame " << frame;
        ASSERT_EQ(l.z, 0);
    }
    p.room.Frames(1);
    EXPECT_EQ(l.x, float(p.room.Get(camera, "x")));
    EXPECT_EQ(l.y, float(p.room.Get(camera, "y")));
    EXPECT_NE(l.y, -2000);
    game_test::CallByName(p.room, camera, "room_goto_next", {});
    p.room.Frames(1);
    EXPECT_EQ(l.x, -2000);
    EXPECT_EQ(l.y, -2000);
}

}  // namespace
