// Water and what completes it: the glints of oWater (how many a width
// gives, each one's draws from a known seed, the wrap at both ends, the
// draw), the water body's fill, the splash maker's throws from a known
// seed and over a long run, and the large waterfall's 40-step loop.
#include <cmath>
#include <set>
#include <vector>

#include "game/builtin_recorder.h"
#include "game/entries.h"
#include "game/game_harness.h"
#include "game/qbl.h"

namespace {

using game_test::BuiltinRecorder;
using game_test::CallByName;
using game_test::GameRoom;
using game_test::LiveInstancesOf;

constexpr double kWhite = 16777215;

double At(GameRoom& room, int32_t id, const CompiledVariableRef& var, int n) {
    return qbl::GetAt(room.Instance(id), var, n);
}

// xscale 1 gives 32 pixels and 16 glints; a fractional count one more than
// its whole part; a width of 0 or less none (the fill is drawn as scaled).
TEST(Water, OneGlintForEveryTwoPixelsOfWidth) {
    const struct {
        float xscale;
        double width;
        size_t glints;
    } cases[] = {{1, 32, 16}, {9, 288, 144}, {5.0f / 32, 5, 3}, {0.0625f, 2, 1}, {0, 0, 0}, {-1, -32, 0}};
    for (const auto& c : cases) {
        GameRoom room;
        const int32_t water = room.Place("oWater", 64, 96, c.xscale, 2);
        room.Start();
        EXPECT_EQ(room.Get(water, "width"), c.width) << c.xscale;
        EXPECT_EQ(room.Get(water, "num"), c.width / 2) << c.xscale;
        EXPECT_EQ(At(room, water, qbl::v::p, 0) >= 0, true) << "p and pd exist even without glints";
        EXPECT_EQ(At(room, water, qbl::v::pd, 0) <= 0.125, true);
        room.Frames(3);  // stepping runs over exactly the glints made
        BuiltinRecorder draws({"draw_sprite_ext", "draw_set_blend_mode"});
        qbl_Object_oWater_Draw_0(room.Instance(water), room.Instance(water));
        const auto sprites = draws.Of("draw_sprite_ext");
        ASSERT_EQ(sprites.size(), 1 + c.glints) << c.xscale;
        EXPECT_EQ(sprites[0].args, (std::vector<double>{double(GameRoom::SpriteIndex("sWater")), 0, 64, 96, c.xscale, 2, 0,
                                                        kWhite, 0.5}));
        for (size_t i = 0; i < c.glints; ++i) {
            const double p = At(room, water, qbl::v::p, int(i)), a = At(room, water, qbl::v::pa, int(i));
            EXPECT_EQ(sprites[1 + i].args, (std::vector<double>{double(GameRoom::SpriteIndex("sPixel")), 0,
                                                                64 + std::floor(p), 96, 4, 1, 0, kWhite, a}));
            EXPECT_GE(a, 0.25);
            EXPECT_LT(a, 0.5);
        }
        const auto blends = draws.Of("draw_set_blend_mode");
        ASSERT_EQ(blends.size(), 2u);
        EXPECT_EQ(blends[0].args, std::vector<double>{1});
        EXPECT_EQ(blends[1].args, std::vector<double>{0});
        EXPECT_EQ(draws.Calls()[1].name, "draw_set_blend_mode") << "the fill before the additive glints";
    }
}

// Position, alpha, speed for each glint in turn.
TEST(Water, GlintsDrawPositionAlphaAndSpeedInTurn) {
    GameRoom room;
    const int32_t at = room.Place("oWall", 0, 0);
    room.Start();
    CallByName(room, at, "random_set_seed", {5});
    std::vector<double> p, pa, pd;
    for (int i = 0; i < 16; ++i) {
        p.push_back(CallByName(room, at, "irandom", {32}));
        pa.push_back(CallByName(room, at, "random", {0.25}) + 0.25);
        pd.push_back(CallByName(room, at, "random", {0.25}) - 0.125);
    }
    CallByName(room, at, "random_set_seed", {5});
    const int32_t water = int32_t(CallByName(room, at, "instance_create", {10, 20, double(GameRoom::ObjectIndex("oWater"))}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(At(room, water, qbl::v::p, i), p[i]) << i;
        EXPECT_EQ(At(room, water, qbl::v::pa, i), pa[i]) << i;
        EXPECT_EQ(At(room, water, qbl::v::pd, i), pd[i]) << i;
    }
}

// A glint leaving at one end comes in at the other and keeps its way.
TEST(Water, GlintsWrapAtBothEnds) {
    const struct {
        double p, pd, after;
    } cases[] = {
        {0.05, -0.125, 31},  // passes 0 leftwards: width - 1
        {30.95, 0.1, 0},     // passes width - 1 rightwards: 0
        {32, -0.1, 0},       // made at width itself: 0 on the first step, whatever its way
        {0, 0, 0},           // at 0 and still: stays
        {31, 0, 31},         // at width - 1 and still: stays
        {0.05, -0.05 - 5e-11, -5e-11},  // a hair below 0, within the tolerance: not below
    };
    GameRoom room;
    const int32_t water = room.Place("oWater", 0, 0);
    room.Start();
    CInstance* w = room.Instance(water);
    for (size_t n = 0; n < std::size(cases); ++n) {
        qbl::SetAt(w, qbl::v::p, int(n), cases[n].p);
        qbl::SetAt(w, qbl::v::pd, int(n), cases[n].pd);
    }
    qbl_Object_oWater_Step_0(w, w);
    for (size_t n = 0; n < std::size(cases); ++n) EXPECT_NEAR(At(room, water, qbl::v::p, int(n)), cases[n].after, 1e-9) << n;
    // And the one leftwards keeps going left from the right end.
    qbl_Object_oWater_Step_0(w, w);
    EXPECT_NEAR(At(room, water, qbl::v::p, 0), 30.875, 1e-9);
}

TEST(Water, TheBodyIsTheFillAlone) {
    GameRoom room;
    const int32_t body = room.Place("oWaterBody", 40, 50, 3, 3.5);
    room.Start();
    BuiltinRecorder draws({"draw_sprite_ext", "draw_set_blend_mode"});
    qbl_Object_oWaterBody_Draw_0(room.Instance(body), room.Instance(body));
    ASSERT_EQ(draws.Calls().size(), 1u);
    EXPECT_EQ(draws.Calls()[0].args,
              (std::vector<double>{double(GameRoom::SpriteIndex("sWater")), 0, 40, 50, 3, 3.5, 0, kWhite, 0.5}));
}

// From a known seed: the choice, the x offset, the particle's own rate,
// then its two speeds.
TEST(SplashMaker, ThrowsASplashFromItsSeed) {
    GameRoom room;
    const int32_t maker = room.Place("oSplashMaker", 200, 150);
    room.Start();
    CInstance* m = room.Instance(maker);
    int made = 0, skipped = 0;
    for (double seed = 1; seed <= 16; ++seed) {
        CallByName(room, maker, "random_set_seed", {seed});
        const double choice = CallByName(room, maker, "choose", {0, 1});
        const double dx = CallByName(room, maker, "random", {8});
        const double rate = 0.125 + CallByName(room, maker, "random", {0.25});
        const double xSpd = CallByName(room, maker, "random", {1}) - 0.5;
        const double ySpd = -0.5 - CallByName(room, maker, "random", {1});
        const size_t before = LiveInstancesOf("oParticleSplash").size();
        CallByName(room, maker, "random_set_seed", {seed});
        qbl_Object_oSplashMaker_Step_0(m, m);
        const std::vector<CInstance*> splashes = LiveInstancesOf("oParticleSplash");
        if (choice == 0) {
            EXPECT_EQ(splashes.size(), before) << seed;
            ++skipped;
            continue;
        }
        ++made;
        ASSERT_EQ(splashes.size(), before + 1) << seed;
        const int32_t s = splashes.back()->id;
        EXPECT_NEAR(room.Get(s, "x"), 196 + dx, 1e-4) << seed;
        EXPECT_EQ(room.Get(s, "y"), 150);
        EXPECT_EQ(room.Get(s, "partSpeed"), rate);
        EXPECT_EQ(room.Get(s, "xSpd"), xSpd);
        EXPECT_EQ(room.Get(s, "ySpd"), ySpd);
        EXPECT_EQ(room.Get(s, "grav"), 0.05);
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(skipped, 0);
}

// About one splash every two steps, each near the maker going up, and two
// makers side by side act apart.
TEST(SplashMaker, MakesASplashOnAboutHalfTheSteps) {
    GameRoom room;
    room.Place("oSplashMaker", 200, 150);
    room.Place("oSplashMaker", 216, 150);
    room.Start();
    std::set<int32_t> seen;
    for (int step = 0; step < 400; ++step) {
        room.Frames(1);
        for (CInstance* s : LiveInstancesOf("oParticleSplash")) {
            if (!seen.insert(s->id).second) continue;
            // Made in this step's Step event and not stepped yet.
            const double x = room.Get(s->id, "x");
            EXPECT_TRUE((x >= 196 && x < 204) || (x >= 212 && x < 220)) << x;
            EXPECT_EQ(room.Get(s->id, "y"), 150);
            EXPECT_LE(room.Get(s->id, "ySpd"), -0.5);
            EXPECT_GT(room.Get(s->id, "ySpd"), -1.5);
        }
    }
    EXPECT_GT(seen.size(), 320u) << "two makers, 400 steps";
    EXPECT_LT(seen.size(), 480u);
}

TEST(WaterFall, TheLargeTileLoopsItsEightFramesEveryFortySteps) {
    GameRoom room;
    const int32_t top = room.Place("oWaterFallLarge", 0, 0);
    const int32_t below = room.Place("oWaterFallLarge", 0, 32);
    const int32_t small = room.Place("oWaterFall", 64, 0, 1, 4.5f);
    room.Start();
    EXPECT_FLOAT_EQ(room.Get(top, "image_speed"), 0.2f);
    std::vector<int> frames;
    for (int step = 1; step <= 40; ++step) {
        room.Frames(1);
        frames.push_back(int(std::floor(room.Get(top, "image_index") + 1e-4)) % 8);
        EXPECT_EQ(room.Get(below, "image_index"), room.Get(top, "image_index")) << "stacked tiles stay in step";
    }
    for (int step = 1; step <= 40; ++step) EXPECT_EQ(frames[step - 1], (step / 5) % 8) << step;
    EXPECT_EQ(room.Get(small, "image_index"), 0);
    BuiltinRecorder draws({"draw_self"});
    qbl_Object_oWaterFall_Draw_0(room.Instance(small), room.Instance(small));
    qbl_Object_oWaterFallLarge_Draw_0(room.Instance(top), room.Instance(top));
    EXPECT_EQ(draws.Of("draw_self").size(), 2u);
}

}  // namespace
