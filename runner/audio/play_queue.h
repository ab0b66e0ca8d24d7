// Buffer sounds, made from the bytes of a script's buffer, and play queues:
// sounds that play the buffers queued on them one after the other and post
// event 74 each time they are done with one.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Buffer data types and channel layouts the scripts name.
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferS16 = 4;
constexpr int32_t kAudioMono = 0;
constexpr int32_t kAudioStereo = 1;
constexpr int32_t kAudio3d = 2;

// A buffer-sound id, or -1 when refused.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout);
// 1 when freed, 0 when the id names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);
// A queue id, or -1 when refused.
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t layout);
// The queue voice's id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// 1 when freed, 0 when the id names no queue.
int32_t Audio_FreePlayQueue(int32_t queueId);

// Hands the voice's finished queued buffers back (at shut-down of the voice,
// with shutDown set).
void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutDown);
// Shut-down: every buffer sound and queue goes, giving its buffer back.
void Audio_FreeBufferSoundsAndQueues();
