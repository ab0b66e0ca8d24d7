// Voices and plays: ids, reuse of finished voices, stealing by priority,
// soft and hard stops, pause and resume, track positions, the three plays'
// source set-up, and the plays that fail.
#include <AL/al.h>

#include <algorithm>

#include "audio/audio_fixture.h"
#include "runner/audio/audio_emitter.h"

namespace audiotest {
namespace {

// Plays sounds through the public calls, then compares the voice's record with the state of its
// OpenAL source. Voice ids start at 400001 and rise with each play that gets a voice, while sounds
// have small ids. Many calls take either: a voice id means that one voice, a sound id means the
// voices playing that sound. Time moves in two separate ways: RenderSeconds lets the sources
// sound, and SoundTick runs the game's step that completes soft stops. A test calls Begin before
// it plays anything.
TEST_F(AudioTest, PlaysGiveNewIdsAndAFinishedVoiceIsReused) {
    Begin();
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), 400001);
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), 400002);
    EXPECT_EQ(Audio_PlaySimpleSound(kLong, 1, 0), 400003);
    // This is the number of slots in the table, whether or not their voices still sound.
    EXPECT_EQ(g_Audio.voices.Count(), 3);
    EXPECT_TRUE(Audio_IsPlaying(kShort));
    EXPECT_TRUE(Audio_IsPlaying(400002));
    RenderSeconds(0.3);  // past the short sound, not the long one
    EXPECT_FALSE(Audio_IsPlaying(kShort));
    EXPECT_FALSE(Audio_IsPlaying(400001));
    EXPECT_TRUE(Audio_IsPlaying(kLong));
    // Nothing clears the voice when its sound ends; the source's state alone tells that it is
    // over.
    EXPECT_TRUE(g_Audio.voices.Get(0)->active) << "a finished voice without emitter waits to be reused";
    // Slots 0 and 1 have both finished by now. The search goes in table order, so slot 0 is taken
    // and the table does not grow.
    EXPECT_EQ(Audio_PlaySimpleSound(kLong, 1, 0), 400004);
    EXPECT_EQ(g_Audio.voices.Count(), 3) << "the first finished voice was taken";
    EXPECT_EQ(g_Audio.voices.Get(0)->id, 400004);
    EXPECT_EQ(Audio_GetVoice(400001), nullptr) << "ids are never reused";
    EXPECT_EQ(Audio_GetVoice(400004), g_Audio.voices.Get(0));
}

TEST_F(AudioTest, WhenEveryVoicePlaysAHigherPriorityStealsTheFirstLowestAndAnEqualOneGetsNothing) {
    Begin();
    // Fills all 128 channels with looping voices, none of which can finish and be reused. The
    // priority comes before the loop flag here; Audio_PlaySound takes them the other way round.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(Audio_PlaySimpleSound(kLong, 5, 1), 400001 + i);
    // Stealing needs a priority strictly above the lowest one, and 5 is not above 5.
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 5, 0), -1);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(SourceState(400001 + i), AL_PLAYING) << "nothing was stopped";
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 6, 0), 400129);
    EXPECT_EQ(g_Audio.voices.Get(0)->id, 400129) << "the first voice in table order";
    EXPECT_EQ(g_Audio.voices.Get(0)->soundId, kShort);
    EXPECT_EQ(Audio_GetVoice(400001), nullptr);
    EXPECT_EQ(g_Audio.voices.Count(), 128);
    // Slot 0 now holds 6 and the others 5, so 5.5 beats only the others, and slot 1 is the first
    // of them.
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 5.5, 0), 400130);
    EXPECT_EQ(g_Audio.voices.Get(1)->id, 400130) << "voice 0 now has priority 6";
    // A voice stopped softly goes before any other.
    Audio_StopSound(400077);
    // Voice 400077 sits in slot 76. Its stop dropped its priority far below zero, so even 0.5 wins
    // although every other voice has 5 or more.
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 0.5, 0), 400131);
    EXPECT_EQ(g_Audio.voices.Get(76)->id, 400131);
    // The lowest priority is now the 0.5 just played, and an equal one takes nothing.
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 0.5, 0), -1);
}

