// The legacy sound layer, used when the data file does not choose the
// current audio system: its SOND and AUDO readers, preparation into the
// hardware layer, four sources per sound, volume fades, the sounds scripts
// add at run time and the sound_* builtins.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "library/builtin_call.h"
#include "runner/audio/legacy_sound.h"
#include "runner/core/data_file_words.h"
#include "tools/wav_file.h"

namespace audiotest {
namespace {

// Loads a small game built in memory with the current audio system switched off, so that the
// legacy readers fill the sound table. Each CSound there leads by its hardwareId to a SoundEntry,
// and that to the HardwareSound holding four OpenAL sources. Preparation loads the preloaded
// sounds, and the others load when first resolved. Volume changes are only noted when asked for
// and reach the sources at the ticks. The absent sound counts in kLegacyCount, which is therefore
// also the index the next added sound gets.
enum : int32_t { kPlain = 0, kLazy = 1, kTheme = 2, kOddMp3 = 3, kGone = 4, kLegacyCount = 5 };

class LegacySoundTest : public AudioTest {
protected:
    // The legacy reading of a SOND record takes the writer's pitch word as the
    // pan and its group word as the preload flag.
    static qbw::GameData LegacyGame() {
        qbw::GameData g;
        // This option bit chooses the audio system; cleared, it sends SOND and AUDO to the legacy
        // readers.
        g.options.bits &= ~qbw::kOptNewAudio;
        // The first tone has 2205 samples at 11025 Hz and lasts 0.2 s, which the tests of playing
        // sources count on.
        g.audio = {qbw::ToneWav(11025, 1, 8, 2205), qbw::ToneWav(22050, 2, 16, 1000)};
        // Here .pitch gives the pan and .group the preload flag, so snd_plain is preloaded with
        // pan 0.25. An .audo of -1 means the sound has no data in the file.
        g.sounds = {
            {.name = "snd_plain", .kind = 0, .volume = 0.5f, .pitch = 0.25f, .group = 1, .audo = 0},
            {.name = "snd_lazy", .kind = 0, .group = 0, .audo = 1},
            {.name = "mus_theme", .kind = 1, .type = ".mp3", .file = "theme.mp3", .group = 1, .audo = -1},
            {.name = "snd_odd", .kind = 5, .type = ".mp3", .file = "odd.mp3", .group = 1, .audo = -1},
            {.absent = true},
        };
        return g;
    }
    // Null both for a sound that is not loaded and for one that has an entry but no OpenAL data,
    // as music has.
    static HardwareSound* Hardware(int32_t index) {
        const SoundEntry* e = SND_Entry(Sound_Data(index)->hardwareId);
        return e ? e->hardware : nullptr;
    }
    static ALint State(uint32_t source) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }
    static float Gain(uint32_t source) {
        // No source has a negative gain, so -1 in a result means the query failed.
        float gain = -1;
        alGetSourcef(source, AL_GAIN, &gain);
        return gain;
    }
};

TEST_F(LegacySoundTest, TheLegacyReadersTakeTheSoundsAndPreparationLoadsThePreloadedOnes) {
    Load(LegacyGame());
    EXPECT_EQ(g_Audio.sounds.Count(), 0) << "the current system's reader did not run";
    ASSERT_EQ(Sound_Number(), kLegacyCount);
    EXPECT_EQ(std::string(Sound_GetName(kLazy)), "snd_lazy");
    // An absent record and an index past the end answer the same name.
    EXPECT_EQ(std::string(Sound_GetName(kGone)), "<undefined>");
    EXPECT_EQ(std::string(Sound_GetName(kLegacyCount)), "<undefined>");
    EXPECT_EQ(Sound_Find("mus_theme"), kTheme);
    // The search by name is case-sensitive.
    EXPECT_EQ(Sound_Find("MUS_THEME"), -1);
    const CSound* plain = Sound_Data(kPlain);
    EXPECT_EQ(plain->kind, 0);
    EXPECT_STREQ(plain->fileType, ".wav");
    EXPECT_STREQ(plain->fileName, "snd_plain.wav");
    EXPECT_EQ(plain->volume, 0.5);
    EXPECT_EQ(plain->pan, 0.25);
    EXPECT_TRUE(plain->preload);
    EXPECT_FALSE(Sound_GetPreload(kLazy));
    EXPECT_EQ(Sound_GetKind(kTheme), 1);
    EXPECT_EQ(Sound_GetKind(kGone), -1);
    ASSERT_NE(plain->audioData, nullptr);
    // The data pointer leads to the entry's length word, so comparing it with the size of the
    // first tone proves the right entry was linked.
    EXPECT_EQ(DataFile_Word(plain->audioData), LegacyGame().audio[0].size()) << "the AUDO entry of its index";
    EXPECT_EQ(Sound_Data(kTheme)->audioData, nullptr);

    // Empties the log, so that the list checked below holds only what preparation writes.
    TakeLog();
    Start();
    EXPECT_FALSE(Audio_System());
    ASSERT_NE(Hardware(kPlain), nullptr);
    EXPECT_EQ(Hardware(kPlain)->volume, 1.0f) << "the preparation's volume change waits for the tick";
    SoundTick();
    EXPECT_EQ(Hardware(kPlain)->volume, 0.5f);
    EXPECT_EQ(Sound_Data(kLazy)->hardwareId, -1) << "not preloaded";
    // Music does get an entry, so its hardwareId is valid; only the OpenAL part is left out.
    const SoundEntry* theme = SND_Entry(Sound_Data(kTheme)->hardwareId);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->kind, 1);
    EXPECT_EQ(theme->hardware, nullptr) << "music gets no OpenAL data";
    EXPECT_EQ(Sound_Data(kOddMp3)->hardwareId, -1) << "an MP3 of an unknown kind has no data to load";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Sound_Prepare: odd.mp3 is an MP3 sound of kind 5: not loaded"});

