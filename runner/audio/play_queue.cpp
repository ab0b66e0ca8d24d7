/*
 * Turns ranges of script buffers into OpenAL buffer sounds and chains them on play queues. A queue
 * is a sound record without samples that holds the format for its pieces; the first piece queued
 * gets it a voice, whose source then takes each piece in turn. Finished pieces are unqueued, freed
 * and reported to the scripts by HandBack, both during play and when the queue is freed. The map
 * from OpenAL buffer name to slot must change together with the buffer sound table, since HandBack
 * finds its sound through it.
 */
#include "runner/audio/play_queue.h"

#include <AL/al.h>

#include <unordered_map>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/audio/audio_voice.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/library/async_requests.h"
#include "runner/library/buffer.h"
#include "runner/library/buffer_table.h"

namespace {

// The buffer sound that holds each OpenAL buffer: OpenAL names a live buffer
// once, so this answers what a search of the table in slot order would.
std::unordered_map<uint32_t, int> g_slotOfBuffer;

bool KnownLayout(int32_t layout) { return layout == kAudioMono || layout == kAudioStereo || layout == kAudio3d; }
bool KnownType(int32_t type) { return type == kBufferU8 || type == kBufferS16; }

// Bounds the rate at both ends: 500 becomes 1000 and 96000 becomes 48000.
int32_t ClampRate(int32_t rate) { return rate < 1000 ? 1000 : rate > 48000 ? 48000 : rate; }

void PostPlayed(int32_t queueId, int32_t bufferId, bool shutDown) {
    const AsyncMapValue values[] = {{"queue_id", nullptr, double(queueId)},
                                    {"buffer_id", nullptr, double(bufferId)},
                                    {"queue_shutdown", nullptr, shutDown ? 1.0 : 0.0}};
    Async_PostMapEvent(Async_CreateMap(values, 3), 74);
}

// Unqueues one finished OpenAL buffer of the source, frees the buffer sound
// that held it and, for a queue's voice, tells the scripts which buffer it was.
void HandBack(uint32_t src, int32_t soundId, int32_t queueId, bool shutDown) {
    // Stays 0 if OpenAL has nothing to unqueue; the lookup then finds no sound and the buffer is
    // reported as -1.
    ALuint done = 0;
    alSourceUnqueueBuffers(src, 1, &done);
    int32_t bufferId = -1;
    if (const auto it = g_slotOfBuffer.find(done); it != g_slotOfBuffer.end()) {
        // Read before the free, which destroys the sound and erases the map entry. Unqueueing had
        // to come earlier still, because OpenAL will not delete a buffer attached to a source.
        bufferId = g_Audio.bufferSounds.Get(it->second)->bufferIndex;
        Audio_FreeBufferSound(kBufferSoundIdBase + it->second);
    }
    if (Audio_IsQueueId(soundId)) PostPlayed(queueId, bufferId, shutDown);
}

ALint Processed(uint32_t src) {
    ALint processed = 0;
    alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
    return processed;
}

}  // namespace

