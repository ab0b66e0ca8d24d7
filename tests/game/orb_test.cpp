// The orb (mask 12 x 12, origin 6, 6: an orb at x spans x - 6 .. x + 5) and
// its hit marker: the outward flight and its turn, the recall press, the
// speed cap and whole-pixel moves, homing, what it meets (walls, blocks,
// repeaters, the player) and what becomes of control, and the orb whose
// player is gone. Rooms hold a player on an oWall floor (its mask spans
// x - 6 .. x + 5, y - 21 .. y - 1); the orb is placed after it, so the
// player steps first in a frame.
#include <cmath>
#include <string>
#include <vector>

#include "game/game_audio.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/object/instance.h"

namespace {

using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr int kFloor = 512;

struct OrbRoom {
    // A player at (playerX, kFloor), anything `place` adds, then the orb.
    template <class Place>
    OrbRoom(int playerX, int orbX, int orbY, Place place) {
        for (int x = playerX - 32; x <= playerX + 32; x += 32) room.Place("oWall", x, kFloor);
        player = room.Place("oPlayer", playerX, kFloor);
        place(room);
        orb = room.Place("oOrb", orbX, orbY);
        room.Preset("plyrObject", player);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        room.Start();
        room.Set(player, "switchCool", 0);
    }
    OrbRoom(int playerX, int orbX, int orbY) : OrbRoom(playerX, orbX, orbY, [](GameRoom&) {}) {}
    bool OrbAlive() const { return !LiveInstancesOf("oOrb").empty(); }
    GameRoom room;
    int32_t player = -1;
    int32_t orb = -1;
};

TEST(Orb, SetUpValues) {
    OrbRoom r(100, 600, 300);
    const struct {
        const char* name;
        double value;
    } values[] = {{"xSpd", 0},       {"ySpd", 0},         {"xDec", 0},         {"yDec", 0},         {"orbDir", 0},
                  {"orbAcc", 0.25},  {"orbSpdMax", 5},    {"orbSpdMag", 0},    {"orbXVector", 0},   {"orbYVector", 0},
                  {"orbReturn", 0},  {"orbTicks", 30},    {"image_speed", 0.25}, {"init", 0},       {"secretRadius", 0},
                  {"secretRadiusTarget", 0}, {"cBut2", 0}, {"cBut2T", 0}};
    for (const auto& v : values) EXPECT_EQ(r.room.Get(r.orb, v.name), v.value) << v.name;
}

// At full speed the orb moves 5 pixels in each of its first 30 steps with
// orbTicks counting down, then turns in its 31st step after moving in it
// too: 155 pixels from where it started.
TEST(Orb, AtFullSpeedItTurnsBackAfter155Pixels) {
    const struct {
        double xSpd, ySpd;
    } directions[] = {{5, 0}, {0, -5}, {-5, 0}};
    for (const auto& d : directions) {
        OrbRoom r(1000, 600, 300);
        r.room.Set(r.orb, "xSpd", d.xSpd);
        r.room.Set(r.orb, "ySpd", d.ySpd);
        for (int step = 1; step <= 31; ++step) {
            r.room.Frames(1);
            ASSERT_TRUE(r.OrbAlive()) << step;
            EXPECT_EQ(r.room.Get(r.orb, "x"), 600 + d.xSpd * step) << step;
            EXPECT_EQ(r.room.Get(r.orb, "y"), 300 + d.ySpd * step) << step;
            EXPECT_EQ(r.room.Get(r.orb, "orbReturn"), step == 31 ? 1 : 0) << step;
            EXPECT_EQ(r.room.Get(r.orb, "orbTicks"), 30 - step) << step;
        }
        EXPECT_EQ(std::hypot(r.room.Get(r.orb, "x") - 600, r.room.Get(r.orb, "y") - 300), 155);
    }
}

// The orb's step script run directly, with the shot button as the given step's gathering leaves it.
TEST(Orb, ARecallPressInTheFirstStepDoesNothingALaterOneTurnsItBack) {
    const struct {
        const char* why;
        int pressStep;
        double heldBefore;
        double orbReturn[3];
    } cases[] = {
        {"pressed in the first step", 1, 0, {0, 0, 0}},
        {"pressed in the second step", 2, 0, {0, 1, 1}},
        {"pressed in the third step", 3, 0, {0, 0, 1}},
        {"held from before", 2, 1, {0, 0, 0}},
        {"no press", 0, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        OrbRoom r(1000, 600, 300);
        r.room.Set(r.orb, "xSpd", 5);
        for (int step = 1; step <= 3; ++step) {
            r.room.Set(r.orb, "cBut2", step == c.pressStep ? 1 : 0);
            r.room.Set(r.orb, "cBut2T", c.heldBefore);
            r.room.Run(r.orb, qbl_Script_scOrbStep);
            EXPECT_EQ(r.room.Get(r.orb, "orbReturn"), c.orbReturn[step - 1]) << c.why << ", step " << step;
        }
    }
}

// The velocity is cut to 5 keeping its direction; the position moves by the
// rounded sum of the speeds (a half to the even whole number), the fraction
// carried.
TEST(Orb, SpeedIsCutToFiveAndMovesAreWholePixels) {
    const struct {
        double xSpd, ySpd;
        double cutX, cutY;
        double x[4];
        double y[4];
    } cases[] = {
        {6, 8, 3, 4, {603, 606, 609, 612}, {304, 308, 312, 316}},
        {3, -4, 3, -4, {603, 606, 609, 612}, {296, 292, 288, 284}},
        {0, -7, 0, -5, {600, 600, 600, 600}, {295, 290, 285, 280}},
        {0.5, 0, 0.5, 0, {600, 601, 601, 602}, {300, 300, 300, 300}},
        {1.5, 0, 1.5, 0, {602, 603, 605, 606}, {300, 300, 300, 300}},
        {2.5, -2.5, 2.5, -2.5, {602, 605, 607, 610}, {298, 295, 293, 290}},
    };
    for (const auto& c : cases) {
        OrbRoom r(1000, 600, 300);
        r.room.Set(r.orb, "xSpd", c.xSpd);
        r.room.Set(r.orb, "ySpd", c.ySpd);
        for (int step = 0; step < 4; ++step) {
            r.room.Run(r.orb, qbl_Script_scOrbStep);
            EXPECT_DOUBLE_EQ(r.room.Get(r.orb, "xSpd"), c.cutX) << c.xSpd << ", " << c.ySpd;
            EXPECT_DOUBLE_EQ(r.room.Get(r.orb, "ySpd"), c.cutY) << c.xSpd << ", " << c.ySpd;
            EXPECT_EQ(r.room.Get(r.orb, "x"), c.x[step]) << c.xSpd << " step " << step;
            EXPECT_EQ(r.room.Get(r.orb, "y"), c.y[step]) << c.ySpd << " step " << step;
        }
    }
}

// Homing from rest toward a point 12 pixels above the player's origin, here
// straight to the left: 0.25, then 0.04 more in each step, until the cut to 5.
TEST(Orb, AReturningOrbAcceleratesTowardThePlayerUpToTheCap) {
    OrbRoom r(100, 600, kFloor - 12);
    r.room.Set(r.orb, "orbReturn", 1);
    double speed = 0;
    for (int step = 0; step < 14; ++step) {
        r.room.Run(r.orb, qbl_Script_scOrbStep);
        speed = std::min(5.0, speed + 0.25 + 0.04 * step);
        // lengthdir_x and lengthdir_y work in single precision.
        EXPECT_NEAR(r.room.Get(r.orb, "xSpd"), -speed, 1e-6) << step;
        EXPECT_EQ(r.room.Get(r.orb, "ySpd"), 0) << step;
        EXPECT_NEAR(r.room.Get(r.orb, "orbAcc"), 0.29 + 0.04 * step, 1e-9) << step;
        EXPECT_EQ(r.room.Get(r.orb, "orbDir"), 180) << step;
        EXPECT_EQ(r.room.Get(r.orb, "y"), kFloor - 12) << step;
    }
    EXPECT_EQ(speed, 5);
}

// From rest 36 pixels above the point it homes to, straight down: the speeds
// 0.25, 0.54, 0.87, 1.24, 1.65, 2.1, 2.59, 3.12, 3.69, 4.3, 4.95 sum to 20.35
// after ten steps (the orb 20 pixels down, its mask ending 2 pixels above the
// player's) and 25.3 after eleven: it hands control back in the eleventh
// step, giving the player 10, which the player's own step of that frame
// (after the orb's) counts down to 9.
TEST(Orb, AReturningOrbHandsControlBackOnReachingThePlayer) {
    OrbRoom r(100, 100, kFloor - 48);
    r.room.Set(r.orb, "orbReturn", 1);
    for (int step = 1; step <= 10; ++step) {
        r.room.Frames(1);
        ASSERT_TRUE(r.OrbAlive()) << step;
        EXPECT_EQ(r.room.Global("inControl"), qbl::noone) << step;
    }
    EXPECT_EQ(r.room.Get(r.orb, "y"), kFloor - 48 + 20);
    EXPECT_EQ(r.room.Get(r.orb, "x"), 100);
    r.room.Run(r.orb, qbl_Script_scOrbStep);
    EXPECT_FALSE(r.OrbAlive());
    EXPECT_EQ(r.room.Global("inControl"), r.player);
    EXPECT_EQ(r.room.Get(r.player, "switchCool"), 10);
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.player, "switchCool"), 9);
}