    // Asking for the id is what loads the sound, so this call changes hardwareId from -1.
    const int32_t lazy = Sound_Data(kLazy)->GetSoundId();
    EXPECT_GE(lazy, 0) << "loaded at its first use";
    EXPECT_NE(SND_Entry(lazy)->hardware, nullptr);
}

TEST_F(LegacySoundTest, AFifthPlayRestartsTheFirstOfTheFourSources) {
    Begin(LegacyGame());
    Do("sound_play", {kPlain});
    const HardwareSound* h = Hardware(kPlain);
    EXPECT_EQ(State(h->sources[0]), AL_PLAYING);
    EXPECT_FLOAT_EQ(Gain(h->sources[0]), 1.0f) << "the volume of 0.5 comes with the tick";
    // 0.05 s at 11025 Hz is about 551 samples. That gives the first source a lead, and its offset
    // must be past 500 below.
    RenderSeconds(0.05);
    // These plays take sources 1, 2 and 3, after which nextSource wraps from 3 to 0.
    for (int i = 0; i < 3; ++i) Do("sound_play", {kPlain});
    for (uint32_t s : h->sources) EXPECT_EQ(State(s), AL_PLAYING);
    ALint offset = 0;
    alGetSourcei(h->sources[0], AL_SAMPLE_OFFSET, &offset);
    EXPECT_GT(offset, 500);
    EXPECT_EQ(h->nextSource, 0);
    // All four sources are busy, so the fifth play takes source 0 and restarts it instead of being
    // refused.
    Do("sound_play", {kPlain});
    alGetSourcei(h->sources[0], AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0) << "the oldest source starts again";
    EXPECT_EQ(h->nextSource, 1);
    EXPECT_EQ(Num("sound_isplaying", {kPlain}), 1);
    Do("sound_stop", {kPlain});
    EXPECT_EQ(Num("sound_isplaying", {kPlain}), 0);
    // One stop reaches all four sources, not just the latest.
    for (uint32_t s : h->sources) EXPECT_EQ(State(s), AL_STOPPED);
}

