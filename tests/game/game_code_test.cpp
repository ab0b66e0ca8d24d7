// The compiled game as the runner binds it: the descriptor's entry table in
// the generator's code-index order, entries that run and one left out that does not,
// the error trace through an entry, and the language rules of game code.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/game_descriptor.h"
#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/code.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/object/compiled_calls.h"
#include "runner/object/instance.h"
#include "runner/object/script_table.h"
#include "support/test_support.h"
#include "tools/game_description.h"
#include "tools/plomwick_game.h"

namespace {

using game_test::GameRoom;

TEST(GameCode, DescriptorListsTheGeneratorsEntriesInCodeIndexOrder) {
    qbw::GameDescription desc;
    qbw::BuiltGame built;
    std::string error;
    ASSERT_TRUE(qbw::LoadGameDescription(QB_GAME_ASSETS, &desc, &error)) << error;
    ASSERT_TRUE(qbw::BuildGame(desc, qbw::BuildOptions{QB_FONT_FOLDER, ""}, &built, &error)) << error;
    CompiledGameDescriptor d;
    Game_FillDescriptor(&d);
    ASSERT_EQ(d.entryCount, 1289);
    ASSERT_EQ(built.data.codeNames.size(), 1289u);
    for (int i = 0; i < d.entryCount; ++i) EXPECT_EQ(built.data.codeNames[size_t(i)], d.entries[i].name) << i;
    // The fixed ranges: scripts 0-175, object events 176-541, creation codes 542-1288.
    EXPECT_EQ(std::string(d.entries[175].name).rfind("qbl_Script_", 0), 0u);
    EXPECT_EQ(std::string(d.entries[176].name).rfind("qbl_Object_", 0), 0u);
    EXPECT_EQ(std::string(d.entries[541].name).rfind("qbl_Object_", 0), 0u);
    EXPECT_EQ(std::string(d.entries[542].name).rfind("qbl_RoomCC_", 0), 0u);

    // Every written entry has its place, with the function of its kind.
    std::set<std::string> served;
    for (int i = 0; i < d.entryCount; ++i) {
        const CompiledEntry& e = d.entries[i];
        const bool script = std::string(e.name).rfind("qbl_Script_", 0) == 0;
        if (e.event || e.script) {
            served.insert(e.name);
            EXPECT_EQ(script, e.script != nullptr) << e.name;
            EXPECT_EQ(!script, e.event != nullptr) << e.name;
        }
    }
    EXPECT_EQ(served.size(), size_t(Game_WrittenEntryCount()));
    for (int i = 0; i < Game_WrittenEntryCount(); ++i) EXPECT_TRUE(served.count(Game_WrittenEntries()[i].name)) << Game_WrittenEntries()[i].name;
}

// Names the code uses are bound at load: variables to ids, builtins to the
// registry, assets to their indices.
TEST(GameCode, NamesAreBoundAtLoad) {
    GameRoom room;
    room.Start();
    EXPECT_GE(qbl::v::xSpd.id, 100000);
    EXPECT_LT(qbl::v::x.id, 10000) << "x is a builtin variable";
    EXPECT_GE(qbl::f::place_meeting.index, 0);
    EXPECT_GE(qbl::f::sprite_get_width.index, 0);
    EXPECT_EQ(qbl::oWall.index, room.ObjectIndex("oWall"));
    EXPECT_EQ(qbl::sWall_Tiles_3.index, room.SpriteIndex("sWall_Tiles_3"));
}

// The game's entries with the aligner's create left out, as a descriptor
// that stops short of the file's code would leave it.
void FillWithoutTheAlignersCreate(CompiledGameDescriptor* d) {
    static std::vector<CompiledEntry> entries;
    Game_FillDescriptor(d);
    entries.assign(d->entries, d->entries + d->entryCount);
    for (CompiledEntry& e : entries) {
        if (std::string(e.name) == "qbl_Object_oAligner_Create_0") e.event = nullptr;
    }
    d->entries = entries.data();
}

TEST(GameCode, AnEntryTheDescriptorDoesNotServeRunsNothing) {
    GameRoom room(FillWithoutTheAlignersCreate);
    const int32_t aligner = room.Place("oAligner", 64, 64);
    room.Start();
    ASSERT_NE(room.Instance(aligner), nullptr);
    EXPECT_FALSE(room.IsSet(aligner, "distance"));
    room.Frames(2);
    EXPECT_NE(room.Instance(aligner), nullptr);
}

// A data-file event runs its entry.
TEST(GameCode, WrittenEntriesRun) {
    GameRoom room;
    const int32_t aligner = room.Place("oAligner", 64, 64);
    const int32_t bunny = room.Place("oBunnySign", 128, 64);
    room.Start();
    EXPECT_EQ(room.Get(aligner, "distance"), 6);
    EXPECT_EQ(room.Get(aligner, "rate"), 0.1);
    EXPECT_FALSE(room.IsSet(bunny, "distance"));
    EXPECT_EQ(room.Get(bunny, "shadowLength"), 4) << "the sign's create runs the caster's";
    room.Frames(2);
    EXPECT_NE(room.Instance(bunny), nullptr);
    // A script called through the runner's script table runs its entry.
    const int script = Script_Find("scOneWayWallSetup");
    ASSERT_GE(script, 0);
    RValue result{};
    Script_Call(room.Instance(bunny), room.Instance(bunny), &result, 0, script, nullptr);
    EXPECT_EQ(room.Get(bunny, "RIGHT"), 3);
    EXPECT_EQ(room.Get(bunny, "wallDir"), -1);
    // An entry without statements links no stack-trace record; one with them unlinks its own.
    StackTraceRecord* head = g_StackTraceHead;
    qbl_Object_oParSolid_Step_0(room.Instance(bunny), room.Instance(bunny));
    qbl_Script_scOneWayWallSetup(room.Instance(bunny), room.Instance(bunny), &result, 0, nullptr);
    EXPECT_EQ(g_StackTraceHead, head);
}

// A runtime error inside an entry names it in the call stack, and the run
// ends with exit code 1: here oParUnit's create reads the global inControl
// before anything set it.
TEST(GameCodeDeathTest, ARuntimeErrorNamesTheEntryAndEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            game_test::ReportErrorsOnStderr();
            GameRoom room;
            room.Place("oParUnit", 64, 64);
            room.Unset("inControl");
            room.Start();
        },
        ::testing::ExitedWithCode(1),
        "inControl.*not set before reading it(.|\n)*called from - qbl_Object_oParUnit_Create_0 \\(line [0-9]+\\)");
}

}  // namespace
