/*
 * Runs the ds_ builtins by name, and the helpers the runner calls directly, against the shared
 * tables of lists, maps, stacks, queues, priorities and grids. A script sees a structure as a
 * plain number, an index into the table of its kind. A list or map value can also carry a mark in
 * its kind bits saying that the number names a nested list or map. Clearing or destroying the
 * holder follows those marks; deleting one entry does not. Errors and console lines gather across
 * calls, so tests clear the errors before they look for a particular report.
 */
#include "runner/library/ds_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runner/core/game_options.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/object/object_base.h"
#include "runner/run/startup.h"
#include "tests/library/ds_fixture.h"

using namespace dstest;

namespace {

using DsBuiltins = DsTest;

TEST_F(DsBuiltins, RegisteredInKindGroupsWithTheirArgumentCounts) {
    std::vector<std::string> names;
    // Records are visited by index, so names keeps the order of registration, which the positions
    // below depend on.
    for (int i = 0; i < Function_Count(); ++i) {
        const BuiltinFunctionRecord* r = Function_Record(i);
        if (std::string(r->name).rfind("ds_", 0) == 0) names.push_back(r->name);
    }
    // An ASSERT, because the table below indexes names up to 129 and must not run past its end.
    ASSERT_EQ(names.size(), 130u);
    EXPECT_EQ(names.front(), "ds_set_precision");
    EXPECT_EQ(names[2], "ds_stack_create");
    // Each kind's group together, its write and read at its end (the map's
    // before the secure maps, which follow the other map builtins).
    const struct {
        size_t at;
        const char* name;
    } places[] = {
        {11, "ds_stack_write"}, {12, "ds_stack_read"}, {13, "ds_queue_create"}, {23, "ds_queue_write"},
        {24, "ds_queue_read"},  {25, "ds_list_create"}, {44, "ds_list_write"},  {45, "ds_list_read"},
        {46, "ds_map_create"},  {68, "ds_map_write"},   {69, "ds_map_read"},    {70, "ds_map_secure_save"},
        {73, "ds_map_secure_load_buffer"}, {74, "ds_priority_create"}, {88, "ds_priority_write"},
        {89, "ds_priority_read"}, {90, "ds_grid_create"}, {127, "ds_grid_sort"}, {128, "ds_grid_write"},
        {129, "ds_grid_read"},
    };
    for (const auto& p : places) EXPECT_EQ(names[p.at], p.name) << p.at;
    for (const char* kind : {"ds_stack_", "ds_queue_", "ds_list_", "ds_map_", "ds_priority_", "ds_grid_"}) {
        // A kind is in one piece when the distance from its first to its last entry equals its
        // count: the stack group runs from 2 to 12, which is 11 entries. A kind that is not found
        // at all leaves first at 130 and fails as well.
        size_t first = names.size(), last = 0, count = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].rfind(kind, 0) != 0) continue;
            first = std::min(first, i);
            last = i;
            ++count;
        }
        EXPECT_EQ(last - first + 1, count) << kind << " is one group";
    }
    struct Case {
        const char* name;
        int argc;
    };
    // A count of -1 marks a builtin that takes a varying number of values after the index.
    const Case counts[] = {{"ds_stack_push", -1}, {"ds_queue_enqueue", -1}, {"ds_list_add", -1},
                           {"ds_map_create", 0},  {"ds_grid_set_grid_region", 8}, {"ds_priority_add", 3},
                           {"ds_map_write", 1},   {"ds_priority_read", 2}};
    for (const Case& c : counts) {
        int index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
        EXPECT_EQ(Function_Record(index)->argumentCount, c.argc) << c.name;
        EXPECT_EQ(Function_Record(index)->flag, 1) << c.name;
    }
}

TEST_F(DsBuiltins, TheLowestFreeIndexIsReusedAndTablesGrowBySixteen) {
    EXPECT_EQ(Num("ds_list_create", {}), 0);
    EXPECT_EQ(Num("ds_list_create", {}), 1);
    EXPECT_EQ(Num("ds_list_create", {}), 2);
    // Freeing the middle index shows that a gap is filled before the table is extended.
    Call("ds_list_destroy", {1.0});
    EXPECT_EQ(Num("ds_list_create", {}), 1);
    EXPECT_EQ(Num("ds_map_create", {}), 0) << "kinds have tables of their own";
    for (int i = 1; i < 16; ++i) Call("ds_map_create", {});
    // Sixteen maps fill indexes 0 to 15 exactly, and the seventeenth is what makes the table grow.
    EXPECT_EQ(DS_Maps().Capacity(), 16);
    EXPECT_EQ(Num("ds_map_create", {}), 16);
    EXPECT_EQ(DS_Maps().Capacity(), 32);
    // The second argument of ds_exists is the kind: 1 asks for a map, 2 for a list.
    EXPECT_EQ(Num("ds_exists", {16.0, 1.0}), 1);
}

