// Emitters from scripts, the listener, listener masks and the distance models.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "library/builtin_call.h"
#include "runner/audio/audio_emitter.h"

namespace audiotest {
namespace {

// Freeing empties the slot but leaves the emitter's fields alone, so the create that takes slot 3
// again still reports the position, gain, falloff and mask set before the free. The table grows
// only when a create finds no free slot.
TEST_F(AudioTest, AFreedEmitterComesBackWithItsSettingsAndTheNinthGrowsTheTableByEight) {
    Begin();
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Audio_EmitterCreate(), i);
    EXPECT_EQ(g_Audio.emitters.Count(), 8);
    Audio_EmitterPosition(3, 1, 2, 3);
    Audio_EmitterGain(3, 0.5f);
    Audio_EmitterFalloff(3, 10, 20, 3);
    Audio_EmitterSetListenerMask(3, 6);
    Audio_EmitterFree(3);
    EXPECT_FALSE(Audio_EmitterExists(3));
    EXPECT_EQ(Audio_EmitterCreate(), 3);
    float x, y, z;
    Audio_EmitterGetPosition(3, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(Audio_EmitterGetGain(3), 0.5f);
    EXPECT_EQ(Audio_GetEmitter(3)->referenceDistance, 10.0f);
    EXPECT_EQ(Audio_EmitterGetListenerMask(3), 6u);

    // All eight slots are in use again, so this create has to grow the table. Id 8 is the first of
    // the new slots, and the count jumps to 16 although only nine emitters exist.
    EXPECT_EQ(Audio_EmitterCreate(), 8);
    EXPECT_EQ(g_Audio.emitters.Count(), 16);
    EXPECT_EQ(Audio_EmitterGetGain(8), 1.0f) << "a new emitter's values";
    // Slots grown but never filled hold no emitter.
    for (int id : {9, 15, 16, -1}) {
        // 9 and 15 lie inside the grown table, 16 is one past its end and -1 is below it. All four
        // have to act alike: setters do nothing, and getters answer with fixed values, which are 0
        // for the gain but 1 for the pitch and the mask.
        EXPECT_FALSE(Audio_EmitterExists(id)) << id;
        Audio_EmitterPosition(id, 5, 5, 5);
        Audio_EmitterPitch(id, 2);
        Audio_EmitterFalloff(id, 1, 2, 3);
        Audio_EmitterFree(id);
        Audio_EmitterGetVelocity(id, &x, &y, &z);
        // x, y and z still hold 1, 2, 3 from emitter 3 on the first pass, so zeros show that the
        // getter writes its outputs even when there is no emitter.
        EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, 0, 0}));
        EXPECT_EQ(Audio_EmitterGetGain(id), 0.0f);
        EXPECT_EQ(Audio_EmitterGetPitch(id), 1.0f);
        EXPECT_EQ(Audio_EmitterGetListenerMask(id), 1u);
        EXPECT_EQ(Audio_PlaySound(id, kShort, 0, 1), -1) << "no emitter to play on";
    }
    // The setters called on id 9 must not have created an emitter in its slot as a side effect.
    EXPECT_EQ(g_Audio.emitters.Get(9), nullptr);
}

// Position and velocity are only stored in the emitter when set. SoundTick copies them to the
// sources of its voices, so a source shows the old values until then.
TEST_F(AudioTest, AnEmittersPositionReachesOpenALAtTheNextTick) {
    Begin();
    const int32_t e = Audio_EmitterCreate();
    const int32_t v = Audio_PlaySound(e, kLong, 1, 1);
    libtest::Call("audio_emitter_position", {valuetest::Real(e), valuetest::Real(7), valuetest::Real(8),
                                             valuetest::Real(9)});
    Audio_EmitterVelocity(e, 1, 0, 0);
    float p[3];
    // The voice started while the emitter was still at the origin, so 0 here means that the new x
    // of 7 has not been sent yet.
    alGetSource3f(Audio_SourceName(VoiceById(v)->source), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 0.0f) << "not at once";
    SoundTick();
    alGetSource3f(Audio_SourceName(VoiceById(v)->source), AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>({7, 8, 9}));
    alGetSource3f(Audio_SourceName(VoiceById(v)->source), AL_VELOCITY, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>({1, 0, 0}));
}

