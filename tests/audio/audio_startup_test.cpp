// Start-up and shut-down of the current audio system: the source pool on the
// null back end and the loopback device, the two ways audio is off ("-noaudio"
// and no device that opens) with every operation's neutral result, the data
// file's choice of the legacy layer, and the device opened on a thread beside
// the load.
#include <AL/al.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/audio_fixture.h"
#include "runner/audio/sound_open.h"
#include "runner/audio/sound_start.h"
#include "runner/core/game_options.h"

namespace audiotest {
namespace {

TEST_F(AudioTest, TheNullBackEndStartsWith128SourcesAndShutDownEmptiesEverything) {
    SoundHardware_SetOutput(nullptr);  // the default device; the test's environment forces the null driver
    Begin();
    EXPECT_TRUE(Audio_System());
    ASSERT_EQ(g_Audio.sources.size(), 128u);
    for (uint32_t s : g_Audio.sources) {
        ASSERT_NE(s, 0u);
        EXPECT_TRUE(alIsSource(s));
    }
    EXPECT_EQ(g_Audio.voiceLimit, 128);
    ALint model = 0;
    model = alGetInteger(AL_DISTANCE_MODEL);
    EXPECT_EQ(model, AL_INVERSE_DISTANCE);
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 1), 400001);

    SND_Quit();
    EXPECT_FALSE(Audio_System()) << "shut down";
    EXPECT_TRUE(g_Audio.sources.empty());
    EXPECT_EQ(g_Audio.voices.Count(), 0);
    EXPECT_EQ(g_Audio.sounds.Count(), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), -1);
}

TEST_F(AudioTest, TheListenerStartsAtTheOriginFacingAlongZ) {
    Begin();
    SoundTick();  // the listener reaches OpenAL at the first tick
    ALfloat o[6] = {};
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_EQ(std::vector<float>(o, o + 6), (std::vector<float>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(Audio_GetMasterGain(0), 1.0);
}

// Every operation answers its neutral value while audio is off.
void ExpectNeutral() {
    EXPECT_FALSE(Audio_System());
    EXPECT_TRUE(g_Audio.sources.empty());
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), -1);
    EXPECT_EQ(Audio_PlaySoundAt(kShort, 0, 0, 0, 1, 100, 1, 0, 1), -1);
    EXPECT_EQ(Audio_PlaySound(0, kShort, 0, 1), -1);
    EXPECT_FALSE(Audio_Exists(kShort));
    EXPECT_EQ(Audio_GetType(kShort), -1);
    EXPECT_STREQ(Audio_GetName(kShort), "<undefined>");
    EXPECT_FALSE(Audio_IsPlaying(kShort));
    EXPECT_FALSE(Audio_IsPaused(kShort));
    EXPECT_EQ(Audio_SoundLength(kShort), -1.0f);
    EXPECT_EQ(Audio_GetTrackPos(kShort), 0.0f);
    EXPECT_EQ(Audio_SoundGetGain(kShort), 0.0f);
    EXPECT_EQ(Audio_SoundGetPitch(kShort), 1.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0);
    Audio_SoundGain(kShort, 0.25f, 0);
    Audio_SoundPitch(kShort, 2);
    Audio_SoundSetTrackPosition(kShort, 0.1f);
    Audio_SetMasterGain(0, 0.5);
    Audio_SetChannelNum(64);
    Audio_StopSound(kShort);
    Audio_PauseAll();
    Audio_ResumeAll();
    Audio_StopAll(false);
    SoundTick();
    ASSERT_NE(g_Audio.sounds.Get(kShort), nullptr) << "the readers ran all the same";
    EXPECT_EQ(g_Audio.sounds.Get(kShort)->gain, 0.5f) << "untouched";
    EXPECT_EQ(g_Audio.sounds.Get(kShort)->pitch, 1.0f);
    EXPECT_EQ(g_Audio.sounds.Get(kShort)->startOffset, 0.0f);
    EXPECT_EQ(g_Audio.sounds.Get(kShort)->alBuffer, 0u) << "nothing prepared";
    EXPECT_EQ(g_Audio.voices.Count(), 0);
    EXPECT_EQ(g_Audio.sourceCount, 128);
}

