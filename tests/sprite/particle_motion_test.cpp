// The particle update's own sine, cosine and arc tangent against the
// library's, and whole updates of a system against the motion rules worked
// out step by step with the library's functions: with and without gravity,
// wiggles and increments, and particles of two types mixed so that runs of
// one type break at every size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "runner/core/random.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_math.h"

namespace qbtest {
namespace {

using particle_math::Atan2Deg;
using particle_math::SinCosDeg;

constexpr double kPi = 3.14159265358979323846;

TEST(ParticleMath, SineAndCosineMatchTheLibraryAtEveryQuarterAndBetween) {
    std::vector<float> angles = {0,    -0.0f, 45,   -45,  89.999f, 90,   90.001f, 135, 180,  225,   270,
                                 315,  360,   -90,  -180, -270,    -360, 720.5f,  1e5f, -1e5f, 3e6f, 123456.7f};
    for (int i = -4000; i <= 4000; ++i) angles.push_back(float(i) * 0.2371f);
    for (float d : angles) {
        float s = 0, c = 0;
        SinCosDeg(d, &s, &c);
        const double r = double(d) * kPi / 180;
        EXPECT_NEAR(s, std::sin(r), 2e-7) << d;
        EXPECT_NEAR(c, std::cos(r), 2e-7) << d;
    }
    // Exact values where the quarter turns fall.
    float s, c;
    SinCosDeg(90, &s, &c);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(c, 0.0f);
    SinCosDeg(-180, &s, &c);
    EXPECT_EQ(c, -1.0f);
    EXPECT_EQ(s, 0.0f);
}

TEST(ParticleMath, OutOfRangeAnglesGoToTheLibrary) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float d : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e9f, -1e20f}) {
        float s = 0, c = 0;
        SinCosDeg(d, &s, &c);
        const float r = d * particle_math::kDegToRad;
        if (std::isnan(std::sin(r))) {
            EXPECT_TRUE(std::isnan(s)) << d;
        } else {
            EXPECT_EQ(s, std::sin(r)) << d;
            EXPECT_EQ(c, std::cos(r)) << d;
        }
    }
}

TEST(ParticleMath, ArcTangentMatchesTheLibraryInEveryOctantAndOnTheAxes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float y, x;
    };
    std::vector<Case> cases = {{0, 1},   {0, -1},  {-0.0f, -1}, {1, 0},    {-1, 0},   {1, 1},   {-1, -1}, {1e-30f, 1},
                               {1, 1e-30f}, {0.4142f, 1}, {0.4143f, 1}, {3, -7}, {-2.5f, 9}, {1e20f, 3}, {inf, 1}, {1, -inf},
                               {0, 0},   {-0.0f, -0.0f}};
    for (int i = 0; i < 720; ++i) {
        const double a = double(i) * kPi / 360 + 0.001;
        cases.push_back({float(2.5 * std::sin(a)), float(2.5 * std::cos(a))});
    }
    for (const Case& k : cases) {
        const double want = std::atan2(double(k.y), double(k.x)) * 180 / kPi;
        const float got = Atan2Deg(k.y, k.x);
        EXPECT_NEAR(got, want, 2e-5) << k.y << ", " << k.x;
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << k.y << ", " << k.x;
    }
}

// One particle's motion as the rules give it, with the library's functions.
struct Reference {
    float x, y, speed, direction;
    void Step(const ParticleType& t, int age, int seed) {
        constexpr float kRad = 0.017453292f;
        speed = std::max(0.0f, speed + t.speedIncrement);
        direction += t.directionIncrement;
        if (t.gravityAmount != 0) {
            const float gd = t.gravityDirection * kRad;
            const float vx = speed * std::cos(direction * kRad) + t.gravityAmount * std::cos(gd);
            const float vy = -(speed * std::sin(direction * kRad) + t.gravityAmount * std::sin(gd));
            if (vx != 0) {
                const float a = std::atan2(vy, vx) / kRad;
                direction = a > 0 ? 360 - a : -a;
            } else if (vy != 0) {
                direction = vy > 0 ? 270 : 90;
            }
            direction -= 360 * std::floor(direction / 360);
            speed = std::sqrt(vx * vx + vy * vy);
        }
        auto tri = [](int k, int n) {
            const float v = float(k) / float(n);
            return v > 2 ? 4 - v : v;
        };
        const float a = tri((age + 3 * seed) % 24, 6), b = tri((age + 4 * seed) % 20, 5);
        const float md = (direction + t.directionWiggle * (a - 1)) * kRad;
        const float ms = speed + t.speedWiggle * (b - 1);
        x += std::cos(md) * ms;
        y -= std::sin(md) * ms;
    }
};

TEST(ParticleMotion, UpdatesFollowTheRulesForMixedTypesWithAndWithoutGravity) {
    Particle_Init();
    Random_SetSeed(7);
    const int ps = ParticleSystem_Create();
    const int plain = ParticleType_Create(), heavy = ParticleType_Create();
    for (int t : {plain, heavy}) {
        ParticleType_Life(t, 1000, 1000);
        ParticleType_Speed(t, 0, 3, 0.05f, 0.3f);
        ParticleType_Direction(t, 0, 360, 1.5f, 7);
    }
    ParticleType_Gravity(heavy, 0.2f, 250);
    // Runs of one type of 1, 2, 3 ... 90 particles, the two types taking turns,
    // and one particle standing still under gravity.
    int made = 0;
    for (int run = 1; run <= 90; ++run) {
        ParticleSystem_CreateParticles(ps, 100, 200, run % 2 ? plain : heavy, run);
        made += run;
    }
    const int still = ParticleType_Create();
    ParticleType_Life(still, 1000, 1000);
    ParticleType_Gravity(still, 0.5f, 270);
    ParticleSystem_CreateParticles(ps, 5, 5, still, 1);
    ++made;
    const ParticleSystem& system = *ParticleSystem_Get(ps);
    ASSERT_EQ(system.count, made);
    std::vector<Reference> want;
    for (int i = 0; i < made; ++i) {
        const Particle& p = system.particles[size_t(i)];
        want.push_back({p.x, p.y, p.speed, p.direction});
    }
    for (int step = 1; step <= 30; ++step) {
        ParticleSystem_Update(ps);
        ASSERT_EQ(system.count, made);
        for (int i = 0; i < made; ++i) {
            const Particle& p = system.particles[size_t(i)];
            want[size_t(i)].Step(*ParticleType_Get(p.type), p.age, p.seed);
            const Reference& w = want[size_t(i)];
            ASSERT_NEAR(p.speed, w.speed, 2e-4f * (1 + w.speed)) << "particle " << i << " step " << step;
            ASSERT_NEAR(p.x, w.x, 2e-3f) << "particle " << i << " step " << step;
            ASSERT_NEAR(p.y, w.y, 2e-3f) << "particle " << i << " step " << step;
            // Directions near 0 and 360 are the same direction.
            const float turn = std::fabs(std::remainder(p.direction - w.direction, 360.0f));
            ASSERT_LT(turn, 2e-3f) << "particle " << i << " step " << step << ": " << p.direction << " vs " << w.direction;
        }
    }
    Particle_Init();
}

}  // namespace
}  // namespace qbtest
