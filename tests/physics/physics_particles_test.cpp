// Physics particles through their builtins: creation, flags, groups as runs,
// joining and deleting, deleting by region, particle data in buffers, the
// reports, and the solver's behaviour within tolerances.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "physics/physics_fixture.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_table.h"

namespace phytest {
namespace {

class Particles : public Physics {
protected:
    PhysicsParticleSystem& System() { return World()->Particles(); }
    int Create(double flags, double x, double y, double colour = 0, double alpha = 1, double category = 0) {
        return int(Call(nullptr, "physics_particle_create", {flags, x, y, 0, 0, colour, alpha, category}));
    }
    // A begin with everything 0 but the flags, group flags, position and strength.
    void Begin(double flags, double groupFlags, double x, double y, double category = 0) {
        Call(nullptr, "physics_particle_group_begin", {flags, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, category});
    }
    int Box(double hw, double hh) {
        Call(nullptr, "physics_particle_group_box", {hw, hh, 0});
        return int(Call(nullptr, "physics_particle_group_end", {}));
    }
    double Count() { return Call(nullptr, "physics_particle_count", {}); }
    double GroupCount(int id) { return Call(nullptr, "physics_particle_group_count", {double(id)}); }
    void Steps(int n) {
        for (int k = 0; k < n; ++k) Step(60);
    }
    // A static floor whose top lies at y = top pixels, from x0 to x1.
    void Floor(float x0, float x1, float top) {
        CInstance* f = Put(9, (x0 + x1) / 2, top + 50);
        Physics::Box(f, (x1 - x0) / 2, 50, 0);
    }
};

TEST_F(Particles, CreationTakesColourAlphaAndCategory) {
    const int i = Create(kParticleWall, 100, 200, 0x336699, 0.5, 7);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Create(0, 0, 0), 1);
    EXPECT_EQ(Count(), 2);
    const PhysicsParticleColour c = System().Colours()[0];
    EXPECT_EQ(c.r, 0x99);
    EXPECT_EQ(c.g, 0x66);
    EXPECT_EQ(c.b, 0x33);
    EXPECT_EQ(c.a, 127);  // 0.5 × 255 truncated
    EXPECT_FLOAT_EQ(System().Positions()[0].x, 10.0f);
    EXPECT_FLOAT_EQ(System().Positions()[0].y, 20.0f);
    EXPECT_EQ(System().UserData()[0], 7);
    EXPECT_EQ(System().Flags()[0], kParticleWall);
    // At the maximum count, create answers -1.
    Call(nullptr, "physics_particle_set_max_count", {2});
    EXPECT_EQ(Call(nullptr, "physics_particle_get_max_count", {}), 2);
    EXPECT_EQ(Create(0, 0, 0), -1);
    Call(nullptr, "physics_particle_set_max_count", {1});  // below the count: refused
    EXPECT_NE(Message().find("m_count <= count"), std::string::npos);
    EXPECT_EQ(Call(nullptr, "physics_particle_get_max_count", {}), 2);
}

TEST_F(Particles, FlagsBySingleParticleAndByCategory) {
    Create(0, 0, 0, 0, 1, 3);
    Create(0, 10, 0, 0, 1, 4);
    Create(0, 20, 0, 0, 1, 3);
    Call(nullptr, "physics_particle_set_flags", {1, kParticleViscous});
    Call(nullptr, "physics_particle_set_flags", {3, kParticleWall});  // past the count: nothing
    EXPECT_EQ(System().Flags()[1], kParticleViscous);
    Call(nullptr, "physics_particle_set_category_flags", {3, kParticlePowder});
    EXPECT_EQ(System().Flags()[0], kParticlePowder);
    EXPECT_EQ(System().Flags()[1], kParticleViscous);
    EXPECT_EQ(System().Flags()[2], kParticlePowder);
    Call(nullptr, "physics_particle_set_category_flags", {0, kParticleTensile});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(System().Flags()[i], kParticleTensile);
}

// Flags set after creation reach the passes they gate.
TEST_F(Particles, FlagsSetLaterTakeEffectAtTheNextStep) {
    Library()->SetGravity(b2Vec2(0, 0));
    for (int k = 0; k < 5; ++k) Create(0, 100 + 50 * k, 100);
    for (int k = 0; k < 5; ++k) Call(nullptr, "physics_particle_set_flags", {double(k), kParticleZombie});
    Step(60);
    EXPECT_EQ(Count(), 0);
    for (int k = 0; k < 5; ++k) Create(0, 100 + 50 * k, 100, 0, 1, 4);
    Create(0, 400, 300, 0, 1, 5);
    Call(nullptr, "physics_particle_set_category_flags", {4, kParticleZombie});
    Step(60);
    EXPECT_EQ(Count(), 1);
    // Two touching particles, red and blue, mix their colours once both have the flag.
    Create(0, 0, 0, 0x0000FF, 1, 6);
    Create(0, 1, 0, 0xFF0000, 1, 6);
    Call(nullptr, "physics_particle_set_category_flags", {6, kParticleColourMixing});
    Step(60);
    EXPECT_LT(System().Colours()[1].r, 255);
    EXPECT_GT(System().Colours()[1].b, 0);
    EXPECT_GT(System().Colours()[2].r, 0);
}

// Particles heaped on one point are each measured against at most 256
// neighbours, near and beyond the grid's edge cells (where all share one):
// 2,000 of them make at most 256 x 2,000 contacts, where every pair would
// make about two million.
TEST_F(Particles, ParticlesOnOnePointMeetABoundedNumberOfNeighbours) {
    Library()->SetGravity(b2Vec2(0, 0));
    constexpr int kHeap = 2000;
    for (const double at : {100.0, 1e12}) {
        SCOPED_TRACE(at);
        for (int k = 0; k < kHeap; ++k) Create(0, at, at);
        Step(60);
        EXPECT_GT(System().ContactCount(), 0);
        EXPECT_LE(System().ContactCount(), 512000);
        for (int k = 0; k < kHeap; ++k) Call(nullptr, "physics_particle_delete", {double(k)});
        Step(60);
        ASSERT_EQ(Count(), 0);
    }
}

TEST_F(Particles, GroupsAreRunsAndTheTableGrows) {
    Call(nullptr, "physics_particle_set_radius", {5});  // 0.5 m: a lattice step of 0.75 m
    EXPECT_NEAR(Call(nullptr, "physics_particle_get_radius", {}), 5, 1e-5);
    Begin(0, 0, 100, 100);
    const int first = Box(15, 15);  // 3 m square
    EXPECT_EQ(first, 0);
    const double n = GroupCount(first);
    EXPECT_GT(n, 10);
    // Two in a row from one begin: the same definition and shape.
    const int second = int(Call(nullptr, "physics_particle_group_end", {}));
    EXPECT_EQ(second, 1);
    EXPECT_EQ(GroupCount(second), n);
    EXPECT_EQ(World()->groups.size(), 3u);  // 0 -> 1 -> (1 × 3 + 3) / 2 = 3
    Call(nullptr, "physics_particle_group_end", {});
    Call(nullptr, "physics_particle_group_end", {});
    EXPECT_EQ(World()->groups.size(), 6u);  // (3 × 3 + 3) / 2
    // A half extent of 0 counts as 1 (pixel × scale: here 0.1 m, one lattice point high).
    Call(nullptr, "physics_particle_group_box", {15, 0, 0});
    EXPECT_FLOAT_EQ(World()->pendingBox.m_vertices[2].y, 1.0f);
    // The group's run and its statistics.
    const PhysicsParticleGroup* g = World()->groups[1];
    EXPECT_EQ(g->First(), int(n));
    EXPECT_EQ(g->Last(), int(2 * n));
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_centre_x", {1}), 100, 5);
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_x", {1}), 100, 1e-4);
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_mass", {1}), n * System().ParticleMass(), 1e-3);
    EXPECT_EQ(Call(nullptr, "physics_particle_group_get_mass", {99}), 0);
    EXPECT_EQ(GroupCount(-1), 0);
    Call(nullptr, "physics_particle_set_group_flags", {1, kParticleGroupRigid});
    EXPECT_EQ(Call(nullptr, "physics_particle_get_group_flags", {1}), kParticleGroupRigid);
}

TEST_F(Particles, JoiningAndDeletingMoveTheRuns) {
    Call(nullptr, "physics_particle_set_radius", {5});
    Begin(0, 0, 100, 100);
    const int a = Box(10, 10);
    Create(0, 500, 500);  // a single particle between the groups
    Begin(0, 0, 300, 100);
    const int b = Box(10, 10);
    const double na = GroupCount(a), nb = GroupCount(b);
    Call(nullptr, "physics_particle_group_join", {double(a), double(b)});
    EXPECT_EQ(World()->groups[size_t(b)], nullptr);
    EXPECT_EQ(GroupCount(a), na + nb);
    const PhysicsParticleGroup* g = World()->groups[size_t(a)];
    EXPECT_EQ(g->First(), 0);
    EXPECT_EQ(g->Last(), int(na + nb));
    EXPECT_EQ(System().GroupOf(int(na + nb)), nullptr);  // the single one moved behind the run
    EXPECT_FLOAT_EQ(System().Positions()[int(na + nb)].x, 50.0f);
    // Deleting the group frees its slot at once; its particles go at the next step.
    Call(nullptr, "physics_particle_group_delete", {double(a)});
    EXPECT_EQ(World()->groups[size_t(a)], nullptr);
    EXPECT_EQ(Count(), na + nb + 1);
    Step(60);
    EXPECT_EQ(Count(), 1);
    // The freed slots are used again, first first.
    Begin(0, 0, 100, 100);
    EXPECT_EQ(Box(10, 10), 0);
}

TEST_F(Particles, DeletingByCircleBoxAndPolygon) {
    for (int x = 0; x < 10; ++x) Create(0, x * 10, 0);  // 0..90 px in a row
    Call(nullptr, "physics_particle_delete_region_circle", {0, 0, 15});  // 0, 10
    Call(nullptr, "physics_particle_delete_region_box", {50, 0, 5, 5});  // 50
    CDS_List* list = new CDS_List();
    const int id = DS_Lists().Add(list);
    for (double v : {75.0, -5.0, 95.0, -5.0, 95.0, 5.0, 75.0, 5.0}) {
        RValue r{};
        RValue_SetReal(&r, v);
        list->Add(&r);
    }
    Call(nullptr, "physics_particle_delete_region_poly", {double(id)});  // 80, 90
    Step(60);
    EXPECT_EQ(Count(), 5);
    EXPECT_FLOAT_EQ(System().Positions()[0].x, 2.0f);
    // Fewer than three points are refused as the library would refuse them.
    CDS_List* two = new CDS_List();
    const int twoId = DS_Lists().Add(two);
    for (double v : {0.0, 0.0, 30.0, 0.0}) {
        RValue r{};
        RValue_SetReal(&r, v);
        two->Add(&r);
    }
    Call(nullptr, "physics_particle_delete_region_poly", {double(twoId)});
    EXPECT_NE(Message().find("count"), std::string::npos);
    Call(nullptr, "physics_particle_delete_region_poly", {999});
    EXPECT_EQ(Message(), "Data structure with index does not exist.");
    Step(60);
    EXPECT_EQ(Count(), 5);
}

// Boxes are the library's box set-up of the extents as given: a mirrored one
// holds nothing, one of no extent or a tiny one its centre; a region placed
// past the largest single holds nothing either. None of it is reported.
TEST_F(Particles, RegionsAndGroupBoxesAreTheShapesTheirArgumentsMake) {
    struct Case {
        const char* what;
        const char* builtin;
        std::vector<double> args;
        float scale;
        double left;  // of the ten particles at 0, 10, ..., 90 px
    } cases[] = {
        {"a mirrored box", "physics_particle_delete_region_box", {50, 0, -5, -5}, 0.1f, 10},
        {"a box mirrored across", "physics_particle_delete_region_box", {50, 0, -5, 5}, 0.1f, 10},
        {"a box of no extent", "physics_particle_delete_region_box", {50, 0, 0, 0}, 0.1f, 9},
        {"a box a thousandth of a pixel wide", "physics_particle_delete_region_box", {50, 0, 0.001, 0.001}, 0.1f, 9},
        {"a box past the largest single", "physics_particle_delete_region_box", {3e38, 0, 5, 5}, 10.0f, 10},
        {"a circle past the largest single", "physics_particle_delete_region_circle", {3e38, 0, 5}, 10.0f, 10},
    };
    for (const Case& c : cases) {
        World()->scale = c.scale;
        for (int x = 0; x < 10; ++x) Create(0, x * 10, 0);
        ErrorReport_SetLastError("");
        CallList(nullptr, c.builtin, c.args);
        Step(60);
        EXPECT_EQ(Count(), c.left) << c.what;
        EXPECT_EQ(Message(), "") << c.what;
        for (int k = 0; k < Count(); ++k) Call(nullptr, "physics_particle_delete", {double(k)});
        Step(60);
    }
    World()->scale = 0.1f;
    // A mirrored group box makes an empty group; it does not keep the shape before it.
    Begin(0, 0, 100, 100);
    Call(nullptr, "physics_particle_group_circle", {30});
    ASSERT_GT(GroupCount(int(Call(nullptr, "physics_particle_group_end", {}))), 0);
    ErrorReport_SetLastError("");
    const int mirrored = Box(-10, 10);
    ASSERT_GE(mirrored, 0) << Message();
    EXPECT_EQ(GroupCount(mirrored), 0);
    const int tiny = Box(0.001, 0.001);
    ASSERT_GE(tiny, 0) << Message();
    EXPECT_EQ(GroupCount(tiny), 1);
    EXPECT_EQ(Message(), "");
}

TEST_F(Particles, PolygonGroupsTakeEightPointsAndRefuseTooFew) {
    Call(nullptr, "physics_particle_set_radius", {5});
    Begin(0, 0, 0, 0);
    Call(nullptr, "physics_particle_group_polygon", {});
    Call(nullptr, "physics_particle_group_add_point", {0, 0});
    Call(nullptr, "physics_particle_group_add_point", {30, 0});
    EXPECT_EQ(Call(nullptr, "physics_particle_group_end", {}), -1);
    EXPECT_NE(Message().find("count"), std::string::npos);
    for (int k = 2; k < 9; ++k) {
        const double angle = k * 2 * b2_pi / 9;
        Call(nullptr, "physics_particle_group_add_point", {30 * std::cos(angle), 30 * std::sin(angle)});
    }
    EXPECT_EQ(World()->pendingPointCount, 8);  // the ninth is ignored
    ErrorReport_SetLastError("");
    EXPECT_GE(Call(nullptr, "physics_particle_group_end", {}), 0) << Message();
    // Points in a line make no polygon: refused the same way.
    Call(nullptr, "physics_particle_group_polygon", {});
    for (double x : {0.0, 10.0, 20.0}) Call(nullptr, "physics_particle_group_add_point", {x, 0});
    ErrorReport_SetLastError("");
    EXPECT_EQ(Call(nullptr, "physics_particle_group_end", {}), -1);
    EXPECT_NE(Message(), "");
    // No shape at all is refused too.
    World()->pendingShape = CPhysicsWorld::kPendingNone;
    EXPECT_EQ(Call(nullptr, "physics_particle_group_end", {}), -1);
}

TEST_F(Particles, DataGoesIntoBuffersInFieldOrderWithThePositionRestored) {
    Create(kParticleWall, 100, 200, 0x112233, 1, 9);
    Create(0, 300, 400, 0x445566, 0, -2);
    const int buffer = Buffer_Create(256, 1, 1);
    IBuffer* b = Buffer_Get(buffer);
    b->m_position = 4;
    Call(nullptr, "physics_particle_get_data", {double(buffer), 1 | 2 | 4 | 8 | 16});
    EXPECT_EQ(b->m_position, 4);
    struct Record {
        uint32_t flags;
        float x, y, vx, vy;
        uint32_t colour;
        int32_t category;
    };
    Record r[2];
    std::memcpy(r, b->m_pData + 4, sizeof r);
    EXPECT_EQ(r[0].flags, kParticleWall);
    EXPECT_FLOAT_EQ(r[0].x, 100);
    EXPECT_FLOAT_EQ(r[0].y, 200);
    EXPECT_EQ(r[0].colour, 0xFF332211u);  // a << 24 | r << 16 | g << 8 | b
    EXPECT_EQ(r[0].category, 9);
    EXPECT_FLOAT_EQ(r[1].x, 300);
    EXPECT_EQ(r[1].colour, 0x00665544u);
    EXPECT_EQ(r[1].category, -2);
    // One particle, only some fields.
    std::memset(b->m_pData, 0, 256);
    Call(nullptr, "physics_particle_get_data_particle", {1, double(buffer), 2 | 16});
    float xy[2];
    int32_t category;
    std::memcpy(xy, b->m_pData + 4, 8);
    std::memcpy(&category, b->m_pData + 12, 4);
    EXPECT_FLOAT_EQ(xy[1], 400);
    EXPECT_EQ(category, -2);
    // Called with two arguments, as registered: no flags, nothing written, said once.
    std::memset(b->m_pData, 0, 256);
    Call(nullptr, "physics_particle_get_data_particle", {1, double(buffer)});
    Call(nullptr, "physics_particle_get_data_particle", {1, double(buffer)});
    EXPECT_EQ(b->m_pData[4], 0);
    const std::string debug = DebugText();
    const size_t said = debug.find("physics_particle_get_data_particle");
    EXPECT_NE(said, std::string::npos);
    EXPECT_EQ(debug.find("physics_particle_get_data_particle", said + 1), std::string::npos);
    // An index outside writes nothing; a missing buffer is reported.
    Call(nullptr, "physics_particle_get_data_particle", {2, double(buffer), 1});
    EXPECT_EQ(b->m_pData[4], 0);
    Call(nullptr, "physics_particle_get_data", {999, 1});
    EXPECT_EQ(Message(), "Illegal Buffer Index");
    Buffer_Delete(buffer);
}

TEST_F(Particles, BuiltinsShorterThanRegisteredReadOnlyWhatTheyGet) {
    Begin(0, 0, 0, 0);
    // Registered with two, called with one: the radius alone.
    CallList(nullptr, "physics_particle_group_circle", {20});
    EXPECT_FLOAT_EQ(World()->pendingCircle.m_radius, 2.0f);
    CallList(nullptr, "physics_particle_group_box", {20, 30});
    EXPECT_FLOAT_EQ(World()->pendingBox.m_vertices[2].x, 2.0f);
    CallList(nullptr, "physics_particle_group_polygon", {});
    CallList(nullptr, "physics_particle_group_add_point", {10, 20});
    EXPECT_EQ(World()->pendingPointCount, 1);
    EXPECT_FLOAT_EQ(World()->pendingPoints[0].y, 2.0f);
}

TEST_F(Particles, MissingWorldReportsCarryTheirPrefixes) {
    Room_SetCurrent(nullptr);
    delete room->m_physicsWorld;
    room->m_physicsWorld = nullptr;
    Room_SetCurrent(room);
    struct Case {
        const char* name;
        const char* prefix;
        double neutral;
    } cases[] = {
        {"physics_particle_create", "physics_particle_create()", -1},
        {"physics_particle_draw", "physics_particles_draw()", -999},
        {"physics_particle_draw_ext", "physics_particles_draw()", -999},
        {"physics_particle_get_data", "physics_particle_data()", -999},
        {"physics_particle_get_max_count", "physics_particle_max_count()", -1},
        {"physics_particle_get_radius", "physics_particle_radius()", -1},
        {"physics_particle_get_density", "physics_particle_density()", -1},
        {"physics_particle_get_damping", "physics_particle_damping()", -1},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale()", -1},
        {"physics_particle_set_density", "physics_particle_set_density()", -999},
        {"physics_particle_group_end", "physics_particle_group_end()", -1},
        {"physics_particle_group_get_mass", "physics_particle_group_get_mass()", -1},
        {"physics_particle_count", "physics_particle_count()", -1},
    };
    for (const Case& c : cases) {
        ErrorReport_SetLastError("");
        EXPECT_EQ(CallList(nullptr, c.name, {0, 0, 0, 0, 0, 0, 0, 0, 0}), c.neutral) << c.name;
        EXPECT_EQ(Message(), std::string(c.prefix) + " The current room does not have a physics world representation");
    }
}

TEST_F(Particles, RadiusMustBePositive) {
    Call(nullptr, "physics_particle_set_radius", {0});
    EXPECT_NE(Message().find("radius > 0"), std::string::npos);
    EXPECT_FLOAT_EQ(System().Radius(), 1.0f);  // the default stays
}

// Far out, singles lie further apart than the lattice stride: such a group
// is refused and reported, where the walk would stall or heap its points on
// one place. A child with a time limit: a walk that stalls fails this test
// only, and the maximum count keeps a stalled walk's particles in memory.
TEST_F(Particles, GroupsTooFarOutForTheirStrideAreRefused) {
    EXPECT_EXIT(
        {
            alarm(60);
            Call(nullptr, "physics_particle_set_max_count", {100000});
            Call(nullptr, "physics_particle_set_radius", {1});  // 0.2 m across: a stride of 0.15 m
            std::string failures;
            auto refused = [&](const char* what, int id, const char* reported) {
                if (id != -1 || Message().find(reported) == std::string::npos) {
                    failures += std::string(what) + ": " + std::to_string(id) + " " + Message() + "\n";
                }
            };
            // A polygon around 5e7 px (5e6 m, where singles lie 0.5 m apart).
            Begin(0, 0, 0, 0);
            Call(nullptr, "physics_particle_group_polygon", {});
            for (const auto& [x, y] : {std::pair{5e7, 5e7}, {5e7 + 30, 5e7}, {5e7 + 30, 5e7 + 30}, {5e7, 5e7 + 30}}) {
                Call(nullptr, "physics_particle_group_add_point", {x, y});
            }
            refused("a far polygon", int(Call(nullptr, "physics_particle_group_end", {})), "too far out for its lattice stride");
            // A small box begun as far out.
            Begin(0, 0, 5e7, -5e7);
            refused("a box begun far out", Box(15, 15), "too far out for its lattice stride");
            // Too many lattice points are reported too.
            Begin(0, 0, 0, 0);
            refused("a box of too many points", Box(1e5, 1e5), "more than 4194304 lattice points");
            // The box begun at the origin and at 1e6 px (1e5 m, singles 1/128 m apart) is made alike.
            Begin(0, 0, 0, 0);
            const double near = GroupCount(Box(15, 15));
            Begin(0, 0, 1e6, 1e6);
            const double out = GroupCount(Box(15, 15));
            if (!(near > 100 && out == near)) failures += "made " + std::to_string(near) + " and " + std::to_string(out) + "\n";
            std::fputs(failures.c_str(), stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- the solver ----

TEST_F(Particles, FallWithTheirGravityScaleAndRestOnAFloor) {
    Library()->SetGravity(b2Vec2(0, 10));
    Call(nullptr, "physics_particle_set_radius", {1});  // 0.1 m
    Create(0, 100, 0);
    Step(60);
    EXPECT_NEAR(System().Velocities()[0].y, 10.0f / 60, 1e-4);
    Call(nullptr, "physics_particle_set_gravity_scale", {0.5});
    Step(60);
    EXPECT_NEAR(System().Velocities()[0].y, 15.0f / 60, 1e-4);
    Call(nullptr, "physics_particle_set_gravity_scale", {1});
    Floor(0, 400, 100);  // top at 10 m
    Steps(180);
    // At rest on the top: a lone particle is stopped where its path meets the surface.
    EXPECT_LE(System().Positions()[0].y, 10.0f);
    EXPECT_GT(System().Positions()[0].y, 10.0f - 0.1f);
    EXPECT_NEAR(System().Velocities()[0].y, 0, 0.2f);
}

TEST_F(Particles, WallsStayAndZombiesGoAtTheNextStep) {
    Library()->SetGravity(b2Vec2(0, 10));
    Create(kParticleWall, 100, 100);
    Create(kParticleZombie, 200, 100);
    EXPECT_EQ(Count(), 2);
    Steps(30);
    EXPECT_EQ(Count(), 1);
    EXPECT_FLOAT_EQ(System().Positions()[0].y, 10.0f);
    Call(nullptr, "physics_particle_delete", {0});
    EXPECT_EQ(Count(), 1);
    Step(60);
    EXPECT_EQ(Count(), 0);
}

TEST_F(Particles, ARigidGroupMovesAsOne) {
    Library()->SetGravity(b2Vec2(0, 0));
    Call(nullptr, "physics_particle_set_radius", {2});
    Call(nullptr, "physics_particle_group_begin", {0, kParticleGroupRigid, 100, 100, 0, 30, 0, 90, 0, 1, 1, 0});
    const int g = Box(10, 10);
    const int n = int(GroupCount(g));
    std::vector<b2Vec2> start(System().Positions(), System().Positions() + n);
    Steps(30);
    // Every distance inside the group is kept while it moves and turns.
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            EXPECT_NEAR(b2Distance(System().Positions()[i], System().Positions()[j]), b2Distance(start[size_t(i)], start[size_t(j)]),
                        0.02f);
        }
    }
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_x", {double(g)}), 115, 1);
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_vel_x", {double(g)}), 30, 0.5);
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_ang_vel", {double(g)}), 90, 5);
    EXPECT_NEAR(Call(nullptr, "physics_particle_group_get_angle", {double(g)}), 45, 3);
}

TEST_F(Particles, WaterSpreadsOnAFloor) {
    Library()->SetGravity(b2Vec2(0, 10));
    Call(nullptr, "physics_particle_set_radius", {1});
    Floor(-1000, 1000, 100);
    Begin(0, 0, 0, 80);
    const int g = Box(5, 20);  // a column 1 m wide, 4 m high
    auto width = [&] {
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < System().Count(); ++i) {
            lo = std::min(lo, System().Positions()[i].x);
            hi = std::max(hi, System().Positions()[i].x);
        }
        return hi - lo;
    };
    const float before = width();
    Steps(240);
    EXPECT_GT(width(), before * 3);
    float top = 1e9f;
    for (int i = 0; i < System().Count(); ++i) {
        EXPECT_LT(System().Positions()[i].y, 10.0f) << i;  // none fell through
        top = std::min(top, System().Positions()[i].y);
    }
    EXPECT_GT(top, 9.0f);  // a low puddle
    EXPECT_EQ(GroupCount(g), System().Count());
}


TEST_F(Particles, ASolidGroupsParticlesKnowTheirDepthFromItsSurface) {
    Library()->SetGravity(b2Vec2(0, 0));
    Call(nullptr, "physics_particle_set_radius", {2});  // 0.4 m across, 0.3 m apart
    Begin(0, 0, 100, 100);
    const int g = Box(30, 30);  // 20 x 20
    ASSERT_EQ(GroupCount(g), 400);
    const float stride = System().Stride();
    b2Vec2 corner(1e9f, 1e9f);
    for (int i = 0; i < 400; ++i) corner = b2Min(corner, System().Positions()[i]);
    // Lattice steps to the nearest edge of the square, in metres.
    auto expected = [&](int i) {
        const b2Vec2 p = System().Positions()[i] - corner;
        const int x = int(std::lround(p.x / stride)), y = int(std::lround(p.y / stride));
        return float(std::min(std::min(x, y), std::min(19 - x, 19 - y))) * stride;
    };
    auto depthsMatch = [&](bool solid) {
        int wrong = 0;
        for (int i = 0; i < System().Count(); ++i) {
            if (std::fabs(System().Depths()[i] - (solid ? expected(i) : 0.0f)) > 1e-3f) ++wrong;
        }
        return wrong;
    };
    Step(60);
    EXPECT_EQ(depthsMatch(false), 0);
    // Made solid, the group is measured at the next step; the centre lies 9 steps in.
    Call(nullptr, "physics_particle_set_group_flags", {double(g), kParticleGroupSolid});
    Step(60);
    EXPECT_EQ(depthsMatch(true), 0);
    float deepest = 0;
    for (int i = 0; i < System().Count(); ++i) deepest = std::max(deepest, System().Depths()[i]);
    EXPECT_NEAR(deepest, 9 * stride, 1e-3f);
    // A loose particle and the particles of another group have no depth.
    Create(0, 0, 0);
    Begin(0, 0, 300, 300);
    Box(9, 9);
    Step(60);
    for (int i = 400; i < System().Count(); ++i) EXPECT_EQ(System().Depths()[i], 0.0f) << i;
    EXPECT_EQ(depthsMatch(true) - (System().Count() - 400), 0);
    // No longer solid: no depth.
    Call(nullptr, "physics_particle_set_group_flags", {double(g), 0});
    Step(60);
    EXPECT_EQ(depthsMatch(false), 0);
    // Cut in two down the middle, a solid group is measured again: each half
    // is 10 columns wide, so none lies deeper than 4 steps.
    Call(nullptr, "physics_particle_set_group_flags", {double(g), kParticleGroupSolid});
    Step(60);
    Call(nullptr, "physics_particle_delete_region_box", {(corner.x + 10 * stride) * 10, 100, 1, 100});
    Step(60);
    const PhysicsParticleGroup* cut = World()->groups[size_t(g)];
    ASSERT_EQ(cut->Count(), 380);
    deepest = 0;
    for (int i = cut->First(); i < cut->Last(); ++i) deepest = std::max(deepest, System().Depths()[i]);
    EXPECT_NEAR(deepest, 4 * stride, 1e-3f);
}

TEST_F(Particles, ASolidGroupKeepsOtherParticlesFromLeakingIn) {
    // A block of water thrown at a resting block, with and without the
    // solid flag on the resting one: the water particles found more than two
    // diameters inside the resting block's bounds, at the worst step.
    auto leaked = [&](uint32_t groupFlags) {
        Call(nullptr, "physics_particle_delete_region_box", {0, 0, 10000, 10000});
        Step(60);
        Library()->SetGravity(b2Vec2(0, 0));
        Call(nullptr, "physics_particle_set_radius", {2});
        Begin(0, groupFlags, 100, 100);
        const int a = Box(30, 30);
        Call(nullptr, "physics_particle_group_begin", {0, 0, 175, 100, 0, -200, 0, 0, 0, 1, 1, 0});
        const int b = Box(30, 30);
        EXPECT_EQ(GroupCount(a), 400);
        int worst = 0;
        for (int k = 0; k < 120; ++k) {
            Step(60);
            const PhysicsParticleGroup* ga = World()->groups[size_t(a)];
            const PhysicsParticleGroup* gb = World()->groups[size_t(b)];
            b2AABB box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
            for (int i = ga->First(); i < ga->Last(); ++i) {
                box.lowerBound = b2Min(box.lowerBound, System().Positions()[i]);
                box.upperBound = b2Max(box.upperBound, System().Positions()[i]);
            }
            const float margin = 4 * System().Radius();
            int inside = 0;
            for (int i = gb->First(); i < gb->Last(); ++i) {
                const b2Vec2 p = System().Positions()[i];
                if (p.x > box.lowerBound.x + margin && p.x < box.upperBound.x - margin && p.y > box.lowerBound.y + margin &&
                    p.y < box.upperBound.y - margin) {
                    ++inside;
                }
            }
            worst = std::max(worst, inside);
        }
        EXPECT_EQ(Count(), 800);
        return worst;
    };
    const int water = leaked(0), solid = leaked(kParticleGroupSolid);
    EXPECT_GT(water, 60);   // water mixes into water: 92 of 400
    EXPECT_LT(solid, 30);   // 20 of 400 reach past the solid block's surface
    EXPECT_LT(solid * 3, water);
}

}  // namespace
}  // namespace phytest
