// Speeds and directions kept consistent, friction and gravity, and paths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "collision/geometry_fixture.h"
#include "runner/collision/collision.h"
#include "runner/collision/instance_queries.h"
#include "runner/object/instance.h"

namespace geomtest {
namespace {

TEST(Motion, ComponentsAndPolarFormAgree) {
    Geometry g;
    // The y axis points down, so a negative vspeed means up: (3, -4) has length 5 and the angle
    // atan2(4, 3), about 53.13 degrees counted anticlockwise from the right.
    CInstance* i = g.Create(0);
    i->SetHspeed(3);
    i->SetVspeed(-4);
    EXPECT_EQ(i->speed, 5.0f);
    EXPECT_FLOAT_EQ(i->direction, 53.130104f);

    struct Case {
        float h, v, direction, speed;
    } const fromComponents[] = {{0, 2, 270, 2}, {0, -2, 90, 2}, {0, 0, 0, 0}, {-1, 0, 180, 1}};
    for (const Case& c : fromComponents) {
        CInstance* k = g.Create(0);
        // The fields are written directly, so speed and direction stay stale until
        // UpdateDirectionSpeed derives them from the pair.
        k->hspeed = c.h;
        k->vspeed = c.v;
        k->UpdateDirectionSpeed();
        EXPECT_EQ(k->direction, c.direction) << c.h << "," << c.v;
        EXPECT_EQ(k->speed, c.speed) << c.h << "," << c.v;
    }

    CInstance* up = g.Create(0);
    // The direction is set while speed is still 0, so SetSpeed has to build the components from
    // the stored 90. The single-precision cosine of 90 degrees is a tiny nonzero number, hence the
    // exact comparison with 0 below.
    up->SetDirection(90);
    up->SetSpeed(2);
    EXPECT_EQ(up->hspeed, 0.0f);  // the cosine's residue is snapped away
    EXPECT_EQ(up->vspeed, -2.0f);
}

TEST(Motion, SetDirectionWraps) {
    Geometry g;
    CInstance* i = g.Create(0);
    // Results lie in [0, 360): 360 itself becomes 0, and -90 becomes 270. Neighbouring floats near
    // 1e30 are far more than 360 apart, so subtracting 360 repeatedly would not change the value;
    // the expected result is the exact remainder from fmod.
    const float cases[][2] = {{-90, 270}, {720, 0}, {360, 0}, {-360, 0}, {45.5f, 45.5f}, {1e30f, std::fmod(1e30f, 360.0f)}};
    for (const auto& c : cases) {
        i->SetDirection(c[0]);
        EXPECT_EQ(i->direction, c[1]) << c[0];
    }
    // Infinities end (as NaN) instead of looping for ever.
    i->SetDirection(INFINITY);
    EXPECT_TRUE(std::isnan(i->direction));
    i->SetDirection(-INFINITY);
    EXPECT_TRUE(std::isnan(i->direction));
    // No change test: the same direction recomputes the components.
    i->SetDirection(0);
    // Writing the field leaves hspeed at its old value. The next call passes the direction already
    // held, so hspeed becomes 3 only if the setter recomputes regardless.
    i->speed = 3;
    i->SetDirection(0);
    EXPECT_EQ(i->hspeed, 3.0f);
}

TEST(Motion, SettersQueueOnlyOnChange) {
    Geometry g;
    g_Options.spatialIndex = true;
    CInstance* i = g.Create(0);
    i->SetSpeed(2);
    // Creating the instance or changing its speed may have queued it, so the link is cleared
    // first; a later Linked() then reflects just the setters called after this point.
    Instance_SpatialUpdateQueue().Unlink(&i->spatialLink);
    i->SetSpeed(2);
    i->SetHspeed(i->hspeed);
    EXPECT_FALSE(i->spatialLink.Linked());
    i->SetVspeed(1);
    EXPECT_TRUE(i->spatialLink.Linked());
    Instance_SpatialUpdateQueue().Unlink(&i->spatialLink);
    // NaN makes ordered comparisons false, so a change test such as "difference greater than a
    // tolerance" would miss it. The setter has to treat it as a change.
    i->SetSpeed(NAN);
    EXPECT_TRUE(i->spatialLink.Linked());
}

TEST(Motion, FrictionStopsAtZeroAndGravityAdds) {
    Geometry g;
    // Friction 1 exceeds the speed 0.5 in either direction. Plain subtraction would give -0.5 and
    // reverse the motion, so the result has to stop at 0, and hspeed has to follow.
    for (float s : {0.5f, -0.5f}) {
        CInstance* i = g.Create(0);
        i->SetSpeed(s);
        i->friction = 1;
        i->ApplyFrictionGravity();
        EXPECT_EQ(i->speed, 0.0f) << s;
        EXPECT_EQ(i->hspeed, 0.0f) << s;
    }
    CInstance* slow = g.Create(0);
    slow->SetSpeed(3);
    slow->friction = 1;
    slow->ApplyFrictionGravity();
    EXPECT_EQ(slow->speed, 2.0f);
    EXPECT_EQ(slow->hspeed, 2.0f);
    CInstance* still = g.Create(0);
    still->friction = 1;
    still->ApplyFrictionGravity();
    EXPECT_EQ(still->speed, 0.0f);
    CInstance* falling = g.Create(0);
    // No gravity direction is set, so the expected 270 relies on the default pointing down. Two
    // calls add 0.5 each, giving vspeed 1.
    falling->gravity = 0.5f;
    falling->ApplyFrictionGravity();
    falling->ApplyFrictionGravity();
    EXPECT_EQ(falling->vspeed, 1.0f);
    EXPECT_NEAR(falling->hspeed, 0.0f, 1e-6);  // gravity adds the cosine unsnapped
    EXPECT_EQ(falling->direction, 270.0f);
}

// A straight path from (0, 0) to (ex, ey), speed factor 100 everywhere.
float g_ex = 100, g_ey = 0;
// Replaces the global path services with one straight test path. The lambdas capture nothing and
// read g_ex and g_ey, so a test can reshape the path by assigning those two before it starts
// following.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        g_ex = 100;
        g_ey = 0;
        // Path 0 alone has a length; any other index reports 0, which is how a missing path is
        // represented in these tests.
        Path_Services().length = [](int path) { return path == 0 ? std::hypot(g_ex, g_ey) : 0.0f; };
        Path_Services().position = [](int, float at, float* x, float* y, float* speed) {
            *x = g_ex * at;
            *y = g_ey * at;
            *speed = 100;
        };
    }
    // The services outlive the fixture, so the defaults are put back to keep the test path from
    // leaking into later tests.
    void TearDown() override { Path_Services() = PathServices(); }
    Geometry g;
};