// Structures grown an item at a time through their builtins grow by a share
// of what they hold once they are large: 100,000 items cost 65 growths (16
// slots at a time up to 128, then an eighth more), where a fixed step of 16
// took 6,250, each moving the whole array. The growths are counted as the
// items go in. The queue keeps its fixed step (its text form writes its slots).
TEST_F(DsBuiltins, StructuresGrownAnItemAtATimeGrowGeometrically) {
    // Eight growths of 16 reach 128 slots; 57 more of an eighth each pass 100,000, which makes the
    // 65 expected of every route.
    constexpr int kItems = 100000;
    const struct {
        const char* what;
        // A null name means that the table of lists itself is what grows, so there is no structure
        // to create and the id is not used.
        const char* create;
        std::function<void(double id, double i)> add;
        std::function<int32_t(int32_t id)> capacity;
    } routes[] = {
        {"ds_list_set at the next position", "ds_list_create", [](double id, double i) { Call("ds_list_set", {id, i, i}); },
         [](int32_t id) { return DS_Lists().Get(id)->Capacity(); }},
        {"ds_list_insert at the end", "ds_list_create", [](double id, double i) { Call("ds_list_insert", {id, i, i}); },
         [](int32_t id) { return DS_Lists().Get(id)->Capacity(); }},
        {"ds_list_add", "ds_list_create", [](double id, double i) { Call("ds_list_add", {id, i}); },
         [](int32_t id) { return DS_Lists().Get(id)->Capacity(); }},
        {"ds_priority_add", "ds_priority_create", [](double id, double i) { Call("ds_priority_add", {id, i, i}); },
         [](int32_t id) { return DS_Priorities().Get(id)->Capacity(); }},
        {"ds_stack_push", "ds_stack_create", [](double id, double i) { Call("ds_stack_push", {id, i}); },
         [](int32_t id) { return DS_Stacks().Get(id)->Capacity(); }},
        {"the list table, by ds_list_create", nullptr, [](double, double) { Call("ds_list_create", {}); },
         [](int32_t) { return DS_Lists().Capacity(); }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.what);
        // Emptying the tables first gives each route a start that does not depend on what the one
        // before it left.
        DS_FreeAll();
        const int32_t id = route.create ? int32_t(Num(route.create, {})) : -1;
        int growths = 0;
        int32_t capacity = route.capacity(id);
        for (int i = 0; i < kItems; ++i) {
            route.add(id, i);
            const int32_t now = route.capacity(id);
            // A growth is seen as a change of capacity after a single add, so it is counted
            // however large the step was.
            if (now != capacity) ++growths;
            capacity = now;
        }
        EXPECT_EQ(growths, 65);
    }
    // The small capacities stay those of the fixed step.
    DS_FreeAll();
    const double list = Num("ds_list_create", {});
    for (int i = 0; i < 20; ++i) Call("ds_list_insert", {list, double(i), 1.0});
    EXPECT_EQ(DS_Lists().Get(0)->Capacity(), 32);
    // Position 99 needs 100 slots, and the step of 16 on top gives 116.
    Call("ds_list_set", {list, 99.0, 1.0});
    EXPECT_EQ(DS_Lists().Get(0)->Capacity(), 116);
}

TEST_F(DsBuiltins, MissingStructuresAreReported) {
    struct Case {
        const char* builtin;
        std::initializer_list<Val> args;
        const char* result;
    };
    // This leaves index 0 as a slot that was used and emptied, while index 5 below was never given
    // out. Destroying the two differs: 5 is reported, 0 is passed over in silence.
    Call("ds_list_create", {});
    Call("ds_list_destroy", {0.0});
    // The result column separates builtins that leave the result undefined from those that set it
    // to 0 before they look the structure up.
    const Case cases[] = {
        {"ds_list_size", {0.0}, "undefined"},
        {"ds_map_find_value", {3.0, "a"}, "undefined"},
        {"ds_map_add", {-1.0, "a", 1.0}, "0"},
        {"ds_grid_width", {0.0}, "0"},
        {"ds_stack_pop", {2.5}, "undefined"},
        {"ds_queue_size", {0.0}, "undefined"},
        {"ds_priority_find_min", {0.0}, "undefined"},
        {"ds_stack_destroy", {0.0}, "undefined"},
        {"ds_list_destroy", {5.0}, "undefined"},
    };
    for (const Case& c : cases) {
        // Without this a report from the row before would satisfy the check for this one.
        ClearErrors();
        EXPECT_EQ(Show(Call(c.builtin, c.args)), c.result) << c.builtin;
        EXPECT_TRUE(Reported("Data structure with index does not exist.")) << c.builtin;
    }
    ClearErrors();
    Call("ds_list_destroy", {0.0});
    EXPECT_EQ(LastError(), "") << "an emptied list slot inside the table is ignored";

    ClearErrors();
    const double s = Num("ds_stack_create", {});
    // The stack exists, so the report here comes from the missing value, although its text speaks
    // of the index.
    Call("ds_stack_push", {s});
    EXPECT_TRUE(Reported("Data structure with index does not exist.")) << "push without a value";
    ClearErrors();
    const double q = Num("ds_queue_create", {});
    Call("ds_queue_enqueue", {q});
    EXPECT_EQ(LastError(), "") << "enqueue without a value is silent";
    EXPECT_EQ(Num("ds_exists", {-1.0, 1.0}), 0);
    EXPECT_EQ(Num("ds_exists", {0.0, 7.0}), 0);
}

