// Particle types, systems and emitters: the tables, the random draws of a
// new particle and of a burst, the update's steps, and what dead ids say.
// Expected values come from the draws the generator gives after a seed,
// taken in the order the particle rules name them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/draw_fixture.h"
#include "runner/core/random.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_effect.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

constexpr uint32_t kSeed = 12345;
constexpr float kRad = 0.017453292f;

// The recording device and the builtin registry, with the particle tables
// emptied before and after, version-1 rules and the debug console in a file.
class Particles : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        g_Header.version2 = false;
        Particle_RegisterFunctions();
        Particle_Init();
        Random_SetSeed(kSeed);
        Console_SetDebugOutputFile(m_dir.file("debug.txt").c_str());
    }
    void TearDown() override {
        Console_SetDebugOutputFile(nullptr);
        Particle_Init();
        g_ParticleSystemMax = int64_t(1) << 22;
        RecordingTest::TearDown();
    }
    std::string Debug() const { return ReadFile(m_dir.file("debug.txt")); }
    static const Particle& P(int system, int i) { return ParticleSystem_Get(system)->particles[size_t(i)]; }
    static std::string LastError() {
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    TempDir m_dir;
};

TEST_F(Particles, IdsTakeTheFirstEmptySlotAndTheTablesGrowByOne) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleType_Create(), i);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    EXPECT_EQ(ParticleType_SlotCount(), 3) << "slots stay";
    EXPECT_EQ(ParticleType_Create(), 1);
    EXPECT_EQ(ParticleType_Create(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleSystem_Create(), i);
    ParticleSystem_Destroy(0);
    EXPECT_EQ(ParticleSystem_Create(), 0);
    for (int id : {-1, 4, 1000}) {
        EXPECT_FALSE(ParticleType_Exists(id)) << id;
        EXPECT_FALSE(ParticleSystem_Exists(id)) << id;
        EXPECT_EQ(ParticleSystem_ParticleCount(id), 0);
    }
    ParticleSystem_Destroy(2);
    EXPECT_EQ(ParticleSystem_ParticleCount(2), 0);
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
    EXPECT_EQ(ParticleType_SlotCount(), 0);
    EXPECT_EQ(ParticleSystem_SlotCount(), 0);
}

TEST_F(Particles, ClearKeepsTheAdditiveFlagAndTheLastThreeColourParameters) {
    const int t = ParticleType_Create();
    ParticleType* r = ParticleType_Get(t);
    EXPECT_FALSE(r->additive);
    ParticleType_Blend(t, true);
    ParticleType_ColorRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_Size(t, 3, 4, 5, 6);
    ParticleType_Gravity(t, 1, 90);
    ParticleType_Clear(t);
    EXPECT_TRUE(r->additive);
    EXPECT_EQ(r->colourMode, 0);
    EXPECT_EQ(r->colour[0], 0xFFFFFFu);
    EXPECT_EQ(r->colour[2], 0xFFFFFFu);
    EXPECT_EQ(r->colour[3], 4u);
    EXPECT_EQ(r->colour[5], 6u);
    EXPECT_EQ(r->sizeMin, 1.0f);
    EXPECT_EQ(r->sizeIncrement, 0.0f);
    EXPECT_EQ(r->gravityDirection, 270.0f);
    EXPECT_EQ(r->lifeMin, 100);

    // Setters write only what they name.
    ParticleType_Sprite(t, 5, false, true, true);
    ParticleType_Color2(t, 0x111111, 0x222222);
    EXPECT_EQ(r->shape, 0);
    EXPECT_EQ(r->colour[2], 0xFFFFFFu);
    ParticleType_Shape(t, 3);
    EXPECT_EQ(r->sprite, -1);
    EXPECT_EQ(r->shape, 3);
    ParticleType_Alpha2(t, 0.6f, 0);
    EXPECT_FLOAT_EQ(r->alpha2, 0.3f);
    EXPECT_FLOAT_EQ(r->alpha3, 0.0f);
}