TEST_F(AudioTest, NoAudioLeavesTheSystemOffAndEveryOperationNeutral) {
    Audio_SetEnabled(false);
    Begin();
    ExpectNeutral();
    EXPECT_TRUE(TakeLog().size() > 0);
    SND_Quit();
}

TEST_F(AudioTest, AnOutputThatCannotOpenRunsAsNoAudioAndSaysSoOnce) {
    static const AudioOutput kBroken{[](std::string* why) {
                                         *why = "There was an error opening the ALC device";
                                         return false;
                                     },
                                     [] { ADD_FAILURE() << "closed a device that never opened"; }};
    SoundHardware_SetOutput(&kBroken);
    Begin();
    ExpectNeutral();
    int said = 0;
    for (const std::string& line : TakeLog()) {
        said += line ==
                "No audio output device could be opened (There was an error opening the ALC device): running without sound";
        EXPECT_EQ(line.find("OpenAL error"), std::string::npos) << line;
    }
    EXPECT_EQ(said, 1);
    SND_Quit();
}

TEST_F(AudioTest, ADataFileWithoutTheNewAudioFlagGivesItsSoundsToTheLegacyLayer) {
    qbw::GameData g = SoundGame();
    g.options.bits &= ~qbw::kOptNewAudio;
    Begin(g);
    EXPECT_FALSE(g_Options.newAudio);
    EXPECT_FALSE(Audio_System());
    EXPECT_EQ(g_Audio.sounds.Count(), 0) << "the current system's readers did not run";
    EXPECT_TRUE(g_Audio.sources.empty());
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), -1);
    const std::vector<std::string> log = TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Sound_Init()"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Wave_Init()"), log.end());
    EXPECT_EQ(Sound_Number(), kSoundCount);
    EXPECT_EQ(std::find(log.begin(), log.end(), "Audio_Load()"), log.end());
}


// An output over the loopback device that counts its opens and closes and,
// when held, keeps its open waiting until it is let go.
struct HeldOutput {
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool held, fails;
    static int opens, closes;
    static void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        held = fails = false;
        opens = closes = 0;
    }
    static bool Open(std::string* why) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return !held; });
        ++opens;
        if (fails) {
            *why = "no device here";
            return false;
        }
        lock.unlock();
        return qbtest::LoopbackOutput().open(why);
    }
    static void Close() {
        qbtest::LoopbackOutput().close();
        std::lock_guard<std::mutex> lock(mutex);
        ++closes;
        changed.notify_all();
    }
    static void Let() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    // Whether the closes reached n within a bound (the opener is our own thread).
    static bool WaitForCloses(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [n] { return closes >= n; });
    }
};
std::mutex HeldOutput::mutex;
std::condition_variable HeldOutput::changed;
bool HeldOutput::held = false, HeldOutput::fails = false;
int HeldOutput::opens = 0, HeldOutput::closes = 0;
const AudioOutput kHeld{HeldOutput::Open, HeldOutput::Close};

TEST_F(AudioTest, TheDeviceOpenedBesideTheLoadIsTheOneTheSoundSystemsStartOn) {
    HeldOutput::Reset();
    SoundHardware_SetOutput(&kHeld);
    SND_BeginOpen();
    SND_BeginOpen();  // one opening at a time
    Begin();
    EXPECT_TRUE(Audio_System());
    EXPECT_EQ(g_Audio.sources.size(), 128u);
    EXPECT_EQ(HeldOutput::opens, 1);
    SND_Quit();
    EXPECT_EQ(HeldOutput::closes, 1);

    // A run that ends before its sound systems start closes what was opened.
    SND_BeginOpen();
    SND_Quit();
    EXPECT_EQ(HeldOutput::opens, 2);
    EXPECT_EQ(HeldOutput::closes, 2);
}

