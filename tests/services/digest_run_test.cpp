// A bytecode game that calls the digest and Base64 builtins loads and runs in
// the runner alone, which resolves every function name at load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"

namespace {

// Puts the text's strings into g.codeStrings, so the code must go into the same game. A failed
// assembly is an EXPECT because ASSERT needs a function that returns void.
int32_t AddCode(qbw::GameData& g, const std::string& name, const std::string& text) {
    const qbw::AssembledCode a = qbw::Assemble(text, &g.codeStrings);
    EXPECT_TRUE(a.ok) << a.error;
    return qbw::AddAssembledCode(g, name, a);
}

// Each digest stays on the stack as the one argument of show_debug_message, so the run prints
// three lines.
TEST(DigestRun, ABytecodeGameHashesASavedFileAndEncodesText) {
    qbtest::TempDir dir;
    qbw::GameData g;
    const int room = g.AddRoom("room_main");
    // A headless run ends after the first room's creation code.
    g.rooms[size_t(room)].creationCode = AddCode(g, "qbl_RoomCC_room_main_0_Create", R"(
        push.s "data.txt"
        conv.s.v
        call.i md5_file 1
        call.i show_debug_message 1
        popz.v
        push.s "data.txt"
        conv.s.v
        call.i sha1_file 1
        call.i show_debug_message 1
        popz.v
        push.s "foobar"
        conv.s.v
        call.i base64_encode 1
        call.i show_debug_message 1
        popz.v
    )");
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    // Has to match XDG_DATA_HOME below, under which the runner looks for the game's saved files by
    // game name.
    const std::string area = dir.file("data/" + g.header.gameName);
    std::filesystem::create_directories(area);
    qbtest::WriteFile(area + "/data.txt", "abc");
    // The offscreen video and null audio drivers let the run do without a display or a sound
    // device.
    const qbtest::ProcessResult r = qbtest::RunProcess(
        QB_QUORRABEL_EXE,
        {"-headless", "-output", dir.file("out.log"), "-debugoutput", dir.file("debug.log"), "-game", dir.file("game.win")},
        dir.path(), {"XDG_DATA_HOME=" + dir.file("data"), "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    ASSERT_EQ(r.exitCode, 0) << r.err << qbtest::ReadFile(dir.file("debug.log"));
    const std::string out = qbtest::ReadFile(dir.file("out.log"));
    const std::string printed = "900150983cd24fb0d6963f7d28e17f72\na9993e364706816aba3e25717850c26c9cd0d89d\nZm9vYmFy\n";
    // Checked first because the subtraction below is unsigned: a shorter output would wrap round
    // and make substr throw. Comparing the tail alone allows other lines before it.
    ASSERT_GE(out.size(), printed.size()) << out << r.err;
    EXPECT_EQ(out.substr(out.size() - printed.size()), printed) << out << r.err;
}

}  // namespace