// Through the dispatcher, whose preset is undefined: a missing structure is
// reported and leaves the result undefined, but for the builtins that preset
// a value of their own.
TEST_F(DsBuiltins, AMissingStructureLeavesTheDispatchersPreset) {
    // ds_map_set_pre stands out: it copies its value argument into the result before the lookup,
    // and that argument is 2 in the call below.
    const std::map<std::string, double> presets = {
        {"ds_exists", 0},      {"ds_map_add", 0},         {"ds_map_add_list", 0},     {"ds_map_add_map", 0},
        {"ds_map_replace", 0}, {"ds_map_replace_list", 0}, {"ds_map_replace_map", 0}, {"ds_map_set_pre", 2},
        {"ds_grid_width", 0},  {"ds_grid_height", 0},
    };
    int checked = 0;
    for (int index = 0; index < Function_Count(); ++index) {
        const BuiltinFunctionRecord* record = Function_Record(index);
        if (!record || std::strncmp(record->name, "ds_", 3) != 0) continue;
        const std::string name = record->name;
        // The creators and the precision setting take no index of an existing structure, so they
        // have nothing to report; the secure map builtins are left out as well.
        if (name.find("_create") != std::string::npos || name.find("_secure_") != std::string::npos ||
            name == "ds_set_precision") {
            continue;
        }
        ClearErrors();
        // Index 99 was never created. Eight arguments are passed to all of them, enough for the
        // widest, ds_grid_set_grid_region, so that none reads past the array.
        RValue args[8] = {R(99), R(1), R(2), R(3), R(4), R(5), R(6), R(7)};
        RValue* pointers[8];
        for (int i = 0; i < 8; ++i) pointers[i] = &args[i];
        Val result;
        Function_CallByIndex(nullptr, nullptr, &result.v, 8, index, pointers);
        const auto preset = presets.find(name);
        if (preset == presets.end()) {
            EXPECT_TRUE(result.IsUndefined()) << name << " gave " << Show(result);
        } else {
            EXPECT_EQ(Show(result), Show(Val(preset->second))) << name;
        }
        // ds_exists is the one that may ask about a missing structure: it answers 0 without a
        // report.
        if (name != "ds_exists") {
            EXPECT_TRUE(Reported("Data structure with index does not exist.")) << name;
        }
        ++checked;
    }
    // Keeps the loop from passing because the filters above skipped nearly everything.
    EXPECT_GT(checked, 100);
}

TEST_F(DsBuiltins, StacksQueuesAndPriorities) {
    const double s = Num("ds_stack_create", {});
    Call("ds_stack_push", {s, 1.0, 2.0, 3.0});
    EXPECT_EQ(Num("ds_stack_pop", {s}), 3);
    EXPECT_EQ(Num("ds_stack_pop", {s}), 2);
    EXPECT_EQ(Num("ds_stack_top", {s}), 1);
    EXPECT_EQ(Num("ds_stack_pop", {s}), 1);
    // Popping an empty stack gives undefined but no report, since the stack itself exists;
    // LastError below is still empty.
    EXPECT_TRUE(Call("ds_stack_pop", {s}).IsUndefined());
    EXPECT_EQ(Num("ds_stack_empty", {s}), 1);
    EXPECT_EQ(LastError(), "");

    const double q = Num("ds_queue_create", {});
    // The values go in from left to right, so the head is the oldest, 1, and the tail the newest,
    // 2.
    Call("ds_queue_enqueue", {q, 1.0, 2.0});
    EXPECT_EQ(Num("ds_queue_head", {q}), 1);
    EXPECT_EQ(Num("ds_queue_tail", {q}), 2);
    EXPECT_EQ(Num("ds_queue_dequeue", {q}), 1);
    EXPECT_EQ(Num("ds_queue_size", {q}), 1);
    // The helpers work on the same table by plain index: the value 2 that the builtin left behind
    // is what the helper takes out.
    EXPECT_EQ(DsQueue_Size(static_cast<int32_t>(q)), 1);
    Val out;
    DsQueue_Dequeue(static_cast<int32_t>(q), &out.v);
    EXPECT_EQ(out.Real(), 2);

    const double p = Num("ds_priority_create", {});
    // The value comes first and its priority second. The texts are what the find and delete
    // builtins return; the numbers just order them.
    Call("ds_priority_add", {p, "low", 1.0});
    Call("ds_priority_add", {p, "high", 9.0});
    EXPECT_EQ(Call("ds_priority_find_max", {p}).Text(), "high");
    EXPECT_EQ(Num("ds_priority_find_priority", {p, "low"}), 1);
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).Text(), "low");
    EXPECT_EQ(Num("ds_priority_size", {p}), 1);
}