TEST_F(Paths, StartPlacesTheInstance) {
    CInstance* i = g.Create(0, 5, 5);
    // A negative speed starts at the far end, position 1. With the fifth argument false the
    // instance jumps to the path's own point (100, 0); with true, as below, the path is shifted to
    // begin where the instance stands.
    i->StartPath(0, -10, 1, 0, false, 0);
    EXPECT_EQ(i->path_position, 1.0f);
    EXPECT_EQ(i->x, 100.0f);
    EXPECT_EQ(i->y, 0.0f);
    CInstance* rel = g.Create(0, 5, 5);
    rel->StartPath(0, 10, 1, 0, true, 0);
    EXPECT_EQ(rel->path_position, 0.0f);
    EXPECT_EQ(rel->x, 5.0f);
    EXPECT_EQ(rel->pathOriginX, 5.0f);
    // A missing path or a negative scale ends following.
    rel->StartPath(7, 10, 1, 0, true, 0);
    EXPECT_EQ(rel->path_index, -1);
    rel->StartPath(0, 10, -1, 0, true, 0);
    EXPECT_EQ(rel->path_index, -1);
}

TEST_F(Paths, EndActions) {
    struct Case {
        int action;
        float position, speed;
        float expectPosition, expectSpeed;
        int expectIndex;
        bool expectEnded;
    } const cases[] = {
        {1, 0.9f, 30, 0.2f, 30, 0, true},
        {3, 0.8f, 30, 0.9f, -30, 0, true},
        {3, 0.2f, -30, 0.1f, 30, 0, true},
        {0, 0.9f, 30, 1.0f, 30, -1, true},
        {0, 1.0f, 0, 1.0f, 0, 0, false},
        {7, 1.0f, 0, 1.0f, 0, -1, false},
        {0, 0.2f, 30, 0.5f, 30, 0, false},
    };
    for (const Case& c : cases) {
        CInstance* i = g.Create(0);
        i->StartPath(0, c.speed, 1, 0, true, c.action);
        // StartPath picks the starting position itself, so the case's position must be written
        // afterwards. With length 100 and scale 1, speed 30 advances 0.3: action 1 wraps 0.9 to
        // 0.2, action 3 reflects 0.8 + 0.3 = 1.1 to 0.9 and negates the speed, and action 0 clamps
        // to 1 and drops the path. At speed 0, resting on the end does not count as reaching it.
        i->path_position = c.position;
        EXPECT_EQ(i->UpdatePath(), c.expectEnded) << c.action << " at " << c.position;
        EXPECT_NEAR(i->path_position, c.expectPosition, 1e-5) << c.action << " at " << c.position;
        EXPECT_EQ(i->path_speed, c.expectSpeed) << c.action << " at " << c.position;
        EXPECT_EQ(i->path_index, c.expectIndex) << c.action << " at " << c.position;
    }
}

