// The step and path planners through their builtins: linear and potential
// steps around solid instances, the potential settings, and the paths the
// planners write while the instance stays where it was.
#include <gtest/gtest.h>

#include <string>

#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "runner/room/motion_planning.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"

namespace gametest {
namespace {

constexpr double kUndefinedKind = VALUE_UNDEFINED;

// A room with a mover of object 0 (a 16 x 16 box) at (0, 100), facing 0,
// and an empty path at index 0.
class Planning : public Room {
public:
    Planning() {
        MP_PotentialSettings(30, 10, 3, true);
        path = Path_Add();
        mover = Put(0, 0, 100);
    }
    ~Planning() {
        Path_FreeAll();
        MP_PotentialSettings(30, 10, 3, true);
    }
    // An instance of the object with a box of w x h at (x, y).
    CInstance* Block(float x, float y, int w, int h, bool solid = true, int object = 1) {
        CInstance* i = Put(object, x, y, solid);
        i->SetSpriteIndex(AddSprite({0, 0, w - 1, h - 1}, 0, 0));
        return i;
    }
    CPath* Route() { return Path_Data(path); }
    std::vector<std::pair<float, float>> RoutePoints() {
        std::vector<std::pair<float, float>> out;
        for (int k = 0; k < Route()->GetCount(); ++k) out.push_back({Route()->GetPoint(k).x, Route()->GetPoint(k).y});
        return out;
    }