TEST_F(AudioTest, ASoftStopSilencesAtOnceAndStopsAtTheNextTick) {
    Begin();
    const int32_t a = Audio_PlaySimpleSound(kLong, 3, 1);
    const int32_t b = Audio_PlaySimpleSound(kLong, 3, 1);
    // The pointer is fetched before the stop, as the id no longer leads to the voice afterwards.
    CAudioVoice* va = Audio_GetVoice(a);
    ASSERT_NE(va, nullptr);
    Audio_StopSound(a);
    EXPECT_EQ(va->stopCounter, 1);
    EXPECT_EQ(va->gain, 0.0f);
    // So low that practically any new play may take the voice before the tick ends it.
    EXPECT_EQ(va->priority, -1e9f);
    // The test helpers still find a voice that is stopping, where Audio_GetVoice already answers
    // null.
    EXPECT_EQ(SourceGain(a), 0.0f);
    EXPECT_EQ(SourceState(a), AL_PLAYING);
    EXPECT_EQ(Audio_GetVoice(a), nullptr) << "no longer found by its id";
    EXPECT_FALSE(Audio_IsPlaying(a));
    // The second voice of the same sound keeps the sound playing.
    EXPECT_TRUE(Audio_IsPlaying(kLong));
    // For a sound outside the Ogg layer one tick does it all: the source stops, the buffer is
    // detached and the counter returns to 0.
    SoundTick();
    EXPECT_FALSE(va->active);
    EXPECT_EQ(va->stopCounter, 0);
    ALint state = 0, buffer = -1;
    alGetSourcei(Audio_SourceName(va->source), AL_SOURCE_STATE, &state);
    alGetSourcei(Audio_SourceName(va->source), AL_BUFFER, &buffer);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(buffer, 0) << "released";
    EXPECT_EQ(SourceState(b), AL_PLAYING);
    EXPECT_EQ(SourceGain(b), 1.0f);
}

TEST_F(AudioTest, StopAllIsSoftUnlessAtOnceAndAStopOfASoundStopsEachOfItsVoices) {
    Begin();
    std::vector<int32_t> ids;
    for (int32_t sound : {kShort, kLong, kLong}) ids.push_back(Audio_PlaySimpleSound(sound, 1, 1));
    // Given a sound id, the stop reaches both voices of the long sound and leaves the short one
    // alone.
    Audio_StopSound(kLong);
    EXPECT_EQ(VoiceById(ids[0])->stopCounter, 0);
    EXPECT_EQ(VoiceById(ids[1])->stopCounter, 1);
    EXPECT_EQ(VoiceById(ids[2])->stopCounter, 1);
    Audio_StopAll(false);
    for (int32_t id : ids) {
        // Voices 1 and 2 were already stopping. A second soft stop leaves their counter at 1 and
        // does not push it on to 2.
        EXPECT_EQ(VoiceById(id)->stopCounter, 1);
        EXPECT_EQ(SourceGain(id), 0.0f);
        EXPECT_EQ(SourceState(id), AL_PLAYING) << "until the next tick";
    }
    // Played after the soft stop, so the hard stop meets voices already stopping as well as one in
    // full play.
    const int32_t late = Audio_PlaySimpleSound(kShort, 9, 1);
    Audio_StopAll(true);
    // No tick has run since: the hard stop makes the voices inactive within the call itself.
    for (int i = 0; i < g_Audio.voices.Count(); ++i) EXPECT_FALSE(g_Audio.voices.Get(i)->active) << i;
    EXPECT_FALSE(Audio_IsPlaying(kShort));
    EXPECT_FALSE(Audio_IsPlaying(late));
}

TEST_F(AudioTest, APausedVoiceCountsAsPlayingAndResumes) {
    Begin();
    const int32_t a = Audio_PlaySimpleSound(kLong, 1, 1);
    const int32_t b = Audio_PlaySimpleSound(kShort, 1, 1);
    TakeLog();
    Audio_PauseSound(a);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_TRUE(Audio_IsPlaying(a));
    // For a sound id, one paused voice is enough.
    EXPECT_TRUE(Audio_IsPaused(kLong));
    EXPECT_FALSE(Audio_IsPaused(b));
    // Paused by voice id and resumed by sound id: both lead to the same voice.
    Audio_ResumeSound(kLong);
    EXPECT_EQ(SourceState(a), AL_PLAYING);
    Audio_PauseAll();
    EXPECT_EQ(SourceState(a), AL_PAUSED);
    EXPECT_EQ(SourceState(b), AL_PAUSED);
    Audio_ResumeAll();
    EXPECT_EQ(SourceState(a), AL_PLAYING);
    EXPECT_EQ(SourceState(b), AL_PLAYING);
    EXPECT_TRUE(TakeLog().empty()) << "no errors";
}

