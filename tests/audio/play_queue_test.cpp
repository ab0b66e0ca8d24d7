// Buffer sounds made from script buffers and play queues: formats, lengths
// and the refusals, the buffer's reference while a sound holds it, and event
// 74 for each buffer a queue is done with.
#include <AL/al.h>

#include "audio/audio_fixture.h"
#include "runner/audio/play_queue.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace audiotest {
namespace {

// Gives the tests script buffers to make sounds from, and reads back the two things they watch:
// how many users a buffer has, and the events that report a buffer as done.
class PlayQueueTest : public AudioTest {
protected:
    // A fixed buffer of that many bytes, all used, holding a soft square wave.
    static int32_t MakeBuffer(int32_t bytes) {
        const int32_t index = Buffer_Create(bytes, BUFFER_FIXED, 1);
        IBuffer* b = Buffer_Get(index);
        // The value changes every 8 bytes. Read as unsigned 8-bit, 0xE0 and 0x20 lie 96 above and
        // below the middle of 128; read as signed 16-bit, the pairs give -7968 and 8224. The same
        // bytes therefore make a wave in both formats.
        for (int32_t i = 0; i < bytes; ++i) b->m_pData[i] = uint8_t((i / 8) % 2 ? 0x20 : 0xE0);
        return index;
    }
    static int32_t Users(int32_t buffer) { return Buffer_Get(buffer)->m_users; }
    // An id is the slot in the table plus kBufferSoundIdBase, so the base comes off before the
    // lookup.
    static const CAudioSound* BufferSound(int32_t id) { return g_Audio.bufferSounds.Get(id - kBufferSoundIdBase); }
    // The events 74 posted so far as (queue_id, buffer_id, queue_shutdown).
    static std::vector<std::array<int, 3>> Played() {
        // The list is built anew from all the events posted so far, so a later call returns the
        // earlier entries again and the tests compare the whole history.
        std::vector<std::array<int, 3>> out;
        for (const auto& [event, map] : Events()) {
            EXPECT_EQ(event, 74);
            EXPECT_EQ(libtest::Number("ds_map_size", {valuetest::Real(map)}), 3);
            out.push_back({int(MapNumber(map, "queue_id")), int(MapNumber(map, "buffer_id")),
                           int(MapNumber(map, "queue_shutdown"))});
        }
        return out;
    }
};

// The length in seconds is the bytes used, divided by the bytes of a frame and by the rate after
// it is held between 1000 and 48000. For the first case that is 1000 / 2 / 1000 = 0.5, and for
// stereo at 96,000 in 8 bits it is 1000 / 2 / 48,000.
TEST_F(PlayQueueTest, ABufferSoundsFormatRateAndLengthFollowItsArguments) {
    Begin();
    const int32_t b = MakeBuffer(1000);
    struct Case {
        int32_t type, rate, offset, length, layout;
        int32_t channels, sampleRate;
        float seconds;
    } cases[] = {
        {kBufferS16, 500, 0, 0, kAudioMono, 1, 1000, 0.5f},          // the rate rises to 1000
        {kBufferS16, 500, 0, 0, kAudioStereo, 2, 1000, 0.25f},
        {kBufferS16, 1000, 0, 0, kAudio3d, 1, 1000, 0.5f},            // 3d is mono
        {kBufferU8, 1000, 0, 0, kAudioMono, 1, 1000, 1.0f},
        {kBufferU8, 96000, 0, 0, kAudioStereo, 2, 48000, 500.0f / 48000},
        {kBufferS16, 1000, 200, 0, kAudioMono, 1, 1000, 0.4f},        // the rest after the offset
        {kBufferS16, 1000, -50, 600, kAudioMono, 1, 1000, 0.3f},      // a negative offset is 0
        {kBufferS16, 1000, 200, 800, kAudioMono, 1, 1000, 0.4f},      // exactly to the end
    };
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(b, c.type, c.rate, c.offset, c.length, c.layout);
        ASSERT_GE(id, kBufferSoundIdBase) << c.rate << " " << c.offset;
        const CAudioSound* s = BufferSound(id);
        EXPECT_EQ(s->channels, c.channels);
        EXPECT_EQ(s->sampleRate, c.sampleRate);
        EXPECT_FLOAT_EQ(s->length, c.seconds) << c.type << " " << c.layout << " " << c.offset;
        EXPECT_EQ(s->bufferIndex, b);
        ALint size = 0, rate = 0;
        alGetBufferi(s->alBuffer, AL_SIZE, &size);
        alGetBufferi(s->alBuffer, AL_FREQUENCY, &rate);
        EXPECT_EQ(rate, c.sampleRate);
        // A length of 0 means everything after the offset, so an offset of 200 leaves 1000 - 200 =
        // 800 bytes, and a negative offset takes nothing away.
        EXPECT_EQ(size, c.length ? c.length : 1000 - (c.offset > 0 ? c.offset : 0));
        // Freed within the loop, so that each case starts without users on the buffer and the
        // count below can come back to 0.
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
    EXPECT_EQ(Users(b), 0) << "every sound gave its reference back";
}

// A refusal must leave nothing behind, neither a slot in the table nor a user on the buffer, and
// the last two checks test for that.
TEST_F(PlayQueueTest, BufferSoundsThatAreRefused) {
    Begin();
    const int32_t b = MakeBuffer(1000);
    const int32_t empty = MakeBuffer(16);
    // The buffer has 16 bytes of room but none in use, and it is the used size that counts.
    Buffer_Get(empty)->m_usedSize = 0;
    TakeLog();
    // 200 + 900 = 1100 goes past the 1,000 bytes in use. The sound is refused, not shortened to
    // fit.
    EXPECT_EQ(Audio_CreateBufferSound(b, kBufferS16, 1000, 200, 900, kAudioMono), -1);
    EXPECT_EQ(Audio_CreateBufferSound(b, kBufferS16, 1000, 0, -2, kAudioMono), -1) << "a negative length";
    // 32 bits would wrap this sum below the used size.
    EXPECT_EQ(Audio_CreateBufferSound(b, kBufferS16, 1000, 0x7FFFFF00, 0x200, kAudioMono), -1);
    EXPECT_EQ(Audio_CreateBufferSound(b, kBufferS16, 1000, 1001, 0, kAudioMono), -1) << "an offset past the end";
    EXPECT_EQ(Audio_CreateBufferSound(99, kBufferS16, 1000, 0, 0, kAudioMono), -1);
    EXPECT_EQ(Audio_CreateBufferSound(empty, kBufferS16, 1000, 0, 0, kAudioMono), -1);
    // The first five messages run together into one entry and only the last stands alone, so the
    // expected text has to be joined in the same way.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "audio_create_buffer_sound: not enough data in buffer to create sound with offset 200 "
                             "length 900audio_create_buffer_sound: not enough data in buffer to create sound with "
                             "offset 0 length -2audio_create_buffer_sound: not enough data in buffer to create sound "
                             "with offset 2147483392 length 512audio_create_buffer_sound: not enough data in buffer "
                             "to create sound with offset 1001 length 0audio_create_buffer_sound: Invalid buffer id: 99",
                             "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) +
                                 " is empty"}));
    // A wrong format or layout raises an error instead of writing to the log. The result is
    // checked inside the lambda because ReportOf() hands back only the report.
    EXPECT_EQ(libtest::ReportOf([&] { EXPECT_EQ(Audio_CreateBufferSound(b, 2, 1000, 0, 0, kAudioMono), -1); }).message,
              "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(libtest::ReportOf([&] { EXPECT_EQ(Audio_CreateBufferSound(b, kBufferU8, 1000, 0, 0, 3), -1); }).message,
              "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(g_Audio.bufferSounds.Count(), 0) << "no slot was taken";
    EXPECT_EQ(Users(b), 0);
}

