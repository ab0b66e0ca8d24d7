// The graphics device is made at its first use: a game that ends in its first
// room's creation code without drawing never loads the GL driver, with sound
// or without, and one that needs the device there gets it and ends cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace qbtest {
namespace {

std::string WriteGame(const TempDir& dir, const std::string& creation) {
    qbw::GameData g;
    const int r = g.AddRoom("room_main");
    const qbw::AssembledCode a = qbw::Assemble(creation, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    g.rooms[size_t(r)].creationCode = qbw::AddAssembledCode(g, "qbl_RoomCC_room_main_0_Create", a);
    const std::string path = dir.file("game.win");
    EXPECT_TRUE(qbw::WriteGameDataFile(g, path));
    return path;
}

const char* const kShowReady = "push.s \"ready\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
// A surface needs the device, then the same message.
const char* const kSurfaceThenReady =
    "push.i 8\nconv.i.v\npush.i 8\nconv.i.v\ncall.i surface_create 2\npopz.v\n"
    "push.s \"ready\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";

TEST(DeviceOnFirstUse, AGameEndingInItsFirstCreationCodeMakesTheDeviceOnlyWhenItUsesIt) {
    struct Case {
        const char* code;
        bool noAudio;
        bool deviceMade;
    };
    const Case kCases[] = {
        {kShowReady, false, false},
        {kShowReady, true, false},
        {kSurfaceThenReady, false, true},
        {kSurfaceThenReady, true, true},
    };
    for (const Case& c : kCases) {
        TempDir dir;
        WriteGame(dir, c.code);
        std::vector<std::string> args = {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"};
        if (c.noAudio) args.push_back("-noaudio");
        const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, args, dir.path(), {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
        SCOPED_TRACE(std::string(c.code) + (c.noAudio ? " -noaudio" : ""));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(ReadFile(dir.file("out.log")).find("ready"), std::string::npos);
        const std::string debug = ReadFile(dir.file("debug.log"));
        EXPECT_EQ(debug.find("Create D3D9Ex interface") != std::string::npos, c.deviceMade) << debug;
    }
}

}  // namespace
}  // namespace qbtest