// Unlike the position, these settings are pushed to the sources inside the setter, which is why
// this test never calls SoundTick.
TEST_F(AudioTest, FalloffAndPitchOfAnEmitterReachItsPlayingVoicesAtOnce) {
    Begin();
    const int32_t e = Audio_EmitterCreate();
    // Set before the plays so that both factors differ from 1: the sound's 1.5 times the emitter's
    // 2 gives the 3.0 expected below.
    g_Audio.sounds.Get(kLong)->pitch = 1.5f;
    const int32_t v = Audio_PlaySound(e, kLong, 1, 1);
    const int32_t paused = Audio_PlaySound(e, kLong, 1, 1);
    // A paused voice is still on the emitter and has to receive the changes too, or it would
    // resume with the old falloff and pitch.
    Audio_PauseSound(paused);
    Audio_EmitterFalloff(e, 30, 300, 0.5f);
    Audio_EmitterPitch(e, 2);
    for (int32_t id : {v, paused}) {
        EXPECT_EQ(SourceFloat(id, AL_REFERENCE_DISTANCE), 30.0f) << id;
        EXPECT_EQ(SourceFloat(id, AL_MAX_DISTANCE), 300.0f) << id;
        EXPECT_EQ(SourceFloat(id, AL_ROLLOFF_FACTOR), 0.5f) << id;
        EXPECT_EQ(SourceFloat(id, AL_PITCH), 3.0f) << "the sound's pitch times the emitter's";
    }
    // Both setters drop a negative value whole instead of clamping it to 0: the pitch keeps the 2
    // set above and the gain keeps a new emitter's 1.
    Audio_EmitterPitch(e, -1);
    Audio_EmitterGain(e, -1);
    EXPECT_EQ(Audio_EmitterGetPitch(e), 2.0f) << "a negative pitch is ignored";
    EXPECT_EQ(Audio_EmitterGetGain(e), 1.0f) << "a negative gain is ignored";
    const int32_t later = Audio_PlaySound(e, kShort, 0, 1);
    EXPECT_EQ(SourceFloat(later, AL_REFERENCE_DISTANCE), 30.0f) << "a later voice starts with the emitter's falloff";
    Audio_EmitterFree(e);
    // The voice is still found by its id here because a soft stop leaves it active for now; the
    // counter is what shows that the stop has begun.
    EXPECT_EQ(VoiceById(v)->stopCounter, 1) << "freeing stops the emitter's voices softly";
}

TEST_F(AudioTest, DistanceModelsZeroToSixAreSetAndOthersRefused) {
    Begin();
    // Indexed by the model number a script passes, so the order matters: after AL_NONE each plain
    // model is followed by its clamped form, as with 3 for linear and 4 for linear clamped.
    const ALenum expected[] = {AL_NONE,
                               AL_INVERSE_DISTANCE,
                               AL_INVERSE_DISTANCE_CLAMPED,
                               AL_LINEAR_DISTANCE,
                               AL_LINEAR_DISTANCE_CLAMPED,
                               AL_EXPONENT_DISTANCE,
                               AL_EXPONENT_DISTANCE_CLAMPED};
    // OpenAL itself begins with the clamped inverse model, so reading the unclamped one shows that
    // the audio start-up chose it.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE) << "the model at start-up";
    for (int model = 0; model <= 6; ++model) {
        Audio_FalloffSetModel(model);
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), expected[model]) << model;
    }
    // Empties the log first, so the two lines compared below can only come from the calls with 7
    // and -1.
    TakeLog();
    Audio_FalloffSetModel(7);
    Audio_FalloffSetModel(-1);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_EXPONENT_DISTANCE_CLAMPED) << "the model is kept";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>(2, "Attempting to set audio falloff to unknown model")));
}