TEST_F(DsBuiltins, MapsThroughTheirBuiltins) {
    const double m = Num("ds_map_create", {});
    EXPECT_EQ(Num("ds_map_add", {m, "a", 1.0}), 1);
    // Adding to a key that is present returns 0 and keeps the old value, as the next lookup shows.
    EXPECT_EQ(Num("ds_map_add", {m, "a", 2.0}), 0);
    EXPECT_EQ(Num("ds_map_find_value", {m, "a"}), 1);
    EXPECT_EQ(Num("ds_map_replace", {m, "a", 3.0}), 1);
    EXPECT_EQ(Num("ds_map_find_value", {m, "a"}), 3);
    // The 0 means that nothing was there to replace, yet the value is stored: b exists afterwards.
    EXPECT_EQ(Num("ds_map_replace", {m, "b", 4.0}), 0);
    EXPECT_EQ(Num("ds_map_exists", {m, "b"}), 1);
    // The post form returns the value from before the write, 3. For a new key there is none, and
    // it returns the written 6.
    EXPECT_EQ(Num("ds_map_set_post", {m, "a", 5.0}), 3);
    EXPECT_EQ(Num("ds_map_set_post", {m, "n", 6.0}), 6);
    EXPECT_EQ(Num("ds_map_set_pre", {m, "a", 7.0}), 7);
    EXPECT_EQ(Num("ds_map_set_pre", {9.0, "a", 7.0}), 7) << "a missing map keeps the preset copy";
    EXPECT_TRUE(Reported("Data structure with index does not exist."));
    Call("ds_map_delete", {m, "n"});
    EXPECT_EQ(Num("ds_map_size", {m}), 2);
    // The walk follows the map's own order: b comes before a although a was added first.
    EXPECT_EQ(Call("ds_map_find_first", {m}).Text(), "b");
    EXPECT_EQ(Call("ds_map_find_next", {m, "b"}).Text(), "a");
    EXPECT_TRUE(Call("ds_map_find_next", {m, "a"}).IsUndefined());
    EXPECT_EQ(Call("ds_map_find_last", {m}).Text(), "a");
    EXPECT_EQ(Call("ds_map_find_previous", {m, "a"}).Text(), "b");

    const double l = Num("ds_list_create", {});
    ClearErrors();
    EXPECT_EQ(Num("ds_map_add_list", {m, "l", l}), 1);
    const Val key("l");
    // The mark is an extra bit in the kind of the stored value. Reading through the builtin strips
    // it, so scripts see an ordinary real.
    EXPECT_EQ(DS_Maps().Get(0)->Find(&key.v)->value.kind, VALUE_REAL | kDsMarkList);
    const Val lv = Call("ds_map_find_value", {m, "l"});
    EXPECT_EQ(lv.Kind(), VALUE_REAL) << "read back without the mark";
    // A string is not taken as an index even though list 0 exists.
    EXPECT_EQ(Num("ds_map_add_list", {m, "s", "0"}), 0);
    EXPECT_TRUE(Reported("Invalid list index for value"));
    ClearErrors();
    // No map 5 exists. The index is checked when it is added, so a mark cannot start out naming a
    // dead structure.
    EXPECT_EQ(Num("ds_map_add_map", {m, "m", 5.0}), 0);
    EXPECT_TRUE(Reported("Invalid map index for value"));
    // A map may hold itself; the mark cycle this makes is dealt with when the map is cleared or
    // destroyed.
    EXPECT_EQ(Num("ds_map_replace_map", {m, "self", m}), 0) << "added, not replaced";
    EXPECT_EQ(Num("ds_map_replace_map", {m, "self", m}), 1);
}

