// The tick and the source pool: emitters' voices, the change of the channel
// count, a failed source creation, and voices of the Ogg layer, played here
// by a stand-in that keeps each channel "playing" until the tick after a stop.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <map>

#include "audio/audio_fixture.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/ogg_audio.h"

namespace audiotest {
namespace {

class FakeOgg : public COggAudio {
public:
    // The channel's source plays a queued block, as a streaming thread's would.
    int32_t PlaySound(int32_t channel, CAudioSound* sound, bool, float, uint32_t, int32_t) override {
        // Made at the first play, when a context is current, and shared by all channels. It lasts
        // 1024 / 22050 s, about 46 ms, but a channel counts as playing by the map, not by its
        // source's state.
        if (!block) {
            const int16_t silence[1024] = {};
            alGenBuffers(1, &block);
            alBufferData(block, AL_FORMAT_MONO16, silence, sizeof silence, 22050);
        }
        const uint32_t src = Audio_SourceName(channel);
        // A source that holds a buffer set through AL_BUFFER refuses queued ones, so it is emptied
        // first.
        alSourcei(src, AL_BUFFER, 0);
        alSourceQueueBuffers(src, 1, &block);
        alSourcePlay(src);
        playing[channel] = sound;
        ++plays;
        return channel / 4;
    }
    // Only notes the request: the source goes on sounding and the channel stays in the map until
    // Tick has seen it twice.
    void StopSound(int32_t channel) override { stopping.push_back(channel); }
    void StopAll() override {
        // Acts at once, unlike StopSound. Both lists are cleared too, or a later tick would stop a
        // channel that had been given to a new voice.
        for (const auto& [channel, sound] : playing) {
            // The stop comes before the detach, since OpenAL does not let the buffer of a playing
            // source be changed.
            alSourceStop(Audio_SourceName(channel));
            alSourcei(Audio_SourceName(channel), AL_BUFFER, 0);
        }
        playing.clear();
        stopping.clear();
        stopped.clear();
    }
    // Pauses and resumes share one counter, so a single zero shows that neither got here.
    void PauseSound(int32_t) override { ++pauses; }
    void ResumeSound(int32_t) override { ++pauses; }
    void SetTrackPosition(int32_t, float) override { ++seeks; }
    // The order matters: channels end first, then voices without a channel are released, then
    // streams without a channel are freed. A request for channel 3 moves to the second list at one
    // tick and takes effect at the next.
    void Tick(AudioTable<CAudioVoice>& voices) override {
        // Channels stopped at the last tick have stopped by now.
        for (int32_t c : stopped) {
            alSourceStop(Audio_SourceName(c));
            alSourcei(Audio_SourceName(c), AL_BUFFER, 0);
            playing.erase(c);
        }
        // The swap hands this tick's requests to the next tick. What comes back is the list just
        // dealt with, which the clear drops.
        stopped.swap(stopping);
        stopping.clear();
        for (int i = 0; i < voices.Count(); ++i) {
            CAudioVoice* v = voices.Get(i);
            // The voice's source is its channel number, the key of the map. Voices that are not
            // the Ogg layer's are left alone.
            if (v && v->active && v->viaOgg && !playing.count(v->source)) Audio_ReleaseVoice(v);
        }
        for (int i = 0; i < g_Audio.streams.Count(); ++i) {
            CAudioSound* s = g_Audio.streams.Get(i);
            // Compares sound pointers, so a destroyed stream stays in its slot while even one
            // channel still plays it.
            const bool played = std::any_of(playing.begin(), playing.end(), [&](auto& p) { return p.second == s; });
            if (s && s->destroyed && !played) g_Audio.streams.Free(i);
        }
    }
    // Channel number to the sound it plays. The sounds are not owned here; streams are freed
    // through their table.
    std::map<int32_t, CAudioSound*> playing;
    std::vector<int32_t> stopping, stopped;
    int plays = 0, pauses = 0, seeks = 0;
    ALuint block = 0;  // goes with the device
};

// The sources the current device gives, as it reports them.
int32_t DeviceLimit() {
    // Needs a current context. OpenAL Soft splits its sources between the two counts, as 255 mono
    // and 1 stereo for 256, so their sum is the whole.
    ALCdevice* d = alcGetContextsDevice(alcGetCurrentContext());
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(d, ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(d, ALC_STEREO_SOURCES, 1, &stereo);
    return mono + stereo;
}

class AudioTickTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        Audio_SetOggLayer(&ogg);
    }
    int32_t PlayStream(int32_t emitter) {
        qbtest::WriteFile(s_gameFolder + "tune.ogg", "OggS");
        stream = Audio_CreateStream("tune.ogg");
        return Audio_PlaySound(emitter, stream, 1, 1);
    }
    // Counts instead of searching, so that 1 also proves the voice is not listed twice.
    static int Listed(const CAudioEmitter* e, const CAudioVoice* v) {
        return int(std::count(e->voices.begin(), e->voices.end(), v));
    }
    FakeOgg ogg;
    int32_t stream = -1;
};

TEST_F(AudioTickTest, EmitterPositionsReachTheirVoicesAtTheTickAndFinishedVoicesLeave) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    const int32_t v = Audio_PlaySound(0, kShort, 0, 1);
    CAudioVoice* voice = VoiceById(v);
    const uint32_t src = Audio_SourceName(voice->source);
    // Writing the emitter's fields touches no source; the values wait there for the next tick to
    // copy them.
    e->x = 5, e->y = 6, e->vz = 7;
    ALfloat p[3], vel[3];
    alGetSource3f(src, AL_POSITION, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 0.0f) << "not before the tick";
    SoundTick();
    alGetSource3f(src, AL_POSITION, &p[0], &p[1], &p[2]);
    alGetSource3f(src, AL_VELOCITY, &vel[0], &vel[1], &vel[2]);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{5, 6, 0}));
    EXPECT_EQ(std::vector<float>(vel, vel + 3), (std::vector<float>{0, 0, 7}));
    // Long enough for the short sound to end by itself, without any stop call.
    RenderSeconds(0.3);
    SoundTick();
    EXPECT_FALSE(voice->active) << "finished on an emitter: made inactive";
    EXPECT_EQ(voice->emitter, nullptr);
    EXPECT_EQ(Listed(e, voice), 0);
    ALint buffer = 0;
    // Ending on an emitter is less than a release: a release would have left buffer 0 here.
    alGetSourcei(src, AL_BUFFER, &buffer);
    EXPECT_NE(buffer, 0) << "its buffer stays attached";
}

