// Streaming threads: plays from a file and from memory fed block by block,
// looping inside a block, the drain of a stream that ends and the release of
// its voice, requests that meet in one frame, pause and seek, the deferred
// deletion of a destroyed stream, the threads' logs, refused channels and
// threads, and real threads that start, stream and join.
#include <AL/al.h>

#include <filesystem>

#include "audio/ogg_fixture.h"
#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_thread.h"
#include "runner/core/threads.h"
#include "tools/wav_file.h"

namespace audiotest {
namespace {

constexpr int kBlockFramesStereo = 16384 / 4;

int SourceInt(int32_t voiceId, int param) {
    const CAudioVoice* v = VoiceById(voiceId);
    ALint value = -1;
    alGetSourcei(v ? Audio_SourceName(v->source) : 0, param, &value);
    return value;
}

class OggStreamTest : public OggTest {
protected:
    enum : int32_t { kFile, kShortLoop, kInMemory, kWav };
    qbw::GameData Game() {
        qbw::GameData g;
        g.audioGroups = {"audiogroup_default"};
        g.audio = {OggBytes(kShortStereo), OggBytes(kStereo), qbw::ToneWav(11025, 1, 8, 2205)};
        g.sounds = {
            {.name = "tune", .kind = 100, .type = ".ogg", .file = "tune.ogg", .audo = -1},
            {.name = "short", .kind = 102, .type = ".ogg", .audo = 0},
            {.name = "in_memory", .kind = 102, .type = ".ogg", .audo = 1},
            {.name = "wav", .audo = 2},
        };
        return g;
    }
    void SetUp() override {
        OggTest::SetUp();
        PlaceFile(kStereo, "tune.ogg");
        Begin(Game());
    }
    // The channel of a voice's source.
    static SOggChannel* ChannelOf(int32_t voiceId) {
        const CAudioVoice* v = VoiceById(voiceId);
        return v ? Audio_Ogg().FindChannel(v->source, -1) : nullptr;
    }
};

TEST_F(OggStreamTest, AStreamFromAFileIsFedBlockByBlockDrainsAndItsVoiceIsReleased) {
    const int32_t v = Audio_PlaySimpleSound(kFile, 1, 0);
    ASSERT_EQ(v, 400001);
    SOggChannel* c = ChannelOf(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->playing.load(), 1);
    EXPECT_EQ(SourceState(v), AL_INITIAL) << "nothing happens before the thread's pass";
    Step();
    EXPECT_EQ(SourceState(v), AL_PLAYING);
    EXPECT_EQ(SourceInt(v, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(c->state, 1);
    // 88,200 bytes: five whole blocks and one of 6,280 bytes (1,570 frames).
    for (int block = 1; block <= 4; ++block) {
        Render(kBlockFramesStereo);
        Step();
        EXPECT_EQ(c->blocksConsumed.load(), block);
        EXPECT_EQ(SourceInt(v, AL_BUFFERS_QUEUED), 2) << block;
        EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), float(block * kBlockFramesStereo) / 44100.0f) << block;
    }
    Render(kBlockFramesStereo);
    Step();
    EXPECT_EQ(c->state, 3) << "no data for the buffer just played";
    EXPECT_EQ(SourceInt(v, AL_BUFFERS_QUEUED), 1);
    SoundTick();
    EXPECT_NE(VoiceById(v), nullptr) << "the last block still plays";
    Render(1570);
    Step();
    EXPECT_EQ(c->state, 0);
    EXPECT_EQ(c->playing.load(), 0);
    SoundTick();
    EXPECT_EQ(VoiceById(v), nullptr) << "released by the tick once the channel let go";
}

TEST_F(OggStreamTest, ALoopingStreamShorterThanABlockWrapsInsideEveryBlock) {
    const int32_t v = Audio_PlaySimpleSound(kShortLoop, 1, 1);
    SOggChannel* c = ChannelOf(v);
    Step();
    EXPECT_EQ(c->state, 2);
    for (uint32_t b : c->buffers) {
        ALint size = 0;
        alGetBufferi(b, AL_SIZE, &size);
        EXPECT_EQ(size, 16384) << "whole blocks";
    }
    // Two blocks of 4,096 frames over a 1,500-frame stream: 8,192 mod 1,500.
    EXPECT_EQ(c->decoder.PcmTell(), 692);
    Render(2 * kBlockFramesStereo * 3);  // 22,050 Hz on a 44,100 Hz device
    Step();
    SoundTick();
    EXPECT_NE(VoiceById(v), nullptr);
    EXPECT_EQ(c->state, 2);
    EXPECT_EQ(c->blocksConsumed.load(), 2);
    EXPECT_EQ(c->decoder.PcmTell(), (4 * kBlockFramesStereo) % 1500);
}

TEST_F(OggStreamTest, PlayAndStopInOneFrameEndIdleAndTheVoiceGoesAtTheNextTick) {
    const int32_t v = Audio_PlaySimpleSound(kInMemory, 1, 0);
    const CAudioVoice* voice = VoiceById(v);
    Audio_Ogg().StopSound(voice->source);
    SOggChannel* c = ChannelOf(v);
    Step();
    EXPECT_EQ(c->state, 0);
    EXPECT_EQ(c->playing.load(), 0);
    EXPECT_NE(SourceState(v), AL_PLAYING);
    SoundTick();
    EXPECT_EQ(VoiceById(v), nullptr);
}

TEST_F(OggStreamTest, ASeekWithAPlayStartsThereAndAStopThenASeekIsASeek) {
    const int32_t v = Audio_PlaySimpleSound(kInMemory, 1, 0);
    const int32_t src = VoiceById(v)->source;
    Audio_Ogg().SetTrackPosition(src, 0.25f);
    SOggChannel* c = ChannelOf(v);
    Step();
    // 0.25 s is frame 11,025; two blocks were decoded from there.
    EXPECT_EQ(c->decoder.PcmTell(), 11025 + 2 * kBlockFramesStereo);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), 0.25f);
    Render(kBlockFramesStereo);
    Step();
    Audio_Ogg().StopSound(src);
    Audio_Ogg().SetTrackPosition(src, 0.1f);
    Step();
    EXPECT_EQ(c->state, 1) << "still playing";
    EXPECT_EQ(c->playing.load(), 1);
    EXPECT_EQ(c->blocksConsumed.load(), 0);
    EXPECT_EQ(c->decoder.PcmTell(), 4410 + 2 * kBlockFramesStereo);
    EXPECT_EQ(SourceState(v), AL_PLAYING);
    EXPECT_FLOAT_EQ(Audio_GetTrackPos(v), 0.1f);
    // A time no stream reaches: the decoder refuses the seek and the stream plays on.
    Audio_Ogg().SetTrackPosition(src, 1e30f);
    Step();
    EXPECT_EQ(c->playing.load(), 1);
}

