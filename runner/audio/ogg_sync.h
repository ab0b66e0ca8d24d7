// A sync group: up to capacity Ogg sounds decoded block by block on a thread
// of their own and mixed, each with its own gain ramp, into one 16-bit stream
// on the group's own source, so they never drift apart.
//
// Invariant: 0 <= memberCount <= capacity; the members in play are the slots
// below the last one that held a sound at the start, and every such slot's
// decoder is open while the group plays; decodePosition <= queuedPosition.
#pragma once

#include <atomic>
#include <cstdint>

#include "runner/audio/ogg_channel.h"

// Adds from × ... to ramped samples of source into out (count 16-bit values),
// converting toward zero and clamping to -32767 ... 32767.
void OggSync_Mix(int16_t* out, const int16_t* source, int32_t count, float from, float to);

class COggSyncThread : public COggWorker {
public:
    explicit COggSyncThread(bool loop) : m_loop(loop) {}
    ~COggSyncThread() override { Quit(); }
    bool Init(int32_t index, int32_t threadCount, int32_t capacity);
    // The member index, or -1 when the group is full.
    int32_t AddMember(CAudioSound* sound);
    void Play();
    void Stop();
    void Pause();
    void Resume();
    void Quit();
    // Drains the log; true when the group's thread ended itself.
    bool DrainEnded();

    bool Playing() const { return m_playing.load() != 0; }
    uint32_t Source() const { return m_source; }
    uint32_t Buffer(int i) const { return m_buffers[i & 1]; }
    int32_t Capacity() const { return m_capacity; }
    int32_t MemberCount() const { return m_memberCount; }
    int32_t Restarts() const { return m_restarts.load(); }
    int64_t QueuedPosition() const { return m_queuedPosition.load(); }
    int64_t DecodePosition() const { return m_decodePosition.load(); }
    SOggChannel* Member(int32_t i) { return i >= 0 && i < m_capacity && m_members ? &m_members[i] : nullptr; }
    // Whether a member plays or is about to play sound (under the lock).
    bool Uses(const CAudioSound* sound);

private:
    Pass RunPass() override;
    bool StartMembers(int32_t count);
    void RefillMembers(int32_t count, bool loop);
    int32_t FillBuffer(SOggChannel& member, bool loop);
    void CloseMember(SOggChannel& member, bool endPlaying);
    void StopMembers();
    void UploadHalf(uint32_t buffer);
    void Free();

    bool m_loop;
    SOggChannel* m_members = nullptr;
    int32_t m_capacity = 0;
    int32_t m_memberCount = 0;
    int32_t m_membersInPlay = 0;
    std::atomic<int64_t> m_queuedPosition{0};
    std::atomic<int64_t> m_decodePosition{0};
    std::atomic<int32_t> m_restarts{0};
    bool m_ended = false;
    bool m_stopCmd = false, m_playCmd = false, m_pauseCmd = false, m_resumeCmd = false;
    std::atomic<uint8_t> m_playing{0};
    uint8_t* m_mixBlock = nullptr;
    uint8_t* m_half[2] = {};
    int32_t m_currentHalf = 0;
    uint32_t m_buffers[2] = {};
    uint32_t m_source = 0;
    int m_format = 0;
    int32_t m_rate = 0;
    int64_t m_blockFrames = 0;
};