    int path;
    CInstance* mover;
};

using Points = std::vector<std::pair<float, float>>;

TEST(MotionPlanning, LinearStepMovesOneStepOrOntoTheGoal) {
    struct Case {
        float gx, gy, step;
        int wall;  // 0 none, 1 a solid 16 x 16 block at (18, 100), 2 a non-solid one there
        bool checkAll;
        double want;
        float x, y, direction;
    } const cases[] = {
        {10, 100, 4, 0, false, 0, 4, 100, 0},  // one step along
        {0, 90, 4, 0, false, 0, 0, 96, 90},    // straight up
        {3, 100, 5, 0, false, 1, 3, 100, 0},   // within a step: onto the goal
        {0, 100, 5, 0, false, 1, 0, 100, 0},   // already there
        {3, 100, 5, 1, false, 1, 0, 100, 0},   // within a step but blocked: reached, not moved
        {10, 100, 4, 1, false, 0, 0, 100, 0},  // the step blocked (box 4..19 meets 18)
        {10, 100, 4, 2, false, 0, 4, 100, 0},  // a non-solid instance does not block
        {10, 100, 4, 2, true, 0, 0, 100, 0},   // unless every instance counts
    };
    for (const Case& c : cases) {
        Planning p;
        if (c.wall) p.Block(18, 100, 16, 16, c.wall == 1);
        const double got = Call(p.mover, "mp_linear_step", {c.gx, c.gy, c.step, c.checkAll ? 1.0 : 0.0});
        const std::string what = "case " + std::to_string(&c - cases);
        EXPECT_EQ(got, c.want) << what;
        EXPECT_EQ(p.mover->x, c.x) << what;
        EXPECT_EQ(p.mover->y, c.y) << what;
        EXPECT_EQ(p.mover->direction, c.direction) << what;
    }
}

TEST(MotionPlanning, ObjectStepsAvoidOnlyThatObject) {
    for (int object : {0, 1, 2}) {
        Planning p;
        p.Block(18, 100, 16, 16, false, 2);  // object 2 is a child of object 1
        Call(p.mover, "mp_linear_step_object", {10, 100, 4, double(object)});
        // Object 0 is the mover's own: it never meets itself.
        EXPECT_EQ(p.mover->x, object == 0 ? 4.0f : 0.0f) << object;
        p.mover->SetPosition(0, 100);
        Call(p.mover, "mp_potential_step_object", {200, 100, 4, double(object)});
        EXPECT_EQ(p.mover->x, object == 0 ? 4.0f : 0.0f) << object;
    }
}

TEST(MotionPlanning, PotentialSettingsRaiseNumbersBelowOne) {
    Planning p;
    const Result r = CallFull(p.mover, nullptr, "mp_potential_settings", {0, 0, 0, 0});
    EXPECT_EQ(r.kind, uint32_t(kUndefinedKind));
    const PotentialSettings& s = MP_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1.0f);
    EXPECT_EQ(s.rotationStep, 1.0f);
    EXPECT_EQ(s.aheadFactor, 1.0f);
    EXPECT_FALSE(s.rotateOnSpot);
    Call(p.mover, "mp_potential_settings", {45, 5, 2.5, 1});
    EXPECT_EQ(s.maxRotation, 45.0f);
    EXPECT_EQ(s.rotationStep, 5.0f);
    EXPECT_EQ(s.aheadFactor, 2.5f);
    EXPECT_TRUE(s.rotateOnSpot);
}

// The mover heads for (200, 100) with steps of 8: its probe looks 24 px
// ahead, and the trials run 0, 0, -10, +10, -20, ... within 30 degrees.
TEST(MotionPlanning, PotentialStepTurnsAtMostTheMaximumRotation) {
    struct Case {
        const char* name;
        float bx, by;
        int bw, bh;
        bool rotateOnSpot;
        float direction, x, y;
        float ahead = 3;
    } const cases[] = {
        // Below the straight probe: 0 and -10 (350) are blocked, +10 is free.
        {"below", 30, 112, 11, 19, true, 10, 7.8784620f, 98.610814f},
        // Above it: 0 and +10 blocked, -10 free, and -10 comes first.
        {"above", 30, 80, 11, 24, true, 350, 7.8784620f, 101.389186f},
        // A wall 2 px ahead blocks every step within 30 degrees: a turn on the spot.
        {"wall", 18, 0, 43, 240, true, 30, 0, 100},
        {"wall, no turning", 18, 0, 43, 240, false, 0, 0, 100},
        // Probes 160 px ahead: only straight on is blocked, and -10 comes before +10.
        {"far ahead", 160, 100, 16, 16, true, 350, 7.8784620f, 101.389186f, 20},
    };
    for (const Case& c : cases) {
        Planning p;
        MP_PotentialSettings(30, 10, c.ahead, c.rotateOnSpot);
        p.Block(c.bx, c.by, c.bw, c.bh);
        EXPECT_EQ(Call(p.mover, "mp_potential_step", {200, 100, 8, 0}), 0) << c.name;
        EXPECT_NEAR(p.mover->direction, c.direction, 1e-3) << c.name;
        EXPECT_NEAR(p.mover->x, c.x, 1e-4) << c.name;
        EXPECT_NEAR(p.mover->y, c.y, 1e-4) << c.name;
    }
}

TEST(MotionPlanning, PotentialStepOntoAGoalWithinOneStep) {
    Planning p;
    EXPECT_EQ(Call(p.mover, "mp_potential_step", {0, 95, 8, 0}), 1);
    EXPECT_EQ(p.mover->y, 95.0f);
    EXPECT_EQ(p.mover->direction, 90.0f);
    p.Block(0, 80, 16, 10);  // rows 80..89 meet the goal's box 87..102
    EXPECT_EQ(Call(p.mover, "mp_potential_step", {0, 87, 8, 0}), 1) << "reached, though blocked";
    EXPECT_EQ(p.mover->y, 95.0f);
}

TEST(MotionPlanning, LinearPathSimulatesTheStepsAndPutsTheMoverBack) {
    Planning p;
    p.mover->SetDirection(45);
    EXPECT_EQ(Call(p.mover, "mp_linear_path", {double(p.path), 20, 100, 8, 0}), 1);
    EXPECT_EQ(p.RoutePoints(), (Points{{0, 100}, {8, 100}, {16, 100}, {20, 100}}));
    EXPECT_FALSE(p.Route()->GetClosed());
    EXPECT_EQ(p.Route()->GetKind(), 0);
    EXPECT_FLOAT_EQ(p.Route()->GetLength(), 20.0f);
    EXPECT_EQ(p.mover->x, 0.0f);
    EXPECT_EQ(p.mover->direction, 45.0f);

    // The goal within one step but blocked: reached, start to goal.
    CInstance* wall = p.Block(18, 100, 16, 16);
    EXPECT_EQ(Call(p.mover, "mp_linear_path", {double(p.path), 5, 100, 8, 0}), 1);
    EXPECT_EQ(p.RoutePoints(), (Points{{0, 100}, {5, 100}}));
    // The first step blocked: not found, the start alone.
    wall->SetPosition(10, 100);
    EXPECT_EQ(Call(p.mover, "mp_linear_path", {double(p.path), 40, 100, 8, 0}), 0);
    EXPECT_EQ(p.RoutePoints(), (Points{{0, 100}}));
    EXPECT_EQ(p.mover->x, 0.0f);

    // A step size of 0 changes nothing.
    p.Route()->AddPoint(1, 2, 100);
    EXPECT_EQ(Call(p.mover, "mp_linear_path", {double(p.path), 40, 100, 0, 0}), 0);
    EXPECT_EQ(p.Route()->GetCount(), 2);
}

TEST(MotionPlanning, PathPlannersGiveUpAfterTheStepCap) {
    Planning p;
    EXPECT_EQ(Call(p.mover, "mp_linear_path", {double(p.path), 1e6, 100, 1, 0}), 0);
    EXPECT_EQ(p.Route()->GetCount(), 1 + kPlannerStepCap);
    EXPECT_EQ(p.Route()->GetPoint(kPlannerStepCap).x, float(kPlannerStepCap));
    EXPECT_FLOAT_EQ(p.Route()->GetLength(), float(kPlannerStepCap));
    EXPECT_EQ(p.mover->x, 0.0f);
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 1e6, 100, 1, 2, 0}), 0);
    EXPECT_EQ(p.Route()->GetCount(), 1 + kPlannerStepCap);
    EXPECT_EQ(p.mover->x, 0.0f);
}

