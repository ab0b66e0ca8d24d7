// The broad phase under the collision queries: the same answers as the plain
// list search, in list order, for instances that move, change shape, are
// made, deactivated, marked or freed between queries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "collision/geometry_fixture.h"
#include "runner/collision/broad_phase.h"
#include "runner/collision/instance_queries.h"

namespace geomtest {
namespace {

// Objects: 0, its child 1, 1's child 2, and 3 apart. Families of 16 and
// more go through the grids.
class Broad : public ::testing::Test {
protected:
    void SetUp() override {
        g_Options.spatialIndex = false;
        g.AddObject(1, 0, 0x12, 0);
        g.AddObject(2, 0, 0x12, 1);
        g.AddObject(3);
        square = g.AddSprite({0, 0, 15, 15}, 0, 0);
        offset = g.AddSprite({2, 3, 9, 12}, 5, 6, 2);
        precise = g.AddSprite({0, 0, 15, 15}, 8, 8, 1, true);
        // Solid only on a diagonal band: boxes meet where the masks do not.
        CSprite* s = Sprite_Data(precise);
        s->m_width = s->m_height = 16;
        std::vector<uint8_t> mask(256);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) mask[size_t(y * 16 + x)] = std::abs(x - y) < 3 ? 1 : 0;
        }
        s->m_masks = {mask};
        s->m_masksReady = true;
        frameless = g.AddSprite({0, 0, 15, 15}, 0, 0, 0);
    }
    void TearDown() override { BroadPhase_SetEnabled(true); }

    CInstance* Make(int object, int sprite, float x, float y) {
        CInstance* i = g.Create(object, x, y);
        i->SetSpriteIndex(sprite);
        return i;
    }
    // Fills an object's family past the grid's threshold with far-off instances.
    void Filler(int object, int count) {
        for (int k = 0; k < count; ++k) Make(object, square, 5000.0f + 40.0f * float(k), 5000);
    }
    void Free(CInstance* i) {
        CInstanceList::Remove(&g.active, i);
        Instance_Unregister(i);
        delete i;
    }

    void RandomRoom(unsigned seed, int spread);

    Geometry g;
    int square = -1, offset = -1, precise = -1, frameless = -1;
};

// Both ways of answering one query: the grids, then the plain list search.
template <typename Query>
void ExpectSame(Query query, const std::string& what) {
    BroadPhase_SetEnabled(true);
    CInstance* grid = query();
    BroadPhase_SetEnabled(false);
    CInstance* list = query();
    BroadPhase_SetEnabled(true);
    ASSERT_EQ(grid, list) << what << ": grid " << (grid ? grid->id : -4) << ", list " << (list ? list->id : -4);
}

TEST_F(Broad, TheFirstOfOverlappingCandidatesIsTheFirstInListOrder) {
    Filler(0, 20);
    CInstance* a = Make(0, square, 100, 100);
    CInstance* b = Make(1, square, 104, 100);
    CInstance* c = Make(2, square, 108, 100);
    CInstance* self = Make(3, square, 0, 0);
    // Object 0's family list: fillers, a, b, c. All three meet self at (106, 100).
    EXPECT_EQ(Command_InstancePlace(self, 106, 100, 0), a);
    EXPECT_EQ(Command_InstancePlace(self, 106, 100, 1), b);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 110, 105, 0, false, false), a);
    // a leaves its object's lists and comes back last: b, c, a.
    a->SetObjectIndex(3, true);
    a->SetObjectIndex(0, true);
    a->SetSpriteIndex(square);  // the object's defaults took it
    EXPECT_EQ(Command_InstancePlace(self, 106, 100, 0), b);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 108, 101, 112, 103, 0, false, false), b);
    // Not me skips b itself; a deactivated or marked instance never collides.
    EXPECT_EQ(Command_CollisionPoint(b, 110, 105, 0, false, true), c);
    b->deactivated = 1;
    EXPECT_EQ(Command_InstancePlace(self, 106, 100, 0), c);
    c->marked = 1;
    EXPECT_EQ(Command_InstancePlace(self, 106, 100, 0), a);
    EXPECT_EQ(Command_InstancePosition(110, 105, 1), nullptr);
    a->deactivated = 1;
    EXPECT_FALSE(Command_PlaceMeeting(self, 0, 106, 100));
    CInstance* nearest = Make(0, square, 5000, 200);
    EXPECT_EQ(Command_InstanceNearest(106, 100, 0), nearest);
}

