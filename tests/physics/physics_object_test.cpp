// The physics objects of instances: binding to targets, body kinds, the
// phy_* variables, forces and impulses, bound-fixture properties, removal,
// overlap tests, and bodies going away with their instance or their world.
#include <cmath>

#include "physics/physics_fixture.h"

namespace phytest {
namespace {

using Objects = Physics;

const char kNoObject[] = "The instance does not have an associated physics representation";

TEST_F(Objects, BindingResolvesItsTarget) {
    const int f = BoxFixture(4, 4, 1);
    // No instances at all: -3 binds nothing.
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), -3}), -1);
    CInstance* a = Put(1, 0, 0);
    CInstance* b = Put(1, 50, 0);
    CInstance* c = Put(2, 100, 0);
    CInstance* marked = Put(1, 150, 0);
    marked->marked = 1;
    // By object: its usable instances; ids run per instance.
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), 1}), 0);
    EXPECT_NE(Body(a), nullptr);
    EXPECT_NE(Body(b), nullptr);
    EXPECT_EQ(Body(c), nullptr);
    EXPECT_EQ(Body(marked), nullptr);
    // Self, and all: the last bind's id.
    EXPECT_EQ(Call(a, "physics_fixture_bind", {double(f), -1}), 1);
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), -3}), 0);  // c's first
    EXPECT_EQ(Body(a)->nextFixtureId, 3);
    EXPECT_EQ(Body(marked), nullptr);
    // By id; an unknown id, fixture or object.
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), double(c->id)}), 1);
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), 199999}), -1);
    EXPECT_NE(LastError().find(":\n\n\n  is not valid."), std::string::npos) << LastError();
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f), 77}), -1);
    EXPECT_EQ(Call(nullptr, "physics_fixture_bind", {double(f + 1000), 1}), -1);
    EXPECT_NE(LastError().find("The physics fixture does not exist"), std::string::npos);
    // The definition is left as it was: it binds again, then goes.
    Call(nullptr, "physics_fixture_delete", {double(f)});
    // Without a world.
    const int g2 = BoxFixture(4, 4, 1);
    CPhysicsWorld* world = World();
    room->m_physicsWorld = nullptr;
    EXPECT_EQ(Call(a, "physics_fixture_bind", {double(g2), -1}), -1);
    EXPECT_NE(LastError().find("Cannot bind a fixture if no physics world exists for the current room"), std::string::npos);
    room->m_physicsWorld = world;
}

