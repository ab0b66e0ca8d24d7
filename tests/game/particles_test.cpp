// The effect particles: each kind's set-up (sprite, rate, colour, in the
// order the random draws are taken), how long each kind lives at the
// slowest and fastest rates, the whole-pixel motion with its remainders,
// the fire's one smoke puff, the step that still moves a particle that goes,
// and the draw.
#include <cmath>
#include <set>
#include <string>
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
// Packs a colour as the game's numbers do, with red in the low byte: Rgb(0, 120, 164) is 120 x 256
// + 164 x 65536 = 10778624. The sums are whole numbers a double holds exactly, so colours can be
// compared with EXPECT_EQ.
constexpr double Rgb(int r, int g, int b) { return r + g * 256.0 + b * 65536.0; }

// Looks the id up in a fresh list of the object's live instances, so it turns false from the step
// a particle is gone. The name must be the particle's own object: a fire also makes a puff, which
// would not be found under the fire's name.
bool Live(int32_t id, const char* object) {
    for (CInstance* inst : LiveInstancesOf(object)) {
        if (inst->id == id) return true;
    }
    return false;
}

// The shortest and longest fields are the step in which the particle is gone, not the last one it
// is seen in. At 0.125 a step that is 8 x frames + 1: five frames give 41, fourteen give 113.
struct Kind {
    const char* object;
    const char* sprite;
    int frames, shortest, longest;
};
// The order matters: the shadow test places these in turn and takes index 1 to be the puff. For
// the fire only the first of its two possible sprites is named; both lifetime figures rest on six
// frames.
const Kind kKinds[] = {
    {"oParticleSparkle", "sParticles_Sparks", 5, 14, 41},
    {"oParticlePuff", "sParticles_Puff", 5, 14, 41},
    {"oParticleFire", "sParticles_Fire1", 6, 17, 49},
    {"oParticleSplash", "sParticles_Splash", 7, 19, 57},
    {"oParticleBigPuff", "sParticles_BigPuff", 14, 38, 113},
};

TEST(Particles, EveryKindStartsAtRestWithARateInRangeAndItsSprite) {
    for (const Kind& k : kKinds) {
        GameRoom room;
        const int32_t p = room.Place(k.object, 100, 80);
        room.Start();
        const double speed = room.Get(p, "partSpeed");
        EXPECT_GE(speed, 0.125) << k.object;
        EXPECT_LT(speed, 0.375) << k.object;
        const double sprite = room.Get(p, "partSprite");
        // The fire picks one of two sprites at random, so comparing with the table's single name
        // would fail whenever the second is drawn.
        if (std::string(k.object) == "oParticleFire") {
            EXPECT_TRUE(sprite == GameRoom::SpriteIndex("sParticles_Fire1") ||
                        sprite == GameRoom::SpriteIndex("sParticles_Fire2"));
        } else {
            EXPECT_EQ(sprite, GameRoom::SpriteIndex(k.sprite)) << k.object;
        }
        EXPECT_EQ(room.Get(p, "sprite_index"), sprite);
        EXPECT_EQ(room.Get(p, "partImage"), 0);
        EXPECT_EQ(room.Get(p, "partScale"), 1);
        EXPECT_EQ(room.Get(p, "image_xscale"), 1);
        EXPECT_EQ(room.Get(p, "image_yscale"), 1);
        // A particle gets no motion from its own set-up; whoever makes it must set the speeds
        // afterwards, as the fire does for its puff.
        for (const char* zero : {"xSpd", "ySpd", "grav", "xDec", "yDec"}) EXPECT_EQ(room.Get(p, zero), 0) << k.object << " " << zero;
        EXPECT_EQ(room.Get(p, "shadowLength"), 4) << "the parent's create runs first";
        EXPECT_EQ(room.Get(p, "visible"), 1);
        // The sparkle is left out because its colour is drawn from three of its own, as the test
        // of the random draws shows.
        if (std::string(k.object) != "oParticleSparkle") {
            EXPECT_EQ(room.Get(p, "partCol"), kWhite) << k.object;
        }
    }
}

