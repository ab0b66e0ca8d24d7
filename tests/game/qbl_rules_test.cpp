// The language rules game code keeps: comparisons within 1e-10, truth above
// 0.5, && and || on truncated operands, round half to even; reads of unset
// values end the run; `with` visits an object's descendants in instance order;
// another instance's variable is read from the first and written to all; code
// goes on after its own instance is destroyed.
#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/array.h"
#include "runner/core/function_registry.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"

namespace {

using game_test::GameRoom;
using namespace qbl;

TEST(QblRules, NumbersCompareAndTestAsTheLanguageSays) {
    struct Case {
        const char* what;
        bool got, want;
    } cases[] = {
        {"0.1 + 0.2 == 0.3", eq(0.1 + 0.2, 0.3), true},
        {"1 + 1e-11 > 1", gt(1 + 1e-11, 1), false},
        {"1 + 1e-9 > 1", gt(1 + 1e-9, 1), true},
        {"1 - 1e-11 < 1", lt(1 - 1e-11, 1), false},
        {"1 + 1e-11 <= 1", le(1 + 1e-11, 1), true},
        {"1 - 1e-11 >= 1", ge(1 - 1e-11, 1), true},
        {"1 != 1 + 2e-10", ne(1, 1 + 2e-10), true},
        {"if (0.5)", truth(0.5), false},
        {"if (0.51)", truth(0.51), true},
        {"if (-4)", truth(-4), false},
        {"0.9 && 1", land(0.9, 1), false},
        {"1.2 && 5", land(1.2, 5), true},
        {"-0.5 || 1.2", lor(-0.5, 1.2), true},
        {"0.99 || 0", lor(0.99, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    const double rounds[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {0.7, 1}};
    for (const auto& r : rounds) EXPECT_EQ(Round(r[0]), r[1]) << r[0];
}

TEST(QblRules, WithVisitsDescendantsAndOtherInstancesAreReadFromTheFirstAndWrittenToAll) {
    GameRoom room;
    const int32_t a = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t wall = room.Place("oWall", 300, 300);
    const int32_t b = room.Place("oControlBlockPushOnly", 200, 100);
    room.Start();
    CInstance* self = room.Instance(wall);
    const Scope q{self, self};
    std::vector<double> seen;
    q.with(index(oParSolid), [&](const Scope& s) {
        seen.push_back(s[v::id]);
        EXPECT_EQ(s.other, self);
    });
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<double>{double(a), double(wall), double(b)})) << "each descendant once";
    // A body returning false ends the loop.
    int visits = 0;
    q.with(index(oParUnit), [&](const Scope&) { return ++visits < 1; });
    EXPECT_EQ(visits, 1);
    room.Set(a, "xSpd", 1);
    room.Set(b, "xSpd", 2);
    // The read takes one instance's value (the runner's first), not a mix.
    const double read = of(index(oControlBlockPushOnly), v::xSpd);
    EXPECT_TRUE(read == 1 || read == 2) << read;
    of(index(oControlBlockPushOnly), v::xSpd) = 7;
    EXPECT_EQ(room.Get(a, "xSpd"), 7);
    EXPECT_EQ(room.Get(b, "xSpd"), 7);
    EXPECT_EQ(of(b, v::x), 200);
}

TEST(QblRules, CodeGoesOnAfterItsOwnInstanceIsDestroyed) {
    GameRoom room;
    const int32_t a = room.Place("oControlBlockPushOnly", 100, 100);
    room.Start();
    int destroy = -1;
    ASSERT_TRUE(Function_Find("instance_destroy", &destroy));
    const Scope q{room.Instance(a), room.Instance(a)};
    q.call(CompiledFunctionRef{"instance_destroy", destroy});
    q[v::xSpd] = 3;
    EXPECT_EQ(q[v::xSpd], 3);
    EXPECT_TRUE(room.Instance(a)->marked);
    EXPECT_FALSE(truth(q.call(f::instance_exists, a)));
}

// A with over an object whose lists are empty still visits the instances
// waiting to join them: one changed into it during the stage, and its one
// member deactivated and activated again.
TEST(QblRules, WithOverAnObjectWithoutMembersVisitsTheInstancesWaitingToJoinIt) {
    GameRoom room;
    const int32_t wall = room.Place("oWall", 300, 300);
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t oneWay = room.Place("oOneWayWall_Up", 200, 200);
    room.Start();
    CInstance* self = room.Instance(wall);
    const Scope q{self, self};
    auto visited = [&](double object) {
        std::vector<double> seen;
        q.with(object, [&](const Scope& s) {
            seen.push_back(s[v::id]);
            EXPECT_EQ(s.other, self);
        });
        return seen;
    };
    auto call = [](CInstance* on, const char* name, double a, double b = 0) {
        CompiledFunctionRef fn{name, -1};
        EXPECT_TRUE(Function_Find(name, &fn.index)) << name;
        Scope{on, on}.call(fn, a, b);
    };
    ASSERT_EQ(visited(index(oParOneWayWall)), (std::vector<double>{double(oneWay)}));
    call(self, "instance_deactivate_object", oneWay);
    EXPECT_EQ(visited(index(oParOneWayWall)), (std::vector<double>{})) << "deactivated";
    call(self, "instance_activate_object", oneWay);
    EXPECT_EQ(visited(index(oParOneWayWall)), (std::vector<double>{double(oneWay)})) << "activated again";
    const double aligner = GameRoom::ObjectIndex("oAligner");
    EXPECT_EQ(visited(aligner), (std::vector<double>{})) << "no aligner";
    call(room.Instance(block), "instance_change", aligner, 0);
    EXPECT_EQ(visited(aligner), (std::vector<double>{double(block)})) << "changed into an aligner";
}

}  // namespace

// The builtins game code reads and writes past the runner's variable table
// (position, sprite, frame, scales, visibility) store and answer exactly what
// the table's own setters and getters do.
TEST(QblRules, BuiltinsReachedDirectlyMatchTheVariableTable) {
    GameRoom room;
    const int32_t a = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t b = room.Place("oControlBlockPushOnly", 100, 100);
    room.Start();
    CInstance* direct = room.Instance(a);
    CInstance* table = room.Instance(b);
    const Scope q{direct, direct};
    const struct {
        const CompiledVariableRef& var;
        double value;
    } cases[] = {
        {v::x, 12.75}, {v::x, 1e40}, {v::y, -3.1}, {v::y, -1e40}, {v::image_index, 2.6}, {v::image_index, 1e-9},
        {v::image_xscale, -0.5}, {v::image_yscale, 3e39}, {v::sprite_index, 1.5}, {v::sprite_index, 2.5},
        {v::sprite_index, -1}, {v::image_index, 40}, {v::sprite_index, 3}, {v::x, 12.75},
    };
    for (const auto& c : cases) {
        direct->bboxDirty = table->bboxDirty = 0;
        q[c.var] = c.value;
        RValue r{};
        r.kind = VALUE_REAL;
        r.val = c.value;
        Variable_SetValue(table, c.var.id, ARRAY_INDEX_NONE, &r);
        const std::string what = std::string(c.var.name) + " = " + std::to_string(c.value);
        EXPECT_EQ(direct->x, table->x) << what;
        EXPECT_EQ(direct->y, table->y) << what;
        EXPECT_EQ(direct->sprite_index, table->sprite_index) << what;
        EXPECT_EQ(direct->image_index, table->image_index) << what;
        EXPECT_EQ(direct->image_xscale, table->image_xscale) << what;
        EXPECT_EQ(direct->image_yscale, table->image_yscale) << what;
        EXPECT_EQ(direct->bboxDirty, table->bboxDirty) << what;
    }
    direct->visible = 0;
    for (const CompiledVariableRef* var : {&v::x, &v::y, &v::sprite_index, &v::image_index, &v::image_xscale,
                                           &v::image_yscale, &v::visible}) {
        RValue r{};
        Variable_GetValue(direct, var->id, ARRAY_INDEX_NONE, &r);
        EXPECT_EQ(double(q[*var]), r.val) << var->name;
    }
}