// Flying right from x 100 at y kFloor - 16, the orb's right edge reaches 134
// in its sixth step (x 130). What stands there decides.
TEST(Orb, WallsAndUncontrollableUnitsBounceItAControllableBlockTakesControl) {
    enum Outcome { Bounce, Control };
    const struct {
        const char* object;
        int x, y;
        Outcome outcome;
    } cases[] = {
        {"oWall", 134, kFloor - 32, Bounce},
        {"oControlBlockPushOnly", 150, kFloor - 16, Bounce},
        {"oControlBlock", 150, kFloor - 16, Control},
    };
    for (const auto& c : cases) {
        int32_t thing = -1;
        OrbRoom r(600, 100, kFloor - 16, [&](GameRoom& room) {
            for (int x = 128; x <= 160; x += 32) room.Place("oWall", x, kFloor);
            thing = room.Place(c.object, c.x, c.y);
        });
        r.room.Set(r.orb, "xSpd", 5);
        r.room.Frames(5);
        ASSERT_TRUE(r.OrbAlive()) << c.object;
        EXPECT_EQ(r.room.Get(r.orb, "x"), 125) << c.object;
        EXPECT_TRUE(LiveInstancesOf("oOrbHit").empty()) << c.object;
        r.room.Frames(1);
        const std::vector<CInstance*> hits = LiveInstancesOf("oOrbHit");
        ASSERT_EQ(hits.size(), 1u) << c.object;
        EXPECT_EQ(r.room.Get(hits[0]->id, "x"), 130) << c.object;
        EXPECT_EQ(r.room.Get(hits[0]->id, "y"), kFloor - 16) << c.object;
        EXPECT_EQ(r.room.Get(hits[0]->id, "life"), 60) << c.object;
        if (c.outcome == Bounce) {
            ASSERT_TRUE(r.OrbAlive()) << c.object;
            EXPECT_EQ(r.room.Get(r.orb, "x"), 130) << c.object;
            EXPECT_EQ(r.room.Get(r.orb, "orbReturn"), 1) << c.object;
            EXPECT_EQ(r.room.Get(r.orb, "xSpd"), 0) << c.object;
            EXPECT_EQ(r.room.Get(r.orb, "ySpd"), 0) << c.object;
            EXPECT_EQ(LiveInstancesOf("oParticlePuff").size(), 4u) << c.object;
            EXPECT_EQ(r.room.Global("inControl"), qbl::noone) << c.object;
        } else {
            EXPECT_FALSE(r.OrbAlive()) << c.object;
            EXPECT_EQ(r.room.Global("inControl"), thing) << c.object;
            // The block stepped before the orb in that frame.
            EXPECT_EQ(r.room.Get(thing, "switchCool"), 10) << c.object;
        }
    }
}