TEST_F(DsBuiltins, ListsThroughTheirBuiltins) {
    const double l = Num("ds_list_create", {});
    Call("ds_list_add", {l, "x", 2.0});
    // Writing at position 5 of a list of 2 fills the gap, so the size becomes 6.
    Call("ds_list_set", {l, 5.0, "y"});
    EXPECT_EQ(Num("ds_list_size", {l}), 6);
    EXPECT_TRUE(Call("ds_list_find_value", {l, 9.0}).IsUndefined());
    EXPECT_EQ(Num("ds_list_find_index", {l, "y"}), 5);
    EXPECT_EQ(Call("ds_list_set_post", {l, 0.0, "z"}).Text(), "x");
    EXPECT_EQ(Call("ds_list_set_pre", {l, 0.0, "w"}).Text(), "w");
    // The list starts w, 2 and so on. Inserting at 0 gives first, w, 2; deleting position 1 takes
    // out w; replacing position 1 turns the 2 into 3. The size is 6 again.
    Call("ds_list_insert", {l, 0.0, "first"});
    Call("ds_list_delete", {l, 1.0});
    Call("ds_list_replace", {l, 1.0, 3.0});
    EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Text(), "first");
    EXPECT_EQ(Num("ds_list_find_value", {l, 1.0}), 3);

    // The precision is one setting for all the structures, so it is put back to a small value
    // below. At 0.5 a search for 3.4 matches the 3 at position 1, as they are 0.4 apart.
    Call("ds_set_precision", {-0.5});
    EXPECT_EQ(Num("ds_list_find_index", {l, 3.4}), 1) << "the precision is the absolute value";
    Call("ds_set_precision", {1e-08});
    EXPECT_EQ(Num("ds_list_find_index", {l, 3.4}), -1);

    // The marks are separate bits, and setting the second does not clear the first.
    Call("ds_list_mark_as_list", {l, 1.0});
    const Val marked = Call("ds_list_mark_as_map", {l, 1.0});
    EXPECT_EQ(marked.Kind(), VALUE_REAL) << "the result carries no mark";
    EXPECT_EQ(DS_Lists().Get(0)->GetValue(1)->kind, VALUE_REAL | kDsMarkList | kDsMarkMap) << "both marks kept";
    EXPECT_TRUE(Call("ds_list_mark_as_map", {l, 40.0}).IsUndefined());

    const double m = Num("ds_map_create", {});
    DsList_AddMap(static_cast<int32_t>(l), static_cast<int32_t>(m));
    EXPECT_EQ(Num("ds_list_size", {l}), 7);
    // The list held 6 items, so the added map sits at position 6 with its mark already set.
    EXPECT_EQ(DS_Lists().Get(0)->GetValue(6)->kind, VALUE_REAL | kDsMarkMap);
    EXPECT_EQ(Call("ds_list_find_value", {l, 6.0}).Kind(), VALUE_REAL);
}

TEST_F(DsBuiltins, ClearingDestroysMarkedStructuresAndDeletingDoesNot) {
    const double l = Num("ds_list_create", {});
    const double inner = Num("ds_map_create", {});
    Call("ds_list_add", {l, inner});
    Call("ds_list_mark_as_map", {l, 0.0});
    // Deleting an entry just drops the number that names the map. After this the map has no
    // holder, yet it stays alive at its index.
    Call("ds_list_delete", {l, 0.0});
    EXPECT_EQ(Num("ds_exists", {inner, 1.0}), 1) << "delete releases without destroying";
    Call("ds_list_add", {l, inner});
    Call("ds_list_mark_as_map", {l, 0.0});
    // The map marked inside the list goes, while the list itself stays and is merely emptied.
    Call("ds_list_clear", {l});
    EXPECT_EQ(Num("ds_exists", {inner, 1.0}), 0);
    EXPECT_EQ(Num("ds_exists", {l, 2.0}), 1);

    const double m = Num("ds_map_create", {});
    const double nested = Num("ds_list_create", {});
    Call("ds_map_add_list", {m, "k", nested});
    Call("ds_map_delete", {m, "k"});
    EXPECT_EQ(Num("ds_exists", {nested, 2.0}), 1);
    // The same pair again, now removed by destroying the map, which follows the mark that
    // ds_map_delete ignored.
    Call("ds_map_add_list", {m, "k", nested});
    Call("ds_map_destroy", {m});
    EXPECT_EQ(Num("ds_exists", {nested, 2.0}), 0);
}