// The sound counts as a user of the buffer for as long as it exists, and that count is what makes
// buffer_delete refuse. Without it the script could delete memory that the sound still refers to.
TEST_F(PlayQueueTest, ABufferSoundHoldsItsBufferAndFreeingItStopsItsVoicesAtOnce) {
    Begin();
    const int32_t b = MakeBuffer(4000);
    const int32_t id = Audio_CreateBufferSound(b, kBufferS16, 8000, 0, 0, kAudioMono);
    EXPECT_EQ(id, kBufferSoundIdBase) << "the first slot";
    EXPECT_EQ(Users(b), 1);
    EXPECT_EQ(libtest::ReportOf([&] { libtest::Call("buffer_delete", {valuetest::Real(b)}); }).message,
              "Cannot delete buffer, it's in use");
    const int32_t v = Audio_PlaySimpleSound(id, 1, 1);
    ASSERT_GT(v, 0);
    EXPECT_EQ(SourceState(v), AL_PLAYING);
    // Taken before the sound is freed, so that the flag can be read after the voice has stopped.
    const CAudioVoice* voice = VoiceById(v);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(voice->active) << "stopped at once, not softly";
    EXPECT_EQ(Users(b), 0);
    // A second free and an id below the range both return 0 and change nothing.
    EXPECT_EQ(Audio_FreeBufferSound(id), 0) << "already freed";
    EXPECT_EQ(Audio_FreeBufferSound(kBufferSoundIdBase - 1), 0);
}