TEST_F(AudioTest, TheListenerReachesOpenALAtTheTickAndReportsItsData) {
    Begin();
    // The first argument is the listener's index, the other three its position.
    libtest::Call("audio_listener_set_position", {valuetest::Real(0), valuetest::Real(4), valuetest::Real(5),
                                                  valuetest::Real(6)});
    Audio_ListenerVelocity(0, 1, 2, 3);
    // The look-at vector comes first and the up vector second, the same order in which OpenAL
    // returns the six floats of AL_ORIENTATION.
    Audio_ListenerOrientation(0, 1, 0, 0, 0, 0, 1);
    // This has to leave listener 0 alone: the tick below must send 4, 5, 6 and not 100, 100, 100.
    Audio_ListenerPosition(1, 100, 100, 100);  // no second listener
    float p[3];
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 0.0f) << "not at once";
    SoundTick();
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), std::vector<float>({4, 5, 6}));
    float o[6];
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_EQ(std::vector<float>(o, o + 6), std::vector<float>({1, 0, 0, 0, 0, 1}));

    // The result is the id of a new ds_map, read back through the script builtins as a game would
    // do it. A listener that does not exist gives -1 instead of a map.
    const int32_t map = Audio_ListenerGetData(0);
    ASSERT_GE(map, 0);
    const std::vector<std::pair<const char*, double>> values = {
        {"x", 4},        {"y", 5},        {"z", 6},        {"vx", 1},   {"vy", 2},   {"vz", 3},
        {"lookat_x", 1}, {"lookat_y", 0}, {"lookat_z", 0}, {"up_x", 0}, {"up_y", 0}, {"up_z", 1}};
    // The size rules out extra keys, which the loop over the expected ones would not notice.
    EXPECT_EQ(libtest::Number("ds_map_size", {valuetest::Real(map)}), 12);
    for (const auto& [key, value] : values) {
        EXPECT_EQ(libtest::Number("ds_map_find_value", {valuetest::Real(map), valuetest::Str(key)}), value) << key;
    }
    EXPECT_EQ(Audio_ListenerGetData(1), -1);

    const int32_t info = Audio_GetListenerInfo(0);
    EXPECT_EQ(libtest::Text("ds_map_find_value", {valuetest::Real(info), valuetest::Str("name")}), "default");
    EXPECT_EQ(libtest::Number("ds_map_find_value", {valuetest::Real(info), valuetest::Str("mask")}), 1);
    EXPECT_EQ(libtest::Number("ds_map_find_value", {valuetest::Real(info), valuetest::Str("index")}), 0);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
}

// A voice copies its emitter's mask when it starts and keeps its own from then on, just as an
// emitter copies the default mask when it is created. Changing the source of a copy later does not
// reach the copies already made.
TEST_F(AudioTest, ListenerMasksGoToVoicesPutOnAnEmitterAfterwards) {
    Begin();
    // The default mask is global state that outlives the test; TearDown puts it back to 1.
    Audio_SetListenerMask(4);
    EXPECT_EQ(Audio_GetListenerMask(), 4u);
    const int32_t e = Audio_EmitterCreate();
    EXPECT_EQ(Audio_EmitterGetListenerMask(e), 4u) << "a new emitter takes the default mask";
    const int32_t before = Audio_PlaySound(e, kLong, 1, 1);
    Audio_EmitterSetListenerMask(e, 8);
    const int32_t after = Audio_PlaySound(e, kLong, 1, 1);
    EXPECT_EQ(Audio_SoundGetListenerMask(before), 4u) << "voices already on it keep theirs";
    EXPECT_EQ(Audio_SoundGetListenerMask(after), 8u);
    Audio_SoundSetListenerMask(after, 16);
    EXPECT_EQ(Audio_SoundGetListenerMask(after), 16u);
    // kLong is a sound index, far below the voice ids, which start at 400001. 499999 lies above
    // that start but belongs to no voice here. Both get the fallback mask of 1.
    EXPECT_EQ(Audio_SoundGetListenerMask(kLong), 1u) << "not a voice id";
    EXPECT_EQ(Audio_SoundGetListenerMask(499999), 1u) << "no voice answers";
}

}  // namespace
}  // namespace audiotest
