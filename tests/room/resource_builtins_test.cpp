// The resource builtins over a writer-made game: their registration, absent
// values and messages for dead indices, object parents, room template edits,
// tile colour words, the two orders of the asset lookups and the legacy sound
// rows under either audio system.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "runner/audio/legacy_sound.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/array.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_control.h"
#include "runner/data_file/data_file.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/time_line.h"
#include "runner/room/path.h"
#include "runner/room/path_table.h"
#include "runner/room/resource_builtins.h"
#include "runner/room/room.h"
#include "runner/room/room_services.h"
#include "runner/room/room_table.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

using libtest::Held;
using valuetest::Real;
using valuetest::Str;

// Object, sprite, path, room and script indices of the test game.
enum : int { kObjA = 0, kObjB = 1, kObjC = 2, kObjShared = 3 };

// The order of the pushes fixes every resource index the tests use, and the objects have to match
// the kObj constants. Some names are used by two kinds of resource on purpose, mostly at unequal
// or non-zero indices, so a lookup shows which table answered.
qbw::GameData MakeGame(bool legacyAudio) {
    qbw::GameData g;
    g.sprites.push_back(qbw::Sprite{.name = "spr_one"});
    g.sprites.push_back(qbw::Sprite{.name = "shared"});  // also an object's name
    g.AddObject("obj_a");
    g.AddObject("obj_b", kObjA);  // a is b's parent
    g.AddObject("obj_c", kObjB);
    g.AddObject("shared");
    g.backgrounds.push_back(qbw::Background{.name = "bg_one"});
    g.paths.push_back(qbw::Path{.name = "pth_line", .points = {{0, 0, 100}, {100, 0, 50}}});
    g.paths.push_back(qbw::Path{.name = "rm_twin", .points = {{0, 0, 100}}});  // also a room's name
    g.timeLines.push_back(qbw::TimeLine{.name = "tl_empty"});
    g.timeLines.push_back(qbw::TimeLine{.name = "scr_twin"});  // also a script's name
    g.AddScript("scr_twin");
    g.AddRoom("rm_first");
    g.AddRoom("rm_twin");
    // The audio system is chosen by this option bit in the written data, so it has to be settled
    // before the game is serialised and loaded.
    if (legacyAudio) g.options.bits &= ~qbw::kOptNewAudio;
    return g;
}

// Loads a generated game for each test and collects what the builtins report. Error reports go to
// a list through the dialog hook, console text goes to a file in a temporary directory, and
// TearDown puts back the global state that Load changed.
class Resources : public ::testing::Test {
protected:
    // Writes the game to memory and loads it through the regular loader, so the builtins work on
    // tables filled as in a normal start. A failed load ends only this function.
    void Load(bool legacyAudio) {
        qbw::RegisterSampleBuiltins();
        bytes = qbw::WriteGameData(MakeGame(legacyAudio));
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        int index = -1;
        // The function registry outlives a single test, and RegisterAlone may have emptied it.
        // Looking for one known name tells whether the resource builtins still have to be
        // registered.
        if (!Function_Find("sprite_exists", &index)) Resource_RegisterFunctions();
        Object_InstallHooks();  // the object table's name finder
        // Every report reaches the dialog hook, which keeps its text.
        saved = g_Launch;
        // The launch settings were copied to saved just before, since dialogs must be enabled and
        // headless mode disabled for a report to reach the hook.
        g_Launch.headless = false;
        g_Launch.errorDialogs = true;
        s_reports = &reports;
        // The lambda captures nothing and so has no way to the fixture object; it finds the
        // running test's list through the static pointer set just above.
        ErrorReport_Hooks().showErrorDialog = [](const char* text, bool) {
            s_reports->push_back(text);
            return 0;
        };
        Console_SetHeadless(true);
        // Debug output goes to a file because several builtins answer misuse with a console line
        // and no error report. DebugText reads it back.
        Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    }
    void SetUp() override { Load(false); }
    // The hook is removed first because it writes into a member of this fixture. The debug file is
    // closed before the temporary directory member is destroyed, and the error flags are cleared
    // so that a fatal report in one test does not carry over to the next.
    void TearDown() override {
        ErrorReport_Hooks().showErrorDialog = nullptr;
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        Console_SetDebugOutputFile(nullptr);
        Console_SetHeadless(false);
        g_Launch = saved;
        Runner_FreeGameData();
        g_RoomRequest = -1;
    }