TEST_F(Paths, ContinueFromHereMovesTheOrigin) {
    CInstance* i = g.Create(0, 10, 20);
    i->StartPath(0, 30, 2, 0, true, 2);
    i->path_position = 0.9f;
    EXPECT_TRUE(i->UpdatePath());
    EXPECT_NEAR(i->path_position, 0.05f, 1e-5);  // 0.9 + 30 / (2 * 100) - 1
    EXPECT_EQ(i->pathOriginX, 10.0f + 200.0f);   // the path's displacement, scaled
    EXPECT_EQ(i->pathOriginY, 20.0f);
    // The remainder is measured from the moved origin: 210 + 2 * 100 * 0.05 = 220, so the instance
    // carries on from the old end without a jump.
    EXPECT_NEAR(i->x, 210.0f + 2 * 100 * 0.05f, 1e-3);
}

TEST_F(Paths, StepLeavesNoSpeedAndPointsAlongThePath) {
    g_ex = 0;
    g_ey = 100;  // straight down
    CInstance* i = g.Create(0, 0, 0);
    // An ordinary speed is given first so that the zeros below show the path step clearing it.
    i->SetSpeed(4);
    i->StartPath(0, 10, 1, 0, true, 0);
    EXPECT_FALSE(i->UpdatePath());
    EXPECT_EQ(i->speed, 0.0f);
    EXPECT_EQ(i->hspeed, 0.0f);
    EXPECT_EQ(i->vspeed, 0.0f);
    EXPECT_EQ(i->direction, 270.0f);
    EXPECT_NEAR(i->y, 10.0f, 1e-4);
    // Turned by 90 degrees the path runs to the right.
    CInstance* t = g.Create(0, 0, 0);
    // With cos 90 = 0 and sin 90 = 1, the path point (0, 10) turns into (10, 0).
    t->StartPath(0, 10, 1, 90, true, 0);
    t->UpdatePath();
    EXPECT_NEAR(t->x, 10.0f, 1e-4);
    EXPECT_NEAR(t->y, 0.0f, 1e-4);
    EXPECT_EQ(t->direction, 0.0f);
}

}  // namespace
}  // namespace geomtest