// A queue plays on one voice, to which each queued buffer is added as a buffer sound of its own. A
// buffer has a user from the moment it is queued until its event is posted, so the script can
// reuse it once the event arrives.
TEST_F(PlayQueueTest, AQueuePlaysItsBuffersInOrderAndReportsEachOnce) {
    Begin();
    // 0.1 s each at 8,000 samples a second, signed 16-bit mono.
    const int32_t buffers[] = {MakeBuffer(1600), MakeBuffer(1600), MakeBuffer(1600)};
    TakeLog();
    const int32_t q = Audio_CreatePlayQueue(kBufferS16, 8000, kAudioMono);
    EXPECT_EQ(q, kQueueIdBase);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"create queue 200000"});
    int32_t voice = -1;
    for (int32_t b : buffers) {
        // The result is the voice and not the buffer, so it stays the same for all three.
        const int32_t v = Audio_QueueSound(q, b, 0, 0);
        if (voice == -1) voice = v;
        EXPECT_EQ(v, voice) << "one voice plays the whole queue";
    }
    EXPECT_EQ(voice, 400001);
    ALint state = 0;
    alGetSourcei(Audio_SourceName(g_Audio.queues.Get(0)->queueVoice->source), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_INITIAL) << "queueing does not start it";
    for (int32_t b : buffers) EXPECT_EQ(Users(b), 1);
    // Playing gives the queue's voice a new id, 400002, in place of the 400001 that queueing
    // returned.
    EXPECT_EQ(Audio_PlaySimpleSound(q, 1, 0), 400002);
    EXPECT_EQ(Audio_PlaySimpleSound(q, 1, 0), -1) << "already playing";
    // 0.15 seconds ends the first buffer and leaves the second half played, so the tick reports
    // one.
    RenderSeconds(0.15);
    SoundTick();
    EXPECT_EQ(Played(), (std::vector<std::array<int, 3>>{{q, buffers[0], 0}}));
    // 0.35 seconds in all is past the end of the third buffer at 0.3. The second tick shows that a
    // reported buffer is not reported again.
    RenderSeconds(0.2);
    SoundTick();
    SoundTick();
    EXPECT_EQ(Played(), (std::vector<std::array<int, 3>>{{q, buffers[0], 0}, {q, buffers[1], 0}, {q, buffers[2], 0}}));
    for (int32_t b : buffers) EXPECT_EQ(Users(b), 0) << "each buffer sound was freed with its report";
    // All buffers have been reported by now, so freeing the queue posts no event with
    // queue_shutdown set.
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    EXPECT_EQ(Played().size(), 3u) << "nothing was left to report";
}

// The queue was never played, so both buffers are still waiting. Freeing it posts their events at
// once, in the order of queueing and without a tick, so the script hears about every buffer it
// handed over.
TEST_F(PlayQueueTest, FreeingAQueueReportsTheBuffersStillQueuedAsShutDown) {
    Begin();
    const int32_t first = MakeBuffer(800), second = MakeBuffer(800);
    const int32_t q = Audio_CreatePlayQueue(kBufferS16, 8000, kAudioMono);
    ASSERT_EQ(Audio_QueueSound(q, first, 0, 0), 400001);
    ASSERT_EQ(Audio_QueueSound(q, second, 0, 0), 400001);
    EXPECT_EQ(Audio_FreePlayQueue(q), 1);
    EXPECT_EQ(Played(), (std::vector<std::array<int, 3>>{{q, first, 1}, {q, second, 1}}));
    EXPECT_EQ(Users(first), 0);
    EXPECT_EQ(Users(second), 0);
    EXPECT_EQ(g_Audio.queues.Get(0), nullptr);
    // The slot is empty by now, so the old id is refused here and by the next attempt to queue.
    EXPECT_EQ(Audio_FreePlayQueue(q), 0);
    TakeLog();
    EXPECT_EQ(Audio_QueueSound(q, first, 0, 0), -1);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"audio_queue_buffer_sound : Invalid queue id: 200000"});
}