TEST_F(Broad, ChangesBetweenQueriesAreSeenAtOnce) {
    Filler(0, 20);
    CInstance* self = Make(3, square, 0, 0);
    CInstance* w = Make(0, square, 300, 300);
    ASSERT_FALSE(Command_PlaceMeeting(self, 0, 100, 100));
    // Moved to the place.
    w->SetPosition(110, 110);
    EXPECT_EQ(Command_InstancePlace(self, 100, 100, 0), w);
    w->SetPosition(140, 100);  // 24 px right of the place's box
    EXPECT_FALSE(Command_PlaceMeeting(self, 0, 100, 100));
    // Scaled to the left: its box runs 140 - 32 .. 139.
    w->SetImageXscale(-2);
    EXPECT_EQ(Command_InstancePlace(self, 100, 100, 0), w);
    w->SetImageXscale(1);
    // Turned 90 degrees about its origin: the box runs from y - 16 up and x .. x + 15, so it
    // meets a point above the unturned box and misses one inside it.
    w->SetPosition(100, 100);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 105, 110, 0, false, false), w);
    w->SetImageAngle(90);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 105, 110, 0, false, false), nullptr);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 105, 90, 0, false, false), w);
    // A mask whose box lies apart from the sprite's.
    w->SetImageAngle(0);
    w->SetMaskIndex(offset);  // box 97 .. 104 by 97 .. 106
    EXPECT_EQ(Command_CollisionPoint(nullptr, 98, 98, 0, false, false), w);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 110, 110, 0, false, false), nullptr);
    // Made at the place, then freed.
    CInstance* made = Make(1, square, 200, 200);
    EXPECT_EQ(Command_InstancePlace(self, 195, 195, 0), made);
    Free(made);
    EXPECT_FALSE(Command_PlaceMeeting(self, 0, 195, 195));
    // Changed to another object: out of 0's family lists, into 3's.
    w->SetObjectIndex(3, true);
    w->SetSpriteIndex(square);  // the object's defaults took sprite and mask
    w->SetMaskIndex(offset);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 98, 98, 0, false, false), nullptr);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 98, 98, 3, false, false), w);
    // A copy takes the original's place and its computed box at once.
    CInstance* copy = Make(0, square, 600, 600);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 605, 605, 0, false, false), copy);
    ASSERT_FALSE(w->bboxDirty);
    Instance_CopyState(copy, w);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 98, 98, 0, false, false), copy);
}

TEST_F(Broad, PreciseMasksDecideAmongOverlappingBoxes) {
    Filler(0, 20);
    // The band runs from the box's top left to its bottom right.
    CInstance* p = Make(0, precise, 100, 100);  // box 92 .. 107
    CInstance* q = Make(0, precise, 100, 100);
    q->SetImageXscale(-1);  // the band runs the other way
    EXPECT_EQ(Command_CollisionPoint(nullptr, 93, 93, 0, true, false), p);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 93, 106, 0, true, false), q);
    EXPECT_EQ(Command_CollisionPoint(nullptr, 93, 106, 0, false, false), p);
    EXPECT_EQ(Command_InstancePosition(100, 93, 0), nullptr);
}

TEST_F(Broad, NearestTakesTheFirstOfEqualDistancesAndSkipsTheDeactivated) {
    Filler(0, 20);
    CInstance* left = Make(0, square, 90, 100);
    CInstance* right = Make(1, square, 110, 100);
    CInstance* close = Make(2, square, 101, 100);
    EXPECT_EQ(Command_InstanceNearest(100, 100, 0), close);
    close->deactivated = 1;
    EXPECT_EQ(Command_InstanceNearest(100, 100, 0), left);
    EXPECT_EQ(Command_InstanceNearest(100, 100, 1), right);
    left->marked = 1;
    EXPECT_EQ(Command_InstanceNearest(100, 100, 0), right);
    // From far outside every cell in use: right (110, 100) is nearer than
    // the fillers from (5000, 5000) on.
    EXPECT_EQ(Command_InstanceNearest(-70000, -70000, 0), right);
}