TEST_F(Objects, DensityKinematicAndVelocityDecideTheBodyKind) {
    const int f = BoxFixture(4, 4, 0);
    CInstance* still = Put(1, 0, 0);
    Call(still, "physics_fixture_bind", {double(f), -1});
    EXPECT_EQ(Body(still)->body->GetType(), b2_staticBody);
    EXPECT_EQ(Variable(still, "phy_dynamic"), 0);
    Call(nullptr, "physics_fixture_set_kinematic", {double(f)});
    CInstance* moving = Put(1, 0, 0);
    Call(moving, "physics_fixture_bind", {double(f), -1});
    EXPECT_EQ(Variable(moving, "phy_kinematic"), 1);
    // A velocity makes a static body kinematic.
    EXPECT_TRUE(SetVariable(still, "phy_linear_velocity_x", 30));
    EXPECT_EQ(Body(still)->body->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(Body(still)->body->GetLinearVelocity().x, 3.0f);
    EXPECT_FLOAT_EQ(float(Variable(still, "phy_linear_velocity_x")), 30.0f);
}

TEST_F(Objects, TheSecondFixtureIgnoresItsOffsets) {
    CInstance* i = Put(1, 100, 100);
    const int f = BoxFixture(4, 4, 1);
    Call(i, "physics_fixture_bind_ext", {double(f), -1, 10, 0});
    const b2Vec2 at = Body(i)->body->GetPosition();
    EXPECT_EQ(Call(i, "physics_fixture_bind_ext", {double(f), -1, 30, 30}), 1);
    EXPECT_EQ(Body(i)->offsetX, 10);
    EXPECT_EQ(Body(i)->offsetY, 0);
    EXPECT_EQ(Body(i)->body->GetPosition(), at);
}

TEST_F(Objects, TheVariablesReadAndWriteTheBodyInPixelsAndDegrees) {
    CInstance* i = PutBox(1, 100, 50, 4, 4, 1);
    EXPECT_FLOAT_EQ(float(Variable(i, "phy_position_x")), 100);
    EXPECT_FLOAT_EQ(float(Variable(i, "phy_com_y")), 50);
    EXPECT_TRUE(SetVariable(i, "phy_position_y", 70));
    EXPECT_FLOAT_EQ(Body(i)->body->GetPosition().y, 7.0f);
    EXPECT_TRUE(SetVariable(i, "phy_rotation", 45));
    EXPECT_NEAR(Body(i)->body->GetAngle(), 0.7853982f, 1e-6f);  // the library's angle, no sign change
    EXPECT_NEAR(Variable(i, "phy_rotation"), 45, 1e-4);
    EXPECT_TRUE(SetVariable(i, "phy_angular_velocity", 180));
    EXPECT_NEAR(Body(i)->body->GetAngularVelocity(), 3.1415927f, 1e-6f);
    // phy_speed_x is pixels per frame at the room's speed.
    EXPECT_TRUE(SetVariable(i, "phy_speed_x", 2));
    EXPECT_FLOAT_EQ(Body(i)->body->GetLinearVelocity().x, 2 * 0.1f * 60);
    EXPECT_NEAR(Variable(i, "phy_speed_x"), 2, 1e-5);
    EXPECT_NEAR(Variable(i, "phy_speed"), 2, 1e-5);
    // Mass and inertia about the origin: an 8 px box of density 1 at 0.1 m a pixel.
    EXPECT_NEAR(Variable(i, "phy_mass"), 0.64, 1e-6);
    EXPECT_NEAR(Variable(i, "phy_inertia"), 0.64 * (0.64 + 0.64) / 12, 1e-6);
    EXPECT_TRUE(SetVariable(i, "phy_linear_damping", 0.5));
    EXPECT_FLOAT_EQ(Body(i)->body->GetLinearDamping(), 0.5f);
    EXPECT_TRUE(SetVariable(i, "phy_bullet", 0.6));
    EXPECT_TRUE(Body(i)->body->IsBullet());
    EXPECT_TRUE(SetVariable(i, "phy_bullet", 0.5));  // above 0.5 only
    EXPECT_FALSE(Body(i)->body->IsBullet());
    EXPECT_TRUE(SetVariable(i, "phy_active", 0));
    EXPECT_EQ(Variable(i, "phy_active"), 0);
    Body(i)->body->SetAwake(false);
    EXPECT_EQ(Variable(i, "phy_sleeping"), 1);
    // Without a world the pixel variables answer false; the rest do not need one.
    CPhysicsWorld* world = World();
    room->m_physicsWorld = nullptr;
    bool found = true;
    Variable(i, "phy_position_x", 0, &found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(SetVariable(i, "phy_position_x", 3));
    Variable(i, "phy_mass", 0, &found);
    EXPECT_TRUE(found);
    room->m_physicsWorld = world;
    // Without a physics object nothing answers.
    CInstance* plain = Put(1, 0, 0);
    Variable(plain, "phy_rotation", 0, &found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(SetVariable(plain, "phy_rotation", 3));
}

TEST_F(Objects, ForcesAndImpulsesActOnDynamicBodies) {
    World()->SetGravity(0, 0);
    CInstance* i = PutBox(1, 100, 100, 4, 4, 1);
    const float mass = Body(i)->body->GetMass();
    Call(i, "physics_apply_impulse", {100, 100, 1, 0});
    EXPECT_FLOAT_EQ(Body(i)->body->GetLinearVelocity().x, 1 / mass);
    EXPECT_EQ(Body(i)->body->GetAngularVelocity(), 0);
    // A local impulse turns with the body: at 90° (1, 0) pushes along +y.
    Body(i)->body->SetLinearVelocity(b2Vec2(0, 0));
    Body(i)->body->SetTransform(Body(i)->body->GetPosition(), 1.5707964f);
    Call(i, "physics_apply_local_impulse", {0, 0, 1, 0});
    EXPECT_NEAR(Body(i)->body->GetLinearVelocity().y, 1 / mass, 1e-5f);
    EXPECT_NEAR(Body(i)->body->GetLinearVelocity().x, 0, 1e-5f);
    Call(i, "physics_apply_angular_impulse", {0.5});
    EXPECT_NEAR(Body(i)->body->GetAngularVelocity(), 0.5f / Body(i)->body->GetInertia(), 1e-5f);
    // A force acts over the step.
    Body(i)->body->SetLinearVelocity(b2Vec2(0, 0));
    Body(i)->body->SetAngularVelocity(0);
    Call(i, "physics_apply_force", {100, 100, 0, 6.4});
    Step(60);
    EXPECT_NEAR(Body(i)->body->GetLinearVelocity().y, 6.4f / mass / 60, 1e-5f);
    // Forces are cleared after the frame's steps.
    Step(60);
    EXPECT_NEAR(Body(i)->body->GetLinearVelocity().y, 6.4f / mass / 60, 1e-5f);
    // Static bodies take none.
    CInstance* wall = PutBox(1, 0, 0, 4, 4, 0);
    Call(wall, "physics_apply_impulse", {0, 0, 5, 5});
    EXPECT_EQ(Body(wall)->body->GetLinearVelocity().x, 0);
    // Torque needs only the object, not the world.
    CPhysicsWorld* world = World();
    room->m_physicsWorld = nullptr;
    ErrorReport_SetLastError("");
    Call(i, "physics_apply_torque", {1});
    EXPECT_EQ(LastError(), "");
    Call(i, "physics_apply_force", {0, 0, 1, 1});
    EXPECT_NE(LastError().find("The current room does not have a physics world representation"), std::string::npos);
    room->m_physicsWorld = world;
    ErrorReport_SetLastError("");
    Call(Put(1, 0, 0), "physics_apply_torque", {1});
    EXPECT_NE(LastError().find(kNoObject), std::string::npos);
}

TEST_F(Objects, MassPropertiesAndBoundFixtureProperties) {
    CInstance* i = PutBox(1, 100, 100, 4, 4, 1);
    Call(i, "physics_mass_properties", {2, 10, 0, 5});
    EXPECT_FLOAT_EQ(Body(i)->body->GetMass(), 2);
    EXPECT_FLOAT_EQ(Body(i)->body->GetLocalCenter().x, 1);
    EXPECT_FLOAT_EQ(Body(i)->body->GetInertia(), 5);
    // Properties of bound fixtures; 0 for an id not bound, -1 without an object.
    EXPECT_EQ(Call(i, "physics_set_friction", {0, 0.7}), 0);
    EXPECT_FLOAT_EQ(float(Call(i, "physics_get_friction", {0})), 0.7f);
    EXPECT_EQ(Call(i, "physics_get_friction", {5}), 0);
    Call(i, "physics_set_restitution", {0, 0.25});
    EXPECT_FLOAT_EQ(float(Call(i, "physics_get_restitution", {0})), 0.25f);
    Call(i, "physics_set_density", {0, 2});
    EXPECT_FLOAT_EQ(float(Call(i, "physics_get_density", {0})), 2);
    EXPECT_FLOAT_EQ(Body(i)->body->GetMass(), 1.28f);  // recomputed
    CInstance* plain = Put(1, 0, 0);
    EXPECT_EQ(Call(plain, "physics_get_density", {0}), -1);
    EXPECT_NE(LastError().find(kNoObject), std::string::npos);
}

TEST_F(Objects, RemovingAFixtureFiresNothingForIt) {
    Collides(1, 2);
    PutBox(2, 100, 100, 50, 4, 0);
    CInstance* box = PutBox(1, 100, 92, 4, 4, 1);
    Library()->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(World()->Contacts().Count(), 1);
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {double(box->id), 0}), 1);
    World()->FireCollisionEvents();
    EXPECT_TRUE(Seen().empty());
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {double(box->id), 0}), 0);   // gone already
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {3, 0}), -1);                // no instance tried
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {199999, 0}), -1);
    EXPECT_NE(LastError().find("  is not valid."), std::string::npos);
    // By object, the answer of the last instance tried.
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {2, 0}), 1);
    CPhysicsWorld* world = World();
    room->m_physicsWorld = nullptr;
    EXPECT_EQ(Call(nullptr, "physics_remove_fixture", {2, 0}), -1);
    EXPECT_NE(LastError().find("Cannot bind a fixture if no physics world exists for the current room"), std::string::npos);
    room->m_physicsWorld = world;
}

