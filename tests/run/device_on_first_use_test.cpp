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

// Runs a game whose creation code is `code`; its output file.
std::string RunGame(const std::string& code, bool noAudio = true) {
    TempDir dir;
    WriteGame(dir, code);
    std::vector<std::string> args = {"-headless", "-output", "out.log", "-game", "game.win"};
    if (noAudio) args.push_back("-noaudio");
    const ProcessResult r = RunProcess(QB_QUORRABEL_EXE, args, dir.path(), {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    EXPECT_EQ(r.exitCode, 0) << code << r.err;
    return ReadFile(dir.file("out.log"));
}

// The lines of an output between the markers "<" and ">".
std::vector<std::string> Shown(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = out.find("<", at)) != std::string::npos) {
        const size_t end = out.find(">\n", at);
        if (end == std::string::npos) break;
        lines.push_back(out.substr(at + 1, end - at - 1));
        at = end;
    }
    return lines;
}

// What a read of the device's state gives, before the device exists and
// after a use has made it: the same, as when the device was made at start-up.
TEST(DeviceOnFirstUse, ReadsOfTheDevicesStateBeforeItIsMadeAnswerAsAfter) {
    const char* const kReads[] = {
        "push.i 0\nconv.i.v\ncall.i matrix_get 1\n",  // view
        "push.i 1\nconv.i.v\ncall.i matrix_get 1\n",  // projection
        "push.i 2\nconv.i.v\ncall.i matrix_get 1\n",  // world
        "push.v builtin.application_surface\ncall.i surface_get_width 1\n",
        "push.v builtin.application_surface\ncall.i surface_get_height 1\n",
        "call.i window_get_width 0\n",
        "call.i window_get_height 0\n",
        "call.i window_get_fullscreen 0\n",
        "call.i display_get_width 0\n",
        "call.i display_get_height 0\n",
        "call.i display_get_gui_width 0\n",
        "call.i display_get_gui_height 0\n",
        "call.i display_get_frequency 0\n",
        "call.i shaders_are_supported 0\n",
        "call.i draw_get_colour 0\n",
        "call.i os_get_info 0\ncall.i json_encode 1\n",
        "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\npush.v builtin.application_surface\ncall.i surface_getpixel 3\n",
        // A screenshot taken before anything is drawn.
        "push.s \"shot.png\"\nconv.s.v\ncall.i file_delete 1\npopz.v\npush.s \"shot.png\"\nconv.s.v\n"
        "call.i screen_save 1\npopz.v\npush.s \"shot.png\"\nconv.s.v\ncall.i file_exists 1\n",
        "push.i 100\nconv.i.v\npush.i 100\nconv.i.v\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\n"
        "call.i window_get_visible_rects 4\n",
    };
    auto shown = [](const std::string& read) {
        return "push.s \"<\"\nconv.s.v\n" + read + "call.i string 1\nadd.v.v\npush.s \">\"\nconv.s.v\nadd.v.v\n"
               "call.i show_debug_message 1\npopz.v\n";
    };
    std::string all = kSurfaceThenReady;
    for (const char* read : kReads) all += shown(read);
    const std::vector<std::string> after = Shown(RunGame(all));
    ASSERT_EQ(after.size(), std::size(kReads));
    EXPECT_EQ(after[2], "{ { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 },  }") << "the world starts as the identity";
    for (size_t i = 0; i < std::size(kReads); ++i) {
        SCOPED_TRACE(kReads[i]);
        const std::vector<std::string> before = Shown(RunGame(shown(kReads[i])));
        ASSERT_EQ(before.size(), 1u);
        EXPECT_EQ(before[0], after[i]);
    }
}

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
