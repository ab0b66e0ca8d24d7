// A script that cannot be compiled stops the start-up before the first room.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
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

}  // namespace
