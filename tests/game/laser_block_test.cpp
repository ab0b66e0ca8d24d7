// The laser block's own parts: the set-up, quarter turns and the spring that
// turns the drawn body after its target, the count-down that keeps beams
// from passing after a turn and at the start, the beam test over the laser
// shooters' point lists, and its drawing (body and direction overlay).
#include <cmath>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/game_harness.h"
#include "game/key_playback.h"
#include "game/qbl.h"
#include "runner/object/instance.h"

namespace {

using game_test::GameRoom;
using game_test::KeyPlayback;

constexpr int32_t kX = 200, kY = 200;
constexpr uint8_t kX_ = 88;  // the turn button

struct LaserRoom {
    explicit LaserRoom(bool controlled = true) {
        block = room.Place("oControlBlockLaser", kX, kY);
        room.Preset("plyrObject", qbl::noone);
        room.Preset("inputMethod", 0);
        room.Preset("debugMode", 0);
        if (controlled) room.Preset("inControl", block);
        room.Start();
    }
    GameRoom room;
    int32_t block = -1;
};

TEST(LaserBlock, SetUpValues) {
    LaserRoom r;
    const struct {
        const char* name;
        double value;
    } values[] = {
        {"blckRotateCurrent", 0}, {"blckRotateTarget", 0},  {"blckRotateSpeed", 0},  {"blckRotateFactor", 0.1},
        {"blckRotateDampening", 0.7}, {"blckNoLaserTicks", 10}, {"animDirIndicator", 3}, {"isActive", 0},
        {"didLand", 0},
    };
    for (const auto& v : values) EXPECT_EQ(r.room.Get(r.block, v.name), v.value) << v.name;
    // The placed rotation is where it starts.
    r.room.Set(r.block, "image_angle", 270);
    r.room.Run(r.block, qbl_Script_scBlockLaserSetup);
    EXPECT_EQ(r.room.Get(r.block, "blckRotateCurrent"), 270);
    EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 270);
}

// The body's angle as drawn: the seventh argument of the first draw.
double DrawnAngle(LaserRoom& r) {
    game_test::BuiltinRecorder draws({"draw_sprite_ext"});
    r.room.Run(r.block, qbl_Script_scBlockLaserDraw);
    const std::vector<game_test::BuiltinCall> calls = draws.Of("draw_sprite_ext");
    EXPECT_FALSE(calls.empty());
    return calls.empty() ? -1 : calls[0].args[6];
}

// One press in frame 1: the target is 90 at once; the spring (speed -=
// difference x 0.1, then x 0.7) takes the body past it to a peak of about
// 103.86 at step 10 and within a degree from step 25 on. The runner's
// angle_difference works in single precision; the figures hold to 5e-5.
TEST(LaserBlock, OneTurnPressSpringsTheBodyAQuarterTurn) {
    LaserRoom r;
    std::vector<std::vector<uint8_t>> frames(60);
    frames[0] = {kX_};
    KeyPlayback keys(frames);
    const double current[] = {9, 23.4, 40.14, 56.844, 71.8524, 84.1730, 93.3802, 99.4872, 102.8133, 103.8603};
    const double drawn[] = {9, 23, 40, 57, 72, 84, 93, 99, 103, 104};
    for (int step = 1; step <= 60; ++step) {
        r.room.Frames(1);
        EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 90) << step;
        const double c = r.room.Get(r.block, "blckRotateCurrent");
        EXPECT_EQ(r.room.Get(r.block, "shadowRot"), c) << step;
        if (step <= 10) {
            EXPECT_NEAR(c, current[step - 1], 5e-5) << step;
            EXPECT_EQ(DrawnAngle(r), drawn[step - 1]) << step;
        }
        if (step >= 25) {
            EXPECT_LT(std::fabs(c - 90), 1) << step;
        }
    }
}

// Four presses (frames 1, 3, 5, 7) leave the target 360 on, unwrapped; the
// body swings toward 90 and back, the short way to 360, ending where it began.
TEST(LaserBlock, FourTurnsAddAFullTurnAndTheSpringTakesTheShortWay) {
    LaserRoom r;
    std::vector<std::vector<uint8_t>> frames(150);
    for (int f : {1, 3, 5, 7}) frames[f - 1] = {kX_};
    KeyPlayback keys(frames);
    double highest = 0;
    for (int step = 1; step <= 150; ++step) {
        r.room.Frames(1);
        highest = std::max(highest, r.room.Get(r.block, "blckRotateCurrent"));
    }
    EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 360);
    EXPECT_LT(highest, 90) << "never more than a quarter turn round";
    EXPECT_NEAR(r.room.Get(r.block, "blckRotateCurrent"), 0, 1e-3);
}

// A new block passes no beam while its count-down is above 0: 9 after its
// first step, 0 after the tenth. A turn in step 12 sets 20 and counts it in
// that step: 19, then 1 after the 18 steps that follow, 0 after the 19th.
// A held button turns once.
TEST(LaserBlock, BeamsArePassedOnlyOnceTheCountDownIsOut) {
    LaserRoom r;
    std::vector<std::vector<uint8_t>> frames(40);
    for (int f = 12; f <= 20; ++f) frames[f - 1] = {kX_};
    KeyPlayback keys(frames);
    for (int step = 1; step <= 11; ++step) {
        r.room.Frames(1);
        EXPECT_EQ(r.room.Get(r.block, "blckNoLaserTicks"), std::max(0, 10 - step)) << step;
    }
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.block, "blckNoLaserTicks"), 19);
    EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 90);
    r.room.Frames(18);
    EXPECT_EQ(r.room.Get(r.block, "blckNoLaserTicks"), 1);
    EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 90) << "held, not pressed again";
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.block, "blckNoLaserTicks"), 0);
}

