// Speeds and directions kept consistent, friction and gravity, and paths.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/geometry_fixture.h"
#include "runner/collision/collision.h"
#include "runner/object/instance.h"

namespace geomtest {
namespace {

TEST(Motion, ComponentsAndPolarFormAgree) {
    Geometry g;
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
        k->hspeed = c.h;
        k->vspeed = c.v;
        k->UpdateDirectionSpeed();
        EXPECT_EQ(k->direction, c.direction) << c.h << "," << c.v;
        EXPECT_EQ(k->speed, c.speed) << c.h << "," << c.v;
    }

    CInstance* up = g.Create(0);
    up->SetDirection(90);
    up->SetSpeed(2);
    EXPECT_EQ(up->hspeed, 0.0f);  // the cosine's residue is snapped away
    EXPECT_EQ(up->vspeed, -2.0f);
}

TEST(Motion, SetDirectionWraps) {
    Geometry g;
    CInstance* i = g.Create(0);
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
    i->speed = 3;
    i->SetDirection(0);
    EXPECT_EQ(i->hspeed, 3.0f);
}

TEST(Motion, SettersQueueOnlyOnChange) {
    Geometry g;
    g_Options.spatialIndex = true;
    CInstance* i = g.Create(0);
    i->SetSpeed(2);
    Instance_SpatialUpdateQueue().Unlink(&i->spatialLink);
    i->SetSpeed(2);
    i->SetHspeed(i->hspeed);
    EXPECT_FALSE(i->spatialLink.Linked());
    i->SetVspeed(1);
    EXPECT_TRUE(i->spatialLink.Linked());
    Instance_SpatialUpdateQueue().Unlink(&i->spatialLink);
    i->SetSpeed(NAN);
    EXPECT_TRUE(i->spatialLink.Linked());
}

TEST(Motion, FrictionStopsAtZeroAndGravityAdds) {
    Geometry g;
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
    falling->gravity = 0.5f;
    falling->ApplyFrictionGravity();
    falling->ApplyFrictionGravity();
    EXPECT_EQ(falling->vspeed, 1.0f);
    EXPECT_NEAR(falling->hspeed, 0.0f, 1e-6);  // gravity adds the cosine unsnapped
    EXPECT_EQ(falling->direction, 270.0f);
}

// A straight path from (0, 0) to (ex, ey), speed factor 100 everywhere.
float g_ex = 100, g_ey = 0;
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        g_ex = 100;
        g_ey = 0;
        Path_Services().length = [](int path) { return path == 0 ? std::hypot(g_ex, g_ey) : 0.0f; };
        Path_Services().position = [](int, float at, float* x, float* y, float* speed) {
            *x = g_ex * at;
            *y = g_ey * at;
            *speed = 100;
        };
    }
    void TearDown() override { Path_Services() = PathServices(); }
    Geometry g;
};

TEST_F(Paths, StartPlacesTheInstance) {
    CInstance* i = g.Create(0, 5, 5);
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
    EXPECT_NEAR(i->x, 210.0f + 2 * 100 * 0.05f, 1e-3);
}

TEST_F(Paths, StepLeavesNoSpeedAndPointsAlongThePath) {
    g_ex = 0;
    g_ey = 100;  // straight down
    CInstance* i = g.Create(0, 0, 0);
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
    t->StartPath(0, 10, 1, 90, true, 0);
    t->UpdatePath();
    EXPECT_NEAR(t->x, 10.0f, 1e-4);
    EXPECT_NEAR(t->y, 0.0f, 1e-4);
    EXPECT_EQ(t->direction, 0.0f);
}

}  // namespace
}  // namespace geomtest