// A particle goes in the step its frame first passes the sprite's last; the
// slowest rate reaches the frame count exactly and goes one step later.
TEST(Particles, LifetimesAtTheFastestAndSlowestRates) {
    for (const Kind& k : kKinds) {
        GameRoom room;
        const int32_t fast = room.Place(k.object, 100, 80);
        const int32_t slow = room.Place(k.object, 200, 80);
        room.Start();
        EXPECT_EQ(CallByName(room, fast, "sprite_get_number", {room.Get(fast, "partSprite")}), k.frames) << k.object;
        // The rate's range stops short of 0.375, so the fastest rate is the largest double below
        // it. For five frames, 13 steps reach about 4.875 and 14 about 5.25, which is past the
        // end: gone at step 14.
        room.Set(fast, "partSpeed", std::nextafter(0.375, 0.0));
        room.Set(slow, "partSpeed", 0.125);
        int fastGone = 0, slowGone = 0;
        // Zero means not gone yet, and the first step without the particle is the one kept. One
        // step beyond the longest life is run, so a particle that goes a step late shows up as
        // longest + 1 rather than as 0.
        for (int step = 1; step <= k.longest + 1; ++step) {
            room.Frames(1);
            if (!fastGone && !Live(fast, k.object)) fastGone = step;
            if (!slowGone && !Live(slow, k.object)) slowGone = step;
        }
        EXPECT_EQ(fastGone, k.shortest) << k.object;
        EXPECT_EQ(slowGone, k.longest) << k.object;
    }
}

// The step counts its sprite's frames without calling the builtin: the count
// is the builtin's for every particle sprite, a missing sprite (-1), and a
// sprite number that is not whole (taken as the builtin takes it).
TEST(Particles, TheStepCountsFramesAsSpriteGetNumberAnswers) {
    GameRoom room;
    const int32_t p = room.Place("oParticlePuff", 100, 80);
    room.Start();
    std::vector<double> sprites = {-1, -4, 1e6, GameRoom::SpriteIndex("sParticles_Puff") + 0.75};
    for (const Kind& k : kKinds) sprites.push_back(GameRoom::SpriteIndex(k.sprite));
    for (const double s : sprites) {
        EXPECT_EQ(qbl::SpriteFrameCount(s), CallByName(room, p, "sprite_get_number", {s})) << s;
    }
    // A fixed number as an anchor: the comparisons above would also hold if both ways of counting
    // gave the same wrong answer.
    EXPECT_EQ(qbl::SpriteFrameCount(GameRoom::SpriteIndex("sParticles_BigPuff")), 14);
}

// Whole pixels only, the remainder kept and a half rounded to even.
TEST(Particles, MovesByWholePixelsKeepingTheRemainder) {
    GameRoom room;
    const int32_t p = room.Place("oParticleBigPuff", 100, 80);
    room.Start();
    room.Set(p, "partSpeed", 0.125);
    room.Set(p, "xSpd", 0.25);
    std::vector<int> movedOn;
    double x = room.Get(p, "x");
    for (int step = 1; step <= 16; ++step) {
        room.Frames(1);
        EXPECT_EQ(room.Get(p, "y"), 80) << "nothing vertical";
        if (room.Get(p, "x") != x) {
            EXPECT_EQ(room.Get(p, "x"), x + 1);
            movedOn.push_back(step);
        }
        x = room.Get(p, "x");
    }
    // The list pins the rounding. At step 2 the sum is exactly 0.5, which rounds to the even 0, so
    // the first move waits for 0.75 at step 3. Rounding halves up would give 2, 6, 10, 14 instead.
    EXPECT_EQ(movedOn, (std::vector<int>{3, 7, 11, 15}));
    EXPECT_EQ(room.Get(p, "xDec"), 0) << "0.25, 0.5, 0.75 (1 moved, -0.25 kept), 0: four steps a round";
}

TEST(Particles, GravityComesBeforeTheMoveAndAFractionalPlaceStaysFractional) {
    GameRoom room;
    const int32_t p = room.Place("oParticleSplash", 100, 80);
    room.Start();
    room.Set(p, "partSpeed", 0.125);
    room.Set(p, "x", 100.5);
    room.Set(p, "ySpd", -1);
    room.Set(p, "grav", 0.05);
    room.Frames(1);
    EXPECT_DOUBLE_EQ(room.Get(p, "ySpd"), -0.95);
    EXPECT_EQ(room.Get(p, "ySpdNew"), -1);
    EXPECT_EQ(room.Get(p, "y"), 79);
    // This remainder shows the order. Gravity first makes the speed -0.95, which rounds to a move
    // of -1 and leaves 0.05; moving first would use the full -1 and leave nothing.
    EXPECT_NEAR(room.Get(p, "yDec"), 0.05, 1e-12);
    EXPECT_EQ(room.Get(p, "x"), 100.5);
    // With 0.05 added each step the speed passes zero after about 20 steps, so the loop covers
    // both rising and falling. The 31 steps in all stay well within the splash's 57 at this rate.
    for (int n = 0; n < 30; ++n) {
        room.Frames(1);
        const double x = room.Get(p, "x"), y = room.Get(p, "y");
        EXPECT_EQ(x - std::floor(x), 0.5);
        EXPECT_EQ(y, std::floor(y));
    }
}

