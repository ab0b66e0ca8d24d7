// The particle update's own sine, cosine and arc tangent against the
// library's, and whole updates of a system against the motion rules worked
// out step by step with the library's functions: with and without gravity,
// wiggles and increments, and particles of two types mixed so that runs of
// one type break at every size; and the update of a run in lanes against the
// same update of one particle at a time, to the bit, cases the lanes hand on
// included.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "runner/core/random.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/particle_math.h"
#include "runner/sprite/particle_motion.h"

namespace qbtest {
namespace {

using particle_math::Atan2Deg;
using particle_math::SinCosDeg;

constexpr double kPi = 3.14159265358979323846;

TEST(ParticleMath, SineAndCosineMatchTheLibraryAtEveryQuarterAndBetween) {
    // The list holds both zeros, values just either side of a quarter turn (89.999 and 90.001),
    // angles past a full turn both ways, and large ones, where a small error in taking off whole
    // turns would show.
    std::vector<float> angles = {0,    -0.0f, 45,   -45,  89.999f, 90,   90.001f, 135, 180,  225,   270,
                                 315,  360,   -90,  -180, -270,    -360, 720.5f,  1e5f, -1e5f, 3e6f, 123456.7f};
    // Covers about -948 to 948 degrees, more than two and a half turns each way. The odd step
    // keeps the samples from falling on the same places in each quarter.
    for (int i = -4000; i <= 4000; ++i) angles.push_back(float(i) * 0.2371f);
    for (float d : angles) {
        float s = 0, c = 0;
        SinCosDeg(d, &s, &c);
        // Worked in double from the very float that was passed. In float, 3e6 degrees is about
        // 52360 radians, where neighbouring values lie 0.004 apart, far coarser than the 2e-7
        // allowed below.
        const double r = double(d) * kPi / 180;
        EXPECT_NEAR(s, std::sin(r), 2e-7) << d;
        EXPECT_NEAR(c, std::cos(r), 2e-7) << d;
    }
    // Exact values where the quarter turns fall.
    float s, c;
    // The expected values are literals because the library's cosine of a rounded pi / 2 is a tiny
    // number, not 0. The comparison with 0.0f takes a zero of either sign.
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
        // Radians in float, so that std::sin and std::cos are the float overloads on a float
        // product; the results can then be compared for equality instead of nearness.
        const float r = d * particle_math::kDegToRad;
        // Infinities and NaN have a NaN sine, and NaN equals nothing, itself included, so these
        // need their own check.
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
    // The sign of a zero y picks the side of the cut: {0, -1} is 180 and {-0.0f, -1} is -180.
    // 0.4142 and 0.4143 lie either side of the tangent of 22.5 degrees, 0.41421.
    std::vector<Case> cases = {{0, 1},   {0, -1},  {-0.0f, -1}, {1, 0},    {-1, 0},   {1, 1},   {-1, -1}, {1e-30f, 1},
                               {1, 1e-30f}, {0.4142f, 1}, {0.4143f, 1}, {3, -7}, {-2.5f, 9}, {1e20f, 3}, {inf, 1}, {1, -inf},
                               {0, 0},   {-0.0f, -0.0f}};
    for (int i = 0; i < 720; ++i) {
        // Half-degree steps once round the circle. The extra 0.001 radians keeps the points off
        // the axes and diagonals, which the list above already holds.
        const double a = double(i) * kPi / 360 + 0.001;
        cases.push_back({float(2.5 * std::sin(a)), float(2.5 * std::cos(a))});
    }
    for (const Case& k : cases) {
        const double want = std::atan2(double(k.y), double(k.x)) * 180 / kPi;
        const float got = Atan2Deg(k.y, k.x);
        EXPECT_NEAR(got, want, 2e-5) << k.y << ", " << k.x;
        // Nearness cannot tell 0 from -0, so the sign is checked apart: for {0, 1} a result of -0
        // would pass the line above and fail here.
        EXPECT_EQ(std::signbit(got), std::signbit(want)) << k.y << ", " << k.x;
    }
}

// One particle's motion as the rules give it, with the library's functions.
struct Reference {
    float x, y, speed, direction;
    // The order matters: increments first, then gravity, which rewrites speed and direction for
    // good, then the wiggles, which bend only this one move and are not stored. The age is the one
    // the particle has after the update.
    void Step(const ParticleType& t, int age, int seed) {
        constexpr float kRad = 0.017453292f;
        // A negative increment brings a particle to a stop; it never turns the speed negative,
        // which would send it backwards.
        speed = std::max(0.0f, speed + t.speedIncrement);
        direction += t.directionIncrement;
        if (t.gravityAmount != 0) {
            const float gd = t.gravityDirection * kRad;
            const float vx = speed * std::cos(direction * kRad) + t.gravityAmount * std::cos(gd);
            // Negated because y grows downwards while angles turn anticlockwise: a pull at 270
            // degrees gives a positive vy.
            const float vy = -(speed * std::sin(direction * kRad) + t.gravityAmount * std::sin(gd));
            // A purely vertical motion gets its direction directly, 270 down or 90 up. If the pull
            // cancels the motion altogether, the old direction stays, though it is still wrapped
            // below.
            if (vx != 0) {
                const float a = std::atan2(vy, vx) / kRad;
                // Turns the angle with y downwards back into an anticlockwise one: vx 1 and vy 1
                // give a = 45, so the direction is 315.
                direction = a > 0 ? 360 - a : -a;
            } else if (vy != 0) {
                direction = vy > 0 ? 270 : 90;
            }
            direction -= 360 * std::floor(direction / 360);
            speed = std::sqrt(vx * vx + vy * vy);
        }
        // A triangle wave: as k goes from 0 to 4n the result climbs from 0 to 2 and falls back, so
        // taking 1 off gives a swing between -1 and 1. k must not be negative.
        auto tri = [](int k, int n) {
            const float v = float(k) / float(n);
            return v > 2 ? 4 - v : v;
        };
        // The seed shifts each particle's phase. With age 1 and seed 7, (1 + 21) % 24 = 22 gives
        // 22 / 6 = 3.67, folded to 0.33, so a direction wiggle of 7 turns the move by -4.67
        // degrees. For the speed, 29 % 20 = 9 gives 1.8, or 0.8 of its wiggle.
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
        // A life far beyond the 30 updates below: no particle dies, so the count holds and index i
        // stays the same particle throughout.
        ParticleType_Life(t, 1000, 1000);
        ParticleType_Speed(t, 0, 3, 0.05f, 0.3f);
        ParticleType_Direction(t, 0, 360, 1.5f, 7);
    }
    ParticleType_Gravity(heavy, 0.2f, 250);
    // Runs of one type of 1, 2, 3 ... 90 particles, the two types taking turns,
    // and one particle standing still under gravity.
    int made = 0;
    // Odd runs are plain and even ones heavy, so neighbouring runs always differ in type. They add
    // up to 90 * 91 / 2 = 4095 particles.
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
        // Starting from the values the particles were created with keeps their random draws out of
        // the comparison.
        want.push_back({p.x, p.y, p.speed, p.direction});
    }
    for (int step = 1; step <= 30; ++step) {
        ParticleSystem_Update(ps);
        ASSERT_EQ(system.count, made);
        for (int i = 0; i < made; ++i) {
            const Particle& p = system.particles[size_t(i)];
            // Called after the system's update, so p.age has already advanced. The reference
            // carries its own state from step to step and is never reset to the particle's, so a
            // small error in the rules would build up.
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


// Every field, to the bit (NaN included).
bool SameBits(const Particle& a, const Particle& b) {
    // Comparing bits makes equal NaNs match and tells -0 from 0. A field added to Particle is
    // compared only once it is listed here.
    auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
    return a.alive == b.alive && a.type == b.type && a.age == b.age && a.life == b.life && f(a.x) == f(b.x) &&
           f(a.y) == f(b.y) && f(a.speed) == f(b.speed) && f(a.direction) == f(b.direction) &&
           f(a.orientation) == f(b.orientation) && a.colour == b.colour && f(a.alpha) == f(b.alpha) &&
           f(a.size) == f(b.size) && a.frameOffset == b.frameOffset && a.seed == b.seed;
}

TEST(ParticleMotion, RunsInLanesMatchOneParticleAtATimeToTheBit) {
    Particle_Init();
    struct TypeCase {
        float gravity, gravityDirection;
        int colourMode;
        float speedIncrement;
    };
    const TypeCase types[] = {{0, 270, 0, 0},     {0, 270, 1, 0.05f},  {0, 270, 2, -0.3f}, {0.2f, 250, 1, 0},
                              {0.5f, 0, 2, -0.1f}, {1, 270, 3, 0.02f}, {0.3f, 90, 5, 0}};
    // Particles as a run meets them: ordinary ones, and the cases the lanes
    // hand on (a still particle under a pull that cancels its motion, angles
    // the library takes, NaN, the first update, a life not above 0).
    auto particle = [](int i, int type) {
        Particle p{};
        p.alive = true;
        p.type = type;
        // Ages and lives vary independently, so some particles are already older than their life:
        // i = 185 has age 96 and life 55.
        p.age = 1 + (i * 7) % 300;
        p.life = 50 + (i * 13) % 400;
        p.x = float(i % 97) * 3.5f;
        p.y = float(i % 61) * 2.25f;
        p.speed = float(i % 9) * 0.37f;
        // From -180.5 to 538.5, so directions outside 0 to 360 come in on both sides.
        p.direction = float(i * 37 % 720) - 180.5f;
        p.orientation = float(i);
        p.colour = 0x123456u * uint32_t(i);
        p.alpha = 0.5f;
        // From -0.15 to 0.25: some sizes start below 0.
        p.size = float(i % 5) * 0.1f - 0.15f;
        p.seed = (i * 7919) % 100000;
        switch (i % 23) {
            case 3: p.direction = 180, p.speed = 0.5f; break;  // with a pull of 0.5 at 0 degrees: vx 0
            case 5: p.direction = 3e9f; break;
            case 7: p.direction = std::numeric_limits<float>::quiet_NaN(); break;
            case 11: p.age = 0; break;
            case 13: p.life = 0; break;
            case 17: p.life = -4; break;
            case 19: p.age = INT32_MIN + 1; break;
            case 21: p.speed = 0, p.direction = 90; break;
            default: break;
        }
        return p;
    };
    for (const TypeCase& c : types) {
        const int t = ParticleType_Create();
        ParticleType_Speed(t, 0, 3, c.speedIncrement, 0.4f);
        ParticleType_Direction(t, 0, 360, 2.5f, 9);
        ParticleType_Orientation(t, 0, 0, 1.5f, 0, false);
        ParticleType_Size(t, 0.1f, 0.2f, -0.01f, 0);
        ParticleType_Alpha3(t, 1, 0.6f, 0.1f);
        if (c.gravity != 0) ParticleType_Gravity(t, c.gravity, c.gravityDirection);
        if (c.colourMode == 1) ParticleType_Color2(t, 0x0000FF, 0xFF8000);
        if (c.colourMode == 2) ParticleType_Color3(t, 0x0000FF, 0xFFFFFF, 0x00FF00);
        if (c.colourMode == 3) ParticleType_ColorRGB(t, 0, 255, 10, 20, 100, 200);
        if (c.colourMode == 5) ParticleType_ColorMix(t, 0x0000FF, 0x00FF00);
        ParticleTypeStep step;
        step.Set(ParticleType_Get(t), 1);
        // Lengths that are multiples of 8 and lengths that are not, so that what is left over at
        // the end of a run is tried too.
        for (int n : {1, 2, 7, 8, 9, 31, 63, 64}) {
            std::vector<Particle> lanes, one;
            // The offset n * 5 gives each length other particles: the run of 1 holds only i = 5,
            // with its direction of 3e9, and the run of 2 ends on i = 11, at age 0. Runs of 31 and
            // more meet every case of the switch.
            for (int i = 0; i < n; ++i) lanes.push_back(particle(i + n * 5, t));
            one = lanes;
            Random_SetSeed(99);
            ParticleMotion_Run(lanes.data(), n, step);
            // The next number after the run shows how far the generator has moved: one draw more
            // or fewer in the lanes would give a different value here.
            const double after = Random_Real(1.0);
            Random_SetSeed(99);
            for (Particle& p : one) ParticleMotion_One(&p, step);
            EXPECT_EQ(Random_Real(1.0), after) << "the same draws, in the same order";
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(SameBits(lanes[size_t(i)], one[size_t(i)]))
                    << "type " << t << ", run of " << n << ", particle " << i << ": " << lanes[size_t(i)].x << " / "
                    << one[size_t(i)].x;
            }
        }
    }
    Particle_Init();
}

}  // namespace
}  // namespace qbtest