TEST_F(AudioTest, ASoundsTrackPositionIsWhereLaterPlaysStart) {
    Begin();
    // Given a sound id, this stores a start offset in the sound and moves no voice.
    Audio_SoundSetTrackPosition(kLong, 0.25f);
    EXPECT_EQ(Audio_GetTrackPos(kLong), 0.25f);
    // The long sound lasts 0.5 s, so valid starts are from 0 up to but not including 0.5.
    Audio_SoundSetTrackPosition(kLong, 0.5f);
    EXPECT_EQ(Audio_GetTrackPos(kLong), 0.25f) << "at the length: unchanged";
    Audio_SoundSetTrackPosition(kLong, 3.0f);
    EXPECT_EQ(Audio_GetTrackPos(kLong), 0.25f);
    const int32_t a = Audio_PlaySimpleSound(kLong, 1, 0);
    EXPECT_NEAR(Audio_GetTrackPos(a), 0.25, 1e-4) << "the play starts there";
    RenderSeconds(0.1);
    // The start of 0.25 plus 0.1 s rendered gives 0.35.
    EXPECT_NEAR(Audio_GetTrackPos(a), 0.35, 1e-3);
    EXPECT_EQ(Audio_GetTrackPos(kLong), 0.25f) << "a sound id gives its start, not a voice's position";
    // Given a voice id, it moves that voice's source and leaves the sound's stored start as it
    // was.
    Audio_SoundSetTrackPosition(a, 0.05f);
    EXPECT_NEAR(Audio_GetTrackPos(a), 0.05, 1e-4);
    Audio_SoundSetTrackPosition(kLong, -1.0f);
    EXPECT_EQ(Audio_GetTrackPos(kLong), 0.0f) << "a negative position is taken as 0";
    // Ids from 200000 belong to sound queues, which are refused with a message.
    Audio_SoundSetTrackPosition(200000, 0.1f);
    EXPECT_EQ(TakeLog().back(), "Error: audio_sound_set_track_position not supported on sound queues.");
    EXPECT_EQ(Audio_GetTrackPos(kAbsent), 0.0f);
    EXPECT_EQ(Audio_GetTrackPos(499999), 0.0f);
}

// A float of the source, three at a time.
std::vector<float> Source3(int32_t voice, ALenum param) {
    // Starts at -1 so that a query that fails cannot be taken for a vector of zeros.
    ALfloat v[3] = {-1, -1, -1};
    const CAudioVoice* cv = VoiceById(voice);
    // For a voice that is not found, source 0 is asked; OpenAL rejects that name and writes
    // nothing, so the -1 values come back.
    alGetSource3f(cv ? Audio_SourceName(cv->source) : 0, param, &v[0], &v[1], &v[2]);
    return {v[0], v[1], v[2]};
}
// The voice must exist, as its source is read without a check.
int SourceInt(int32_t voice, ALenum param) {
    ALint v = -1;
    alGetSourcei(Audio_SourceName(VoiceById(voice)->source), param, &v);
    return v;
}

