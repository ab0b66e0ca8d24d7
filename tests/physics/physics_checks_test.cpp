// Every input a script can hand the physics library that would trip one of
// its assertions (which end the process) is refused first: each row is
// reported as the assertion handler reports ("%ls %s", non-fatal), creates
// or changes nothing, and the process runs on (the world steps after all).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "physics/physics_fixture.h"
#include "runner/collision/collision.h"
#include "runner/physics/physics_checks.h"
#include "runner/physics/physics_joints.h"

namespace phytest {
namespace {

using Checks = Physics;

// Builtin arguments reach the glue as finite singles, so the rows bring NaN and infinity in by
// other routes: instance fields, built-in variables and the world's own SetGravity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Arguments reach the glue as finite singles; this one times a scale of 10 does not.
constexpr double kHuge = 3e38;

// A world scale of 10 metres a pixel while it lives.
struct Scaled {
    // The old scale is saved before 10 is written, so the destructor can put it back. At this
    // scale kHuge still fits a single as pixels, but as metres it is 3e39, above the largest
    // single of about 3.4e38, and becomes infinite. The scale must be back before the world steps,
    // which is why rows keep this object in a scope that ends first.
    explicit Scaled(Physics& p) : world(p.World()), scale(world->scale) { world->scale = 10; }
    ~Scaled() { world->scale = scale; }
    // Declared before scale because members are initialised in declaration order and scale is read
    // through this pointer.
    CPhysicsWorld* world;
    float scale;
};

// A fixture of polygon points (pixels), of the density.
int PolygonOf(Physics& p, std::vector<std::pair<double, double>> points, double density) {
    // Builtins answer reals, so the id is narrowed to int here and widened again for each later
    // call. What comes back is a fixture definition bound to no instance. A density of 0 gives
    // static ground, a positive one a dynamic body.
    const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
    p.Call(nullptr, "physics_fixture_set_polygon_shape", {double(f)});
    for (const auto& [x, y] : points) p.Call(nullptr, "physics_fixture_add_point", {double(f), x, y});
    p.Call(nullptr, "physics_fixture_set_density", {double(f), density});
    return f;
}

// The shape is chosen before points are added, as for a polygon, and no density is set. Nothing
// here counts the points, so a row can hand over one point or an unclosable loop and leave the
// refusal to the bind.
int ChainOf(Physics& p, std::vector<std::pair<double, double>> points, bool loop) {
    const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
    p.Call(nullptr, "physics_fixture_set_chain_shape", {double(f), loop ? 1.0 : 0.0});
    for (const auto& [x, y] : points) p.Call(nullptr, "physics_fixture_add_point", {double(f), x, y});
    return f;
}

// A triangle of 1 px far from the origin.
int FarSpeck(Physics& p, double density) {
    // At 0.1 m a pixel the triangle has legs of 0.1 m and sits about 7071 m from the origin. With
    // density 1 its mass is 0.005, so its inertia about the origin is near 250000, where
    // neighbouring singles lie 0.016 apart. Its inertia about its own centre is only about
    // 0.000006, so taking mass times centre squared away leaves nothing reliable above 0.
    return PolygonOf(p, {{5e4, 5e4}, {5e4 + 1, 5e4}, {5e4, 5e4 + 1}}, density);
}

// One refused input. The instance handed to act is freshly placed at (100, 100) and has no body
// yet; a row that needs one makes it first. The reported text is looked up as a substring of the
// last error, so a distinctive part of the assertion is enough.
struct Row {
    const char* name;
    const char* reported;                          // the assertion text the report carries
    std::function<bool(Physics&, CInstance*)> act;  // true when nothing was created or changed
};

// A new instance of object 1 at (100, 100) gets nothing from the fixture.
bool BindsNothing(Physics& p, int fixture, CInstance* i) {
    // The answer of -1 alone would not show a body that was made and then abandoned, so the
    // instance's body and the library's body count are checked too. The instance must have no body
    // beforehand, otherwise the second test fails whatever the bind did.
    const int before = p.Library()->GetBodyCount();
    const double bound = p.Call(i, "physics_fixture_bind", {double(fixture), -1});
    return bound == -1 && Physics::Body(i) == nullptr && p.Library()->GetBodyCount() == before;
}

// An instance pair to join: a dynamic box for the row's instance, a static
// box beside it and a second dynamic box below.
struct Joinable {
    // In the initialisers p is the constructor's parameter, not the member of the same name, which
    // is declared last and not yet bound when b and c are made. The row's instance gets its box in
    // the constructor body, after the other two.
    Joinable(Physics& p, CInstance* i) : a(i), b(p.PutBox(2, 200, 100, 4, 4, 0)), c(p.PutBox(3, 100, 200, 4, 4, 1)), p(p) {
        p.Box(a, 4, 4, 1);
    }
    double A() const { return a->id; }
    double B() const { return b->id; }
    double C() const { return c->id; }
    // The creator answers -1 and makes no joint.
    bool Refuses(const std::function<double()>& create) const {
        // The count is taken when Refuses is called, so joints a row made earlier, such as the two
        // a gear needs, are part of the baseline and do not count against it.
        const int before = p.Library()->GetJointCount();
        return create() == -1 && p.Library()->GetJointCount() == before;
    }
    CInstance* a;
    CInstance* b;
    CInstance* c;
    Physics& p;
};

// A revolute joint of two instances' bodies at the second one's place; its id.
double Revolute(Physics& p, CInstance* one, CInstance* two) {
    // The order of the instances matters to the gear rows: the gear's checks look at the second
    // body of each joint, so swapping one and two decides whether a static body is accepted there.
    // The zeros leave the limits unset and disabled.
    return p.Call(one, "physics_joint_revolute_create", {double(one->id), double(two->id), two->x, two->y, 0, 0, 0, 0, 0, 0, 0});
}

const std::vector<Row>& Rows() {
    // Built on the first call and shared afterwards. The lambdas capture nothing from outside and
    // get the fixture and instance as arguments, so the table holds no state of any one test.
    static const std::vector<Row> rows = {
        {"negative linear damping", "bd->linearDamping >= 0.0f",
         [](Physics& p, CInstance* i) {
             // The damping is stored on the fixture definition and is refused when the bind would
             // carry it into a body definition, hence the bd-> text in the report.
             const int f = p.BoxFixture(4, 4, 1);
             p.Call(nullptr, "physics_fixture_set_linear_damping", {double(f), -1});
             return BindsNothing(p, f, i);
         }},
        {"negative angular damping", "bd->angularDamping >= 0.0f",
         [](Physics& p, CInstance* i) {
             const int f = p.BoxFixture(4, 4, 1);
             p.Call(nullptr, "physics_fixture_set_angular_damping", {double(f), -0.5});
             return BindsNothing(p, f, i);
         }},
        {"an instance at an infinite place", "bd->position.IsValid()",
         [](Physics& p, CInstance* i) {
             // Written straight to the field, since an argument could not carry an infinity. The
             // fixture itself is valid, so the instance's place is the only ground for refusal.
             i->x = float(kInf);
             return BindsNothing(p, p.BoxFixture(4, 4, 1), i);
         }},
        {"an instance at a NaN angle", "b2IsValid(bd->angle)",
         [](Physics& p, CInstance* i) {
             i->image_angle = float(kNaN);
             return BindsNothing(p, p.BoxFixture(4, 4, 1), i);
         }},
        {"an open chain of one point", "count >= 2",
         [](Physics& p, CInstance* i) { return BindsNothing(p, ChainOf(p, {{0, 0}}, false), i); }},
        {"a loop of two points", "count >= 3",
         [](Physics& p, CInstance* i) { return BindsNothing(p, ChainOf(p, {{0, 0}, {50, 0}}, true), i); }},
        {"chain points closer than 0.005 m", "b2DistanceSquared(vertices[i-1], vertices[i])",
         [](Physics& p, CInstance* i) { return BindsNothing(p, ChainOf(p, {{0, 0}, {50, 0}, {50, 0.04}}, false), i); }},
        {"a loop closing on its first point", "b2DistanceSquared(vertices[i-1], vertices[i])",
         [](Physics& p, CInstance* i) {
             // The last point lies 0.01 px, or 0.001 m, from the first. Neighbouring points in the
             // list are far enough apart; only the closing edge of the loop is too short, so this
             // row fails if that edge goes unchecked.
             return BindsNothing(p, ChainOf(p, {{0, 0}, {50, 0}, {50, 50}, {0, 0.01}}, true), i);
         }},
        {"a chain point beyond the range of metres", "b2IsValid(vertices[i])",
         [](Physics& p, CInstance* i) {
             // Lives until the return, so both adding the points and binding happen at the larger
             // scale.
             const Scaled large(p);
             return BindsNothing(p, ChainOf(p, {{0, 0}, {kHuge, 0}}, false), i);
         }},
        {"collinear polygon points", "collinear or coincident",
         [](Physics& p, CInstance* i) { return BindsNothing(p, PolygonOf(p, {{0, 0}, {10, 0}, {20, 0}}, 1), i); }},
        {"duplicate polygon points", "collinear or coincident",
         [](Physics& p, CInstance* i) { return BindsNothing(p, PolygonOf(p, {{0, 0}, {0, 0}, {10, 10}}, 0), i); }},
        {"a polygon of almost no area", "area > b2_epsilon",
         [](Physics& p, CInstance* i) {
             // Every point at least the welding distance from the others.
             return BindsNothing(p, PolygonOf(p, {{0, 0}, {0.05, 0}, {0.025, 0.0004}}, 1), i);
         }},
        {"a small polygon far from the body's origin", "m_I > 0.0f",
         [](Physics& p, CInstance* i) {
             return BindsNothing(p, FarSpeck(p, 1), i);
         }},
        {"a box without extent", "hx > 0.0f && hy > 0.0f",
         [](Physics& p, CInstance* i) { return BindsNothing(p, p.BoxFixture(0, 4, 1), i); }},
        {"a circle beyond the range of metres", "b2IsValid(m_radius)",
         [](Physics& p, CInstance* i) {
             const Scaled large(p);
             const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
             p.Call(nullptr, "physics_fixture_set_circle_shape", {double(f), kHuge});
             return BindsNothing(p, f, i);
         }},
        {"a circle of negative radius", "m_radius >= 0.0f",
         [](Physics& p, CInstance* i) {
             const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
             p.Call(nullptr, "physics_fixture_set_circle_shape", {double(f), -3});
             return BindsNothing(p, f, i);
         }},
        {"an edge shorter than 0.005 m", "b2DistanceSquared(v1, v2)",
         [](Physics& p, CInstance* i) {
             const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
             // 0.01 px is 0.001 m at the usual scale, under the 0.005 m limit.
             p.Call(nullptr, "physics_fixture_set_edge_shape", {double(f), 0, 0, 0.01, 0});
             return BindsNothing(p, f, i);
         }},
        {"a second fixture that leaves no inertia about the centre", "m_I > 0.0f",
         [](Physics& p, CInstance* i) {
             i->x = i->y = 0;
             // The first triangle has a mass of 0.000005 and binds. The speck, at density 1e6,
             // weighs 5000 and brings the inertia about the origin to some 2.5e11, where
             // neighbouring singles are 16384 apart. The true inertia about the common centre is
             // only about 256, so it is lost in rounding. The refused bind must leave the first
             // fixture alone in the body's list.
             p.Call(i, "physics_fixture_bind", {double(PolygonOf(p, {{0, 0}, {1, 0}, {0, 1}}, 0.001)), -1});
             const double bound = p.Call(i, "physics_fixture_bind", {double(FarSpeck(p, 1e6)), -1});
             return bound == -1 && Physics::Body(i)->body->GetFixtureList()->GetNext() == nullptr;
         }},
        {"removing the fixture that held the inertia", "m_I > 0.0f",
         [](Physics& p, CInstance* i) {
             i->x = i->y = 0;
             p.Box(i, 20, 20, 1);
             // The speck binds here because the box of mass 16 at the origin gives the pair ample
             // inertia about their common centre. Taking the box away would leave the speck alone,
             // the case refused in the earlier row, so removal must answer 0 and fixture 0 must
             // stay. An unexpected result from this bind fails the row at once, as the removal
             // would then prove nothing.
             if (p.Call(i, "physics_fixture_bind", {double(FarSpeck(p, 1)), -1}) != 1) return false;
             const double removed = p.Call(i, "physics_remove_fixture", {-1, 0});
             return removed == 0 && Physics::Body(i)->Fixture(0) != nullptr;
         }},
        {"mass properties with inertia below mass times centre squared", "m_I > 0.0f",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             // The box is 0.8 m square with density 1, so its mass is 0.64. The call below asks
             // for 2, so an accepted call would show as a changed mass.
             const float mass = Physics::Body(i)->body->GetMass();
             p.Call(i, "physics_mass_properties", {2, 10, 0, 1.5});  // centre 1 m: 1.5 <= 2 × 1
             return Physics::Body(i)->body->GetMass() == mass;
         }},
        {"mass properties of a centre beyond the range of metres", "massData->center.IsValid()",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             const float mass = Physics::Body(i)->body->GetMass();
             // Made after the box, so that the box is built at the usual scale and only the centre
             // of mass overflows.
             const Scaled large(p);
             p.Call(i, "physics_mass_properties", {2, kHuge, 0, 1});
             return Physics::Body(i)->body->GetMass() == mass;
         }},
        {"a negative density on a bound fixture", "density >= 0.0f",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             p.Call(i, "physics_set_density", {0, -2});
             return Physics::Body(i)->GetDensity(0) == 1.0f;
         }},
        {"fixed rotation released on a body without inertia", "m_I > 0.0f",
         [](Physics& p, CInstance* i) {
             i->x = i->y = 0;
             p.Call(i, "physics_fixture_bind", {double(PolygonOf(p, {{0, 0}, {1, 0}, {0, 1}}, 0.001)), -1});
             // With rotation fixed the body needs no inertia, so the heavy speck that was refused
             // in the row above now binds. Releasing the rotation brings the requirement back, and
             // the release has to be refused with the flag still set.
             SetVariable(i, "phy_fixed_rotation", 1);
             if (p.Call(i, "physics_fixture_bind", {double(FarSpeck(p, 1e6)), -1}) != 1) return false;
             SetVariable(i, "phy_fixed_rotation", 0);
             return Physics::Body(i)->body->IsFixedRotation();
         }},
        {"a NaN position", "position.IsValid()",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             SetVariable(i, "phy_position_x", kNaN);
             // 100 px at 0.1 m a pixel: the body is still where it was made.
             return Physics::Body(i)->body->GetPosition().x == 10.0f;
         }},
        {"an infinite rotation", "b2IsValid(angle)",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             SetVariable(i, "phy_rotation", kInf);
             return Physics::Body(i)->body->GetAngle() == 0.0f;
         }},
        {"a NaN velocity", "v.IsValid()",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             SetVariable(i, "phy_linear_velocity_x", kNaN);
             return Physics::Body(i)->body->GetLinearVelocity().x == 0.0f;
         }},
        {"a negative damping written to the body", "bd->linearDamping >= 0.0f",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             SetVariable(i, "phy_linear_damping", -3);
             return Physics::Body(i)->body->GetLinearDamping() == 0.0f;
         }},
        {"a force at a point beyond the range of metres", "v.IsValid()",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             {
                 // The inner scope restores the scale before the step below. A force at an
                 // infinite point would turn the torque non-finite and spoil the body's motion, so
                 // the position is checked after a step rather than right after the call.
                 const Scaled large(p);
                 p.Call(i, "physics_apply_force", {kHuge, 0, 0, 1});
             }
             p.Step(60);
             return std::isfinite(Physics::Body(i)->body->GetPosition().x);
         }},
        {"a non-finite gravity", "gravity.IsValid()",
         [](Physics& p, CInstance*) {
             p.World()->SetGravity(float(kNaN), 1);
             // Only x is NaN, but the vector is refused as a whole: y keeps the world's 10 instead
             // of taking the 1 passed with it.
             return p.Library()->GetGravity().y == 10.0f;
         }},
        {"an overlap test at a place beyond the range of metres", "position.IsValid()",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             const Scaled large(p);
             return p.Call(i, "physics_test_overlap", {kHuge, 0, 0, -1}) == 0;
         }},
        // The joints: a's body is dynamic, the second instance's static.
        {"a joint of one body with itself", "def->bodyA != def->bodyB",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             return j.Refuses([&] { return p.Call(i, "physics_joint_distance_create", {j.A(), j.A(), 100, 100, 110, 100, 0}); });
         }},
        {"a revolute joint's lower limit above its upper", "lower <= upper",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             // The lower limit of 30 is above the upper of -30, and the 1 after them switches the
             // limits on.
             return j.Refuses([&] { return p.Call(i, "physics_joint_revolute_create", {j.A(), j.B(), 100, 100, 30, -30, 1, 0, 0, 0, 0}); });
         }},
        {"a prismatic joint's lower translation above its upper", "lower <= upper",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             return j.Refuses([&] { return p.Call(i, "physics_joint_prismatic_create", {j.A(), j.B(), 100, 100, 1, 0, 20, -10, 1, 0, 0, 0, 0}); });
         }},
        {"a revolute joint's lower limit set above its upper", "lower <= upper",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             // The joint starts with valid limits of -30 and 45. Writing 90 as the lower one would
             // pass the upper, so it is refused and the lower limit stays negative.
             const int r = int(p.Call(i, "physics_joint_revolute_create", {j.A(), j.B(), 100, 100, -30, 45, 1, 0, 0, 0, 0}));
             p.Call(nullptr, "physics_joint_set_value", {double(r), 19, 90});
             return static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(r)->joint)->GetLowerLimit() < 0.0f;
         }},
        {"a pulley ratio near 0", "ratio > b2_epsilon",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             // The library's b2_epsilon is the single-precision epsilon, about 1.2e-7, so 1e-9 is
             // positive yet still too small.
             return j.Refuses([&] { return p.Call(i, "physics_joint_pulley_create", {j.A(), j.B(), 100, 0, 200, 0, 0, 0, 0, 0, 1e-9, 0}); });
         }},
        {"a negative friction force", "force >= 0.0f",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             return j.Refuses([&] { return p.Call(i, "physics_joint_friction_create", {j.A(), j.B(), 100, 100, -1, 1, 0}); });
         }},
        {"a negative friction torque", "torque >= 0.0f",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             return j.Refuses([&] { return p.Call(i, "physics_joint_friction_create", {j.A(), j.B(), 100, 100, 1, -1, 0}); });
         }},
        {"a friction joint's force set negative", "force >= 0.0f",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             const int f = int(p.Call(i, "physics_joint_friction_create", {j.A(), j.B(), 100, 100, 2, 3, 0}));
             p.Call(nullptr, "physics_joint_set_value", {double(f), 23, -5});
             return static_cast<b2FrictionJoint*>(PhysicsJoint_Find(f)->joint)->GetMaxForce() == 2.0f;
         }},
        {"a gear ratio beyond the range of singles", "b2IsValid(ratio)",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             // Both joints have the static body first and a dynamic one second, which a gear
             // accepts, so the ratio is the only thing left to refuse. 1e39 is a finite double but
             // exceeds the largest single.
             const double first = Revolute(p, j.b, j.a), second = Revolute(p, j.b, j.c);
             return j.Refuses([&] { return p.Call(i, "physics_joint_gear_create", {j.A(), j.C(), first, second, 1e39}); });
         }},
        // A revolute joint made as (wheel, ground), the natural order.
        {"a gear whose first joint's second body is static", "m_bodyA->m_type == b2_dynamicBody",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             // The first joint has the static body second, which is what gets refused; the second
             // joint is in the accepted order and the ratio is an ordinary 1.
             const double first = Revolute(p, j.a, j.b), second = Revolute(p, j.b, j.c);
             return j.Refuses([&] { return p.Call(i, "physics_joint_gear_create", {j.A(), j.C(), first, second, 1}); });
         }},
        {"a gear whose second joint's second body is kinematic", "m_bodyB->m_type == b2_dynamicBody",
         [](Physics& p, CInstance* i) {
             const Joinable j(p, i);
             SetVariable(j.b, "phy_linear_velocity_x", 1);  // moving, the static body turns kinematic
             // The order is mirrored from the row above: the first joint is acceptable and the
             // second has the kinematic body second. A kinematic body moves but has no mass, so it
             // fails the dynamic test just as a static one does.
             const double first = Revolute(p, j.b, j.a), second = Revolute(p, j.c, j.b);
             return j.Refuses([&] { return p.Call(i, "physics_joint_gear_create", {j.A(), j.C(), first, second, 1}); });
         }},
        // Shapes reaching beyond a thousand kilometres of their body.
        {"a polygon point at 1e30 px", "0 < count && count < 3",
         [](Physics& p, CInstance* i) {
             // 1e30 px is 1e29 m, still a finite single, so the checks for valid numbers let it
             // through and the limit on reach has to catch it. The reported text is the assertion
             // such a shape would trip later, while stepping.
             return BindsNothing(p, PolygonOf(p, {{-1e30, 0}, {1e30, 0}, {0, 1e30}}, 0), i);
         }},
        {"a box of half extents 1e30 px", "0 < count && count < 3",
         [](Physics& p, CInstance* i) { return BindsNothing(p, p.BoxFixture(1e30f, 4, 1), i); }},
        {"a circle of radius 1e30 px", "0 < count && count < 3",
         [](Physics& p, CInstance* i) {
             const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
             p.Call(nullptr, "physics_fixture_set_circle_shape", {double(f), 1e30});
             return BindsNothing(p, f, i);
         }},
        {"an edge to -3e38 px", "0 < count && count < 3",
         [](Physics& p, CInstance* i) {
             const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
             p.Call(nullptr, "physics_fixture_set_edge_shape", {double(f), 0, 0, -3e38, 0});
             return BindsNothing(p, f, i);
         }},
        {"a chain point at 3e38 px", "0 < count && count < 3",
         [](Physics& p, CInstance* i) { return BindsNothing(p, ChainOf(p, {{0, 0}, {50, 0}, {50, 3e38}}, false), i); }},
        // Friction, on every route it takes.
        {"a negative friction on a fixture definition", "friction >= 0.0f",
         [](Physics& p, CInstance*) {
             const int f = p.BoxFixture(4, 4, 1);
             p.Call(nullptr, "physics_fixture_set_friction", {double(f), -1});
             // 0.2 is the friction a definition starts with, so finding it unchanged shows that
             // the write was dropped.
             return PhysicsFixture_Find(f)->friction == 0.2f;
         }},
        {"a bound fixture's friction above the ceiling", "friction <= 1e18f",
         [](Physics& p, CInstance* i) {
             p.Box(i, 4, 4, 1);
             // Here the value goes to a fixture already on a body, a different route from the
             // definition above, and breaks the upper bound instead of the lower.
             p.Call(i, "physics_set_friction", {0, 1e20});
             return Physics::Body(i)->GetFriction(0) == 0.2f;
         }},
        {"an object's stored friction below 0", "friction >= 0.0f",
         [](Physics& p, CInstance* i) {
             // Object 1 is the object of the row's instance. Its friction is set in the object
             // itself and travels through the body services, so no builtin sees it. Unlike most
             // rows this one expects a body: only the friction is refused.
             CObject* o = p.Object(1);
             o->m_friction = -1e20f;
             const PhysicsBodyServices& s = PhysicsBody_Services();
             const int f = s.fixtureCreate();
             s.setCircleShape(f, 1);
             s.setProperties(f, o);
             s.createBody(p.World(), f, i, 0, 0);
             // The definition can go once the body exists; the friction is read from the body's
             // own fixture below. The object's value is then put back to 0.
             s.fixtureDelete(f);
             o->m_friction = 0;
             // The body is made, with the fixture's own friction.
             return Physics::Body(i) && Physics::Body(i)->GetFriction(0) == 0.2f;
         }},
    };
    return rows;
}