TEST_F(OggStreamTest, PausingAStartedStreamPausesItsSourceAndASeekLeavesItPaused) {
    const int32_t v = Audio_PlaySimpleSound(kInMemory, 1, 0);
    Step();
    Audio_PauseSound(v);
    EXPECT_EQ(SourceState(v), AL_PAUSED) << "at once, not at the thread's next pass";
    Audio_SoundSetTrackPosition(v, 0.2f);
    Step();
    EXPECT_EQ(SourceState(v), AL_PAUSED);
    EXPECT_EQ(ChannelOf(v)->decoder.PcmTell(), 8820 + 2 * kBlockFramesStereo);
    Audio_ResumeSound(v);
    EXPECT_EQ(SourceState(v), AL_PLAYING);
}

TEST_F(OggStreamTest, ADestroyedStreamGoesOnlyOnceNoChannelPlaysOrIsAboutToPlayIt) {
    PlaceFile(kStereo, "stream.ogg");
    // Destroyed while its play is still pending: the request names it.
    int32_t stream = Audio_CreateStream("stream.ogg");
    Audio_PlaySimpleSound(stream, 1, 1);
    ASSERT_EQ(Audio_DestroyStream(stream), 1);
    SoundTick();
    ASSERT_NE(g_Audio.streams.Get(0), nullptr) << "a pending play still names it";
    for (int i = 0; i < 4 && g_Audio.streams.Get(0); ++i) {
        Step();
        SoundTick();
    }
    EXPECT_EQ(g_Audio.streams.Get(0), nullptr);
    // Destroyed while it plays.
    stream = Audio_CreateStream("stream.ogg");
    const int32_t v = Audio_PlaySimpleSound(stream, 1, 1);
    Step();
    ASSERT_EQ(SourceState(v), AL_PLAYING);
    SOggChannel* c = ChannelOf(v);
    Audio_DestroyStream(stream);
    SoundTick();
    EXPECT_NE(g_Audio.streams.Get(0), nullptr) << "its channel still plays it";
    for (int i = 0; i < 4 && c->playing.load(); ++i) {
        Step();
        SoundTick();
    }
    ASSERT_EQ(c->playing.load(), 0);
    SoundTick();
    EXPECT_EQ(g_Audio.streams.Get(0), nullptr) << "deleted at the tick after the flag dropped";
}

