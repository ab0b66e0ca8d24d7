/*
 * Mixes the members' Ogg streams into one OpenAL source on a worker thread. Callers only set
 * command flags and requested sounds under the mutex; RunPass takes them at the start of a pass
 * and then works on the source and decoders itself. For each block the members decode into halves
 * of their own, which are added into the group's current half and uploaded to one of two buffers.
 * Init must succeed before members can be added, and Quit waits for the worker before freeing what
 * it uses.
 */
#include "runner/audio/ogg_sync.h"

#include <AL/al.h>

#include <cstring>
#include <new>

#include "runner/audio/audio_sound.h"
#include "runner/core/console.h"

namespace {

constexpr int kMixBlockBytes = 32895;  // two halves and room to align the first to 128 bytes
constexpr float kSilent = 0.01f;

// Needs a stopped source: OpenAL unqueues only processed buffers, and stopping marks the whole
// queue processed.
void UnqueueAll(uint32_t source) {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

}  // namespace

// The ramp stops one step short of its end: four values from 0 to 1 get gains 0, 0.25, 0.5 and
// 0.75, and the next block starts at 1. A count of 0 never reaches the division.
void OggSync_Mix(int16_t* out, const int16_t* source, int32_t count, float from, float to) {
    for (int32_t i = 0; i < count; ++i) {
        const float g = from + (to - from) * float(i) / float(count);
        float v = float(out[i]) + g * float(source[i]);
        // A gain a script set to infinity or NaN adds nothing it cannot hold.
        if (v != v) v = float(out[i]);
        // Converting an out-of-range float to int16_t is undefined, so the sum is clamped first:
        // 30000 plus 10000 at gain 1 becomes 32767.
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32767.0f) v = -32767.0f;
        out[i] = int16_t(v);  // toward zero
    }
}

bool COggSyncThread::Init(int32_t index, int32_t, int32_t capacity) {
    if (m_created) return true;
    m_capacity = capacity > 0 ? capacity : 0;
    m_members = new SOggChannel[size_t(m_capacity)];
    m_logFlag = m_ended = m_quit = false;
    m_log[0] = '\0';
    m_index = index;
    m_mixBlock = new (std::nothrow) uint8_t[kMixBlockBytes]();
    if (m_mixBlock) {
        // Rounds up to a multiple of 128: an address ending in 0x10 moves to 0x80. At most 127
        // bytes are skipped, just what the block has beyond its two halves of 16,384.
        const uintptr_t at = (reinterpret_cast<uintptr_t>(m_mixBlock) + 127) & ~uintptr_t(127);
        m_half[0] = reinterpret_cast<uint8_t*>(at);
        m_half[1] = m_half[0] + kOggHalfBytes;
    }
    alGenSources(1, &m_source);
    alSourcef(m_source, AL_GAIN, 0.0f);
    alGenBuffers(2, m_buffers);
    m_currentHalf = 0;
    // Members only decode, so they get source 0 and no channel number.
    for (int32_t i = 0; i < m_capacity; ++i) {
        m_members[i].Init(0);
        m_members[i].channelId = -1;
    }
    if (!m_mixBlock || !StartWorker()) {
        Free();
        return false;
    }
    m_created = true;
    return true;
}

// Call only when the worker has left or never started, since it uses these arrays without the
// lock. The source lets go of its buffers first because OpenAL refuses to delete a buffer that is
// still attached.
void COggSyncThread::Free() {
    delete[] m_members;
    m_members = nullptr;
    delete[] m_mixBlock;
    m_mixBlock = m_half[0] = m_half[1] = nullptr;
    if (m_source) {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(2, m_buffers);
    }
    m_source = 0;
    m_buffers[0] = m_buffers[1] = 0;
}