// The runner's own advance of image_index is overwritten by the frame position.
TEST(Particles, TheStepSetsTheFrameFromItsOwnPosition) {
    GameRoom room;
    const int32_t p = room.Place("oParticlePuff", 100, 80);
    room.Start();
    room.Set(p, "partSpeed", 0.25);
    room.Set(p, "image_speed", 1);
    room.Set(p, "partScale", 2);
    room.Frames(3);
    EXPECT_EQ(room.Get(p, "partImage"), 0.75);
    EXPECT_EQ(room.Get(p, "image_index"), 0.75) << "not 3 (the runner's advance) nor 3.75";
    EXPECT_EQ(room.Get(p, "image_xscale"), 2);
    EXPECT_EQ(room.Get(p, "image_yscale"), 2);
}

TEST(Particles, TheStepThatDestroysStillMoves) {
    GameRoom room;
    const int32_t p = room.Place("oParticlePuff", 100, 80);
    room.Start();
    room.Set(p, "partImage", 4.9);
    room.Set(p, "partSpeed", 0.2);
    room.Set(p, "xSpd", 2);
    // Only the step script is run, without a frame around it, so the destroyed particle is still
    // there to be read. 4.9 + 0.2 = 5.1 passes the five frames and marks it, yet x still goes from
    // 100 to 102.
    room.Run(p, qbl_Script_scParticleStep);
    EXPECT_TRUE(room.Instance(p)->marked);
    EXPECT_EQ(room.Get(p, "x"), 102);
    EXPECT_NEAR(room.Get(p, "image_index"), 5.1, 1e-6);
}

// Each fire particle makes one rising puff at its own place, as it is made.
TEST(Particles, AFireMakesExactlyOnePuff) {
    GameRoom room;
    const int32_t fire = room.Place("oParticleFire", 120, 90);
    room.Start();
    std::vector<CInstance*> puffs = LiveInstancesOf("oParticlePuff");
    ASSERT_EQ(puffs.size(), 1u);
    const int32_t puff = puffs[0]->id;
    EXPECT_EQ(room.Get(puff, "x"), 120);
    EXPECT_EQ(room.Get(puff, "y"), 90);
    EXPECT_GE(room.Get(puff, "xSpd"), -0.25);
    EXPECT_LT(room.Get(puff, "xSpd"), 0.25);
    EXPECT_GE(room.Get(puff, "ySpd"), -0.33);
    EXPECT_LT(room.Get(puff, "ySpd"), 0);
    // At the slowest rate the fire lasts until step 49, so the loop watches its whole life for a
    // second puff. The first puff is gone by step 41 at the latest, after which the list should be
    // empty.
    room.Set(fire, "partSpeed", 0.125);
    for (int step = 1; step <= 49; ++step) {
        room.Frames(1);
        for (CInstance* p : LiveInstancesOf("oParticlePuff")) EXPECT_EQ(p->id, puff) << "step " << step;
    }
}

// The rate is drawn before the sparkle's colour and before the fire's
// sprite; the fire's puff draws its speeds after its own set-up.
TEST(Particles, RandomDrawsComeInTheirOrder) {
    GameRoom room;
    const int32_t at = room.Place("oWall", 0, 0);
    room.Start();
    const double sparkle = GameRoom::ObjectIndex("oParticleSparkle"), fire = GameRoom::ObjectIndex("oParticleFire");
    const double c1 = Rgb(255, 254, 234), c2 = Rgb(0, 255, 188), c3 = Rgb(0, 120, 164);
    std::set<double> colours;
    // Each round seeds the generator, takes the expected draws by hand, then seeds it again and
    // creates the particle. The values agree exactly only if the create code takes the same draws,
    // with the same ranges, in the same order.
    for (double seed = 1; seed <= 12; ++seed) {
        CallByName(room, at, "random_set_seed", {seed});
        const double speed = 0.125 + CallByName(room, at, "random", {0.25});
        const double colour = CallByName(room, at, "choose", {c1, c2, c3});
        CallByName(room, at, "random_set_seed", {seed});
        const int32_t s = int32_t(CallByName(room, at, "instance_create", {10, 10, sparkle}));
        EXPECT_EQ(room.Get(s, "partSpeed"), speed);
        EXPECT_EQ(room.Get(s, "partCol"), colour);
        EXPECT_EQ(room.Get(s, "col1"), c1);
        EXPECT_EQ(room.Get(s, "col2"), c2);
        EXPECT_EQ(room.Get(s, "col3"), c3);
        colours.insert(colour);

        CallByName(room, at, "random_set_seed", {seed});
        const double fireSpeed = 0.125 + CallByName(room, at, "random", {0.25});
        const double sprite = CallByName(room, at, "choose", {double(GameRoom::SpriteIndex("sParticles_Fire1")),
                                                              double(GameRoom::SpriteIndex("sParticles_Fire2"))});
        // The puff is made inside the fire's own creation, so its draws follow the fire's rate and
        // sprite in the same sequence: first the puff's rate, then the two speeds the fire gives
        // it.
        const double puffSpeed = 0.125 + CallByName(room, at, "random", {0.25});
        const double xSpd = CallByName(room, at, "random", {0.5}) - 0.25;
        const double ySpd = CallByName(room, at, "random", {0.33}) - 0.33;
        CallByName(room, at, "random_set_seed", {seed});
        const int32_t f = int32_t(CallByName(room, at, "instance_create", {10, 10, fire}));
        EXPECT_EQ(room.Get(f, "partSpeed"), fireSpeed);
        EXPECT_EQ(room.Get(f, "partSprite"), sprite);
        const std::vector<CInstance*> puffs = LiveInstancesOf("oParticlePuff");
        ASSERT_FALSE(puffs.empty());
        // No frames run between seeds, so the puffs of earlier rounds are still alive; the newest
        // is taken from the end of the list.
        const int32_t puff = puffs.back()->id;
        EXPECT_EQ(room.Get(puff, "partSpeed"), puffSpeed);
        EXPECT_EQ(room.Get(puff, "xSpd"), xSpd);
        EXPECT_EQ(room.Get(puff, "ySpd"), ySpd);
    }
    EXPECT_EQ(colours.size(), 3u) << "all three colours come up in twelve seeds";
}