// The floating blocks and a repeater as the room makes them: nothing
// preset. The orb takes each block and a repeater catches it, and the room
// runs on with control where the orb left it; a powered block without a
// trigger is unpowered, so the orb bounces off it and goes back to the player.
TEST(Orb, FloatingBlocksAndRepeatersMeetTheOrb) {
    for (const char* object :
         {"oControlBlockNoGrav", "oControlBlockSpike", "oControlBlockPowered", "oControlBlockLaser", "oRepeater"}) {
        int32_t thing = -1;
        OrbRoom r(600, 100, kFloor - 16, [&](GameRoom& room) {
            for (int x = 128; x <= 160; x += 32) room.Place("oWall", x, kFloor);
            thing = room.Place(object, 150, kFloor - 16);
        });
        r.room.Set(r.orb, "xSpd", 5);
        r.room.Frames(40);
        const bool bounces = std::string(object) == "oControlBlockPowered";
        EXPECT_EQ(r.OrbAlive(), bounces) << object;
        EXPECT_EQ(r.room.Global("inControl"), bounces ? qbl::noone : thing) << object;
        EXPECT_EQ(LiveInstancesOf("oOrbHit").size(), 1u) << object;
    }
}

// The marker lives 61 steps: none in the step that made it, life 60 down to
// 0 in the next 60, gone in the one after.
TEST(Orb, TheHitMarkerLivesSixtyOneSteps) {
    OrbRoom r(600, 100, kFloor - 16, [](GameRoom& room) { room.Place("oWall", 134, kFloor - 32); });
    r.room.Set(r.orb, "xSpd", 5);
    r.room.Frames(6);
    std::vector<CInstance*> hits = LiveInstancesOf("oOrbHit");
    ASSERT_EQ(hits.size(), 1u);
    const int32_t hit = hits[0]->id;
    for (int step = 1; step <= 60; ++step) {
        r.room.Frames(1);
        ASSERT_EQ(LiveInstancesOf("oOrbHit").size(), 1u) << step;
        EXPECT_EQ(r.room.Get(hit, "life"), 60 - step) << step;
    }
    r.room.Frames(1);
    EXPECT_TRUE(LiveInstancesOf("oOrbHit").empty());
}

