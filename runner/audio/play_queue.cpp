#include "runner/audio/play_queue.h"

// No voice plays a queue until play queues can be made: nothing is queued.
void Audio_ProcessQueueBuffers(CAudioVoice*, int32_t, bool) {}