TEST_F(OggStreamTest, AFileThatCannotBeOpenedEndsThePlayAndTheLogDrainsWithTheThreadIndex) {
    Audio_PlaySimpleSound(kWav, 1, 0);               // source 0
    const int32_t v = Audio_PlaySimpleSound(kFile, 1, 0);  // source 1: thread 1
    ASSERT_EQ(VoiceById(v)->source, 1);
    std::filesystem::remove(s_gameFolder + "tune.ogg");
    Step();
    TakeLog();
    SoundTick();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"(1): Could not open Ogg file " + s_gameFolder + "tune.ogg"});
    EXPECT_EQ(VoiceById(v), nullptr);
    SoundTick();
    EXPECT_TRUE(TakeLog().empty()) << "drained once";
}

TEST_F(OggStreamTest, ChannelsPastAThreadsLastSlotAndThreadsThatCannotStartAreRefused) {
    CAudioSound* s = g_Audio.sounds.Get(kInMemory);
    {
        COggAudio ogg;
        ogg.Init(4, 126);  // 31 slots a thread
        EXPECT_EQ(ogg.PlaySound(124, s, false, 0, 1, -1), -1) << "slot 31 of thread 0";
        EXPECT_EQ(ogg.FindChannel(124, -1), nullptr);
        EXPECT_EQ(ogg.PlaySound(123, s, false, 0, 1, -1), 30);
        EXPECT_EQ(ogg.FindChannel(123, -1)->channelId, 123);
        ogg.StopAll();
    }
    Ogg_SetThreadMode(OggThreadMode::kRefused);
    TakeLog();
    const int32_t refused = Audio_PlaySimpleSound(kInMemory, 1, 0);
    EXPECT_EQ(refused, 400001) << "the play answers its voice's id all the same";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"Error 11 creating ogg thread"});
    EXPECT_EQ(g_Audio.voices.Count() > 0 ? VoiceById(refused) : nullptr, nullptr) << "no voice is left active";
    EXPECT_FALSE(Audio_IsPlaying(refused));
    Ogg_SetThreadMode(OggThreadMode::kStepped);
    EXPECT_GT(Audio_PlaySimpleSound(kInMemory, 1, 0), 0) << "the next request tries again";
}

// Real threads: the test waits for what it needs, never for a time.
class OggThreadTest : public OggStreamTest {
protected:
    void SetUp() override {
        OggStreamTest::SetUp();
        Ogg_SetThreadMode(OggThreadMode::kThreads);
    }
    template <typename F>
    static void WaitFor(F done) {
        while (!done()) Thread_Sleep(1);
    }
};

TEST_F(OggThreadTest, StreamsPlayOnTheirThreadsAndQuitJoinsThemAll) {
    const int32_t looping = Audio_PlaySimpleSound(kShortLoop, 1, 1);
    const int32_t once = Audio_PlaySimpleSound(kInMemory, 1, 0);
    PlaceFile(kStereo, "stream.ogg");
    const int32_t stream = Audio_CreateStream("stream.ogg");
    const int32_t streamed = Audio_PlaySimpleSound(stream, 1, 1);
    SOggChannel* a = ChannelOf(looping);
    SOggChannel* b = ChannelOf(once);
    WaitFor([&] { return SourceState(looping) == AL_PLAYING && SourceState(once) == AL_PLAYING &&
                         SourceState(streamed) == AL_PLAYING; });
    // The device mixes only when the test renders: a block at a time, as a
    // sound card would, while the threads keep the queues fed.
    WaitFor([&] {
        Render(kBlockFramesStereo);
        return b->playing.load() == 0 && a->blocksConsumed.load() >= 1;
    });
    SoundTick();
    EXPECT_EQ(VoiceById(once), nullptr);
    EXPECT_NE(VoiceById(looping), nullptr);
    // A stream destroyed while its thread decodes it goes once the thread lets go.
    Audio_DestroyStream(stream);
    WaitFor([&] {
        SoundTick();
        return g_Audio.streams.Get(0) == nullptr;
    });
    SND_Quit();
    EXPECT_EQ(Audio_Ogg().ThreadCount(), 0) << "every thread joined";
}

}  // namespace
}  // namespace audiotest
