// Collision categories: objects collide only where collision events pair
// them, through 32 category slots shared with parents; collision groups
// override them.
#include <string>

#include "physics/physics_fixture.h"

namespace phytest {
namespace {

using Categories = Physics;

TEST_F(Categories, TheThirtyThirdObjectGetsNoCategoryAndCollidesWithNothing) {
    for (int k = 1; k <= 33; ++k) {
        Object(k)->SetName(("obj" + std::to_string(k)).c_str());
        Collides(k, k);
    }
    std::vector<CInstance*> boxes;
    for (int k = 1; k <= 33; ++k) {
        boxes.push_back(Put(k, 20.0f * float(k), 0));
        Box(boxes.back(), 4, 4, 1);
        if (k < 33) {
            EXPECT_EQ(LastError(), "") << k;
        }
    }
    EXPECT_NE(LastError().find("Unable to assign a collision category for object obj33.\nConsider using parenting to reduce "
                               "collision overheads where possible."),
              std::string::npos)
        << LastError();
    EXPECT_EQ(Body(boxes[31])->categorySlot, 31);
    EXPECT_EQ(World()->categories[31].category, 1u << 31);
    EXPECT_EQ(World()->categories[31].mask, 1u << 31);  // it collides with its own kind
    EXPECT_EQ(Body(boxes[32])->categorySlot, -1);
    const PhysicsBoundFixture* last = Physics_BoundOf(Body(boxes[32])->body->GetFixtureList());
    EXPECT_EQ(last->categoryBits, 0u);
    EXPECT_EQ(last->maskBits, 0u);
}

TEST_F(Categories, AChildWithItsParentsPairsSharesTheParentsSlot) {
    Object(10);
    Object(11);
    Object(12, 10);  // inherits the parent's collision event with 11
    Collides(10, 11);
    CInstance* child = PutBox(12, 0, 0, 4, 4, 1);
    CInstance* parent = PutBox(10, 40, 0, 4, 4, 1);
    CInstance* other = PutBox(11, 80, 0, 4, 4, 1);
    EXPECT_EQ(Body(child)->categorySlot, 0);
    EXPECT_EQ(World()->categories[0].object, 10);
    EXPECT_EQ(Body(parent)->categorySlot, 0);
    EXPECT_EQ(Body(other)->categorySlot, 1);
    // Both sides' masks name each other.
    EXPECT_EQ(World()->categories[0].mask, 2u);
    EXPECT_EQ(World()->categories[1].mask, 1u);
    // Filters already on bodies follow when a later body completes the pairing.
    EXPECT_EQ(Physics_BoundOf(Body(child)->body->GetFixtureList())->maskBits, 2u);
}

TEST_F(Categories, TheUpperSixteenCategoriesFilterCollisions) {
    for (int k = 1; k <= 18; ++k) Collides(k, k);  // slots 0 to 17
    for (int k = 1; k <= 18; ++k) Box(Put(k, 30.0f * float(k), -500), 4, 4, 0);
    Collides(19, 20);  // the faller meets the floor ...
    Collides(21, 22);  // ... this one only an object never placed
    CInstance* faller = PutBox(19, 100, 80, 4, 4, 1);
    CInstance* floor = PutBox(20, 100, 100, 60, 4, 0);
    CInstance* stranger = PutBox(21, 120, 80, 4, 4, 1);
    EXPECT_EQ(Body(faller)->categorySlot, 18);
    EXPECT_EQ(Body(floor)->categorySlot, 19);
    EXPECT_EQ(Body(stranger)->categorySlot, 20);
    EXPECT_EQ(World()->categories[18].mask, 1u << 19);
    EXPECT_EQ(World()->categories[19].mask, 1u << 18);
    EXPECT_EQ(World()->categories[20].mask, 0u);
    for (int frame = 0; frame < 120; ++frame) Step(60);
    EXPECT_NEAR(faller->y, 92, 0.5f);
    EXPECT_GT(stranger->y, 200);
}

TEST_F(Categories, GroupsOverrideCategories) {
    Collides(1, 2);
    auto body = [&](int object, float x, float y, float hw, float density, int group) {
        CInstance* i = Put(object, x, y);
        const int f = BoxFixture(hw, 4, density);
        Call(nullptr, "physics_fixture_set_collision_group", {double(f), double(group)});
        Call(i, "physics_fixture_bind", {double(f), -1});
        return i;
    };
    body(4, 100, 100, 100, 0, 7);                     // no collision events, group 7
    CInstance* together = body(5, 60, 80, 4, 1, 7);   // no events: the shared group collides
    body(2, 300, 100, 100, 0, -3);
    CInstance* apart = body(1, 300, 80, 4, 1, -3);    // events, but a shared negative group never collides
    for (int frame = 0; frame < 120; ++frame) Step(60);
    EXPECT_NEAR(together->y, 92, 0.5f);
    EXPECT_GT(apart->y, 200);
}

}  // namespace
}  // namespace phytest
