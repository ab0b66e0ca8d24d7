// The shape queries, place tests, counting and lookup over the targets all,
// an instance id and an object with its descendants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "room/game_builtin_call.h"
#include "runner/collision/instance_queries.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/game_options.h"
#include "runner/room/room_commands.h"

namespace gametest {
namespace {

// Checks which instance each query answers with, over four boxes whose positions make the answer
// depend on target, list order and self. Three boxes coincide, so a query over them shows the
// order of the search, and the fourth shows what is out of reach. The same queries run with and
// without the spatial index, which must be rebuilt after the instances are placed and deleted
// before the room goes. Where the two searches differ, as for fractional points, both answers are
// pinned down.
constexpr double kAll = -3, kSelf = -1, kNoone = -4;

// a (object 0), b (object 1) and c (object 2, child of 1) share one place;
// d (object 0) lies apart.
class Queries : public Room {
public:
    Queries() {
        // The order of creation matters: the tests expect a before b before c wherever several
        // instances match.
        a = Put(0, 0, 0);
        b = Put(1, 0, 0);
        c = Put(2, 0, 0);
        d = Put(0, 100, 100);
    }
    CInstance *a, *b, *c, *d;
};

TEST(InstanceQueries, FirstHitInListOrderOverEachTarget) {
    Queries q;
    struct Case {
        const char* name;
        std::vector<double> shape;  // the arguments before the target
    } const shapes[] = {
        {"collision_point", {5, 5}},
        {"collision_rectangle", {2, 2, 8, 8}},
        {"collision_circle", {5, 5, 3}},
        {"collision_ellipse", {2, 2, 8, 8}},
        {"collision_line", {-5, 5, 5, 5}},
    };
    // Traced for object 1: without self the first match is b; with b as self and notme set, b is
    // passed over and its child-object neighbour c is found. Naming c by id with c as self leaves
    // nothing, and neither kSelf nor the unknown object 7 finds a hit.
    struct Target {
        double target;
        CInstance* self;
        bool notme;
        CInstance* expected;
    } const targets[] = {
        {kAll, nullptr, false, q.a}, {kAll, q.a, true, q.b},   {1, nullptr, false, q.b}, {1, q.b, true, q.c},
        {2, nullptr, false, q.c},    {0, nullptr, false, q.a}, {double(q.c->id), nullptr, false, q.c},
        {double(q.c->id), q.c, true, nullptr}, {kSelf, q.a, false, nullptr}, {7, nullptr, false, nullptr},
    };
    for (const Case& s : shapes) {
        for (const Target& t : targets) {
            std::vector<RValue> args;
            auto put = [&](double v) {
                RValue r{};
                RValue_SetReal(&r, v);
                args.push_back(r);
            };
            for (double v : s.shape) put(v);
            // Every shape takes the same three closing arguments: the target, a 0, and notme.
            put(t.target);
            put(0);
            put(t.notme ? 1 : 0);
            std::vector<RValue*> p;
            for (RValue& r : args) p.push_back(&r);
            RValue out{};
            Function_CallByIndex(t.self, nullptr, &out, int(args.size()), Index(s.name), p.data());
            EXPECT_EQ(out.val, t.expected ? t.expected->id : kNoone) << s.name << " target " << t.target << " notme " << t.notme;
        }
    }
    // A marked or deactivated instance is never a hit.
    q.a->marked = 1;
    q.b->deactivated = 1;
    // a and b are ruled out by their flags, so c is the first hit left.
    EXPECT_EQ(Call(nullptr, "collision_point", {5, 5, kAll, 0, 0}), q.c->id);
}

TEST(InstanceQueries, NotMeHoldsThroughTheSpatialIndex) {
    Queries q;
    g_Options.spatialIndex = true;
    // Built after the fixture has placed its four instances, so that the tree holds them.
    InstanceTree_Rebuild();
    ASSERT_NE(InstanceTree_Get(), nullptr);
    EXPECT_EQ(Call(q.b, "collision_rectangle", {0, 0, 8, 8, 1, 0, 1}), q.c->id);
    // c is the only instance of object 2, so leaving out self leaves none.
    EXPECT_EQ(Call(q.c, "collision_rectangle", {0, 0, 8, 8, 2, 0, 1}), kNoone);
    EXPECT_EQ(Call(q.c, "collision_line", {-5, 5, 5, 5, 2, 0, 1}), kNoone);
    EXPECT_EQ(Call(q.b, "instance_place", {0, 0, 1}), q.c->id);
    EXPECT_EQ(Call(q.c, "instance_place", {0, 0, 2}), kNoone);
    // Target all takes the list search rather than answering none.
    EXPECT_EQ(Call(nullptr, "collision_rectangle", {0, 0, 8, 8, kAll, 0, 0}), q.a->id);
    EXPECT_EQ(Call(q.d, "instance_place", {0, 0, kAll}), q.a->id);
    // None of the boxes is solid yet, so the place counts as free although three instances stand
    // there.
    EXPECT_EQ(Call(q.d, "place_free", {0, 0}), 1);
    // Set directly on the instance with no rebuild, and place_free must still notice it.
    q.b->solid = 1;
    EXPECT_EQ(Call(q.d, "place_free", {0, 0}), 0);
    // At (50, 50) d's box would cover 50 to 65, clear of the group; d itself does not count as an
    // obstacle.
    EXPECT_EQ(Call(q.d, "place_empty", {50, 50}), 1);
    // position_meeting through the tree takes the point as whole numbers.
    EXPECT_EQ(Call(nullptr, "position_meeting", {-0.5, 3, 1}), 1);
    EXPECT_EQ(Call(nullptr, "position_meeting", {-1.5, 3, 1}), 0);
    // The list search keeps the fraction, so -0.5 lies left of every box.
    EXPECT_EQ(Call(nullptr, "position_meeting", {-0.5, 3, kAll}), 0);  // the list search
    EXPECT_EQ(Call(nullptr, "position_meeting", {3, 3, 9}), 0);
    // The tree goes first, before q deletes the room whose instances it indexes.
    InstanceTree_Delete();
}

// The tree's query rectangle and point are whole numbers: coordinates beyond
// the 32-bit range are held at its ends (a NaN at 0), never converted past them.
TEST(InstanceQueries, TheTreeTakesCoordinatesBeyondTheIntegerRangeAtItsEnds) {
    Queries q;
    g_Options.spatialIndex = true;
    InstanceTree_Rebuild();
    ASSERT_NE(InstanceTree_Get(), nullptr);
    const double huge = 1e30;
    // With x held at the upper end the point misses b whatever y is. With both coordinates NaN the
    // point becomes (0, 0), the corner of b's box, and hits.
    struct Case {
        const char* name;
        std::vector<double> arguments;
        double expected;
    } const cases[] = {
        {"collision_rectangle", {-huge, -huge, huge, huge, 1, 0, 0}, double(q.b->id)},
        {"collision_rectangle", {huge, huge, huge, huge, 1, 0, 0}, kNoone},
        {"collision_line", {-huge, 5, huge, 5, 2, 0, 0}, double(q.c->id)},
        {"position_meeting", {huge, NAN, 1}, 0},
        {"position_meeting", {NAN, NAN, 1}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallFull(nullptr, nullptr, c.name, c.arguments).value, c.expected)
            << c.name << " " << c.arguments[0] << ", " << c.arguments[1];
    }
    InstanceTree_Delete();
}

TEST(InstanceQueries, PlaceTests) {
    Queries q;
    EXPECT_EQ(Call(q.d, "place_meeting", {0, 0, 1}), 1);
    // d's box would cover 50 to 65, missing the group at 0 to 15. The real d at 100 is self and is
    // not tested.
    EXPECT_EQ(Call(q.d, "place_meeting", {50, 50, kAll}), 0);
    EXPECT_EQ(Call(q.d, "place_meeting", {0, 0, kNoone}), 0);
    EXPECT_EQ(Call(q.a, "place_meeting", {0, 0, kSelf}), 0);  // never itself
    // At (8, 8) the box covers 8 to 23 and overlaps the whole group, so list order picks a; object
    // 2 narrows it to c.
    EXPECT_EQ(Call(q.d, "instance_place", {8, 8, kAll}), q.a->id);
    EXPECT_EQ(Call(q.d, "instance_place", {8, 8, 2}), q.c->id);
    // The place test leaves self where it was.
    EXPECT_EQ(q.d->x, 100.0f);
    // place_free sees only solid instances; place_empty sees every one.
    EXPECT_EQ(Call(q.d, "place_free", {0, 0}), 1);
    EXPECT_EQ(Call(q.d, "place_empty", {0, 0}), 0);
    q.c->solid = 1;
    EXPECT_EQ(Call(q.d, "place_free", {0, 0}), 0);
    EXPECT_EQ(Call(q.d, "place_free", {20, 0}), 1);
    // Box edges are inclusive: at x 15 the box shares column 15 with c and is blocked, at 16 it
    // starts one past it and is free.
    EXPECT_EQ(Call(q.d, "place_free", {15, 0}), 0);
    EXPECT_EQ(Call(q.d, "place_free", {16, 0}), 1);
}

TEST(InstanceQueries, CountingFindingAndPositions) {
    Queries q;
    EXPECT_EQ(Call(nullptr, "instance_number", {kAll}), 4);
    // b and, through the parent, c.
    EXPECT_EQ(Call(nullptr, "instance_number", {1}), 2);
    EXPECT_EQ(Call(nullptr, "instance_number", {0}), 2);
    EXPECT_EQ(Call(nullptr, "instance_number", {9}), 0);
    EXPECT_EQ(Call(nullptr, "instance_number", {double(q.d->id)}), 1);
    EXPECT_EQ(Call(q.a, "instance_number", {kSelf}), 1);
    // An instance changed into the object during the stage counts at once.
    Command_ChangeInstance(q.d, 2, false);
    // c from the list plus d, which is still waiting among the pending changes.
    EXPECT_EQ(Call(nullptr, "instance_number", {2}), 2);
    UpdateActiveLists();
    // Still two: after the update d is counted from the list and no longer from the queue.
    EXPECT_EQ(Call(nullptr, "instance_number", {2}), 2);
    EXPECT_EQ(Call(nullptr, "instance_number", {0}), 1);

    EXPECT_EQ(Call(nullptr, "instance_find", {1, 0}), q.b->id);
    EXPECT_EQ(Call(nullptr, "instance_find", {1, 1}), q.c->id);
    EXPECT_EQ(Call(nullptr, "instance_find", {1, 5}), kNoone);
    EXPECT_EQ(Call(nullptr, "instance_find", {1, -1}), kNoone);
    // An id is a set of one instance, so index 0 finds it and index 1 does not.
    EXPECT_EQ(Call(nullptr, "instance_find", {double(q.b->id), 0}), q.b->id);
    EXPECT_EQ(Call(nullptr, "instance_find", {double(q.b->id), 1}), kNoone);
    q.a->marked = 1;
    q.b->deactivated = 1;
    // The index counts only live instances: with a marked and b deactivated, index 0 is c.
    EXPECT_EQ(Call(nullptr, "instance_find", {kAll, 0}), q.c->id);
    EXPECT_EQ(Call(nullptr, "instance_exists", {double(q.b->id)}), 0);
    EXPECT_EQ(Call(nullptr, "instance_number", {kAll}), 2);
    // Undone so that the position queries below see all four again.
    q.a->marked = 0;
    q.b->deactivated = 0;

    EXPECT_EQ(Call(nullptr, "instance_position", {3, 3, 1}), q.b->id);
    EXPECT_EQ(Call(nullptr, "instance_position", {40, 40, kAll}), kNoone);
    EXPECT_EQ(Call(nullptr, "position_empty", {40, 40}), 1);
    EXPECT_EQ(Call(nullptr, "position_empty", {3, 3}), 0);
    const Result meeting = CallFull(nullptr, nullptr, "position_meeting", {3, 3, 1});
    EXPECT_EQ(meeting.kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(meeting.value, 1);
    EXPECT_EQ(CallFull(nullptr, nullptr, "position_meeting", {40, 40, 1}).value, 0);
    // No tree exists here, so the fraction counts and the point misses; through the tree the same
    // call answers 1.
    EXPECT_EQ(CallFull(nullptr, nullptr, "position_meeting", {-0.5, 3, 1}).value, 0);
    // Without a self place_free still answers with a real number, whereas position_meeting gives a
    // bool.
    EXPECT_EQ(CallFull(nullptr, nullptr, "place_free", {0, 0}).kind, uint32_t(VALUE_REAL));
}

TEST(InstanceQueries, NearestAndFurthestTakeTheFirstOfEquals) {
    Queries q;
    // e stands 50 to the right of the point (50, 0), as far from it as the group at (0, 0) on the
    // left.
    CInstance* e = q.Put(1, 100, 0);
    EXPECT_EQ(Call(nullptr, "instance_nearest", {50, 0, kAll}), q.a->id);  // a, b, c and e all 50 away
    EXPECT_EQ(Call(nullptr, "instance_nearest", {90, 0, kAll}), e->id);
    EXPECT_EQ(Call(nullptr, "instance_nearest", {50, 0, 1}), q.b->id);
    // b, c and e tie at 50 here as well, so furthest also keeps the first one it meets.
    EXPECT_EQ(Call(nullptr, "instance_furthest", {50, 0, 1}), q.b->id);
    // d is about 141 away at (100, 100), against 100 for e.
    EXPECT_EQ(Call(nullptr, "instance_furthest", {0, 0, kAll}), q.d->id);
    // An instance id is no target for this search, even when that instance is in the room.
    EXPECT_EQ(Call(nullptr, "instance_nearest", {0, 0, double(q.a->id)}), kNoone);
    EXPECT_EQ(Call(nullptr, "instance_nearest", {0, 0, 9}), kNoone);
}

TEST(InstanceQueries, DistanceBetweenBoxes) {
    Queries q;
    EXPECT_EQ(Call(q.a, "distance_to_point", {20, 5}), 5);
    // Measured from the box, which ends at 15: 3 across and 4 down give 5.
    EXPECT_EQ(Call(q.a, "distance_to_point", {18, 19}), 5);
    EXPECT_EQ(Call(q.a, "distance_to_point", {5, 5}), 0);
    // d's box starts at 100, a's ends at 15.
    EXPECT_FLOAT_EQ(float(Call(q.d, "distance_to_object", {double(q.a->id)})), float(std::sqrt(2.0 * 85 * 85)));
    EXPECT_FLOAT_EQ(float(Call(q.d, "distance_to_object", {1})), float(std::sqrt(2.0 * 85 * 85)));
    // 1000000 is the answer when there is nothing to measure to, which includes naming oneself.
    EXPECT_EQ(Call(q.d, "distance_to_object", {kSelf}), 1000000);
    EXPECT_EQ(Call(q.d, "distance_to_object", {9}), 1000000);
    // b and c lie on top of a, so the smallest distance is 0.
    EXPECT_EQ(Call(q.a, "distance_to_object", {kAll}), 0);
}

}  // namespace
}  // namespace gametest