TEST_F(Particles, ADestroyedEmitterSlotIsTakenAgainCleared) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
    EXPECT_EQ(ParticleEmitter_Create(ps), 1);
    ParticleEmitter_Region(ps, 0, 1, 2, 3, 4, 1, 2);
    ParticleEmitter_Stream(ps, 0, t, 5);
    ParticleEmitter_Destroy(ps, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, 0));
    EXPECT_TRUE(ParticleEmitter_Exists(ps, 1));
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
    const ParticleEmitter& e = ParticleSystem_Get(ps)->emitters[0];
    EXPECT_EQ(e.xMax, 0.0f);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(e.distribution, 0);
    EXPECT_EQ(e.streamNumber, 0);
    EXPECT_EQ(e.streamType, 0);
    EXPECT_EQ(ParticleEmitter_Create(ps + 1), -1);
    ParticleEmitter_DestroyAll(ps);
    EXPECT_FALSE(ParticleEmitter_Exists(ps, 1));
    EXPECT_EQ(ParticleEmitter_Create(ps), 0);
}

// Only the two creation texts and the two stream texts are said, each as it
// stands (no line break); every other operation on a dead id is silent.
TEST_F(Particles, DeadIdsOnlyCreationAndStreamSayWhatIsMissing) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleSystem_CreateParticles(ps + 1, 0, 0, t, 1);
    ParticleSystem_CreateParticlesColour(ps, 0, 0, t + 1, 0, 1);
    ParticleEmitter_Stream(ps + 1, 0, t, 1);
    ParticleEmitter_Stream(ps, 0, t, 1);
    ParticleEmitter_Stream(ps, -1, t, 1);
    EXPECT_EQ(Debug(),
              "part_particles_create :: particle system does not exist!"
              "part_particles_create :: particle type does not exist!"
              "part_emitter_stream :: particle system does not exist!"
              "part_emitter_stream :: specified emitter does not exist"
              "part_emitter_stream :: specified emitter does not exist");

    const std::string before = Debug();
    const int dead = 7;
    for (const char* name : {"part_type_destroy", "part_type_clear", "part_system_destroy", "part_system_clear",
                             "part_system_update", "part_system_drawit", "part_particles_clear",
                             "part_emitter_destroy_all"}) {
        Call(name, {Real(dead)});
    }
    Call("part_type_shape", {Real(dead), Real(1)});
    Call("part_type_size", {Real(dead), Real(1), Real(2), Real(0), Real(0)});
    Call("part_system_depth", {Real(dead), Real(3)});
    Call("part_emitter_region", {Real(ps), Real(dead), Real(0), Real(1), Real(0), Real(1), Real(0), Real(0)});
    Call("part_emitter_burst", {Real(ps), Real(dead), Real(t), Real(3)});
    Call("part_emitter_destroy", {Real(dead), Real(0)});
    EXPECT_EQ(Call("part_type_exists", {Real(dead)}).val, 0.0);
    EXPECT_EQ(Call("part_system_exists", {Real(dead)}).val, 0.0);
    EXPECT_EQ(Call("part_particles_count", {Real(dead)}).val, 0.0);
    EXPECT_EQ(Call("part_emitter_create", {Real(dead)}).val, -1.0);
    EXPECT_EQ(Call("part_emitter_exists", {Real(ps), Real(dead)}).val, 0.0);
    EXPECT_EQ(Debug(), before);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0);
}