TEST(MotionPlanning, PotentialPath) {
    Planning p;
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 20, 100, 8, 2, 0}), 1);
    EXPECT_EQ(p.RoutePoints(), (Points{{0, 100}, {8, 100}, {16, 100}, {20, 100}}));
    EXPECT_EQ(p.mover->x, 0.0f);

    // A factor below 1 or a step of 0: nothing happens to the path.
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 50, 100, 8, 0.5, 0}), 0);
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 50, 100, 0, 2, 0}), 0);
    EXPECT_EQ(p.Route()->GetCount(), 4);
}

TEST(MotionPlanning, PotentialPathFailsAfterAHundredStallsKeepingItsPoints) {
    Planning p;
    // Walls 4 px from every side of the mover at (100, 100): no step of 8 is free.
    p.mover->SetPosition(100, 100);
    p.Block(80, 60, 16, 100);
    p.Block(120, 60, 16, 100);
    p.Block(60, 80, 100, 16);
    p.Block(60, 120, 100, 16);
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 300, 100, 8, 2, 0}), 0);
    // The start, then the same place once per stall until the 101st.
    EXPECT_EQ(p.Route()->GetCount(), 1 + 101);
    EXPECT_EQ(p.Route()->GetLength(), 0.0f);
    EXPECT_EQ(p.mover->direction, 0.0f) << "the turns on the spot are undone";
}

TEST(MotionPlanning, PotentialPathFailsOnceTheRoutePassesItsLimit) {
    Planning p;
    // The goal is inside a solid block: the mover circles it and never gets there.
    p.Block(120, 40, 80, 120);
    EXPECT_EQ(Call(p.mover, "mp_potential_path", {double(p.path), 160, 100, 8, 2, 0}), 0);
    const float limit = 160 * 2;
    const CPath* route = p.Route();
    const int n = route->GetCount();
    ASSERT_GE(n, 2);
    const PathPoint& a = route->GetPoint(n - 2);
    const PathPoint& b = route->GetPoint(n - 1);
    EXPECT_GT(route->GetLength(), limit);
    EXPECT_LE(route->GetLength() - Path_LegLength(a.x, a.y, b.x, b.y), limit) << "it stops at the first point past it";
    EXPECT_EQ(p.mover->x, 0.0f);
    EXPECT_EQ(p.mover->y, 100.0f);
}

TEST(MotionPlanning, PathBuiltinsNeedAnExistingPath) {
    Planning p;
    // Path 7 does not exist; mp_grid_path takes it second, after grid 0.
    for (const char* name : {"mp_linear_path", "mp_linear_path_object", "mp_potential_path", "mp_potential_path_object",
                             "mp_grid_path"}) {
        const bool grid = std::string(name) == "mp_grid_path";
        Result r;
        const libtest::Reported report = libtest::ReportOf([&] {
            r = grid ? CallFull(p.mover, nullptr, name, {0, 7, 0, 0, 0, 0, 0}) : CallFull(p.mover, nullptr, name, {7, 0, 0, 8, 2, 0});
        });
        EXPECT_EQ(r.kind, uint32_t(kUndefinedKind)) << name;
        EXPECT_NE(report.message.find("Trying to assign to a non-existing path."), std::string::npos) << name;
        EXPECT_FALSE(report.fatal) << name;
    }
}

}  // namespace
}  // namespace gametest
