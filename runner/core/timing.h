// The frame wait and the frame clocks, over the core's microsecond clock.
#pragma once

#include <cstdint>

#include "runner/core/clock.h"

// Sleeps for all but the sleep margin of the wait, then spins pumping messages.
void Timing_Wait(int64_t micros);

// Test seam: a replacement sleep; null restores the system's.
using TimingSleepFn = void (*)(int64_t micros);
void Timing_SetSleep(TimingSleepFn sleep);
// What the spin calls between clock reads (ProcessMessages once the window exists).
void Timing_SetPump(void (*pump)());

// The wait of one frame: one frame's share at the target rate less the time
// already spent, never negative and never above one second.
int64_t Timing_FrameWait(int targetRate, int64_t elapsed);

// A clock that runs at a fixed rate (target > 0) or measures real time.
struct CFrameClock {
    int64_t accumulated = 0;
    int64_t lastStamp = 0;
    bool paused = false;
    double target = 0.0;
    int64_t delta = 0;

    void Reset();
    void Tick();
    void SetFPS(double rate);
    double GetFPS() const;
};
