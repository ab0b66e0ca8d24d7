/*
 * Keeps an OpenAL source supplied from an Ogg decoder through two alternating buffers, and runs
 * the worker loop that drives such channels. Start opens the stream and queues up to two decoded
 * halves, Update refills the buffers the source has finished with, and SeekNow empties the queue
 * and begins again elsewhere. The channel's state ties them together: 0 is closed, 1 plays once, 2
 * loops, and 3 means decoding has ended while queued sound may remain. Init must precede Start,
 * and Stop must precede Release on a channel in use.
 */
#include "runner/audio/ogg_channel.h"

#include <AL/al.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"
#include "runner/core/clock.h"
#include "runner/core/console.h"

namespace {

std::atomic<OggThreadMode> g_mode{OggThreadMode::kThreads};

constexpr OggCallbacks kMemoryCallbacks{OggMemory_Read, OggMemory_Seek, OggMemory_Close, OggMemory_Tell};

// The source must be stopped first: OpenAL gives back only processed buffers, and stopping marks
// the whole queue as processed. The names are dropped here because the channel keeps them in its
// own array.
void UnqueueAll(uint32_t source) {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

}  // namespace

void Ogg_SetThreadMode(OggThreadMode mode) { g_mode.store(mode); }
OggThreadMode Ogg_ThreadMode() { return g_mode.load(); }

int Ogg_Format(int channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Worker.

void COggWorker::Log(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    // The text is formatted before the lock is taken, so the mutex is held only for the append.
    // Messages longer than 255 characters are cut.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    MutexLock lock(m_mutex);
    m_logFlag = true;
    const size_t used = std::strlen(m_log);
    // One byte is kept for the terminator. Once the log is full, further text is dropped until
    // DrainLog empties it.
    const size_t room = sizeof m_log - 1 - used;
    const size_t n = std::min(room, std::strlen(message));
    std::memcpy(m_log + used, message, n);
    m_log[used + n] = '\0';
}

void COggWorker::DrainLog() {
    // The mutex is made in StartWorker, so a worker that was never started has no lock to take and
    // no log to print.
    if (!m_mutex.IsInitialised()) return;
    MutexLock lock(m_mutex);
    if (!m_logFlag) return;
    if (m_log[0]) dbg_csol->Output("(%d): %s", m_index, m_log);
    m_log[0] = '\0';
    m_logFlag = false;
}

bool COggWorker::StartWorker() {
    if (!m_mutex.IsInitialised()) m_mutex.Init("OggMutex");
    m_quit = false;
    m_left = false;
    // The mode is read only at this point, so changing it affects workers started later, not those
    // already running.
    switch (Ogg_ThreadMode()) {
    case OggThreadMode::kStepped:
        return true;
    case OggThreadMode::kRefused:
        dbg_csol->Output("Error %d creating ogg thread\n", 11);
        return false;
    case OggThreadMode::kThreads:
        break;
    }
    if (!m_worker.Start(&COggWorker::Run, this)) {
        dbg_csol->Output("Error %d creating ogg thread\n", int(m_worker.m_error));
        return false;
    }
    return true;
}

void COggWorker::StopWorker() {
    {
        // The lock is released before the wait below; holding it would block a worker that needs
        // it to finish its last pass, and neither side would move.
        MutexLock lock(m_mutex);
        m_quit = true;
    }
    if (m_worker.m_started) {
        m_worker.WaitForExit();
    } else {
        // Stepped: the leaving pass runs here.
        while (!m_left) Step();
    }
}

void COggWorker::Step() {
    if (m_left) return;
    Pass p;
    // Passes that ask to run again follow at once, so one Step does the work a thread would do
    // between two sleeps.
    do p = RunPass();
    while (p == Pass::kAgain);
    if (p == Pass::kLeave) m_left = true;
}

uint32_t COggWorker::Run(CThread* thread) {
    auto* self = static_cast<COggWorker*>(thread->m_argument);
    for (;;) {
        const int64_t t0 = Timing_Now();
        const Pass p = self->RunPass();
        if (p == Pass::kLeave) break;
        if (p == Pass::kAgain) continue;
        // Aims at one pass every 16 ms: a pass that took 5 ms sleeps 11, and one that took 16 or
        // more goes straight on.
        const int64_t elapsed = (Timing_Now() - t0) / 1000;
        if (16 - elapsed > 0) Thread_Sleep(uint32_t(16 - elapsed));
    }
    self->m_left = true;
    return 0;
}

// Memory callbacks: the record is the channel; its current sound owns the bytes.

size_t OggMemory_Read(void* destination, size_t size, size_t count, void* record) {
    auto* c = static_cast<SOggChannel*>(record);
    const CAudioSound* s = c->currentSound;
    if (!s || !s->data) return 0;
    const int32_t left = s->dataLength - int32_t(c->memoryPosition);
    // The product is taken in 64 bits so that it cannot wrap. With 1,000 bytes of data, position
    // 900 and 2,048 asked for, 100 are copied. The result counts bytes, which equals the item
    // count when size is 1.
    const uint64_t asked = uint64_t(size) * uint64_t(count);
    const int32_t n = asked < uint64_t(left > 0 ? left : 0) ? int32_t(asked) : left;
    if (n <= 0) return 0;
    std::memcpy(destination, s->data + c->memoryPosition, size_t(n));
    c->memoryPosition += uint32_t(n);
    return size_t(n);
}

int OggMemory_Seek(void* record, int64_t offset, int whence) {
    auto* c = static_cast<SOggChannel*>(record);
    const uint32_t size = c->currentSound ? uint32_t(c->currentSound->dataLength) : 0;
    // Negative offsets work by unsigned wrap-around: -10 from the end of 1,000 bytes gives 990. A
    // target before the start wraps to a huge value, so it fails the range test below just as one
    // past the end does, leaving the position at the end.
    const uint32_t low = uint32_t(uint64_t(offset));
    switch (whence) {
    case SEEK_SET: c->memoryPosition = low; break;
    case SEEK_CUR: c->memoryPosition += low; break;
    case SEEK_END: c->memoryPosition = size + low; break;
    default: return -1;
    }
    if (c->memoryPosition > size) {
        c->memoryPosition = size;
        return -1;
    }
    return 0;
}

int OggMemory_Close(void*) { return 0; }

long OggMemory_Tell(void* record) { return long(static_cast<SOggChannel*>(record)->memoryPosition); }

// Channel.

void SOggChannel::Init(uint32_t sourceName) {
    source = sourceName;
    // Reports any error left by earlier calls, so that the check after alGenBuffers speaks only
    // for that call.
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersMade = true;
    // One allocation serves both halves. If it fails the halves stay null, DecodeHalf returns 0,
    // and Start ends the play.
    block = new (std::nothrow) uint8_t[2 * kOggHalfBytes];
    half[0] = block;
    half[1] = block ? block + kOggHalfBytes : nullptr;
}

void SOggChannel::Release() {
    decoder.Close();
    state = 0;
    // OpenAL will not delete a buffer that is still queued on a source. Stop has to come earlier,
    // because with state set to 0 it returns at once.
    if (buffersMade) alDeleteBuffers(2, buffers);
    buffersMade = false;
    delete[] block;
    block = half[0] = half[1] = nullptr;
}

bool SOggChannel::OpenMemory(COggWorker* log, int* code) {
    // Opening already reads through the callbacks, so the position must be back at zero first. The
    // decoder keeps this record's address, so the record must not move while the stream is open.
    memoryPosition = 0;
    const int result = decoder.OpenCallbacks(this, kMemoryCallbacks);
    if (code) *code = result;
    if (result != 0) {
        if (log) log->Log("ov_open_callbacks error %d\n", result);
        return false;
    }
    streamChannels = decoder.Channels();
    streamRate = decoder.Rate();
    return true;
}

bool SOggChannel::OpenFile(const char* path, COggWorker* log) {
    const int result = decoder.OpenFile(path);
    if (result == kOggNoFile) {
        if (log) log->Log("Could not open Ogg file %s\n", path ? path : "");
        return false;
    }
    if (result != 0) {
        if (log) log->Log("ov_open error %d\n", result);
        return false;
    }
    streamChannels = decoder.Channels();
    streamRate = decoder.Rate();
    return true;
}

void SOggChannel::EndPlaying(COggWorker* worker) {
    // Tick and StreamInUse read the flag under the same lock; once it is clear, Tick may release
    // the voice.
    worker->Lock();
    playing.store(0);
    worker->Unlock();
}

int32_t SOggChannel::DecodeHalf(COggWorker* worker, bool loop) {
    uint8_t* out = CurrentHalf();
    if (!out) return 0;
    int32_t got = 0;
    bool sinceWrap = true;  // bytes came since the last wrap (a stream with no samples never loops)
    // Fills one half, wrapping to the start as often as a looping sound needs, so a very short
    // loop may repeat several times in one buffer. A read error discards the half and returns 0,
    // which callers take as the end of the sound.
    while (got < kOggHalfBytes) {
        const long r = decoder.Read(out + got, kOggHalfBytes - got);
        if (r < 0) {
            worker->Log("ov_read error: %d\n", int(r));
            return 0;
        }
        if (r == 0) {
            if (!loop || !sinceWrap) break;
            const int seek = decoder.RawSeek(0);
            if (seek != 0) {
                worker->Log("ov_raw_seek error %d\n", seek);
                break;
            }
            sinceWrap = false;
            continue;
        }
        sinceWrap = true;
        got += int32_t(r);
    }
    return got;
}

int32_t SOggChannel::FillBuffer(COggWorker* worker, uint32_t buffer, bool loop) {
    const int32_t bytes = DecodeHalf(worker, loop);
    if (bytes > 0) alBufferData(buffer, Ogg_Format(streamChannels), CurrentHalf(), bytes, streamRate);
    // The halves alternate even when nothing was decoded. OpenAL has copied the samples by now, so
    // the old half is free for reuse.
    currentHalf ^= 1;
    return bytes;
}

void SOggChannel::Start(COggWorker* worker, bool loop, int32_t ms) {
    CAudioSound* s = currentSound;
    const bool opened = s && (s->streamed ? OpenFile(s->filePath.c_str(), worker) : OpenMemory(worker));
    if (!opened) {
        EndPlaying(worker);
        return;
    }
    state = loop ? 2 : 1;
    blocksConsumed.store(0);
    alGetError();
    // Detaching comes first because a source still holding a static buffer refuses queued ones.
    alSourcei(source, AL_BUFFER, 0);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) worker->Log("AL Error %x detaching buffer", unsigned(e));
    // Source looping would repeat the queue and keep buffers from being processed; DecodeHalf does
    // the looping instead.
    alSourcei(source, AL_LOOPING, AL_FALSE);
    if (const ALenum e = alGetError(); e != AL_NO_ERROR) worker->Log("AL Error %x set looping to false", unsigned(e));
    if (ms > 0) decoder.TimeSeek(ms);
    currentHalf = 0;
    if (FillBuffer(worker, buffers[0], loop) == 0) {
        Stop();
        EndPlaying(worker);
        return;
    }
    // A sound that fits in the first half leaves nothing for the second, so only one buffer is
    // queued. Update then gets 0 on its refill, sets state 3, and closes the channel when the
    // source stops.
    const bool second = FillBuffer(worker, buffers[1], loop) > 0;
    alSourceQueueBuffers(source, second ? 2 : 1, buffers);
    alSourcePlay(source);
}

void SOggChannel::SeekNow(COggWorker* worker, int32_t ms) {
    if (state == 0) return;
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    // Remembered because stopping the source loses the pause. The source has to be played again
    // before it can be paused at the new place.
    const bool paused = st == AL_PAUSED;
    alSourceStop(source);
    UnqueueAll(source);
    blocksConsumed.store(0);
    decoder.TimeSeek(ms);
    const bool loop = state == 2;
    currentHalf = 0;
    if (FillBuffer(worker, buffers[0], loop) == 0) {
        Stop();
        EndPlaying(worker);
        return;
    }
    const bool second = FillBuffer(worker, buffers[1], loop) > 0;
    alSourceQueueBuffers(source, second ? 2 : 1, buffers);
    alSourcePlay(source);
    alSourcef(source, AL_SAMPLE_OFFSET, 0.0f);
    if (paused) alSourcePause(source);
}

void SOggChannel::Update(COggWorker* worker, bool loop) {
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        blocksConsumed.fetch_add(1);
        if (FillBuffer(worker, buffer, loop) > 0) {
            alSourceQueueBuffers(source, 1, &buffer);
        } else {
            // Only decoding has ended: the other buffer may still be sounding, so the channel
            // closes below when the source itself reports that it stopped.
            state = 3;
        }
    }
    ALint st = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    if (st != AL_STOPPED) return;
    if (state == 3) {
        Stop();
        EndPlaying(worker);
    } else {
        alSourcePlay(source);  // the queue ran dry before this pass refilled it
    }
}

void SOggChannel::Stop() {
    if (state == 0) return;
    if (source) {
        alSourceStop(source);
        // Runs after the stop, as UnqueueAll requires, and leaves both buffers free for the next
        // Start. The playing flag is not touched here; callers that end a play follow with
        // EndPlaying.
        UnqueueAll(source);
    }
    decoder.Close();
    state = 0;
    blocksConsumed.store(0);
}