TEST(Particles, DrawsItsFrameWithItsColour) {
    GameRoom room;
    const int32_t p = room.Place("oParticleSparkle", 100, 80);
    room.Start();
    room.Set(p, "partSpeed", 0.3);
    room.Set(p, "partScale", 1.5);
    room.Frames(2);
    BuiltinRecorder draws({"draw_sprite_ext"});
    qbl_Object_oParticleSparkle_Draw_0(room.Instance(p), room.Instance(p));
    ASSERT_EQ(draws.Calls().size(), 1u);
    std::vector<double> args = draws.Calls()[0].args;
    ASSERT_EQ(args.size(), 9u);
    EXPECT_NEAR(args[1], 0.6, 1e-6) << "the frame position";
    // The frame position has been checked with a tolerance, so it is blanked to let the other
    // eight arguments be compared exactly.
    args[1] = 0;
    EXPECT_EQ(args, (std::vector<double>{double(GameRoom::SpriteIndex("sParticles_Sparks")), 0, 100, 80, 1.5, 1.5, 0,
                                         room.Get(p, "partCol"), 1}));
}

// Particles cast shadows: the shadow pass draws each one's frame 4 pixels
// to its right, the puff included, which a fire makes.
TEST(Particles, TheShadowPassDrawsEveryParticle) {
    GameRoom room;
    const int32_t camera = room.Place("oCamera", 0, 0);
    const int32_t shadows = room.Place("oShadows", 0, 0);
    std::vector<int32_t> particles;
    for (const Kind& k : kKinds) particles.push_back(room.Place(k.object, 260 + 12 * int(particles.size()), 230));
    room.Preset("inputMethod", 0);
    room.Preset("debugMode", 0);
    room.Start();
    room.Set(camera, "x", 320);
    room.Set(camera, "y", 240);
    room.Set(camera, "view_wview", 321);
    room.Set(camera, "view_hview", 181);
    std::vector<int32_t> all = particles;
    for (CInstance* puff : LiveInstancesOf("oParticlePuff")) {
        // The fire's puff was not placed by the test, so it is found as the one puff that isn't
        // the placed one. That makes six particles from five kinds.
        if (puff->id != particles[1]) all.push_back(puff->id);
    }
    ASSERT_EQ(all.size(), 6u);
    BuiltinRecorder draws({"draw_sprite_ext", "shader_set", "shader_reset"});
    qbl_Object_oShadows_Draw_0(room.Instance(shadows), room.Instance(shadows));
    for (int32_t p : all) {
        int found = 0;
        for (const auto& c : draws.Of("draw_sprite_ext")) {
            // The fire and its puff stand at the same place, so position alone can't tell their
            // shadows apart; the sprite does. Exactly one match rules out both a missing shadow
            // and a doubled one.
            if (c.args[0] == room.Get(p, "sprite_index") && c.args[2] == room.Get(p, "x") + 4 && c.args[3] == room.Get(p, "y")) {
                ++found;
            }
        }
        EXPECT_EQ(found, 1) << p;
    }
}

}  // namespace
