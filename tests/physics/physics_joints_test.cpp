// Joints between instances' bodies: ids, the creators' checks and reports,
// every field read and written by kind, springs as set, the rope's reach,
// and joints going with bodies, worlds and deletion.
#include <cmath>

#include "physics/physics_fixture.h"
#include "runner/physics/physics_joints.h"

namespace phytest {
namespace {

class Joints : public Physics {
protected:
    Joints() {
        a = PutBox(1, 100, 100, 10, 10, 0);  // static, at (10, 10) m
        b = PutBox(2, 200, 100, 10, 10, 1);  // dynamic, at (20, 10) m
    }
    double A() const { return a->id; }
    double B() const { return b->id; }
    int Distance() { return int(Call(a, "physics_joint_distance_create", {A(), B(), 100, 100, 200, 100, 0})); }
    int Rope(double length) { return int(Call(a, "physics_joint_rope_create", {A(), B(), 100, 100, 200, 100, length, 0})); }
    int Revolute() { return int(Call(a, "physics_joint_revolute_create", {A(), B(), 150, 100, -30, 45, 1, 5, 2, 0, 0})); }
    int Prismatic() {
        return int(Call(a, "physics_joint_prismatic_create", {A(), B(), 150, 100, 1, 0, -10, 20, 1, 7, 3, 0, 0}));
    }
    int Pulley() {
        return int(Call(a, "physics_joint_pulley_create", {A(), B(), 100, 0, 200, 0, 0, 0, 0, 0, 1, 0}));
    }
    int Wheel() { return int(Call(a, "physics_joint_wheel_create", {A(), B(), 200, 100, 0, 1, 0, 6, 4, 2.5, 0.3, 0})); }
    int Weld() { return int(Call(a, "physics_joint_weld_create", {A(), B(), 150, 100, 30, 1.5, 0.45, 0})); }
    int Friction() { return int(Call(a, "physics_joint_friction_create", {A(), B(), 150, 100, 8, 9, 0})); }
    double Get(int id, int field) { return Call(nullptr, "physics_joint_get_value", {double(id), double(field)}); }
    void Set(int id, int field, double v) { Call(nullptr, "physics_joint_set_value", {double(id), double(field), v}); }
    b2Joint* JointOf(int id) { return PhysicsJoint_Find(id)->joint; }