// Seeded rooms of every shape the grids file differently (moved, scaled,
// turned, frameless, huge, far off, inverted by a negative scale), changed
// between rounds of queries; every answer is the list search's. Positions
// fall on quarter pixels of a square `spread` pixels wide.
void Broad::RandomRoom(unsigned seed, int spread) {
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Positions on quarter pixels: halves that round to even.
    auto coord = [&] { return float(pick(spread * 4)) / 4.0f; };
    const int sprites[] = {square, offset, precise, frameless};
    std::vector<CInstance*> all;
    auto shape = [&](CInstance* i) {
        switch (pick(8)) {
        case 0: i->SetImageXscale(uniform(-2.5f, 2.5f)); break;
        case 1: i->SetImageYscale(uniform(0.25f, 3)); break;
        case 2: i->SetImageAngle(uniform(0, 360)); break;
        case 3: i->SetMaskIndex(sprites[pick(4)]); break;
        case 4: i->SetSpriteIndex(sprites[pick(4)]); break;
        default: i->SetPosition(coord(), coord()); break;
        }
    };
    for (int k = 0; k < 400; ++k) {
        CInstance* i = Make(pick(4), sprites[pick(4)], coord(), coord());
        shape(i);
        all.push_back(i);
    }
    all[0]->SetImageXscale(100000);   // too many cells: the wide list
    all[1]->SetPosition(3e9f, 5);      // far off
    all[2]->SetImageYscale(-3);        // flipped box
    for (int round = 0; round < 30; ++round) {
        for (int k = 0; k < 40; ++k) {
            CInstance* i = all[size_t(pick(int(all.size())))];
            switch (pick(10)) {
            case 0: i->deactivated = !i->deactivated; break;
            case 1: i->marked = 1; break;
            case 2: i->SetObjectIndex(pick(4), true); break;
            default: shape(i); break;
            }
        }
        if (round % 3 == 1) {
            // Freed and made.
            for (int k = 0; k < 5; ++k) {
                const size_t at = size_t(pick(int(all.size())));
                Free(all[at]);
                all[at] = Make(pick(4), sprites[pick(4)], coord(), coord());
            }
        }
        for (int k = 0; k < 60; ++k) {
            CInstance* self = all[size_t(pick(int(all.size())))];
            const int target = pick(4);
            const float x = coord(), y = coord(), x2 = x + uniform(-40, 40), y2 = y + uniform(-40, 40);
            const bool prec = pick(2), notme = pick(2);
            const std::string at = "seed " + std::to_string(seed) + " round " + std::to_string(round) + " query " +
                                   std::to_string(k);
            ExpectSame([&] { return Command_InstancePlace(self, x, y, target); }, at + " instance_place");
            ExpectSame([&] { return Command_CollisionPoint(self, x, y, target, prec, notme); }, at + " collision_point");
            ExpectSame([&] { return Command_CollisionRectangle(self, x, y, x2, y2, target, prec, notme); },
                       at + " collision_rectangle");
            ExpectSame([&] { return Command_CollisionEllipse(self, x, y, x2, y2, target, prec, notme); },
                       at + " collision_ellipse");
            ExpectSame([&] { return Command_CollisionLine(self, x, y, x2, y2, target, prec, notme); }, at + " collision_line");
            ExpectSame([&] { return Command_InstancePosition(x, y, target); }, at + " instance_position");
            ExpectSame([&] { return Command_InstanceNearest(x, y, target); }, at + " instance_nearest");
        }
    }
}

TEST_F(Broad, RandomRoomsAnswerAsTheListSearch) { RandomRoom(59, 600); }

// Rooms a hundred cells wide: moves empty cells and fill new ones, so the
// cell table is made again many times over while the queries go on.
TEST_F(Broad, RandomRoomsOverManyCellsAnswerAsTheListSearch) {
    for (unsigned seed : {3u, 17u, 101u}) {
        RandomRoom(seed, 6400);
        if (HasFatalFailure()) return;
    }
}

// Equal distances decide by list order, also across cells and after the
// family's list order changed.
TEST_F(Broad, NearestOnAGridOfEqualDistances) {
    std::vector<CInstance*> ring;
    for (int k = 0; k < 24; ++k) {
        const float a = float(k) * 15.0f * 3.1415927f / 180.0f;
        ring.push_back(Make(k % 3, square, std::round(200 + 64 * std::cos(a)), std::round(200 + 64 * std::sin(a))));
    }
    for (int k = 0; k < 24; k += 5) {
        ring[size_t(k)]->SetObjectIndex(k % 3, true);  // to the end of the lists
        for (float qx : {136.0f, 200.0f, 264.0f, 199.5f}) {
            ExpectSame([&] { return Command_InstanceNearest(qx, 200, 0); }, "nearest " + std::to_string(qx));
            ExpectSame([&] { return Command_InstanceNearest(qx, 136, 1); }, "nearest of 1 " + std::to_string(qx));
        }
    }
}

}  // namespace
}  // namespace geomtest