// After a bounce the orb rests in the wall for that step and then homes,
// testing only the player: the wall it sits in bounces it no more.
TEST(Orb, ABouncedOrbHomesThroughTheWallItHit) {
    OrbRoom r(40, 100, kFloor - 12, [](GameRoom& room) { room.Place("oWall", 134, kFloor - 32); });
    r.room.Set(r.orb, "xSpd", 5);
    r.room.Frames(6);
    ASSERT_EQ(r.room.Get(r.orb, "orbReturn"), 1);
    r.room.Frames(1);
    EXPECT_NEAR(r.room.Get(r.orb, "xSpd"), -0.25, 1e-9);
    EXPECT_EQ(LiveInstancesOf("oOrbHit").size(), 1u);
}

// A repeater catches the orb unless it is cooling down; the catch passes the
// orb's reveal radius on. The cool-down counts down each step: 20 lasts
// until the orb has crossed the repeater (its steps 7 to 13).
TEST(Orb, AFreeRepeaterCatchesTheOrbACoolingOneLetsItPass) {
    for (const double cooldown : {0.0, 20.0}) {
        int32_t repeater = -1;
        OrbRoom r(1000, 100, 300, [&](GameRoom& room) { repeater = room.Place("oRepeater", 150, 300); });
        r.room.Set(repeater, "rptrCooldown", cooldown);
        r.room.Set(repeater, "secretRadius", 0);
        r.room.Set(r.orb, "secretRadius", 40);
        r.room.Set(r.orb, "xSpd", 5);
        r.room.Frames(20);
        if (cooldown == 0) {
            EXPECT_FALSE(r.OrbAlive());
            EXPECT_EQ(r.room.Global("inControl"), repeater);
            EXPECT_EQ(r.room.Get(repeater, "secretRadius"), 40);
            EXPECT_EQ(LiveInstancesOf("oOrbHit").size(), 1u);
        } else {
            ASSERT_TRUE(r.OrbAlive());
            EXPECT_EQ(r.room.Get(r.orb, "x"), 200);
            EXPECT_EQ(r.room.Global("inControl"), qbl::noone);
            EXPECT_EQ(r.room.Get(repeater, "secretRadius"), 0);
            EXPECT_TRUE(LiveInstancesOf("oOrbHit").empty());
        }
    }
}

// With its player gone the orb destroys itself, but that step still runs to
// its end: it still moves. (Marked for destruction, it meets nothing more:
// the runner's collision tests never count a marked instance.)
TEST(Orb, WithoutAPlayerTheOrbEndsAfterFinishingItsMove) {
    int32_t unit = -1;
    OrbRoom r(600, 100, kFloor - 16, [&](GameRoom& room) {
        for (int x = 96; x <= 128; x += 32) room.Place("oWall", x, kFloor);
        unit = room.Place("oControlBlock", 122, kFloor - 16);
    });
    r.room.SetGlobal("plyrObject", qbl::noone);
    r.room.Set(r.orb, "xSpd", 5);
    r.room.Run(r.orb, qbl_Script_scOrbStep);
    EXPECT_FALSE(r.OrbAlive());
    EXPECT_EQ(r.room.Get(r.orb, "x"), 105);
    EXPECT_EQ(r.room.Global("inControl"), qbl::noone);
    r.room.Frames(1);
    EXPECT_FALSE(r.OrbAlive());
    EXPECT_EQ(r.room.Global("inControl"), qbl::noone);
    EXPECT_TRUE(LiveInstancesOf("oOrbHit").empty());
    EXPECT_EQ(r.room.Get(unit, "canControl"), 1);
}

// The orb's step makes a new emitter before anything else when its node is
// gone (here freed behind its back), so its sounds always have one.
class OrbSounds : public game_test::GameAudioTest {};

TEST_F(OrbSounds, AnOrbWhoseEmitterIsGoneMakesANewOne) {
    GameRoom room;
    const int32_t player = room.Place("oPlayer", 1000, kFloor);
    const int32_t orb = room.Place("oOrb", 600, 300);
    room.Preset("plyrObject", player);
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    Start(room);
    // Both made now that audio runs; the player's stays, so only the orb makes one.
    room.Run(player, qbl_Script_scNodeCreate, {60, 180, 1});
    room.Run(orb, qbl_Script_scNodeCreate);
    auto exists = [&] { return game_test::CallByName(room, orb, "audio_emitter_exists", {room.Get(orb, "node")}); };
    ASSERT_EQ(exists(), 1);
    game_test::CallByName(room, orb, "audio_emitter_free", {room.Get(orb, "node")});
    ASSERT_EQ(exists(), 0);
    room.Frames(1);
    EXPECT_EQ(exists(), 1);
}

}  // namespace
