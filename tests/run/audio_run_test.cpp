// Sound in the run: the frame ticks it (inside its profiler section), fades
// count frames of the room's speed, and the game's end stops every voice at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "room_run_fixture.h"
#include "runner/audio/audio_services.h"
#include "runner/audio/sound_open.h"
#include "runner/core/profile_markers.h"
#include "runner/run/entry.h"
#include "support/audio_loopback.h"
#include "support/test_support.h"
#include "tools/wav_file.h"

namespace roomtest {
namespace {

qbw::GameData WithSound() {
    qbw::GameData g = Game::Make();
    g.rooms[0].speed = 60;
    g.audio = {qbw::ToneWav(11025, 1, 8, 1000)};
    g.sounds = {{.name = "snd_tone", .audo = 0}};
    return g;
}

TEST(AudioRun, FramesTickSoundAtTheRoomSpeedAndTheGameEndStopsAtOnce) {
    FakeTime time;
    Game game{WithSound()};
    ASSERT_TRUE(game.loaded);
    Runner_InstallHooks();
    SoundHardware_SetOutput(&qbtest::LoopbackOutput());
    SND_Init();
    Audio_Prepare();
    StartFirstRoom();
    ASSERT_TRUE(Audio_System());
    EXPECT_EQ(Audio_FadeFrames(1000), 62) << "the room's speed of 60";
    // A version-2 game fades at the game-speed clock's rate, truncated, whatever the room's speed.
    {
        const CFrameClock clock = g_GameSpeedClock;
        const bool version2 = g_Header.version2;
        g_Header.version2 = true;
        const struct {
            double fps;
            int frames;  // of 1000 ms
        } rows[] = {{50, 50}, {24.9, 24}, {144, 166}};
        for (const auto& r : rows) {
            g_GameSpeedClock.SetFPS(r.fps);
            EXPECT_EQ(Audio_FadeFrames(1000), r.frames) << r.fps << " fps";
        }
        g_Header.version2 = version2;
        g_GameSpeedClock = clock;
    }

    const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
    ASSERT_GT(voice, 0);
    Audio_SoundGain(0, 0.38f, 1000);
    // A profiler the debugger has switched on profiles the next frame.
    g_Profiler.Start(nullptr, 0);
    g_Profiler.SetEnabled(true);
    Run_Frame();
    g_Profiler.SetEnabled(false);
    EXPECT_EQ(g_Profiler.CallCount(kProfilerGroupRunner, kSectionSoundTick), 1u);
    g_Profiler.Free();
    EXPECT_NEAR(Audio_SoundGetGain(0), 0.99, 1e-5) << "one fade step a frame";
    Run_Frame();
    EXPECT_NEAR(Audio_SoundGetGain(0), 0.98, 1e-5);

    Audio_StopSound(voice);  // softly: still playing until a tick
    const CAudioVoice* v = g_Audio.voices.Get(0);
    ASSERT_TRUE(v->active);
    Run_GameEnd();
    EXPECT_FALSE(v->active) << "stopped at once, without a tick";
    const int32_t again = Audio_PlaySimpleSound(0, 1, 1);
    Run_GameEnd();
    EXPECT_FALSE(Audio_IsPlaying(again));

    SND_Quit();
    SoundHardware_SetOutput(nullptr);
    Sound_Reset();
    Audio_Hooks() = AudioHooks();
    g_Profiler.Reset();
}

// The process's end while the device is still opening (an opening that never
// ends, under a time-out far past the test's): the end takes the code it was
// given at once, and what the run wrote through the C library is written out.
bool NeverOpens(std::string*) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
void EndWhileOpening(const std::string& path) {
    static const AudioOutput kNeverOpens{NeverOpens, [] {}};
    SoundHardware_SetOutput(&kNeverOpens);
    SoundHardware_SetOpenTimeOut(24 * 3600 * 1000);
    SND_BeginOpen();
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("written", f);  // still in the stream's buffer
    Run_EndProcess(7);
}

TEST(AudioRunDeathTest, TheProcessEndNeitherWaitsForADeviceStillOpeningNorLosesOutput) {
    // Forked, so that the child writes where this test reads.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    qbtest::TempDir dir;
    const std::string path = dir.file("written.txt");
    EXPECT_EXIT(EndWhileOpening(path), testing::ExitedWithCode(7), "");
    EXPECT_EQ(qbtest::ReadFile(path), "written");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace roomtest
