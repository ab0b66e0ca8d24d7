// The runner's start-up and shut-down with sound, as a whole process: a game
// that ends itself on its first frame, after its sounds were prepared.
#include <gtest/gtest.h>

#include "audio/audio_fixture.h"
#include "tools/sample_games.h"

namespace audiotest {
namespace {

// The search is for the whole text, bracketed reason included. The first test needs it exactly
// once, which keeps the second test's check for its absence from passing merely because the
// wording changed.
const char* const kDeviceFailed =
    "No audio output device could be opened (There was an error opening the ALC device): running without sound";

struct GameRun {
    int exitCode;
    std::string debug;
};

GameRun RunGame(const std::vector<std::string>& options, const std::string& drivers) {
    qbtest::TempDir dir;
    qbw::GameData g = SoundGame();
    g.AddRoom("room_only");
    qbw::EndAfterFrames(g, 1);
    EXPECT_TRUE(qbw::WriteGameDataFile(g, dir.file("game.win")));
    std::vector<std::string> args = {"-headless", "-debugoutput", "debug.log", "-game", "game.win"};
    args.insert(args.end(), options.begin(), options.end());
    // The driver choice travels in the child's environment, so this process keeps its own OpenAL
    // settings. The relative file names in the arguments rely on the temporary folder being passed
    // here.
    const qbtest::ProcessResult r = qbtest::RunProcess(QB_QUORRABEL_EXE, args, dir.path(), {"ALSOFT_DRIVERS=" + drivers});
    return {r.exitCode, qbtest::ReadFile(dir.file("debug.log"))};
}

TEST(AudioProcess, ADriverThatCannotOpenRunsSilentAndSaysSoOnce) {
    const GameRun r = RunGame({}, "no_such_driver");
    EXPECT_EQ(r.exitCode, 0);
    size_t said = 0;
    // Each search begins one character after the last hit, so a second copy of the message would
    // raise the count to 2 and fail the test.
    for (size_t at = r.debug.find(kDeviceFailed); at != std::string::npos; at = r.debug.find(kDeviceFailed, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << r.debug;
    EXPECT_NE(r.debug.find("Audio_WAVs()"), std::string::npos) << "the sounds were read all the same";
    EXPECT_EQ(r.debug.find("OpenAL error"), std::string::npos) << r.debug;
}

TEST(AudioProcess, TheNullDriverAndNoAudioStartAndEndCleanly) {
    // The third pair shows that -noaudio wins: the same driver without the option produces the
    // device message, and here it must be missing.
    for (const auto& [options, drivers] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{}, "null"}, {{"-noaudio"}, "null"}, {{"-noaudio"}, "no_such_driver"}}) {
        const GameRun r = RunGame(options, drivers);
        EXPECT_EQ(r.exitCode, 0) << drivers;
        EXPECT_EQ(r.debug.find(kDeviceFailed), std::string::npos) << drivers << "\n" << r.debug;
        EXPECT_EQ(r.debug.find("OpenAL error"), std::string::npos) << r.debug;
        EXPECT_EQ(r.debug.find("could not be decoded"), std::string::npos) << r.debug;
    }
}

}  // namespace
}  // namespace audiotest