// A sound added while the group plays is not heard until the next play, because the range of slots
// in play is fixed at the start.
int32_t COggSyncThread::AddMember(CAudioSound* sound) {
    if (!m_created) return -1;
    MutexLock lock(m_mutex);
    if (m_memberCount + 1 > m_capacity) {
        dbg_csol->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    const int32_t index = m_memberCount++;
    SOggChannel& m = m_members[index];
    m.requestedSound = sound;
    m.playing.store(1);
    m.blocksConsumed.store(0);
    return index;
}

void COggSyncThread::Play() {
    MutexLock lock(m_mutex);
    if (m_memberCount <= 0) return;
    m_playCmd = true;
    m_playing.store(1);
}

void COggSyncThread::Stop() {
    MutexLock lock(m_mutex);
    m_stopCmd = true;
    m_playing.store(0);
}

void COggSyncThread::Pause() {
    MutexLock lock(m_mutex);
    m_pauseCmd = true;
}

void COggSyncThread::Resume() {
    MutexLock lock(m_mutex);
    m_resumeCmd = true;
}

bool COggSyncThread::Uses(const CAudioSound* sound) {
    MutexLock lock(m_mutex);
    // Init can fail after setting the capacity, and Free then leaves no member array, hence the
    // second test. Both sound pointers count: a new request is not yet current, while the old
    // sound may still be decoding.
    for (int32_t i = 0; i < m_capacity && m_members; ++i) {
        const SOggChannel& m = m_members[i];
        if (m.playing.load() && (m.currentSound == sound || m.requestedSound == sound)) return true;
    }
    return false;
}

bool COggSyncThread::DrainEnded() {
    DrainLog();
    if (!m_mutex.IsInitialised()) return false;
    MutexLock lock(m_mutex);
    return m_ended;
}

void COggSyncThread::UploadHalf(uint32_t buffer) {
    alBufferData(buffer, m_format, m_half[m_currentHalf], kOggHalfBytes, m_rate);
}

COggWorker::Pass COggSyncThread::RunPass() {
    bool play, stop, pause, resume, leave;
    {
        // Flags are copied and cleared under one lock, so a request made during the pass waits for
        // the next one instead of being lost.
        MutexLock lock(m_mutex);
        play = m_playCmd, stop = m_stopCmd, pause = m_pauseCmd, resume = m_resumeCmd;
        leave = m_ended || m_quit;
        m_playCmd = m_stopCmd = m_pauseCmd = m_resumeCmd = false;
        for (int32_t i = 0; i < m_capacity; ++i) m_members[i].currentSound = m_members[i].requestedSound;
    }
    if (leave) {
        alSourceStop(m_source);
        UnqueueAll(m_source);
        StopMembers();
        return Pass::kLeave;
    }
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (play) {
        if (state == AL_PLAYING) {
            Log("OggSyncThread already playing, ignoring new play request\n");
            return Pass::kAgain;
        }
        // A paused or dried-up source still holds buffers: start from an empty queue.
        alSourceStop(m_source);
        UnqueueAll(m_source);
        std::memset(m_half[0], 0, kOggHalfBytes);
        std::memset(m_half[1], 0, kOggHalfBytes);
        m_decodePosition.store(0);
        m_membersInPlay = 0;
        // One past the highest slot with a sound: sounds in slots 0 and 2 give 3, and the empty
        // slot 1 is skipped later.
        for (int32_t i = 0; i < m_capacity; ++i) {
            if (m_members[i].currentSound) m_membersInPlay = i + 1;
        }
        m_currentHalf = 0;
        if (m_membersInPlay == 0) return Pass::kSleep;
        // One member that fails to open ends the group: the next pass sees the flag, closes all
        // members and leaves.
        if (!StartMembers(m_membersInPlay)) {
            MutexLock lock(m_mutex);
            m_ended = true;
            return Pass::kAgain;
        }
        // The first member sets format and rate for the group. Samples are added without
        // conversion, so the others must match it. A stereo half holds 16384 / 4 = 4096 frames, a
        // mono half 8192.
        const SOggChannel& first = m_members[0];
        const int channels = first.streamChannels > 0 ? first.streamChannels : 1;
        m_format = Ogg_Format(channels);
        m_rate = first.streamRate;
        m_blockFrames = kOggHalfBytes / (2 * channels);
        UploadHalf(m_buffers[0]);
        m_currentHalf = 1;
        // Must advance before the refill, which seeks each member to this position; otherwise the
        // second buffer would repeat the first.
        m_decodePosition.fetch_add(m_blockFrames);
        m_queuedPosition.store(m_decodePosition.load());
        RefillMembers(m_membersInPlay, m_loop);
        UploadHalf(m_buffers[1]);
        m_decodePosition.fetch_add(m_blockFrames);
        alSourceQueueBuffers(m_source, 2, m_buffers);
        m_queuedPosition.store(m_decodePosition.load());
        alSourcePlay(m_source);
        alSourcef(m_source, AL_GAIN, 1.0f);
        m_currentHalf = 0;
    } else if (stop) {
        alSourceStop(m_source);
        UnqueueAll(m_source);
        m_membersInPlay = 0;
        // Closed now, so the next start opens them afresh.
        for (int32_t i = 0; i < m_capacity; ++i) CloseMember(m_members[i], false);
    } else if (state == AL_PLAYING || (m_membersInPlay > 0 && state == AL_STOPPED)) {
        // Stop zeroes the members in play, so a stopped source that still has some ran dry. It is
        // refilled like a playing one and then started again.
        const bool restart = state == AL_STOPPED;
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(m_source, 1, &buffer);
            // The queued position moves before decoding and the decode position after the upload,
            // so the latter never leads: in stereo, 8192 and 8192 become 8192 and 12288, then both
            // 12288.
            m_queuedPosition.store(m_decodePosition.load() + m_blockFrames);
            std::memset(m_half[m_currentHalf], 0, kOggHalfBytes);
            RefillMembers(m_membersInPlay, m_loop);
            UploadHalf(buffer);
            m_currentHalf ^= 1;
            m_decodePosition.store(m_queuedPosition.load());
            alSourceQueueBuffers(m_source, 1, &buffer);
        }
        if (restart) {
            alSourcePlay(m_source);
            m_restarts.fetch_add(1);
        }
    }
    // Both tests use the state read near the top, so a pass carries out at most one of them.
    if (pause && state == AL_PLAYING) alSourcePause(m_source);
    if (resume && state == AL_PAUSED) alSourcePlay(m_source);
    return Pass::kSleep;
}

