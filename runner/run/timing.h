// The microsecond clock, the frame wait and the frame clocks.
#pragma once

#include <cstdint>

void Timing_Init();
// Microseconds since Timing_Init.
int64_t Timing_Now();
// Sleeps for all but the sleep margin of the wait, then spins pumping messages.
void Timing_Wait(int64_t micros);
// The start stamp, which also seeds randomize.
int64_t Timing_StartStamp();

// Test seams: a replacement clock (raw microseconds) and sleep; null restores the system's.
using TimingClockFn = int64_t (*)();
using TimingSleepFn = void (*)(int64_t micros);
void Timing_SetClock(TimingClockFn clock);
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