TEST_F(DsBuiltins, MarkCyclesEnd) {
    // A list marked inside itself, destroyed once.
    const double l = Num("ds_list_create", {});
    Call("ds_list_add", {l, l});
    Call("ds_list_mark_as_list", {l, 0.0});
    // The list meets its own index while it is being cleared. Following that mark would destroy
    // the structure the call is still working on.
    Call("ds_list_clear", {l});
    EXPECT_EQ(Num("ds_exists", {l, 2.0}), 1) << "a list being cleared is not destroyed by its own mark";
    Call("ds_list_add", {l, l});
    Call("ds_list_mark_as_list", {l, 0.0});
    Call("ds_list_destroy", {l});
    EXPECT_EQ(Num("ds_exists", {l, 2.0}), 0);

    // Two maps naming each other.
    const double a = Num("ds_map_create", {});
    const double b = Num("ds_map_create", {});
    Call("ds_map_add_map", {a, "b", b});
    Call("ds_map_add_map", {b, "a", a});
    // Clearing a destroys b, and b names a in turn. That mark is passed over, so a is left empty
    // but alive.
    Call("ds_map_clear", {a});
    EXPECT_EQ(Num("ds_exists", {b, 1.0}), 0);
    EXPECT_EQ(Num("ds_exists", {a, 1.0}), 1);
    const double c = Num("ds_map_create", {});
    Call("ds_map_add_map", {a, "c", c});
    Call("ds_map_add_map", {c, "a", a});
    // Here the start of the cycle is to go as well: both maps disappear, and the way back from c
    // to a raises no report.
    Call("ds_map_destroy", {a});
    EXPECT_EQ(Num("ds_exists", {a, 1.0}), 0);
    EXPECT_EQ(Num("ds_exists", {c, 1.0}), 0);
    EXPECT_EQ(LastError(), "");
}

