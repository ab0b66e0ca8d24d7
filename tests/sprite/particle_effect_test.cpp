// The built-in effects and the particle family's builtins: the speed factor,
// what the effects make for each size, their systems and types over their
// life, and the registration of the 61 builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphics/draw_fixture.h"
#include "runner/core/random.h"
#include "runner/core/timing.h"
#include "runner/graphics/texture_draw.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"

namespace qbtest {
namespace {

// A plain global, because the capture-free lambda that SetUp installs as the room speed hook can
// reach nothing else; a test changes the target rate just by assigning to it.
int g_roomSpeed = 30;

class Effects : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Some tests below switch this to true, so every test starts by choosing the version-1
        // model itself.
        g_Header.version2 = false;
        Particle_RegisterFunctions();
        Particle_Init();
        // The hooks must be saved before the two assignments below overwrite them, or TearDown
        // would restore the test's own lambdas.
        m_hooks = Particle_RoomHooks();
        m_roomSize = g_RoomSizeHook;
        Particle_RoomHooks().roomSpeed = [] { return g_roomSpeed; };
        g_RoomSizeHook = [](int* w, int* h) { *w = 200, *h = 100; };
        g_roomSpeed = 30;
        // Target and measured rate both 30 give a speed factor of 1, so lives and speeds come out
        // unscaled.
        g_FrameTiming.fps = 30;
        Random_SetSeed(777);
    }
    void TearDown() override {
        Particle_Init();
        Particle_RoomHooks() = m_hooks;
        g_RoomSizeHook = m_roomSize;
        g_FrameTiming = FrameTiming();
        g_GameSpeedClock.Reset();
        g_GameSpeedClock.SetFPS(0);
        RecordingTest::TearDown();
    }
    // Neither the system nor the index is checked, so tests assert the particle count first. The
    // reference points into the system's own list; read it before anything adds or clears
    // particles.
    static const Particle& P(int system, int i) { return ParticleSystem_Get(system)->particles[size_t(i)]; }
    ParticleRoomHooks m_hooks;
    void (*m_roomSize)(int*, int*) = nullptr;
};

// The factor is 30 divided by the rate that counts, and at most 1. The target rate counts while
// target / measured is below 1.2, otherwise the measured rate does.
TEST_F(Effects, SpeedFactorFollowsTheTargetAndMeasuredRates) {
    struct Case {
        int target, measured;
        float factor;
    };
    // Traced: 60/30 is 2, so the measured 30 counts and gives 1; 20/60 is below 1.2, so the target
    // 20 counts, and 30/20 = 1.5 is cut to 1; 60/60 lets the target count and gives 30/60 = 0.5.
    const Case cases[] = {
        {30, 30, 1.0f}, {60, 30, 1.0f}, {20, 60, 1.0f}, {60, 60, 0.5f},
        {60, 45, 30.0f / 45.0f},  // 60 / 45 = 1.33 is not below 1.2: the measured rate counts
        {60, 55, 0.5f},           // 60 / 55 = 1.09: the target counts
    };
    for (const Case& c : cases) {
        g_roomSpeed = c.target;
        g_FrameTiming.fps = c.measured;
        EXPECT_FLOAT_EQ(Effect_GetSpeedFactor(), c.factor) << c.target << "/" << c.measured;
    }
    // The version-2 model takes its target from the game clock.
    g_Header.version2 = true;
    // The room hook now disagrees with the clock on purpose: a target of 30 would give a factor of
    // 1, so the 0.5 expected below can only come from the clock's 60.
    g_roomSpeed = 30;
    g_GameSpeedClock.SetFPS(60);
    g_FrameTiming.fps = 60;
    EXPECT_FLOAT_EQ(Effect_GetSpeedFactor(), 0.5f);
}

