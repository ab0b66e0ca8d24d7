// Fixture definitions: shapes and their points, the polygon's own checks
// (which end the run), chains that grow and collide on both sides.
#include "physics/physics_fixture.h"

namespace phytest {
namespace {

using Fixtures = Physics;
using FixturesDeathTest = Physics;

// Part of the report's text, searched for inside the whole report, since LastError also carries
// the frame around it. The same words refuse a ninth point and a point for a shape that takes
// none.
const char kRefused[] = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// Leaves the polygon without points, as the winding and convexity are judged while a test adds
// them. A free function has to be handed the test object to reach Call.
int Polygon(Physics& p) {
    const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
    p.Call(nullptr, "physics_fixture_set_polygon_shape", {double(f)});
    return f;
}

TEST_F(Fixtures, IdsCountUpAndDefinitionsHaveTheirDefaults) {
    const int a = int(Call(nullptr, "physics_fixture_create", {}));
    const int b = int(Call(nullptr, "physics_fixture_create", {}));
    EXPECT_GE(a, 1);
    EXPECT_EQ(b, a + 1);
    const CPhysicsFixture* f = PhysicsFixture_Find(a);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->friction, 0.2f);
    // A zero density makes the bound body static, which the chain walls below rely on by never
    // setting one.
    EXPECT_EQ(f->density, 0.0f);
    EXPECT_EQ(f->categoryBits, 1u);
    EXPECT_EQ(f->maskBits, 0xFFFFu);
    EXPECT_TRUE(f->awake);
    Call(nullptr, "physics_fixture_delete", {double(a)});
    EXPECT_EQ(PhysicsFixture_Find(a), nullptr);
    Call(nullptr, "physics_fixture_delete", {double(a)});  // an unknown id does nothing
    // The id is stale by now, and a setter reports that where the delete just carries on.
    Call(nullptr, "physics_fixture_set_density", {double(a), 1});
    EXPECT_NE(LastError().find("The physics fixture does not exist"), std::string::npos);
}

TEST_F(Fixtures, ANinthPolygonPointIsRefusedAndThePolygonKeepsEight) {
    const int f = Polygon(*this);
    // An octagon, clockwise on screen.
    const double pts[8][2] = {{0, -20}, {14, -14}, {20, 0}, {14, 14}, {0, 20}, {-14, 14}, {-20, 0}, {-14, -14}};
    for (const auto& p : pts) Call(nullptr, "physics_fixture_add_point", {double(f), p[0], p[1]});
    EXPECT_EQ(LastError(), "");
    // Refused for its count with a report only, so the run goes on, unlike a wrongly turned point,
    // which exits the process.
    Call(nullptr, "physics_fixture_add_point", {double(f), 0, -21});
    EXPECT_NE(LastError().find(kRefused), std::string::npos);
    EXPECT_EQ(PhysicsFixture_Find(f)->pointCount, 8);
    // Scaled into metres.
    EXPECT_FLOAT_EQ(PhysicsFixture_Find(f)->points[1].x, 1.4f);
    // The octagon binds.
    CInstance* i = Put(1, 100, 100);
    // With -1 the fixture goes to the calling instance. The answer is the bound fixture's id on
    // that instance, counted from 0.
    EXPECT_EQ(Call(i, "physics_fixture_bind", {double(f), -1}), 0);
    // A count of 8 shows that the library's hull kept every corner, with none merged or dropped.
    EXPECT_EQ(static_cast<const b2PolygonShape*>(Body(i)->body->GetFixtureList()->GetShape())->m_count, 8);
}

TEST_F(Fixtures, OnlyPolygonsAndChainsTakePoints) {
    const int f = int(Call(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_circle_shape", {double(f), 10});
    Call(nullptr, "physics_fixture_add_point", {double(f), 1, 1});
    EXPECT_NE(LastError().find(kRefused), std::string::npos);
    // Cleared so that the circle's report cannot satisfy the edge's check below.
    ErrorReport_SetLastError("");
    Call(nullptr, "physics_fixture_set_edge_shape", {double(f), 0, 0, 10, 0});
    Call(nullptr, "physics_fixture_add_point", {double(f), 1, 1});
    EXPECT_NE(LastError().find(kRefused), std::string::npos);
    // The edge's two ends are its points, so a count of 2 shows that the refused point was not
    // stored.
    EXPECT_EQ(PhysicsFixture_Find(f)->pointCount, 2);
}

TEST_F(Fixtures, ChainsGrowByHalvesAndANewShapeDropsThePoints) {
    const int f = int(Call(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_chain_shape", {double(f), 0});
    // Held across all the calls below: adding points and changing the shape must alter this
    // definition in place, not replace it.
    const CPhysicsFixture* d = PhysicsFixture_Find(f);
    std::vector<int> capacities{d->pointCapacity};
    // Thirteen points are the fewest that show both growths: the ninth takes 8 to 8 + 4 = 12, the
    // thirteenth takes 12 to 12 + 6 = 18. They lie on one line, which a chain accepts.
    for (int k = 0; k < 13; ++k) {
        Call(nullptr, "physics_fixture_add_point", {double(f), 10.0 * k, 0});
        if (capacities.back() != d->pointCapacity) capacities.push_back(d->pointCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 12, 18}));
    EXPECT_EQ(d->pointCount, 13);
    EXPECT_EQ(LastError(), "");
    Call(nullptr, "physics_fixture_set_polygon_shape", {double(f)});
    EXPECT_EQ(d->pointCount, 0);
    EXPECT_EQ(d->pointCapacity, 8);
}

// Rotating the list keeps its winding. From (0,0), the edges (10,0) and (-10,10) have the cross
// product 10 * 10 - 0 * -10 = 100, and the other two starts give 100 as well.
TEST_F(Fixtures, ClockwisePointsPassInEitherStartingPlace) {
    for (int start = 0; start < 3; ++start) {
        const int f = Polygon(*this);
        const double pts[3][2] = {{0, 0}, {10, 0}, {0, 10}};  // clockwise on screen (y down)
        for (int k = 0; k < 3; ++k) {
            const auto& p = pts[(start + k) % 3];
            Call(nullptr, "physics_fixture_add_point", {double(f), p[0], p[1]});
        }
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(FixturesDeathTest, AntiClockwisePointsEndTheRunAtTheThirdPoint) {
    const int f = Polygon(*this);
    Call(nullptr, "physics_fixture_add_point", {double(f), 0, 0});
    Call(nullptr, "physics_fixture_add_point", {double(f), 0, 10});
    // Two points make no turn, so the first two are added outside the death check. The third gives
    // edges (0,10) and (10,-10), whose cross product is -100. The exit happens in a child process,
    // so its message is read from the debug file, and the empty pattern accepts whatever went to
    // stderr.
    EXPECT_EXIT(Call(nullptr, "physics_fixture_add_point", {double(f), 10, 0}), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(DebugText().find("ERROR: The polygon shape for fixture " + std::to_string(f) +
                               " is concave or ordered anti-clockwise"),
              std::string::npos);
}

TEST_F(FixturesDeathTest, AConcavePolygonEndsTheRun) {
    const int f = Polygon(*this);
    for (const auto& p : std::vector<std::pair<double, double>>{{0, 0}, {20, 0}, {20, 20}}) {
        Call(nullptr, "physics_fixture_add_point", {double(f), p.first, p.second});
    }
    // The first three points turn the right way. (10,5) lies inside their triangle, so the turn
    // there is -10 * -5 - -15 * -10 = -100 while the other corners stay positive.
    EXPECT_EXIT(Call(nullptr, "physics_fixture_add_point", {double(f), 10, 5}), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(DebugText().find("is concave or ordered anti-clockwise"), std::string::npos);
}

TEST_F(FixturesDeathTest, BindingAPolygonOfTwoPointsEndsTheRun) {
    Object(1)->SetName("obj_shard");
    const int f = Polygon(*this);
    Call(nullptr, "physics_fixture_add_point", {double(f), 0, 0});
    Call(nullptr, "physics_fixture_add_point", {double(f), 10, 0});
    CInstance* i = Put(1, 100, 100);
    // Two points pass every check made while adding, so the minimum of three is enforced only at
    // binding. The report names the object, hence the SetName above.
    EXPECT_EXIT(Call(i, "physics_fixture_bind", {double(f), -1}), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(DebugText().find("Too few vertices in polygon shape fixture for obj_shard"), std::string::npos);
}

TEST_F(Fixtures, AShapelessFixtureStopsTheGameAtTheFramesEnd) {
    Object(1)->SetName("obj_empty");
    const int f = int(Call(nullptr, "physics_fixture_create", {}));
    CInstance* i = Put(1, 100, 100);
    EXPECT_EQ(Call(i, "physics_fixture_bind", {double(f), -1}), -1);
    EXPECT_NE(LastError().find("No fixture shape data present for obj_empty\n"), std::string::npos);
    EXPECT_TRUE(ErrorReport_AbortReported());  // the game stops at the frame's end
    EXPECT_EQ(Body(i), nullptr);
    // The shape is checked before a body is made, so the refused bind leaves nothing behind in the
    // world.
    EXPECT_EQ(Library()->GetBodyCount(), 0);
}

// A static loop of a 200 px square, and a ball dropped inside and another onto it from above.
TEST_F(Fixtures, ALoopIsHitFromInsideAndFromOutside) {
    Collides(1, 2);
    // Placed at the room's origin so that the chain's points, which are relative to the instance,
    // are also room positions.
    CInstance* wall = Put(2, 0, 0);
    const int loop = int(Call(nullptr, "physics_fixture_create", {}));
    // The 1 closes the chain: the last point is joined to the first, so four points give four
    // edges. With 0, as in the next test, three points give two.
    Call(nullptr, "physics_fixture_set_chain_shape", {double(loop), 1});
    for (const auto& p : std::vector<std::pair<double, double>>{{100, 100}, {300, 100}, {300, 300}, {100, 300}}) {
        Call(nullptr, "physics_fixture_add_point", {double(loop), p.first, p.second});
    }
    ASSERT_EQ(Call(wall, "physics_fixture_bind", {double(loop), -1}), 0);
    EXPECT_EQ(Body(wall)->body->GetFixtureList() != nullptr, true);
    EXPECT_EQ(Body(wall)->Fixture(0)->pieces.size(), 4u);  // one edge a side, one fixture id
    // Makes a ball of 5 px radius. Its density of 1 makes the body dynamic, so that it falls.
    auto ball = [&](float x, float y) {
        CInstance* b = Put(1, x, y);
        const int f = int(Call(nullptr, "physics_fixture_create", {}));
        Call(nullptr, "physics_fixture_set_circle_shape", {double(f), 5});
        Call(nullptr, "physics_fixture_set_density", {double(f), 1});
        Call(b, "physics_fixture_bind", {double(f), -1});
        return b;
    };
    CInstance* inside = ball(200, 200);
    CInstance* outside = ball(200, 40);
    for (int frame = 0; frame < 180; ++frame) Step(60);
    // Resting centres are one radius above the side, with y pointing down: 300 - 5 = 295 inside
    // and 100 - 5 = 95 outside.
    EXPECT_NEAR(inside->y, 295, 0.5f);   // on the bottom side, from within
    EXPECT_NEAR(outside->y, 95, 0.5f);   // on the top side, from above
    // The pieces stand as one fixture: its friction, and one removal.
    EXPECT_FLOAT_EQ(Body(wall)->GetFriction(0), 0.2f);
    Seen().clear();
    // A single removal of id 0 must take all four edges off the body, or the list checked next
    // would not be empty.
    EXPECT_EQ(Call(wall, "physics_remove_fixture", {-1, 0}), 1);
    EXPECT_EQ(Body(wall)->body->GetFixtureList(), nullptr);
}

TEST_F(Fixtures, ContactsWithSeveralPiecesOfAChainAreOneRecord) {
    Collides(1, 2);
    CInstance* wall = Put(2, 0, 0);
    const int chain = int(Call(nullptr, "physics_fixture_create", {}));
    Call(nullptr, "physics_fixture_set_chain_shape", {double(chain), 0});
    for (const auto& p : std::vector<std::pair<double, double>>{{0, 100}, {100, 100}, {200, 100}}) {
        Call(nullptr, "physics_fixture_add_point", {double(chain), p.first, p.second});
    }
    Call(wall, "physics_fixture_bind", {double(chain), -1});
    CInstance* box = Put(1, 100, 96);  // across the joint of the two pieces
    // The box spans x 80 to 120 and its underside is at 96 + 4 = 100, exactly on the chain, so one
    // step is enough to touch both pieces.
    Box(box, 20, 4, 1);
    Step(60);
    // An assert, because Seen()[0] is read below and must exist.
    ASSERT_EQ(Seen().size(), 1u);  // one record, so one event, for the pieces it touches
    const std::string prefix = std::to_string(box->id) + " " + std::to_string(wall->id) + " ";
    EXPECT_EQ(Seen()[0].substr(0, prefix.size()), prefix);
    EXPECT_GE(std::stoi(Seen()[0].substr(prefix.size())), 4);  // two points on each piece
}

}  // namespace
}  // namespace phytest
