// The start-up makes its window and device on the offscreen driver, falls
// back on it when the display named cannot be opened, and ends with a message
// and exit code 1 when no window can be made at all.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace qbtest {
namespace {

// One empty room and a frame counter that ends the game on the second frame.
qbw::GameData OneRoomEndingItself() {
    qbw::GameData g;
    g.AddRoom("room_main");
    qbw::EndAfterFrames(g, 2);
    return g;
}

TEST(StartupWindow, PlomwickCreatesItsWindowAndDeviceHeadless) {
    TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(OneRoomEndingItself(), dir.file("game.win")));
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, {"-game", dir.file("game.win")}, dir.path(), {"SDL_VIDEODRIVER=offscreen"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = r.out;
    const size_t window = out.find("CreateWindowEx\n");
    const size_t device = out.find("Graphics initialisation end...\n");
    ASSERT_NE(window, std::string::npos) << out;
    ASSERT_NE(device, std::string::npos) << out;
    EXPECT_LT(window, device);
    EXPECT_EQ(out.find("Failed to create mainwindow"), std::string::npos);
}

TEST(StartupWindow, ADisplayThatCannotBeOpenedFallsBackOnTheOffscreenDriver) {
    TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(OneRoomEndingItself(), dir.file("game.win")));
    // X11 is named, but no server listens on that display.
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, {"-game", "game.win"}, dir.path(),
                                       {"SDL_VIDEODRIVER=x11", "DISPLAY=:47913"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Entering main loop."), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("16-bit"), std::string::npos) << r.err;
}

TEST(StartupWindow, NoWindowEndsTheRunWithAMessageAndExitCodeOne) {
    TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(qbw::GameData(), dir.file("game.win")));
    // The dummy driver starts but makes no window with a GL context.
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, {"-game", "game.win"}, dir.path(), {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Unable to create the game window: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Entering main loop."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qbtest