TEST_F(AudioTickTest, TheChannelCountIsKeptAMultipleOfFour) {
    Begin();
    // Counts round up to the next multiple of four, as 5 to 8 and 130 to 132. Each result differs
    // from the one before it, because an unchanged count would log nothing and rebuild nothing.
    const std::pair<int32_t, int32_t> cases[] = {{1, 4}, {5, 8}, {2, 4}, {6, 8}, {7, 12}, {130, 132}, {64, 64}};
    for (const auto& [asked, made] : cases) {
        // Gives the change a looping voice to throw away; without it the empty table below would
        // prove nothing.
        Audio_PlaySimpleSound(kLong, 1, 1);
        TakeLog();
        Audio_SetChannelNum(asked);
        EXPECT_EQ(TakeLog(), std::vector<std::string>{"Audio setting channel count to " + std::to_string(made)}) << asked;
        EXPECT_EQ(g_Audio.sources.size(), size_t(made)) << asked;
        EXPECT_EQ(g_Audio.voiceLimit, made);
        EXPECT_EQ(g_Audio.voices.Count(), 0) << "the voices went with the old sources";
        EXPECT_TRUE(std::all_of(g_Audio.sources.begin(), g_Audio.sources.end(), [](uint32_t s) { return alIsSource(s); }));
    }
    // 62 rounds up to 64, the count left by the last case, so the comparison is made after
    // rounding.
    Audio_SetChannelNum(62);
    EXPECT_TRUE(TakeLog().empty()) << "the count it has: nothing happens";
    for (int i = 0; i < 64; ++i) ASSERT_GT(Audio_PlaySimpleSound(kLong, 1, 1), 0);
    // All 64 voices loop at priority 1, and an equal priority cannot steal one of them.
    EXPECT_EQ(Audio_PlaySimpleSound(kLong, 1, 1), -1);
}

