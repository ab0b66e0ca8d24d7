// One of the four streaming threads: it owns the channels c with c mod the
// thread count equal to its index (slot c / thread count) and keeps their
// sources' queues fed. Requests come from the main thread as command bytes
// under the thread's mutex; the thread takes them at the start of each pass.
#pragma once

#include <cstdint>

#include "runner/audio/ogg_channel.h"

class COggThread : public COggWorker {
public:
    ~COggThread() override { Quit(); }
    // False (thread not created) when a slot would reach past the source pool
    // or the thread cannot start.
    bool Init(int32_t index, int32_t threadCount, int32_t channelCount);
    void Play(int32_t slot, CAudioSound* sound, bool loop, float startSeconds, uint32_t tag);
    void SetPaused(int32_t slot, bool paused);
    void Stop(int32_t slot);
    void Seek(int32_t slot, float seconds);
    // Ends the worker and frees the channels; the log is kept.
    void Quit();

    int32_t ChannelCount() const { return m_channelCount; }
    SOggChannel* Channel(int32_t slot) { return slot >= 0 && slot < m_channelCount ? &m_channels[slot] : nullptr; }

private:
    Pass RunPass() override;

    SOggChannel* m_channels = nullptr;
    int32_t m_channelCount = 0;
    uint8_t* m_snapshot = nullptr;
};