TEST_F(AudioTest, AnOpeningPastItsTimeOutLeavesTheGameSilentAndClosesItselfWhenItEnds) {
    HeldOutput::Reset();
    HeldOutput::held = true;
    SoundHardware_SetOutput(&kHeld);
    SoundHardware_SetOpenTimeOut(0);
    SND_BeginOpen();
    Begin();
    EXPECT_FALSE(Audio_System());
    EXPECT_TRUE(g_Audio.noAudio);
    int said = 0;
    for (const std::string& line : TakeLog()) {
        said += line == "No audio output device could be opened (the device did not open within 0 ms): running without sound";
    }
    EXPECT_EQ(said, 1);
    SND_Quit();  // does not wait for the held opening
    Audio_SetEnabled(true);
    SND_BeginOpen();  // none starts while the given-up one runs
    SND_Init();
    EXPECT_FALSE(Audio_System()) << "no second opening beside the first";
    SND_Quit();
    EXPECT_EQ(HeldOutput::opens, 0);

    EXPECT_TRUE(SND_OpeningUnderWay());
    HeldOutput::Let();
    ASSERT_TRUE(HeldOutput::WaitForCloses(1)) << "the given-up opening closes the device it opened";
    EXPECT_EQ(HeldOutput::opens, 1);
    // Its thread ends right after (a bounded wait: the thread is our own).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SND_OpeningUnderWay() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(SND_OpeningUnderWay());
    // Once it has ended, the device opens again as usual.
    Audio_SetEnabled(true);
    SoundHardware_SetOpenTimeOut(10000);
    SND_BeginOpen();
    SND_Init();
    EXPECT_TRUE(g_Audio.deviceOpen);
    SND_Quit();
    EXPECT_EQ(HeldOutput::opens, 2);
    EXPECT_EQ(HeldOutput::closes, 2);
}

// The game's preparation starts the sound systems even while the device is
// still opening on its thread: it waits for the opening, so that the game's
// code finds sound started and its sounds prepared, or, when the device
// fails, no sound and every answer neutral. The opening is let go from a
// thread of ours a little later, mostly while the preparation waits; the
// preparation's result is the same whenever it comes.
void PrepareWhileTheDeviceOpens(bool fails) {
    HeldOutput::Reset();
    HeldOutput::held = true;
    HeldOutput::fails = fails;
    SoundHardware_SetOutput(&kHeld);
    SND_BeginOpen();
    std::thread letGo = qbtest::StartThread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HeldOutput::Let();
    });
    EXPECT_TRUE(Sound_Start());
    letGo.join();
    EXPECT_EQ(HeldOutput::opens, 1);
}

TEST_F(AudioTest, ThePreparationWaitsForTheDeviceStillOpening) {
    Load(SoundGame());
    PrepareWhileTheDeviceOpens(false);
    EXPECT_TRUE(g_Audio.deviceOpen);
    EXPECT_TRUE(Audio_System());
    EXPECT_EQ(g_Audio.sources.size(), 128u);
    ASSERT_NE(g_Audio.sounds.Get(kLong), nullptr);
    EXPECT_NE(g_Audio.sounds.Get(kLong)->alBuffer, 0u) << "the game's sounds were prepared";
    SND_Quit();
    EXPECT_EQ(HeldOutput::closes, 1);
}

TEST_F(AudioTest, ThePreparationWaitsForADeviceThatThenFails) {
    Load(SoundGame());
    PrepareWhileTheDeviceOpens(true);
    ExpectNeutral();
    int said = 0;
    for (const std::string& line : TakeLog()) {
        said += line == "No audio output device could be opened (no device here): running without sound";
    }
    EXPECT_EQ(said, 1);
    SND_Quit();
}

}  // namespace
}  // namespace audiotest
