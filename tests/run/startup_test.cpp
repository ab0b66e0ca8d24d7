#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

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

// Each of the lines appears, in this order, after the line before it.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected, const std::string& log) {
    long last = -1;
    for (const std::string& line : expected) {
        const long at = LineAt(lines, line, last + 1);
        EXPECT_GE(at, 0) << "missing or out of order: \"" << line << "\"\n" << log;
        if (at >= 0) last = at;
    }
}

TEST(StartUp, StepsAreLoggedInTheirOrder) {
    qbtest::TempDir dir;
    qbw::GameData game = qbw::SampleGame({});
    // The game ends itself on its fifth frame, so shut-down runs in full.
    qbw::EndAfterFrames(game, 5);
    ASSERT_TRUE(qbw::WriteGameDataFile(game, dir.file("game.win")));
    qbtest::ProcessResult r = qbtest::RunProcess(
        kQuorrabel,
        {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-record", "rec.bin", "-game", "game.win"},
        dir.path(), {"XDG_DATA_HOME=" + dir.file("data")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string mainText = qbtest::ReadFile(dir.file("out.log"));
    const std::string debugText = qbtest::ReadFile(dir.file("debug.log"));
    const std::vector<std::string> main = qbtest::SplitLines(mainText);
    const std::vector<std::string> debug = qbtest::SplitLines(debugText);
    // The high-score load reads through the save area, which names it first.
    const std::string kFirstFamily = "HighScore..SavePrePend = ";
    const std::string kFamilies =
        "Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
        "Physics..Gamepad..Buffers..Networking..Shaders..Zolt..Fini";
    const std::string area = dir.file("data/") + game.header.gameName + "/";

    ExpectInOrder(main,
                  {"***************************************", "*     ZoltWorks Runner v1.0(999)[r32908]    *",
                   "***************************************\t ", "Get Resolution", kFirstFamily + area,
                   kFamilies, "Create Window", "Init Graphics", "GR_D3D_Init()", "Background_InitTextures()", "Sprite_InitTextures()",
                   "Font_InitTextures()", "IO Init", "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                   "Debug Init Remote Interface", "VM Init", "Create Score Form", "Create Load Form", "Create Error Form",
                   "Do The Work", "PrepareGame()", "Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ",
                   "TimeLine_Prepare() ", "Object_Prepare() ", "Room_Prepare() ", "Sound_Prepare() ", "InitGraphics() ",
                   "Finished PrepareGame() ", "Run_Start", "**********************************.", "Entering main loop.",
                   "**********************************.", "Current Memory Stats"},
                  mainText);
    // The families run right after "Get Resolution".
    EXPECT_EQ(LineAt(main, "Get Resolution") + 1, LineAt(main, kFirstFamily + area));
    EXPECT_EQ(LineAt(main, "Get Resolution") + 2, LineAt(main, kFamilies));

    // The loader's lines go to the debug console, with the full path of the
    // file; steps with no implementation yet say so, in their turn.
    ExpectInOrder(debug,
                  {"RunnerLoadGame: " + dir.file("game.win"), "RunnerLoadGame() - " + dir.file("game.win"),
                   "LoadGameData()"},
                  debugText);
    // "-record" wrote one frame block per frame the run went through.
    EXPECT_EQ(qbtest::ReadFile(dir.file("rec.bin")).size(), 5u * 3034);
    // Shut-down, in its order: input and sound, then the frees.
    ExpectInOrder(debug, {"---------------------------------------------------------------", "minFPS, maxFPS, avgFPS"},
                  debugText);
}

// A store application id in the header, on a machine without the store's
// client library: the start logs why the store is off and the game runs on.
TEST(StartUp, AStoreIdWithoutTheClientLibraryRunsOnWithoutTheStore) {
    qbtest::TempDir dir;
    qbw::GameData game = qbw::SampleGame({});
    qbw::EndAfterFrames(game, 2);
    game.header.steamAppId = -480;  // negative: no id file beside the program
    ASSERT_TRUE(qbw::WriteGameDataFile(game, dir.file("game.win")));
    qbtest::ProcessResult r = qbtest::RunProcess(kQuorrabel, {"-headless", "-debugoutput", "debug.log", "-game", "game.win"},
                                                 dir.path(), {"XDG_DATA_HOME=" + dir.file("data")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string debugText = qbtest::ReadFile(dir.file("debug.log"));
    ExpectInOrder(qbtest::SplitLines(debugText),
                  {"Steam being initialised with appId 480", "Steam_Init", "ERROR: Failed to load steam_api.dll error 2",
                   "Failed LoadSteamLib() call: Error loading steam_api.dll",
                   "SteamInit failed: Error loading steam_api.dll"},
                  debugText);
    EXPECT_EQ(debugText.find("Steam_Shutdown"), std::string::npos) << debugText;
}

// A FIFO named as the data file, or lying beside it as its options file, is
// refused at once instead of holding the start until a writer comes.
TEST(StartUp, FilesThatAreNotRegularAreRefusedWithoutBlocking) {
    qbtest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.win").c_str(), 0600), 0);
    // A run that blocks is ended by ctest's time-out, and the child with it.
    qbtest::ProcessResult r = qbtest::RunProcess(kQuorrabel, {"-headless", "-game", "fifo.win"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("fifo.win"), std::string::npos) << r.err;

    qbw::GameData game;
    game.AddRoom("room_main");
    qbw::EndAfterFrames(game, 2);
    ASSERT_TRUE(qbw::WriteGameDataFile(game, dir.file("game.win")));
    ASSERT_EQ(mkfifo(dir.file("options.ini").c_str(), 0600), 0);
    r = qbtest::RunProcess(kQuorrabel, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", "game.win"},
                           dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(qbtest::ReadFile(dir.file("out.log")).find("Entering main loop."), std::string::npos);
    EXPECT_NE(qbtest::ReadFile(dir.file("debug.log")).find("!!!!No INI File " + dir.file("options.ini")), std::string::npos);
}

// A length word that disagrees with the file's size loads nothing: the run
// ends as for any damaged file instead of starting an empty game with exit 0.
TEST(StartUp, AWrongFormLengthEndsTheRunAsADamagedFile) {
    qbtest::TempDir dir;
    const std::vector<uint8_t> good = qbw::WriteGameData(qbw::SampleGame({}));
    for (const int64_t delta : {4, -4}) {
        std::vector<uint8_t> bytes = good;
        uint32_t length;
        std::memcpy(&length, bytes.data() + 4, 4);
        length = static_cast<uint32_t>(length + delta);
        std::memcpy(bytes.data() + 4, &length, 4);
        qbtest::WriteFile(dir.file("game.win"), std::string(bytes.begin(), bytes.end()));
        qbtest::ProcessResult r = qbtest::RunProcess(kQuorrabel, {"-headless", "-game", "game.win"}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << delta;
        EXPECT_NE(r.err.find("The game data file is damaged: chunk FORM: "), std::string::npos) << delta << r.err;
    }
}

// A game whose room order is empty, down to a FORM without chunks, has
// nothing to run: the first room cannot be chosen, which ends the run with
// exit code 1 and says so.
TEST(StartUp, AGameWithoutRoomsEndsWithExitCodeOne) {
    qbtest::TempDir dir;
    const std::vector<uint8_t> noRooms = qbw::WriteGameData(qbw::GameData());
    const std::string bareForm("FORM\0\0\0\0", 8);
    for (const std::string& file : {std::string(noRooms.begin(), noRooms.end()), bareForm}) {
        qbtest::WriteFile(dir.file("game.win"), file);
        const qbtest::ProcessResult r = qbtest::RunProcess(kQuorrabel, {"-headless", "-game", "game.win"}, dir.path());
        EXPECT_EQ(r.exitCode, 1) << file.size() << " bytes\n" << r.err;
        EXPECT_NE(r.err.find("No room to start: the room order is empty"), std::string::npos) << r.err;
    }
}

// The game carries its data file: it is read in place of "data.win" or -game,
// under the program's own name.
TEST(StartUp, PlomwickRunsItsEmbeddedDataFile) {
    qbtest::TempDir dir;
    // The embedded game runs until asked to stop: once in its main loop, SIGINT
    // reaches the window layer as a quit request.
    qbtest::ProcessResult r = qbtest::RunProcess(
        kPlomwick, {"-headless", "-output", "out.log", "-debugoutput", "debug.log", "-game", dir.file("missing.win")},
        dir.path(), {"SDL_VIDEODRIVER=offscreen"}, {"out.log", "Entering main loop.", SIGINT});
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