    CInstance* a;
    CInstance* b;
};

TEST_F(Joints, IdsStartAtOneAndKeepCountingAcrossRooms) {
    // ctest runs each test in a process of its own, where no joint was made
    // before: the counter starts at 0.
    const int base = PhysicsJoint_LastId();
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(base, 0);
    }
    EXPECT_EQ(Distance(), base + 1);
    EXPECT_EQ(Revolute(), base + 2);
    Call(nullptr, "physics_joint_delete", {double(base + 1)});
    EXPECT_EQ(Weld(), base + 3);  // never reused
    // The next room, with its own world: the old world's joints are gone.
    Room_SetCurrent(nullptr);
    delete room;
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    room = new CRoom();
    room->m_speed = 60;
    Room_SetCurrent(room);
    room->m_physicsWorld = new CPhysicsWorld(0.1f, 60);
    a = PutBox(1, 100, 100, 10, 10, 0);
    b = PutBox(2, 200, 100, 10, 10, 1);
    EXPECT_EQ(Friction(), base + 4);
    EXPECT_EQ(PhysicsJoint_Count(), 1);
}

TEST_F(Joints, EveryKindIsMadeAsItsCreatorSays) {
    struct Case {
        int id;
        b2JointType type;
    } cases[] = {{Distance(), e_distanceJoint}, {Rope(150), e_distanceJoint}, {Revolute(), e_revoluteJoint},
                 {Prismatic(), e_prismaticJoint}, {Pulley(), e_pulleyJoint}, {Wheel(), e_wheelJoint},
                 {Weld(), e_weldJoint},         {Friction(), e_frictionJoint}};
    for (const Case& c : cases) {
        ASSERT_GT(c.id, 0) << LastError();
        EXPECT_EQ(JointOf(c.id)->GetType(), c.type) << c.id;
        EXPECT_EQ(JointOf(c.id)->GetBodyA(), Body(a)->body);
        EXPECT_EQ(JointOf(c.id)->GetBodyB(), Body(b)->body);
    }
    EXPECT_EQ(Message(), "");
    // The creators' values in the library's units.
    auto* revolute = static_cast<b2RevoluteJoint*>(JointOf(cases[2].id));
    EXPECT_NEAR(revolute->GetLowerLimit(), -30 * b2_pi / 180, 1e-6);
    EXPECT_NEAR(revolute->GetUpperLimit(), 45 * b2_pi / 180, 1e-6);
    EXPECT_TRUE(revolute->IsLimitEnabled());
    EXPECT_EQ(revolute->GetMaxMotorTorque(), 5);
    EXPECT_EQ(revolute->GetMotorSpeed(), 2);
    EXPECT_FALSE(revolute->IsMotorEnabled());
    auto* prismatic = static_cast<b2PrismaticJoint*>(JointOf(cases[3].id));
    EXPECT_FLOAT_EQ(prismatic->GetLowerLimit(), -1.0f);  // translations × scale
    EXPECT_FLOAT_EQ(prismatic->GetUpperLimit(), 2.0f);
    auto* rope = static_cast<b2DistanceJoint*>(JointOf(cases[1].id));
    EXPECT_FLOAT_EQ(rope->GetMaxLength(), 15.0f);
    EXPECT_LE(rope->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(rope->GetStiffness(), 0.0f);
    auto* pulley = static_cast<b2PulleyJoint*>(JointOf(cases[4].id));
    EXPECT_FLOAT_EQ(pulley->GetGroundAnchorA().x, 10.0f);
    EXPECT_FLOAT_EQ(pulley->GetGroundAnchorB().x, 20.0f);
    EXPECT_FLOAT_EQ(pulley->GetLengthA(), 10.0f);  // local anchors as given: the bodies' origins
    auto* weld = static_cast<b2WeldJoint*>(JointOf(cases[6].id));
    EXPECT_NEAR(weld->GetReferenceAngle(), -30 * b2_pi / 180, 1e-6);
    EXPECT_GT(weld->GetStiffness(), 0.0f);
    auto* wheel = static_cast<b2WheelJoint*>(JointOf(cases[5].id));
    EXPECT_GT(wheel->GetStiffness(), 0.0f);
}

TEST_F(Joints, CreatorsReportInTheirOrder) {
    CInstance* bare = Put(3, 300, 100);  // no body
    const double none = 123456;
    struct Case {
        const char* name;
        std::vector<double> args;  // after the two instances
    } cases[] = {
        {"physics_joint_distance_create", {0, 0, 0, 0, 0}},
        {"physics_joint_rope_create", {0, 0, 0, 0, 10, 0}},
        {"physics_joint_revolute_create", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"physics_joint_prismatic_create", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"physics_joint_pulley_create", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"physics_joint_wheel_create", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"physics_joint_gear_create", {1, 2, 1}},
        {"physics_joint_weld_create", {0, 0, 0, 0, 0, 0}},
        {"physics_joint_friction_create", {0, 0, 0, 0, 0}},
    };
    auto call = [&](const Case& c, double first, double second) {
        std::vector<double> values{first, second};
        values.insert(values.end(), c.args.begin(), c.args.end());
        ErrorReport_SetLastError("");
        return CallList(a, c.name, values);
    };
    for (const Case& c : cases) {
        const std::string name = c.name == std::string("physics_joint_rope_create") ? "physics_rope_distance_create" : c.name;
        EXPECT_EQ(call(c, none, B()), -1) << c.name;
        EXPECT_EQ(Message(), "Unable to find instance: 123456") << c.name;
        EXPECT_EQ(call(c, A(), 9), -1) << c.name;  // an object that does not exist
        EXPECT_EQ(Message(), "Unable to find instance: 9") << c.name;
        EXPECT_EQ(call(c, bare->id, B()), -1) << c.name;
        EXPECT_EQ(Message(), name + ": An instance does not have an associated physics representation") << c.name;
        const double made = call(c, 1, 2);  // objects stand for their first instances
        EXPECT_EQ(made, c.name == std::string("physics_joint_gear_create") ? -1 : double(PhysicsJoint_LastId())) << c.name;
    }
    EXPECT_EQ(Message(), "");  // the gear of joints 1 and 2 (distance and rope) is refused without a word
    // The same body at both ends trips the library's check, reported.
    EXPECT_EQ(call(cases[0], A(), A()), -1);
    EXPECT_NE(Message().find("def->bodyA != def->bodyB"), std::string::npos);
    // Both instances keep their bodies while the room holds no world: the
    // gear misses its joint before it misses the world.
    const double revolute = Revolute(), prismatic = Prismatic();
    CPhysicsWorld* world = World();
    room->m_physicsWorld = nullptr;
    ErrorReport_SetLastError("");
    EXPECT_EQ(CallList(a, "physics_joint_gear_create", {A(), B(), revolute, 999, 1}), -1);
    EXPECT_EQ(Message(), "A joint does not exist");
    ErrorReport_SetLastError("");
    EXPECT_EQ(CallList(a, "physics_joint_gear_create", {A(), B(), revolute, prismatic, 1}), -1);
    EXPECT_EQ(Message(), "The current room does not have a physics world representation");
    room->m_physicsWorld = world;
    // Without a world, what decides is that there is none.
    Room_SetCurrent(nullptr);
    delete room->m_physicsWorld;
    room->m_physicsWorld = nullptr;
    Room_SetCurrent(room);
    for (const Case& c : cases) {
        EXPECT_EQ(call(c, A(), B()), -1) << c.name;
        EXPECT_EQ(Message(), "The current room does not have a physics world representation") << c.name;
    }
}

TEST_F(Joints, GearsJoinOnlyRevoluteAndPrismaticJoints) {
    const int revolute = Revolute(), prismatic = Prismatic(), distance = Distance(), rope = Rope(150);
    auto gear = [&](int j1, int j2) { return Call(a, "physics_joint_gear_create", {A(), B(), double(j1), double(j2), 2}); };
    for (auto [j1, j2] : {std::pair{revolute, distance}, {distance, prismatic}, {rope, revolute}, {revolute, rope}}) {
        ErrorReport_SetLastError("");
        EXPECT_EQ(gear(j1, j2), -1);
        EXPECT_EQ(Message(), "");  // refused without a word
    }
    EXPECT_EQ(gear(revolute, 99), -1);
    EXPECT_EQ(Message(), "A joint does not exist");
    const int g = int(gear(revolute, prismatic));
    ASSERT_GT(g, 0);
    EXPECT_EQ(JointOf(g)->GetType(), e_gearJoint);
    EXPECT_FLOAT_EQ(static_cast<b2GearJoint*>(JointOf(g))->GetRatio(), 2.0f);
    // The gear goes before the joint it leans on.
    Call(nullptr, "physics_joint_delete", {double(revolute)});
    EXPECT_EQ(PhysicsJoint_Find(g), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(revolute), nullptr);
    EXPECT_NE(PhysicsJoint_Find(prismatic), nullptr);
    EXPECT_EQ(Library()->GetJointCount(), 3);
}

TEST_F(Joints, EachFieldReadsByKind) {
    const int ids[] = {Revolute(), Prismatic(), Distance(), Pulley(), Wheel(), Weld(), Friction(), Rope(150)};
    // field -> expected value per kind, in the order above; nan: any non-zero answer.
    const double any = std::nan("");
    struct Row {
        int field;
        double expected[8];
    } rows[] = {
        {0, {150, 150, 100, 100, 200, 150, 150, 100}},
        {2, {150, 150, 200, 200, 200, 150, 150, 200}},
        {7, {2, 3, 0, 0, 4, 0, 0, 0}},
        {10, {5, 0, 0, 0, 6, 0, 0, 0}},
        {11, {0, 0, 0, 0, 0, 0, 0, 0}},
        {14, {0, 7, 0, 0, 0, 0, 0, 0}},
        {15, {0, 0, 100, 100, 0, 0, 0, 0}},
        {16, {0, 0, 0, 100, 0, 0, 0, 0}},
        {17, {0, 0, 0, 0, 0.3, 0.45, 0, 0}},
        {18, {0, 0, 0, 0, 2.5, 1.5, 0, 0}},
        {19, {-30, 0, 0, 0, 0, 0, 0, 0}},
        {20, {45, 0, 0, 0, 0, 0, 0, 0}},
        {21, {1, 0, 0, 0, 0, 0, 0, 0}},
        {22, {0, 0, 0, 0, 0, 0, 0, 150}},
        {23, {0, 0, 0, 0, 0, 0, 8, 0}},
        {24, {0, 0, 0, 0, 0, 0, 9, 0}},
        {25, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        for (int k = 0; k < 8; ++k) {
            const double e = r.expected[k];
            if (std::isnan(e)) {
                EXPECT_NE(Get(ids[k], r.field), 0) << "field " << r.field << " kind " << k;
            } else {
                EXPECT_NEAR(Get(ids[k], r.field), e, 1e-3) << "field " << r.field << " kind " << k;
            }
        }
    }
    (void)any;
    // The angle is in radians where the limits are in degrees.
    Body(b)->body->SetTransform(Body(b)->body->GetPosition(), 0.5f);
    EXPECT_NEAR(Get(ids[0], 8), 0.5, 1e-6);
    EXPECT_NEAR(Get(ids[5], 8), -30 * b2_pi / 180, 1e-6);  // the weld's reference angle
    // Translations are read back through the scale; the wheel's speed is its linear speed.
    Body(b)->body->SetTransform(b2Vec2(21, 10), 0);
    EXPECT_NEAR(Get(ids[1], 11), 10, 1e-3);
    Body(b)->body->SetLinearVelocity(b2Vec2(0, 3));
    EXPECT_NEAR(Get(ids[4], 12), 3, 1e-5);
    EXPECT_EQ(Get(99, 7), 0);
    EXPECT_EQ(Message(), "A joint does not exist");
}

TEST_F(Joints, FieldsWrittenByKind) {
    const int revolute = Revolute(), prismatic = Prismatic(), wheel = Wheel(), friction = Friction(), rope = Rope(150);
    struct Case {
        int id, field;
        double value, readBack;
    } cases[] = {
        {revolute, 7, -4, -4},  {prismatic, 7, 1.5, 1.5}, {wheel, 7, 9, 9},          {revolute, 10, 11, 11},
        {wheel, 10, 12, 12},    {prismatic, 14, 13, 13},  {revolute, 19, -60, -60},  {revolute, 20, 90, 90},
        {revolute, 21, 0.4, 0}, {revolute, 21, 0.6, 1},   {rope, 22, 3, 30},         {friction, 23, 21, 21},
        {friction, 24, 22, 22}, {prismatic, 10, 5, 0},    {friction, 7, 5, 0},       {revolute, 8, 5, 0},
        {prismatic, 13, 5, 0},  {friction, 14, 5, 0},     {rope, 7, 5, 0},
    };
    for (const Case& c : cases) {
        Set(c.id, c.field, c.value);
        EXPECT_NEAR(Get(c.id, c.field), c.readBack, 1e-3) << c.id << " field " << c.field;
    }
    // Limits that would cross are refused as the library would refuse them.
    Set(revolute, 19, 100);
    EXPECT_NEAR(Get(revolute, 19), -60, 1e-3);
    EXPECT_NE(Message().find("lower <= upper"), std::string::npos);
    Set(99, 7, 1);
    EXPECT_EQ(Message(), "A joint does not exist");
}

TEST_F(Joints, SpringsReadBackExactlyAndOpenTheDistanceLimits) {
    const int distance = Distance(), wheel = Wheel(), weld = Weld();
    for (int id : {distance, wheel, weld}) {
        Set(id, 18, 3.7);
        Set(id, 17, 0.123);
        EXPECT_EQ(Get(id, 18), double(3.7f));
        EXPECT_EQ(Get(id, 17), double(0.123f));
    }
    auto* d = static_cast<b2DistanceJoint*>(JointOf(distance));
    EXPECT_LE(d->GetMinLength(), b2_linearSlop);  // a spring has no limits
    EXPECT_GT(d->GetMaxLength(), 1e30f);
    EXPECT_GT(d->GetStiffness(), 0.0f);
    // The stiffness follows the bodies' mass at each step, the frequency stays.
    const float before = d->GetStiffness();
    Body(b)->body->GetFixtureList()->SetDensity(4);
    Body(b)->body->ResetMassData();
    Step(60);
    EXPECT_NEAR(d->GetStiffness(), before * 4, before * 1e-3);
    EXPECT_EQ(Get(distance, 18), double(3.7f));
    // Back to rigid: the length holds both limits.
    Set(distance, 18, 0);
    Set(distance, 15, 2);  // metres, as given
    EXPECT_FLOAT_EQ(d->GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(d->GetMinLength(), 2.0f);
    EXPECT_FLOAT_EQ(d->GetMaxLength(), 2.0f);
    EXPECT_NEAR(Get(distance, 15), 20, 1e-4);
    // Below the library's shortest length, what was set still reads back.
    Set(distance, 15, 0.001);
    EXPECT_NEAR(Get(distance, 15), 0.01, 1e-6);
    EXPECT_EQ(d->GetLength(), b2_linearSlop);
}

TEST_F(Joints, TheRopeIsNoSpringAndNeverExceedsItsLength) {
    const int rope = Rope(150);  // 15 m; the bodies start 10 m apart
    for (int field : {15, 17, 18}) {
        Set(rope, field, 5);
        EXPECT_EQ(Get(rope, field), 0) << field;
    }
    Call(nullptr, "physics_joint_enable_motor", {double(rope), 1});
    auto* d = static_cast<b2DistanceJoint*>(JointOf(rope));
    EXPECT_EQ(d->GetStiffness(), 0.0f);
    EXPECT_FLOAT_EQ(d->GetMaxLength(), 15.0f);
    // b swings and falls on the rope from (10, 10); it never gets further than 15 m.
    Library()->SetGravity(b2Vec2(0, 30));
    Library()->SetAllowSleeping(false);  // a new length wakes nothing by itself
    float longest = 0;
    for (int k = 0; k < 240; ++k) {
        Step(60);
        longest = std::max(longest, b2Distance(Body(a)->body->GetPosition(), Body(b)->body->GetPosition()));
    }
    EXPECT_GT(longest, 14.5f);
    EXPECT_LE(longest, 15.0f + 0.005f);
    // At rest under the anchor the rope holds the body's weight.
    const float weight = Body(b)->body->GetMass() * 30;
    Body(b)->body->SetLinearDamping(3);  // to stop the swing
    for (int k = 0; k < 600; ++k) Step(60);
    EXPECT_NEAR(std::hypot(Get(rope, 4), Get(rope, 5)), weight, weight * 0.05);
    // A shorter rope is kept to as well.
    Set(rope, 22, 8);  // metres, as given
    for (int k = 0; k < 240; ++k) Step(60);
    EXPECT_LE(b2Distance(Body(a)->body->GetPosition(), Body(b)->body->GetPosition()), 8.0f + 0.005f);
}

TEST_F(Joints, MotorsDriveOnlyTheKindsThatHaveThem) {
    const int revolute = Revolute(), prismatic = Prismatic(), wheel = Wheel(), weld = Weld();
    for (int id : {revolute, prismatic, wheel, weld}) Call(nullptr, "physics_joint_enable_motor", {double(id), 1});
    EXPECT_TRUE(static_cast<b2RevoluteJoint*>(JointOf(revolute))->IsMotorEnabled());
    EXPECT_TRUE(static_cast<b2PrismaticJoint*>(JointOf(prismatic))->IsMotorEnabled());
    EXPECT_TRUE(static_cast<b2WheelJoint*>(JointOf(wheel))->IsMotorEnabled());
    Call(nullptr, "physics_joint_enable_motor", {double(revolute), 0});
    EXPECT_FALSE(static_cast<b2RevoluteJoint*>(JointOf(revolute))->IsMotorEnabled());
    Call(nullptr, "physics_joint_enable_motor", {99, 1});
    EXPECT_EQ(Message(), "A joint does not exist");
}

TEST_F(Joints, JointsGoWithTheirBodiesAndBodiesOfOtherWorldsAreNotJoined) {
    const int revolute = Revolute(), prismatic = Prismatic();
    const int gear = int(Call(a, "physics_joint_gear_create", {A(), B(), double(revolute), double(prismatic), 1}));
    ASSERT_GT(gear, 0);
    CInstance* c = PutBox(3, 300, 100, 10, 10, 1);
    const int other = int(Call(a, "physics_joint_distance_create", {B(), double(c->id), 200, 100, 300, 100, 0}));
    Physics_DestroyObject(b);
    EXPECT_EQ(PhysicsJoint_Count(), 0);
    EXPECT_EQ(Library()->GetJointCount(), 0);
    EXPECT_EQ(PhysicsJoint_Find(other), nullptr);
    // A body kept from another room's world counts as none here.
    CPhysicsWorld* elsewhere = new CPhysicsWorld(0.1f, 60);
    CPhysicsWorld* here = room->m_physicsWorld;
    room->m_physicsWorld = elsewhere;
    CInstance* d = PutBox(4, 400, 100, 10, 10, 1);
    room->m_physicsWorld = here;
    ASSERT_NE(Body(d), nullptr);
    EXPECT_EQ(Call(a, "physics_joint_distance_create", {A(), double(d->id), 0, 0, 0, 0, 0}), -1);
    EXPECT_EQ(Message(), "physics_joint_distance_create: An instance does not have an associated physics representation");
    // Nor are joints of another world geared here.
    room->m_physicsWorld = elsewhere;
    CInstance* e = PutBox(5, 500, 100, 10, 10, 1);
    const int there = int(Call(d, "physics_joint_revolute_create", {double(d->id), double(e->id), 450, 100, 0, 0, 0, 0, 0, 0, 0}));
    room->m_physicsWorld = here;
    ASSERT_GT(there, 0);
    const int mine = Revolute();
    ASSERT_EQ(mine, -1);  // b has no body any more
    EXPECT_EQ(Call(a, "physics_joint_gear_create", {A(), double(c->id), double(there), double(there), 1}), -1);
    EXPECT_EQ(Message(), "A joint does not exist");
    delete elsewhere;
    EXPECT_EQ(PhysicsJoint_Find(there), nullptr);
    EXPECT_EQ(Body(d), nullptr);
    // Deleting needs a world; an unknown id does nothing.
    Call(nullptr, "physics_joint_delete", {12345});
    EXPECT_EQ(Message(), "A joint does not exist");  // from the gear above: delete says nothing
}

}  // namespace
}  // namespace phytest
