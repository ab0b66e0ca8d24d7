#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/game_data.h"

namespace {

const std::string kPlomwick = QB_PLOMWICK_EXE;     // carries its data file
const std::string kQuorrabel = QB_QUORRABEL_EXE;   // the runner alone

// Index of the first line equal to text at or after from; -1 when missing.
long LineAt(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i) {
        if (lines[i] == text) return static_cast<long>(i);
    }
    return -1;
}

TEST(StartUp, WithoutADataFileItNamesTheFileAndExitsOne) {
    qbtest::TempDir dir;
    qbtest::ProcessResult r = qbtest::RunProcess(kQuorrabel, {"-headless"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("data.win"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "headless prints nothing to standard output";

    r = qbtest::RunProcess(kQuorrabel, {"-headless", "-game", dir.file("missing.win")}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Unable to find game!!: " + dir.file("missing.win")), std::string::npos) << r.err;
}

TEST(StartUp, StepsAreLoggedInTheirOrder) {
    qbtest::TempDir dir;
    // A data file with a header: the pre-scan registers the builtin families only after reading one.
    ASSERT_TRUE(qbw::WriteGameDataFile(qbw::GameData(), dir.file("game.win")));
    qbtest::ProcessResult r = qbtest::RunProcess(
        kQuorrabel, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"}, dir.path());
    const std::vector<std::string> main = qbtest::SplitLines(qbtest::ReadFile(dir.file("out.log")));
    const std::vector<std::string> debug = qbtest::SplitLines(qbtest::ReadFile(dir.file("debug.log")));

    const long banner = LineAt(main, "*     ZoltWorks Runner v1.0(999)[r32908]    *");
    ASSERT_GE(banner, 0) << qbtest::ReadFile(dir.file("out.log"));
    const long resolution = LineAt(main, "Get Resolution", banner);
    ASSERT_GT(resolution, banner);
    const long families = LineAt(main,
                                 "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle.."
                                 "Misc..DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..Zolt..Fini",
                                 resolution);
    EXPECT_EQ(families, resolution + 1) << "the registrar families run on one line right after";

    // The loader's lines go to the debug console, with the full path of the file.
    EXPECT_GE(LineAt(debug, "RunnerLoadGame: " + dir.file("game.win")), 0) << qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_GE(LineAt(debug, "RunnerLoadGame() - " + dir.file("game.win")), 0);

    // Whatever step stops this bad file, the steps that ran kept their order.
    const char* order[] = {"Create Window", "Init Graphics", "IO Init", "Process Messages", "Splash!", "Start Frame",
                           "Part Create Textures", "Debug Init Remote Interface", "VM Init", "Create Score Form",
                           "Create Load Form", "Create Error Form", "Do The Work"};
    long last = families;
    for (const char* step : order) {
        const long at = LineAt(main, step, 0);
        if (at < 0) break;
        EXPECT_GT(at, last) << step;
        last = at;
    }
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
}

// The game carries its data file: it is read in place of "data.win" or -game,
// under the program's own name.
TEST(StartUp, PlomwickRunsItsEmbeddedDataFile) {
    qbtest::TempDir dir;
    // The embedded game runs until asked to stop: SIGINT reaches the window layer as a quit request.
    qbtest::ProcessResult r = qbtest::RunProcess(
        "/usr/bin/timeout",
        {"--preserve-status", "-s", "INT", "1", kPlomwick, "-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game",
         dir.file("missing.win")},
        dir.path(), {"SDL_VIDEODRIVER=offscreen"});
    const std::string debug = qbtest::ReadFile(dir.file("debug.log"));
    EXPECT_EQ(r.err.find("data.win"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("missing.win"), std::string::npos) << r.err;
    EXPECT_EQ(debug.find("RunnerLoadGame() - "), std::string::npos) << "not logged for an embedded file\n" << debug;
    EXPECT_NE(debug.find("IFF wad found\n"), std::string::npos) << debug;
    EXPECT_NE(debug.find("Process Chunk: GEN8"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("damaged"), std::string::npos) << debug;
    EXPECT_NE(qbtest::ReadFile(dir.file("out.log")).find("Entering main loop."), std::string::npos);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