// A new particle draws speed, direction, orientation, life, colour, size,
// frame and seed in that order, skipping every range that is one value.
TEST_F(Particles, ANewParticleDrawsItsRangesInTheirOrderAndMovesByThem) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 2, 4, 0.5f, 0);
    ParticleType_Direction(t, 10, 30, 0, 0);
    ParticleType_Life(t, 5, 9);
    ParticleType_Size(t, 0.5f, 0.5f, -0.3f, 0);

    Random_SetSeed(kSeed);
    const double r0 = Random_Real(1), r1 = Random_Real(1), r2 = Random_Real(1);
    const int seed = int(Random_Int(100000));
    Random_SetSeed(kSeed);
    ParticleSystem_CreateParticles(ps, 100, 50, t, 1);
    const float speed = 2 + float(r0) * 2, direction = 10 + float(r1) * 20;
    const Particle& p = P(ps, 0);
    EXPECT_FLOAT_EQ(p.speed, speed);
    EXPECT_FLOAT_EQ(p.direction, direction);
    EXPECT_EQ(p.life, int(5 + float(r2) * 4));
    EXPECT_EQ(p.seed, seed);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.colour, 0xFFFFFFu);

    // Two updates: the speed grows by its increment before each move, the
    // size shrinks to 0 and stays there.
    ParticleSystem_Update(ps);
    float x = 100 + std::cos(direction * kRad) * (speed + 0.5f), y = 50 - std::sin(direction * kRad) * (speed + 0.5f);
    EXPECT_NEAR(P(ps, 0).x, x, 1e-4);
    EXPECT_NEAR(P(ps, 0).y, y, 1e-4);
    EXPECT_NEAR(P(ps, 0).size, 0.2f, 1e-6);
    ParticleSystem_Update(ps);
    x += std::cos(direction * kRad) * (speed + 1), y -= std::sin(direction * kRad) * (speed + 1);
    EXPECT_NEAR(P(ps, 0).x, x, 1e-4);
    EXPECT_NEAR(P(ps, 0).y, y, 1e-4);
    EXPECT_EQ(P(ps, 0).size, 0.0f);
    EXPECT_EQ(P(ps, 0).age, 2);
}

TEST_F(Particles, ColoursAndAlphaFollowTheirModesOverTheLife) {
    struct Case {
        const char* what;
        void (*set)(int type);
        std::vector<uint32_t> colours;  // at creation, then after each update
    };
    const Case cases[] = {
        {"one colour", [](int t) { ParticleType_Color1(t, 0x123456); }, {0x123456, 0x123456}},
        // Red to blue over a life of 4: 1/4 gives 191 and 64 (63.75 rounded), 1/2 gives 128 and 128.
        {"two colours", [](int t) { ParticleType_Color2(t, 0x0000FF, 0xFF0000); }, {0x0000FF, 0x4000BF, 0x800080, 0xBF0040}},
        // Red, green, blue: half way red-green, then green, then half way green-blue.
        {"three colours",
         [](int t) { ParticleType_Color3(t, 0x0000FF, 0x00FF00, 0xFF0000); },
         {0x0000FF, 0x008080, 0x00FF00, 0x808000}},
        // Hue 0 at full saturation and value is red; fixed for the life.
        {"hsv", [](int t) { ParticleType_ColorHSV(t, 0, 0, 255, 255, 255, 255); }, {0x0000FF, 0x0000FF}},
    };
    for (const Case& c : cases) {
        Particle_Init();
        const int ps = ParticleSystem_Create(), t = ParticleType_Create();
        ParticleType_Life(t, 4, 4);
        c.set(t);
        ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
        EXPECT_EQ(P(ps, 0).colour, c.colours[0]) << c.what;
        for (size_t i = 1; i < c.colours.size(); ++i) {
            ParticleSystem_Update(ps);
            EXPECT_EQ(P(ps, 0).colour, c.colours[i]) << c.what << " after update " << i;
        }
    }

    // Random channels: red and blue fixed, green from its range (the first draw).
    Particle_Init();
    int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_ColorRGB(t, 10, 10, 20, 60, 5, 5);
    Random_SetSeed(kSeed);
    const double g = Random_Real(1);
    Random_SetSeed(kSeed);
    ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
    EXPECT_EQ(P(ps, 0).colour, (5u << 16) | (uint32_t(20 + float(g) * 40) << 8) | 10u);

    // The given colour holds until the first update, then the fade takes over.
    ParticleType_Color2(t, 0x0000FF, 0xFF0000);
    ParticleType_Life(t, 4, 4);
    ParticleType_Alpha3(t, 1, 0.5f, 0);
    ParticleSystem_CreateParticlesColour(ps, 0, 0, t, 0x00FF00, 1);
    EXPECT_EQ(P(ps, 1).colour, 0x00FF00u);
    const float alphas[] = {0.75f, 0.5f, 0.25f};
    for (float alpha : alphas) {
        ParticleSystem_Update(ps);
        EXPECT_FLOAT_EQ(P(ps, 1).alpha, alpha);
    }
    EXPECT_EQ(P(ps, 1).colour, 0xBF0040u);
}