TEST_F(Objects, OverlapTestsPlaceSelfAndTestItsTargets) {
    CInstance* self = PutBox(1, 0, 0, 4, 4, 0);
    CInstance* near = PutBox(2, 100, 100, 4, 4, 0);
    Put(2, 300, 300);  // no physics object: skipped
    EXPECT_EQ(Call(self, "physics_test_overlap", {104, 100, 0, double(near->id)}), 1);
    EXPECT_EQ(Call(self, "physics_test_overlap", {120, 100, 0, double(near->id)}), 0);
    // Turned 45° the box reaches further along its diagonal.
    EXPECT_EQ(Call(self, "physics_test_overlap", {109, 100, 0, 2}), 0);
    EXPECT_EQ(Call(self, "physics_test_overlap", {109, 100, 45, 2}), 1);
    EXPECT_EQ(Call(self, "physics_test_overlap", {0, 0, 0, -1}), 1);  // self against itself
    EXPECT_EQ(Call(self, "physics_test_overlap", {104, 100, 0, -3}), 1);
    EXPECT_EQ(Call(self, "physics_test_overlap", {0, 0, 0, 199999}), 0);
    EXPECT_NE(LastError().find("physics_test_overlap:   is not valid."), std::string::npos);
    EXPECT_EQ(Call(Put(1, 0, 0), "physics_test_overlap", {0, 0, 0, -3}), 0);
    EXPECT_NE(LastError().find(kNoObject), std::string::npos);
}