// Returns the new sound's id, or -1. Every check runs before a slot is taken, so a refused call
// leaves nothing to undo.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout) {
    if (!KnownType(type)) {
        Error_ReportScript("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* b = Buffer_Get(buffer);
    if (!b) {
        dbg_csol->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    if (b->m_usedSize == 0) {
        dbg_csol->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    if (rate < 1000) rate = 1000;
    if (!KnownLayout(layout)) {
        Error_ReportScript("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    rate = ClampRate(rate);
    if (offset < 0) offset = 0;
    // In 64 bits: a 32-bit sum wraps and would let OpenAL read past the buffer.
    if (length < 0 || int64_t(offset) + length > b->m_usedSize) {
        dbg_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
        return -1;
    }
    // Length 0 means the rest of the buffer: 1000 used bytes from offset 200 give 800.
    if (length == 0) length = b->m_usedSize - offset;

    const int slot = g_Audio.bufferSounds.TakeSlot(16);
    CAudioSound* sound = new CAudioSound;
    g_Audio.bufferSounds.Set(slot, sound);
    ALuint name = 0;
    alGenBuffers(1, &name);
    Audio_CheckError("Audio_CreateBufferSound(1)");
    const bool stereo = layout == kAudioStereo;
    // A 3D sound takes the mono format, since OpenAL positions only single-channel buffers in
    // space.
    const ALenum format = type == kBufferU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                            : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
    // OpenAL copies the samples here, so later writes to the script buffer do not change the
    // sound.
    alBufferData(name, format, b->m_pData + offset, length, rate);
    Audio_CheckError("Audio_CreateBufferSound(2)");

    sound->alBuffer = name;
    if (sound->HasBuffer()) g_slotOfBuffer[name] = slot;
    sound->channels = stereo ? 2 : 1;
    const int32_t bytesPerSample = type == kBufferU8 ? 1 : 2;
    // Whole frames divided by the rate: 88200 bytes of 16-bit stereo are 22050 frames, or 0.5
    // seconds at 44100. The integer division drops an incomplete last frame.
    sound->length = float(double(length / (bytesPerSample * sound->channels)) / rate);
    sound->sampleRate = rate;
    sound->bufferIndex = buffer;
    // Index and generation together name this very buffer, so the release cannot lower the user
    // count of a later buffer that reuses the index.
    sound->bufferGeneration = Buffer_Ref(buffer).generation;
    ++b->m_users;
    return kBufferSoundIdBase + slot;
}

int32_t Audio_FreeBufferSound(int32_t id) {
    if (id < kBufferSoundIdBase) return 0;
    const int slot = id - kBufferSoundIdBase;
    CAudioSound* sound = g_Audio.bufferSounds.Get(slot);
    if (!sound) return 0;
    // Voices playing the sound stop first, so that their sources let go of its buffer. A queue's
    // voice carries the queue's id and is not matched here: a queued piece must be unqueued before
    // it is freed, as HandBack does.
    for (int i = 0; i < g_Audio.voices.Count(); ++i) {
        CAudioVoice* v = g_Audio.voices.Get(i);
        if (v && v->soundId == id) Audio_StopVoice(v, true);
    }
    if (IBuffer* b = Buffer_Resolve({sound->bufferIndex, sound->bufferGeneration}); b && b->m_users > 0) --b->m_users;
    // Has to precede the free, which ends the sound's life. OpenAL may hand out the same name
    // again, and a stale entry would lead to the wrong slot.
    if (sound->HasBuffer()) g_slotOfBuffer.erase(sound->alBuffer);
    g_Audio.bufferSounds.Free(slot);
    return 1;
}

// Makes only the record; no voice is taken until the first piece is queued. The type, clamped rate
// and layout stored here apply to every piece queued later.
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout) {
    if (!KnownLayout(layout)) {
        Error_ReportScript("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (!KnownType(type)) {
        Error_ReportScript("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    const int slot = g_Audio.queues.TakeSlot(1);
    CAudioSound* queue = new CAudioSound;
    queue->isQueue = true;
    queue->sampleRate = ClampRate(rate);
    queue->queueFormat = type;
    queue->queueLayout = layout;
    queue->alBuffer = 0;
    queue->channels = 1;
    queue->length = 0.0f;
    g_Audio.queues.Set(slot, queue);
    const int32_t id = kQueueIdBase + slot;
    dbg_csol->Output("create queue %d\n", id);
    return id;
}

// Returns the id of the queue's voice, not of the new buffer sound, or -1. It appends the piece
// but does not start the source.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
    if (!Audio_Running()) return -1;
    // The slot only for a queue's id: far ids must not wrap.
    const int slot = Audio_IsQueueId(queueId) ? queueId - kQueueIdBase : -1;
    CAudioSound* queue = slot >= 0 ? g_Audio.queues.Get(slot) : nullptr;
    if (!queue) {
        dbg_csol->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId =
        Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueLayout);
    const CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        dbg_csol->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    if (!queue->queueVoice) {
        CAudioVoice* v = Audio_AllocVoice(queueId, 10.0f);
        if (!v) {
            // Nothing can play the queue: the samples are not kept.
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        v->id = g_Audio.nextVoiceId++;
        // The voice carries the queue's id; this is how the processing code recognises a queue's
        // voice and finds its queue.
        v->soundId = queueId;
        v->gain = 1.0f;
        v->fadeFrames = 0;
        v->listenerMask = g_Audio.defaultListenerMask;
        v->loop = false;
        v->priority = 10.0f;
        const uint32_t src = Audio_SourceName(v->source);
        alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
        alSourcef(src, AL_GAIN, queue->gain);
        alSourcef(src, AL_PITCH, queue->pitch);
        // Relative to the listener at distance zero, so listener movement neither pans nor fades
        // the queue.
        alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(src, AL_POSITION, 0, 0, 0);
        alSource3f(src, AL_VELOCITY, 0, 0, 0);
        queue->queueVoice = v;
    }
    const uint32_t src = Audio_SourceName(queue->queueVoice->source);
    if (sound->HasBuffer()) {
        const ALuint name = sound->alBuffer;
        alSourceQueueBuffers(src, 1, &name);
        // Reading the error also clears it, so the check further down reports only what failed
        // after this point.
        if (alGetError() != AL_NO_ERROR) dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        alSourcei(src, AL_LOOPING, AL_FALSE);
    }
    if (alGetError() != AL_NO_ERROR) dbg_csol->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return queue->queueVoice->id;
}

void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutDown) {
    // Only a queue's voice carries a buffer queue.
    if (!voice || !Audio_IsQueueId(voice->soundId)) return;
    const uint32_t src = Audio_SourceName(voice->source);
    if (src == 0) return;
    // Counted once before the loop; pieces that finish meanwhile wait for the next call. They come
    // off oldest first, so the scripts hear of them in playing order.
    const ALint processed = Processed(src);
    ALint queued = 0;
    alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < processed; ++i) HandBack(src, voice->soundId, queueId, shutDown);
    // A released voice can be taken by another play: the queue takes a new one.
    if (shutDown) {
        CAudioSound* queue = g_Audio.queues.Get(voice->soundId - kQueueIdBase);
        // Cleared only if the queue still points at this voice, so a newer voice is not lost.
        if (queue && queue->queueVoice == voice) queue->queueVoice = nullptr;
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    // The slot only for a queue's id: far ids must not wrap.
    const int slot = Audio_IsQueueId(queueId) ? queueId - kQueueIdBase : -1;
    CAudioSound* queue = slot >= 0 ? g_Audio.queues.Get(slot) : nullptr;
    if (!queue) return 0;
    if (CAudioVoice* v = queue->queueVoice) {
        const uint32_t src = Audio_SourceName(v->source);
        // Stopping marks every queued buffer processed.
        alSourcePlay(src);
        // Stopping has no effect on a source that was never started, and its buffers would stay
        // pending; the play just before rules that out.
        alSourceStop(src);
        const ALint processed = Processed(src);
        // Runs while the voice still names the queue, so the scripts are told of each remaining
        // piece with the shutdown flag set. Only then are the voice stopped and the queue freed.
        for (ALint i = 0; i < processed; ++i) HandBack(src, v->soundId, queueId, true);
        Audio_StopVoice(v, true);
    }
    g_Audio.queues.Free(slot);
    return 1;
}

// Drops everything at once without played events. The user counts are lowered first because the
// buffer references are lost with the table, and the map is emptied with it so that no name leads
// to a freed slot.
void Audio_FreeBufferSoundsAndQueues() {
    for (int i = 0; i < g_Audio.bufferSounds.Count(); ++i) {
        const CAudioSound* s = g_Audio.bufferSounds.Get(i);
        if (!s) continue;
        if (IBuffer* b = Buffer_Resolve({s->bufferIndex, s->bufferGeneration}); b && b->m_users > 0) --b->m_users;
    }
    g_Audio.bufferSounds.Clear();
    g_slotOfBuffer.clear();
    g_Audio.queues.Clear();
}