TEST_F(AudioTest, EachPlaySetsUpItsSource) {
    Begin();
    // After the position come reference distance 50, maximum distance 500, falloff 2, then the
    // loop flag and the priority.
    const int32_t at = Audio_PlaySoundAt(kShort, 10, 20, 30, 50, 500, 2, 0, 1);
    EXPECT_EQ(SourceInt(at, AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(Source3(at, AL_POSITION), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(Source3(at, AL_VELOCITY), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(SourceFloat(at, AL_REFERENCE_DISTANCE), 50.0f);
    EXPECT_EQ(SourceFloat(at, AL_MAX_DISTANCE), 500.0f);
    EXPECT_EQ(SourceFloat(at, AL_ROLLOFF_FACTOR), 2.0f);
    EXPECT_EQ(SourceGain(at), 0.5f) << "the sound's volume";
    EXPECT_EQ(SourceInt(at, AL_LOOPING), AL_FALSE);

    // The emitter's values all differ from OpenAL's defaults and mostly from each other, so a
    // swapped or forgotten field shows.
    CAudioEmitter* e = AddEmitter();
    e->x = 1, e->y = 2, e->z = 3;
    e->vx = 4, e->vy = 5, e->vz = 6;
    e->gain = 0.5f;
    e->pitch = 2.0f;
    e->referenceDistance = 7, e->maxDistance = 70, e->falloffFactor = 0.5f;
    e->listenerMask = 6;
    const int32_t on = Audio_PlaySound(0, kShort, 1, 1);
    EXPECT_EQ(SourceInt(on, AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(Source3(on, AL_POSITION), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(Source3(on, AL_VELOCITY), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(SourceFloat(on, AL_REFERENCE_DISTANCE), 7.0f);
    EXPECT_EQ(SourceFloat(on, AL_MAX_DISTANCE), 70.0f);
    EXPECT_EQ(SourceFloat(on, AL_ROLLOFF_FACTOR), 0.5f);
    // 0.5 from the sound times 0.5 from the emitter.
    EXPECT_EQ(SourceGain(on), 0.25f) << "sound volume x emitter gain";
    EXPECT_EQ(SourceFloat(on, AL_PITCH), 2.0f);
    EXPECT_EQ(SourceInt(on, AL_LOOPING), AL_TRUE);
    const CAudioVoice* v = VoiceById(on);
    EXPECT_EQ(v->emitter, e);
    EXPECT_EQ(v->listenerMask, 6u);
    // The link goes both ways: the voice points to its emitter and the emitter lists the voice.
    EXPECT_NE(std::find(e->voices.begin(), e->voices.end(), v), e->voices.end());

    const int32_t simple = Audio_PlaySimpleSound(kLong, 1, 0);
    // Relative to the listener and at its origin, the source stays at distance 0 wherever the
    // listener moves.
    EXPECT_EQ(SourceInt(simple, AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(Source3(simple, AL_POSITION), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(SourceFloat(simple, AL_MAX_DISTANCE), 100000.0f);
    EXPECT_EQ(SourceGain(simple), 1.0f);
    EXPECT_EQ(VoiceById(simple)->listenerMask, 1u);
    EXPECT_EQ(VoiceById(simple)->emitter, nullptr);
}

TEST_F(AudioTest, PlaysThatCannotStartSayWhy) {
    Begin();
    // An unknown sound answers 0, where a play that finds no free voice answers -1.
    EXPECT_EQ(Audio_PlaySimpleSound(99, 1, 0), 0);
    EXPECT_EQ(TakeLog().back(), "Error: no sound exists for soundid 99");
    EXPECT_EQ(Audio_PlaySoundAt(kAbsent, 0, 0, 0, 1, 2, 1, 0, 1), 0);
    EXPECT_EQ(TakeLog().back(), "Error: no sound exists for soundid 6");

    EXPECT_EQ(Audio_PlaySimpleSound(kGroupOne, 1, 0), -1);
    EXPECT_EQ(TakeLog().back(), "snd_group1: Audio Group 1 is not loaded");
    // The same unloaded group gives 0 here but -1 from the simple play, so a caller must treat
    // both as failure.
    EXPECT_EQ(Audio_PlaySoundAt(kGroupOne, 0, 0, 0, 1, 2, 1, 0, 1), 0);
    EXPECT_EQ(TakeLog().back(), "snd_group1: Audio Group 1 is not loaded");

    EXPECT_EQ(Audio_PlaySound(0, kShort, 0, 1), -1) << "no emitter table yet";
    // An emitter can be missing in three ways, taken in turn: no table, an empty slot, and an
    // object that is not active.
    g_Audio.emitters.Resize(2);  // slots made, none filled
    EXPECT_EQ(Audio_PlaySound(1, kShort, 0, 1), -1);
    EXPECT_EQ(TakeLog().back(), "Audio_PlaySound Attempting to play sound on inactive emitter 1");
    g_Audio.emitters.Set(0, new CAudioEmitter);
    EXPECT_EQ(Audio_PlaySound(0, kShort, 0, 1), -1);
    EXPECT_EQ(TakeLog().back(), "Audio_PlaySound Attempting to play sound on inactive emitter 0");
    g_Audio.emitters.Get(0)->active = true;
    // With the emitter active, the play gets as far as the sound's group and fails there instead.
    EXPECT_EQ(Audio_PlaySound(0, kGroupOne, 0, 1), 0);
    // The table has slots 0 and 1, so -1 and 2 are the nearest indices outside it.
    EXPECT_EQ(Audio_PlaySound(-1, kShort, 0, 1), -1);
    EXPECT_EQ(Audio_PlaySound(2, kShort, 0, 1), -1);

    // An Ogg sound does not start while no Ogg layer plays: the play still
    // answers its voice's id, which names nothing that plays.
    const int32_t failed = Audio_PlaySimpleSound(kMusic, 1, 0);
    EXPECT_EQ(failed, 400001);
    EXPECT_FALSE(Audio_IsPlaying(failed));
    // The failed play used up an id but not its slot, so the next id follows while the table still
    // has one voice.
    EXPECT_EQ(Audio_PlaySimpleSound(kShort, 1, 0), 400002);
    EXPECT_EQ(g_Audio.voices.Count(), 1) << "the failed play's voice was used again";
}

}  // namespace
}  // namespace audiotest