TEST_F(LegacySoundTest, FadesStepOncePerFrameAndStayWithinZeroAndOne) {
    Begin(LegacyGame());
    // Brings in the volume of 0.5 left waiting by preparation, so that the fade starts from a
    // known value.
    SoundTick();
    HardwareSound* h = Hardware(kPlain);
    // Looped, so that a source is still playing to follow the volume through all the ticks.
    Do("sound_loop", {kPlain});
    // Up to 1.5 over 100 ms at 60 frames a second: 16 ms a frame, 6 steps of 1/6.
    g_SoundHardware->SetVolume(h, 1.5f, 100);
    EXPECT_EQ(h->stepsLeft, 6);
    SoundTick();
    // Each step is (1.5 - 0.5) / 6, so the first gives about 0.667.
    EXPECT_FLOAT_EQ(h->volume, 0.5f + 1.0f / 6);
    EXPECT_FLOAT_EQ(Gain(h->sources[0]), h->volume) << "a playing source follows";
    // These steps give 0.833, 1.0 and then 1.167, which is held at 1. Four of the six are used,
    // and two are left.
    for (int i = 0; i < 3; ++i) SoundTick();
    EXPECT_EQ(h->volume, 1.0f) << "held at 1 though the steps go on";
    EXPECT_EQ(h->stepsLeft, 2);
    // A new fade replaces the two steps still left of the old one.
    Do("sound_fade", {kPlain, -3, 0});
    SoundTick();
    EXPECT_EQ(h->volume, 0.0f) << "time 0 reaches the volume at the next tick, held at 0";
    EXPECT_EQ(Sound_Data(kPlain)->volume, 0.5) << "a fade leaves the stored volume";
    // Unlike a fade, this also changes the volume stored with the sound.
    Do("sound_volume", {kPlain, 0.75});
    EXPECT_EQ(Sound_Data(kPlain)->volume, 0.75);
    SoundTick();
    EXPECT_EQ(h->volume, 0.75f);
    Do("sound_global_volume", {0.5});
    g_SoundHardware->SetVolume(h, 0.25f, 0);
    SoundTick();
    // The source gets 0.25 x 0.5 = 0.125, while the sound's own volume stays free of the master
    // factor.
    EXPECT_FLOAT_EQ(Gain(h->sources[0]), 0.125f) << "times the master volume";

    s_rate = 0;  // no room speed: fades count at 30 frames a second
    g_SoundHardware->SetVolume(h, 1.0f, 100);
    // At 30 frames a second a frame is 33 ms in whole numbers, and 100 / 33 gives 3 steps.
    EXPECT_EQ(h->stepsLeft, 3);
}

TEST_F(LegacySoundTest, SoundsAddedReplacedAndDeletedAtRunTime) {
    Begin(LegacyGame());
    const std::vector<uint8_t> wav = qbw::ToneWav(11025, 1, 16, 500);
    qbtest::WriteFile(s_gameFolder + "extra.wav", std::string(wav.begin(), wav.end()));
    // Added at the end of the table, so its index is the old count, 5.
    EXPECT_EQ(Sound_Add("extra.wav", 1, true), kLegacyCount);
    EXPECT_EQ(Sound_GetKind(kLegacyCount), 1);
    EXPECT_EQ(std::string(Sound_GetName(kLegacyCount)), "extra.wav");
    EXPECT_STREQ(Sound_Data(kLegacyCount)->fileType, ".wav");
    EXPECT_NE(Hardware(kLegacyCount), nullptr) << "music added from a file is loaded into OpenAL all the same";
    EXPECT_EQ(Sound_Add("missing.wav", 0, true), -1);
    // Five sounds, the one added and the slot of the failed add make 7. The next add would not get
    // the failed one's index.
    EXPECT_EQ(Sound_Number(), kLegacyCount + 2) << "the failed add keeps its slot";
    EXPECT_EQ(Sound_GetKind(kLegacyCount + 1), -1);
    EXPECT_TRUE(Sound_Replace(kLazy, "extra.wav", 0, false));
    EXPECT_EQ(std::string(Sound_GetName(kLazy)), "snd_lazy") << "the name stays";
    // Replaced without preload, the sound has nothing loaded until it is next used.
    EXPECT_EQ(Sound_Data(kLazy)->hardwareId, -1);
    EXPECT_FALSE(Sound_Replace(kLazy, "missing.wav", 0, false));
    EXPECT_FALSE(Sound_Replace(99, "extra.wav", 0, false));
    EXPECT_TRUE(Sound_Delete(kLegacyCount));
    EXPECT_FALSE(Sound_Exists(kLegacyCount));
    // The slot remains but is empty, so a second delete has nothing to remove and answers false.
    EXPECT_FALSE(Sound_Delete(kLegacyCount));
    // Discard gives up only the loaded data; the sound itself stays, which is what lets Restore
    // load it again.
    Sound_Discard(kPlain);
    EXPECT_EQ(Sound_Data(kPlain)->hardwareId, -1);
    Sound_Restore(kPlain);
    EXPECT_GE(Sound_Data(kPlain)->hardwareId, 0);
}