// Queueing makes the buffer sound before it has a voice to play it on. If no voice can be had,
// that sound must be freed again, or the buffer would keep a user that no event ever takes away.
TEST_F(PlayQueueTest, AQueueWithoutAVoiceKeepsNothingAndAReleasedVoiceIsLetGo) {
    Begin();
    const int32_t b = MakeBuffer(800);
    const int32_t q = Audio_CreatePlayQueue(kBufferU8, 8000, kAudioMono);
    g_Audio.voiceLimit = 0;  // no voice can be had
    EXPECT_EQ(Audio_QueueSound(q, b, 0, 0), -1);
    EXPECT_EQ(g_Audio.bufferSounds.Get(0), nullptr) << "the buffer sound it made is freed";
    EXPECT_EQ(Users(b), 0);
    EXPECT_EQ(g_Audio.queues.Get(0)->queueVoice, nullptr);

    g_Audio.voiceLimit = 128;
    // The failed attempt used up no voice id, so this is still the first.
    EXPECT_EQ(Audio_QueueSound(q, b, 0, 0), 400001);
    CAudioVoice* voice = g_Audio.queues.Get(0)->queueVoice;
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(Audio_PlaySimpleSound(q, 1, 0), 400002);
    // The voice is stopped directly and not through its queue. Its buffers are reported all the
    // same, and the queue drops its pointer, since the voice may go to another sound afterwards.
    Audio_StopVoice(voice, true);
    EXPECT_EQ(Played(), (std::vector<std::array<int, 3>>{{q, b, 1}})) << "a release reports as shut-down";
    EXPECT_EQ(g_Audio.queues.Get(0)->queueVoice, nullptr) << "the queue no longer counts on that voice";
    EXPECT_EQ(Audio_QueueSound(q, b, 0, 0), 400003) << "a new voice is set up";
    EXPECT_NE(g_Audio.queues.Get(0)->queueVoice, nullptr);
}

// A wrong layout or format is an error and makes no queue, while a rate out of range is accepted
// and moved to the nearest limit: 100 becomes 1000 and 50,000 becomes 48000.
TEST_F(PlayQueueTest, PlayQueuesAreRefusedWithTheirMessages) {
    Begin();
    EXPECT_EQ(libtest::ReportOf([&] { EXPECT_EQ(Audio_CreatePlayQueue(kBufferS16, 8000, 5), -1); }).message,
              "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    EXPECT_EQ(libtest::ReportOf([&] { EXPECT_EQ(Audio_CreatePlayQueue(3, 8000, 0), -1); }).message,
              "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    const int32_t q = Audio_CreatePlayQueue(kBufferS16, 100, kAudioStereo);
    EXPECT_EQ(g_Audio.queues.Get(q - kQueueIdBase)->sampleRate, 1000);
    // The second queue gets the second slot, so the two refused calls above took none.
    EXPECT_EQ(Audio_CreatePlayQueue(kBufferS16, 50000, kAudioStereo), kQueueIdBase + 1);
    EXPECT_EQ(g_Audio.queues.Get(1)->sampleRate, 48000);
    TakeLog();
    // Two messages for one mistake: making the buffer sound fails first and yields -1, and the
    // queue then refuses that -1 as a sound id.
    EXPECT_EQ(Audio_QueueSound(q, 42, 0, 0), -1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"audio_create_buffer_sound: Invalid buffer id: 42",
                                                   "audio_queue_buffer_sound : Invalid buffer sound id: -1"}));
}

// Makes the same calls by their script names, with every argument and result passed as a number of
// type double.
TEST_F(PlayQueueTest, TheBuiltinsReachBufferSoundsAndQueues) {
    Begin();
    const int32_t b = MakeBuffer(1000);
    const double id = Num("audio_create_buffer_sound", {double(b), kBufferS16, 500, 0, 0, kAudioMono});
    EXPECT_EQ(id, kBufferSoundIdBase);
    EXPECT_FLOAT_EQ(Num("audio_sound_length", {id}), 0.5f);
    EXPECT_EQ(Num("audio_free_buffer_sound", {id}), 1);
    const double q = Num("audio_create_play_queue", {kBufferS16, 8000, kAudioMono});
    EXPECT_EQ(q, kQueueIdBase);
    EXPECT_EQ(Num("audio_queue_sound", {q, double(b), 0, 0}), 400001);
    EXPECT_EQ(Num("audio_free_play_queue", {q}), 1);
    EXPECT_EQ(Played(), (std::vector<std::array<int, 3>>{{int(q), b, 1}}));

    // With audio off the two creating functions return undefined, not -1, so a script can tell
    // this from a refusal. The switch is turned on again before the test ends.
    Audio_SetEnabled(false);
    EXPECT_EQ(Kind("audio_create_play_queue", {kBufferS16, 8000, kAudioMono}), VALUE_UNDEFINED);
    EXPECT_EQ(Kind("audio_create_buffer_sound", {double(b), kBufferS16, 500, 0, 0, 0}), VALUE_UNDEFINED);
    Audio_SetEnabled(true);
}

}  // namespace
}  // namespace audiotest