// A small explosion: 20 burst particles and one black smoke particle, with
// the listed lives at 30 frames a second and twice as long at 60.
TEST_F(Effects, ASmallExplosionMakesTwentyAndOneParticles) {
    struct Case {
        int target;
        int lifeMin, lifeMax, smokeLife;
        float speed, sizeIncrement;
    };
    // At 60 the factor is 0.5: lives are divided by it (10 to 15 becomes 20 to 30), while speed
    // and growth per step are multiplied by it (2 becomes 1, 0.05 becomes 0.025).
    for (const Case& c : {Case{30, 10, 15, 15, 2, 0.05f}, Case{60, 20, 30, 30, 1, 0.025f}}) {
        // Starts each case with no particles; otherwise the second count would include the 21 of
        // the first.
        Particle_Init();
        g_roomSpeed = c.target;
        g_FrameTiming.fps = c.target;
        // The arguments are kind, x, y, size and colour; size 0 is the small explosion.
        Call("effect_create_below", {Real(0), Real(50), Real(60), Real(0), Real(0x00FF00)});
        // Asked for after the call, since the effect itself makes the system when there is none.
        const int below = Effect_BelowSystem();
        ASSERT_EQ(ParticleSystem_ParticleCount(below), 21) << c.target;
        EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
        // Particles keep their order of creation: the burst fills 0 to 19 and the smoke follows at
        // 20.
        for (int i = 0; i < 20; ++i) {
            const Particle& p = P(below, i);
            EXPECT_EQ(p.type, Effect_Type(0));
            EXPECT_GE(p.life, c.lifeMin);
            EXPECT_LE(p.life, c.lifeMax);
            EXPECT_FLOAT_EQ(p.speed, c.speed);
            EXPECT_FLOAT_EQ(p.size, 0.1f);
            EXPECT_EQ(p.colour, 0x00FF00u);
            EXPECT_EQ(p.x, 50.0f);
        }
        // Growth and the later alpha belong to the type, not to the single particle, so they are
        // read from the type table.
        EXPECT_FLOAT_EQ(ParticleType_Get(Effect_Type(0))->sizeIncrement, c.sizeIncrement);
        EXPECT_FLOAT_EQ(ParticleType_Get(Effect_Type(0))->alpha2, 0.3f);
        const Particle& smoke = P(below, 20);
        EXPECT_EQ(smoke.type, Effect_Type(1));
        EXPECT_EQ(smoke.life, c.smokeLife);
        // The smoke stays black although the effect was asked for in green.
        EXPECT_EQ(smoke.colour, 0u);
    }
    // Size 5 is medium: its own burst type, of size 0.3.
    Effect_Create(false, kEffectExplosion, 0, 0, 5, 0);
    // The loop drew only into the below system, so index 0 of the above system is this explosion's
    // first particle.
    EXPECT_EQ(P(Effect_AboveSystem(), 0).type, Effect_Type(2));
    EXPECT_FLOAT_EQ(P(Effect_AboveSystem(), 0).size, 0.3f);
}

TEST_F(Effects, SystemsAndTypesAreMadeWhenMissing) {
    // Neither 12 nor -1 is a known kind, yet the call still makes both systems and all the types
    // before it finds nothing to create.
    Effect_Create(true, 12, 0, 0, 0, 0);
    Effect_Create(true, -1, 0, 0, 0, 0);
    EXPECT_TRUE(Effect_TypesMade());
    EXPECT_EQ(ParticleType_SlotCount(), kEffectTypeCount);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem()));
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 0) << "unknown kinds make nothing";

    // A destroyed system is made again at the next effect; emptying the
    // type table makes the types again.
    Call("part_system_destroy", {Real(Effect_AboveSystem())});
    Call("effect_create_above", {Real(kEffectStar), Real(0), Real(0), Real(1), Real(0)});
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 1);
    // Only the types go; the above system keeps its star at index 0, which is why the spark is
    // looked up at index 1 below.
    ParticleType_DestroyAll();
    EXPECT_FALSE(Effect_TypesMade());
    Effect_Create(false, kEffectSpark, 0, 0, 2, 0);
    EXPECT_TRUE(Effect_TypesMade());
    // The same count as before shows that the emptied table was filled from its start, not added
    // to.
    EXPECT_EQ(ParticleType_SlotCount(), kEffectTypeCount);
    EXPECT_EQ(P(Effect_AboveSystem(), 1).type, Effect_Type(26));

    Call("effect_clear");
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem())) << "the systems stay";

    // In the version-2 model the below system is at depth 50.
    Particle_Init();
    // Set before Effect_Init, because the depth is chosen when the systems are made.
    g_Header.version2 = true;
    Effect_Init();
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 50.0f);
}