// The fades of an update round a channel's halves to even: channels 1, 3
// and 5 (or 3, 5 and 7) half way to 0 are 0.5, 1.5, 2.5 (1.5, 2.5, 3.5),
// which give 0, 2, 2 (2, 2, 4).
TEST_F(Particles, FadesRoundHalfwayChannelsToEven) {
    const int ps = ParticleSystem_Create(), two = ParticleType_Create(), three = ParticleType_Create();
    ParticleType_Life(two, 4, 4);
    ParticleType_Color2(two, 0x050301, 0x000000);
    ParticleType_Life(three, 4, 4);
    ParticleType_Color3(three, 0x050301, 0x000000, 0x070503);
    ParticleSystem_CreateParticles(ps, 0, 0, two, 1);
    ParticleSystem_CreateParticles(ps, 0, 0, three, 1);
    ParticleSystem_Update(ps);  // age 1: the three-colour fade is half way from the first to the second
    EXPECT_EQ(P(ps, 1).colour, 0x020200u);
    ParticleSystem_Update(ps);  // age 2: the two-colour fade is half way
    EXPECT_EQ(P(ps, 0).colour, 0x020200u);
    ParticleSystem_Update(ps);  // age 3: half way from the second to the third
    EXPECT_EQ(P(ps, 1).colour, 0x040202u);
}

// A burst on a linear rectangle takes x from the first draw and y from the
// second; on a line both from the first. Then the particle's own draws.
TEST_F(Particles, BurstPointsComeFromTheRegionsDraws) {
    struct Case {
        int shape;
        bool yFromFirst;
    };
    for (const Case& c : {Case{0, false}, Case{3, true}}) {
        Particle_Init();
        const int ps = ParticleSystem_Create(), t = ParticleType_Create(), e = ParticleEmitter_Create(ps);
        ParticleEmitter_Region(ps, e, 10, 30, 100, 140, c.shape, 0);
        Random_SetSeed(kSeed);
        const double rx = Random_Real(1), ry = Random_Real(1);
        const int seed = int(Random_Int(100000));
        Random_SetSeed(kSeed);
        ParticleEmitter_Burst(ps, e, t, 1);
        ASSERT_EQ(ParticleSystem_ParticleCount(ps), 1);
        EXPECT_FLOAT_EQ(P(ps, 0).x, 10 + 20 * float(rx)) << c.shape;
        EXPECT_FLOAT_EQ(P(ps, 0).y, 100 + 40 * float(c.yFromFirst ? rx : ry)) << c.shape;
        EXPECT_EQ(P(ps, 0).seed, seed);
    }

    // Reversed bounds still give points between them; ellipse and diamond
    // points lie inside their shapes.
    Particle_Init();
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    const int e = ParticleEmitter_Create(ps);
    for (int shape : {0, 1, 2}) {
        ParticleSystem_ClearParticles(ps);
        ParticleEmitter_Region(ps, e, 30, 10, 140, 100, shape, 0);
        ParticleEmitter_Burst(ps, e, t, 200);
        ASSERT_EQ(ParticleSystem_ParticleCount(ps), 200);
        for (int i = 0; i < 200; ++i) {
            const float u = (P(ps, i).x - 30) / -20 - 0.5f, v = (P(ps, i).y - 140) / -40 - 0.5f;
            ASSERT_TRUE(u >= -0.5f && u <= 0.5f && v >= -0.5f && v <= 0.5f) << shape;
            if (shape == 1) {
                EXPECT_LE(u * u + v * v, 0.2501f);
            } else if (shape == 2) {
                EXPECT_LE(std::fabs(u) + std::fabs(v), 0.5001f);
            }
        }
    }
}