// A free block does not turn whatever its record held.
TEST(LaserBlock, AFreeBlockDoesNotTurn) {
    LaserRoom r(false);
    r.room.Set(r.block, "cBut1", 1);
    r.room.Set(r.block, "cBut1T", 0);
    r.room.Frames(1);
    EXPECT_EQ(r.room.Get(r.block, "blckRotateTarget"), 0);
}

// Shooters placed with their point lists as a cast leaves them: entry 0 is
// -1, each laser block passed is named at its point, entries past
// pointCount are not looked at. A second shooter naming the block lights it
// as one does.
TEST(LaserBlock, ItIsLitWhenAShootersPathPassesThroughIt) {
    struct Case {
        const char* what;
        std::vector<std::vector<double>> paths;  // each shooter's entries 0 .. pointCount
        double stale;                            // an entry past the end (the block's id when 1)
        bool lit;
    } cases[] = {
        {"no shooter", {}, 0, false},
        {"a path that misses it", {{-1, -1}}, 0, false},
        {"a path through it", {{-1, -1, 1, -1}}, 0, true},
        {"a path through another block", {{-1, -1, 2}}, 0, false},
        {"its id past pointCount", {{-1, -1}}, 1, false},
        {"two paths through it", {{-1, 1}, {-1, -1, 1}}, 0, true},
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = room.Place("oControlBlockLaser", kX, kY);
        const int32_t other = room.Place("oControlBlockLaser", kX + 100, kY);
        std::vector<int32_t> shooters;
        for (size_t n = 0; n < c.paths.size(); ++n) shooters.push_back(room.Place("oLaserShooter", 0, 40 * int(n)));
        room.Preset("plyrObject", qbl::noone);
        room.Start();
        for (size_t n = 0; n < c.paths.size(); ++n) {
            CInstance* s = room.Instance(shooters[n]);
            const std::vector<double>& path = c.paths[n];
            room.Set(shooters[n], "pointCount", double(path.size() - 1));
            for (size_t i = 0; i < path.size(); ++i) {
                qbl::SetAt(s, qbl::v::pointInst, int(i), path[i] == 1 ? block : path[i] == 2 ? other : path[i]);
            }
            qbl::SetAt(s, qbl::v::pointInst, int(path.size()), c.stale == 1 ? block : -1);
        }
        room.Run(block, qbl_Script_scBlockLaserStep);
        EXPECT_EQ(room.Get(block, "isActive"), c.lit ? 1 : 0) << c.what;
        room.Run(block, qbl_Script_scBlockLaserStep);
        EXPECT_EQ(room.Get(block, "isActive"), c.lit ? 1 : 0) << c.what << ": tested anew each step";
    }
}

// The body's frame is controlled + 2 x lit, turned to the rounded angle;
// the overlay, unturned, only while controlled with input.
TEST(LaserBlock, DrawsItsBodyAndTheDirectionOverlay) {
    struct Case {
        bool controlled;
        double lit, dx, dy;
        double body, overlay;  // overlay 0: none drawn
    } cases[] = {
        {false, 0, 0, 0, 0, 0}, {true, 0, 0, 0, 1, 0},  {false, 1, 0, 0, 2, 0},
        {true, 1, 0, 0, 3, 0},  {true, 0, 1, 0, 1, 4},  {true, 1, -1, 1, 3, 9},
        {false, 0, 1, 1, 0, 0},
    };
    LaserRoom r;
    r.room.Set(r.block, "blckRotateCurrent", 44.5);
    r.room.Set(r.block, "blckRotateTarget", 44.5);
    for (const Case& c : cases) {
        r.room.SetGlobal("inControl", c.controlled ? r.block : qbl::noone);
        r.room.Set(r.block, "cDeltaX", c.dx);
        r.room.Set(r.block, "cDeltaY", c.dy);
        r.room.Run(r.block, qbl_Script_scBlockLaserAnims);
        r.room.Set(r.block, "isActive", c.lit);
        game_test::BuiltinRecorder draws({"draw_sprite_ext"});
        r.room.Run(r.block, qbl_Script_scBlockLaserDraw);
        const std::vector<game_test::BuiltinCall> calls = draws.Of("draw_sprite_ext");
        ASSERT_EQ(calls.size(), c.overlay > 0 ? 2u : 1u) << c.controlled << " " << c.lit << " " << c.dx << c.dy;
        const double sprite = GameRoom::SpriteIndex("sControlBlockLaser");
        EXPECT_EQ(calls[0].args, (std::vector<double>{sprite, c.body, kX, kY, 1, 1, 44, 16777215, 1}))
            << "44.5 rounds to the even 44";
        if (c.overlay > 0) {
            EXPECT_EQ(calls[1].args, (std::vector<double>{sprite, c.overlay, kX, kY, 1, 1, 0, 16777215, 1}));
        }
    }
}

}  // namespace
