/*
 * Feeds a fixed set of channels, each with its own OpenAL source, from one worker thread. Play,
 * Stop and Seek only write a command byte and its arguments under the mutex; RunPass snapshots and
 * clears them for all channels, then stops, starts, seeks and updates the channels with the lock
 * released. Init must succeed before any slot exists, and Quit joins the worker before freeing the
 * channels.
 */
#include "runner/audio/ogg_thread.h"

#include "runner/audio/audio_sound.h"
#include "runner/audio/audio_system.h"

bool COggThread::Init(int32_t index, int32_t threadCount, int32_t channelCount) {
    if (m_created) return true;
    // Threads interleave their sources: with 4 threads, index 3 and 32 channels, the last is 31 *
    // 4 + 3 = 127, so the pool needs 128. The 64-bit product cannot wrap past the check.
    const int64_t lastSource = int64_t(channelCount - 1) * threadCount + index;
    if (channelCount < 1 || lastSource >= int64_t(g_Audio.sources.size())) return false;
    m_channelCount = channelCount;
    m_channels = new SOggChannel[size_t(channelCount)];
    m_logFlag = false;
    m_log[0] = '\0';
    m_index = index;
    for (int32_t j = 0; j < channelCount; ++j) {
        m_channels[j].Init(Audio_SourceName(index + j * threadCount));
        m_channels[j].channelId = index + j * threadCount;
    }
    m_snapshot = new uint8_t[size_t(channelCount)]();
    if (!StartWorker()) {
        delete[] m_channels;
        delete[] m_snapshot;
        m_channels = nullptr;
        m_snapshot = nullptr;
        m_channelCount = 0;
        return false;
    }
    m_created = true;
    return true;
}

void COggThread::Play(int32_t slot, CAudioSound* sound, bool loop, float startSeconds, uint32_t) {
    SOggChannel* c = Channel(slot);
    if (!c) return;
    MutexLock lock(m_mutex);
    // Assignment replaces any command still waiting, so the latest play wins. A looping play with
    // a start time ends up as 3 + 16 = 19.
    c->command = loop ? 3 : 1;
    if (startSeconds > 0) {
        c->command |= 16;
        c->startSeconds.store(startSeconds);
    } else {
        c->startSeconds.store(0.0f);
    }
    c->requestedSound = sound;
    c->playing.store(1);
    c->blocksConsumed.store(0);
}

void COggThread::SetPaused(int32_t slot, bool paused) {
    SOggChannel* c = Channel(slot);
    if (!c) return;
    MutexLock lock(m_mutex);
    if (!(c->command & 1)) return;
    c->command = paused ? uint8_t(c->command | 4) : uint8_t(c->command & ~4);
}

void COggThread::Stop(int32_t slot) {
    SOggChannel* c = Channel(slot);
    if (!c) return;
    MutexLock lock(m_mutex);
    // Overwrites a play that was not yet taken, so that play never starts.
    c->command = 8;
}

void COggThread::Seek(int32_t slot, float seconds) {
    SOggChannel* c = Channel(slot);
    if (!c) return;
    MutexLock lock(m_mutex);
    c->command |= 16;
    c->startSeconds.store(seconds);
}

COggWorker::Pass COggThread::RunPass() {
    bool quit;
    {
        MutexLock lock(m_mutex);
        quit = m_quit;
        for (int32_t j = 0; j < m_channelCount; ++j) {
            SOggChannel& c = m_channels[j];
            m_snapshot[j] = c.command;
            // A play only takes its sound with the command: the sound named by an
            // older request may be gone by now.
            if (c.command & 1) c.currentSound = c.requestedSound;
            // Seconds to whole milliseconds: 1.5 gives 1500, and huge values saturate instead of
            // overflowing.
            c.startMs = Ogg_ToInt32(double(c.startSeconds.load()) * 1000.0);
            c.command = 0;
        }
    }
    if (quit) {
        MutexLock lock(m_mutex);
        for (int32_t j = 0; j < m_channelCount; ++j) {
            if (m_channels[j].state == 0) continue;
            m_channels[j].Stop();
            m_channels[j].playing.store(0);
        }
        return Pass::kLeave;
    }
    for (int32_t j = 0; j < m_channelCount; ++j) {
        SOggChannel& c = m_channels[j];
        const uint8_t cmd = m_snapshot[j];
        if (cmd == 0 && c.state == 0) continue;
        if ((cmd & 1) || cmd == 8) {
            // A play also stops first, so Start never meets a stream that is still open.
            c.Stop();
            if (cmd == 8) c.EndPlaying(this);
        }
        if (cmd & 1) {
            // With a play, bit 16 gives the start position; without one it seeks the running
            // stream.
            c.Start(this, (cmd & 2) != 0, (cmd & 16) ? c.startMs : 0);
        } else if (cmd & 16) {
            c.SeekNow(this, c.startMs);
        }
        if (c.state != 0) c.Update(this, c.state == 2);
    }
    return Pass::kSleep;
}

void COggThread::Quit() {
    if (!m_created) return;
    // Must come first: the pass reads both arrays outside the lock.
    StopWorker();
    delete[] m_channels;
    delete[] m_snapshot;
    m_channels = nullptr;
    m_snapshot = nullptr;
    m_channelCount = 0;
    m_created = false;
}