TEST_F(Particles, BurstsAndCreationCountsWithTheirEdges) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create(), e = ParticleEmitter_Create(ps);
    for (int i = 0; i < 5; ++i) ParticleEmitter_Burst(ps, e, t, -1);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 5) << "RandomInt(1) is always 0";
    ParticleEmitter_Burst(ps, e, t, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, t, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, t, -3);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 5);
    ParticleEmitter_Burst(ps, e, t, 3);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 8);
    EXPECT_EQ(ParticleSystem_Get(ps)->particles.size(), 8u) << "a burst grows the array to exactly what it needs";
    ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
    EXPECT_EQ(ParticleSystem_Get(ps)->particles.size(), 108u) << "creation grows it by 100";

    // Numbers near the ends of the 32-bit range neither wrap nor overflow:
    // they are cut to what a system may hold.
    g_ParticleSystemMax = 50;
    Call("part_particles_create", {Real(ps), Real(0), Real(0), Real(t), Real(2147483647.0)});
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 50);
    ParticleSystem_ClearParticles(ps);
    Call("part_emitter_burst", {Real(ps), Real(e), Real(t), Real(2147483647.0)});
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 50);
    ParticleSystem_ClearParticles(ps);
    Call("part_emitter_burst", {Real(ps), Real(e), Real(t), Real(-2147483648.0)});
    EXPECT_LE(ParticleSystem_ParticleCount(ps), 1);
    EXPECT_LE(ParticleSystem_Get(ps)->particles.size(), 1u);
}

TEST_F(Particles, StepAndDeathSpawnsAreAgedInThePassThatMadeThem) {
    const int ps = ParticleSystem_Create(), a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Step(a, -1, b);  // a chance of 1 in 1: every update
    ParticleType_Speed(a, 3, 3, 0, 0);
    ParticleSystem_CreateParticles(ps, 10, 20, a, 1);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 2);
    EXPECT_EQ(P(ps, 1).type, b);
    EXPECT_EQ(P(ps, 1).age, 1) << "spawned in update 1, aged in it";
    EXPECT_FLOAT_EQ(P(ps, 1).x, 10) << "made where a stood before it moved; b does not move";
    EXPECT_FLOAT_EQ(P(ps, 0).x, 13);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 3);
    EXPECT_EQ(P(ps, 1).age, 2);
    EXPECT_EQ(P(ps, 2).age, 1);
    EXPECT_FLOAT_EQ(P(ps, 2).x, 13);

    // A type of life 0 dies at its first update, unmoved, and its death spawn
    // appears where it was; a self death type is allowed.
    Particle_Init();
    const int s2 = ParticleSystem_Create(), d = ParticleType_Create();
    ParticleType_Life(d, 0, 0);
    ParticleType_Speed(d, 5, 5, 0, 0);
    const int c = ParticleType_Create();
    ParticleType_Death(d, 2, c);
    ParticleType_Death(c, 1, c);
    ParticleType_Life(c, 3, 3);
    ParticleSystem_CreateParticles(s2, 40, 0, d, 1);
    ParticleSystem_Update(s2);
    ASSERT_EQ(ParticleSystem_ParticleCount(s2), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(P(s2, i).type, c);
        EXPECT_FLOAT_EQ(P(s2, i).x, 40);
        EXPECT_EQ(P(s2, i).age, 1);
    }
    for (int i = 0; i < 2; ++i) ParticleSystem_Update(s2);
    EXPECT_EQ(ParticleSystem_ParticleCount(s2), 2) << "each c died at age 3 and left one c";
    EXPECT_EQ(P(s2, 0).age, 1);
}

