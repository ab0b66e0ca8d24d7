// The physics body of an instance, made through recorded fixture calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collision/geometry_fixture.h"
#include "runner/collision/collision.h"
#include "runner/core/error_report.h"
#include "runner/core/memory_manager.h"
#include "runner/room/room.h"

namespace geomtest {
namespace {

// The hooks below capture nothing, so their log sits at namespace scope. Tests compare the whole
// vector, so a missing, extra or reordered call fails them.
std::vector<std::string> g_calls;

// Swaps recording hooks into the shared physics services for one test at a time. Object 1 has
// physics switched on and a sprite; each test picks its shape and points before it creates an
// instance.
class Bodies : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        PhysicsBodyServices& p = PhysicsBody_Services();
        p.fixtureCreate = [] {
            g_calls.push_back("create");
            // This handle comes back in "circle 7", "body 7" and "delete 7", which shows that
            // later calls receive the fixture made here.
            return 7;
        };
        // std::to_string writes floats with six decimals, so a radius of 3 is logged as
        // "3.000000".
        p.setCircleShape = [](int f, float r) { g_calls.push_back("circle " + std::to_string(f) + " " + std::to_string(r)); };
        p.setPolygonShape = [](int) { g_calls.push_back("polygon"); };
        p.addPoint = [](int, float x, float y) { g_calls.push_back("point " + std::to_string(x) + " " + std::to_string(y)); };
        p.setProperties = [](int, const CObject*) { g_calls.push_back("properties"); };
        p.createBody = [](CPhysicsWorld*, int f, CInstance*, float ox, float oy) {
            g_calls.push_back("body " + std::to_string(f) + " " + std::to_string(ox) + " " + std::to_string(oy));
        };
        p.fixtureDelete = [](int f) { g_calls.push_back("delete " + std::to_string(f)); };
        object = g.AddObject(1);
        object->m_usesPhysics = 1;
        sprite = g.AddSprite({0, 0, 15, 15}, 0, 0);
        object->m_spriteIndex = sprite;
        ErrorReport_SetLastError("");
    }
    void TearDown() override {
        // The services outlive the test, so default ones go back in; otherwise later tests would
        // still reach the recording hooks.
        PhysicsBody_Services() = PhysicsBodyServices();
        ErrorReport_SetLastError("");
    }
    // Takes x, y pairs and counts pairs, not floats: {8, 4, 6, 0} gives a point count of 2. The
    // extra byte keeps the requested size above zero for an empty list.
    void Points(std::vector<float> xy) {
        object->m_pointCount = int(xy.size() / 2);
        object->m_points = static_cast<float*>(MemoryManager::Alloc(xy.size() * sizeof(float) + 1, __FILE__, __LINE__, false));
        for (size_t k = 0; k < xy.size(); ++k) object->m_points[k] = xy[k];
    }
    std::string LastError() { return ErrorReport_LastError() ? ErrorReport_LastError()->m_thing : ""; }
    Geometry g;
    // The glue is replaced by the recording hooks: the world is only passed on.
    CPhysicsWorld* world = reinterpret_cast<CPhysicsWorld*>(&g_calls);
    CObject* object = nullptr;
    int sprite = -1;
};

// The first pair is the centre and the third float the radius. The scales 2 and 1 differ, so scale
// 1 is used: the radius is 6 * 0.5 = 3, where scale 2 would give 6. The body offset is the centre
// negated, without the factor 0.5.
TEST_F(Bodies, CircleWithVaryingScaleReportsAndUsesScaleOne) {
    object->m_shape = 0;
    Points({8, 4, 6, 0});
    CInstance* i = g.Create(1);
    i->image_xscale = 2;
    i->image_yscale = 1;
    i->CreatePhysicsBody(world, 0.5f);
    EXPECT_NE(LastError().find("Image scale for physics object using circle collision should not vary across axes: "),
              std::string::npos);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "circle 7 3.000000", "properties", "body 7 -8.000000 -4.000000",
                                                 "delete 7"}));
}

// One pair leaves no radius to read. The shape call is skipped and the offset stays zero, but the
// fixture is still created, given its properties and deleted.
TEST_F(Bodies, CircleWithoutItsPointsReportsAndMakesABodyWithoutAShape) {
    object->m_shape = 0;
    Points({8, 4});
    CInstance* i = g.Create(1);
    i->CreatePhysicsBody(world, 0.5f);
    EXPECT_NE(LastError().find("Corrupt shape data for "), std::string::npos);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "properties", "body 7 0.000000 0.000000", "delete 7"}));
}

// Each point is multiplied by the image scale and by 0.5, so (4, 2) becomes (-2, 1). Mirroring one
// axis flips the winding, and sending the points last to first restores it. The first point's x is
// 0 * -1, a negative zero, which prints as "-0.000000".
TEST_F(Bodies, PolygonPointsAreScaledAndReversedWhenMirrored) {
    object->m_shape = 2;
    Points({0, 0, 4, 0, 4, 2});
    CInstance* i = g.Create(1);
    i->image_xscale = -1;
    i->CreatePhysicsBody(world, 0.5f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "polygon", "point -2.000000 1.000000", "point -2.000000 0.000000",
                                                 "point -0.000000 0.000000", "properties", "body 7 0.000000 0.000000",
                                                 "delete 7"}));
    g_calls.clear();
    // Without a world not even the fixture is created, so there is nothing to delete.
    i->CreatePhysicsBody(nullptr, 0.5f);
    EXPECT_TRUE(g_calls.empty());
}

}  // namespace
}  // namespace geomtest
