// Gains, fades and pitch: the frames of a fade at a frame rate, fades of
// sounds and voices stepped by the tick, the gain chain to OpenAL, the pitch
// range and the master gain.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "runner/audio/audio_emitter.h"

namespace audiotest {
namespace {

// The frame time is 1000 / rate in whole milliseconds, at least 1, and the fade lasts ms / frame
// time in whole frames, also at least 1. At 60 fps that is 1000 / 60 = 16, then 1000 / 16 = 62
// frames, not 60.
TEST_F(AudioTest, AFadeLastsItsTimeInWholeFramesOfTheRate) {
    struct Case {
        int rate;
        int32_t ms;
        int32_t frames;
    };
    const Case cases[] = {
        {60, 1000, 62},   // frame time 16 ms
        {30, 1000, 30},   // 33 ms
        {30, 5, 1},       // shorter than a frame: one frame
        {60, 0, 1},
        {60, -100, 1},
        {0, 1000, 30},    // a room speed of 0 fades at 30 frames a second
        {-4, 1000, 30},
        {2000, 10, 10},   // frame time at least 1 ms
    };
    for (const Case& c : cases) {
        s_rate = c.rate;
        EXPECT_EQ(Audio_FadeFrames(c.ms), c.frames) << c.rate << " fps, " << c.ms << " ms";
    }
    // With no hook the rate falls back to 30, the same as for a rate of 0 or below.
    Audio_Hooks().fadeRate = nullptr;
    EXPECT_EQ(Audio_FadeFrames(1000), 30) << "30 frames a second without a room";
}

// Audio_SoundGain with a time only stores the target and the frame count. Each SoundTick then
// moves the gain by one step and sends the result to the sources of the sound's voices.
TEST_F(AudioTest, ASoundFadeStepsOncePerTickAndItsVoicesFollow) {
    Begin();
    const int32_t v = Audio_PlaySimpleSound(kLong, 1, 1);
    Audio_SoundGain(kLong, 0.38f, 1000);  // 62 frames at 60: 0.01 a frame
    const CAudioSound* s = g_Audio.sounds.Get(kLong);
    EXPECT_EQ(s->gain, 1.0f) << "the tick moves it";
    EXPECT_EQ(s->fadeFrames, 62);
    // Stops one frame short of the end: 1 - 61 * 0.01 = 0.39, with one frame left.
    for (int frame = 1; frame <= 61; ++frame) SoundTick();
    EXPECT_NEAR(s->gain, 0.39, 1e-5);
    EXPECT_EQ(s->fadeFrames, 1);
    EXPECT_NEAR(SourceGain(v), 0.39, 1e-5);
    SoundTick();
    EXPECT_NEAR(s->gain, 0.38, 1e-5);
    EXPECT_EQ(s->fadeFrames, 0);
    // A tick after the last frame must not take another step, which would give 0.37.
    SoundTick();
    EXPECT_NEAR(s->gain, 0.38, 1e-5) << "done";
    EXPECT_NEAR(SourceGain(v), 0.38, 1e-5);
    EXPECT_NEAR(Audio_SoundGetGain(kLong), 0.38, 1e-5);
}

TEST_F(AudioTest, FadesStopAtOneUnlessTheyStartAbove) {
    Begin();
    CAudioSound* s = g_Audio.sounds.Get(kShort);  // volume 0.5
    Audio_SoundGain(kShort, 2, 1000);
    // A step is (2 - 0.5) / 62, about 0.0242. After 20 steps the gain is about 0.984; the next
    // would give 1.008 and is held at 1.
    for (int frame = 0; frame < 20; ++frame) SoundTick();
    EXPECT_NEAR(s->gain, 0.5 + 20 * 1.5 / 62, 1e-5) << "rising by steps";
    SoundTick();
    EXPECT_EQ(s->gain, 1.0f) << "the 21st step would pass 1";
    // The frame count runs on to 0 even though the gain has stopped moving at 1.
    for (int frame = 21; frame < 62; ++frame) SoundTick();
    EXPECT_EQ(s->gain, 1.0f);
    EXPECT_EQ(s->fadeFrames, 0);

    Audio_SoundGain(kShort, 2, 0);
    EXPECT_EQ(s->gain, 2.0f) << "set without a time: no upper limit";
    // This fade starts above 1, so the limit of 1 must not pull it down at the first step; it
    // falls evenly by 1.5 / 62 a frame.
    Audio_SoundGain(kShort, 0.5f, 1000);
    SoundTick();
    EXPECT_NEAR(s->gain, 2 - 1.5 / 62, 1e-5) << "a fade from 2 goes down from 2";
    for (int frame = 1; frame < 62; ++frame) SoundTick();
    EXPECT_NEAR(s->gain, 0.5, 1e-5);
    // The lower limit of 0 holds without a time too, unlike the upper one.
    Audio_SoundGain(kShort, -1, 0);
    EXPECT_EQ(s->gain, 0.0f);
}

TEST_F(AudioTest, AGainWithoutTimeSetsAtOnceStopsAFadeAndDoesNothingWhenAlreadyThere) {
    Begin();
    const int32_t v = Audio_PlaySimpleSound(kLong, 1, 1);
    // Written to the source directly, behind the audio system's back, as a marker: if the next
    // call sent its gain of 1, the 0.125 would be gone.
    alSourcef(Audio_SourceName(VoiceById(v)->source), AL_GAIN, 0.125f);
    Audio_SoundGain(kLong, 1.0f, 0);
    EXPECT_EQ(SourceGain(v), 0.125f) << "already at 1 with no fade: nothing is sent";
    Audio_SoundGain(kLong, 0.0f, 500);
    SoundTick();
    Audio_SoundGain(kLong, 0.75f, 0);
    const CAudioSound* s = g_Audio.sounds.Get(kLong);
    EXPECT_EQ(s->fadeFrames, 0);
    EXPECT_EQ(s->gain, 0.75f);
    EXPECT_EQ(SourceGain(v), 0.75f) << "at once";
    // One more tick shows that no step of the cancelled fade is left over.
    SoundTick();
    EXPECT_EQ(s->gain, 0.75f);
}

TEST_F(AudioTest, TheSourceGainIsVoiceTimesSoundTimesEmitter) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    e->gain = 0.5f;
    const int32_t v = Audio_PlaySound(0, kShort, 1, 1);  // sound volume 0.5
    Audio_SoundGain(v, 0.5f, 0);
    EXPECT_EQ(VoiceById(v)->gain, 0.5f);
    // Voice 0.5 times sound 0.5 times emitter 0.5.
    EXPECT_EQ(SourceGain(v), 0.125f);
    // Written to the field without the setter, so only the tick can carry it to the source.
    e->gain = 1.0f;
    SoundTick();
    EXPECT_EQ(SourceGain(v), 0.25f) << "the tick applies the emitter's gain";
    // 100 / 16 gives 6 frames, so each step is 0.5 / 6 and one step remains after five ticks.
    Audio_SoundGain(v, 0.0f, 100);  // 6 frames at 60
    for (int frame = 0; frame < 5; ++frame) SoundTick();
    EXPECT_NEAR(VoiceById(v)->gain, 0.5 / 6, 1e-5);
    SoundTick();
    // Compared loosely, because six float steps need not land exactly on 0.
    EXPECT_NEAR(VoiceById(v)->gain, 0.0, 1e-6);
    EXPECT_NEAR(SourceGain(v), 0.0, 1e-6);
    EXPECT_EQ(Audio_SoundGetGain(v), VoiceById(v)->gain);
    EXPECT_EQ(Audio_SoundGetGain(499999), 0.0f);
}

TEST_F(AudioTest, AStreamTakesAFadeTargetButNeverSteps) {
    Begin();
    // Four bytes are enough, since the stream is created here but never played.
    qbtest::WriteFile(s_gameFolder + "tune.ogg", "OggS");
    const int32_t id = Audio_CreateStream("tune.ogg");
    Audio_SoundGain(id, 0.5f, 1000);
    // 70 ticks are more than the 62 frames of the fade, so a stream that did step would have
    // arrived at 0.5.
    for (int frame = 0; frame < 70; ++frame) SoundTick();
    EXPECT_EQ(Audio_SoundGetGain(id), 1.0f);
    Audio_SoundGain(id, 0.5f, 0);
    EXPECT_EQ(Audio_SoundGetGain(id), 0.5f);
}

TEST_F(AudioTest, PitchIsClampedAndASoundsPitchTakesItsEmitterAlong) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    e->pitch = 2.0f;
    const int32_t on = Audio_PlaySound(0, kShort, 1, 1);
    const int32_t plain = Audio_PlaySimpleSound(kShort, 1, 1);
    // Changing a sound's pitch resends it to all of its voices, each multiplied by its own
    // emitter's pitch: 1.5 * 2 = 3 for one and a plain 1.5 for the other.
    Audio_SoundPitch(kShort, 1.5f);
    EXPECT_EQ(Audio_SoundGetPitch(kShort), 1.5f);
    EXPECT_EQ(SourceFloat(on, AL_PITCH), 3.0f);
    EXPECT_EQ(SourceFloat(plain, AL_PITCH), 1.5f);
    Audio_SoundPitch(on, 0.5f);
    EXPECT_EQ(SourceFloat(on, AL_PITCH), 0.5f) << "a voice's pitch leaves the emitter out";
    EXPECT_EQ(Audio_SoundGetPitch(on), 0.5f);
    EXPECT_EQ(Audio_SoundGetPitch(kShort), 1.5f);
    // Values outside 0.0039 to 256 are brought to the nearer end, so a pitch of 0 does not stop a
    // sound.
    Audio_SoundPitch(kShort, 0);
    EXPECT_EQ(Audio_SoundGetPitch(kShort), 0.0039f);
    Audio_SoundPitch(kShort, 1000);
    EXPECT_EQ(Audio_SoundGetPitch(kShort), 256.0f);
    EXPECT_EQ(Audio_SoundGetPitch(kAbsent), 1.0f);
    const int32_t later = Audio_PlaySimpleSound(kShort, 1, 1);
    EXPECT_EQ(SourceFloat(later, AL_PITCH), 256.0f) << "a new play takes the sound's pitch";
}

TEST_F(AudioTest, TheMasterGainIsTheListenersGain) {
    Begin();
    Audio_SetMasterGain(0, 0.75);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.75);
    ALfloat gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.75f);
    // A negative master gain becomes 0, whereas an emitter ignores a negative gain and keeps its
    // old one.
    Audio_SetMasterGain(0, -0.5);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0);
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    Audio_SetMasterGain(1, 0.5);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0) << "only listener 0";
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0);
}

}  // namespace
}  // namespace audiotest