// Rain falls over the room, y drawn before x; smoke puffs scatter around
// the point, y before x, then each particle's own size and seed.
TEST_F(Effects, RainAndSmokeTakeTheirPositionsFromTheDrawsInOrder) {
    // Systems and types are made before the seeding, so that the effect call below has only its
    // particles left to make.
    Effect_Init();
    Random_SetSeed(4242);
    std::vector<float> xs, ys;
    // Replays the four draws the effect makes for each raindrop. The y comes out 30 to 10 above
    // the room's top, and x runs over 1.2 times the room's width of 200, so up to 240.
    for (int i = 0; i < 2; ++i) {
        ys.push_back(float(Random_Real(20) - 30));
        xs.push_back(float(Random_Real(1) * 1.2 * 200));
        // The value is dropped, but the draw must happen: without these two the second drop's
        // expected position would come from the wrong place in the sequence.
        Random_Real(1);                                    // size 0.2..0.3
        Random_Int(100000);                                // seed
    }
    Random_SetSeed(4242);
    // The point 999, 999 is ignored by rain, which takes its positions from the room's size.
    Effect_Create(true, kEffectRain, 999, 999, 0, 0xFFFFFF);
    const int below = Effect_BelowSystem();
    ASSERT_EQ(ParticleSystem_ParticleCount(below), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(P(below, i).x, xs[size_t(i)]);
        EXPECT_FLOAT_EQ(P(below, i).y, ys[size_t(i)]);
        EXPECT_EQ(P(below, i).life, 20) << "a fifth of the room's height";
        EXPECT_FLOAT_EQ(P(below, i).alpha, 0.4f);
    }

    ParticleSystem_ClearParticles(below);
    Random_SetSeed(99);
    // Declarators are evaluated from left to right, so dy takes the first draw and dx the second;
    // swapping them would break the match with the effect's order.
    const int dy = int(Random_Int(10)) - 5, dx = int(Random_Int(10)) - 5;
    Random_SetSeed(99);
    Effect_Create(true, kEffectSmoke, 100, 200, 0, 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(below), 6);
    EXPECT_EQ(P(below, 0).x, float(100 + dx));
    EXPECT_EQ(P(below, 0).y, float(200 + dy));
    EXPECT_EQ(P(below, 0).life, 25);
}

// Rain and snow in a room of the largest height at a speed factor of 1/8:
// lives past the int range are the longest life there is.
TEST_F(Effects, LivesOfAVeryTallRoomStayInsideTheIntRange) {
    g_RoomSizeHook = [](int* w, int* h) { *w = 200, *h = INT32_MAX; };
    // The factor is 30/240 = 1/8. Rain lives a fifth of the height, about 429 million steps, and
    // dividing by 1/8 makes about 3.4 billion, past INT32_MAX, so the life is held at that limit.
    g_roomSpeed = 240;
    g_FrameTiming.fps = 240;
    for (int kind : {kEffectRain, kEffectSnow}) {
        Effect_Create(true, kind, 0, 0, 0, 0xFFFFFF);
        const int below = Effect_BelowSystem();
        ASSERT_GE(ParticleSystem_ParticleCount(below), 1) << kind;
        EXPECT_EQ(P(below, 0).life, INT32_MAX) << kind;
        // Empties the shared below system so that index 0 is a snowflake in the second round, not
        // a leftover raindrop.
        ParticleSystem_ClearParticles(below);
    }
}