namespace geomtest {
namespace {

// The formulas as the motion rules write them, each in its own precision.
constexpr float kPi = 3.1415927410125732f;

// The multiplication comes before the division, both in single precision; swapping them could
// change the last bit and break the exact comparisons below.
float Radians(float degrees) { return degrees * kPi / 180.0f; }

// round(v) when |v - round(v)| < 0.0001 (single-precision constant, double compare).
float Snapped(float v) {
    // Ties in nearbyint cannot matter, since a value halfway between integers is far outside the
    // threshold. For example 2.00005 becomes 2, while 2.001 is returned unchanged.
    const float r = std::nearbyint(v);
    return std::fabs(double(v - r)) < double(0.0001f) ? r : v;
}

// Many directions from a fixed seed: every one must match the formula to the bit.
struct RandomMotion {
    std::mt19937 rng{20240537};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
};

constexpr int kDirections = 20000;

// cos and sin of the double functions rounded to single precision, then the
// products in single precision, then the snap.
TEST(MotionFormulas, HorizontalAndVerticalSpeedsFromDirectionAndSpeed) {
    Geometry g;
    CInstance* i = g.Create(0);
    RandomMotion r;
    int mismatches = 0;
    for (int k = 0; k < kDirections; ++k) {
        // Declarators in one declaration are evaluated left to right, so the direction is drawn
        // before the speed and the sequence is repeatable.
        const float direction = r.Uniform(0, 360), speed = r.Uniform(0.25f, 40);
        i->direction = direction;
        i->speed = speed;
        i->UpdateHVSpeed();
        const float a = Radians(direction);
        const float c = static_cast<float>(std::cos(double(a))), s = static_cast<float>(std::sin(double(a)));
        const float h = Snapped(c * speed), v = Snapped(s * -speed);
        if (i->hspeed != h || i->vspeed != v) {
            // Every mismatch is counted but just the first five are printed, which keeps a broken
            // formula from flooding the output.
            if (++mismatches <= 5) ADD_FAILURE() << "direction " << direction << " speed " << speed;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// hspeed += cos(r) * spd and vspeed -= sin(r) * spd, in double, each stored once.
TEST(MotionFormulas, AddedMotionIsAddedInDoublePrecision) {
    Geometry g;
    CInstance* i = g.Create(0);
    RandomMotion r;
    int mismatches = 0;
    for (int k = 0; k < kDirections; ++k) {
        const float h0 = r.Uniform(-20, 20), v0 = r.Uniform(-20, 20);
        const float direction = r.Uniform(0, 360), speed = r.Uniform(0.25f, 40);
        i->hspeed = h0;
        i->vspeed = v0;
        i->AddMotion(direction, speed);
        // The angle is rounded to single precision in Radians and only then widened, so computing
        // it in double throughout would give different bits.
        const double a = Radians(direction);
        // The sum is rounded once and not snapped, unlike the components derived from direction
        // and speed.
        const float h = static_cast<float>(double(h0) + std::cos(a) * double(speed));
        const float v = static_cast<float>(double(v0) - std::sin(a) * double(speed));
        if (i->hspeed != h || i->vspeed != v) {
            if (++mismatches <= 5) ADD_FAILURE() << "direction " << direction << " speed " << speed;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// move_contact's unit step: cos d and -sin d rounded to single precision;
// three free steps add it three times in single precision.
TEST(MotionFormulas, ContactStepsAlongTheRoundedUnitVector) {
    Geometry g;
    RandomMotion r;
    int mismatches = 0;
    for (int k = 0; k < kDirections; ++k) {
        const float direction = r.Uniform(0, 360), x0 = r.Uniform(-500, 500), y0 = r.Uniform(-500, 500);
        CInstance* i = g.Create(0, x0, y0);
        Command_MoveContact(i, direction, 3, false);
        const double a = Radians(direction);
        const float dx = static_cast<float>(std::cos(a)), dy = -static_cast<float>(std::sin(a));
        float x = x0, y = y0;
        // Adding the step three times rounds after each addition, so x0 + 3 * dx may differ in the
        // last bit.
        for (int step = 0; step < 3; ++step) {
            x = x + dx;
            y = y + dy;
        }
        if (i->x != x || i->y != y) {
            if (++mismatches <= 5) ADD_FAILURE() << "direction " << direction;
        }
        // The instance is unregistered and taken off the active list before deletion, so neither
        // is left holding a pointer to freed memory, and earlier instances do not pile up in the
        // world.
        Instance_Unregister(i);
        CInstanceList::Remove(&g.active, i);
        delete i;
    }
    EXPECT_EQ(mismatches, 0);
}

// One path step: c = cos o and s = sin o in double, the point
// origin + scale * (c px + s py, c py - s px) formed in double and stored once.
TEST_F(Paths, TurnedPathPointsFollowTheFormula) {
    RandomMotion r;
    int mismatches = 0;
    for (int k = 0; k < kDirections / 4; ++k) {
        g_ex = r.Uniform(-300, 300);
        g_ey = r.Uniform(-300, 300);
        const float orientation = r.Uniform(0, 360), scale = r.Uniform(1, 900);
        const float ox = r.Uniform(-1000, 1000), oy = r.Uniform(-1000, 1000);
        CInstance* i = g.Create(0, ox, oy);
        i->StartPath(0, 40, scale, orientation, true, 0);
        i->UpdatePath();
        // The position is read back from the instance, so this checks the point formula and not
        // the advance. It also covers short paths, where a step of 40 passes the end and action 0
        // leaves the position at 1.
        const float at = i->path_position;
        // These products are single precision, matching what the fixture's position lambda stores;
        // the widening to double starts with the rotation.
        const float px = g_ex * at, py = g_ey * at;
        const double o = Radians(orientation);
        const double c = std::cos(o), s = std::sin(o);
        const float nx = static_cast<float>(ox + scale * (c * px + s * py));
        const float ny = static_cast<float>(oy + scale * (c * py - s * px));
        if (i->x != nx || i->y != ny) {
            if (++mismatches <= 5) ADD_FAILURE() << "orientation " << orientation << " scale " << scale;
        }
        Instance_Unregister(i);
        CInstanceList::Remove(&g.active, i);
        delete i;
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace geomtest
