// The graphics device is made at start-up's "Init Graphics", before any game
// code: a game that never draws gets it too, and a machine where it cannot
// be made ends the start there, with the device's message and exit code 1,
// before the first room's code runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace qbtest {
namespace {

// A game whose first room's creation code writes "ran.txt" into the save
// area and shows "ready".
void WriteGame(const TempDir& dir) {
    qbw::GameData g;
    g.header.gameName = "DeviceStart";
    const int r = g.AddRoom("room_main");
    const char* const kCode =
        "push.s \"ran.txt\"\nconv.s.v\ncall.i file_text_open_write 1\ncall.i file_text_close 1\npopz.v\n"
        "push.s \"ready\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
    const qbw::AssembledCode a = qbw::Assemble(kCode, &g.codeStrings);
    ASSERT_TRUE(a.ok) << a.error;
    g.rooms[size_t(r)].creationCode = qbw::AddAssembledCode(g, "qbl_RoomCC_room_main_0_Create", a);
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
}

struct GameRun {
    ProcessResult result;
    std::string out, debug;
    bool ranCode = false;
};

GameRun RunGame(const std::vector<std::string>& extraArgs, const std::vector<std::string>& extraEnv) {
    TempDir dir;
    WriteGame(dir);
    std::vector<std::string> args = {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir.file("data")};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    GameRun run;
    run.result = RunProcess(QB_QUORRABEL_EXE, args, dir.path(), env);
    run.out = ReadFile(dir.file("out.log"));
    run.debug = ReadFile(dir.file("debug.log"));
    run.ranCode = FileExists(dir.file("data/DeviceStart/ran.txt"));
    return run;
}

TEST(DeviceStart, AGameThatNeverDrawsHasTheDeviceMadeBeforeItsCode) {
    for (const bool noAudio : {false, true}) {
        SCOPED_TRACE(noAudio ? "-noaudio" : "with sound");
        const GameRun run = RunGame(noAudio ? std::vector<std::string>{"-noaudio"} : std::vector<std::string>{}, {});
        EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
        EXPECT_NE(run.out.find("ready"), std::string::npos) << run.out;
        EXPECT_TRUE(run.ranCode);
        EXPECT_NE(run.debug.find("Create D3D9Ex interface"), std::string::npos) << run.debug;
        EXPECT_NE(run.debug.find("Graphics initialisation end..."), std::string::npos) << run.debug;
    }
}

TEST(DeviceStart, WithoutAGlDriverTheStartEndsBeforeAnyGameCode) {
    TempDir empty;  // the driver folder: no driver in it
    const GameRun run = RunGame({"-noaudio"}, {"LIBGL_DRIVERS_PATH=" + empty.path()});
    EXPECT_EQ(run.result.exitCode, 1) << run.result.err;
    EXPECT_NE(run.result.err.find("Failed to create Direct3D 9ex device"), std::string::npos) << run.result.err;
    EXPECT_FALSE(run.ranCode) << "the first room's creation code ran";
    EXPECT_EQ(run.out.find("ready"), std::string::npos) << run.out;
    // The start stopped at "Init Graphics": no later step was logged.
    EXPECT_NE(run.out.find("GR_D3D_Init()"), std::string::npos) << run.out;
    for (const char* later : {"IO Init", "Start Frame", "Do The Work", "PrepareGame()", "Run_Start"}) {
        EXPECT_EQ(run.out.find(later), std::string::npos) << later << "\n" << run.out;
    }
}

}  // namespace
}  // namespace qbtest