bool COggSyncThread::StartMembers(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& m = m_members[i];
        CAudioSound* s = m.currentSound;
        if (!s) continue;
        const float gain = s->gain;
        m.gain = gain;
        const bool opened = s->streamed ? m.OpenFile(s->filePath.c_str(), nullptr) : m.OpenMemory(nullptr);
        if (!opened) {
            Log("failed to open stream file!");
            return false;
        }
        m.state = 2;
        m.blocksConsumed.store(0);
        m.lengthSamples = m.decoder.PcmTotal();
        // A length that cannot be known never wraps (and never divides by zero).
        if (m.lengthSamples <= 0) m.lengthSamples = INT64_MAX;
        m.currentHalf = 0;
        // A silent member stays open undecoded; RefillMembers seeks it into place once its gain
        // rises.
        if (gain < kSilent) continue;
        if (FillBuffer(m, true) == 0) CloseMember(m, true);
    }
    return true;
}

void COggSyncThread::RefillMembers(int32_t count, bool loop) {
    const int64_t position = m_decodePosition.load();
    for (int32_t i = 0; i < count; ++i) {
        SOggChannel& m = m_members[i];
        if (!m.currentSound || m.state == 0 || !m.playing.load()) continue;
        const float target_gain = m.currentSound->gain;
        // Both ends of the ramp must be silent: a fade from 0.5 to 0 still needs its last block,
        // or it would end in a click.
        if (m.gain < kSilent && target_gain < kSilent) continue;
        m.blocksConsumed.fetch_add(1);
        // The shared position keeps members in step: at 12288, a stream of 10000 samples belongs
        // at 2288. The seek is needed only when the decoder is elsewhere, as after silent blocks
        // or a wrap.
        const int64_t target = position % m.lengthSamples;
        if (m.decoder.PcmTell() != target) m.decoder.PcmSeek(target);
        if (FillBuffer(m, loop) == 0) m.state = 3;
        if (m.state == 3) CloseMember(m, true);
    }
}

// Adds to the group's half, which must be zeroed before the first member. The gain reached is kept
// as the start of the next ramp; when nothing was decoded it stays as it was.
int32_t COggSyncThread::FillBuffer(SOggChannel& m, bool loop) {
    const int32_t bytes = m.DecodeHalf(this, loop);
    if (bytes > 0) {
        const float to = m.currentSound->gain;
        OggSync_Mix(reinterpret_cast<int16_t*>(m_half[m_currentHalf]), reinterpret_cast<const int16_t*>(m.CurrentHalf()),
                    bytes / 2, m.gain, to);
        m.gain = to;
    }
    m.currentHalf ^= 1;
    return bytes;
}

void COggSyncThread::CloseMember(SOggChannel& m, bool endPlaying) {
    m.decoder.Close();
    m.state = 0;
    m.blocksConsumed.store(0);
    if (endPlaying) m.EndPlaying(this);
}

// Covers the full capacity, so members added but never started also lose their playing flag.
void COggSyncThread::StopMembers() {
    MutexLock lock(m_mutex);
    for (int32_t i = 0; i < m_capacity; ++i) CloseMember(m_members[i], true);
}

void COggSyncThread::Quit() {
    if (!m_created) return;
    // The worker has to be gone before Free; draining after it has left also catches its last
    // messages.
    StopWorker();
    DrainLog();
    Free();
    m_created = false;
}