    // Calls the builtin by name; the arguments are consumed.
    void CallInto(Held& out, const char* name, std::vector<RValue> args) {
        // The pointers refer to elements of args, which is not resized afterwards, so they stay
        // valid for the call. The values are freed even when the name was not found.
        std::vector<RValue*> pointers;
        for (RValue& a : args) pointers.push_back(&a);
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        // The preceding check is not fatal, so the index has to be tested again before the call.
        if (index >= 0) Function_CallByIndex(nullptr, nullptr, &out.v, int(args.size()), index, pointers.data());
        for (RValue& a : args) RValue_Free(&a);
    }
    // Checks the kind as well as the value; a builtin that returns undefined therefore cannot pass
    // as one that returns 0.
    double Number(const char* name, std::vector<RValue> args) {
        Held out;
        CallInto(out, name, std::move(args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
        return out.real();
    }
    std::string Text(const char* name, std::vector<RValue> args) {
        Held out;
        CallInto(out, name, std::move(args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING)) << name;
        return out.text();
    }
    // Serves setters, whose result is undefined, and calls made only for their effect. The result
    // is released when out goes out of scope.
    uint32_t KindOf(const char* name, std::vector<RValue> args) {
        Held out;
        CallInto(out, name, std::move(args));
        return out.kind();
    }
    // The reports since the last call, each reduced to whether it holds the text.
    std::vector<std::string> TakeReports() {
        // Swapping with an empty list hands over the reports and clears them in one step, so each
        // check sees only what happened since the previous one.
        std::vector<std::string> r;
        r.swap(reports);
        return r;
    }
    // A substring search, because a full report can carry more text around the message, such as
    // the FATAL ERROR heading.
    static bool Holds(const std::string& report, const std::string& message) { return report.find(message) != std::string::npos; }
    std::string DebugText() const { return qbtest::ReadFile(dir.file("debug.txt")); }

    // The serialised game is a member and not a local of Load, so the buffer lives as long as the
    // fixture.
    std::vector<uint8_t> bytes;
    std::vector<std::string> reports;
    // Points at the list of the test now running and is set anew by each Load. It dangles once
    // that fixture is gone, which is harmless only because TearDown removes the hook.
    static inline std::vector<std::string>* s_reports = nullptr;
    LaunchSettings saved;
    qbtest::TempDir dir;
};

// ---- Registration ----

struct Registered {
    std::vector<std::string> names;
    // Returns the position in registration order, or -1. The position is the function index, since
    // RegisterAlone fills the list from an empty registry.
    int Find(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return int(i);
        }
        return -1;
    }
};

// Empties the registry first so that indices start at 0, then registers the resource builtins
// under the given model. The header flag is restored, but the registry is left filled, which lets
// the caller go on with Function_Find and Function_Record.
Registered RegisterAlone(bool version2) {
    const bool savedModel = g_Header.version2;
    g_Header.version2 = version2;
    Function_Free();
    Resource_RegisterFunctions();
    Registered r;
    for (int i = 0; i < Function_Count(); ++i) r.names.push_back(Function_Record(i)->name);
    g_Header.version2 = savedModel;
    return r;
}

TEST(ResourceRegistration, FamiliesInOrderWithTheirCountsAndFlags) {
    const Registered v1 = RegisterAlone(false);
    // The families follow each other: sprites, backgrounds, sounds, fonts,
    // scripts, paths, time lines, objects, rooms, assets.
    const char* firsts[] = {"sprite_exists", "background_exists", "sound_exists",   "font_exists", "script_exists",
                            "path_exists",   "timeline_exists",   "object_exists", "room_exists", "asset_get_index"};
    for (size_t i = 0; i + 1 < std::size(firsts); ++i) {
        EXPECT_LT(v1.Find(firsts[i]), v1.Find(firsts[i + 1])) << firsts[i];
        // The order check alone would accept a missing family, because -1 is less than any index.
        // The last family needs no such check: it must lie above one that was found.
        EXPECT_GE(v1.Find(firsts[i]), 0) << firsts[i];
    }
    EXPECT_EQ(v1.Find("sprite_exists"), 0);
    // The version-1 model: 196 names of the tables with script_execute, less room_get_camera.
    EXPECT_EQ(v1.Find("asset_get_type"), 194);
    // These two depth builtins belong to the version-1 model only, and room_get_camera to the
    // other. The second registration below checks the reverse.
    EXPECT_GE(v1.Find("object_get_depth"), 0);
    EXPECT_GE(v1.Find("object_set_depth"), 0);
    EXPECT_EQ(v1.Find("room_get_camera"), -1);

    struct Case {
        const char* name;
        int count;
        bool flag;
    };
    const Case cases[] = {
        {"sprite_exists", 1, false},         {"sprite_name", 1, false},
        {"sprite_get_bbox_left", 1, false},  {"sprite_set_offset", 3, true},
        {"sprite_collision_mask", 9, false}, {"sprite_add", 6, true},
        {"sprite_replace", 7, true},         {"sprite_get_tpe", 2, false},
        {"sprite_set_cache_size_ext", 3, false}, {"sprite_prefetch_multi", 1, true},
        {"background_create_from_screen", 6, true}, {"background_create_from_surface", 7, true},
        {"background_flush", 1, true},       {"sound_discard", 1, false},
        {"sound_restore", 1, false},         {"audio_delete", 1, true},
        {"font_get_fontname", 1, false},     {"font_replace", 7, true},
        {"font_set_cache_size", 2, false},   {"script_execute", -1, false},
        {"script_get_text", 1, false},       {"path_add", 0, true},
        {"path_insert_point", 5, true},      {"timeline_max_moment", 1, true},
        {"timeline_moment_add_script", 3, true}, {"object_is_ancestor", 2, false},
        {"object_event_add", 4, true},       {"room_set_view", 16, true},
        {"room_set_background", 12, true},   {"room_tile_add_ext", 12, true},
        {"asset_get_index", 1, true},        {"asset_get_type", 1, true},
    };
    // The lookups run against the registry that the version-1 registration left behind, so this
    // loop has to come before the registry is rebuilt.
    for (const Case& c : cases) {
        int index = -1;
        ASSERT_TRUE(Function_Find(c.name, &index)) << c.name;
        // An index is only good for the current registry contents; the record is fetched again
        // after each lookup for that reason.
        const BuiltinFunctionRecord* r = Function_Record(index);
        EXPECT_EQ(r->argumentCount, c.count) << c.name;
        EXPECT_EQ(r->flag, c.flag ? 1 : 0) << c.name;
    }
    // Two names of one builtin share its function.
    int a = -1, b = -1;
    Function_Find("background_prefetch", &a);
    Function_Find("background_flush", &b);
    EXPECT_EQ(Function_Record(a)->function, Function_Record(b)->function);

    const Registered v2 = RegisterAlone(true);
    EXPECT_EQ(v2.Find("object_get_depth"), -1);
    EXPECT_EQ(v2.Find("object_set_depth"), -1);
    int camera = -1;
    ASSERT_TRUE(Function_Find("room_get_camera", &camera));
    EXPECT_EQ(Function_Record(camera)->flag, 1);
    // Compared with 194 before: the two depth builtins go and room_get_camera comes, so 194 - 2 +
    // 1 = 193.
    EXPECT_EQ(v2.Find("asset_get_type"), 193);
    // Leaves the registry empty and not filled with the version-2 set, so the next fixture that
    // finds no sprite_exists registers its builtins afresh.
    Function_Free();
}

// ---- Dead indices ----

TEST_F(Resources, DeadIndicesGiveTheirAbsentValuesAndMessages) {
    // Absent values follow no single rule: some getters give -1, others 0, and a delete gives 0,
    // or -1 for sprites. Each row therefore spells out its own number and whether a message is
    // expected.
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double result;
        const char* report;  // "" when none
    };
    // The index lies far beyond the few entries of each table in the test game, so one value is
    // dead for all kinds of resource.
    const double dead = 57;
    std::vector<Case> cases;
    cases.push_back({"path_get_length", {Real(dead)}, -1, ""});
    cases.push_back({"path_get_time", {Real(dead), Real(0.5)}, -1, ""});
    cases.push_back({"path_get_kind", {Real(dead)}, -1, ""});
    cases.push_back({"path_get_closed", {Real(dead)}, 0, ""});
    cases.push_back({"path_get_point_x", {Real(dead), Real(0)}, -1, ""});
    cases.push_back({"path_get_speed", {Real(dead), Real(0.5)}, -1, ""});
    cases.push_back({"path_duplicate", {Real(dead)}, 0, "Trying to duplicate non-existing path."});
    cases.push_back({"path_delete", {Real(dead)}, 0, "Trying to delete non-existing path."});
    cases.push_back({"room_duplicate", {Real(dead)}, -1, ""});
    cases.push_back({"room_instance_add", {Real(dead), Real(1), Real(2), Real(kObjA)}, -1, ""});
    cases.push_back({"room_get_name", {Real(dead)}, 0, ""});
    cases.push_back({"sprite_delete", {Real(dead)}, -1, ""});
    cases.push_back({"sprite_get_number", {Real(dead)}, -1, ""});
    cases.push_back({"sprite_get_precise", {Real(dead)}, -1, ""});
    cases.push_back({"sprite_duplicate", {Real(dead)}, -1, ""});
    cases.push_back({"background_get_width", {Real(dead)}, -1, ""});
    cases.push_back({"background_delete", {Real(dead)}, 0, "Trying to delete non-existing background."});
    cases.push_back({"background_duplicate", {Real(dead)}, -1, "Trying to duplicate non-existing background."});
    cases.push_back({"background_replace", {Real(dead), Str("x.png"), Real(0), Real(0)}, 0, "Trying to replace non-existing background."});
    cases.push_back({"font_get_size", {Real(dead)}, 0, ""});
    cases.push_back({"font_get_first", {Real(dead)}, -1, ""});
    cases.push_back({"font_delete", {Real(dead)}, 0, "Trying to delete non-existing font."});
    cases.push_back({"font_add_sprite", {Real(dead), Real(32), Real(1), Real(0)}, -1, "Trying to create font from non-existing sprite."});
    cases.push_back({"timeline_size", {Real(dead)}, -1, ""});
    cases.push_back({"timeline_max_moment", {Real(dead)}, -1, ""});
    cases.push_back({"timeline_delete", {Real(dead)}, 0, "Trying to delete non-existing timeline."});
    cases.push_back({"object_get_parent", {Real(dead)}, -1, ""});
    cases.push_back({"object_get_solid", {Real(dead)}, 0, ""});
    cases.push_back({"object_is_ancestor", {Real(dead), Real(kObjA)}, 0, ""});
    cases.push_back({"object_delete", {Real(dead)}, 0, "Trying to delete non-existing object."});
    cases.push_back({"room_tile_add", {Real(0), Real(dead), Real(0), Real(0), Real(8), Real(8), Real(0), Real(0), Real(0)}, -1,
                     "Background does not exist."});
    // The loop variable is not const because the arguments are moved into the call and freed
    // there; a row can be used only once.
    for (Case& c : cases) {
        Held out;
        CallInto(out, c.name, std::move(c.args));
        // This is the one row that returns a string; its numeric result in the table is ignored.
        if (std::string(c.name) == "room_get_name") {
            EXPECT_EQ(out.text(), "<undefined>");
        } else {
            EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(out.real(), c.result) << c.name;
        }
        // Taken after every row, also when none is expected, so a stray message is blamed on the
        // builtin that caused it.
        const std::vector<std::string> r = TakeReports();
        if (*c.report) {
            ASSERT_EQ(r.size(), 1u) << c.name;
            EXPECT_TRUE(Holds(r[0], c.report)) << c.name << ": " << r[0];
        } else {
            EXPECT_TRUE(r.empty()) << c.name;
        }
    }
    // Names of absent assets of every kind.
    for (const char* name : {"sprite_get_name", "background_name", "font_get_name", "path_get_name", "script_get_name",
                             "timeline_name", "object_get_name", "room_name", "sound_get_name"}) {
        EXPECT_EQ(Text(name, {Real(dead)}), "<undefined>") << name;
    }
    // Two text getters answer with an empty string and not <undefined>. For script_get_text the
    // index 0 is a script that exists in the test game.
    EXPECT_EQ(Text("font_get_fontname", {Real(dead)}), "");
    EXPECT_EQ(Text("script_get_text", {Real(0)}), "");

