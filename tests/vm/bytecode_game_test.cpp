// The runner alone runs a writer-made game whose code is bytecode: object
// events, a script and a room's creation code, headless.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

// Stores a text in a variable and shows it.
std::string Show(const std::string& text, const std::string& variable) {
    return "push.s \"" + text + "\"\npop.i.s " + variable + "\npush.v " + variable +
           "\ncall.i show_debug_message 1\npopz.v\n";
}

int32_t Add(qbw::GameData& g, const std::string& name, const std::string& text) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a);
}

qbw::GameData BytecodeGame(const std::string& createCode) {
    qbw::GameData g;
    g.scripts.push_back({false, "scr_greet", Add(g, "qbl_Script_scr_greet", Show("script ran", "self.word"))});
    const int o = g.AddObject("obj_a");
    g.objects[size_t(o)].events.push_back({qbw::kEvCreate, 0, Add(g, "qbl_Object_obj_a_Create_0", createCode)});
    const int r = g.AddRoom("room_main");
    g.AddInstance(r, o, 16, 16);
    g.rooms[size_t(r)].creationCode = Add(g, "qbl_RoomCC_room_main_0_Create", Show("room code", "global.msg"));
    return g;
}

TEST(BytecodeGame, RunnerAloneRunsEventsScriptsAndCreationCode) {
    qbtest::TempDir dir;
    const qbw::GameData g = BytecodeGame(Show("created", "global.msg") + "call.i scr_greet 0\npopz.v\n");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult r = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err << qbtest::ReadFile(dir.file("debug.log"));
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    const size_t created = out.find("created\n"), script = out.find("script ran\n"), room = out.find("room code\n");
    ASSERT_NE(created, std::string::npos) << out;
    ASSERT_NE(script, std::string::npos) << out;
    ASSERT_NE(room, std::string::npos) << out;
    EXPECT_LT(created, script);
    EXPECT_LT(script, room);
}