TEST_F(AudioTickTest, SourcesThatCannotBeMadeLeaveNoNamesAndPlaysFail) {
    Begin();
    TakeLog();
    // Called directly, because Audio_SetChannelNum would cut the count to the limit and the
    // creation would not fail.
    Audio_CreateSources(DeviceLimit() + 4);  // more than the device has
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Error creating audio sources " + std::to_string(AL_OUT_OF_MEMORY));
    EXPECT_TRUE(std::all_of(g_Audio.sources.begin(), g_Audio.sources.end(), [](uint32_t s) { return s == 0; }));
    const int32_t silent = Audio_PlaySimpleSound(kShort, 1, 0);
    EXPECT_EQ(silent, 400001) << "the play answers its voice's id all the same";
    EXPECT_FALSE(Audio_IsPlaying(silent));
    // The tick has to get past a voice whose source name is 0.
    SoundTick();
    // A count the device can give makes real sources again, while the ids go on from the failed
    // play's.
    Audio_SetChannelNum(16);
    const int32_t playing = Audio_PlaySimpleSound(kShort, 1, 0);
    EXPECT_EQ(playing, 400002);
    EXPECT_TRUE(Audio_IsPlaying(playing));
}

// audio_channel_num above what the device gives stops at the device's limit
// (OpenAL Soft gives 256 unless configured otherwise), with one message, and
// every one of those channels plays.
TEST_F(AudioTickTest, AChannelCountAboveTheDeviceLimitStopsAtTheLimit) {
    Begin();
    // Rounded down to a multiple of four, since rounding up could pass the limit: 255 would give
    // 252.
    const int32_t limit = DeviceLimit() / 4 * 4;
    ASSERT_GE(limit, 4);
    // The first case is just one over. The last is the largest int32_t, where adding 3 to round up
    // would overflow, so the count must be cut without that sum.
    for (int32_t asked : {limit + 1, limit + 44, 1000, 2147483647}) {
        SCOPED_TRACE(asked);
        // Back to a small count each time; otherwise the second case would find the limit already
        // set and log one message instead of two.
        Audio_SetChannelNum(16);
        TakeLog();
        Audio_SetChannelNum(asked);
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio_channel_num: " + std::to_string(asked) +
                                                           " channels asked for, the device gives " + std::to_string(limit),
                                                       "Audio setting channel count to " + std::to_string(limit)}));
        EXPECT_EQ(g_Audio.sourceCount, limit);
        EXPECT_EQ(g_Audio.voiceLimit, limit);
        EXPECT_TRUE(std::all_of(g_Audio.sources.begin(), g_Audio.sources.end(), [](uint32_t s) { return s != 0 && alIsSource(s); }));
    }
    for (int32_t i = 0; i < limit; ++i) {
        const int32_t voice = Audio_PlaySimpleSound(kLong, 1, 1);
        ASSERT_GT(voice, 0) << i;
        // A source name that exists need not play, so each channel is really started.
        ASSERT_EQ(SourceState(voice), AL_PLAYING) << i;
    }
    EXPECT_EQ(Audio_PlaySimpleSound(kLong, 1, 1), -1) << "every channel is taken";
    // At the limit already: asking again changes nothing but says why.
    TakeLog();
    Audio_SetChannelNum(2147483647);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"audio_channel_num: 2147483647 channels asked for, the device gives " +
                                                  std::to_string(limit)});
}