// Marks nested 20,000 deep, each structure holding the next one; every third
// link is a map. Destroying or clearing the root takes the whole chain on a
// stack of 512 KB, which a walk recursing once per link would overflow.
TEST_F(DsBuiltins, DeepMarkChainsAreDestroyedWhole) {
    constexpr int kDepth = 20000;
    // Links 2, 5, 8 and so on are maps and the others lists, so the walk has to cross between the
    // two tables.
    const auto everyThird = [](int i) { return i % 3 == 2; };
    const auto live = [](const std::vector<ChainLink>& chain) {
        int n = 0;
        // Lists and maps have separate tables, so a link's index means nothing without its map
        // flag.
        for (const ChainLink& c : chain) n += c.map ? DS_Maps().Get(c.index) != nullptr : DS_Lists().Get(c.index) != nullptr;
        return n;
    };
    auto chain = MarkChain(kDepth, everyThird, false);
    // The chain is built on the normal stack, and just the destroying call runs on the small one.
    qbtest::RunOnStack(512 * 1024, [&] { Call("ds_list_destroy", {static_cast<double>(chain[0].index)}); });
    EXPECT_EQ(live(chain), 0);
    // Cleared rather than destroyed, with the chain's end naming the root:
    // the root stays, being cleared, and everything below it goes.
    chain = MarkChain(kDepth, everyThird, true);
    qbtest::RunOnStack(512 * 1024, [&] { Call("ds_list_clear", {static_cast<double>(chain[0].index)}); });
    // The one survivor is the root. Its size of 0 shows that it was emptied, not merely skipped.
    EXPECT_EQ(live(chain), 1);
    EXPECT_EQ(Num("ds_list_size", {static_cast<double>(chain[0].index)}), 0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(DsBuiltins, CopiesShareNestedStructures) {
    const double a = Num("ds_list_create", {});
    const double b = Num("ds_list_create", {});
    const double inner = Num("ds_map_create", {});
    Call("ds_list_add", {a, inner});
    Call("ds_list_mark_as_map", {a, 0.0});
    Call("ds_list_copy", {b, a});
    // The copy takes over the number with its mark, not the map behind it, so both lists name the
    // same map.
    EXPECT_EQ(DS_Lists().Get(static_cast<int32_t>(b))->GetValue(0)->kind, VALUE_REAL | kDsMarkMap);
    Call("ds_list_destroy", {a});
    EXPECT_EQ(Num("ds_exists", {inner, 1.0}), 0) << "both named it; the first destroy takes it";
    // The mark in b now names a dead map, and clearing b passes over it without a report.
    Call("ds_list_clear", {b});
    EXPECT_EQ(LastError(), "");
}

TEST_F(DsBuiltins, GridAccessorsCheckedAndUnchecked) {
    const double g = Num("ds_grid_create", {3.0, 2.0});
    Call("ds_grid_set", {g, 2.0, 1.0, "v"});
    EXPECT_EQ(Call("ds_grid_get", {g, 2.0, 1.0}).Text(), "v");
    EXPECT_TRUE(Call("ds_grid_get", {g, -1.0, 0.0}).IsUndefined());
    Call("ds_grid_set", {g, 3.0, 0.0, "w"});
    // The read at [-1,0] leaves the same line as the write, with the word writing in both.
    EXPECT_NE(MainConsole().find("Grid 0, index out of bounds writing [-1,0] - size is [3,2]\n"), std::string::npos);
    EXPECT_NE(MainConsole().find("Grid 0, index out of bounds writing [3,0] - size is [3,2]\n"), std::string::npos);
    EXPECT_EQ(LastError(), "") << "out of bounds is only a console line";

    // False turns the accessors' checks off. A bad position or a missing grid then gives
    // undefined, with neither a console line nor an error.
    Run_SetReleaseMode(false);
    EXPECT_EQ(Call("ds_grid_get", {g, 2.0, 1.0}).Text(), "v");
    EXPECT_TRUE(Call("ds_grid_get", {g, 5.0, 9.0}).IsUndefined()) << "unchecked reads stay inside the grid";
    EXPECT_TRUE(Call("ds_grid_get", {42.0, 0.0, 0.0}).IsUndefined());
    Call("ds_grid_set", {42.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(MainConsole().find("[5,9]"), std::string::npos) << "no line without the checks";
    // Without the checks a mix is noted only when a string follows a number.
    const double mixed = Num("ds_grid_create", {2.0, 1.0});
    // The scan meets the string first and the number second. Unchecked, that order stays silent;
    // with the checks back on, the same call leaves the warning. Either way the string wins over
    // the number.
    Call("ds_grid_set_region", {mixed, 0.0, 0.0, 0.0, 0.0, "a"});
    Call("ds_grid_set_region", {mixed, 1.0, 0.0, 1.0, 0.0, 1.0});
    EXPECT_EQ(Call("ds_grid_get_max", {mixed, 0.0, 0.0, 1.0, 0.0}).Text(), "a");
    EXPECT_EQ(MainConsole().find("Warning::"), std::string::npos);
    Run_SetReleaseMode(true);
    Call("ds_grid_get_max", {mixed, 0.0, 0.0, 1.0, 0.0});
    EXPECT_NE(MainConsole().find("Warning:: ds_grid_get_max called"), std::string::npos);

    EXPECT_EQ(Call("ds_grid_set_post", {g, 2.0, 1.0, "n"}).Text(), "v");
    EXPECT_EQ(Call("ds_grid_set_pre", {g, 2.0, 1.0, "p"}).Text(), "p");
    // The cell was never set, so adding 2 leaves 2 and multiplying by 4 gives the 8 read below.
    // The add at [7,0] changes nothing and leaves a line.
    Call("ds_grid_add", {g, 0.0, 0.0, 2.0});
    Call("ds_grid_multiply", {g, 0.0, 0.0, 4.0});
    Call("ds_grid_add", {g, 7.0, 0.0, 2.0});
    EXPECT_NE(MainConsole().find("Grid 0, index out of bounds writing [7,0] - size is [3,2]\n"), std::string::npos);
    EXPECT_EQ(Num("ds_grid_get", {g, 0.0, 0.0}), 8);
    // The region reaches past the grid and is cut to its 3 by 2 cells, so a sum of ones gives 6.
    Call("ds_grid_set_region", {g, 0.0, 0.0, 9.0, 9.0, 1.0});
    EXPECT_EQ(Num("ds_grid_get_sum", {g, 0.0, 0.0, 2.0, 1.0}), 6);
    EXPECT_EQ(Num("ds_grid_value_disk_exists", {g, 1.0, 1.0, 1.0, 1.0}), 1);
}

TEST_F(DsBuiltins, GridSizesAreChecked) {
    ClearErrors();
    EXPECT_EQ(Num("ds_grid_create", {-1.0, 5.0}), -1);
    EXPECT_TRUE(Reported("invalid grid size [-1,5]"));
    ClearErrors();
    // 65536 times 65536 is 2 to the 32nd, which wraps to 0 in 32 bits, so a check on the wrapped
    // product alone would let it through.
    EXPECT_EQ(Num("ds_grid_create", {65536.0, 65536.0}), -1);
    EXPECT_TRUE(Reported("invalid grid size"));
    // Neither refused grid has taken a slot in the table.
    EXPECT_EQ(DS_Grids().Used(), 0);

    const double g = Num("ds_grid_create", {2.0, 2.0});
    ClearErrors();
    // A dimension of 0 is refused before the cells are touched, so the grid can still be used and
    // the next resize works.
    Call("ds_grid_resize", {g, 0.0, 3.0});
    EXPECT_TRUE(Reported("Error: Can not resize a grid with a dimension of <=0\n"));
    EXPECT_TRUE(ErrorReport_AbortReported()) << "fatal";
    EXPECT_EQ(Num("ds_grid_width", {g}), 2) << "the grid keeps its size";
    ClearErrors();
    Call("ds_grid_resize", {g, 4.0, 1.0});
    EXPECT_EQ(Num("ds_grid_width", {g}), 4);
    EXPECT_EQ(Num("ds_grid_height", {g}), 1);
}

TEST_F(DsBuiltins, HelpersBuildMapsForTheRunner) {
    const int32_t mi = DsMap_Create();
    const double m = mi;
    DsMap_AddInt(mi, "i", 3);
    DsMap_AddInt64(mi, "big", int64_t{1} << 40);
    DsMap_AddString(mi, "s", "text");
    // The first value of a key stays, as with ds_map_add: the lookup below still finds text.
    DsMap_AddString(mi, "s", "ignored");
    const int32_t l = DsList_Create();
    DsList_AddReal(l, 9);
    DsMap_AddList(mi, "l", l);
    // The Direct helpers tell the outcome by their return value: false for a key already present
    // and for an index with no map.
    EXPECT_TRUE(DsMap_AddRealDirect(mi, "d", 1.5));
    EXPECT_FALSE(DsMap_AddStringDirect(mi, "d", "again"));
    EXPECT_FALSE(DsMap_AddRealDirect(77, "d", 1.5)) << "a dead index is never written through";
    EXPECT_EQ(Num("ds_map_find_value", {m, "i"}), 3);
    EXPECT_EQ(Call("ds_map_find_value", {m, "big"}).Kind(), VALUE_INT64);
    EXPECT_EQ(Call("ds_map_find_value", {m, "s"}).Text(), "text");
    // Five keys: i, big, s, l and d. The repeated s and d added nothing.
    EXPECT_EQ(Num("ds_map_size", {m}), 5);
    // DsMap_AddList marks the value as a list, so destroying the map takes the list with it.
    DsMap_Destroy(mi);
    EXPECT_EQ(Num("ds_exists", {static_cast<double>(l), 2.0}), 0) << "the list went with its map";

    // A pair holds a key, a number and a text; the text is used unless it is null, in which case
    // the number is. The first status wins over the second.
    const DsMapPair pairs[] = {{"status", 0, "ok"}, {"id", 7, nullptr}, {"status", 0, "second"}};
    const int32_t p = DsMap_CreateFromPairs(3, pairs);
    EXPECT_EQ(Call("ds_map_find_value", {static_cast<double>(p), "status"}).Text(), "ok");
    EXPECT_EQ(Num("ds_map_find_value", {static_cast<double>(p), "id"}), 7);
    ClearErrors();
    // Unlike DsMap_AddRealDirect, this helper reports the missing map as the builtins do.
    DsMap_AddReal(99, "x", 1);
    EXPECT_TRUE(Reported("Data structure with index does not exist."));
}

TEST_F(DsBuiltins, ValuesHeldOnlyByStructuresSurviveACollection) {
    const bool saved = g_Header.scriptObjects;
    g_Header.scriptObjects = true;
    // Nothing refers to this object. It is the counterpart showing that the collector does free
    // what no structure holds.
    ZZObjectBase* loose = Object_NewWithSlots(1);
    // Makes an object, hands its address out through o and returns a value that refers to it. The
    // structures are meant to hold the one lasting reference; the pointers here are just for
    // asking about it.
    auto object = [](ZZObjectBase*& o) {
        o = Object_NewWithSlots(1);
        RValue v = U();
        v.kind = VALUE_OBJECT;
        v.pObj = o;
        return Val(v);
    };
    ZZObjectBase *inList, *inGrid, *mapKey, *inQueue, *inStack, *priority;
    Call("ds_list_add", {Num("ds_list_create", {}), object(inList)});
    const double g = Num("ds_grid_create", {1.0, 1.0});
    Call("ds_grid_set", {g, 0.0, 0.0, object(inGrid)});
    // Here the object is the key, and in the priority queue below it is the priority, so the
    // collector has to look at more than the stored values.
    Call("ds_map_add", {Num("ds_map_create", {}), object(mapKey), 1.0});
    Call("ds_queue_enqueue", {Num("ds_queue_create", {}), object(inQueue)});
    Call("ds_stack_push", {Num("ds_stack_create", {}), object(inStack)});
    Call("ds_priority_add", {Num("ds_priority_create", {}), 1.0, object(priority)});
    // ObjectGC_Collect tells whether the object it was given was freed, so false means that a
    // structure kept it alive.
    for (ZZObjectBase* held : {inList, inGrid, mapKey, inQueue, inStack, priority}) {
        EXPECT_FALSE(ObjectGC_Collect(held)) << "held by a structure";
    }
    EXPECT_TRUE(ObjectGC_Collect(loose));
    ObjectGC_Collect(nullptr);
    EXPECT_GE(inList->m_tableIndex, 0) << "still registered after a collection";
    // The order matters: freeing the structures drops the last references, the collection then
    // frees the objects, and the pool goes after that. The object pointers above must not be used
    // from here on.
    DS_FreeAll();
    ObjectGC_Collect(nullptr);
    ZZObjectBase::FreePool();
    g_Header.scriptObjects = saved;
}

}  // namespace