    // Setters of dead indices change nothing and say nothing; the table stays as it was.
    const int paths = Path_Count(), rooms = Room_Count();
    // The setters return undefined whether or not the index is alive, so the counts and the empty
    // report list below are what show that nothing was created or reported.
    EXPECT_EQ(KindOf("path_add_point", {Real(dead), Real(1), Real(2), Real(100)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("room_set_width", {Real(dead), Real(10)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("object_set_solid", {Real(dead), Real(1)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("sprite_set_offset", {Real(dead), Real(1), Real(1)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Path_Count(), paths);
    EXPECT_EQ(Room_Count(), rooms);
    EXPECT_TRUE(TakeReports().empty());

    // Both messages of path_append, the destination's first.
    Number("path_delete", {Real(0)});
    // Empties the list, so the two reports counted below can only come from path_append.
    TakeReports();
    Held none;
    CallInto(none, "path_append", {Real(0), Real(dead)});
    const std::vector<std::string> both = TakeReports();
    // With both indices dead the builtin does not stop at the first problem; it reports the
    // destination and then still checks the source.
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(Holds(both[0], "Appending to non-existing path."));
    EXPECT_TRUE(Holds(both[1], "Appending a non-existing path."));
}

// The array forms walk their one row: a wrong kind is skipped with its
// position, an index that names nothing is skipped (one far outside the
// 32-bit range included), and a vector sprite ends the walk at once.
TEST_F(Resources, PrefetchOfManySkipsWhatItCannotUseAndStopsAtAVectorSprite) {
    const int vector = Sprite_AddEmpty();
    // Kind 1 makes the new empty sprite a vector sprite for the builtins; it needs no other
    // content, as the walk ends before using it.
    Sprite_Data(vector)->m_kind = 1;
    // Builds a one-row array from undefined, which becomes an array at the first indexed store.
    // Each entry is freed right after it is stored, so the array must hold its own copy or
    // reference.
    auto Row = [](std::vector<RValue> entries) {
        RValue array{};
        array.kind = VALUE_UNDEFINED;
        for (size_t i = 0; i < entries.size(); ++i) {
            RValue_SetIndexed(&array, &entries[i], int32_t(i));
            RValue_Free(&entries[i]);
        }
        return array;
    };
    struct Case {
        const char* name;
        std::vector<RValue> entries;
        double result;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases;
    // Traced: 999 is not found, the string at position 1 has the wrong type, 1e30 is turned into
    // the lowest 32-bit integer and not found, 0 is fine and prints nothing, and the vector sprite
    // gives -1. The second 999 prints no line, which shows that the walk has ended.
    cases.push_back({"sprite_prefetch_multi", {Real(999), Str("one"), Real(1e30), Real(0), Real(vector), Real(999)}, -1,
                     {"sprite_prefetch_multi: Sprite id 999 not found", "sprite_prefetch_multi: array entry 1 has wrong type",
                      "sprite_prefetch_multi: Sprite id -2147483648 not found",
                      "sprite_prefetch_multi: not supported for vector sprites (sprite id " + std::to_string(vector) + ")"}});
    // Skipped entries do not spoil the result: with no vector sprite in the row the walk reaches
    // the end and gives 0, here even after an index far below the integer range.
    cases.push_back({"sprite_flush_multi", {Real(0), Real(-1e300)}, 0, {"sprite_flush_multi: Sprite id -2147483648 not found"}});
    cases.push_back({"background_prefetch_multi", {Real(0), Real(1e30), Str("x")}, 0,
                     {"background_prefetch_multi: Background id -2147483648 not found",
                      "background_prefetch_multi: array entry 2 has wrong type"}});
    // The debug file grows over the whole test, so the number of lines already seen marks where
    // the output of the next call begins.
    size_t seen = qbtest::SplitLines(DebugText()).size();
    for (Case& c : cases) {
        EXPECT_EQ(Number(c.name, {Row(std::move(c.entries))}), c.result) << c.name;
        const std::vector<std::string> all = qbtest::SplitLines(DebugText());
        // Comparing the whole tail, not single lines, also catches extra lines and a wrong order.
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(seen), all.end()), c.lines) << c.name;
        seen = all.size();
    }
    // A plain number instead of an array is refused with -1 and a message, though 0 would be a
    // valid sprite index.
    EXPECT_EQ(Number("sprite_prefetch_multi", {Real(0)}), -1);
    EXPECT_EQ(qbtest::SplitLines(DebugText()).back(), "sprite_prefetch_multi: parameter should be array of sprite indices");
}

TEST_F(Resources, DeletedAssetsKeepTheirSlots) {
    // A deleted path leaves an empty slot and the count stays as it is. Other resources refer to
    // paths by index, so a reused slot would silently give them a different path.
    const int count = Path_Count();
    EXPECT_EQ(Number("path_delete", {Real(0)}), 1);
    EXPECT_EQ(Number("path_exists", {Real(0)}), 0);
    EXPECT_EQ(Text("path_get_name", {Real(0)}), "<undefined>");
    // The second delete finds the slot empty and fails like one for an index that never existed.
    EXPECT_EQ(Number("path_delete", {Real(0)}), 0);
    EXPECT_EQ(Number("path_add", {}), count);  // at the end, never in the freed slot
    EXPECT_EQ(Text("path_get_name", {Real(count)}), "__newpath" + std::to_string(count));
    // A new path has no points and the length 0, which differs from the -1 of a missing path.
    EXPECT_EQ(Number("path_get_length", {Real(count)}), 0);
    EXPECT_EQ(Number("path_duplicate", {Real(1)}), count + 1);

    // An empty time line that exists gives 0, where a dead index gives -1.
    EXPECT_EQ(Number("timeline_max_moment", {Real(0)}), 0);  // an empty time line
    // The steps go in out of order, 20 before 5, yet the largest step has to be 20. The third call
    // names another script for step 20 and must leave the first one, script 0, in place.
    KindOf("timeline_moment_add_script", {Real(0), Real(20), Real(0)});
    KindOf("timeline_moment_add_script", {Real(0), Real(5), Real(0)});
    KindOf("timeline_moment_add_script", {Real(0), Real(20), Real(1)});  // the step is taken: unchanged
    EXPECT_EQ(Number("timeline_size", {Real(0)}), 2);
    EXPECT_EQ(Number("timeline_max_moment", {Real(0)}), 20);
    const CTimeLine* t = TimeLine_Data(0);
    // FindMoment turns a step number into a place in the list, and GetScript takes that place, not
    // the step.
    EXPECT_EQ(t->GetScript(t->FindMoment(20)), 0);
    KindOf("timeline_moment_clear", {Real(0), Real(20)});
    EXPECT_EQ(Number("timeline_max_moment", {Real(0)}), 5) << "the emptied last place takes the step before it";
    // The deprecated call adds no moment at all: the size is still 2, as after the clear, and a
    // line in the debug output is its only visible effect.
    KindOf("timeline_moment_add", {Real(0), Real(30), Str("code")});
    EXPECT_EQ(Number("timeline_size", {Real(0)}), 2) << "a clear keeps the count";
    EXPECT_TRUE(Holds(DebugText(), "\ntimeline_moment_add :: deprecated function\n"));
}

// ---- Objects ----

// An event type outside 0 to 11 or a negative number is a fatal script error;
// an event slot that exists but is empty is none, without a report.
TEST_F(Resources, AnInvalidEventArgumentIsFatal) {
    struct Case {
        int type, number;
        bool reported;
    };
    // The last two rows are valid arguments whose slots hold no event, and they stay silent. The
    // first three each break one limit: the type above 11, the type below 0 and the number below
    // 0.
    for (const Case c : {Case{12, 0, true}, Case{-1, 0, true}, Case{0, -1, true}, Case{3, 0, false}, Case{11, 40, false}}) {
        KindOf("object_event_clear", {Real(kObjA), Real(c.type), Real(c.number)});
        const std::vector<std::string> r = TakeReports();
        // A fatal assertion, because the lines below read the first report.
        ASSERT_EQ(r.size(), c.reported ? 1u : 0u) << c.type << "," << c.number;
        if (c.reported) {
            EXPECT_TRUE(Holds(r[0], "FATAL ERROR")) << r[0];
            EXPECT_TRUE(Holds(r[0], "Invalid event argument")) << r[0];
        }
        // A fatal report leaves the abort flag set; it is cleared so that the next row is judged
        // on its own.
        ErrorReport_ClearAbortReported();
    }
}

TEST_F(Resources, ParentsRefuseCyclesAndMissingObjects) {
    // Ancestry follows the parent chain to its end: c to b to a. An object is not its own
    // ancestor, as the next check shows.
    EXPECT_EQ(Number("object_is_ancestor", {Real(kObjC), Real(kObjA)}), 1);  // through b
    EXPECT_EQ(Number("object_is_ancestor", {Real(kObjA), Real(kObjA)}), 0);
    struct Case {
        int object, parent;
        const char* report;
    };
    const Case refused[] = {
        {kObjA, kObjB, "Creating a cycle in the parent relation."},  // a is b's parent
        {kObjA, kObjC, "Creating a cycle in the parent relation."},  // and c's grandparent
        {kObjA, 99, "Setting a non-existing parent."},
        {kObjA, kObjA, ""},
        {99, kObjA, ""},
    };
    // Whatever the call names, object a must still have no parent afterwards. A cycle would make
    // any walk up the parent chain endless, so it is refused before anything is stored. Naming the
    // object itself or a dead object is ignored without a message.
    for (const Case& c : refused) {
        KindOf("object_set_parent", {Real(c.object), Real(c.parent)});
        EXPECT_EQ(Number("object_get_parent", {Real(kObjA)}), -1) << c.parent;
        const std::vector<std::string> r = TakeReports();
        if (*c.report) {
            ASSERT_EQ(r.size(), 1u) << c.object << " " << c.parent;
            EXPECT_TRUE(Holds(r[0], c.report)) << r[0];
        } else {
            EXPECT_TRUE(r.empty()) << c.object << " " << c.parent;
        }
    }
    // A new parent is stored with its cached object; a negative one removes it.
    KindOf("object_set_parent", {Real(kObjShared), Real(kObjC)});
    // The parent is kept as an index and also as a pointer to the object. The two have to change
    // together, or the pointer would still lead to the old parent.
    EXPECT_EQ(Object_Data(kObjShared)->m_parent, Object_Data(kObjC));
    EXPECT_EQ(Number("object_is_ancestor", {Real(kObjShared), Real(kObjA)}), 1);
    KindOf("object_set_parent", {Real(kObjShared), Real(-5)});
    // Any negative parent means none: -5 was passed, yet it reads back as -1.
    EXPECT_EQ(Number("object_get_parent", {Real(kObjShared)}), -1);
    EXPECT_EQ(Object_Data(kObjShared)->m_parent, nullptr);
}

TEST_F(Resources, ObjectFlagsAreBitsOfOneByte) {
    const uint32_t before = Object_Data(kObjA)->m_flags;
    KindOf("object_set_solid", {Real(kObjA), Real(1)});
    KindOf("object_set_persistent", {Real(kObjA), Real(1)});
    KindOf("object_set_visible", {Real(kObjA), Real(0)});
    KindOf("object_set_collisions", {Real(kObjA), Real(0)});
    // Solid and persistent together make up the mask 0x5, visible and collisions 0x12. Comparing
    // the whole word with its earlier value proves that the four setters leave the other bits
    // alone.
    EXPECT_EQ(Object_Data(kObjA)->m_flags, (before | 0x5u) & ~0x12u);
    EXPECT_EQ(Number("object_get_solid", {Real(kObjA)}), 1);
    EXPECT_EQ(Number("object_get_visible", {Real(kObjA)}), 0);
    EXPECT_EQ(Number("object_get_persistent", {Real(kObjA)}), 1);
    // The sprite index is stored although no sprite 123 exists, so code that reads it has to cope
    // with a dead index.
    KindOf("object_set_sprite", {Real(kObjA), Real(123)});  // unchecked
    EXPECT_EQ(Number("object_get_sprite", {Real(kObjA)}), 123);
}

// ---- Rooms ----

TEST_F(Resources, TileColourWordsFromAlpha) {
    const int room = 0;
    struct Case {
        double alpha;
        uint32_t colour;
    };
    // Alpha is clamped to 0 to 1 and becomes the top byte over a white colour. For 0.5 this is
    // 127.5, cut to 127 = 0x7F; 2 is held at 0xFF and -1 at 0.
    const Case cases[] = {{0.5, 0x7FFFFFFFu}, {2, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {1, 0xFFFFFFFFu}};
    // Tile ids come from one running counter, so the count is taken first and must have grown by
    // exactly the four tiles added in the loop.
    const int32_t lastTile = Room_LastTileID();
    for (const Case& c : cases) {
        const double id = Number("room_tile_add_ext", {Real(room), Real(0), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7),
                                                       Real(0.5), Real(2), Real(c.alpha)});
        // A tile record is a raw block of bytes and the newest is at the back. The colour sits at
        // byte 44 and is copied out with memcpy, as the bytes cannot be read through an integer
        // pointer.
        const uint8_t* r = Room_Template(room)->m_tileRecords.back();
        uint32_t colour = 0;
        std::memcpy(&colour, r + 44, 4);
        EXPECT_EQ(colour, c.colour) << c.alpha;
        EXPECT_EQ(id, Room_LastTileID()) << c.alpha;
    }
    EXPECT_EQ(Room_LastTileID(), lastTile + 4);
    const double plain = Number("room_tile_add", {Real(room), Real(0), Real(1), Real(2), Real(3), Real(4), Real(5), Real(6), Real(7)});
    const uint8_t* r = Room_Template(room)->m_tileRecords.back();
    // Reads the first 36 bytes. The record does not keep the argument order: the position 5, 6
    // comes seventh and eighth in the call but first in the record, ahead of the background and
    // the source rectangle.
    int32_t words[9];
    std::memcpy(words, r, sizeof words);
    // x, y, background, left, top, width, height, depth, id.
    EXPECT_EQ(std::vector<int32_t>(words, words + 9), (std::vector<int32_t>{5, 6, 0, 1, 2, 3, 4, 7, int32_t(plain)}));
    KindOf("room_tile_clear", {Real(room)});
    EXPECT_TRUE(Room_Template(room)->m_tileRecords.empty());
}

TEST_F(Resources, RoomSettersChangeTheTemplate) {
    KindOf("room_set_caption", {Real(1), Str("Second")});
    KindOf("room_set_width", {Real(1), Real(1000)});
    KindOf("room_set_background_colour", {Real(1), Real(0x123456), Real(0)});
    // A room has views 0 to 7. This call, with only three arguments, must be refused by its index
    // before the missing ones are needed.
    KindOf("room_set_view", {Real(1), Real(8), Real(1)});  // above 7: nothing
    KindOf("room_set_view", {Real(1), Real(2), Real(1), Real(10), Real(20), Real(300), Real(200), Real(1), Real(2), Real(3), Real(4),
                             Real(5), Real(6), Real(7), Real(8), Real(kObjA)});
    KindOf("room_set_background", {Real(1), Real(3), Real(1), Real(1), Real(0), Real(1.5), Real(2.5), Real(0), Real(1), Real(-1),
                                   Real(2), Real(0.25)});
    // All edits go to the template, the stored room that later starts are made from, so the test
    // reads the template back and needs no running room.
    const CRoom* r = Room_Template(1);
    EXPECT_STREQ(r->m_caption, "Second");
    EXPECT_EQ(r->m_width, 1000);
    EXPECT_EQ(r->m_colour, 0x123456u);
    EXPECT_FALSE(r->m_showColour);
    const CView& v = r->m_views[2];
    // Nearly every argument of the view call has its own value, so a swapped pair shows up: 300 is
    // the view width, 4 the port height and 6 the vertical border.
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewW, 300.0f);
    EXPECT_EQ(v.portH, 4);
    EXPECT_EQ(v.borderV, 6);
    EXPECT_EQ(v.followed, kObjA);
    const RoomBackground& b = r->m_backgrounds[3];
    // The flags are mixed, with horizontal tiling off and vertical on, so that two exchanged
    // fields cannot pass.
    EXPECT_TRUE(b.visible && b.foreground && !b.tileH && b.tileV);
    EXPECT_EQ(b.x, 1.5f);
    EXPECT_EQ(b.speedH, -1.0f);
    EXPECT_EQ(b.alpha, 0.25f);
    EXPECT_FALSE(Room_Template(0)->m_views[2].visible);  // the other room is untouched
}

// ---- Asset lookups ----

TEST_F(Resources, AssetIndexAndTypeAskTheirTablesInDifferentOrders) {
    // Index and type are checked apart because the two builtins can disagree about one name. Type
    // 0 means an object and index 0 is a valid resource, so only -1 says that nothing was found.
    struct Case {
        const char* name;
        double index, type;
    };
    const Case cases[] = {
        {"shared", 1, 0},     // sprite 1 and object 3: the index is the sprite's, the kind the object's
        {"rm_twin", 1, 5},    // path 1 and room 1: paths before rooms in both
        {"scr_twin", 1, 8},   // time line 1 and script 0: time lines before scripts in both
        {"obj_b", kObjB, 0},
        {"bg_one", 0, 4},
        {"rm_first", 0, 3},
        {"nothing", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number("asset_get_index", {Str(c.name)}), c.index) << c.name;
        EXPECT_EQ(Number("asset_get_type", {Str(c.name)}), c.type) << c.name;
    }
}

// ---- Sounds ----

TEST_F(Resources, LegacyRowsDoNothingUnderTheCurrentAudioSystem) {
    // The premise is checked first: under the legacy system the same calls would give numbers and
    // reports.
    ASSERT_TRUE(g_Options.newAudio);
    // With the current audio system the functions that add, replace or delete return undefined,
    // not a failure number, and report nothing even for a missing sound.
    EXPECT_EQ(KindOf("sound_add", {Str("a.wav"), Real(0), Real(1)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("sound_replace", {Real(0), Str("a.wav"), Real(0), Real(1)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("sound_delete", {Real(3)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(KindOf("audio_delete", {Real(3)}), uint32_t(VALUE_UNDEFINED));
    EXPECT_TRUE(TakeReports().empty());
    // The getters still give a number each, the same one as for a missing legacy sound.
    EXPECT_EQ(Number("sound_get_kind", {Real(0)}), -1);
    EXPECT_EQ(Number("sound_get_preload", {Real(0)}), 0);
    EXPECT_EQ(Number("sound_exists", {Real(0)}), 0);
}

// Replaces only the setup, so the same game is loaded with the new audio bit cleared; helpers and
// teardown are those of the base fixture.
class LegacySounds : public Resources {
protected:
    void SetUp() override { Load(true); }
};

TEST_F(LegacySounds, AbsentSoundsAnswerFromTheLegacyTable) {
    ASSERT_FALSE(g_Options.newAudio);
    // Both names have to behave alike, so each is called on the same missing sound and must
    // produce its own report.
    for (const char* name : {"sound_delete", "audio_delete"}) {
        EXPECT_EQ(Number(name, {Real(3)}), 0) << name;
        const std::vector<std::string> r = TakeReports();
        ASSERT_EQ(r.size(), 1u) << name;
        EXPECT_TRUE(Holds(r[0], "Trying to delete non-existing sound.")) << r[0];
    }
    // Unlike a delete, replacing a missing sound fails quietly: it returns 0, and the report list
    // checked at the end is still empty.
    EXPECT_EQ(Number("sound_replace", {Real(3), Str("a.wav"), Real(0), Real(1)}), 0);
    EXPECT_EQ(Number("sound_exists", {Real(3)}), 0);
    EXPECT_EQ(Text("sound_get_name", {Real(3)}), "<undefined>");
    EXPECT_EQ(Number("sound_get_kind", {Real(3)}), -1);
    EXPECT_EQ(Number("sound_get_preload", {Real(3)}), 0);
    EXPECT_TRUE(TakeReports().empty());
}

}  // namespace

namespace {

// Geometry changes mark the sprite's instances, active or deactivated, and no others.
TEST(SpriteRefresh, GeometryChangesMarkEveryInstanceOfTheSprite) {
    // A running room with real instances is needed here, since the marks are set on instances and
    // not on templates.
    gametest::Room f;
    int index = -1;
    // This test does not use the fixture above, so it has to make sure of the registration itself.
    if (!Function_Find("sprite_set_offset", &index)) Resource_RegisterFunctions();
    const int otherSprite = f.AddSprite({0, 0, 7, 7}, 0, 0);
    CInstance* active = f.Put(0, 0, 0);
    CInstance* asleep = f.Put(0, 20, 0);
    CInstance* other = f.Put(0, 40, 0);
    // This instance starts out like the other two and is then given a different sprite, so the
    // sprite index alone sets it apart.
    other->SetSpriteIndex(otherSprite);
    // Setting the flag does not move the instance. MoveReactivatedInstances sorts it into the
    // room's deactivated list, and the assertion below makes sure it got there; otherwise the test
    // would only cover active instances.
    asleep->deactivated = 1;
    f.room->MoveReactivatedInstances();
    ASSERT_EQ(f.room->m_deactivated.first, asleep);
    const double box = f.box;
    // The calls capture the sprite index, so they are held as std::function and not as plain
    // function pointers.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"sprite_set_offset", [&] { gametest::Call(nullptr, "sprite_set_offset", {box, 3, 4}); }},
        {"sprite_set_bbox_mode", [&] { gametest::Call(nullptr, "sprite_set_bbox_mode", {box, 2}); }},
        {"sprite_set_bbox", [&] { gametest::Call(nullptr, "sprite_set_bbox", {box, 1, 1, 5, 5}); }},
        {"sprite_set_precise", [&] { gametest::Call(nullptr, "sprite_set_precise", {box, 0}); }},
    };
    for (const auto& [name, call] : cases) {
        // The marks are cleared before every call, so a mark left by the previous builtin cannot
        // stand in for a missing one.
        for (CInstance* i : {active, asleep, other}) i->bboxDirty = 0;
        call();
        EXPECT_EQ(active->bboxDirty, 1) << name;
        EXPECT_EQ(asleep->bboxDirty, 1) << name;
        EXPECT_EQ(other->bboxDirty, 0) << name;
    }
    // The effects add up over the loop: the offset from the first call and the box from the third
    // are both still there after the last one.
    EXPECT_EQ(Sprite_Data(f.box)->m_xOrigin, 3);
    EXPECT_EQ(Sprite_Data(f.box)->m_bbox.right, 5);
}

}  // namespace