// A device that does not say how many sources it gives: the count stops at
// OpenAL Soft's default of 256, with a message saying so; a count at or
// below it is made as asked.
TEST_F(AudioTickTest, AChannelCountWithTheDeviceLimitUnknownStopsAt256) {
    Begin();
    // An answer of 0 stands for a device that does not tell its limit.
    Audio_SetSourceLimitQuery([] { return int32_t(0); });
    // 256 and 257 are the two sides of the edge: the first is made in silence, the second is cut
    // with a message.
    const struct {
        int32_t asked, made;
        bool said;
    } cases[] = {{1000, 256, true}, {100, 100, false}, {2147483647, 256, true}, {256, 256, false}, {257, 256, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Audio_SetChannelNum(16);
        TakeLog();
        Audio_SetChannelNum(c.asked);
        std::vector<std::string> want;
        if (c.said) {
            want.push_back("audio_channel_num: " + std::to_string(c.asked) +
                           " channels asked for, the device's limit is unknown; using 256");
        }
        want.push_back("Audio setting channel count to " + std::to_string(c.made));
        EXPECT_EQ(TakeLog(), want);
        EXPECT_EQ(g_Audio.sourceCount, c.made);
        EXPECT_EQ(g_Audio.sources.size(), size_t(c.made));
    }
    // The query is set outside the fixture, so the lambda is taken out again before the test ends.
    Audio_SetSourceLimitQuery(nullptr);
}

TEST_F(AudioTickTest, AnOggVoiceOutlivesItsHardStopUntilTheOggLayerLetsGo) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    const int32_t v = PlayStream(0);
    ASSERT_EQ(v, 400001);
    CAudioVoice* voice = VoiceById(v);
    EXPECT_TRUE(voice->viaOgg);
    EXPECT_TRUE(Audio_IsPlaying(v));
    Audio_StopSound(v);  // softly: 1, then 2 (a hard stop the layer only queues), then 3 and back to 0
    SoundTick();
    EXPECT_EQ(voice->stopCounter, 2);
    EXPECT_TRUE(voice->stopped);
    // The request is still in the first list after the tick, so the layer's own tick ran before
    // the step that made the request.
    EXPECT_EQ(ogg.stopping, std::vector<int32_t>{voice->source});
    SoundTick();
    EXPECT_EQ(voice->stopCounter, 0);
    EXPECT_TRUE(voice->active) << "the channel still plays";
    EXPECT_EQ(Listed(e, voice), 1) << "kept on its emitter meanwhile";
    // The third tick is the layer's second since the request: it stops the channel, drops it from
    // the map and releases the voice.
    SoundTick();
    EXPECT_FALSE(voice->active) << "released once its channel stopped";
    EXPECT_EQ(Listed(e, voice), 0);
}

TEST_F(AudioTickTest, AVoiceOfADestroyedStreamIsNotPlayingAndStaysTheOggLayersUntilItsTick) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    const int32_t v = PlayStream(0);
    CAudioVoice* voice = VoiceById(v);
    // Destroying the stream sends the hard stop at once, without the soft steps, so two ticks are
    // enough here.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    EXPECT_TRUE(voice->active);
    EXPECT_TRUE(voice->stopped);
    EXPECT_FALSE(Audio_IsPlaying(v)) << "on its way out";
    EXPECT_FALSE(Audio_Exists(v));
    Audio_PauseSound(v);
    // Covers the path that walks all voices, which must pass over this one just as the call by id
    // does.
    Audio_ResumeAll();
    Audio_SoundSetTrackPosition(v, 0.5f);
    EXPECT_EQ(Audio_GetTrackPos(v), 0.0f);
    EXPECT_EQ(ogg.pauses + ogg.seeks, 0) << "nothing reaches the Ogg layer for it";
    Audio_StopVoice(voice, true);  // a second stop is not a release
    EXPECT_TRUE(voice->active);
    // The allocator passes over it for a sound that is not an Ogg sound.
    const int32_t wav = Audio_PlaySimpleSound(kShort, 1, 0);
    EXPECT_NE(VoiceById(wav), voice);
    SoundTick();
    EXPECT_TRUE(voice->active) << "its channel stops at the tick after the request";
    EXPECT_EQ(Listed(e, voice), 1) << "the emitter step keeps it by its Ogg flag";
    EXPECT_NE(g_Audio.streams.Get(0), nullptr) << "the stream waits for its channel";
    SoundTick();
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(Listed(e, voice), 0);
    // Voice and stream go in the same tick, as the layer looks at the streams after it has
    // released the voices.
    EXPECT_EQ(g_Audio.streams.Get(0), nullptr) << "deleted by the Ogg layer's tick";
}

TEST_F(AudioTickTest, ChangingTheChannelCountTakesOggVoicesOffTheirEmitters) {
    Begin();
    CAudioEmitter* e = AddEmitter();
    PlayStream(0);
    Audio_SetChannelNum(32);  // the Ogg voice survives the hard stop, then goes with the table
    // The entries are set to null, so code that walks an emitter's list must expect empty places
    // in it.
    EXPECT_TRUE(std::all_of(e->voices.begin(), e->voices.end(), [](CAudioVoice* v) { return v == nullptr; }));
    SoundTick();  // the emitter step walks its list: nothing left to touch
    // The emitter still takes plays after the change, and the new table does not start the ids
    // again.
    EXPECT_EQ(Audio_PlaySound(0, kShort, 0, 1), 400002);
}

}  // namespace
}  // namespace audiotest
