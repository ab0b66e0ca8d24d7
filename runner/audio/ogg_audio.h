// The Ogg layer as the rest of the audio system calls it: sounds that play
// decoded while they play (streamed from a file or compressed in memory) on
// four streaming threads, each channel on the source of its voice; the sync
// groups, each on a thread of its own; and the whole-sound decoder.
//
// Channel c belongs to thread c % 4, slot c / 4. Threads start on the first
// request for one of their channels and all end in StopAll.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/audio/audio_table.h"
#include "runner/audio/ogg_channel.h"

struct CAudioSound;
struct CAudioVoice;
class COggThread;
class COggSyncThread;

class COggAudio {
public:
    COggAudio() = default;
    virtual ~COggAudio();
    COggAudio(const COggAudio&) = delete;
    COggAudio& operator=(const COggAudio&) = delete;

    // threadCount threads share sourceCount channels; channel c is source c.
    virtual void Init(int32_t threadCount, int32_t sourceCount);
    // Queues a play on the channel (syncGroup -1) and gives its slot, or adds
    // the sound to the sync group and gives the member index; -1 when nothing
    // was queued or added.
    virtual int32_t PlaySound(int32_t channelId, CAudioSound* sound, bool loop, float startSeconds, uint32_t tag,
                              int32_t syncGroup);
    virtual void StopSound(int32_t channelId);
    virtual void SetTrackPosition(int32_t channelId, float seconds);
    virtual void PauseSound(int32_t channelId);
    virtual void ResumeSound(int32_t channelId);
    virtual SOggChannel* FindChannel(int32_t channelId, int32_t syncGroup);
    // Once a frame: the threads' logs, the voices whose channels stopped, the
    // destroyed streams nothing plays any more, the groups that ended.
    virtual void Tick(AudioTable<CAudioVoice>& voices);
    // Ends every thread and group before the sources go.
    virtual void StopAll();
    // Fills the sound's length, rate, channels and sample count.
    virtual void GetStreamInfo(CAudioSound* sound);
    // The whole sound decoded into a new OpenAL buffer; 0 on failure.
    virtual uint32_t DecodeSound(CAudioSound* sound);

    // Sync groups.
    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t index);
    void StartSyncGroup(int32_t index);
    void StopSyncGroup(int32_t index);
    void PauseSyncGroup(int32_t index);
    void ResumeSyncGroup(int32_t index);
    bool SyncGroupIsPlaying(int32_t index);
    float SyncGroupGetTrackPos(int32_t index);
    void SyncGroupDebug(int32_t index) { m_debugGroup = index; }
    int32_t SyncGroupDebugIndex() const { return m_debugGroup; }
    // The sync-group listing of the audio debug overlay.
    void DebugOutput();
    // A created group at index, else null.
    COggSyncThread* SyncGroup(int32_t index);

    // Stepped mode (Ogg_SetThreadMode): one pass of every created thread and group.
    void StepThreads();
    int32_t ThreadCount() const { return m_threadCount; }
    COggThread* Thread(int32_t index);

private:
    COggThread* GetChannel(int32_t channelId, int32_t* slot);
    bool StreamInUse(const CAudioSound* sound);

    COggThread* m_threads = nullptr;
    int32_t m_threadCount = 0;
    int32_t m_channelsPerThread = 0;
    int32_t m_totalChannels = 0;
    std::vector<COggSyncThread*> m_groups;  // grows by 8; empty slots are reused lowest first
    int32_t m_debugGroup = -1;
};

COggAudio& Audio_Ogg();
// Puts a layer in place of the one in use; null restores the built-in one.
void Audio_SetOggLayer(COggAudio* layer);

// What the overlay and the listing draw with: the debug overlay's text and
// rectangles unless a test puts its own in place (null restores them).
struct AudioDebugDraw {
    // Outlined text; returns the width drawn.
    int (*text)(float x, float y, uint32_t outline, uint32_t colour, const char* text) = nullptr;
    void (*rect)(float x, float y, float w, float h, uint32_t colour) = nullptr;
    int (*width)(const char* text) = nullptr;
    float (*lineHeight)() = nullptr;
};
const AudioDebugDraw& Audio_DebugDraw();
void Audio_SetDebugDraw(const AudioDebugDraw* draw);