// Each row runs in a child process and steps the world afterwards, so an
// input that still reaches one of the library's assertions fails its row
// only; the child says what went wrong.
TEST_F(Checks, EveryRefusedInputIsReportedAndCreatesNothing) {
    // A child's changes to the world, the objects and the last error do not come back to the
    // parent, so rows cannot influence one another. For the same reason the verdict travels as an
    // exit code: a failed expectation inside the child would not be counted here.
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                ErrorReport_SetLastError("");
                CInstance* i = Put(1, 100, 100);
                const bool nothing = row.act(*this, i);
                const std::string error = LastError();
                const bool reported = error.find(row.reported) != std::string::npos;
                const bool fatal = error.find("FATAL") != std::string::npos;
                // The process runs on: the world steps with every body left.
                for (int frame = 0; frame < 10; ++frame) Step(60);
                if (!nothing || !reported || fatal) {
                    // The error text was copied before the ten steps, so a report made while
                    // stepping cannot replace it.
                    std::fprintf(stderr, "created or changed: %d, reported: %d, fatal: %d\n%s\n", !nothing, reported, fatal,
                                 error.c_str());
                    // Ends the child at once without running destructors or exit handlers, so the
                    // exit code depends on nothing but the verdict.
                    std::_Exit(1);
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Ground of every kind reaching e pixels from its body, each in a world of
// its own with a box falling on it for two seconds; what went other than
// expected (made only within the reach, reported otherwise).
std::string GroundOfEveryKindReaching(Physics& p, double e) {
    // Computed in singles and with <=, so a shape exactly at the limit is judged with the same
    // rounding as in the builtins. The scale is read before the loop replaces the world, which
    // works because the new worlds are made with the same 0.1 m a pixel.
    const bool inside = float(e) * p.World()->scale <= kPhysicsShapeReach;  // in metres as the builtins make them
    // Kept as functions so that each definition is created only at its own turn, after the world
    // has been replaced and the last error cleared.
    const std::vector<std::function<int()>> kinds = {
        [&] { return PolygonOf(p, {{-e, 0}, {e, 0}, {0, e}}, 0); },
        [&] { return p.BoxFixture(float(e), 4, 0); },
        [&] {
            const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
            p.Call(nullptr, "physics_fixture_set_circle_shape", {double(f), e});
            return f;
        },
        [&] {
            const int f = int(p.Call(nullptr, "physics_fixture_create", {}));
            p.Call(nullptr, "physics_fixture_set_edge_shape", {double(f), -e, 0, e, 0});
            return f;
        },
        [&] { return ChainOf(p, {{-e, 0}, {0, 0}, {e, 0}}, false); },
    };
    // Mismatches are collected as text because this runs in a child process, where the caller
    // prints them and turns them into an exit code.
    std::string failures;
    for (size_t k = 0; k < kinds.size(); ++k) {
        // The room is taken out of use while its world is deleted and replaced, and made current
        // again once the new world is in place. A fresh world keeps the ground and box of one
        // shape from touching those of the next.
        Room_SetCurrent(nullptr);
        delete p.room->m_physicsWorld;
        p.room->m_physicsWorld = new CPhysicsWorld(0.1f, 60);
        Room_SetCurrent(p.room);
        ErrorReport_SetLastError("");
        CInstance* ground = p.Put(1, 100, 300);
        const bool made = p.Call(ground, "physics_fixture_bind", {double(kinds[k]()), -1}) >= 0;
        const bool reported = Physics::Message().find("0 < count && count < 3") != std::string::npos;
        // Two ways to go wrong: the shape was made or refused against expectation, or the report
        // does not match. A shape that is made must bring no report and a refused one must bring
        // it, so made and reported have to differ. At 1e30 px, for instance, made is false and
        // reported must be true.
        if (made != inside || reported == made) {
            failures += "shape " + std::to_string(k) + " at " + std::to_string(e) + ": " + Physics::Message() + "\n";
        }
        // Placed 200 px above the ground, as y grows downwards, and pushed towards it. Nothing is
        // measured afterwards: an assertion tripped during the 120 steps ends the process, and
        // that is what the test looks for. Where the ground was refused the box falls alone.
        CInstance* box = p.PutBox(2, 100, 100, 5, 5, 1);
        SetVariable(box, "phy_speed_y", 100);
        for (int frame = 0; frame < 120; ++frame) p.Step(60);
    }
    return failures;
}

// Shapes reaching beyond a thousand kilometres of their body are refused:
// with a body falling on one at 1e30 px the library's time-of-impact code
// would end the process. Just inside that reach, ground of every kind is
// made and a box falls on it as the world steps on. A child process: an
// abort fails this test only.
TEST_F(Checks, ShapesBeyondTheReachAreRefusedAndThoseJustInsideAreSteppedOn) {
    // Without this pair the categories would let the box pass through the ground, and the contact
    // code this test is about would not be reached.
    Collides(2, 1);
    EXPECT_EXIT(
        {
            const std::string failures = GroundOfEveryKindReaching(*this, 1e30) +
                                         GroundOfEveryKindReaching(*this, double(kPhysicsShapeReach / World()->scale));
            std::fputs(failures.c_str(), stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Checks, SafeInputsPassTheSameChecks) {
    // The other side of the refusals: values on or just inside the limits must pass and leave no
    // report. The checks are called directly, so lengths are in metres, not pixels.
    const b2Vec2 triangle[3] = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_TRUE(PhysicsCheck_Polygon(triangle, 3));
    // 0.006 m is just over the 0.005 m that neighbouring points must keep.
    const b2Vec2 chain[2] = {{0, 0}, {0.006f, 0}};
    EXPECT_TRUE(PhysicsCheck_Chain(chain, 2, false));
    EXPECT_TRUE(PhysicsCheck_Box(0.001f, 0.001f));
    EXPECT_TRUE(PhysicsCheck_Circle(0));
    // Equal limits are allowed, as are zero radius, damping and friction: these bounds include
    // their end values.
    EXPECT_TRUE(PhysicsCheck_Limits(0, 0));
    EXPECT_TRUE(PhysicsCheck_Damping(0, false));
    EXPECT_TRUE(PhysicsCheck_Friction(0));
    EXPECT_TRUE(PhysicsCheck_Friction(kPhysicsFrictionCeiling));
    // The library mixes two frictions as the square root of their product, so the product of two
    // ceilings must still fit a single. 1e18 squared is 1e36, which does; 1e20 squared would be
    // 1e40, which does not.
    EXPECT_TRUE(std::isfinite(kPhysicsFrictionCeiling * kPhysicsFrictionCeiling));
    EXPECT_TRUE(PhysicsCheck_Reach(kPhysicsShapeReach));
    EXPECT_EQ(LastError(), "");
    // The handler formats the text and the empty context.
    Physics_AssertHandler(false, L"some text");
    EXPECT_NE(LastError().find("some text "), std::string::npos) << LastError();
    // Cleared so that the empty error checked at the end can only mean that a condition that holds
    // is not reported.
    ErrorReport_SetLastError("");
    Physics_AssertHandler(true, L"not reported");
    EXPECT_EQ(LastError(), "");
}

}  // namespace
}  // namespace phytest