TEST(ParticleBuiltins, SixtyOneNamesInTheirOrderWithTheirArgumentCounts) {
    // This test has no fixture, so it empties the function table itself; the first particle
    // builtin then lands at index 0.
    Function_Free();
    Particle_RegisterFunctions();
    const std::vector<std::pair<const char*, int>> expected = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
        {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
        {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
        {"part_type_color_mix", 3}, {"part_type_color_rgb", 7}, {"part_type_color_hsv", 7}, {"part_type_color1", 2},
        {"part_type_color2", 3}, {"part_type_color3", 4}, {"part_type_color", 4}, {"part_type_colour_mix", 3},
        {"part_type_colour_rgb", 7}, {"part_type_colour_hsv", 7}, {"part_type_colour1", 2}, {"part_type_colour2", 3},
        {"part_type_colour3", 4}, {"part_type_colour", 4}, {"part_type_alpha1", 2}, {"part_type_alpha2", 3},
        {"part_type_alpha3", 4}, {"part_type_alpha", 4}, {"part_type_blend", 2}, {"part_system_create", 0},
        {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1}, {"part_system_draw_order", 2},
        {"part_system_depth", 2}, {"part_system_position", 3}, {"part_system_automatic_update", 2},
        {"part_system_automatic_draw", 2}, {"part_system_update", 1}, {"part_system_drawit", 1},
        {"part_particles_create", 5}, {"part_particles_create_color", 6}, {"part_particles_create_colour", 6},
        {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
        {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2},
        {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4}, {"part_emitter_stream", 4},
        {"effect_create_below", 5}, {"effect_create_above", 5}, {"effect_clear", 0},
    };
    // Asserted rather than expected, so the loop never asks for a record beyond the table.
    ASSERT_EQ(Function_Count(), 61);
    for (int i = 0; i < 61; ++i) {
        const BuiltinFunctionRecord* r = Function_Record(i);
        EXPECT_STREQ(r->name, expected[size_t(i)].first) << i;
        EXPECT_EQ(r->argumentCount, expected[size_t(i)].second) << r->name;
        EXPECT_EQ(r->flag, 1) << r->name;
    }
    // Twins share their implementation.
    EXPECT_EQ(Function_Record(20)->function, Function_Record(21)->function);
    // Records 15 and 22 are the color and colour spellings of mix; 31 and 32 are alpha3 and its
    // short name alpha.
    EXPECT_EQ(Function_Record(15)->function, Function_Record(22)->function);
    EXPECT_EQ(Function_Record(31)->function, Function_Record(32)->function);
    Function_Free();
}

// Through the builtins as a script calls them: ids come back as reals.
TEST_F(Effects, BuiltinsPassTheirArgumentsOn) {
    const double ps = Call("part_system_create").val, t = Call("part_type_create").val;
    // Equal limits fix the life at 3 steps, so the particles outlast the single update below.
    Call("part_type_life", {Real(t), Real(3), Real(3)});
    Call("part_type_colour3", {Real(t), Real(1), Real(2), Real(3)});
    EXPECT_EQ(ParticleType_Get(int(t))->colourMode, 2);
    EXPECT_EQ(ParticleType_Get(int(t))->colour[2], 3u);
    const double e = Call("part_emitter_create", {Real(ps)}).val;
    // A region from 5 to 5 across and 6 to 6 down is a single point, which makes the position
    // exact whatever is drawn at random.
    Call("part_emitter_region", {Real(ps), Real(e), Real(5), Real(5), Real(6), Real(6), Real(0), Real(0)});
    Call("part_emitter_stream", {Real(ps), Real(e), Real(t), Real(2)});
    // A stream only sets the rate; the two particles appear when the system is updated.
    Call("part_system_update", {Real(ps)});
    EXPECT_EQ(Call("part_particles_count", {Real(ps)}).val, 2.0);
    EXPECT_EQ(P(int(ps), 0).x, 5.0f);
    // A new particle starts with the first of the type's three colours.
    EXPECT_EQ(P(int(ps), 0).colour, 1u);
    Call("part_particles_create_colour", {Real(ps), Real(1), Real(2), Real(t), Real(0xABCDEF), Real(3)});
    EXPECT_EQ(Call("part_particles_count", {Real(ps)}).val, 5.0);
    // Two streamed and three created make five, so index 4 is the last created; it carries the
    // colour passed in the call instead of the type's.
    EXPECT_EQ(P(int(ps), 4).colour, 0xABCDEFu);
    EXPECT_EQ(Call("part_system_exists", {Real(ps)}).val, 1.0);
    EXPECT_EQ(Call("part_emitter_exists", {Real(ps), Real(e)}).val, 1.0);
}

}  // namespace
}  // namespace qbtest
