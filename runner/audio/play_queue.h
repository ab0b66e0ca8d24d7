// Play queues as voices and the tick meet them: handing a queue's finished
// buffers back. Buffer sounds and the queues themselves are made by scripts
// through the buffer-sound operations, which are not in this build yet, so
// the play-queue and buffer-sound tables stay empty and no voice plays a queue.
#pragma once

#include <cstdint>

struct CAudioVoice;

// Hands the voice's finished queued buffers back (at shut-down of the voice,
// with shutDown set).
void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutDown);
