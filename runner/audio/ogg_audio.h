// The Ogg layer as the rest of the audio system calls it: sounds that play
// decoded while they play (streamed from a file or compressed in memory),
// each on the channel of its voice's source, and the whole-sound decoder.
//
// The layer in place here decodes nothing: an Ogg play fails (its voice is
// not started), a decode gives no buffer, and its tick deletes the streams
// marked destroyed, which no channel can be playing. The streaming layer
// takes its place through Audio_SetOggLayer.
#pragma once

#include <cstdint>

#include "runner/audio/audio_table.h"

struct CAudioSound;
struct CAudioVoice;

// What the track position of a streamed voice reads of its channel.
struct SOggChannel {
    int32_t blocksConsumed = 0;  // 16,384-byte blocks played since the last start or seek
    float startSeconds = 0.0f;   // the start or seek time of the last request
};

class COggAudio {
public:
    virtual ~COggAudio() = default;
    // threadCount threads share sourceCount channels; channel c is source c.
    virtual void Init(int32_t threadCount, int32_t sourceCount);
    // Queues a play on the channel; -1 when nothing was queued.
    virtual int32_t PlaySound(int32_t channelId, CAudioSound* sound, bool loop, float startSeconds, uint32_t tag,
                              int32_t syncGroup);
    virtual void StopSound(int32_t channelId);
    virtual void SetTrackPosition(int32_t channelId, float seconds);
    virtual void PauseSound(int32_t channelId);
    virtual void ResumeSound(int32_t channelId);
    virtual SOggChannel* FindChannel(int32_t channelId, int32_t syncGroup);
    // Once a frame: releases the voices whose channels stopped and deletes the
    // destroyed streams no channel plays any more.
    virtual void Tick(AudioTable<CAudioVoice>& voices);
    // Ends every channel before the sources go.
    virtual void StopAll();
    // Fills the sound's length, rate, channels and sample count.
    virtual void GetStreamInfo(CAudioSound* sound);
    // The whole sound decoded into a new OpenAL buffer; 0 on failure.
    virtual uint32_t DecodeSound(CAudioSound* sound);
};

COggAudio& Audio_Ogg();
// Puts a layer in place of the one in use; null restores the built-in one.
void Audio_SetOggLayer(COggAudio* layer);
