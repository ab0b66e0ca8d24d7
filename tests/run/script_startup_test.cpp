// A script that cannot be compiled stops the start-up before the first room;
// with script objects every script file runs once while the game is prepared.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

TEST(ScriptStartUp, ACompilationErrorStopsTheStart) {
    qbtest::TempDir dir;
    qbw::GameData g;
    g.AddScript("scr_fine");
    g.AddScript("scr_broken");
    g.code.push_back({"qbl_Script_scr_fine", {}, 0, 0});  // one entry: scr_broken's code index 1 lies past it
    g.AddRoom("room_only");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    // The runner alone runs bytecode.
    const qbtest::ProcessResult r = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path(),
        {"SDL_VIDEODRIVER=offscreen"});
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    const std::string debug = qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_NE(debug.find("ERROR!!! :: COMPILATION ERROR in Script: scr_broken\ncode index 1 is not in the code chunk (1 entries)\n"), std::string::npos)
        << debug;
    EXPECT_NE(out.find("Script_Prepare() "), std::string::npos) << out;
    EXPECT_EQ(out.find("TimeLine_Prepare()"), std::string::npos) << out;
    EXPECT_EQ(out.find("Entering main loop."), std::string::npos) << out;
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// With script objects on, a script whose code starts at the beginning of its
// entry is a file of code: the preparation runs it once, before the first
// room; a function nested further into its entry does not run. Without
// script objects no script runs at load.
TEST(ScriptStartUp, ScriptFilesRunOnceAtLoadWithScriptObjects) {
    for (const bool objects : {true, false}) {
        SCOPED_TRACE(objects ? "script objects" : "none");
        qbtest::TempDir dir;
        qbw::GameData g;
        if (objects) g.header.windowFlags |= 0x8000;
        auto add = [&](const std::string& name, const std::string& text) {
            const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
            EXPECT_TRUE(a.ok) << a.error;
            return qbw::AddAssembledCode(g, name, a, 0);
        };
        auto print = [](const std::string& text) {
            return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
        };
        g.scripts.push_back({false, "scr_file", add("qbl_Script_scr_file", print("the file ran"))});
        const int32_t nested = add("qbl_Script_scr_nested", "exit.i\n" + print("the nested function ran"));
        g.code[size_t(nested)].startOffset = 4;
        g.scripts.push_back({false, "scr_nested", nested});
        const int room = g.AddRoom("room_only");
        g.rooms[size_t(room)].creationCode = add("qbl_RoomCC_room_only_0_Create", print("the room started"));
        ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
        const qbtest::ProcessResult r = qbtest::RunProcess(
            QB_QUORRABEL_EXE, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path(),
            {"SDL_VIDEODRIVER=offscreen"});
        const std::string out = qbtest::ReadFile(dir.file("out.log"));
        EXPECT_EQ(r.exitCode, 0) << qbtest::ReadFile(dir.file("debug.log"));
        const size_t file = out.find("the file ran\n"), started = out.find("the room started\n");
        ASSERT_NE(started, std::string::npos) << out;
        EXPECT_EQ(file != std::string::npos, objects) << out;
        if (objects) {
            EXPECT_LT(file, out.find("Run_Start")) << out;
            EXPECT_EQ(out.find("the file ran\n", file + 1), std::string::npos) << "once: " << out;
        }
        EXPECT_EQ(out.find("the nested function ran"), std::string::npos) << out;
    }
}

}  // namespace
