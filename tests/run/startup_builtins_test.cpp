// What start-up registers before any data file stays registered once a file
// loads: every name of start-up's list is found in the list the load builds,
// and a loaded game calls the camera builtins and one builtin of each family
// the load registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/function_registry.h"
#include "runner/data_file/data_file.h"
#include "runner/run/startup.h"
#include "support/test_support.h"
#include "tools/bytecode_assembler.h"
#include "tools/game_data.h"
#include "tools/loaded_game.h"

namespace {

TEST(StartUpBuiltins, EveryNameStartUpRegistersIsFoundAfterADataFileLoads) {
    ASSERT_TRUE(InitSubsystems());
    std::vector<std::string> startUp;
    for (int i = 0; i < Function_Count(); ++i) startUp.push_back(Function_Record(i)->name);
    // The camera family is start-up's own (47 builtins).
    ASSERT_EQ(startUp.size(), 47u);

    qbw::GameData g;
    g.AddRoom("room_main");
    std::vector<uint8_t> data = qbw::WriteGameData(g);
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(data.data(), data.size(), &error)) << error.Message();
    ASSERT_GT(Function_Count(), int(startUp.size())) << "the load registered the families";
    for (const std::string& name : startUp) {
        int index = -1;
        EXPECT_TRUE(Function_Find(name.c_str(), &index)) << name;
    }
    // Start-up's builtins come first, as start-up registered them before the families.
    for (size_t i = 0; i < startUp.size(); ++i) EXPECT_EQ(Function_Record(int(i))->name, startUp[i]) << i;
    qbw::UnloadGame();
}

// A call of `name` with its arguments, then "@" and the family's name shown.
std::string CallThenShow(const std::string& name, const std::vector<std::string>& args, const std::string& family) {
    std::string code;
    for (size_t i = args.size(); i-- > 0;) {
        const bool text = args[i].front() == '"';
        code += (text ? "push.s " : "push.i ") + args[i] + (text ? "\nconv.s.v\n" : "\nconv.i.v\n");
    }
    code += "call.i " + name + " " + std::to_string(args.size()) + "\npopz.v\n";
    code += "push.s \"@" + family + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
    return code;
}

TEST(StartUpBuiltins, ALoadedGameCallsTheCameraBuiltinsAndOneOfEachFamily) {
    struct Row {
        const char* family;
        const char* name;
        std::vector<std::string> args;
    };
    const Row kRows[] = {
        {"Camera", "camera_create", {}},
        {"View", "view_get_visible", {"0"}},
        {"Game", "room_next", {"0"}},
        {"Math", "abs", {"3"}},
        {"Graphic", "surface_exists", {"1"}},
        {"Action", "action_fill_colour", {"0"}},
        {"File", "file_exists", {"\"no_such_file\""}},
        {"Resource", "sprite_exists", {"0"}},
        {"Interaction", "keyboard_check", {"32"}},
        {"3D", "matrix_get", {"2"}},
        {"Particle", "part_type_exists", {"0"}},
        {"Misc", "window_handle", {}},
        {"DS", "ds_exists", {"0", "1"}},
        {"Sound", "audio_system", {}},
        {"Physics", "physics_fixture_create", {}},
        {"Gamepad", "gamepad_is_supported", {}},
        {"Buffers", "buffer_exists", {"0"}},
        {"Networking", "network_destroy", {"5"}},
        {"Shaders", "shader_reset", {}},
        {"Zolt", "os_get_language", {}},
        {"Layer", "layer_get_id", {"\"none\""}},
    };
    std::string code;
    for (const Row& row : kRows) code += CallThenShow(row.name, row.args, row.family);
    qbw::GameData g;
    g.header.major = 2;  // the version-2 model, whose rooms have cameras
    const int r = g.AddRoom("room_main");
    const qbw::AssembledCode a = qbw::Assemble(code, &g.codeStrings);
    ASSERT_TRUE(a.ok) << a.error;
    g.rooms[size_t(r)].creationCode = qbw::AddAssembledCode(g, "qbl_RoomCC_room_main_0_Create", a);
    qbtest::TempDir dir;
    ASSERT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    const qbtest::ProcessResult run = qbtest::RunProcess(
        QB_QUORRABEL_EXE, {"-headless", "-noaudio", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"},
        dir.path(), {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"});
    const std::string debug = qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_EQ(run.exitCode, 0) << run.err << debug;
    std::vector<std::string> expected, shown;
    for (const Row& row : kRows) expected.push_back(std::string("@") + row.family);
    for (const std::string& line : qbtest::SplitLines(qbtest::ReadFile(dir.file("out.log")))) {
        if (line.rfind("@", 0) == 0) shown.push_back(line);
    }
    EXPECT_EQ(shown, expected) << debug;
}

}  // namespace