TEST_F(LegacySoundTest, BuiltinsReportAMissingSoundButIsPlayingOnlyAnswersZero) {
    Begin(LegacyGame());
    EXPECT_EQ(libtest::ReportOf([] { Do("sound_play", {kGone}); }).message, "Sound does not exist.");
    // 99 lies past the end of the table while kGone is an empty slot inside it; both give the same
    // report.
    EXPECT_EQ(libtest::ReportOf([] { Do("sound_effect_echo", {99, 0, 0, 0, 0, 0}); }).message,
              "Sound does not exist.");
    EXPECT_EQ(libtest::ReportOf([] { EXPECT_EQ(Num("sound_isplaying", {kGone}), 0); }).message, "");
    EXPECT_EQ(Sound_Data(kLazy)->hardwareId, -1);
    // Any builtin that needs the hardware sound loads it on the way, even one that only sets the
    // pan.
    Do("sound_pan", {kLazy, 0.5});
    EXPECT_GE(Sound_Data(kLazy)->hardwareId, 0) << "resolving a sound loads it";
}

// Under the legacy layer the falloff model still reaches OpenAL, the default
// listener mask is stored and the one listener answers its information.
TEST_F(LegacySoundTest, FalloffListenerInfoAndMaskAnswerUnderTheLegacyLayer) {
    Begin(LegacyGame());
    ASSERT_FALSE(Audio_System());
    // The models are set in turn on one context, and no neighbours are alike, so each row must
    // really change the OpenAL state.
    const struct {
        int model;
        ALenum al;
    } rows[] = {{3, AL_LINEAR_DISTANCE}, {0, AL_NONE}, {6, AL_EXPONENT_DISTANCE_CLAMPED}};
    for (const auto& r : rows) {
        Do("audio_falloff_set_model", {double(r.model)});
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), r.al) << r.model;
    }
    Do("audio_set_listener_mask", {6});
    EXPECT_EQ(Num("audio_get_listener_mask", {}), 6);
    // Answers the id of a new ds_map, so a value of 0 or more is success.
    const double map = Num("audio_get_listener_info", {0});
    ASSERT_GE(map, 0);
    const RValue m = valuetest::Real(map);
    EXPECT_EQ(libtest::Text("ds_map_find_value", {m, valuetest::Str("name")}), "default");
    EXPECT_EQ(libtest::Number("ds_map_find_value", {m, valuetest::Str("mask")}), 1);
    EXPECT_EQ(libtest::Number("ds_map_find_value", {m, valuetest::Str("index")}), 0);
    // Listener 0 is the only one, so index 1 is refused.
    EXPECT_EQ(Num("audio_get_listener_info", {1}), -1);
    // Puts back 1, the mask a simple play's voice is expected to carry in the voice tests.
    Do("audio_set_listener_mask", {1});
}

// Begin without a game of its own leaves the current system in charge, where most legacy builtins
// return before they look at the sound.
TEST_F(LegacySoundTest, WithTheCurrentSystemOnlyTheThreeLast3dRowsAct) {
    Begin();
    // Sound 99 does not exist, so the empty report shows that the call never went to look for it.
    EXPECT_EQ(libtest::ReportOf([] { Do("sound_play", {99}); }).message, "");
    EXPECT_EQ(Kind("sound_isplaying", {99}), VALUE_UNDEFINED);
    // This one still resolves its sound under the current system, and so it reports the missing
    // one.
    EXPECT_EQ(libtest::ReportOf([] { Do("sound_3d_set_sound_velocity", {99, 0, 0, 0}); }).message,
              "Sound does not exist.");
}

}  // namespace
}  // namespace audiotest
