// The length of a sound and the track position of sounds and voices.
#include <AL/al.h>

#include <cmath>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/audio/ogg_audio.h"
#include "runner/core/console.h"

namespace {

// 16,384-byte blocks of 16-bit samples, as the streaming layer decodes them.
constexpr int32_t kStreamBlockBytes = 16384;

}  // namespace

// A voice id is first swapped for its sound's id. A length of 0 or more is returned as stored; a
// negative one is worked out from the Ogg stream or the OpenAL buffer and kept on the sound for
// the next call. A negative result means the length is not known.
float Audio_SoundLength(int32_t id) {
    if (!Audio_Running()) return -1.0f;
    if (Audio_IsVoiceId(id)) {
        const CAudioVoice* v = Audio_GetVoice(id);
        if (!v) return -1.0f;
        id = v->soundId;
    }
    CAudioSound* s = Audio_GetSound(id);
    if (!s) return -1.0f;
    if (s->length >= 0) return s->length;
    if (s->IsOgg()) {
        Audio_Ogg().GetStreamInfo(s);
        return s->length;
    }
    if (s->alBuffer == kNoBuffer) return s->length;
    ALint size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(s->alBuffer, AL_SIZE, &size);
    alGetBufferi(s->alBuffer, AL_BITS, &bits);
    alGetBufferi(s->alBuffer, AL_CHANNELS, &channels);
    alGetBufferi(s->alBuffer, AL_FREQUENCY, &frequency);
    // One check covers the four queries, since OpenAL holds an error until it is read. On failure
    // the stored length stays unknown, so a later call tries again.
    if (alGetError() != AL_NO_ERROR) return -1.0f;
    const uint32_t bytesPerSample = static_cast<uint32_t>(bits) / 8;
    if (channels <= 0 || bytesPerSample == 0 || frequency <= 0) return -1.0f;
    // Bytes to frames: 176400 bytes of 16-bit stereo give 88200 per channel, then 44100 frames,
    // which is 1 second at 44100 Hz.
    const uint32_t frames = (static_cast<uint32_t>(size) / static_cast<uint32_t>(channels)) / bytesPerSample;
    s->length = static_cast<float>(frames) / static_cast<float>(frequency);
    return s->length;
}

// A voice id seeks that one voice; a sound id only stores the start offset, which
// Audio_GetTrackPos reports for the same id. Negative positions count as 0.
void Audio_SoundSetTrackPosition(int32_t id, float seconds) {
    if (!Audio_Running()) return;
    if (seconds < 0) seconds = 0;
    if (Audio_IsVoiceId(id)) {
        CAudioVoice* v = Audio_GetVoice(id);
        const CAudioSound* s = v ? Audio_GetSound(v->soundId) : nullptr;
        if (!s) return;
        if (s->IsOgg()) {
            // The Ogg layer takes the index into the source pool, while OpenAL below needs the
            // name stored at that index.
            Audio_Ogg().SetTrackPosition(v->source, seconds);
        } else if (Audio_VoiceIsPlaying(v)) {
            alSourcef(Audio_SourceName(v->source), AL_SEC_OFFSET, seconds);
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    if (Audio_IsQueueId(id)) {
        dbg_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (id < 0) return;
    CAudioSound* s = Audio_GetSound(id);
    // The position must lie before the end: a 3-second sound takes 2.9 but not 3.0. A sound of
    // unknown length, reported as -1, takes none.
    if (s && seconds < Audio_SoundLength(id)) s->startOffset = seconds;
}

float Audio_GetTrackPos(int32_t id) {
    if (!Audio_Running()) return 0.0f;
    CAudioVoice* v = nullptr;
    if (Audio_IsVoiceId(id)) {
        v = Audio_GetVoice(id);
    } else if (Audio_IsQueueId(id)) {
        v = Audio_FindQueueVoice(id);
    } else {
        const CAudioSound* s = id >= 0 ? Audio_GetSound(id) : nullptr;
        return s ? s->startOffset : 0.0f;
    }
    CAudioSound* s = v ? Audio_GetSound(v->soundId) : nullptr;
    if (!s) return 0.0f;
    const uint32_t src = Audio_SourceName(v->source);
    if (!s->IsOgg()) {
        ALfloat offset = 0;
        alGetSourcef(src, AL_SEC_OFFSET, &offset);
        return offset;
    }
    if (v->stopped) return 0.0f;
    // The sample rate turns samples into seconds, so it is fetched here if the stream has not been
    // examined yet.
    if (s->sampleRate < 1) Audio_Ogg().GetStreamInfo(s);
    ALint sampleOffset = 0;
    alGetSourcei(src, AL_SAMPLE_OFFSET, &sampleOffset);
    Audio_CheckError("Audio_GetTrackPos");
    const SOggChannel* channel = Audio_Ogg().FindChannel(v->source, -1);
    if (!channel || s->sampleRate < 1 || s->channels < 1) return 0.0f;
    // The source's offset covers only the buffers it still holds, so consumed blocks are added. In
    // stereo a block is 16384 / 4 = 4096 frames: 10 blocks and an offset of 1000 make 41960.
    const int64_t samples =
        int64_t(kStreamBlockBytes / (2 * s->channels)) * channel->blocksConsumed + sampleOffset;
    const float position = static_cast<float>(samples) / static_cast<float>(s->sampleRate) + channel->startSeconds;
    // With a known length of 5 seconds, a count of 12.5 gives 2.5 for a looping voice and 5 for
    // any other.
    if (position > s->length && s->length > 0) return v->loop ? std::fmod(position, s->length) : s->length;
    return position;
}