TEST_F(Particles, ASelfStepTypeReportsEachUpdateAndSpawnsNothing) {
    const int ps = ParticleSystem_Create(), a = ParticleType_Create();
    ParticleType_Step(a, 1, a);
    ParticleSystem_CreateParticles(ps, 0, 0, a, 2);
    ErrorReport_SetLastError("");
    ParticleSystem_Update(ps);
    EXPECT_NE(LastError().find("Error: a particle cannot spawn another of the same type"), std::string::npos);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 2);
}

// A step cycle, or a self death chain of life 1, would make particles the
// same pass visits for ever: the chain stops after as many generations as
// there are type slots, and that is said once. An acyclic chain as long as
// the type table runs whole.
TEST_F(Particles, SpawnCyclesEndWithinOnePass) {
    const int ps = ParticleSystem_Create(), a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Step(a, 1, b);
    ParticleType_Step(b, 1, a);
    ParticleSystem_CreateParticles(ps, 0, 0, a, 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 3) << "a, its b, and that b's a";
    ParticleSystem_Update(ps);
    EXPECT_EQ(Debug().find("form a cycle (at most 2 generations in one update)"), Debug().rfind("form a cycle"));
    EXPECT_NE(Debug().find("form a cycle (at most 2 generations in one update)"), std::string::npos);

    Particle_Init();
    const int s2 = ParticleSystem_Create(), d = ParticleType_Create();
    ParticleType_Life(d, 1, 1);
    ParticleType_Death(d, 1, d);
    ParticleSystem_CreateParticles(s2, 0, 0, d, 1);
    ParticleSystem_Update(s2);
    EXPECT_EQ(ParticleSystem_ParticleCount(s2), 0);

    Particle_Init();
    const int s3 = ParticleSystem_Create();
    int types[4];
    for (int& t : types) t = ParticleType_Create();
    for (int i = 0; i < 3; ++i) ParticleType_Step(types[i], 1, types[i + 1]);
    ParticleSystem_CreateParticles(s3, 0, 0, types[0], 1);
    ParticleSystem_Update(s3);
    EXPECT_EQ(ParticleSystem_ParticleCount(s3), 4) << "a chain through every type";
}

// With many type slots the generation bound lets a doubling cycle reach the
// system's limit in one update; what particles made in the update spawn is
// bounded as a whole (by the particles held at the start, at least 65,536),
// and that is said once. Particles that were there before spawn as asked.
TEST_F(Particles, ADoublingCycleMakesABoundedNumberOfParticlesInOneUpdate) {
    constexpr int kBudget = 65536;
    struct Case {
        const char* name;
        bool deathCycle;  // a dies at once into b, b steps back into a
        int start;
    };
    for (const Case& c : {Case{"step cycle", false, 1}, Case{"death and step cycle", true, 1},
                          Case{"step cycle from many", false, 70000}}) {
        SCOPED_TRACE(c.name);
        Particle_Init();
        const int ps = ParticleSystem_Create(), a = ParticleType_Create(), b = ParticleType_Create();
        for (int i = 0; i < 300; ++i) ParticleType_Create();  // many slots: the generation bound is far away
        ParticleType_Life(b, 1000, 1000);
        if (c.deathCycle) {
            ParticleType_Life(a, 1, 1);
            ParticleType_Death(a, 2, b);
        } else {
            ParticleType_Life(a, 1000, 1000);
            ParticleType_Step(a, 2, b);
        }
        ParticleType_Step(b, 2, a);
        ParticleSystem_CreateParticles(ps, 0, 0, a, c.start);
        ParticleSystem_Update(ps);
        // The first particles spawn two each; what those and their offspring spawn stays within the bound.
        const int budget = std::max(kBudget, c.start);
        const int count = ParticleSystem_ParticleCount(ps);
        EXPECT_LE(count, (c.deathCycle ? 0 : c.start) + 2 * c.start + budget);
        EXPECT_GE(count, budget / 2) << "the cycle ran until the bound";
    }
    const std::string said = "particles made in one update may spawn at most";
    EXPECT_NE(Debug().find(said), std::string::npos);
    EXPECT_EQ(Debug().find(said), Debug().rfind(said)) << "said once";
}