TEST(BytecodeGame, InterpreterFatalErrorExitsWithItsReport) {
    qbtest::TempDir dir;
    const qbw::GameData g = BytecodeGame("push.v self.never_set\npopz.v\n");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult r =
        qbtest::RunProcess(QB_QUORRABEL_EXE, {"-headless", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(r.exitCode, 255);
    const std::string log = qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_NE(log.find("FATAL ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find(".never_set("), std::string::npos) << log;
    EXPECT_NE(log.find("not set before reading it."), std::string::npos) << log;
    EXPECT_NE(log.find("at qbl_Object_obj_a_Create_0\n"), std::string::npos) << log;
}

TEST(BytecodeGame, ScriptsCalledFromBytecodeReadTheirOwnArguments) {
    // scr_outer(a) shows scr_inner(a + 1), then its own argument0 again;
    // scr_inner(b) shows its missing argument1, then b when it is below 100,
    // then returns b * 2.
    qbtest::TempDir dir;
    qbw::GameData g;
    g.scripts.push_back({false, "scr_inner", Add(g, "qbl_Script_scr_inner", R"(
        push.b.v builtin.argument1
        call.i show_debug_message 1
        popz.v
        push.b.v builtin.argument0
        push.i 100
        set.i.v 256
        bf big
        push.b.v builtin.argument0
        call.i show_debug_message 1
        popz.v
    big:
        push.b.v builtin.argument0
        push.i 2
        mul.i.v
        ret.v
    )")});
    g.scripts.push_back({false, "scr_outer", Add(g, "qbl_Script_scr_outer", R"(
        push.b.v builtin.argument0
        push.i 1
        add.i.v
        call.i scr_inner 1
        call.i show_debug_message 1
        popz.v
        push.b.v builtin.argument0
        call.i show_debug_message 1
        popz.v
        push.b.v builtin.argument_count
        call.i show_debug_message 1
        popz.v
    )")});
    const int r = g.AddRoom("room_main");
    g.rooms[size_t(r)].creationCode =
        Add(g, "qbl_RoomCC_room_main_0_Create", "push.i 20\nconv.i.v\ncall.i scr_outer 1\npopz.v\n");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult run = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << qbtest::ReadFile(dir.file("debug.log"));
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    const std::string shown = "\nundefined\n21\n42\n20\n1\n";
    ASSERT_GE(out.size(), shown.size()) << out;
    EXPECT_EQ(out.substr(out.size() - shown.size()), shown) << out;
}

}  // namespace

TEST(BytecodeGame, AStepWalkWhoseRunsGrowTheStackKeepsTheGrownBlock) {
    // Each obj_a's step shows scr_down(600): 600 nested calls, more than one
    // stack block holds; the runs after the first start in the grown block.
    // obj_end ends the game in the second frame: the first builds the code.
    qbtest::TempDir dir;
    qbw::GameData g;
    g.scripts.push_back({false, "scr_down", Add(g, "qbl_Script_scr_down", R"(
        push.b.v builtin.argument0
        push.i 1
        set.i.v 256
        bf deeper
        push.i 0
        conv.i.v
        ret.v
    deeper:
        push.b.v builtin.argument0
        push.i -1
        add.i.v
        call.i scr_down 1
        push.i 1
        add.i.v
        ret.v
    )")});
    const int a = g.AddObject("obj_a");
    g.objects[size_t(a)].events.push_back(
        {qbw::kEvStep, 0, Add(g, "qbl_Object_obj_a_Step_0", "push.i 600\nconv.i.v\ncall.i scr_down 1\ncall.i show_debug_message 1\npopz.v\n")});
    const int end = g.AddObject("obj_end");
    g.objects[size_t(end)].events.push_back({qbw::kEvCreate, 0, Add(g, "qbl_Object_obj_end_Create_0", "push.i 0\nconv.i.v\npop.v.v self.frames\n")});
    g.objects[size_t(end)].events.push_back({qbw::kEvStep, 0, Add(g, "qbl_Object_obj_end_Step_0", R"(
        push.v self.frames
        push.i 1
        add.i.v
        pop.v.v self.frames
        push.v self.frames
        push.i 2
        set.i.v 256
        bt on
        call.i game_end 0
        popz.v
    on:
    )")});
    const int r = g.AddRoom("room_main");
    for (int k = 0; k < 3; ++k) g.AddInstance(r, a, 16 * k, 16);
    g.AddInstance(r, end, 0, 0);
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult run = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << qbtest::ReadFile(dir.file("debug.log"));
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    const std::string shown = "\n600\n600\n600\n600\n600\n600\n";
    ASSERT_GE(out.size(), shown.size()) << out;
    EXPECT_EQ(out.substr(out.size() - shown.size()), shown) << out;
}

// What a map's builtins answer is the script's own copy: growing the text
// found for a key, or the first key itself, leaves the map's entry, its key
// and the key's hash (which finds it) as they were.
TEST(BytecodeGame, TextsAMapAnswersAreCopiesThatAScriptMayGrow) {
    // Locals: 1 the key, 2 the value (both made by joins, so that they could
    // grow in place), 3 the map. Shown: each copy grown, then what the map
    // still holds.
    const std::string show = "call.i show_debug_message 1\npopz.v\n";
    const std::string grown = "push.s \"Z\"\nadd.s.v\n" + show;
    const std::string creation = R"(
        call.i ds_map_create 0
        pop.v.v local.#100003
        push.s "k"
        push.s "ey"
        add.s.s
        conv.s.v
        pop.v.v local.#100001
        push.s "va"
        push.s "l"
        add.s.s
        conv.s.v
        pop.v.v local.#100002
        push.l.v #100002
        push.l.v #100001
        push.l.v #100003
        call.i ds_map_add 3
        popz.v
        push.d 0
        pop.v.d local.#100001
        push.d 0
        pop.v.d local.#100002
        push.s "key"
        conv.s.v
        push.l.v #100003
        call.i ds_map_find_value 2
    )" + grown + "push.l.v #100003\ncall.i ds_map_find_first 1\n" + grown +
                                 "push.s \"key\"\nconv.s.v\npush.l.v #100003\ncall.i ds_map_find_value 2\n" + show +
                                 "push.s \"keyZ\"\nconv.s.v\npush.l.v #100003\ncall.i ds_map_exists 2\n" + show +
                                 "push.l.v #100003\ncall.i ds_map_find_first 1\n" + show +
                                 "push.l.v #100003\ncall.i ds_map_find_first 1\npush.l.v #100003\n"
                                 "call.i ds_map_find_value 2\n" + show + "call.i game_end 0\npopz.v\n";
    qbtest::TempDir dir;
    qbw::GameData g;
    const int r = g.AddRoom("room_main");
    const qbw::AssembledCode code = qbw::Assemble(creation, &g.codeStrings);
    ASSERT_TRUE(code.ok) << code.error;
    g.rooms[size_t(r)].creationCode = qbw::AddAssembledCode(g, "qbl_RoomCC_room_main_0_Create", code, 4);
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult run = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << qbtest::ReadFile(dir.file("debug.log"));
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    EXPECT_NE(out.find("valZ\nkeyZ\nval\n0\nkey\nval\n"), std::string::npos) << out;
}

// with over a value in a whole run with script objects on: a script object
// is self for one pass of the body, kept alive by that alone while the body
// makes garbage (a collection at every safe point); any other value is
// reported, and the run ends with its report.
TEST(BytecodeGame, WithOverAValueRunsTheBodyOnceAsTheScriptObject) {
    const std::string show = "call.i show_debug_message 1\npopz.v\n";
    const std::string body = R"(
        pushenv end value
    body:
        push.d 1
        pop.v.d self.count
        push.d 0
        pop.v.d local.#100000
    again:
        call.i @@NewObject@@ 0
        popz.v
        push.l.v #100000
        push.i 1
        add.i.v
        pop.v.v local.#100000
        push.l.v #100000
        push.i 50
        set.i.v 256
        bt again
        push.v self.count
        push.i 41
        add.i.v
    )" + show + "end:\npopenv body\npush.s \"after\"\nconv.s.v\n" + show;
    const struct {
        const char* value;  // pushed as the target
        int exitCode;
        const char* shown;  // the end of the output
        const char* logged; // in the debug output
    } cases[] = {
        {"call.i @@NewObject@@ 0\n", 0, "\n42\nafter\n", ""},
        {"push.d 3\nconv.d.v\n", 255, "", "FOo"},
        {"push.s \"text\"\nconv.s.v\n", 255, "", "FOo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        qbtest::TempDir dir;
        qbw::GameData g;
        g.header.windowFlags |= 0x8000;  // script objects on
        const int r = g.AddRoom("room_main");
        const qbw::AssembledCode code = qbw::Assemble(c.value + body, &g.codeStrings);
        ASSERT_TRUE(code.ok) << code.error;
        g.rooms[size_t(r)].creationCode = qbw::AddAssembledCode(g, "qbl_RoomCC_room_main_0_Create", code, 1);
        ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
        const qbtest::ProcessResult run =
            qbtest::RunProcess(QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"},
                               dir.path(), {"QB_SCRIPT_GC_STRESS=1"});
        const std::string out = qbtest::ReadFile(dir.file("out.log")), log = qbtest::ReadFile(dir.file("debug.log"));
        EXPECT_EQ(run.exitCode, c.exitCode) << log;
        const std::string shown(c.shown);
        EXPECT_EQ(out.size() >= shown.size() ? out.substr(out.size() - shown.size()) : out, shown) << out;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}
