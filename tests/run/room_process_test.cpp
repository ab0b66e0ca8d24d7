// The runner on writer-made games: it enters its main loop and ends cleanly
// when asked; with "-headless" it ends right after the first room's code.
#include <gtest/gtest.h>

#include <csignal>

#include "support/test_support.h"
#include "tools/game_data.h"

namespace qbtest {
namespace {

qbw::GameData OneRoom(bool withCode) {
    qbw::GameData g;
    const int o = g.AddObject("obj_walker");
    g.AddEvent(o, 3, 0, qbw::ObjectEntryName("obj_walker", "Step", 0));
    const int r = g.AddRoom("room_main");
    for (int i = 0; i < 50; ++i) g.AddInstance(r, o, i * 8, 16);
    if (withCode) g.rooms[size_t(r)].creationCode = g.Code("qbl_RoomCC_room_main_0_Create");
    return g;
}

TEST(RoomProcess, RunsItsMainLoopUntilAskedToStop) {
    TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(OneRoom(false), dir.file("game.win")));
    // Once in the main loop, SIGINT reaches the window layer as a quit request.
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, {"-output", "out.log", "-game", "game.win"}, dir.path(),
                                       {"SDL_VIDEODRIVER=offscreen"}, {"out.log", "Entering main loop.", SIGINT});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Entering main loop."), std::string::npos) << r.out;
}

TEST(RoomProcess, HeadlessEndsAfterTheFirstRoomsCreationCode) {
    TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(OneRoom(true), dir.file("game.win")));
    const ProcessResult r =
        RunProcess(QB_QUORRABEL_EXE, {"-headless", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = ReadFile(dir.file("debug.log"));
    EXPECT_NE(log.find("Preparing 1 objects:"), std::string::npos) << log;
    EXPECT_EQ(log.find("Entering main loop."), std::string::npos) << log;
}

}  // namespace
}  // namespace qbtest