TEST_F(Particles, DirectionStaysUnwrappedWithoutGravityAndIsWrappedWithIt) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Direction(t, 350, 350, 20, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
    ParticleSystem_Update(ps);
    EXPECT_FLOAT_EQ(P(ps, 0).direction, 370);

    // Up at 2 a step: y falls by 2.
    const int up = ParticleType_Create();
    ParticleType_Direction(up, 90, 90, 0, 0);
    ParticleType_Speed(up, 2, 2, 0, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, up, 1);
    ParticleSystem_Update(ps);
    EXPECT_NEAR(P(ps, 1).y, -2, 1e-5);
    EXPECT_NEAR(P(ps, 1).x, 0, 1e-5);

    // Gravity 0.5 down on a still particle: speed 0.5, direction 270.
    const int fall = ParticleType_Create();
    ParticleType_Gravity(fall, 0.5f, 270);
    ParticleType_Direction(fall, 350, 350, 20, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, fall, 1);
    ParticleSystem_Update(ps);
    EXPECT_NEAR(P(ps, 2).speed, 0.5, 1e-5);
    EXPECT_NEAR(P(ps, 2).direction, 270, 1e-3);
    EXPECT_NEAR(P(ps, 2).y, 0.5, 1e-5);
    // Moving right at 1 with the same pull: the direction comes back into [0, 360).
    const int right = ParticleType_Create();
    ParticleType_Speed(right, 1, 1, 0, 0);
    ParticleType_Direction(right, 720, 720, 0, 0);
    ParticleType_Gravity(right, 1, 270);
    ParticleSystem_CreateParticles(ps, 0, 0, right, 1);
    ParticleSystem_Update(ps);
    EXPECT_NEAR(P(ps, 3).direction, 315, 1e-3);
    EXPECT_NEAR(P(ps, 3).speed, std::sqrt(2.0f), 1e-5);
    // A pull too small to show in a float turns 0 into 360 - tiny = 360,
    // which the wrap makes 0.
    const int faint = ParticleType_Create();
    ParticleType_Speed(faint, 1, 1, 0, 0);
    ParticleType_Gravity(faint, 1e-7f, 270);
    ParticleSystem_CreateParticles(ps, 0, 0, faint, 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(P(ps, 4).direction, 0.0f);
}

TEST_F(Particles, ParticlesOfADestroyedTypeOnlyAgeUntilANewTypeTakesItsId) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    ParticleType_Speed(t, 1, 1, 0, 0);
    ParticleType_Life(t, 5, 5);
    ParticleSystem_CreateParticles(ps, 0, 0, t, 1);
    ParticleType_Destroy(t);
    ParticleSystem_Update(ps);
    EXPECT_EQ(P(ps, 0).x, 0.0f);
    EXPECT_EQ(P(ps, 0).age, 1);
    EXPECT_EQ(ParticleType_Create(), t);
    ParticleType_Speed(t, 4, 4, 1, 0);  // the particle keeps its own speed of 1 and takes the increment
    ParticleSystem_Update(ps);
    EXPECT_FLOAT_EQ(P(ps, 0).x, 2);
    for (int i = 0; i < 3; ++i) ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0) << "it dies at age 5";
}

TEST_F(Particles, StreamsEmitAfterTheUpdateAndOnlyFromUsedEmitters) {
    const int ps = ParticleSystem_Create(), t = ParticleType_Create();
    const int e = ParticleEmitter_Create(ps), gone = ParticleEmitter_Create(ps);
    ParticleEmitter_Stream(ps, e, t, 2);
    ParticleEmitter_Destroy(ps, gone);
    ParticleEmitter_Stream(ps, gone, t, 5);  // stored, but a destroyed emitter never streams
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 2);
    EXPECT_EQ(P(ps, 0).age, 0) << "streamed particles start unaged";
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 4);
    EXPECT_EQ(P(ps, 0).age, 1);
}

}  // namespace
}  // namespace qbtest
