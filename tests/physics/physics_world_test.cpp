// The room's physics world: sub-stepping, pausing and path-driven bodies,
// copy-back into the instances, the contact records and the collision
// events they raise, and the world builtins.
#include <cmath>

#include "physics/physics_fixture.h"
#include "runner/collision/collision.h"

namespace phytest {
namespace {

using PhysicsWorld = Physics;

constexpr float kDt = 1.0f / 60.0f;

// A dynamic box falling from rest: its drop in metres after a frame.
float DropAfter(Physics& w, int updateSpeed, int fps) {
    CInstance* i = w.Put(1, 100, 100);
    w.Box(i, 4, 4, 1);
    w.World()->updateSpeed = updateSpeed;
    const float y0 = Physics::Body(i)->body->GetPosition().y;
    w.Step(fps);
    return Physics::Body(i)->body->GetPosition().y - y0;
}

TEST_F(PhysicsWorld, SubStepsAreWholeStepsOfTheUpdateSpeedThenTheRemainder) {
    const float g = 10.0f;
    // Two steps of 1/60 s from rest drop 3 g dt²; one step of 2/60 s would drop 4 g dt².
    EXPECT_NEAR(DropAfter(*this, 60, 30), 3 * g * kDt * kDt, 1e-6f);
    // One step of 1/60 s, then one of 0.2/60 s: g dt² + 0.2 dt × 1.2 g dt.
    EXPECT_NEAR(DropAfter(*this, 60, 50), 1.24f * g * kDt * kDt, 1e-6f);
    EXPECT_NEAR(DropAfter(*this, 60, 60), g * kDt * kDt, 1e-6f);
    EXPECT_EQ(DropAfter(*this, 60, 0), 0.0f);   // a room speed of 0 steps nothing
    EXPECT_EQ(DropAfter(*this, 0, 60), 0.0f);   // nor does an update speed of 0
    // A count of steps too large for a single to count down ends after its first step.
    CInstance* i = PutBox(1, 0, 0, 4, 4, 1);
    World()->updateSpeed = 1000000000;
    Step(1);
    EXPECT_NEAR(Body(i)->body->GetLinearVelocity().y, 10.0f / 1e9f, 1e-12f);
}

TEST_F(PhysicsWorld, ABodyFallingFromRestForASecondDropsHalfGTSquared) {
    CInstance* i = PutBox(1, 200, 50, 8, 8, 1);
    for (int frame = 0; frame < 60; ++frame) Step(60);
    const float drop = (i->y - 50) * World()->scale;
    // The solver's sum over 60 steps is g dt² × 60 × 61 / 2, (1 + 1/60) of ½ g t².
    EXPECT_NEAR(drop / 5.0f, 1.0f, 0.02f);
    EXPECT_NEAR(drop, 10.0f * kDt * kDt * 60 * 61 / 2, 1e-3f);
    EXPECT_NEAR(Variable(i, "phy_position_y") - Variable(i, "phy_position_yprevious"), 10.0f * kDt * 60 * kDt / 0.1f, 0.01);
}

TEST_F(PhysicsWorld, CopyBackTurnsTheOriginOffsetWithTheBodyAndNegatesTheAngle) {
    World()->SetGravity(0, 0);
    CInstance* i = Put(1, 100, 100);
    const int f = BoxFixture(4, 4, 1);
    Call(i, "physics_fixture_bind_ext", {double(f), -1, 8, 4});
    // The body sits at the origin less the offset.
    EXPECT_NEAR(Body(i)->body->GetPosition().x, 9.2f, 1e-5f);
    EXPECT_NEAR(Body(i)->body->GetPosition().y, 9.6f, 1e-5f);
    ASSERT_TRUE(SetVariable(i, "phy_rotation", 90));
    Step(60);
    // (8, 4) turned by 90°: (8 cos - 4 sin, 4 cos + 8 sin) = (-4, 8).
    EXPECT_NEAR(i->x, 92 - 4, 1e-3f);
    EXPECT_NEAR(i->y, 96 + 8, 1e-3f);
    EXPECT_NEAR(i->image_angle, -90, 1e-3f);
    EXPECT_EQ(i->bboxDirty, 1);
    // A body made from a turned instance takes the negated angle and turns the offset.
    CInstance* j = Put(1, 100, 100);
    j->image_angle = 90;  // body angle -π/2: the offset (8, 4) becomes (4, -8)
    Call(j, "physics_fixture_bind_ext", {double(f), -1, 8, 4});
    EXPECT_NEAR(Body(j)->body->GetAngle(), -1.5707964f, 1e-6f);
    EXPECT_NEAR(Body(j)->body->GetPosition().x, 9.6f, 1e-5f);
    EXPECT_NEAR(Body(j)->body->GetPosition().y, 10.8f, 1e-5f);
    Step(60);
    EXPECT_NEAR(j->x, 100, 1e-3f);
    EXPECT_NEAR(j->y, 100, 1e-3f);
    EXPECT_NEAR(j->image_angle, 90, 1e-3f);
}

// A fake straight path 100 px long along x, at full speed.
float PathLength(int path) { return path == 0 ? 100.0f : 0.0f; }
void PathPosition(int, float at, float* x, float* y, float* speed) {
    *x = at * 100;
    *y = 0;
    *speed = 100;
}

TEST_F(PhysicsWorld, APausedWorldStepsNothingFiresNothingButMovesPathBodies) {
    Path_Services() = PathServices{PathLength, PathPosition};
    Collides(1, 2);
    CInstance* falling = PutBox(1, 100, 0, 4, 4, 1);
    PutBox(2, 100, 4, 50, 4, 0);  // static, touching
    CInstance* mover = Put(3, 0, 0);
    const int kinematic = BoxFixture(4, 4, 0);
    Call(nullptr, "physics_fixture_set_kinematic", {double(kinematic)});
    Call(mover, "physics_fixture_bind", {double(kinematic), -1});
    Body(mover)->body->SetAwake(false);
    mover->StartPath(0, 10, 1, 0, false, 0);
    Call(nullptr, "physics_pause_enable", {1});
    const float y = falling->y;
    Step(60, true);
    EXPECT_EQ(falling->y, y);
    EXPECT_TRUE(Seen().empty());
    EXPECT_NEAR(mover->x, 10, 1e-4f);
    EXPECT_NEAR(Body(mover)->body->GetPosition().x, 1.0f, 1e-5f);
    EXPECT_TRUE(Body(mover)->body->IsAwake());
    Call(nullptr, "physics_pause_enable", {0});
    Step(60, true);
    EXPECT_FALSE(Seen().empty());
    Path_Services() = PathServices{};
}

TEST_F(PhysicsWorld, TwoSubStepsOfOneContactGiveOneRecordOfTwoManifoldsAndOnePairOfEvents) {
    Collides(1, 2);
    Collides(2, 1);
    World()->SetGravity(0, 10);
    CInstance* box = PutBox(1, 100, 92, 4, 4, 1);
    CInstance* floor = PutBox(2, 100, 100, 50, 4, 0);
    Settle();
    World()->updateSpeed = 120;
    Step(60);
    const b2Contact* contact = Library()->GetContactList();
    ASSERT_NE(contact, nullptr);
    CInstance* a = Physics_InstanceOf(contact->GetFixtureA()->GetBody());
    CInstance* b = a == box ? floor : box;
    // A first, then B; each sees both manifolds' two points.
    EXPECT_EQ(Seen(), (std::vector<std::string>{std::to_string(a->id) + " " + std::to_string(b->id) + " 4",
                                                 std::to_string(b->id) + " " + std::to_string(a->id) + " 4"}));
    EXPECT_EQ(World()->Contacts().Count(), 0);
}

TEST_F(PhysicsWorld, RecordsAreReportedMostRecentFirst) {
    Collides(1, 2);
    PutBox(2, 100, 100, 50, 4, 0);
    PutBox(1, 70, 92, 4, 4, 1);
    PutBox(1, 130, 92, 4, 4, 1);
    Settle();
    Library()->Step(kDt, 10, 10);
    CPhysicsContactStack& stack = World()->Contacts();
    ASSERT_EQ(stack.Count(), 2);
    std::vector<std::string> expected;
    for (int r = 1; r >= 0; --r) {
        const CInstance* a = Physics_InstanceOf(stack.Record(r).fixtureA->GetBody());
        const CInstance* b = Physics_InstanceOf(stack.Record(r).fixtureB->GetBody());
        const CInstance* self = a->object_index == 1 ? a : b;
        const CInstance* other = self == a ? b : a;
        expected.push_back(std::to_string(self->id) + " " + std::to_string(other->id) + " 2");
    }
    World()->FireCollisionEvents();
    EXPECT_EQ(Seen(), expected);
}

TEST_F(PhysicsWorld, ASensorReportsOnlyTheStepItsContactBegins) {
    Collides(1, 2);
    World()->SetGravity(0, 0);
    CInstance* box = PutBox(1, 100, 100, 4, 4, 1);
    CInstance* zone = Put(2, 100, 100);
    const int f = BoxFixture(20, 20, 0);
    Call(nullptr, "physics_fixture_set_sensor", {double(f), 1});
    Call(zone, "physics_fixture_bind", {double(f), -1});
    Step(60);
    EXPECT_EQ(Seen(), (std::vector<std::string>{std::to_string(box->id) + " " + std::to_string(zone->id) + " 0"}));
    Seen().clear();
    for (int k = 0; k < 3; ++k) Step(60);
    EXPECT_TRUE(Seen().empty());
}

TEST_F(PhysicsWorld, AnObjectWithoutCollisionEventsCollidesWithNothing) {
    Collides(1, 2);
    PutBox(2, 100, 100, 50, 4, 0);
    CInstance* resting = PutBox(1, 100, 80, 4, 4, 1);
    CInstance* ghost = Put(4, 120, 80);  // object 4 has no collision event
    Box(ghost, 4, 4, 1);
    for (int frame = 0; frame < 120; ++frame) Step(60);
    EXPECT_NEAR(resting->y, 92, 0.5f);
    EXPECT_GT(ghost->y, 200);
    EXPECT_EQ(Body(ghost)->categorySlot, -1);
}

// The collision event of these tests: every point and normal of the collision.
std::vector<float> g_points;
bool g_past = true;
void NotePoints(CInstance* self, CInstance*) {
    g_points.clear();
    bool found = true;
    for (int k = 0; found; ++k) {
        const double x = Variable(self, "phy_collision_x", k, &found);
        if (found) {
            g_points.push_back(float(x));
            g_points.push_back(float(Variable(self, "phy_collision_y", k)));
            g_points.push_back(float(Variable(self, "phy_col_normal_y", k)));
        }
    }
    Variable(self, "phy_collision_x", -1, &g_past);
}

TEST_F(PhysicsWorld, CollisionPointsRunAcrossTheManifoldsOfTheRecord) {
    static const CompiledEntry entry{"phy_test_points", NotePoints, nullptr};
    CCode* code = new CCode(-1, 0);
    code->m_entry = &entry;
    Object(1)->SetEvent(EVENT_COLLISION, 2, code);
    Object(2);
    Object_BuildEventLists();
    CInstance* box = PutBox(1, 100, 92, 4, 4, 1);
    PutBox(2, 100, 100, 50, 4, 0);
    Settle();
    World()->updateSpeed = 120;
    Step(60);
    ASSERT_EQ(g_points.size(), 12u);  // two manifolds of two points
    EXPECT_FALSE(g_past);             // no point -1, nor point 4
    // The box's bottom corners, once per manifold: the second manifold's
    // first point is not the first manifold's last.
    EXPECT_NEAR(g_points[0], g_points[6], 0.01f);
    EXPECT_NEAR(g_points[3], g_points[9], 0.01f);
    EXPECT_GT(std::fabs(g_points[3] - g_points[6]), 7.0f);
    for (size_t k = 0; k < 12; k += 3) {
        EXPECT_NEAR(g_points[k + 1], 96, 0.1f);             // on the floor's top, in pixels
        EXPECT_NEAR(std::fabs(g_points[k + 2]), 1, 1e-4f);  // a unit normal, not scaled
    }
    // Outside a collision event nothing is reported.
    bool found = true;
    Variable(box, "phy_collision_x", 0, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(Variable(box, "phy_collision_points"), 0);
}

TEST_F(PhysicsWorld, ARecordKeepsEightManifoldsAndWarnsOfMore) {
    Collides(1, 2);
    PutBox(1, 100, 92, 4, 4, 1);
    PutBox(2, 100, 100, 50, 4, 0);
    Settle();
    World()->updateSpeed = 600;  // ten sub-steps
    Step(60);
    ASSERT_EQ(Seen().size(), 1u);
    EXPECT_EQ(Seen()[0].substr(Seen()[0].rfind(' ') + 1), "16");
    const std::string log = DebugText();
    const std::string warning = "WARNING: Too many manifolds in collision\n";
    size_t count = 0;
    for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(PhysicsWorld, TheWorldBuiltinsAndTheirReports) {
    CInstance* box = PutBox(1, 100, 100, 4, 4, 1);
    CPhysicsWorld* world = World();
    // A second create keeps the world and its bodies, with the new scale and speed.
    room->m_speed = 45;
    Call(nullptr, "physics_world_create", {0.5});
    EXPECT_EQ(World(), world);
    EXPECT_EQ(world->scale, 0.5f);
    EXPECT_EQ(world->updateSpeed, 45);
    EXPECT_NE(Body(box), nullptr);
    Call(nullptr, "physics_world_gravity", {3, -4});
    EXPECT_EQ(Library()->GetGravity().x, 3.0f);
    EXPECT_EQ(Library()->GetGravity().y, -4.0f);
    Call(nullptr, "physics_world_update_iterations", {4});
    EXPECT_EQ(world->iterations, 4);
    // Without a world: reported, nothing changes.
    room->m_physicsWorld = nullptr;
    Call(nullptr, "physics_world_update_speed", {10});
    EXPECT_NE(LastError().find("The current room does not have a physics world representation"), std::string::npos);
    EXPECT_EQ(world->updateSpeed, 45);
    ErrorReport_SetLastError("");
    Call(nullptr, "physics_pause_enable", {1});
    EXPECT_NE(LastError().find("physics_pause_enable() The current room does not have a physics world representation"),
              std::string::npos);
    EXPECT_FALSE(world->paused);
    room->m_physicsWorld = world;
    // Without a room.
    Room_SetCurrent(nullptr);
    ErrorReport_SetLastError("");
    Call(nullptr, "physics_world_create", {0.1});
    EXPECT_NE(LastError().find("No room is available to create a physics world for"), std::string::npos);
    ErrorReport_SetLastError("");
    Call(nullptr, "physics_world_gravity", {0, 1});
    EXPECT_NE(LastError().find("No room is available to create a physics world for"), std::string::npos);
    Room_SetCurrent(room);
    // A room without a world gets one.
    delete room->m_physicsWorld;
    room->m_physicsWorld = nullptr;
    EXPECT_EQ(Body(box), nullptr) << "the world's end takes the instance's body with it";
    Call(nullptr, "physics_world_create", {0.25});
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->scale, 0.25f);
    EXPECT_EQ(World()->iterations, 10);
    EXPECT_EQ(Library()->GetGravity().y, 10.0f);
}

TEST_F(PhysicsWorld, GravityWakesTheDynamicBodies) {
    CInstance* box = PutBox(1, 100, 100, 4, 4, 1);
    Body(box)->body->SetAwake(false);
    World()->SetGravity(0, 0);
    EXPECT_FALSE(Body(box)->body->IsAwake());
    World()->SetGravity(1, 0);
    EXPECT_TRUE(Body(box)->body->IsAwake());
}

}  // namespace
}  // namespace phytest
