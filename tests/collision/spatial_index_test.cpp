// The spatial index's work lists and the tree entries they keep current.
#include <gtest/gtest.h>

#include <vector>

#include "collision/geometry_fixture.h"
#include "runner/collision/spatial_index.h"

namespace geomtest {
namespace {

int Found(const RTreeRect& r) {
    int n = 0;
    if (RTree* t = InstanceTree_Get()) t->Search(r, [](CInstance*, void* c) { return ++*static_cast<int*>(c) > 0; }, &n);
    return n;
}

class Spatial : public ::testing::Test {
protected:
    void SetUp() override {
        g_Options.spatialIndex = true;
        sprite = g.AddSprite({0, 0, 15, 15}, 0, 0);
    }
    CInstance* Registered(int object, float x, float y) {
        CInstance* i = g.WithSprite(sprite, x, y);
        if (object != 0) i->SetObjectIndex(object, true);
        Instance_RegisterSpatial(i);
        return i;
    }
    Geometry g;
    int sprite = -1;
};

TEST_F(Spatial, SettersQueueAndTheFlushMovesTheEntry) {
    CInstance* i = Registered(0, 0, 0);
    EXPECT_EQ(Found({5, 5, 5, 5}), 1);
    EXPECT_TRUE(i->treeLink.Linked());
    i->SetPosition(100, 0);
    EXPECT_TRUE(i->spatialLink.Linked());
    EXPECT_EQ(Found({105, 5, 105, 5}), 0);  // not until the flush
    Instance_FlushSpatialUpdates();
    EXPECT_FALSE(i->spatialLink.Linked());
    EXPECT_EQ(Found({5, 5, 5, 5}), 0);
    EXPECT_EQ(Found({105, 5, 105, 5}), 1);
    EXPECT_EQ(InstanceTree_Get()->Count(), 1);
    // A marked instance's box is not recomputed.
    i->marked = 1;
    i->SetPosition(300, 0);
    Instance_FlushSpatialUpdates();
    EXPECT_EQ(Found({105, 5, 105, 5}), 1);
}

// A recomputed box moves the entry even when it comes out the same: taken
// out (the leaf's last entry fills its place) and put in again, after the
// others. Collision events follow that order.
TEST_F(Spatial, ARecomputedBoxIsTakenOutAndPutInEvenWhenUnchanged) {
    CInstance* a = Registered(0, 0, 0);
    CInstance* b = Registered(0, 20, 0);
    CInstance* c = Registered(0, 40, 0);
    auto order = [] {
        std::vector<CInstance*> met;
        InstanceTree_Get()->Search({-100, -100, 100, 100}, [](CInstance* f, void* m) {
            static_cast<std::vector<CInstance*>*>(m)->push_back(f);
            return true;
        }, &met);
        return met;
    };
    // Each setter queued its instance: c, b, a are moved in that order.
    Instance_FlushSpatialUpdates();
    ASSERT_EQ(order(), (std::vector<CInstance*>{b, c, a}));
    b->SetPosition(20.25f, 0);  // truncated, the box stays (20, 0, 35, 15)
    Instance_FlushSpatialUpdates();
    EXPECT_EQ(b->bbox_left, 20);
    EXPECT_EQ(order(), (std::vector<CInstance*>{a, c, b}));
}

TEST_F(Spatial, CollisionsOffStaysOutAndDestructionLeavesBothListsAndTheTree) {
    g.AddObject(1, 0, 0x12 & ~OBJECT_COLLISIONS);
    CInstance* off = Registered(1, 0, 0);
    EXPECT_EQ(Found({5, 5, 5, 5}), 0);
    CInstance* on = Registered(0, 0, 0);
    on->SetPosition(1, 0);
    EXPECT_EQ(Found({5, 5, 5, 5}), 1);
    Instance_FlushSpatialUpdates();
    EXPECT_TRUE(on->treeLink.Linked());
    EXPECT_TRUE(off->treeLink.Linked());
    Instance_Unregister(on);
    CInstanceList::Remove(&g.active, on);
    delete on;
    EXPECT_EQ(Found({0, 0, 50, 50}), 0);
    EXPECT_EQ(Instance_TreeUpdateList().count, 1);  // the collisions-off instance, for the pass to drop
    on = Registered(0, 0, 0);
    on->SetPosition(2, 0);
    ASSERT_TRUE(on->spatialLink.Linked());
    Instance_Unregister(on);
    CInstanceList::Remove(&g.active, on);
    delete on;
    EXPECT_EQ(Instance_SpatialUpdateQueue().count, 0);
    EXPECT_EQ(Found({0, 0, 50, 50}), 0);
}

TEST_F(Spatial, NothingHappensWithTheOptionOff) {
    g_Options.spatialIndex = false;
    CInstance* i = Registered(0, 0, 0);
    i->SetPosition(50, 50);
    EXPECT_EQ(InstanceTree_Get(), nullptr);
    EXPECT_FALSE(i->spatialLink.Linked());
    EXPECT_FALSE(i->treeLink.Linked());
}

}  // namespace
}  // namespace geomtest