TEST_F(Objects, BodiesGoWithTheirInstanceAndWithTheirWorld) {
    Collides(1, 1);
    CInstance* a = PutBox(1, 100, 100, 4, 4, 1);
    CInstance* b = PutBox(1, 100, 92, 4, 4, 1);
    Library()->Step(1.0f / 60, 10, 10);  // a contact record names both
    ASSERT_EQ(World()->Contacts().Count(), 1);
    a->marked = 1;
    room->DeleteInstance(a);
    EXPECT_EQ(Library()->GetBodyCount(), 1);
    World()->FireCollisionEvents();
    EXPECT_TRUE(Seen().empty());
    // A world going away frees the physics objects of its bodies, wherever their instances are.
    CInstance* kept = PutBox(1, 0, 0, 4, 4, 1);
    delete room->m_physicsWorld;
    room->m_physicsWorld = nullptr;
    EXPECT_EQ(b->physicsObject, nullptr);
    EXPECT_EQ(kept->physicsObject, nullptr);
}

TEST_F(Objects, ATemplateWorldCopiesItsSettingsButNoBodies) {
    PutBox(1, 0, 0, 4, 4, 1);
    World()->SetGravity(2, 3);
    World()->iterations = 6;
    World()->paused = true;
    World()->categories[0].object = 5;
    CPhysicsWorld copy(*World());
    EXPECT_EQ(copy.scale, 0.1f);
    EXPECT_EQ(copy.updateSpeed, 60);
    EXPECT_EQ(copy.iterations, 6);
    EXPECT_FALSE(copy.paused);
    EXPECT_EQ(copy.categories[0].object, -1);
    EXPECT_EQ(copy.World()->GetGravity(), b2Vec2(2, 3));
    EXPECT_EQ(copy.World()->GetBodyCount(), 0);
}

}  // namespace
}  // namespace phytest
